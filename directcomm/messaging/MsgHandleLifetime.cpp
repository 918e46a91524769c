// Creation, references and uses, reuse, and the kinds of a message handle.
#include <cstdlib>
#include <new>

#include "cip/CountedMemory.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "messaging/MsgHandle.h"
#include "messaging/ResultCodes.h"

namespace {

// The kinds under which SetKind lets a Block Command go on. Kind 9 is not among them, because
// SetKind turns it into 10 while a Block Command runs.
bool IsBlockCommandKind(DWORD kind) {
  return kind == kMsgBlockCommand || kind == kMsgSignedBlockCommand || kind == kMsgSignedEnvelopeBlock ||
         kind == kMsgSignedPrefixed;
}

// The unsigned form of a signed kind.
DWORD UnsignedKind(DWORD kind) {
  // Kinds 5, 10 and 11 become 1 and kind 8 becomes 4; kinds 6, 7 and 9 take the default and become
  // 0.
  switch (kind) {
    case kMsgSignedBlockCommand:
    case kMsgSignedEnvelopeBlock:
    case kMsgSignedPrefixed:
      return kMsgBlockCommand;
    case kMsgSignedMultipleService:
      return kMsgMultipleService;
    default:
      return kMsgOrdinary;
  }
}

// Takes pointer and size by reference and clears both, so a second call only frees null, which
// does nothing.
void FreeOrdinary(BYTE*& buffer, DWORD& size) {
  std::free(buffer);
  buffer = nullptr;
  size = 0;
}

}  // namespace

// The new handle starts with one reference, which belongs to the caller, and no uses. On failure
// the slot holds null.
HRESULT CreateMsgHandle(TzMsgHandle** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  auto* handle = new (std::nothrow) TzMsgHandle();
  if (handle == nullptr) return E_OUTOFMEMORY;
  // The braces zero the record, so its buffers start as null and its kinds as ordinary; below, the
  // fields with other starting values follow.
  handle->record_ = new (std::nothrow) TzMsgRecord{};
  if (handle->record_ == nullptr) {
    // The destructor tests for a null record, so a handle without one can be deleted.
    delete handle;
    return E_OUTOFMEMORY;
  }
  // Zero would already mean Get Attributes All, so the unknown state has to be set explicitly.
  handle->record_->attribReplyType = kAttribReplyUnknown;
  handle->record_->PacketID = kNoPacketId;
  handle->record_->NumOfFragments = 0;
  handle->record_->DetailedLogging = 1;
  *out = handle;
  return S_OK;
}

