// High integrity messages: which requests are signed, their signed form (a re-coded service or an envelope to
// the message router), the trailer of sequence count and keyed hash, and the check of a signed reply.
//
// The sequence counter only grows: a count is never handed out twice, whatever the reply. On a signed exchange
// a success reply must carry a valid trailer; only an error reply too short for one passes unsigned.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/KeyedHash.h"
#include "cip/Output.h"
#include "cip/ReplyDisplay.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestPath.h"
#include "cip/ServiceTable.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ObjectId.h"
#include "messaging/ObjectTarget.h"
#include "messaging/PacketServer.h"
#include "messaging/ReadWriteData.h"
#include "messaging/ResultCodes.h"
#include "messaging/SigningContext.h"
#include "transport/ChannelLocks.h"

namespace {

// DecideSigning marks a handle as signed or not; SignRequest then picks the signed form, builds it
// in a separate byte vector and has AppendSequenceAndHash add the count and the keyed hash.
// VerifySignedReply undoes this for the reply and compares both with what the handle expects. The
// handle's kind links the steps: the Wrap methods set it, AppendRequestHash accepts only forms
// that suit it, and VerifySignedReply chooses the hashed bytes by it. The signing options, signing
// mode and sequence counter are shared by the requests of one object, and signing in SignRequest
// needs an established context unless the request comes already prefixed.
constexpr BYTE kMultipleServiceCode = 0x0A;
constexpr BYTE kLargeReadCode = 0x34;
constexpr BYTE kLargeWriteCode = 0x33;
// The signed codes replace the first byte of a request: 0x0A becomes 0x38, 0x34 becomes 0x3A and
// 0x33 becomes 0x39.
constexpr BYTE kSignedMultipleServiceCode = 0x38;
constexpr BYTE kSignedLargeReadCode = 0x3A;
constexpr BYTE kSignedLargeWriteCode = 0x39;
constexpr BYTE kEnvelopeCode = 0x36;
constexpr BYTE kSignedBlockCommandCode = 0x37;
// The path every prefix carries after its service: the message router, class 2, instance 1.
constexpr BYTE kRouterPath[] = {0x02, 0x20, 0x02, 0x24, 0x01};
constexpr size_t kPrefixSize = 1 + sizeof kRouterPath;
constexpr size_t kShortestSignedForm = 16;
constexpr size_t kShortestBlockForm = 10;
// A reply shorter than this cannot carry a trailer after its 4-byte header.
constexpr size_t kHighIntegrityShortestTrailedReply = 28;
// A CIP reply starts with the service, a reserved byte and then the general status.
constexpr size_t kSignedReplyStatusAt = 2;

constexpr WORD kCommandObjectClass = 100;
constexpr BYTE kWriteDataService = 0x4D;
constexpr BYTE kWriteMemoryService = 0x4B;
constexpr BYTE kReadDataServiceCode = 0x4C;
constexpr BYTE kOffsetWriteService = 0x50;
constexpr BYTE kOffsetWriteAsSigned = 0x61;
constexpr WORD kMemoryObjectClass = 114;

// The length is tested before the comparison, so a short or null request is simply not prefixed.
bool BeginsWithPrefix(const BYTE* bytes, size_t length, BYTE service) {
  return bytes != nullptr && length >= kPrefixSize && bytes[0] == service &&
         std::memcmp(bytes + 1, kRouterPath, sizeof kRouterPath) == 0;
}

// Least significant byte first, the order LoadSignedCount reads: 0x01020304 is stored as 04 03 02
// 01.
void AppendU32(std::vector<BYTE>& bytes, DWORD value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(value >> shift));
}

DWORD LoadSignedCount(const BYTE* at) {
  return DWORD{at[0]} | DWORD{at[1]} << 8 | DWORD{at[2]} << 16 | DWORD{at[3]} << 24;
}

}  // namespace

