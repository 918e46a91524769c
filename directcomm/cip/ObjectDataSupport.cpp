/*
 * Supplies the steps that the read and write builders have in common. A builder wraps the caller's
 * block in Items, which answers what is present and hands out values, then collects the fields in
 * RequestData and passes them to Frame, which writes the request into the context's buffer. Reads
 * also ask ContinuationOf how far the last reply got. Getters consume items, so presence has to be
 * asked before a value is taken. The context's length is the buffer's capacity until Frame runs,
 * so room must be measured before that.
 */
#include "cip/ObjectDataSupport.h"

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ReplyHeader.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestPath.h"

namespace objectdata {

namespace {

constexpr size_t kReservedFields = 8;

}  // namespace

Items::Items(const CmRwData* block) : block_(block != nullptr ? *block : CmRwData{}) {}

// The same bit is looked up in both presence words, and either one makes the item count as
// present.
bool Items::Has(WORD item) const { return ((block_.header.present1 | block_.header.present2) & item) != 0; }

WORD Items::Check(WORD classId, WORD service, WORD ignored) const {
  return cm_CheckItems(kCmRwBlock, cm_GetRequiredItems(classId, service),
                       static_cast<WORD>(block_.header.present1 & ~ignored));
}

Items::Got Items::Length(WORD* value) {
  *value = 0;
  // Absence is settled first, so a failure of the getter below can only mean a refused value.
  if (!Has(0x0040)) return Got::Absent;
  return cm_GetLength(&block_, value) ? Got::Present : Got::Refused;
}

Items::Got Items::Offset16(WORD* value) {
  *value = 0;
  if (!Has(0x0080)) return Got::Absent;
  return cm_GetOffset(&block_, value) ? Got::Present : Got::Refused;
}

DWORD Items::Dword(WORD item) {
  DWORD value = 0;
  cm_GetRwItem(&block_, item, &value);
  return value;
}

WORD Items::Word(WORD item) {
  WORD value = 0;
  cm_GetRwItem(&block_, item, &value);
  return value;
}

BYTE Items::WriteMode() {
  BYTE mode = 0;
  cm_GetRwWriteMode(&block_, &mode);
  return mode;
}

const BYTE* Items::DataPointer() {
  const void* data = nullptr;
  cm_GetRwDataPointer(&block_, &data);
  return static_cast<const BYTE*>(data);
}

bool Items::Masks(DWORD (&andMask)[3], DWORD (&orMask)[3]) {
  const bool both = cm_GetRwAndMask(&block_, &andMask) != FALSE;
  // The call stands before the && so that the OR mask is fetched even when the AND mask was
  // missing.
  return cm_GetRwOrMask(&block_, &orMask) != FALSE && both;
}

WORD Items::BytesPerElement() {
  WORD value = 0;
  return cm_GetBytesPerElement(&block_, &value) ? value : 0;
}

const BYTE* Items::TrailingBlock() {
  const BYTE* block = nullptr;
  cm_GetRwTrailingBlock(&block_, &block);
  return block;
}

void RequestData::Uint(ULONGLONG value, size_t width) {
  BYTE field[sizeof value];
  ByteWriter out(field, sizeof field);
  if (out.Uint(value, width)) Bytes(field, out.Position());
}

void RequestData::Bytes(const void* data, size_t count) {
  // Returning here lets callers pass a null pointer with a count of 0.
  if (count == 0) return;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

Continuation ContinuationOf(const CmRequestContext& context) {
  Continuation continuation;
  // Each pointer is tested before it is followed. An inactive result keeps valid true, so builders
  // can test valid first and then treat the transfer as new.
  if (context.lastGeneralStatus == nullptr || *context.lastGeneralStatus != cip::status::kPartialTransfer ||
      context.assembledReply == nullptr || *context.assembledReply == nullptr || context.assembledLength == nullptr)
    return continuation;
  continuation.active = true;
  continuation.reply = *context.assembledReply;
  continuation.length = *context.assembledLength;
  CipReplyHeader header;
  if (!header.Read(continuation.reply, continuation.length)) {
    continuation.valid = false;
    return continuation;
  }
  continuation.service = header.replyService & cip::service::kCodeMask;
  continuation.dataOffset = header.DataOffset();
  // received() subtracts the offset from the length without a sign, so builders must not use it
  // unless this holds.
  continuation.valid = continuation.dataOffset <= continuation.length;
  return continuation;
}

bool Continuation::WordFromEnd(size_t fromEnd, WORD& value) const {
  // The first test keeps length - fromEnd from wrapping.
  return fromEnd <= length && ByteReader(reply, length).U16At(length - fromEnd, value);
}

bool Usable(const CmRequestContext* context) {
  return context != nullptr && context->requestBuffer != nullptr && context->requestLength != nullptr;
}

DWORD Capacity(const CmRequestContext& context) { return *context.requestLength; }

size_t DataRoom(const AsIOI* path, const CmRequestContext& context) {
  const size_t used = as_MeasureIOI(path, kIoiByteSize) + kReservedFields;
  // With a 500-byte buffer and a 20-byte path, 472 bytes remain. The write builders take 0 as a
  // reason not to shorten and leave the outcome to Frame.
  return Capacity(context) > used ? Capacity(context) - used : 0;
}

WORD Frame(BYTE service, const AsIOI* path, const RequestData& data, const CmRequestContext& context) {
  return cm_FrameRequest(service, path, data.data(), data.size(), context.requestBuffer, context.requestLength);
}

WORD RequestClass(const AsIOI* path) { return as_GetIOIClass(path, kIoiLastHolding); }

void MemberFromOffset(AsIOI* path, bool offsetGiven, DWORD offset) {
  // A member already named in the path wins over the offset item.
  if (offsetGiven && as_FindIOISegment(path, kIoiMember) == nullptr) as_SetIOIMember(path, offset, kIoiLastNode);
}

}  // namespace objectdata
