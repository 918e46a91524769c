// Building Multiple Service Packets from a list of reads, restarting after the reads a previous packet's reply
// answered.
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/CountedMemory.h"
#include "cip/MultipleService.h"
#include "cip/ObjectData.h"
#include "cip/ReplyHeader.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestContext.h"

namespace {

// The service to the Message Router's instance 1, then the count of requests (filled in once known).
constexpr BYTE kPacketHeader[] = {cip::service::kMultipleServicePacket,
                                  2,  // path size in words
                                  cip::segment::kLogical | cip::logical::kClassId,
                                  cip::class_id::kMessageRouter,
                                  cip::segment::kLogical | cip::logical::kInstanceId,
                                  1,
                                  0,
                                  0};
constexpr size_t kCountPosition = 6;
using cip::status::kPartialTransfer;
constexpr size_t kMultipleServicePacketLargestOffset = 0xFFFF;

// A counted work area, freed with the object.
class WorkArea {
 public:
  explicit WorkArea(DWORD size) : size_(size), bytes_(size != 0 ? static_cast<BYTE*>(as_Alloc(size)) : nullptr) {}
  ~WorkArea() {
    if (bytes_ != nullptr) as_Free(bytes_, size_);
  }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;
  BYTE* get() const { return bytes_; }

 private:
  DWORD size_;
  BYTE* bytes_;
};

// Where building starts after the previous packet's reply: the first unanswered item, or an item whose
// embedded reply was partial together with that reply.
struct Restart {
  WORD first = 0;
  std::vector<BYTE> partialReply;  // empty: the first item starts afresh
  bool valid = true;
};

Restart FindRestart(const CmRequestContext& c, WORD itemCount) {
  Restart restart;
  if (c.lastGeneralStatus == nullptr || *c.lastGeneralStatus != kPartialTransfer || c.assembledReply == nullptr ||
      *c.assembledReply == nullptr || c.assembledLength == nullptr)
    return restart;
  const size_t length = *c.assembledLength;
  ByteReader reply(*c.assembledReply, length);
  restart.valid = false;
  CipReplyHeader header;
  if (!header.Read(*c.assembledReply, length)) return restart;
  const size_t countPosition = header.DataOffset();
  WORD answered = 0;
  if (!reply.U16At(countPosition, answered) || answered > itemCount) return restart;
  if (answered == 0) {
    restart.valid = true;
    return restart;
  }
  const size_t table = countPosition + 2;
  WORD lastOffset = 0;
  if (!reply.U16At(table + 2 * (size_t{answered} - 1), lastOffset)) return restart;
  const size_t last = countPosition + lastOffset;
  BYTE lastStatus = 0;
  if (lastOffset < 2 + 2 * size_t{answered} || last + CipReplyHeader::kSize > length) return restart;
  reply.U8At(last + CipReplyHeader::kGeneralStatusAt, lastStatus);
  if (lastStatus == kPartialTransfer) {
    restart.first = static_cast<WORD>(answered - 1);
    restart.partialReply.resize(length - last);
    reply.BytesAt(last, restart.partialReply.data(), restart.partialReply.size());
  } else {
    restart.first = answered;
  }
  restart.valid = restart.first < itemCount;
  return restart;
}

// Builds one item into `buffer`, continuing a partial reply when one is given.
WORD BuildItem(CmServiceItem& item, std::vector<BYTE>& partialReply, BYTE* buffer, DWORD* length) {
  WORD lastStatus = partialReply.empty() ? 0 : kPartialTransfer;
  BYTE* assembled = partialReply.empty() ? nullptr : partialReply.data();
  DWORD assembledLength = static_cast<DWORD>(partialReply.size());
  DWORD owned = 0, receivedLength = 0;
  const CmRequestContext context{&lastStatus, buffer,          nullptr,          &assembled,
                                 length,      &receivedLength, &assembledLength, &owned};
  switch (item.kind) {
    case kCmServiceRead:
      return cm_BuildRead(item.path, static_cast<const CmRwData*>(item.data), &context);
    case kCmServiceAttributeList:
      return cm_BuildGetAttributeList(item.path, static_cast<WORD*>(item.data), &context);
    case kCmServiceOffsetRead:
      return cm_BuildOffsetRead(item.path, static_cast<const CmRwData*>(item.data), &context);
    default:
      return kCmRefused;
  }
}

}  // namespace

WORD cm_BuildMultipleServicePacket(CmServiceItem* items, WORD itemCount, const CmRequestContext* context) {
  if (context == nullptr || context->requestBuffer == nullptr || context->requestLength == nullptr ||
      (items == nullptr && itemCount != 0))
    return kCmNullArgument;
  const CmRequestContext& c = *context;
  const DWORD capacity = *c.requestLength;
  WorkArea header(capacity), embedded(capacity), single(capacity);
  if (header.get() == nullptr || embedded.get() == nullptr || single.get() == nullptr) return kCmNoMemory;
  Restart restart = FindRestart(c, itemCount);
  if (!restart.valid) return kCmInvalidReply;

  // The header with its offset table, and the requests, are gathered apart and joined at the end.
  ByteWriter table(header.get(), capacity);
  ByteWriter requests(embedded.get(), capacity);
  if (!table.Bytes(kPacketHeader, sizeof kPacketHeader)) {
    *c.requestLength = static_cast<DWORD>(sizeof kPacketHeader);
    return kCmBufferTooSmall;
  }
  WORD packed = 0;
  WORD status = kCmOk;
  for (WORD i = restart.first; i < itemCount; ++i) {
    DWORD requestLength = capacity;
    status = BuildItem(items[i], restart.partialReply, single.get(), &requestLength);
    restart.partialReply.clear();  // only the first item continues
    if (status != kCmOk) {
      *c.requestLength = requestLength;
      return status;
    }
    // The request's offset, counted from the count field once it is packed, must fit its 16 bits.
    const size_t headerLength = table.Position();
    const size_t embeddedLength = requests.Position();
    const size_t offset = embeddedLength + 2 * (size_t{packed} + 1) + 2;
    if (capacity - embeddedLength < headerLength + requestLength + 2 || offset > kMultipleServicePacketLargestOffset) {
      status = kCmPacketFull;
      if (packed == 0) {
        // Not even the first request fits: a larger buffer is needed.
        *c.requestLength = static_cast<DWORD>(headerLength + 2 + requestLength);
        return kCmBufferTooSmall;
      }
      break;
    }
    requests.Bytes(single.get(), requestLength);
    table.U16(static_cast<WORD>(embeddedLength));
    ++packed;
    if (table.Position() + requests.Position() > capacity) break;
  }
  // Offsets count from the count field: past the count and the whole table.
  table.U16At(kCountPosition, packed);
  ByteReader written(header.get(), table.Position());
  for (WORD i = 0; i < packed; ++i) {
    const size_t entry = sizeof kPacketHeader + 2 * size_t{i};
    WORD position = 0;
    written.U16At(entry, position);
    table.U16At(entry, static_cast<WORD>(position + 2 * packed + 2));
  }
  ByteWriter out(c.requestBuffer, capacity);
  out.Bytes(header.get(), table.Position());
  out.Bytes(embedded.get(), requests.Position());
  *c.requestLength = static_cast<DWORD>(out.Position());
  return status;
}
