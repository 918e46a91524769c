// Per-thread message queues: posting, taking (with WM_PAINT and WM_TIMER made on demand), waiting, and the
// Win32 calls on them.
#include "ui/queue.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/ui/input.h"
#include "kpl/ui/window.h"
#include "sys/clock.h"
#include "ui/input_state.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Live queues by thread id, under the dispatcher lock.
std::map<DWORD, std::shared_ptr<MessageQueue>>& Queues() {
  // Never destroyed, because a thread can end, and take its queue out of the map, while static
  // objects are already being destroyed.
  static auto* queues = new std::map<DWORD, std::shared_ptr<MessageQueue>>;
  return *queues;
}

// Ends the queue of a thread that ends: its windows are forgotten, senders still waiting get 0.
void EndQueue(const std::shared_ptr<MessageQueue>& queue) {
  ForgetThreadWindows(queue->threadId);
  // Declared before the guard, so the sent messages are released after the lock is given up.
  std::deque<std::shared_ptr<SentMessage>> pending;
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  // Code that still holds the queue by its shared_ptr can tell from this that it has ended; new
  // posts fail because the map loses its entry.
  queue->dead = true;
  Queues().erase(queue->threadId);
  pending.swap(queue->incoming);
  for (const auto& sent : pending) {
    sent->result = 0;
    sent->done = true;
    if (sent->sender != nullptr) sent->sender->Wake();
  }
  queue->posted.clear();
  queue->timers.clear();
  queue->invalid.clear();
}

// As a thread_local object it ends the queue when its thread ends; a thread that never asked for a
// queue has nothing to end.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder() {
    if (queue != nullptr) EndQueue(queue);
  }
};
thread_local QueueHolder t_queue;

DWORD InputKind(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  // Tested before the mouse range, because WM_MOUSEMOVE has the same value as WM_MOUSEFIRST and
  // would count as a button.
  if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

// Under the dispatcher lock (takes the table lock).
bool WindowMatches(const MessageFilter& filter, HWND hwnd) {
  if (filter.hwnd == nullptr) return true;
  // Thread messages have no window, so a filter for a window leaves them in the queue.
  if (hwnd == nullptr) return false;
  std::lock_guard<std::mutex> guard(TableLock());
  return IsSelfOrDescendantLocked(filter.hwnd, hwnd);
}

bool PostedMatches(const MessageFilter& filter, const MSG& msg) {
  return (filter.mask & InputKind(msg.message)) != 0 && filter.Accepts(msg.message) &&
         WindowMatches(filter, msg.hwnd);
}

bool QuitMatches(const MessageQueue& queue, const MessageFilter& filter) {
  // A filter for one window does not see the quit request; it stays until a call without a window
  // filter takes it.
  return queue.quit && filter.hwnd == nullptr && (filter.mask & QS_POSTMESSAGE) != 0 && filter.Accepts(WM_QUIT);
}

// Needs the table lock. A child is visible only if it and each parent up to a top-level window
// have WS_VISIBLE; if a parent is not in the table the answer is false.
bool VisibleLocked(HWND hwnd) {
  for (WindowRecord* r = Lookup(hwnd); r != nullptr; r = (r->style & WS_CHILD) != 0 ? Lookup(r->parent) : nullptr) {
    if ((r->style & WS_VISIBLE) == 0) return false;
    if ((r->style & WS_CHILD) == 0) return true;
  }
  return false;
}

// Under the dispatcher lock: the first window owed a paint that the filter takes and that is visible.
HWND PaintCandidate(const MessageQueue& queue, const MessageFilter& filter) {
  if ((filter.mask & QS_PAINT) == 0 || !filter.Accepts(WM_PAINT)) return nullptr;
  for (HWND hwnd : queue.invalid) {
    // WindowMatches takes the table lock and releases it before the lock is taken below; the mutex
    // is not recursive, so the two must not be nested.
    if (!WindowMatches(filter, hwnd)) continue;
    std::lock_guard<std::mutex> guard(TableLock());
    if (VisibleLocked(hwnd)) return hwnd;
  }
  return nullptr;
}

// Under the dispatcher lock: the due timer the filter takes that is the most overdue.
template <class Queue>
auto TimerCandidate(Queue& queue, const MessageFilter& filter, int64_t now) -> decltype(&queue.timers[0]) {
  if ((filter.mask & QS_TIMER) == 0 || !filter.Accepts(WM_TIMER)) return nullptr;
  // At now = 1000 with timers due at 990 and 970, the one due at 970 is chosen; of equal ones the
  // first in the list.
  decltype(&queue.timers[0]) best = nullptr;
  for (auto& timer : queue.timers)
    if (timer.due <= now && (best == nullptr || timer.due < best->due) && WindowMatches(filter, timer.hwnd))
      best = &timer;
  return best;
}

// Time and cursor position are those of this call: for a posted message the moment of posting, for
// WM_QUIT, WM_PAINT and WM_TIMER the moment of taking.
MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{hwnd, message, wParam, lParam, static_cast<DWORD>(clock::TickMs()), {0, 0}};
  GetCursorPos(&msg.pt);
  return msg;
}

