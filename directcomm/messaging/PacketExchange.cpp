// The exchange of one request: counting, signing on an open connection, the send, the wait with its own reply
// wait timer, the check of a signed reply, and the mapping of the server's and the device's statuses to one
// result.
//
// Ownership across a time-out: a request in flight always completes exactly once (by its reply, or with
// "cancelled" when the layer stops), and its callbacks then run. Everything they touch therefore belongs to
// them: each callback holds a use of the handle and frees its own context.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "kpl/sys/datetime.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MsgHandle.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "transport/Channel.h"
#include "transport/ChannelLocks.h"
#include "transport/MessageNotify.h"
#include "transport/ReplyWait.h"
#include "transport/SendContext.h"

namespace {

constexpr BYTE kExchangeMultipleService = 0x0A;
constexpr BYTE kBlockCommandService = 0x32;
constexpr BYTE kSignedBlockCommandService = 0x37;
constexpr BYTE kRouterPathBytes[] = {0x02, 0x20, 0x02, 0x24, 0x01};
constexpr size_t kShortestCountedFragment = 14;
constexpr size_t kFragmentMarkerAt = 7;
constexpr BYTE kRefusedSignatureStatus = 0x0F;
constexpr WORD kSignatureRefused = 0x020F;
constexpr DWORD kReplyRoomBase = 1024;
constexpr DWORD kReplyRoomTenStatus = 20;

// DTL statuses the exchange maps itself.
constexpr DWORD kDtlTimeout = 18;
constexpr DWORD kDtlCancelled = 63;
constexpr DWORD kDtlBadAsaPath = 138;
constexpr DWORD kPacketExchangeDtlSendFailed = 181;
constexpr DWORD kDtlBadPath = 1025;
constexpr DWORD kDtl1540 = 1540;
constexpr DWORD kDtl1541 = 1541;
constexpr DWORD kDtlPathToSelf = 1816;


bool IsRouterRequest(const BYTE* request, DWORD length, BYTE service) {
  return request != nullptr && length > sizeof kRouterPathBytes && request[0] == service &&
         std::memcmp(request + 1, kRouterPathBytes, sizeof kRouterPathBytes) == 0;
}

// The first fragment of a Block Command request, which alone counts as a connected message.
bool IsFirstBlockFragment(const BYTE* request, DWORD length) {
  if (request == nullptr || length < kShortestCountedFragment) return false;
  const bool service = IsRouterRequest(request, length, kBlockCommandService) ||
                       IsRouterRequest(request, length, kSignedBlockCommandService);
  return service && (request[kFragmentMarkerAt] == 1 || request[kFragmentMarkerAt] == 3);
}

std::string NowStampText() {
  __timeb64 now{};
  _ftime64(&now);
  return StampText(now);
}

void WriteRequestToLog(TzASADiagnostics* log, AsConfigBlock* config, const TzMsgRecord& r, bool connected,
                       DWORD connectionId) {
  if (log != nullptr && r.SendBuf != nullptr && r.SendSize != 0)
    log->LogSendBuffer(config, r.SendBuf, r.SendSize, connected, connectionId);
}

// The share of one send the completion callbacks own: the handle use, the bytes on the wire and the room the
// channel writes the reply into on its own thread. The handle's own buffers get the reply only when the
// completion comes while its caller still waits (DeliverReply): a caller that gave up (a time-out, or a
// message time-out of 0) may already reuse or free them, and never reads a buffer the channel is writing.
struct ExchangeInFlight {
  TzMsgHandle* handle = nullptr;
  std::vector<BYTE> wireBytes;
  std::vector<BYTE> reply;  // at first a copy of the handle's reply buffer, so an untouched one stays as it was
  DWORD replyLength = 0;    // the room, then what the channel wrote
  BYTE* deliverTo = nullptr;
  DWORD* deliverLength = nullptr;