// Decides from the object id and the read/write data. The service may be swapped for the one it is
// to be judged as, but this affects the decision alone and not the request. With no signing
// options set, the handle is unsigned even if it was marked before.
HRESULT TzMessageRouterServices::DecideSigning(TzMsgHandle* handle, BYTE service,
                                               const TzASAInternalObjectID* objectId,
                                               const TzASAReadWriteData* rwData) {
  if (handle == nullptr || objectId == nullptr) return E_INVALIDARG;
  if (signingOptions_ == 0) {
    handle->Unsign();
    return S_OK;
  }
  // A decision once made for signing stands, so a resend or a later fragment is not judged anew.
  if (handle->IsSigned()) return S_OK;
  const TzObjectTarget target = ReadObjectTarget(objectId);
  BYTE judged = service;
  if (rwData != nullptr) {
    if (service == kWriteDataService) {
      TzASAReadWriteData* copy = nullptr;
      const HRESULT copied = CopyReadWriteData(&copy, rwData);
      if (copied != S_OK) return copied;
      // A 0x4D write to class 114 that carries a memory address is judged as 0x4B.
      if (copy->HasMemoryAddress() && target.classId == kMemoryObjectClass) judged = kWriteMemoryService;
      delete copy;
    } else if (service == kOffsetWriteService && (target.classId == 817 || target.classId == 818)) {
      // A 0x50 write to class 817 or 818 is looked up as 0x61.
      judged = kOffsetWriteAsSigned;
    }
  }
  return DecideSigningFor(handle, judged, target.classId, target.instance);
}

// Unlike the overload with an object id, this one passes a handle that is already signed on to
// DecideSigningFor, whose exemption can still unsign it.
HRESULT TzMessageRouterServices::DecideSigning(TzMsgHandle* handle, BYTE service, WORD classId, DWORD instance) {
  if (handle == nullptr) return E_INVALIDARG;
  if (signingOptions_ == 0) {
    handle->Unsign();
    return S_OK;
  }
  return DecideSigningFor(handle, service, classId, instance);
}

HRESULT TzMessageRouterServices::DecideSigningFor(TzMsgHandle* handle, BYTE service, WORD classId,
                                                  DWORD instance) {
  // Tested ahead of the signed check and the mode, so the two exempt services of class 100 go out
  // unsigned in mode 2 as well.
  if (classId == kCommandObjectClass && (service == kWriteMemoryService || service == kReadDataServiceCode)) {
    handle->Unsign();
    return S_OK;
  }
  if (handle->IsSigned()) return S_OK;
  if (signingMode_ == 2) {
    handle->MarkSigned();
    return S_OK;
  }
  // Mode 1 asks the policy for each service and target. A failed lookup is returned and leaves the
  // handle unmarked; a policy of 0, or another mode, leaves it as it is.
  if (signingMode_ == 1) {
    DWORD sign = 0;
    const HRESULT looked = LookupSigningPolicy(&sign, service, classId, instance);
    if (looked != S_OK) return looked;
    if (sign != 0) handle->MarkSigned();
  }
  return S_OK;
}

