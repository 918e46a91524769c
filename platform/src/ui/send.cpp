// Sending messages (at once on the window's own thread, through the receiver's queue from another thread)
// and waiting for handles and messages at once.
#include <algorithm>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/sys/sync.h"
#include "sys/clock.h"
#include "ui/queue.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Queues the message on the receiving thread and waits for its answer, running the messages sent to this
// thread meanwhile. False when the receiver is gone or the deadline passed (ERROR_TIMEOUT).
bool SendAcross(HWND hwnd, DWORD thread, UINT message, WPARAM wParam, LPARAM lParam, int64_t deadline,
                LRESULT* result) {
  *result = 0;
  // A raw pointer to the message goes into the thread's queue below, so this shared pointer has to
  // live as long as the wait.
  auto self = CurrentQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  {
    // The lookup and the push share one hold of the lock, so the message cannot land in the queue
    // of a thread that ended in between.
    std::lock_guard<std::mutex> guard(clock::DispatcherLock());
    if (auto target = QueueOfThreadLocked(thread)) {
      target->incoming.push_back(sent);
      target->Wake();
    } else {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
  }
  for (;;) {
    // Runs before the lock is taken. Two threads sending to each other would both hang if a
    // waiting sender did not serve its own queue.
    ServeSentMessages(self);
    std::unique_lock<std::mutex> lock(clock::DispatcherLock());
    if (sent->done) {
      *result = sent->result;
      return true;
    }
    // The block lives on the stack, so it has to leave the waiter list on both ways out, time-out
    // included.
    sync::WaitBlock block;
    self->AddWaiter(&block);
    // Set only while the thread waits and put back before the loop serves or returns, so the queue
    // never keeps a pointer to a finished message.
    const SentMessage* outer = self->awaitedReply;
    self->awaitedReply = sent.get();
    const bool woken =
        clock::WaitUntil(lock, block.cv, deadline, [&] { return sent->done || !self->incoming.empty(); });
    self->awaitedReply = outer;
    self->RemoveWaiter(&block);
    // The message may still sit in the receiver's queue, which shares its ownership; the mark is
    // set under the lock to keep it from being run later.
    if (!woken) {
      sent->abandoned = true;
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
}

}  // namespace
}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD thread = WindowThread(hwnd);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the window's own thread the procedure is called directly, ahead of anything queued.
  if (thread == GetCurrentThreadId()) return CallWindow(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  // The return value can be ignored: a failed send leaves the result at 0 and the last error set.
  SendAcross(hwnd, thread, message, wParam, lParam, kpl::clock::kNever, &result);
  return result;
}

extern "C" LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT,
                                       UINT timeoutMs, PDWORD_PTR result) {
  const DWORD thread = WindowThread(hwnd);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT answer = 0;
  // The time-out bounds only the wait for another thread; a call on the own thread runs to its
  // end.
  if (thread == GetCurrentThreadId()) {
    answer = CallWindow(hwnd, message, wParam, lParam);
  } else if (!SendAcross(hwnd, thread, message, wParam, lParam, kpl::clock::DeadlineAfter(timeoutMs), &answer)) {
    return 0;
  }
  // The return value tells only whether an answer came, since the answer itself may be 0. On
  // failure the caller's variable is left untouched.
  if (result != nullptr) *result = static_cast<DWORD_PTR>(answer);
  return 1;
}

extern "C" BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD thread = WindowThread(hwnd);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (thread == GetCurrentThreadId()) {
    CallWindow(hwnd, message, wParam, lParam);
    return TRUE;
  }
  // The sender stays null, so nobody waits and the procedure's result reaches no one.
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  auto target = QueueOfThreadLocked(thread);
  if (target == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  target->incoming.push_back(std::move(sent));
  target->Wake();
  return TRUE;
}

extern "C" BOOL InSendMessage() {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  return queue->servingSent > 0 ? TRUE : FALSE;
}

extern "C" DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                             DWORD flags) {
  // The queue takes one slot of the wait itself, so at most MAXIMUM_WAIT_OBJECTS - 1 handles fit.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<kpl::sync::Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = kpl::sync::ResolveWaitable(handles[i]);
    if (object == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  auto queue = CurrentQueue();
  // The queue goes last so that handle indexes match the caller's array. With 2 handles, a result
  // of WAIT_OBJECT_0 + 2 means messages.
  objects.push_back(queue);
  const bool waitAll = (flags & MWMO_WAITALL) != 0;
  const MessageFilter filter{nullptr, 0, 0, wakeMask};
  const int64_t deadline = kpl::clock::DeadlineAfter(milliseconds);
  for (;;) {
    const bool served = ServeSentMessages(queue);
    int64_t timerDue = kpl::clock::kNever;
    {
      std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
      // Set again each round, because messages just served may have waited on this queue with a
      // filter of their own.
      queue->waitFilter = filter;
      // Served messages have already left the queue, so only the flag can report them. Input found
      // here wins over a handle that is also signalled. When waiting for all, input alone must not
      // end the wait.
      if (!waitAll && ((served && (wakeMask & QS_SENDMESSAGE) != 0) || HasInputLocked(*queue, filter)))
        return WAIT_OBJECT_0 + count;
      if ((wakeMask & QS_TIMER) != 0) timerDue = NextTimerDueLocked(*queue);
    }
    // At tick 5000 with a 1000 ms limit and a timer due at 5200, the wait lasts 200 ms; it times
    // out before the deadline of 6000, and the next round finds the timer.
    const int64_t until = std::min(deadline, timerDue);
    const int64_t now = kpl::clock::TickMs();
    // A due time already past gives a wait of 0. The upper bound keeps a long finite wait from
    // turning into INFINITE; if it runs out early, the loop goes on.
    const DWORD waitMs = until == kpl::clock::kNever ? INFINITE
                                                      : static_cast<DWORD>(std::clamp<int64_t>(until - now, 0, 0x7FFFFFFF));
    const DWORD result = kpl::sync::WaitForObjects(objects, waitAll, waitMs);
    if (result == WAIT_TIMEOUT) {
      if (kpl::clock::TickMs() >= deadline) return WAIT_TIMEOUT;
      continue;  // a timer came due: the next round sees it
    }
    if (!waitAll && result == WAIT_OBJECT_0 + count) continue;  // input or a sent message: the next round tells
    return result;
  }
}

extern "C" DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                           DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}