struct MessageNames {
  std::mutex lock;
  std::map<std::u16string, UINT> ids;
  UINT next = 0xC100;  // 0xC000..0xC0FF stay for the platform's own messages (0xC001: cross-thread COM calls)
};

MessageNames& TheMessageNames() {
  static auto* names = new MessageNames;
  return *names;
}

thread_local MSG t_currentMessage{};

struct IdleHooks {
  std::mutex lock;
  std::vector<void (*)()> hooks;
};
IdleHooks& TheIdleHooks() {
  static auto* hooks = new IdleHooks;
  return *hooks;
}

}  // namespace

// Needs the dispatcher lock. A sent message counts whatever the filter is, since its sender may be
// waiting for the answer; other input must pass waitFilter, which the waiting thread sets before
// it sleeps.
bool MessageQueue::IsSignalledFor(const sync::ThreadObject&) const {
  return !incoming.empty() || HasInputLocked(*this, waitFilter) || (awaitedReply != nullptr && awaitedReply->done);
}

std::shared_ptr<MessageQueue> CurrentQueue() {
  // Made when the thread first needs it. Until then the map has no entry for the thread and posts
  // from other threads fail.
  if (t_queue.queue == nullptr) {
    auto queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(clock::DispatcherLock());
    Queues()[queue->threadId] = queue;
    t_queue.queue = std::move(queue);
  }
  return t_queue.queue;
}

std::shared_ptr<MessageQueue> QueueOfThreadLocked(DWORD threadId) {
  auto it = Queues().find(threadId);
  return it == Queues().end() || it->second->dead ? nullptr : it->second;
}

std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId) {
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  return QueueOfThreadLocked(threadId);
}

// Must look for the same things as TakeMessage. If it reported input that TakeMessage does not
// find, GetMessageW would spin; if it missed some, the thread would sleep on.
bool HasInputLocked(const MessageQueue& queue, const MessageFilter& filter) {
  for (const MSG& msg : queue.posted)
    if (PostedMatches(filter, msg)) return true;
  if (QuitMatches(queue, filter)) return true;
  if (PaintCandidate(queue, filter) != nullptr) return true;
  return TimerCandidate(queue, filter, clock::TickMs()) != nullptr;
}

int64_t NextTimerDueLocked(const MessageQueue& queue) {
  int64_t due = clock::kNever;
  for (const Timer& timer : queue.timers) due = std::min(due, timer.due);
  return due;
}

// Answers the waiting sent messages in order of arrival and tells whether it answered one. The
// lock is dropped around CallWindow, because a window procedure may post messages itself and that
// takes the same lock.
bool ServeSentMessages(const std::shared_ptr<MessageQueue>& queue) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> guard(clock::DispatcherLock());
      while (sent == nullptr && !queue->incoming.empty()) {
        sent = std::move(queue->incoming.front());
        queue->incoming.pop_front();
        if (sent->abandoned) sent = nullptr;
      }
      if (sent == nullptr) return any;
      ++queue->servingSent;
    }
    // The window may be gone, or (never for a live thread) belong elsewhere: then the answer is 0.
    LRESULT result = WindowThread(sent->hwnd) == queue->threadId
                         ? CallWindow(sent->hwnd, sent->message, sent->wParam, sent->lParam)
                         : 0;
    std::lock_guard<std::mutex> guard(clock::DispatcherLock());
    --queue->servingSent;
    // The result is set before done and both under the lock, so a sender that sees done under it
    // also sees the answer.
    sent->result = result;
    sent->done = true;
    if (sent->sender != nullptr) sent->sender->Wake();
    any = true;
  }
}