  // Takes the handle's reply buffer and its room, and the request's bytes, for the channel. A missing buffer
  // stays missing, for the channel to refuse.
  void Stage(BYTE* replyBuffer, DWORD* replyRoom, const BYTE* request, DWORD requestLength) {
    if (request != nullptr && request != wireBytes.data()) wireBytes.assign(request, request + requestLength);
    if (replyBuffer == nullptr) return;
    deliverTo = replyBuffer;
    deliverLength = replyRoom;
    replyLength = *replyRoom;
    reply.assign(replyBuffer, replyBuffer + replyLength);
    if (reply.empty()) reply.resize(1);  // a buffer of no room is still a buffer
  }
  BYTE* Request() { return wireBytes.empty() ? nullptr : wireBytes.data(); }
  DWORD RequestLength() const { return static_cast<DWORD>(wireBytes.size()); }
  BYTE* ReplyRoom() { return deliverTo == nullptr ? nullptr : reply.data(); }
};

// Runs first of the exchange's callbacks: the reply goes to the handle unless its caller gave up. (The flag
// is set under the notifier's lock, which is held while the callbacks run.)
int DeliverReply(MessageEvent* waitObject, void* userData) {
  const auto* exchange = static_cast<const ExchangeInFlight*>(userData);
  if (exchange == nullptr || exchange->deliverTo == nullptr) return 0;
  if (waitObject != nullptr && waitObject->abandoned != 0) return 0;
  const DWORD room = *exchange->deliverLength;
  std::memcpy(exchange->deliverTo, exchange->reply.data(), std::min(room, exchange->replyLength));
  *exchange->deliverLength = exchange->replyLength;
  return 0;
}

int EndExchange(MessageEvent* waitObject, void* userData) {
  std::unique_ptr<ExchangeInFlight> exchange(static_cast<ExchangeInFlight*>(userData));
  if (!exchange) return 0;
  // A caller that gave up may already use the handle for its next request: only the use is given back.
  // (The flag is set under the notifier's lock, which is held while the callbacks run.)
  if (waitObject != nullptr && waitObject->abandoned != 0) {
    ReleaseMsgHandle(exchange->handle);
    return 0;
  }
  return ReleaseFunc(waitObject, exchange->handle);
}

// Releases the browse channel table lock on every way out of a signed exchange.
class TableLockHold {
 public:
  TableLockHold() = default;
  ~TableLockHold() { Release(); }
  TableLockHold(const TableLockHold&) = delete;
  TableLockHold& operator=(const TableLockHold&) = delete;
  void Take() {
    LockScoutlistChannelTable();
    held_ = true;
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    UnlockScoutlistChannelTable();
  }

 private:
  bool held_ = false;
};

// The reply wait timer of one send: started when the record has none, and taken off the record on every way
// out, so the next send never waits with the timer of a finished one. The send's wait object gets it too, and
// gives it back when its caller stops waiting (WaitThreadMessageEvent).
class SendTimer {
 public:
  SendTimer(TzMsgRecord& record, MessageEvent* waitObject, DWORD timeoutMs, bool start) : record_(record) {
    if (start && record_.pTimeOut == nullptr) {
      own_ = std::make_unique<ReplyWaitTimer>(nullptr, timeoutMs);
      record_.pTimeOut = own_.get();
    }
    SetReplyWaitTimer(waitObject, record_.pTimeOut);
  }
  ~SendTimer() {
    if (own_ && record_.pTimeOut == own_.get()) record_.pTimeOut = nullptr;
  }
  SendTimer(const SendTimer&) = delete;
  SendTimer& operator=(const SendTimer&) = delete;

 private:
  TzMsgRecord& record_;
  std::unique_ptr<ReplyWaitTimer> own_;
};

}  // namespace

int ReleaseFunc(MessageEvent* waitObject, void* userData) {
  auto* handle = static_cast<TzMsgHandle*>(userData);
  if (handle == nullptr || handle->Record() == nullptr || waitObject == nullptr) {
    as_OutputLineF("INFO: ReleaseFunc()  pAsync=0x%p  hMsg=clientData=0x%08x  pHandle=hMsg->m_hMsg=0x%p",
                   static_cast<void*>(waitObject), static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)),
                   static_cast<void*>(handle));
    return 0;
  }
  const DWORD status = waitObject->status;
  handle->Record()->VoskStatus = status;
  ReleaseMsgHandle(handle);
  return status != 0 ? 1 : 0;
}

HRESULT TzASAPacketServer::SendAndWait(TzMsgHandle* handle, bool useTemporary, bool addCaller,
                                       TzMessageNotifyCallback callback, void* context, DWORD timeoutMs) {
  bool registered = false;
  return SendAndWaitTracked(handle, useTemporary, addCaller, callback, context, timeoutMs, &registered);
}

