// Per-thread message queues. A queue is a waitable kernel object (sys/waitable.h), so that a wait for handles and
// for messages is one atomic wait; all its state changes under the dispatcher lock.
#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "kpl/ui/messages.h"
#include "sys/waitable.h"

namespace kpl::ui {

class MessageQueue;

// A message sent from another thread, waiting to run on the queue's thread.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  bool abandoned = false;                 // the sender gave up (time-out): run it no more
  std::shared_ptr<MessageQueue> sender;   // woken when done; null for a notify message nobody waits for
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  int64_t due = 0;  // on the tick time line
  TIMERPROC proc = nullptr;
};

// What a taking call accepts.
struct MessageFilter {
  HWND hwnd = nullptr;  // that window and its descendants; null: any (thread messages too)
  UINT first = 0;
  UINT last = 0;        // 0, 0: any message
  DWORD mask = QS_ALLINPUT;
  bool Accepts(UINT message) const { return (first == 0 && last == 0) || (message >= first && message <= last); }
};

class MessageQueue : public sync::Waitable {
 public:
  explicit MessageQueue(DWORD thread) : threadId(thread) {}
  const char* Kind() const override { return "message queue"; }
  // Under the dispatcher lock: a message sent from another thread, or input the current wait asks for.
  bool IsSignalledFor(const sync::ThreadObject& thread) const override;
  bool Acquire(sync::ThreadObject&) override { return false; }
  // Under the dispatcher lock: tells the queue's waiting thread to look again.
  void Wake() { WakeWaiters(); }

  // Under the dispatcher lock (threadId is constant).
  const DWORD threadId;
  bool dead = false;
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::vector<HWND> invalid;   // windows owed a WM_PAINT, in order of invalidation
  std::vector<Timer> timers;
  MessageFilter waitFilter;    // what the current wait of the queue's thread is for
  const SentMessage* awaitedReply = nullptr;
  int servingSent = 0;         // nesting of sent messages running (InSendMessage)
  MSG last{};                  // the message last taken (GetMessageTime, GetMessagePos)
};

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
// A live thread's queue, or null (the Locked form under the dispatcher lock).
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId);
std::shared_ptr<MessageQueue> QueueOfThreadLocked(DWORD threadId);

// Under the dispatcher lock: whether the queue holds a message the filter takes (sent messages not counted).
bool HasInputLocked(const MessageQueue& queue, const MessageFilter& filter);
// The earliest due time of the queue's timers (kNever without timers); under the dispatcher lock.
int64_t NextTimerDueLocked(const MessageQueue& queue);

// Runs the messages other threads sent to the calling thread; true when any ran.
bool ServeSentMessages(const std::shared_ptr<MessageQueue>& queue);
// Takes the next message the filter accepts (posted, then WM_QUIT, WM_PAINT, WM_TIMER), after running sent
// messages. False when there is none.
bool TakeMessage(const std::shared_ptr<MessageQueue>& queue, const MessageFilter& filter, bool remove, MSG* msg);
// Waits until the filter's input or a sent message is there, or the deadline (tick time line) passes.
void WaitForQueue(const std::shared_ptr<MessageQueue>& queue, const MessageFilter& filter, int64_t deadline);

// As WaitForQueue, bounded by real time instead of the platform clock (the UI driver's waits, which must end
// even when the platform clock stands still).
void WaitForQueueRealTime(const std::shared_ptr<MessageQueue>& queue, const MessageFilter& filter, int realMs);

// Posting by the other files of the module.
bool PostToThread(DWORD threadId, const MSG& msg);
// Drops what the queue keeps for a destroyed window (posted messages, paint, timers).
void ForgetWindowMessages(DWORD threadId, HWND hwnd);
// Marks a window as owed a WM_PAINT (or no longer).
void SetPaintPending(DWORD threadId, HWND hwnd, bool pending);
bool IsPaintPending(DWORD threadId, HWND hwnd);
// Wakes the threads whose timers are due at `tick` (the clock's advance listener).
void WakeQueuesWithDueTimers(int64_t tick);

// The message the calling thread's window procedure is running (for the class library), set around each call.
struct CurrentMessageScope {
  CurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  ~CurrentMessageScope();
  CurrentMessageScope(const CurrentMessageScope&) = delete;
  CurrentMessageScope& operator=(const CurrentMessageScope&) = delete;
  MSG saved;
};
const MSG* CurrentMessage();

// Called when the calling thread's queue has nothing left to run (idle): frees temporary objects.
void RunIdleHooks();
void AddIdleHook(void (*hook)());

}  // namespace kpl::ui
