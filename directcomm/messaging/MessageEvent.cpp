/*
 * Hands out wait objects, each with a fresh event, from a fixed array or from the heap, and takes
 * them back. A pool object passes from free to taken to released, and becomes free again once both
 * closed flags are set. The pool lock guards taking, releasing and resetting, so it has to be made
 * before threads share the pool.
 */
#include "messaging/MessageEvent.h"

#include <new>

#include "kpl/base/errors.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"

namespace {

MessageEvent g_pool[kMessageEventPoolSize];
CRITICAL_SECTION g_poolLock;
bool g_poolLockReady = false;

// Holds the pool lock for a scope (nothing while the lock was never made).
class PoolLock {
 public:
  // The choice is remembered in held_, so the destructor leaves the section only if this object
  // entered it, even if the ready flag changes meanwhile.
  PoolLock() : held_(g_poolLockReady) {
    if (held_) EnterCriticalSection(&g_poolLock);
  }
  ~PoolLock() {
    if (held_) LeaveCriticalSection(&g_poolLock);
  }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

 private:
  bool held_;
};

bool InPool(const MessageEvent* event) { return event >= g_pool && event < g_pool + kMessageEventPoolSize; }

// A release sets only one of the two flags, so a released pool object stays out of use until the
// other is set too.
bool BothEventsClosed(const MessageEvent& event) { return event.ownEventClosed && event.notifyEventClosed; }

// Back to a free pool object: only the pool flags stay.
void ResetPoolObject(MessageEvent& event) {
  event = MessageEvent{};
  event.poolMarker = 1;
  event.pooled = 1;
}

}  // namespace

HRESULT CreateMessageEvent(MessageEvent** out, bool pooled) {
  if (out == nullptr) return E_INVALIDARG;
  MessageEvent* event = nullptr;
  if (pooled) {
    event = TakePooledMessageEvent();
    if (event == nullptr) {
      *out = nullptr;
      return E_OUTOFMEMORY;
    }
  } else {
    event = new (std::nothrow) MessageEvent{};
    if (event == nullptr) {
      *out = nullptr;
      return E_OUTOFMEMORY;
    }
  }
  event->spare = 0;
  event->abandoned = 0;
  event->released = 0;
  event->ownEventClosed = 0;
  event->notifyEventClosed = 0;
  event->ownEventInPlace = 1;
  event->timer = nullptr;
  event->packetId = kNoPacketId;
  event->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (event->event == nullptr) {
    if (InPool(event)) {
      // Nothing was opened: the object is free again at once.
      PoolLock lock;
      ResetPoolObject(*event);
    } else {
      delete event;
    }
    *out = nullptr;
    return E_FAIL;
  }
  *out = event;
  return S_OK;
}

// A heap object is freed here, so the caller's pointer is dead afterwards.
HRESULT ReleaseMessageEvent(MessageEvent* event) {
  if (event == nullptr) return E_INVALIDARG;
  const bool pooled = InPool(event);
  {
    PoolLock lock;
    event->released = 1;
    // Marks whichever event currently stands in the field. A second release of a pool object finds
    // the flag set and does not close the handle twice.
    BYTE& closed = event->ownEventInPlace ? event->ownEventClosed : event->notifyEventClosed;
    if (!closed) {
      closed = 1;
      if (event->event != nullptr) CloseHandle(event->event);
      event->event = nullptr;
    }
    event->spare = 0;
  }
  if (!pooled) delete event;
  return S_OK;
}

MessageEvent* TakePooledMessageEvent() {
  PoolLock lock;
  for (MessageEvent& event : g_pool) {
    if (event.pooled && event.released && BothEventsClosed(event)) ResetPoolObject(event);
    // Free: no event, not waiting for its events to close, and not just taken by another caller (status 1).
    if (event.event == nullptr && !event.released && event.status == 0) {
      event.pooled = 1;
      event.poolMarker = 1;
      // Claims the object while its event is still null, since CreateMessageEvent makes the event
      // after the lock is gone.
      event.status = 1;
      return &event;
    }
  }
  return nullptr;
}

void ReturnPooledMessageEvent(MessageEvent* event) {
  if (!InPool(event)) return;
  PoolLock lock;
  if (event->pooled && BothEventsClosed(*event)) ResetPoolObject(*event);
}

void InitEventPoolLock() {
  if (g_poolLockReady) return;
  InitializeCriticalSection(&g_poolLock);
  g_poolLockReady = true;
}

void DeleteEventPoolLock() {
  if (!g_poolLockReady) return;
  // Cleared before the section is deleted, so a PoolLock made afterwards does not enter it.
  g_poolLockReady = false;
  DeleteCriticalSection(&g_poolLock);
}
