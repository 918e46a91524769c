// The caller's side of a request's reply: the reply wait timer (three message time-outs, stretched by the
// timers of requests issued while it runs), the time-out handed to the client library, and the synchronous
// caller's wait object, kept in the layer's thread-local slot from the send to the wait.
#pragma once
#include <atomic>

#include "kpl/base/types.h"

struct AsConfigBlock;
struct MessageEvent;

class ReplyWaitTimer {
 public:
  // Waits 3 x `timeoutMs`, and adds the same to every enclosing timer up the chain, so a request issued from
  // a reply callback while the enclosing wait runs extends that wait.
  ReplyWaitTimer(ReplyWaitTimer* enclosing, DWORD timeoutMs);
  // The message time-out of the default configuration.
  explicit ReplyWaitTimer(ReplyWaitTimer* enclosing);
  ReplyWaitTimer(const ReplyWaitTimer&) = delete;
  ReplyWaitTimer& operator=(const ReplyWaitTimer&) = delete;

  // WAIT_OBJECT_0 when the event was signalled (at once for a total of 0), WAIT_TIMEOUT when the total ran
  // out, WAIT_FAILED with the platform's last error kept.
  DWORD Wait(HANDLE event);
  DWORD Total() const { return total_.load(); }
  DWORD LastError() const { return lastError_; }

 private:
  void Grow(DWORD milliseconds);

  DWORD lastError_ = 0;
  std::atomic<DWORD> total_{0};
  ReplyWaitTimer* enclosing_ = nullptr;
};

// The time-out of the client library's call for this request: a third of its timer's total, else the
// configured message time-out.
DWORD GetMessageTimeOutFor(const MessageEvent* waitObject, AsConfigBlock* config);
// Hands `timer` to the wait object (null: none), under the lock of the channel worker's read of it: a request
// may still be queued when its caller stops waiting and its timer ends, so the waiter takes the timer off the
// wait object (WaitThreadMessageEvent) before it lets the object go.
void SetReplyWaitTimer(MessageEvent* waitObject, ReplyWaitTimer* timer);

// A non-null wait object comes back unchanged (an asynchronous request brings its own). Otherwise a new wait
// object, stored in the calling thread's slot; null when it cannot be made or the layer is stopped.
MessageEvent* GetThreadMessageEvent(MessageEvent* waitObject);
// 0x00042501 at once when the thread's slot does not hold this wait object (nobody waits here). Otherwise
// waits for `event` with the object's timer, hands out its packet id, lets the wait object go (freed now,
// or by its notifier when that still runs) and clears the slot: 0 signalled, 0x8004250D timed out, E_FAIL.
HRESULT WaitThreadMessageEvent(MessageEvent* waitObject, HANDLE event, WORD* packetId);
