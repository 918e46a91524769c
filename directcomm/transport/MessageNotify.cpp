#include "transport/MessageNotify.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "kpl/base/errors.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/thread.h"
#include "kpl/sys/tls.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "transport/ReplyWait.h"

struct NotifyCallbackNode {
  TzMessageNotifyCallback function = nullptr;
  void* userData = nullptr;
  NotifyCallbackNode* next = nullptr;
};

struct NotifyData {
  MessageEvent* waitObject = nullptr;
  BYTE keep = 0;                    // the own event was back already: the notifier does not signal it
  HANDLE ownEvent = nullptr;        // the wait object's own event while the notify event stands in
  NotifyCallbackNode* head = nullptr;
  std::recursive_mutex lock;
  HANDLE notifyEvent = nullptr;     // owned by the entry, closed exactly once
  std::atomic<bool> done{false};    // the callbacks ran and the wait object has its own event back
  bool releaseWhenDone = false;     // the caller gave the wait object up while the entry waited
  DWORD forcedStatus = 0;           // the layer's stop ends the wait with this status
  // The synchronous caller waits for the notify event itself and runs the callbacks on its own thread, so
  // a request needs no thread of its own; `callerWaiting` while it does (the layer's stop then leaves the
  // completion to it). A caller that gives up hands the entry to a notify thread.
  bool callerCompletes = false;
  std::atomic<bool> callerWaiting{false};

  ~NotifyData() { FreeCallbacks(); }
  void FreeCallbacks() {
    while (head != nullptr) {
      NotifyCallbackNode* next = head->next;
      delete head;
      head = next;
    }
  }
};

namespace {

struct Registry {
  std::mutex lock;  // the notify list lock
  std::condition_variable callerDone;  // a caller finished the entry it completes itself
  std::list<std::shared_ptr<NotifyData>> entries;
  std::map<std::thread::id, std::thread> threads;
  std::vector<std::thread::id> finished;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The notify list lock and then one entry's lock: the only way this file holds both, so that they are always
// taken in that order (the members lock in the order they are declared). A function that needs both takes
// one of these rather than locking either itself.
class ListThenEntryLock {
 public:
  explicit ListThenEntryLock(NotifyData& entry) : list_(TheRegistry().lock), entry_(entry.lock) {}
  // Leaves the list and keeps the entry locked: whoever receives the entry unlocks it.
  void KeepOnlyTheEntryLocked() {
    entry_.release();
    list_.unlock();
  }

 private:
  std::unique_lock<std::mutex> list_;
  std::unique_lock<std::recursive_mutex> entry_;
};

thread_local DWORD t_endStatus = 0;

// Joins the notify threads that have ended.
void ReapFinishedThreads() {
  Registry& registry = TheRegistry();
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const std::thread::id id : registry.finished) {
      const auto it = registry.threads.find(id);
      if (it == registry.threads.end()) continue;
      ended.push_back(std::move(it->second));
      registry.threads.erase(it);
    }
    registry.finished.clear();
  }
  for (std::thread& thread : ended) thread.join();
}

void RemoveEntry(const std::shared_ptr<NotifyData>& entry) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.entries.remove(entry);
}

std::shared_ptr<NotifyData> FindEntry(const MessageEvent* waitObject) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const auto& entry : registry.entries)
    if (entry->waitObject == waitObject && !entry->done.load()) return entry;
  return nullptr;
}

