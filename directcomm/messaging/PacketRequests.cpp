// The generic request senders of a packet server, with the reply callback of a plain request and its result
// slot, and the packet log's view of a reply.
//
// The result slot is shared between the waiting caller and the reply callback: a caller that gave up (a
// time-out) marks it abandoned under its lock, and the late reply then changes nothing; the callback keeps
// its use of the handle until the request's single completion.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ConfigBlock.h"
#include "cip/ReplyDisplay.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestPath.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MsgHandle.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "messaging/ResultSlot.h"
#include "transport/Channel.h"

namespace {

constexpr BYTE kRequestsMultipleService = 0x0A;
constexpr BYTE kInvalidReplyStatus = 0x22;
constexpr size_t kShortestLoggedSignedReply = 28;
constexpr WORD kSessionClass = 142;
constexpr BYTE kSessionSignedService = 0x5F;
constexpr BYTE kTransactionService1 = 0x57;
constexpr BYTE kTransactionService2 = 0x59;
constexpr DWORD kRoomForTrailer = 24;
constexpr WORD kRequestLibraryAnyMode = 255;
constexpr WORD kSeekFileClass = 794;
constexpr BYTE kSeekFileService = 0x5C;

struct RequestReplyContext {
  TzMsgHandle* handle;
  std::shared_ptr<RequestSlot> slot;  // null for an asynchronous request
};

// The packet log's view of a plain request's reply: signed replies as the message router's with their
// trailer, the others (in detailed logging) as their request's target.
void LogRequestReply(const TzMsgRecord& r, BYTE general) {
  const DWORD kind = r.msgKind;
  if (kind == kMsgSignedPrefixed) {
    if (r.rawReplySize >= kShortestLoggedSignedReply && general != kInvalidReplyStatus) ShowRawSignedReply(&r);
    return;
  }
  if (general == kInvalidReplyStatus || kind == kMsgSignedMultipleService) return;
  // A Multiple Service Packet's entries are shown beside its request where the packet log records the reply.
  if ((kind == kMsgOrdinary || kind == kMsgMultipleService) && r.SendBuf != nullptr && r.SendSize != 0 &&
      r.SendBuf[0] == kRequestsMultipleService)
    return;
  if (kind == kMsgSignedEnvelopeBlock && r.DetailedLogging != 0) {
    ShowRawSignedReply(&r);
    return;
  }
  if (kind >= kMsgSignedBlockCommand && kind <= kMsgSignedEnvelopeBlock) {
    if (GetDiagnostics() == nullptr) return;
    const bool blockReply = kind == kMsgSignedBlockCommand || kind == kMsgSignedEnvelopeBlock;
    const BYTE* reply = blockReply ? r.ReplyBuf : r.rawReplyBuf;
    const DWORD length = blockReply ? r.ReplySize : r.rawReplySize;
    cm_DisplayReplyPacket(cip::class_id::kMessageRouter, 1, kNoAttribute, kNoReplyDisplay, reply, length, r.SendBuf,
                          r.SendSize);
    return;
  }
  if (r.DetailedLogging == 0) return;
  // A file manager's seek answers a 32-bit position, shown as the reply's value.
  DWORD value = 0;
  WORD classId = 0;
  as_GetRequestTarget(r.SendBuf, r.SendSize, &classId, nullptr);
  if (classId == kSeekFileClass && r.SendBuf[0] == kSeekFileService && r.tmpBuf != nullptr &&
      r.tmpBufSize == sizeof value)
    value = static_cast<DWORD>(LoadLittleEndian(r.tmpBuf, sizeof value));
  LogReply(&r, true, 0, value, false);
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
  LogRequestReply(*r, general);
  ReleaseMsgHandle(handle);
  if (r->asyncFlag == 0) StoreSlotResult(context->slot, S_OK);
  return 0;
}

}  // namespace

void ShowRawSignedReply(const TzMsgRecord* record) {
  if (record == nullptr || GetDiagnostics() == nullptr) return;
  // The raw reply still carries its trailer: the display takes it off and shows the wrapped block beside it.
  cm_DisplayReplyPacket(cip::class_id::kMessageRouter, 1, kNoAttribute, kNoReplyDisplay, record->rawReplyBuf,
                        record->rawReplySize, record->SendBuf, record->SendSize);
}

void LogReply(const TzMsgRecord* record, bool withRequest, WORD attribute, DWORD extraValue, bool fromTemporary) {
  if (record == nullptr || record->asyncFlag != 0 || GetDiagnostics() == nullptr) return;
  if (record->msgKind == kMsgSignedMultipleService || record->msgKind == kMsgSignedEnvelope) {
    ShowRawSignedReply(record);
    return;
  }
  if (record->DetailedLogging == 0) return;
  WORD classId = 0, instance = 0, lastAttribute = 0;
  as_GetRequestTargetEx(record->SendBuf, record->SendSize, &classId, &instance, &lastAttribute);
  const BYTE service = record->SendBuf != nullptr && record->SendSize != 0 ? record->SendBuf[0] : 0;
  // Attribute 0 names none: a single-attribute request names its own in its path.
  if (attribute == 0 &&
      (service == cip::service::kGetAttributeSingle || service == cip::service::kSetAttributeSingle))
    attribute = lastAttribute;
  const BYTE* reply = fromTemporary ? record->tmpBuf : record->ReplyBuf;
  const DWORD length = fromTemporary ? record->tmpBufSize : record->ReplySize;
  if (withRequest)
    cm_DisplayReplyPacket(classId, instance, attribute, extraValue, reply, length, record->SendBuf, record->SendSize);
  else
    cm_DisplayServiceReply(classId, instance, attribute, extraValue, reply, length);
}

void LogAssembledReply(TzMsgHandle* handle) {
  if (handle == nullptr || GetDiagnostics() == nullptr) return;
  const BYTE* reply = nullptr;
  DWORD size = 0;
  if (handle->GetBuffers(nullptr, nullptr, &reply, &size, false) < 0) return;
  WORD classId = 0, instance = 0;
  if (!handle->GetRequestTarget(&classId, &instance)) return;
  cm_DisplayServiceReply(classId, instance, kNoAttribute, 0, reply, size);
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
