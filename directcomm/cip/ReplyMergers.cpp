// Joining replies: the Get Attribute List replies of one list, and the fragments of a class-specific read.
// The assembled reply lives in counted memory of exactly its length, owned by the context.
#include <algorithm>

#include "cip/AttributeCodec.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/CountedMemory.h"
#include "cip/ReplyHeader.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"
#include "cip/RequestPath.h"

namespace {

using cip::status::kPartialTransfer;
constexpr BYTE kEndOfFile = 0xE1;  // vendor-specific general status
constexpr BYTE kReplyMergersOffsetRead = 0x4F;
constexpr size_t kReplyMergersReplyHeader = CipReplyHeader::kSize;
constexpr size_t kReplyMergersGeneralStatusAt = CipReplyHeader::kGeneralStatusAt;
constexpr size_t kReplyMergersContinuationParameters = 4;  // class 172 ends its replies with them

// A reply's bytes and where its data starts; `valid` when the header and extended status are all there.
struct Reply {
  const BYTE* bytes;
  size_t length;
  bool valid = false;
  size_t dataOffset = 0;
  CipReplyHeader header;
  Reply(const BYTE* b, size_t n) : bytes(b), length(b != nullptr ? n : 0) {
    if (!header.Read(bytes, length)) return;
    dataOffset = header.DataOffset();
    valid = dataOffset <= length;
  }
  BYTE status() const { return header.generalStatus; }
  size_t dataLength() const { return length - dataOffset; }
  // The 16-bit value at the start of the data; false when it is not there.
  bool FirstDataWord(WORD& value) const { return ByteReader(bytes, length).U16At(dataOffset, value); }
};

bool ReplyMergersContextUsable(const CmRequestContext* c) {
  return c != nullptr && c->lastGeneralStatus != nullptr && c->receivedReply != nullptr &&
         c->receivedLength != nullptr && c->assembledReply != nullptr && c->assembledLength != nullptr &&
         c->assembledOwned != nullptr;
}

// Takes over a new assembled reply, freeing the one before when the library owns it.
void Replace(const CmRequestContext& c, BYTE* bytes, size_t length) {
  cm_ReleaseAssembledReply(&c);
  *c.assembledReply = bytes;
  *c.assembledLength = static_cast<DWORD>(length);
  *c.assembledOwned = 1;
}

// The transfer must start again: the assembled reply is dropped and the status reported.
WORD ReplyMergersAbandon(const CmRequestContext& c, WORD status) {
  cm_ReleaseAssembledReply(&c);
  *c.lastGeneralStatus = status == kCmMergeNoMemory ? kCmMergeNoMemory : cip::status::kInvalidReplyReceived;
  return status;
}

// A counted block joined from two byte ranges; null without memory.
BYTE* Join(const BYTE* first, size_t firstLength, const BYTE* second, size_t secondLength) {
  const size_t length = firstLength + secondLength;
  if (length == 0 || length > 0xFFFFFFFFu) return nullptr;
  BYTE* joined = static_cast<BYTE*>(as_Alloc(static_cast<DWORD>(length)));
  if (joined == nullptr) return nullptr;
  ByteWriter out(joined, length);
  out.Bytes(first, firstLength);
  out.Bytes(second, secondLength);
  return joined;
}

// Rewrites a value in an assembled reply of `length` bytes.
void Patch(BYTE* reply, size_t length, size_t offset, ULONGLONG value, size_t width) {
  ByteWriter out(reply, length);
  out.Advance(length);
  out.UintAt(offset, value, width);
}

WORD TakeCopy(const CmRequestContext& c, const BYTE* first, size_t firstLength, const BYTE* second,
              size_t secondLength) {
  BYTE* joined = Join(first, firstLength, second, secondLength);
  if (joined == nullptr) return ReplyMergersAbandon(c, kCmMergeNoMemory);
  Replace(c, joined, firstLength + secondLength);
  return kCmOk;
}

// The class of the request's path: its last class segment; 0 when the request holds none.
WORD RequestClass(const CmRequestContext& c) {
  if (c.requestBuffer == nullptr || c.requestLength == nullptr) return 0;
  AsIOI* path = as_ParseIOIFromASA(c.requestBuffer, *c.requestLength);
  if (path == nullptr) return 0;
  const WORD classId = as_GetIOIClass(path, kIoiLastHolding);
  as_FreeIOI(path);
  return classId;
}

}  // namespace

void cm_ReleaseAssembledReply(const CmRequestContext* c) {
  if (c == nullptr || c->assembledReply == nullptr) return;
  const bool owned = c->assembledOwned != nullptr && *c->assembledOwned != 0;
  if (owned && *c->assembledReply != nullptr && c->assembledLength != nullptr && *c->assembledLength != 0)
    as_Free(*c->assembledReply, *c->assembledLength);
  *c->assembledReply = nullptr;
  if (c->assembledLength != nullptr) *c->assembledLength = 0;
  if (c->assembledOwned != nullptr) *c->assembledOwned = 0;
}