// Runs the callbacks (newest first, until one answers non-zero), closes the notify event, gives the wait
// object its own event back and signals it (unless the caller completes the entry itself: nobody waits for
// the own event then), or frees the object for a caller that gave it up. Once only.
void CompleteEntry(NotifyData& entry, DWORD endStatus, bool signalAlways) {
  std::lock_guard<std::recursive_mutex> guard(entry.lock);
  if (entry.done.load()) return;
  MessageEvent* waitObject = entry.waitObject;
  const DWORD outerStatus = t_endStatus;
  t_endStatus = endStatus;
  for (NotifyCallbackNode* node = entry.head; node != nullptr; node = node->next)
    if (node->function != nullptr && node->function(waitObject, node->userData) != 0) break;
  t_endStatus = outerStatus;
  entry.FreeCallbacks();

  if (waitObject->ownEventInPlace) {
    entry.keep = 1;
  } else {
    waitObject->event = entry.ownEvent;
    waitObject->ownEventInPlace = 1;
  }
  entry.ownEvent = nullptr;
  // The notify event is the entry's: closed here whatever became of the wait, unless the wait object's
  // release closed it while it stood in the event field.
  if (!waitObject->notifyEventClosed && entry.notifyEvent != nullptr) CloseHandle(entry.notifyEvent);
  waitObject->notifyEventClosed = 1;
  entry.notifyEvent = nullptr;

  if (entry.releaseWhenDone || waitObject->released) {
    // Nobody waits any more: the own event goes with the object (a pool object becomes free again).
    ReleaseMessageEvent(waitObject);
    ReturnPooledMessageEvent(waitObject);
  } else if (entry.callerWaiting) {
    // The caller runs this on its own thread and returns from its wait next.
  } else if (!entry.keep || signalAlways) {
    SetEvent(waitObject->event);
  }
  entry.done = true;
}

// Starts the notify thread of an entry; the notify list lock is held. False when it cannot start.
bool StartNotifyThread(Registry& registry, const std::shared_ptr<NotifyData>& entry);

// Whether the wait object is the calling thread's synchronous one, which the thread waits for in
// WaitThreadMessageEvent.
bool IsThreadsOwnWaitObject(const MessageEvent* waitObject) {
  const DWORD slot = GetMessageEventSlot();
  return !waitObject->pooled && slot != TLS_OUT_OF_INDEXES && TlsGetValue(slot) == waitObject;
}

void MessageNotifyThread(std::shared_ptr<NotifyData> entry) {
  Registry& registry = TheRegistry();
  if (IsTzOnlineRealTime()) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  { std::lock_guard<std::mutex> started(registry.lock); }
  HANDLE event = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    event = entry->notifyEvent;
  }
  const DWORD result = WaitForSingleObject(event, INFINITE);
  DWORD status = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    status = entry->forcedStatus;
  }
  if (result != WAIT_OBJECT_0) {
    as_OutputLine("ERROR: MessageNotifyThread() - the wait for the reply failed");
    status = dtl::kTimedOut;
  }
  CompleteEntry(*entry, status, false);
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.entries.remove(entry);
  registry.finished.push_back(std::this_thread::get_id());
}