HRESULT TzASAPacketServer::SendAndWaitTracked(TzMsgHandle* handle, bool useTemporary, bool addCaller,
                                              TzMessageNotifyCallback callback, void* context, DWORD timeoutMs,
                                              bool* callbacksRegistered) {
  *callbacksRegistered = false;
  if (integrityRefused_ != 0) return TzE_INTEGRITY;
  if (handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  if (!IsCommunicating() || channel_ == nullptr) return TzE_COMM_NOTSTARTED;
  TzMsgRecord& r = *handle->Record();
  const bool asynchronous = r.pAsync != nullptr;
  MessageEvent* waitObject = asynchronous ? r.pAsync : GetThreadMessageEvent(nullptr);
  if (waitObject == nullptr) return E_OUTOFMEMORY;
  SendTimer timer(r, waitObject, timeoutMs != 0 ? timeoutMs : as_GetMessageTimeOut(config_), !asynchronous);
  const HANDLE ownEvent = waitObject->event;
  const bool connected = channel_->IsOpen() != FALSE;
  const DWORD threadFlag = connected && !asynchronous ? 1 : 0;

  auto* inFlight = new (std::nothrow) ExchangeInFlight{};
  if (inFlight == nullptr) return E_OUTOFMEMORY;
  inFlight->handle = handle;
  AddMsgHandleUse(handle);
  // Run last added first: the caller's callback sees the reply before the handle's use is given back.
  HRESULT result = AddMessageNotifyCallback(waitObject, EndExchange, inFlight, threadFlag);
  if (result == S_OK && addCaller && callback != nullptr)
    result = AddMessageNotifyCallback(waitObject, callback, context, threadFlag);
  if (result == S_OK) result = AddMessageNotifyCallback(waitObject, DeliverReply, inFlight, threadFlag);
  if (result != S_OK) {
    // Whatever was registered runs when the layer stops; nothing else is left behind.
    as_OutputLineF("ERROR: SendAndWait() - the reply callbacks could not be registered: 0x%08x",
                   static_cast<unsigned>(result));
    return result;
  }
  *callbacksRegistered = true;

  BYTE* replyBuffer = useTemporary ? r.tmpBuf : r.ReplyBuf;
  DWORD* replyLength = useTemporary ? &r.tmpBufSize : &r.ReplySize;
  BYTE* sendBuffer = r.SendBuf;
  DWORD sendLength = r.SendSize;
  TableLockHold tableLock;
  bool wrapped = false;
  HRESULT sent = S_OK;
  if (connected) {
    if (handle->IsSigned()) tableLock.Take();
    BOOL didWrap = FALSE;
    sent = SignRequest(&didWrap, &inFlight->wireBytes, handle);
    wrapped = didWrap != FALSE;
    if (sent == S_OK && wrapped) {
      std::free(r.rawReplyBuf);
      r.rawReplySize = 0;
      const DWORD room = *replyLength;
      r.rawReplyBuf = static_cast<BYTE*>(std::calloc(1, room != 0 ? room : 1));
      if (r.rawReplyBuf == nullptr) {
        sent = E_OUTOFMEMORY;
      } else {
        r.rawReplySize = room;
        replyBuffer = r.rawReplyBuf;
        replyLength = &r.rawReplySize;
        sendBuffer = inFlight->wireBytes.data();
        sendLength = static_cast<DWORD>(inFlight->wireBytes.size());
        CountConnectedMessage();
      }
    } else if (sent == S_OK) {
      if (IsRouterRequest(sendBuffer, sendLength, kExchangeMultipleService)) {
        handle->SetKind(kMsgMultipleService);
        CountConnectedMessage();
      } else if (!handle->IsBlockCommand() || IsFirstBlockFragment(sendBuffer, sendLength)) {
        CountConnectedMessage();
      }
    }
    if (sent == S_OK) {
      inFlight->Stage(replyBuffer, replyLength, sendBuffer, sendLength);
      sent = asynchronous ? channel_->SendReceive(inFlight->Request(), inFlight->RequestLength(),
                                                  inFlight->ReplyRoom(), &inFlight->replyLength, waitObject)
                          : channel_->QueueMessage(inFlight->Request(), inFlight->RequestLength(),
                                                   inFlight->ReplyRoom(), &inFlight->replyLength, waitObject);
    }
  } else {
    CountUnconnectedMessage();
    inFlight->Stage(replyBuffer, replyLength, sendBuffer, sendLength);
    sent = channel_->SendReceive(inFlight->Request(), inFlight->RequestLength(), inFlight->ReplyRoom(),
                                 &inFlight->replyLength, waitObject);
  }
  // A channel that refused the request before handing it on completes nothing: its callbacks are run now,
  // with nothing sent, so that every use and context they hold is given back once.
  const bool completes = sent == S_OK || sent == TzE_COMM_SERVERBUSY;
  if (!completes) {
    inFlight->deliverTo = nullptr;  // nothing was sent: the handle's reply stays as it was
    waitObject->status = kStatusNotSent;
    if (threadFlag != 0 && IsThreadOptimizationOn())
      CompleteWatchedMessage(waitObject, 0);
    else
      SetEvent(waitObject->event);
  }
  if (asynchronous) return completes && sent == S_OK ? TzS_REPLY_PENDING : sent;

  WORD packetId = kNoPacketId;
  const HRESULT waited = WaitThreadMessageEvent(waitObject, ownEvent, &packetId);
  r.PacketID = packetId;
  if (sent != S_OK) return sent;
  if (waited != S_OK) {
    TzASADiagnostics* log = GetDiagnostics();
    if (log != nullptr) {
      AsLockGuard logFile(AsLockGuard::Which::LogFile);
      DWORD connectionId = 0;
      channel_->GetConnectionId(&connectionId);
      log->WriteLine("", true);
      const std::string stamp = NowStampText();
      char line[128];
      std::snprintf(line, sizeof line, "APPLICATION TIMED OUT WAITING FOR A REPLY on %s", stamp.c_str());
      log->WriteLine(line, true);
      log->WriteLine("", true);
      WriteRequestToLog(log, config_, r, connected, connectionId);
      handle->Dump();
      log->WriteLine("", true);
      std::snprintf(line, sizeof line, "HRESULT from TzWaitIfSync() is 0x%08x  %s", static_cast<unsigned>(waited),
                    waited == E_FAIL ? "E_FAIL" : waited == TzE_COMM_TIMEOUT ? "TzE_COMM_TIMEOUT" : "");
      log->WriteLine(line, true);
    }
    return waited;
  }
  if (connected && handle->IsSigned() && wrapped && r.rawReplyBuf != nullptr && r.rawReplySize != 0) {
    std::vector<BYTE> raw(r.rawReplyBuf, r.rawReplyBuf + r.rawReplySize);
    const HRESULT verified = VerifySignedReply(&raw, handle);
    tableLock.Release();
    if (verified != S_OK) return verified;
  }
  tableLock.Release();
  return MapReplyStatus(handle);
}

HRESULT TzASAPacketServer::MapReplyStatus(TzMsgHandle* handle) {
  if (handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  TzMsgRecord& r = *handle->Record();
  BYTE general = 0;
  const HRESULT read = handle->GetGeneralStatus(&general);
  if (read == S_OK && general == kRefusedSignatureStatus) {
    BYTE extended[2] = {};
    DWORD size = sizeof extended;
    // The status of this exchange: a fragment's answer, not the Block Command reply put together so far.
    if (handle->GetExtendedStatus(extended, &size, handle->IsBlockCommand()) == S_OK && size >= 2 &&
        static_cast<WORD>(extended[0] | extended[1] << 8) == kSignatureRefused) {
      // The device refuses our signed messages: nothing more goes out until the next start.
      integrityRefused_ = 1;
      return TzE_INTEGRITY;
    }
  }
  lastServerStatus_ = r.VoskStatus;
  if (r.VoskStatus != 0) {
    const DWORD status = r.VoskStatus;
    TzASADiagnostics* log = GetDiagnostics();
    DWORD connectionId = 0;
    if (channel_ != nullptr) channel_->GetConnectionId(&connectionId);
    const bool connected = channel_ != nullptr && channel_->IsOpen();
    switch (status) {
      case kDtlTimeout:
        if (log != nullptr && r.SendBuf != nullptr && r.SendSize != 0) {
          char line[96];
          std::snprintf(line, sizeof line, "NETWICK RECEIVED A TIMEOUT on %s", NowStampText().c_str());
          log->WriteLine(line, true);
          WriteRequestToLog(log, config_, r, connected, connectionId);
        }
        return TzE_COMM_TIMEOUT;
      case kDtlCancelled: return TzE_COMM_CANCELLED;
      case kDtlBadAsaPath: return TzE_COMM_SERVER138;
      case kDtlBadPath: return TzE_COMM_BADPATH;
      case kDtl1540: return TzE_COMM_SERVER1540;
      case kDtl1541: return TzE_COMM_SERVER1541;
      case kDtlPathToSelf: return TzE_COMM_ADDRESSTOSELF;
      default:
        if (log != nullptr) {
          char line[96];
          std::snprintf(line, sizeof line, "NETWICK ERROR %u RETURNED on %s", static_cast<unsigned>(status),
                        NowStampText().c_str());
          log->WriteLine(line, true);
          WriteRequestToLog(log, config_, r, connected, connectionId);
        }
        return status == kPacketExchangeDtlSendFailed ? TzE_COMM_SENDFAILED : TzE_COMM_SERVERERROR;
    }
  }
  if (read != S_OK) return read;
  if (general == 0) return read;
  const BYTE service = r.SendBuf != nullptr && r.SendSize != 0 ? r.SendBuf[0] : 0;
  if (service == 0x01 || service == 0x03 || service == 0x0E)
    replyRoomCorrection_ = kReplyRoomBase + (r.status == 10 ? kReplyRoomTenStatus : r.status);
  return TzE_COMM_CIPERROR;
}

