// The exchange of one request: counting, signing on an open connection, the send, the wait with its own reply
// wait timer, the check of a signed reply, and the mapping of the server's and the device's statuses to one
// result. Also the generic request senders with their reply callback and result slot.
//
// Ownership across a time-out: a request in flight always completes exactly once (by its reply, or with
// "cancelled" when the layer stops), and its callbacks then run. Everything they touch therefore belongs to
// them: each callback holds a use of the handle, the result slot is shared between the caller and the
// callback, and a caller that gave up marks the slot abandoned so the late reply changes nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/HexBytesOutput.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/RequestBuilders.h"
#include "kpl/sys/datetime.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MsgHandle.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "transport/Channel.h"
#include "transport/ChannelLocks.h"
#include "transport/MessageNotify.h"
#include "transport/ReplyWait.h"
#include "transport/SendContext.h"

namespace {

constexpr BYTE kMultipleServicePacket = 0x0A;
constexpr BYTE kBlockCommandService = 0x32;
constexpr BYTE kSignedBlockCommandService = 0x37;
constexpr BYTE kRouterPathBytes[] = {0x02, 0x20, 0x02, 0x24, 0x01};
constexpr size_t kShortestCountedFragment = 14;
constexpr size_t kFragmentMarkerAt = 7;
constexpr BYTE kPrivilegeViolation = 0x0F;
constexpr WORD kSignatureRefused = 0x020F;
constexpr BYTE kInvalidReplyStatus = 0x22;
constexpr size_t kShortestLoggedSignedReply = 28;
constexpr WORD kSessionClass = 142;
constexpr BYTE kSessionSignedService = 0x5F;
constexpr BYTE kTransactionService1 = 0x57;
constexpr BYTE kTransactionService2 = 0x59;
constexpr DWORD kRoomForTrailer = 24;
constexpr DWORD kReplyRoomBase = 1024;
constexpr DWORD kReplyRoomTenStatus = 20;
constexpr WORD kRequestLibraryAnyMode = 255;

// DTL statuses the exchange maps itself.
constexpr DWORD kDtlTimeout = 18;
constexpr DWORD kDtlCancelled = 63;
constexpr DWORD kDtlBadAsaPath = 138;
constexpr DWORD kDtlSendFailed = 181;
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

// The share of one send's end the completion callbacks own: the handle use and the signed bytes on the wire.
struct ExchangeInFlight {
  TzMsgHandle* handle;
  std::vector<BYTE> signedBytes;
};

int EndExchange(MessageEvent* waitObject, void* userData) {
  std::unique_ptr<ExchangeInFlight> exchange(static_cast<ExchangeInFlight*>(userData));
  return exchange ? ReleaseFunc(waitObject, exchange->handle) : 0;
}

// The result slot of one request, shared by the waiting caller and the reply callback.
struct RequestSlot {
  std::mutex lock;
  HRESULT result = TzE_NOTDETERMINED;
  bool abandoned = false;
};

struct RequestReplyContext {
  TzMsgHandle* handle;
  std::shared_ptr<RequestSlot> slot;  // null for an asynchronous request
};

void StoreSlotResult(const std::shared_ptr<RequestSlot>& slot, HRESULT result) {
  if (!slot) return;
  std::lock_guard<std::mutex> guard(slot->lock);
  if (!slot->abandoned) slot->result = result;
}

bool IsSlotAbandoned(const std::shared_ptr<RequestSlot>& slot) {
  if (!slot) return false;
  std::lock_guard<std::mutex> guard(slot->lock);
  return slot->abandoned;
}

int OnRequestReply(MessageEvent* waitObject, void* userData) {
  std::unique_ptr<RequestReplyContext> context(static_cast<RequestReplyContext*>(userData));
  if (!context) return 0;
  TzMsgHandle* handle = context->handle;
  TzMsgRecord* r = handle->Record();
  // Nobody waits for this reply any more (a time-out): the handle may already carry the next request.
  const bool callerGone = waitObject == nullptr || waitObject->abandoned != 0 || IsSlotAbandoned(context->slot);
  if (r == nullptr || callerGone || (r->asyncFlag != 0 && waitObject->abandoned != 0)) {
    ReleaseMsgHandle(handle);
    return 0;
  }
  if (waitObject->status != 0) {
    // No reply came: the waiter maps the server's status.
    ReleaseMsgHandle(handle);
    return 0;
  }
  const DWORD kind = r->msgKind;
  if (kind >= kMsgSignedRecodedB4 && kind <= kMsgSignedPrefixed) {
    if (kind == kMsgSignedMultipleService && r->rawReplyBuf != nullptr)
      handle->SetExtraData(r->rawReplyBuf, r->rawReplySize);
    DWORD sequence = 0;
    BYTE hash[kHashSize] = {};
    handle->StripSignedTrailer(kind, &sequence, hash, false);
  }
  BYTE general = 0;
  if (r->ReplyBuf != nullptr && r->ReplySize > 2) general = r->ReplyBuf[2];
  r->status = general;
  if (kind == kMsgSignedPrefixed) {
    if (r->rawReplySize >= kShortestLoggedSignedReply && general != kInvalidReplyStatus)
      LogReply(r, true, 0, 0xFFFFFFFF, false);
  } else if (general != kInvalidReplyStatus) {
    const bool ownDisplay = kind == kMsgSignedMultipleService ||
                            ((kind == kMsgOrdinary || kind == kMsgMultipleService) && r->SendBuf != nullptr &&
                             r->SendSize != 0 && r->SendBuf[0] == kMultipleServicePacket);
    if (!ownDisplay && ((kind >= kMsgSignedBlockCommand && kind <= kMsgSignedEnvelopeBlock) || r->DetailedLogging))
      LogReply(r, true, 0, 0xFFFFFFFF, false);
  }
  ReleaseMsgHandle(handle);
  if (r->asyncFlag == 0) StoreSlotResult(context->slot, S_OK);
  return 0;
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
// out, so the next send never waits with the timer of a finished one.
class SendTimer {
 public:
  SendTimer(TzMsgRecord& record, DWORD timeoutMs, bool start) : record_(record) {
    if (!start || record_.pTimeOut != nullptr) return;
    own_ = std::make_unique<ReplyWaitTimer>(nullptr, timeoutMs);
    record_.pTimeOut = own_.get();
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

void LogReply(const TzMsgRecord* record, bool withRequest, WORD, DWORD, bool fromTemporary) {
  TzASADiagnostics* log = GetDiagnostics();
  if (log == nullptr || record == nullptr || record->asyncFlag != 0) return;
  const bool signedRaw = record->msgKind == kMsgSignedMultipleService || record->msgKind == kMsgSignedEnvelope;
  const BYTE* reply = signedRaw ? record->rawReplyBuf : (fromTemporary ? record->tmpBuf : record->ReplyBuf);
  const DWORD length = signedRaw ? record->rawReplySize : (fromTemporary ? record->tmpBufSize : record->ReplySize);
  if (!signedRaw && record->DetailedLogging == 0) return;
  // The decoded display of replies joins here; until then the bytes are shown as they came.
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return;
  if (withRequest && record->SendBuf != nullptr && record->SendSize != 0) {
    as_OutputLine("Request:");
    as_OutputHexBytes(record->SendBuf, record->SendSize);
  }
  if (reply != nullptr && length != 0) {
    as_OutputLine("Reply:");
    as_OutputHexBytes(reply, length);
  }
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
  SendTimer timer(r, timeoutMs != 0 ? timeoutMs : as_GetMessageTimeOut(config_), !asynchronous);
  waitObject->timer = r.pTimeOut;
  const HANDLE ownEvent = waitObject->event;
  const bool connected = channel_->IsOpen() != FALSE;
  const DWORD threadFlag = connected && !asynchronous ? 1 : 0;

  auto* inFlight = new (std::nothrow) ExchangeInFlight{handle, {}};
  if (inFlight == nullptr) return E_OUTOFMEMORY;
  AddMsgHandleUse(handle);
  // Run last added first: the caller's callback sees the reply before the handle's use is given back.
  HRESULT result = AddMessageNotifyCallback(waitObject, EndExchange, inFlight, threadFlag);
  if (result == S_OK && addCaller && callback != nullptr)
    result = AddMessageNotifyCallback(waitObject, callback, context, threadFlag);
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
    sent = SignRequest(&didWrap, &inFlight->signedBytes, handle);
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
        sendBuffer = inFlight->signedBytes.data();
        sendLength = static_cast<DWORD>(inFlight->signedBytes.size());
        CountConnectedMessage();
      }
    } else if (sent == S_OK) {
      if (IsRouterRequest(sendBuffer, sendLength, kMultipleServicePacket)) {
        handle->SetKind(kMsgMultipleService);
        CountConnectedMessage();
      } else if (!handle->IsBlockCommand() || IsFirstBlockFragment(sendBuffer, sendLength)) {
        CountConnectedMessage();
      }
    }
    if (sent == S_OK) {
      sent = asynchronous ? channel_->SendReceive(sendBuffer, sendLength, replyBuffer, replyLength, waitObject)
                          : channel_->QueueMessage(sendBuffer, sendLength, replyBuffer, replyLength, waitObject);
    }
  } else {
    CountUnconnectedMessage();
    sent = channel_->SendReceive(sendBuffer, sendLength, replyBuffer, replyLength, waitObject);
  }
  // A channel that refused the request before handing it on completes nothing: its callbacks are run now,
  // with nothing sent, so that every use and context they hold is given back once.
  const bool completes = sent == S_OK || sent == TzE_COMM_SERVERBUSY;
  if (!completes) {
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
  if (read == S_OK && general == kPrivilegeViolation) {
    BYTE extended[2] = {};
    DWORD size = sizeof extended;
    if (handle->GetExtendedStatus(extended, &size, false) == S_OK && size >= 2 &&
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
        return status == kDtlSendFailed ? TzE_COMM_SENDFAILED : TzE_COMM_SERVERERROR;
    }
  }
  if (read != S_OK) return read;
  if (general == 0) return read;
  const BYTE service = r.SendBuf != nullptr && r.SendSize != 0 ? r.SendBuf[0] : 0;
  if (service == 0x01 || service == 0x03 || service == 0x0E)
    replyRoomCorrection_ = kReplyRoomBase + (r.status == 10 ? kReplyRoomTenStatus : r.status);
  return TzE_COMM_CIPERROR;
}

HRESULT TzASAPacketServer::SendWithResultSlot(TzMsgHandle* handle, DWORD timeoutMs) {
  if (integrityRefused_ != 0) return TzE_INTEGRITY;
  if (handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  const bool asynchronous = handle->Record()->asyncFlag != 0;
  auto slot = std::make_shared<RequestSlot>();
  auto* context = new (std::nothrow) RequestReplyContext{handle, asynchronous ? nullptr : slot};
  if (context == nullptr) return E_OUTOFMEMORY;
  AddMsgHandleUse(handle);
  bool registered = false;
  const HRESULT sent = SendAndWaitTracked(handle, false, true, OnRequestReply, context, timeoutMs, &registered);
  if (!registered) {
    // The callback will never run: its use and context are the caller's to give back.
    ReleaseMsgHandle(handle);
    delete context;
    return sent;
  }
  if (sent == TzS_REPLY_PENDING) return sent;
  std::lock_guard<std::mutex> guard(slot->lock);
  if (slot->result == TzE_NOTDETERMINED) {
    // No reply yet: the callback still owns its share and gives it back when the request completes.
    slot->abandoned = true;
    return sent;
  }
  return slot->result != S_OK ? slot->result : sent;
}

HRESULT TzASAPacketServer::SendServiceRequest(TzMsgHandle* handle, BYTE service, WORD length, const BYTE* data,
                                              WORD class1, DWORD instance1, WORD class2, DWORD instance2,
                                              WORD class3, DWORD instance3) {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || class1 == 0) return E_INVALIDARG;
  TzASAInternalObjectID* objectId = nullptr;
  HRESULT result = CreateObjectID(&objectId);
  if (result != S_OK) return result;
  const WORD classes[3] = {class1, class2, class3};
  const DWORD instances[3] = {instance1, instance2, instance3};
  for (int i = 0; i < 3 && result == S_OK; ++i) {
    if (i > 0 && classes[i] == 0) break;
    result = objectId->SetClass(classes[i]);
    if (result == S_OK) result = objectId->SetInstance(instances[i]);
  }
  if (result == S_OK) {
    if (service == kSessionSignedService && class1 == kSessionClass) handle->MarkSigned();
    result = SendRequestWithData(handle, service, objectId, data, length);
  }
  delete objectId;
  return result;
}

HRESULT TzASAPacketServer::SendRequestWithData(TzMsgHandle* handle, BYTE service,
                                               const TzASAInternalObjectID* objectId, const BYTE* data,
                                               WORD length) {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || handle->Record() == nullptr || objectId == nullptr || (data == nullptr && length != 0))
    return E_INVALIDARG;
  if (objectId->Path() == nullptr) return TzE_NOOBJECTPATH;
  HRESULT result = DecideSigning(handle, service, objectId, nullptr);
  if (result != S_OK) return result;
  result = PrepareRequestBuffers(handle, false, false);
  if (result != S_OK) return result;
  TzMsgRecord& r = *handle->Record();
  DWORD room = r.SendSize;
  if (handle->IsSigned()) {
    if ((SigningOptions() & kRecodeMultipleService) == 0)
      handle->Unsign();
    else if (handle->GetKind() != kMsgSignedBlockCommand)
      room = room > kRoomForTrailer ? room - kRoomForTrailer : 0;
  }
  std::vector<BYTE> counted(2 + size_t{length});
  counted[0] = static_cast<BYTE>(length & 0xFF);
  counted[1] = static_cast<BYTE>(length >> 8);
  if (length != 0) std::memcpy(counted.data() + 2, data, length);
  DWORD built = room;
  const WORD status = cm_BuildRequest(service, objectId->Path(), length != 0 ? counted.data() : nullptr, r.SendBuf,
                                      &built);
  result = MapRequestStatus(status, kRequestLibraryAnyMode);
  if (result != S_OK) return result;
  r.SendSize = built;
  WORD classId = 0;
  WORD instance = 0;
  handle->GetRequestTarget(&classId, &instance);
  DWORD timeout = as_GetMessageTimeOut(config_);
  if (classId == kSessionClass && (service == kTransactionService1 || service == kTransactionService2))
    timeout = as_GetTransactionMessageTimeOut(config_);
  return SendWithResultSlot(handle, timeout);
}