bool StartNotifyThread(Registry& registry, const std::shared_ptr<NotifyData>& entry) {
  try {
    std::thread thread(MessageNotifyThread, entry);
    const std::thread::id id = thread.get_id();
    registry.threads.emplace(id, std::move(thread));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The entry a synchronous caller completes itself goes to a notify thread when the caller does not wait for
// it (its wait gave up, or it never waited), unless it is done or someone else completes it already. Without
// a thread the layer's stop completes the entry.
void HandEntryToNotifyThread(const std::shared_ptr<NotifyData>& entry) {
  const ListThenEntryLock locks(*entry);
  if (entry->done.load() || !entry->callerCompletes) return;
  entry->callerCompletes = false;  // the thread completes it now
  if (!StartNotifyThread(TheRegistry(), entry))
    as_OutputLine("ERROR: WaitForThreadMessage() - the notify thread could not start");
}

}  // namespace

DWORD GetNotifyEndStatus() { return t_endStatus; }

HRESULT RegisterMessageNotify(MessageEvent* waitObject, std::shared_ptr<NotifyData>* entryOut, DWORD threadFlag) {
  if (waitObject == nullptr || entryOut == nullptr) return E_INVALIDARG;
  ReapFinishedThreads();
  if (std::shared_ptr<NotifyData> found = FindEntry(waitObject)) {
    found->lock.lock();
    if (!found->done.load()) {
      *entryOut = std::move(found);
      return S_OK;
    }
    found->lock.unlock();
  }
  std::shared_ptr<NotifyData> entry;
  try {
    entry = std::make_shared<NotifyData>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  entry->notifyEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (entry->notifyEvent == nullptr) return E_FAIL;
  entry->ownEvent = waitObject->event;
  waitObject->event = entry->notifyEvent;
  waitObject->ownEventInPlace = 0;
  waitObject->notifyEventClosed = 0;
  entry->waitObject = waitObject;

  // The entry is returned locked.
  Registry& registry = TheRegistry();
  ListThenEntryLock locks(*entry);
  registry.entries.push_front(entry);
  const bool watched = threadFlag != 0 && IsThreadOptimizationOn() && !waitObject->pooled;
  entry->callerCompletes = !watched && IsThreadsOwnWaitObject(waitObject);
  if (!watched && !entry->callerCompletes) {
    if (!StartNotifyThread(registry, entry)) {
      registry.entries.remove(entry);
      waitObject->event = entry->ownEvent;
      waitObject->ownEventInPlace = 1;
      CloseHandle(entry->notifyEvent);
      entry->notifyEvent = nullptr;
      entry->ownEvent = nullptr;
      as_OutputLine("ERROR: RegisterMessageNotify() - the notify thread could not start");
      return E_FAIL;
    }
  }
  locks.KeepOnlyTheEntryLocked();
  *entryOut = entry;
  return S_OK;
}

HRESULT AddMessageNotifyCallback(MessageEvent* waitObject, TzMessageNotifyCallback callback, void* userData,
                                 DWORD threadFlag) {
  if (waitObject == nullptr) {
    as_OutputLine("ERROR: AddMessageNotifyCallback() - no wait object");
    return E_FAIL;
  }
  std::shared_ptr<NotifyData> entry;
  const HRESULT registered = RegisterMessageNotify(waitObject, &entry, threadFlag);
  if (registered != S_OK) return registered == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
  auto* node = new (std::nothrow) NotifyCallbackNode{callback, userData, entry->head};
  if (node != nullptr) entry->head = node;
  entry->lock.unlock();
  return node != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool RemoveMessageNotifyCallback(MessageEvent* waitObject, TzMessageNotifyCallback callback, void* userData) {
  std::shared_ptr<NotifyData> entry = FindEntry(waitObject);
  if (!entry) return false;
  std::lock_guard<std::recursive_mutex> guard(entry->lock);
  if (entry->done.load()) return false;
  for (NotifyCallbackNode** link = &entry->head; *link != nullptr; link = &(*link)->next) {
    NotifyCallbackNode* node = *link;
    if (node->function != callback || node->userData != userData) continue;
    *link = node->next;
    delete node;
    return true;
  }
  return false;
}

bool CompleteWatchedMessage(MessageEvent* waitObject, DWORD timeoutMs, HANDLE stopEvent) {
  std::shared_ptr<NotifyData> entry = FindEntry(waitObject);
  if (!entry) return false;
  HANDLE event = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    event = entry->notifyEvent;
  }
  const HANDLE events[2] = {event, stopEvent};
  const DWORD result =
      event == nullptr ? WAIT_FAILED : WaitForMultipleObjects(stopEvent != nullptr ? 2 : 1, events, FALSE, timeoutMs);
  DWORD status = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    status = entry->forcedStatus;
  }
  if (result == WAIT_OBJECT_0 + 1) {
    status = dtl::kCancelled;  // the channel stops
  } else if (result != WAIT_OBJECT_0) {
    // Nobody completed the request: its callbacks still run, so its caller hears of the time-out and every
    // use it holds is given back.
    as_OutputLineF("ERROR: ConnectionWatchDogThread() - no completion after %lu ms", static_cast<unsigned long>(timeoutMs));
    status = dtl::kTimedOut;
  }
  CompleteEntry(*entry, status, true);
  RemoveEntry(entry);
  return true;
}

DWORD WaitForThreadMessage(MessageEvent* waitObject, HANDLE ownEvent, ReplyWaitTimer& timer) {
  std::shared_ptr<NotifyData> entry = FindEntry(waitObject);
  // A timer of 0 (a message time-out of 0) leaves no time for a reply: the caller returns at once with a
  // time-out, whether or not the channel has filled the reply yet, so it never reads what the channel may be
  // writing on its own thread. A notify thread runs the callbacks on the real completion (or with 63 at the
  // layer's stop), as for a caller that gave up.
  if (timer.Total() == 0) {
    if (entry) HandEntryToNotifyThread(entry);
    return WAIT_TIMEOUT;
  }
  HANDLE notifyEvent = nullptr;
  if (entry) {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    if (entry->callerCompletes && !entry->done.load() && entry->notifyEvent != nullptr) {
      entry->callerWaiting = true;
      notifyEvent = entry->notifyEvent;
    }
  }
  if (notifyEvent == nullptr) return timer.Wait(ownEvent);

  DWORD result = timer.Wait(notifyEvent);
  bool completed = false;
  {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    if (result == WAIT_OBJECT_0) CompleteEntry(*entry, entry->forcedStatus, false);
    completed = entry->done.load();
    entry->callerWaiting = false;
  }
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.callerDone.notify_all();
    if (completed) {
      registry.entries.remove(entry);
      return WAIT_OBJECT_0;
    }
  }
  // The caller gives up: a notify thread waits on for the late completion, so that the callbacks still run
  // when it comes.
  HandEntryToNotifyThread(entry);
  return result;
}