// Looks for posted messages, then quit, paint and timers, so WM_QUIT comes after the matching
// posted messages, and WM_PAINT and WM_TIMER come when nothing before them matches. Without remove
// the message stays where it is, but sent messages are served all the same.
bool TakeMessage(const std::shared_ptr<MessageQueue>& queue, const MessageFilter& filter, bool remove, MSG* msg) {
  ServeSentMessages(queue);
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(clock::DispatcherLock());
    auto it = std::find_if(queue->posted.begin(), queue->posted.end(),
                           [&](const MSG& m) { return PostedMatches(filter, m); });
    if (it != queue->posted.end()) {
      *msg = *it;
      if (remove) queue->posted.erase(it);
      found = true;
    } else if (QuitMatches(*queue, filter)) {
      *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0);
      if (remove) queue->quit = false;
      found = true;
    } else if (HWND paint = PaintCandidate(*queue, filter)) {
      // The window counts as painted once its WM_PAINT is taken, so a handler that paints nothing cannot make
      // the queue spin.
      *msg = MakeMessage(paint, WM_PAINT, 0, 0);
      if (remove) std::erase(queue->invalid, paint);
      found = true;
    } else {
      const int64_t now = clock::TickMs();
      if (Timer* timer = TimerCandidate(*queue, filter, now)) {
        *msg = MakeMessage(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc));
        // The next period starts at the taking, so missed ticks are not made up: with a period of
        // 100, a timer due at 1000 and taken at 1350 gives one WM_TIMER and is due again at 1450.
        if (remove) timer->due = now + timer->period;
        found = true;
      }
    }
    if (found && remove) queue->last = *msg;
  }
  if (found && remove) NoteInputMessage(*msg);
  return found;
}

// Returns when something has arrived or the time is up, without saying which, so the caller must
// look again. The block is on the stack and has to be off the waiter list before the return.
void WaitForQueue(const std::shared_ptr<MessageQueue>& queue, const MessageFilter& filter, int64_t deadline) {
  std::unique_lock<std::mutex> lock(clock::DispatcherLock());
  queue->waitFilter = filter;
  sync::WaitBlock block;
  queue->AddWaiter(&block);
  // The wait also has to end when the next timer falls due: a deadline of 5000 and a timer at 1200
  // give 1200.
  const int64_t due = (filter.mask & QS_TIMER) != 0 ? std::min(deadline, NextTimerDueLocked(*queue)) : deadline;
  clock::WaitUntil(lock, block.cv, due,
                   [&] { return queue->dead || !queue->incoming.empty() || HasInputLocked(*queue, filter); });
  queue->RemoveWaiter(&block);
}

void WaitForQueueRealTime(const std::shared_ptr<MessageQueue>& queue, const MessageFilter& filter, int realMs) {
  std::unique_lock<std::mutex> lock(clock::DispatcherLock());
  queue->waitFilter = filter;
  sync::WaitBlock block;
  queue->AddWaiter(&block);
  block.cv.wait_for(lock, std::chrono::milliseconds(realMs),
                    [&] { return queue->dead || !queue->incoming.empty() || HasInputLocked(*queue, filter); });
  queue->RemoveWaiter(&block);
}

bool PostToThread(DWORD threadId, const MSG& msg) {
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  std::shared_ptr<MessageQueue> queue = QueueOfThreadLocked(threadId);
  if (queue == nullptr) return false;
  queue->posted.push_back(msg);
  queue->Wake();
  return true;
}

// Drops what is still due to a window: posted messages, owed paint and timers. Sent messages stay,
// since their senders need an answer; ServeSentMessages gives 0 if the window is gone.
void ForgetWindowMessages(DWORD threadId, HWND hwnd) {
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  std::shared_ptr<MessageQueue> queue = QueueOfThreadLocked(threadId);
  if (queue == nullptr) return;
  std::erase_if(queue->posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  std::erase(queue->invalid, hwnd);
  std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void SetPaintPending(DWORD threadId, HWND hwnd, bool pending) {
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  std::shared_ptr<MessageQueue> queue = QueueOfThreadLocked(threadId);
  if (queue == nullptr) return;
  // A window is listed at most once, so many invalidations give one WM_PAINT, and a repeated one
  // does not wake the thread.
  const bool listed = std::find(queue->invalid.begin(), queue->invalid.end(), hwnd) != queue->invalid.end();
  if (pending && !listed) {
    queue->invalid.push_back(hwnd);
    queue->Wake();
  } else if (!pending && listed) {
    std::erase(queue->invalid, hwnd);
  }
}

bool IsPaintPending(DWORD threadId, HWND hwnd) {
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  std::shared_ptr<MessageQueue> queue = QueueOfThreadLocked(threadId);
  return queue != nullptr && std::find(queue->invalid.begin(), queue->invalid.end(), hwnd) != queue->invalid.end();
}

void WakeQueuesWithDueTimers(int64_t tick) {
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  for (auto& entry : Queues())
    if (NextTimerDueLocked(*entry.second) <= tick) entry.second->Wake();
}

CurrentMessageScope::CurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    : saved(t_currentMessage) {
  // Time and position are taken over from the outer message. Scopes can nest, and each destructor
  // brings the outer message back, so they must end in reverse order.
  t_currentMessage = MSG{hwnd, message, wParam, lParam, saved.time, saved.pt};
}

CurrentMessageScope::~CurrentMessageScope() { t_currentMessage = saved; }

const MSG* CurrentMessage() { return &t_currentMessage; }

void AddIdleHook(void (*hook)()) {
  IdleHooks& h = TheIdleHooks();
  std::lock_guard<std::mutex> guard(h.lock);
  h.hooks.push_back(hook);
}

void RunIdleHooks() {
  std::vector<void (*)()> hooks;
  {
    IdleHooks& h = TheIdleHooks();
    std::lock_guard<std::mutex> guard(h.lock);
    // The hooks run from a copy without the lock, so a hook may call AddIdleHook; the new one runs
    // from the next round on.
    hooks = h.hooks;
  }
  for (auto hook : hooks) hook();
}

}  // namespace kpl::ui

using namespace kpl::ui;

namespace {
bool ValidFilterWindow(HWND hwnd) {
  if (hwnd == nullptr || IsWindow(hwnd)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}
}  // namespace

extern "C" BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!ValidFilterWindow(hwnd)) return -1;
  auto queue = CurrentQueue();
  const MessageFilter filter{hwnd, first, last, QS_ALLINPUT};
  for (;;) {
    if (TakeMessage(queue, filter, true, msg)) return msg->message == WM_QUIT ? FALSE : TRUE;
    // The hooks run before each wait. A message posted by a hook is not slept through, since
    // WaitForQueue tests for input again.
    RunIdleHooks();
    WaitForQueue(queue, filter, kpl::clock::kNever);
  }
}