LONG TzMsgHandle::Release() {
  // The count comes from the subtraction itself. Reading refCount_ again could see another
  // thread's change or a handle already deleted. The acquire and release ordering lets the
  // deleting thread see what the others wrote before they let go.
  const LONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

void AddMsgHandleUse(TzMsgHandle* handle) {
  if (handle == nullptr) return;
  // The reference is taken before the use, so no counted use is ever without its reference. The
  // caller must hold a reference of its own during the call.
  handle->refCount_.fetch_add(1, std::memory_order_acq_rel);
  handle->useCount_.fetch_add(1, std::memory_order_acq_rel);
}

HRESULT ReleaseMsgHandle(TzMsgHandle* handle) {
  if (handle == nullptr) return E_INVALIDARG;
  ULONG uses = handle->useCount_.load(std::memory_order_acquire);
  // A plain subtraction would wrap a count of 0 to the highest ULONG. When the exchange fails,
  // uses is loaded afresh and the test for 0 runs again, so two threads cannot both end the last
  // use.
  do {
    if (uses == 0) {
      AsLockGuard lock(AsLockGuard::Which::LogFile);
      as_OutputLine("");
      as_OutputLine("TZONLINE ATTEMPTED TO DELETE THE MESSAGE HANDLE!");
      return E_FAIL;
    }
  } while (!handle->useCount_.compare_exchange_weak(uses, uses - 1, std::memory_order_acq_rel));
  // Comes after the use count is dropped, because this call may delete the handle.
  handle->Release();
  return S_OK;
}

HRESULT RenewMsgHandle(TzMsgHandle** slot) {
  if (slot == nullptr) return E_INVALIDARG;
  if (*slot != nullptr) {
    // Each use holds a reference too, so a count of 1 means that neither a callback nor another
    // owner has the handle.
    if ((*slot)->RefCount() != 1) return TzE_MSGINUSE;
    (*slot)->Release();
    *slot = nullptr;
  }
  return CreateMsgHandle(slot);
}

void TzMsgHandle::FreeRecordBuffers() {
  if (record_ == nullptr) return;
  TzMsgRecord& r = *record_;
  FreeOrdinary(r.SendBuf, r.SendSize);
  FreeOrdinary(r.tmpBuf, r.tmpBufSize);
  // Counted memory goes back with its size, so ReplySize is cleared only after the call. The flag
  // is cleared as well, since the next ReplyBuf may come from malloc.
  if (r.allocatedByCM != 0) {
    if (r.ReplyBuf != nullptr) as_Free(r.ReplyBuf, r.ReplySize);
    r.ReplyBuf = nullptr;
    r.ReplySize = 0;
    r.allocatedByCM = 0;
  } else {
    FreeOrdinary(r.ReplyBuf, r.ReplySize);
  }
  FreeOrdinary(r.rawReplyBuf, r.rawReplySize);
}

// The record and its wait object stay, and so does signed_: a signed handle that begins a Block
// Command after Reset gets kind 5 again.
void TzMsgHandle::Reset() {
  if (blockCommand_) {
    blockSend_.clear();
    blockReply_.clear();
    blockCommand_ = false;
    replyWrapped_ = false;
  }
  if (record_ != nullptr) {
    FreeRecordBuffers();
    record_->PacketID = kNoPacketId;
    record_->NumOfFragments = 0;
    record_->status = 0;
    record_->VoskStatus = 0;
    record_->attribReplyType = kAttribReplyUnknown;
    record_->msgKind = kMsgOrdinary;
    record_->replyKind = kMsgOrdinary;
  }
  attributeList_.clear();
  expectedSequence_ = 0;
  sequenceCount_ = 0;
  requestHash_.fill(0);
  firmwareHash_.fill(0);
  softwareHash_.fill(0);
}

// Runs from Release at a count of 0, or from CreateMsgHandle when the record could not be
// allocated. The arrays free themselves; the record, its buffers and its wait object do not.
TzMsgHandle::~TzMsgHandle() {
  if (record_ != nullptr) {
    if (record_->pAsync != nullptr) ReleaseMessageEvent(record_->pAsync);
    record_->pAsync = nullptr;
    FreeRecordBuffers();
    delete record_;
  }
}

HRESULT TzMsgHandle::TakeContentsFrom(TzMsgHandle* other) {
  if (other == nullptr) return E_INVALIDARG;
  // Without this test, the moves and clears below would empty the handle's own arrays.
  if (other == this) return S_OK;
  // A swap leaves both handles with a record. This handle's old buffers now belong to the other
  // one and are freed with it. The reference and use counts are not exchanged.
  std::swap(record_, other->record_);
  blockCommand_ = other->blockCommand_;
  // Both arrays move over; the handle that gave them keeps none (nor does this one keep its own when the
  // other had no Block Command).
  blockSend_ = std::move(other->blockSend_);
  blockReply_ = std::move(other->blockReply_);
  other->blockSend_.clear();
  other->blockReply_.clear();
  replyWrapped_ = other->replyWrapped_;
  attributeList_ = std::move(other->attributeList_);
  other->attributeList_.clear();
  signed_ = other->signed_;
  expectedSequence_ = other->expectedSequence_;
  sequenceCount_ = other->sequenceCount_;
  requestHash_ = other->requestHash_;
  firmwareHash_ = other->firmwareHash_;
  softwareHash_ = other->softwareHash_;
  signedReplyCopy_ = std::move(other->signedReplyCopy_);
  other->signedReplyCopy_.clear();
  return S_OK;
}

HRESULT TzMsgHandle::TakeStateFrom(const TzMsgHandle* other) {
  if (other == nullptr) return E_INVALIDARG;
  if (record_ == nullptr) return TzE_NOMESSAGE;
  signed_ = other->signed_;
  // Has to come before SetKind, which turns 9 into 10 only while blockCommand_ is set.
  if (other->blockCommand_) BeginBlockCommand();
  SetKind(other->GetKind());
  // SetKind has just written the same kind to both fields, so a reply kind that differs must be
  // put back afterwards.
  record_->replyKind = other->GetReplyKind();
  return S_OK;
}

void TzMsgHandle::SetKind(DWORD kind) {
  // Must precede the next test: during a Block Command, 9 becomes 10 and the transfer goes on,
  // whereas an unchanged 9 would end it.
  if (blockCommand_ && kind == kMsgSignedEnvelope) kind = kMsgSignedEnvelopeBlock;
  if (!IsBlockCommandKind(kind)) blockCommand_ = false;
  if (record_ == nullptr) return;
  record_->msgKind = kind;
  record_->replyKind = kind;
}

void TzMsgHandle::BeginBlockCommand() {
  blockCommand_ = true;
  SetKind(signed_ ? kMsgSignedBlockCommand : kMsgBlockCommand);
}

void TzMsgHandle::MarkSigned() {
  signed_ = true;
  // Outside a Block Command the kind stays as it is and only the flag is set.
  if (blockCommand_) SetKind(kMsgSignedBlockCommand);
}

void TzMsgHandle::Unsign() {
  if (!signed_) return;
  signed_ = false;
  if (record_ == nullptr) return;
  if (record_->msgKind == kMsgOrdinary && record_->replyKind == kMsgOrdinary) return;
  // Kind 10 becomes 1 and the Block Command goes on; kind 8 becomes 4 and blockCommand_ is
  // cleared.
  const DWORD kind = UnsignedKind(record_->msgKind);
  if (kind != kMsgBlockCommand) blockCommand_ = false;
  record_->msgKind = kind;
  // Mapped on its own, because it may differ from msgKind once the trailer is off; SetKind would
  // make the two equal.
  record_->replyKind = UnsignedKind(record_->replyKind);
}

bool TzMsgHandle::IsSignedKind() const {
  const DWORD kind = GetKind();
  // Depends on the order of the enum: 5 to 10 count as signed kinds here, while 11 does not.
  return kind >= kMsgSignedBlockCommand && kind <= kMsgSignedEnvelopeBlock;
}

void TzMsgHandle::SetRequestHash(const BYTE* hash) {
  // Reads exactly kHashSize bytes, so the caller must supply 20; null keeps the stored hash.
  if (hash != nullptr) std::copy(hash, hash + kHashSize, requestHash_.begin());
}
void TzMsgHandle::SetFirmwareHash(const BYTE* hash) {
  if (hash != nullptr) std::copy(hash, hash + kHashSize, firmwareHash_.begin());
}
void TzMsgHandle::SetSoftwareHash(const BYTE* hash) {
  if (hash != nullptr) std::copy(hash, hash + kHashSize, softwareHash_.begin());
}
void TzMsgHandle::GetRequestHash(BYTE* hash) const {
  if (hash != nullptr) std::copy(requestHash_.begin(), requestHash_.end(), hash);
}
void TzMsgHandle::SetExtraData(const BYTE* bytes, size_t length) {
  // Null with any length stores an empty array instead of reading from null.
  if (bytes == nullptr) length = 0;
  signedReplyCopy_.assign(bytes, bytes + length);
}
void TzMsgHandle::SetAttribReplyType(DWORD type) {
  if (record_ != nullptr) record_->attribReplyType = type;
}