void ReleaseWaitObjectAfterNotify(MessageEvent* waitObject) {
  if (waitObject == nullptr) return;
  if (std::shared_ptr<NotifyData> entry = FindEntry(waitObject)) {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    if (!entry->done.load()) {
      waitObject->abandoned = 1;
      entry->releaseWhenDone = true;
      return;
    }
  }
  ReleaseMessageEvent(waitObject);
}

void StopMessageNotify() {
  Registry& registry = TheRegistry();
  std::vector<std::shared_ptr<NotifyData>> waiting;
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    waiting.assign(registry.entries.begin(), registry.entries.end());
  }
  for (const auto& entry : waiting) {
    std::lock_guard<std::recursive_mutex> guard(entry->lock);
    if (entry->done.load()) continue;
    entry->forcedStatus = dtl::kCancelled;
    if (entry->notifyEvent != nullptr) SetEvent(entry->notifyEvent);
  }
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto& [id, thread] : registry.threads) running.push_back(std::move(thread));
    registry.threads.clear();
    registry.finished.clear();
  }
  for (std::thread& thread : running) thread.join();
  // Entries without a thread of their own (the watch-dog's, and those of callers that do not wait) complete
  // here; a caller that waits was woken above and completes its own.
  for (;;) {
    bool callerWaits = false;
    for (const auto& entry : waiting) {
      {
        std::lock_guard<std::recursive_mutex> guard(entry->lock);
        if (entry->done.load()) continue;
        if (entry->callerWaiting.load()) {
          callerWaits = true;
          continue;
        }
        CompleteEntry(*entry, dtl::kCancelled, true);
      }
      RemoveEntry(entry);
    }
    if (!callerWaits) break;
    std::unique_lock<std::mutex> guard(registry.lock);
    registry.callerDone.wait(guard, [&waiting] {
      return std::none_of(waiting.begin(), waiting.end(),
                          [](const auto& entry) { return entry->callerWaiting.load(); });
    });
  }
}

size_t MessageNotifyEntryCount() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  return registry.entries.size();
}

size_t MessageNotifyThreadCount() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  return registry.threads.size();
}
