// Building Multiple Service Packets from a list of reads, restarting after the reads a previous packet's reply
// answered.
#include <cstring>
#include <vector>

#include "cip/ByteOrder.h"
#include "cip/CountedMemory.h"
#include "cip/MultipleService.h"
#include "cip/ObjectData.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestContext.h"

namespace {

constexpr BYTE kPacketHeader[] = {0x0A, 0x02, 0x20, 0x02, 0x24, 0x01, 0x00, 0x00};
constexpr size_t kCountPosition = 6;
constexpr size_t kReplyHeader = 4;
constexpr WORD kPartialTransfer = 6;
constexpr size_t kLargestOffset = 0xFFFF;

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
  const BYTE* reply = *c.assembledReply;
  const size_t length = *c.assembledLength;
  restart.valid = false;
  if (length < kReplyHeader) return restart;
  const size_t countPosition = kReplyHeader + 2 * size_t{reply[3]};
  if (countPosition + 2 > length) return restart;
  WORD answered = 0;
  as_ReadU16(&answered, reply + countPosition);
  if (answered > itemCount) return restart;
  if (answered == 0) {
    restart.valid = true;
    return restart;
  }
  const size_t table = countPosition + 2;
  if (table + 2 * size_t{answered} > length) return restart;
  WORD lastOffset = 0;
  as_ReadU16(&lastOffset, reply + table + 2 * (size_t{answered} - 1));
  const size_t last = countPosition + lastOffset;
  if (lastOffset < 2 + 2 * size_t{answered} || last + kReplyHeader > length) return restart;
  if (reply[last + 2] == kPartialTransfer) {
    restart.first = static_cast<WORD>(answered - 1);
    restart.partialReply.assign(reply + last, reply + length);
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

  size_t headerLength = sizeof kPacketHeader;
  if (headerLength > capacity) {
    *c.requestLength = static_cast<DWORD>(headerLength);
    return kCmBufferTooSmall;
  }
  std::memcpy(header.get(), kPacketHeader, headerLength);
  size_t embeddedLength = 0;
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
    const size_t offset = embeddedLength + 2 * (size_t{packed} + 1) + 2;
    if (capacity - embeddedLength < headerLength + requestLength + 2 || offset > kLargestOffset) {
      status = kCmPacketFull;
      if (packed == 0) {
        // Not even the first request fits: a larger buffer is needed.
        *c.requestLength = static_cast<DWORD>(headerLength + 2 + requestLength);
        return kCmBufferTooSmall;
      }
      break;
    }
    std::memcpy(embedded.get() + embeddedLength, single.get(), requestLength);
    as_WriteU16(header.get() + headerLength, static_cast<WORD>(embeddedLength));
    headerLength += 2;
    embeddedLength += requestLength;
    ++packed;
    if (headerLength + embeddedLength > capacity) break;
  }
  as_WriteU16(header.get() + kCountPosition, packed);
  for (WORD i = 0; i < packed; ++i) {
    BYTE* entry = header.get() + sizeof kPacketHeader + 2 * size_t{i};
    WORD position = 0;
    as_ReadU16(&position, entry);
    as_WriteU16(entry, static_cast<WORD>(position + 2 * packed + 2));
  }
  std::memcpy(c.requestBuffer, header.get(), headerLength);
  std::memcpy(c.requestBuffer + headerLength, embedded.get(), embeddedLength);
  *c.requestLength = static_cast<DWORD>(headerLength + embeddedLength);
  return status;
}