extern "C" BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidFilterWindow(hwnd)) return FALSE;
  return TakeMessage(CurrentQueue(), MessageFilter{hwnd, first, last, QS_ALLINPUT}, (remove & PM_REMOVE) != 0, msg)
             ? TRUE
             : FALSE;
}

extern "C" BOOL WaitMessage() {
  auto queue = CurrentQueue();
  if (ServeSentMessages(queue)) return TRUE;
  WaitForQueue(queue, MessageFilter{}, kpl::clock::kNever);
  ServeSentMessages(queue);
  return TRUE;
}

extern "C" BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  BYTE state[256];
  GetKeyboardState(state);
  WCHAR character[2] = {};
  if (ToUnicode(static_cast<UINT>(msg->wParam), 0, state, character, 2, 0) != 1) return FALSE;
  const UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  PostToThread(GetCurrentThreadId(), MSG{msg->hwnd, charMessage, character[0], msg->lParam, msg->time, msg->pt});
  return TRUE;
}

extern "C" LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A timer with a procedure calls it here and no window procedure sees the message. This comes
  // before the window checks because such a timer may have no window.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(kpl::clock::TickMs()));
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  const DWORD thread = WindowThread(msg->hwnd);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (thread != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

extern "C" BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  const DWORD thread = WindowThread(hwnd);
  if (thread == 0 || !PostToThread(thread, MakeMessage(hwnd, message, wParam, lParam))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // Makes the caller's own queue if needed, so a thread can post to itself before it first asks
  // for a message.
  if (threadId == GetCurrentThreadId()) CurrentQueue();
  if (!PostToThread(threadId, MakeMessage(nullptr, message, wParam, lParam))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

extern "C" void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  // Kept as a flag and not as a posted message: matching posted messages come first, and a second
  // call before WM_QUIT is taken replaces the exit code.
  queue->quit = true;
  queue->quitCode = exitCode;
  queue->Wake();
}

extern "C" DWORD GetQueueStatus(UINT flags) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  DWORD bits = 0;
  for (const MSG& msg : queue->posted) bits |= InputKind(msg.message);
  if (queue->quit) bits |= QS_POSTMESSAGE;
  if (!queue->incoming.empty()) bits |= QS_SENDMESSAGE;
  if (PaintCandidate(*queue, MessageFilter{}) != nullptr) bits |= QS_PAINT;
  if (TimerCandidate(*queue, MessageFilter{}, kpl::clock::TickMs()) != nullptr) bits |= QS_TIMER;
  bits &= flags & 0xFFFF;
  // Both halves hold the same bits, the kinds waiting now; a due timer asked for with QS_TIMER
  // gives 0x00100010.
  return MAKELONG(bits, bits);
}

extern "C" UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key(name);
  // Names that differ in the case of A to Z share a number; other letters are compared as they
  // are.
  for (char16_t& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  MessageNames& names = TheMessageNames();
  std::lock_guard<std::mutex> guard(names.lock);
  auto it = names.ids.find(key);
  if (it != names.ids.end()) return it->second;
  // The last number given out is 0xFFFF; next is wider than 16 bits and can go past it, which
  // marks the range as used up.
  if (names.next > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return 0;
  }
  return names.ids[key] = names.next++;
}

extern "C" LONG GetMessageTime() {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  return static_cast<LONG>(queue->last.time);
}

extern "C" DWORD GetMessagePos() {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  // Each coordinate keeps its low 16 bits, so the reader must take the halves as signed: x = -5 is
  // stored as 0xFFFB.
  return MAKELONG(queue->last.pt.x, queue->last.pt.y);
}
