#include "transport/ReplyWait.h"

#include <algorithm>
#include <mutex>

#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/tls.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/ResultCodes.h"
#include "transport/MessageNotify.h"

namespace {

constexpr DWORD kReplyWaitWaitsPerTimeOut = 3;

DWORD TimesThree(DWORD milliseconds) {
  const uint64_t total = uint64_t{milliseconds} * kReplyWaitWaitsPerTimeOut;
  return static_cast<DWORD>(std::min<uint64_t>(total, INFINITE - 1));
}

}  // namespace

ReplyWaitTimer::ReplyWaitTimer(ReplyWaitTimer* enclosing, DWORD timeoutMs) : enclosing_(enclosing) {
  const DWORD total = TimesThree(timeoutMs);
  total_ = total;
  for (ReplyWaitTimer* outer = enclosing_; outer != nullptr; outer = outer->enclosing_) outer->Grow(total);
}

ReplyWaitTimer::ReplyWaitTimer(ReplyWaitTimer* enclosing)
    : ReplyWaitTimer(enclosing, as_GetMessageTimeOut(nullptr)) {}

void ReplyWaitTimer::Grow(DWORD milliseconds) {
  DWORD current = total_.load();
  while (!total_.compare_exchange_weak(current, static_cast<DWORD>(std::min<uint64_t>(
                                                    uint64_t{current} + milliseconds, INFINITE - 1)))) {
  }
}

DWORD ReplyWaitTimer::Wait(HANDLE event) {
  DWORD seenTotal = total_.load();
  if (seenTotal == 0) return WAIT_OBJECT_0;
  DWORD remaining = seenTotal;
  for (;;) {
    const ULONGLONG start = GetTickCount64();
    const DWORD result = WaitForSingleObject(event, remaining);
    if (result == WAIT_OBJECT_0) return result;
    if (result == WAIT_FAILED) {
      lastError_ = GetLastError();
      return result;
    }
    if (result != WAIT_TIMEOUT) continue;  // anything else waits again for the same time
    const ULONGLONG waited = GetTickCount64() - start;
    remaining -= static_cast<DWORD>(std::min<ULONGLONG>(waited, remaining));
    // Timers created meanwhile by enclosed requests have grown the total: their time is added.
    const DWORD total = total_.load();
    remaining += total - seenTotal;
    seenTotal = total;
    if (remaining == 0) return WAIT_TIMEOUT;
  }
}

namespace {
// Guards the timer field of wait objects between its owner and the channel's worker; nothing else is taken
// while it is held.
std::mutex& TimerFieldLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

DWORD GetMessageTimeOutFor(const MessageEvent* waitObject, AsConfigBlock* config) {
  if (waitObject != nullptr) {
    std::lock_guard<std::mutex> guard(TimerFieldLock());
    if (waitObject->timer != nullptr) return waitObject->timer->Total() / kReplyWaitWaitsPerTimeOut;
  }
  return as_GetMessageTimeOut(config);
}

void SetReplyWaitTimer(MessageEvent* waitObject, ReplyWaitTimer* timer) {
  std::lock_guard<std::mutex> guard(TimerFieldLock());
  waitObject->timer = timer;
}

MessageEvent* GetThreadMessageEvent(MessageEvent* waitObject) {
  if (waitObject != nullptr) return waitObject;
  const DWORD slot = GetMessageEventSlot();
  if (slot == TLS_OUT_OF_INDEXES) {
    as_OutputLine("ERROR: GetThreadMessageEvent() - the layer is not started");
    return nullptr;
  }
  MessageEvent* created = nullptr;
  if (CreateMessageEvent(&created, false) != S_OK) return nullptr;
  TlsSetValue(slot, created);
  return created;
}

HRESULT WaitThreadMessageEvent(MessageEvent* waitObject, HANDLE event, WORD* packetId) {
  const DWORD slot = GetMessageEventSlot();
  if (waitObject == nullptr || slot == TLS_OUT_OF_INDEXES || TlsGetValue(slot) != waitObject)
    return TzS_REPLY_PENDING;
  DWORD result = WAIT_OBJECT_0;
  if (waitObject->timer != nullptr) {
    result = WaitForThreadMessage(waitObject, event, *waitObject->timer);
  } else {
    ReplyWaitTimer timer(nullptr);
    result = WaitForThreadMessage(waitObject, event, timer);
  }
  if (packetId != nullptr) *packetId = waitObject->packetId;
  TlsSetValue(slot, nullptr);
  // The timer ends with the caller's send; a request of this object still queued gets the configured time-out.
  SetReplyWaitTimer(waitObject, nullptr);
  // A notifier still waiting for the reply keeps the object until it ends.
  ReleaseWaitObjectAfterNotify(waitObject);
  if (result == WAIT_OBJECT_0) return S_OK;
  return result == WAIT_TIMEOUT ? TzE_COMM_TIMEOUT : E_FAIL;
}