// On S_OK, `wrapped` tells the caller which bytes to send: TRUE means those in `bytes`, FALSE the
// handle's own request. It is set before the form is built, so it counts only together with the
// result.
HRESULT TzMessageRouterServices::SignRequest(BOOL* wrapped, std::vector<BYTE>* bytes, TzMsgHandle* handle) {
  if (wrapped == nullptr || bytes == nullptr) return E_INVALIDARG;
  *wrapped = FALSE;
  if (handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  const TzMsgRecord& r = *handle->Record();
  const BYTE* request = r.SendBuf;
  const size_t length = request != nullptr ? r.SendSize : 0;
  const bool prefixed = BeginsWithPrefix(request, length, kSignedBlockCommandCode);
  // A request that already begins with the signed prefix needs just its trailer, whether or not
  // the handle is marked.
  if (prefixed && signingModeWord_ == 0) {
    *wrapped = TRUE;
    handle->SetKind(kMsgSignedPrefixed);
    bytes->assign(request, request + length);
    return AppendSequenceAndHash(bytes, handle);
  }
  if (!handle->IsSigned() || prefixed || length == 0) return S_OK;
  if (SigningContext().State() != SigningState::Established) {
    handle->Unsign();
    return S_OK;
  }
  const BYTE service = request[0];
  if (service == kMultipleServiceCode && (signingOptions_ & kRecodeMultipleService) != 0) {
    *wrapped = TRUE;
    return WrapMultipleService(bytes, handle);
  }
  if ((service == kLargeReadCode || service == kLargeWriteCode) && (signingOptions_ & kRecodeLargeReadWrite) != 0) {
    *wrapped = TRUE;
    return WrapReadWrite(bytes, handle);
  }
  // Multiple service and large read or write requests are kept out of the envelope even when their
  // own re-coding option is off.
  if (service != kMultipleServiceCode && service != kLargeReadCode && service != kLargeWriteCode &&
      (signingOptions_ & kSignInEnvelope) != 0) {
    *wrapped = TRUE;
    return WrapInEnvelope(bytes, handle);
  }
  // No enabled option offers a signed form for this service, so the mark is taken back before the
  // request goes out plain.
  handle->Unsign();
  return S_OK;
}

// The re-coded forms change the copy only: the handle's request stays as built, so that a resend after a
// failure goes out in its own form (and is signed again) rather than re-coded but unsigned.
HRESULT TzMessageRouterServices::WrapMultipleService(std::vector<BYTE>* bytes, TzMsgHandle* handle) {
  if (bytes == nullptr || handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  bytes->clear();
  const TzMsgRecord& r = *handle->Record();
  if (r.SendBuf == nullptr || r.SendSize == 0 || r.SendBuf[0] != kMultipleServiceCode) return E_INVALIDARG;
  handle->SetKind(kMsgSignedMultipleService);
  bytes->assign(r.SendBuf, r.SendBuf + r.SendSize);
  (*bytes)[0] = kSignedMultipleServiceCode;
  return AppendSequenceAndHash(bytes, handle);
}

// The kind records which of the two codes was replaced, as the first byte of the copy no longer
// shows it.
HRESULT TzMessageRouterServices::WrapReadWrite(std::vector<BYTE>* bytes, TzMsgHandle* handle) {
  if (bytes == nullptr || handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  bytes->clear();
  const TzMsgRecord& r = *handle->Record();
  if (r.SendBuf == nullptr || r.SendSize == 0) return E_INVALIDARG;
  BYTE recoded = 0;
  if (r.SendBuf[0] == kLargeReadCode) {
    recoded = kSignedLargeReadCode;
    handle->SetKind(kMsgSignedRecodedB4);
  } else if (r.SendBuf[0] == kLargeWriteCode) {
    recoded = kSignedLargeWriteCode;
    handle->SetKind(kMsgSignedRecodedB3);
  } else {
    return E_INVALIDARG;
  }
  bytes->assign(r.SendBuf, r.SendBuf + r.SendSize);
  (*bytes)[0] = recoded;
  return AppendSequenceAndHash(bytes, handle);
}

// The original request follows the 6-byte prefix unchanged, its own service code and path
// included.
HRESULT TzMessageRouterServices::WrapInEnvelope(std::vector<BYTE>* bytes, TzMsgHandle* handle) {
  if (bytes == nullptr || handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  bytes->clear();
  const TzMsgRecord& r = *handle->Record();
  handle->SetKind(kMsgSignedEnvelope);
  bytes->push_back(kEnvelopeCode);
  bytes->insert(bytes->end(), std::begin(kRouterPath), std::end(kRouterPath));
  if (r.SendBuf != nullptr) bytes->insert(bytes->end(), r.SendBuf, r.SendBuf + r.SendSize);
  return AppendSequenceAndHash(bytes, handle);
}

// Adds the count and then the hash, in this order because the hash covers the count. The handle's
// kind must be set beforehand, as it decides how the count is taken and whether AppendRequestHash
// accepts the bytes.
HRESULT TzMessageRouterServices::AppendSequenceAndHash(std::vector<BYTE>* bytes, TzMsgHandle* handle) {
  if (handle == nullptr || bytes == nullptr) return E_INVALIDARG;
  DWORD count = 0;
  if (handle->IsBlockCommand() && handle->GetKind() == kMsgSignedBlockCommand) {
    // The count is reserved when the last fragment goes out (ResequenceRequest).
    count = sequenceCounter_ + 1;
  } else {
    if (sequenceCounter_ == kSequenceExhausted) return TzE_INTEGRITY;
    // The counter moves before the hash is made, so a count is used up even if hashing fails.
    count = ++sequenceCounter_;
  }
  // Catches the Block Command branch, which does not test for an exhausted counter: at the top of
  // the DWORD range counter + 1 wraps to 0.
  if (count == 0) return TzE_INTEGRITY;
  handle->SetExpectedSequence(count);
  ::AppendU32(*bytes, count);
  return AppendRequestHash(bytes, handle);
}

// Hashes all bytes present, the count included, and appends the digest. The handle keeps the
// digest too. A form that does not fit the kind or is too short gives E_INVALIDARG and leaves the
// bytes unchanged.
HRESULT TzMessageRouterServices::AppendRequestHash(std::vector<BYTE>* bytes, TzMsgHandle* handle) {
  if (handle == nullptr || bytes == nullptr) return E_INVALIDARG;
  const DWORD kind = handle->GetKind();
  const size_t size = bytes->size();
  const BYTE first = size != 0 ? (*bytes)[0] : 0;
  bool fits = false;
  if (kind == kMsgSignedBlockCommand || kind == kMsgSignedPrefixed) {
    fits = (handle->IsBlockCommand() || kind == kMsgSignedPrefixed) && size >= kShortestBlockForm;
  } else if (handle->IsBlockCommand()) {
    fits = kind == kMsgSignedEnvelopeBlock && first == kEnvelopeCode && size >= kShortestSignedForm;
  } else {
    const bool form = (kind == kMsgSignedEnvelope && first == kEnvelopeCode) ||
                      (kind == kMsgSignedMultipleService && first == kSignedMultipleServiceCode) ||
                      kind == kMsgSignedRecodedB4 || kind == kMsgSignedRecodedB3;
    fits = form && size >= kShortestSignedForm;
  }
  if (!fits) return E_INVALIDARG;
  BYTE hash[kSha1DigestSize] = {};
  const HRESULT hashed = SigningContext().KeyedHash(bytes->data(), size, hash);
  if (hashed != S_OK) return hashed;
  bytes->insert(bytes->end(), hash, hash + kSha1DigestSize);
  handle->SetRequestHash(hash);
  return S_OK;
}

// Takes the real count for a Block Command whose trailer was built with a provisional one. The
// request is changed in place and keeps its length, so the caller's pointers and fragment offsets
// stay valid.
HRESULT TzMessageRouterServices::ResequenceRequest(TzMsgHandle* handle, BYTE* request, DWORD length) {
  if (handle == nullptr || request == nullptr || length < kSignedTrailerSize) return E_INVALIDARG;
  LockScoutlistChannelTable();
  // Unlocks on each return below, the early ones included.
  struct TableLockRelease {
    ~TableLockRelease() { UnlockScoutlistChannelTable(); }
  } release;
  // An exhausted counter signs nothing more: count 0 would be sent otherwise.
  if (sequenceCounter_ == kSequenceExhausted) return TzE_INTEGRITY;
  const DWORD count = ++sequenceCounter_;
  const size_t countAt = length - kSignedTrailerSize;
  const DWORD old = LoadSignedCount(request + countAt);
  // No other request took a count since the trailer was built, so its count and hash still hold.
  if (old == count) return S_OK;
  // The hash runs over request and count, so both are rebuilt from the bytes before the trailer:
  // of 100 bytes with a 24-byte trailer, the first 76 are kept.
  std::vector<BYTE> copy(request, request + countAt);
  handle->SetExpectedSequence(count);
  ::AppendU32(copy, count);
  const HRESULT hashed = AppendRequestHash(&copy, handle);
  if (hashed != S_OK) return hashed;
  // Written back only once the new hash exists; a failure leaves the old trailer whole.
  std::memcpy(request + countAt, copy.data() + countAt, kSignedTrailerSize);
  if (TzASADiagnostics* log = GetDiagnostics()) {
    char line[64];
    std::snprintf(line, sizeof line, "Sequence Count changed from %08x to %08x", static_cast<unsigned>(old),
                  static_cast<unsigned>(count));
    log->WriteLine(line, true);
  }
  return S_OK;
}

namespace {

constexpr WORD kSignedReplyMemoryClass = 114;
constexpr WORD kAddressedReadInternalService = 346;
constexpr DWORD kReplyKindOrdinary = 0;
constexpr DWORD kReplyKindMultipleService = 4;

// The decoded view of a checked signed reply of a Multiple Service Packet or an envelope, in detailed logging.
void ShowCheckedSignedReply(const TzMsgHandle& handle) {
  const TzMsgRecord* r = handle.Record();
  if (r == nullptr || r->asyncFlag != 0 || r->DetailedLogging == 0 || GetDiagnostics() == nullptr) return;
  if (r->msgKind != kMsgSignedMultipleService && r->msgKind != kMsgSignedEnvelope) return;
  if (r->status != cip::status::kSuccess && r->status != cip::status::kAttributeListError) return;
  WORD classId = 0, instance = 0, attribute = 0;
  as_GetRequestTargetEx(r->SendBuf, r->SendSize, &classId, &instance, &attribute);
  const BYTE service = r->SendBuf != nullptr && r->SendSize != 0 ? r->SendBuf[0] : 0;
  // For services other than the single attribute ones, an attribute number from the path is not
  // shown.
  if (service != cip::service::kGetAttributeSingle && service != cip::service::kSetAttributeSingle) attribute = 0;
  DWORD address = 0;
  if (classId == kSignedReplyMemoryClass &&
      as_GetPacketInternalService(classId, r->SendBuf, r->SendSize, nullptr) == kAddressedReadInternalService)
    cm_GetReplyTrailer(r->SendBuf, r->SendSize, &address);
  const bool routerReply = classId == cip::class_id::kMessageRouter && instance == 1 &&
                           (r->replyKind == kReplyKindOrdinary || r->replyKind == kReplyKindMultipleService);
  if (routerReply)
    cm_DisplayServiceReply(classId, instance, attribute, address, r->ReplyBuf, r->ReplySize);
  else
    cm_DisplayReplyPacket(classId, instance, attribute, address, r->ReplyBuf, r->ReplySize, r->SendBuf, r->SendSize);
}

}  // namespace

// Takes the reply apart from its end and shortens it in place: of 40 bytes, the hash is cut at 20
// and the count at 16, leaving 16 bytes of reply. The values found are stored in the handle, which
// compares them with the expected ones. An error reply long enough for a trailer is checked like a
// success.
HRESULT TzMessageRouterServices::VerifySignedReply(std::vector<BYTE>* reply, TzMsgHandle* handle) {
  if (reply == nullptr || handle == nullptr) return E_INVALIDARG;
  if (reply->size() < kHighIntegrityShortestTrailedReply) {
    // Only an error reply may come back without a trailer; the count it used stays used.
    const bool errorReply = reply->size() > kSignedReplyStatusAt && (*reply)[kSignedReplyStatusAt] != 0;
    return errorReply ? S_OK : TzE_INTEGRITY;
  }
  const size_t hashAt = reply->size() - kSha1DigestSize;
  handle->SetFirmwareHash(reply->data() + hashAt);
  reply->resize(hashAt);
  BYTE software[kSha1DigestSize] = {};
  HRESULT hashed = S_OK;
  const DWORD kind = handle->GetKind();
  // For this kind the hash runs over the handle's extra data, not over `reply`; its last 20 bytes
  // are the digest itself and are left out.
  if (kind == kMsgSignedMultipleService) {
    const std::vector<BYTE>& raw = handle->GetExtraData();
    if (raw.size() <= kSha1DigestSize) return TzE_INTEGRITY;
    hashed = SigningContext().KeyedHash(raw.data(), raw.size() - kSha1DigestSize, software);
  } else {
    // The hash is already cut off but the count is still there, because the hash covers it;
    // cutting the count earlier would make each comparison fail.
    hashed = SigningContext().KeyedHash(reply->data(), reply->size(), software);
  }
  handle->SetSoftwareHash(software);
  // A range test on the kind values, so it depends on the order in which the kinds are numbered.
  if (kind >= kMsgSignedRecodedB4 && kind <= kMsgSignedPrefixed &&
      (!handle->IsBlockCommand() || kind == kMsgSignedEnvelopeBlock || kind == kMsgSignedPrefixed))
    handle->DumpSoftwareHash();
  const size_t countAt = reply->size() - sizeof(DWORD);
  handle->SetSequenceCount(LoadSignedCount(reply->data() + countAt));
  reply->resize(countAt);
  // Reported after the count is stored and the trailer removed, so the handle and the reply are in
  // the same state as after a mismatch.
  if (hashed != S_OK) return hashed;
  // Both must agree: a correct hash with another count belongs to a different exchange.
  if (!handle->SequenceMatches() || !handle->HashesMatch()) return TzE_INTEGRITY;
  ShowCheckedSignedReply(*handle);
  return S_OK;
}