WORD cm_MergeAttributeListReply(const CmRequestContext* context) {
  if (!ReplyMergersContextUsable(context)) return kCmNullArgument;
  const CmRequestContext& c = *context;
  const Reply received(c.receivedReply, *c.receivedLength);
  if (!received.valid) return ReplyMergersAbandon(c, kCmInvalidReply);
  *c.lastGeneralStatus = received.status();

  if (*c.assembledReply == nullptr) {
    const WORD status = TakeCopy(c, received.bytes, received.length, nullptr, 0);
    if (status == kCmOk && received.status() == kPartialTransfer)
      Patch(*c.assembledReply, *c.assembledLength, kReplyMergersGeneralStatusAt, cip::status::kSuccess, 1);
    return status;
  }
  // The assembled reply holds its count right after a header without extended status.
  const Reply assembled(*c.assembledReply, *c.assembledLength);
  if (!assembled.valid || assembled.dataOffset != kReplyMergersReplyHeader || assembled.dataLength() < 2)
    return ReplyMergersAbandon(c, kCmInvalidReply);
  WORD assembledCount = 0, receivedCount = 0;
  assembled.FirstDataWord(assembledCount);
  size_t entriesOffset = received.length;  // a reply without count adds no attributes
  if (received.FirstDataWord(receivedCount)) entriesOffset = received.dataOffset + 2;
  const DWORD total = DWORD{assembledCount} + receivedCount;
  if (total > 0xFFFF) return ReplyMergersAbandon(c, kCmInvalidReply);
  BYTE* joined = Join(assembled.bytes, assembled.length, received.bytes + entriesOffset,
                      received.length - entriesOffset);
  if (joined == nullptr) return ReplyMergersAbandon(c, kCmMergeNoMemory);
  const size_t joinedLength = assembled.length + received.length - entriesOffset;
  Patch(joined, joinedLength, kReplyMergersReplyHeader, total, 2);
  if (received.status() != 0 && received.status() != kPartialTransfer)
    Patch(joined, joinedLength, kReplyMergersGeneralStatusAt, cip::status::kAttributeListError, 1);
  Replace(c, joined, joinedLength);
  return kCmOk;
}

WORD cm_MergeReplyFragment(const CmRequestContext* context) {
  if (!ReplyMergersContextUsable(context)) return kCmNullArgument;
  const CmRequestContext& c = *context;
  const Reply received(c.receivedReply, *c.receivedLength);
  if (!received.valid) return ReplyMergersAbandon(c, kCmInvalidReply);
  *c.lastGeneralStatus = received.status();
  const WORD classId = RequestClass(c);
  const bool alarmClass = classId == 817 || classId == 818;

  if (*c.assembledReply == nullptr) {
    // The alarm classes' first fragment leaves out the 2 bytes after the status header.
    const size_t skipped = alarmClass ? std::min<size_t>(2, received.dataLength()) : 0;
    return TakeCopy(c, received.bytes, received.dataOffset, received.bytes + received.dataOffset + skipped,
                    received.dataLength() - skipped);
  }
  const BYTE status = received.status();
  if (status != 0 && status != kPartialTransfer && status != kEndOfFile)
    return TakeCopy(c, received.bytes, received.length, nullptr, 0);  // an error replaces what was assembled

  size_t start = received.dataOffset;
  const bool hasData = received.dataLength() != 0;
  if (classId == 106 && hasData && (received.header.replyService & cip::service::kCodeMask) != kReplyMergersOffsetRead) {
    const CmAttributeCodec& codec = cm_GetAttributeCodec();
    if (codec.dataTableHeaderLength == nullptr) return kCmRefused;
    start += std::min(codec.dataTableHeaderLength(received.bytes + start, received.length - start),
                      received.length - start);
  } else if ((classId == 794 || alarmClass) && hasData) {
    start += std::min<size_t>(2, received.length - start);
  }
  size_t keep = *c.assembledLength;
  if (classId == 172 && keep >= kReplyMergersReplyHeader + kReplyMergersContinuationParameters) keep -= kReplyMergersContinuationParameters;
  BYTE* joined = Join(*c.assembledReply, keep, received.bytes + start, received.length - start);
  if (joined == nullptr) return ReplyMergersAbandon(c, kCmMergeNoMemory);
  const size_t joinedLength = keep + received.length - start;
  if (keep > kReplyMergersGeneralStatusAt) Patch(joined, joinedLength, kReplyMergersGeneralStatusAt, cip::status::kSuccess, 1);
  Replace(c, joined, joinedLength);
  return kCmOk;
}
