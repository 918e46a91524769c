// Merging the replies of a multi-point read: the first reply becomes the assembled reply (cut to its complete
// embedded replies when an embedded service failed), later replies complete the last assembled embedded reply
// when it was partial and add their own, within the 16-bit offsets of the format.
#include <cstring>
#include <new>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/CountedMemory.h"
#include "cip/MultipleService.h"
#include "cip/Output.h"
#include "cip/ReplyHeader.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"

namespace {

using namespace cip::status;

constexpr size_t kReplyHeader = CipReplyHeader::kSize;
constexpr size_t kGeneralStatusAt = CipReplyHeader::kGeneralStatusAt;
constexpr WORD kIntegrityExtended = 0x020F;  // with Privilege violation: the device's integrity check failed
constexpr size_t kLargestOffset = 0xFFFE;

// One embedded reply: its bytes and its header.
struct Embedded {
  const BYTE* bytes = nullptr;
  size_t length = 0;
  CipReplyHeader header;

  // The caller has checked that the header is there.
  static Embedded Of(const BYTE* bytes, size_t length) {
    Embedded entry{bytes, length, {}};
    entry.header.Read(bytes, length);
    return entry;
  }
  BYTE status() const { return header.generalStatus; }
  size_t dataOffset() const { return header.DataOffset(); }
  bool CarriesData() const { return length > dataOffset(); }
};

// A Multiple Service Packet reply split into its header and embedded replies. Parsing checks that the count,
// the offset table and every embedded reply's header lie inside the reply, in ascending order.
struct MspReply {
  const BYTE* bytes = nullptr;
  size_t length = 0;
  size_t headerLength = 0;  // where the count field starts
  CipReplyHeader header;
  std::vector<Embedded> entries;

  bool Parse(const BYTE* reply, size_t replyLength) {
    bytes = reply;
    length = replyLength;
    ByteReader in(reply, replyLength);
    WORD count = 0;
    if (!header.Read(reply, replyLength)) return false;
    headerLength = header.DataOffset();
    if (!in.U16At(headerLength, count)) return false;
    const size_t tableEnd = headerLength + 2 + 2 * size_t{count};
    if (tableEnd > replyLength) return false;
    std::vector<size_t> starts(count);
    for (WORD i = 0; i < count; ++i) {
      WORD offset = 0;
      in.U16At(headerLength + 2 + 2 * size_t{i}, offset);
      starts[i] = headerLength + offset;
      if (starts[i] < (i == 0 ? tableEnd : starts[i - 1] + kReplyHeader) || starts[i] + kReplyHeader > replyLength)
        return false;
    }
    for (WORD i = 0; i < count; ++i) {
      const size_t end = i + 1 < count ? starts[i + 1] : replyLength;
      if (end < starts[i] + kReplyHeader) return false;
      entries.push_back(Embedded::Of(reply + starts[i], end - starts[i]));
    }
    return true;
  }
  BYTE generalStatus() const { return header.generalStatus; }
};

// What the scan of a reply with general status 0x1E found.
struct Scan {
  size_t complete;
  WORD result;         // Partial transfer or Reply data too large when the last complete reply is unfinished
  BYTE generalStatus;  // Embedded service error when a reply before the stop failed, else 0
};

Scan ScanEmbedded(const MspReply& reply, WORD* tooLarge) {
  for (size_t i = 1; i < reply.entries.size(); ++i)
    if (reply.entries[i].status() == kReplyDataTooLarge && tooLarge != nullptr) ++*tooLarge;
  bool failed = false;
  for (size_t i = 0; i < reply.entries.size(); ++i) {
    const Embedded& entry = reply.entries[i];
    const BYTE status = entry.status();
    if (status == kPartialTransfer || status == kReplyDataTooLarge) {
      const bool data = entry.CarriesData();
      return {data ? i + 1 : i, data ? WORD{status} : WORD{0}, failed ? kEmbeddedServiceError : BYTE{0}};
    }
    if (status != 0) failed = true;
  }
  return {reply.entries.size(), 0, failed ? kEmbeddedServiceError : BYTE{0}};
}

bool ContextUsable(const CmRequestContext* c) {
  return c != nullptr && c->lastGeneralStatus != nullptr && c->receivedReply != nullptr &&
         c->receivedLength != nullptr && c->assembledReply != nullptr && c->assembledLength != nullptr &&
         c->assembledOwned != nullptr;
}

WORD Abandon(const CmRequestContext& c, WORD status) {
  cm_ReleaseAssembledReply(&c);
  *c.lastGeneralStatus = status == kCmMergeNoMemory ? kCmMergeNoMemory : kInvalidReplyReceived;
  return status;
}

// Writes a new assembled reply: the header with its general status, the count and offset table, the embedded
// replies back to back. An offset beyond 0xFFFE ends the offset conversion (it and the rest become 0) and
// gives 0x225 with last general status 0x206.
WORD Assemble(const CmRequestContext& c, const BYTE* header, size_t headerLength, BYTE generalStatus,
              const std::vector<Embedded>& entries) {
  const size_t table = 2 + 2 * entries.size();
  size_t length = headerLength + table;
  for (const Embedded& entry : entries) length += entry.length;
  if (entries.size() > 0xFFFF || length > 0xFFFFFFFFu) return Abandon(c, kCmInvalidReply);
  BYTE* joined = static_cast<BYTE*>(as_Alloc(static_cast<DWORD>(length)));
  if (joined == nullptr) return Abandon(c, kCmMergeNoMemory);
  ByteWriter out(joined, length);
  out.Bytes(header, headerLength);
  out.U8At(kGeneralStatusAt, generalStatus);
  out.U16(static_cast<WORD>(entries.size()));
  out.Zeros(2 * entries.size());  // the offset table, filled in below
  WORD result = kCmOk;
  size_t offset = table;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (result == kCmOk && offset > kLargestOffset) {
      as_OutputLineF("\r\nERROR - 16 bit offset (%zu) too large! Data Length = %zu bytes", offset, length);
      as_OutputLine("Use Lower RMDP Offset Threshold value\r\n\r\n");
      *c.lastGeneralStatus = kCmOffsetOverflow;
      result = kCmPacketFull;
    }
    out.U16At(headerLength + 2 + 2 * i, result == kCmOk ? static_cast<WORD>(offset) : WORD{0});
    out.Bytes(entries[i].bytes, entries[i].length);
    offset += entries[i].length;
  }
  cm_ReleaseAssembledReply(&c);
  *c.assembledReply = joined;
  *c.assembledLength = static_cast<DWORD>(length);
  *c.assembledOwned = 1;
  return result;
}

WORD MergeFirst(const CmRequestContext& c, WORD* services, WORD* status, WORD* tooLarge) {
  const BYTE* received = c.receivedReply;
  const size_t length = *c.receivedLength;
  CipReplyHeader header;
  WORD extended = 0;
  ByteReader(received, length).U8At(kGeneralStatusAt, header.generalStatus);
  const BYTE general = header.generalStatus;
  if (general == kServiceNotSupported) return general;
  if (general == kObjectStateConflict) {
    *status = general;
    return general;
  }
  if (general == kPrivilegeViolation && header.Read(received, length) && header.additionalStatusWords == 1 &&
      ByteReader(received, length).U16At(kReplyHeader, extended)) {
    if (extended == kIntegrityExtended) {
      *status = general;
      return general;
    }
  }
  if (length <= kReplyHeader) {
    *status = general != 0 ? general : kInvalidReplyReceived;
    return *status;
  }
  MspReply reply;
  if (!reply.Parse(received, length)) return Abandon(c, kCmInvalidReply);
  Scan scan{reply.entries.size(), 0, general};
  if (general == kEmbeddedServiceError) scan = ScanEmbedded(reply, tooLarge);
  reply.entries.resize(scan.complete);
  const WORD result = Assemble(c, received, reply.headerLength, scan.generalStatus, reply.entries);
  if (result == kCmOk || result == kCmPacketFull) {
    *services = static_cast<WORD>(reply.entries.size());
    *status = scan.result;
  }
  return result;
}

WORD MergeNext(const CmRequestContext& c, WORD* services, WORD* status, WORD* tooLarge) {
  MspReply assembled, received;
  if (!assembled.Parse(*c.assembledReply, *c.assembledLength) || !received.Parse(c.receivedReply, *c.receivedLength))
    return Abandon(c, kCmInvalidReply);
  Scan scan{received.entries.size(), 0, received.generalStatus()};
  if (received.generalStatus() == kEmbeddedServiceError) scan = ScanEmbedded(received, tooLarge);
  std::vector<Embedded> fresh(received.entries.begin(), received.entries.begin() + scan.complete);

  std::vector<Embedded> entries = assembled.entries;
  std::vector<BYTE> completed;
  if (!entries.empty() && !fresh.empty() &&
      (entries.back().status() == kPartialTransfer || entries.back().status() == kReplyDataTooLarge)) {
    // The first received reply continues the last assembled one: its data (after its header, and for an
    // attribute list after its count, which adds to the assembled count) is appended.
    const Embedded& last = entries.back();
    const Embedded& next = fresh.front();
    if (next.dataOffset() > next.length || last.dataOffset() > last.length) return Abandon(c, kCmInvalidReply);
    size_t skip = next.dataOffset();
    WORD have = 0, more = 0;
    const bool attributeList =
        (next.header.replyService & cip::service::kCodeMask) == cip::service::kGetAttributeList;
    if (attributeList) {
      if (!ByteReader(last.bytes, last.length).U16At(last.dataOffset(), have) ||
          !ByteReader(next.bytes, next.length).U16At(skip, more) || DWORD{have} + more > 0xFFFF)
        return Abandon(c, kCmInvalidReply);
      skip += 2;
    }
    completed.resize(last.length + next.length - skip);
    ByteWriter out(completed.data(), completed.size());
    out.Bytes(last.bytes, last.length);
    out.Bytes(next.bytes + skip, next.length - skip);
    out.U8At(kGeneralStatusAt, next.status());
    if (attributeList) out.U16At(last.dataOffset(), static_cast<WORD>(have + more));
    entries.back() = Embedded::Of(completed.data(), completed.size());
    fresh.erase(fresh.begin());
  }
  entries.insert(entries.end(), fresh.begin(), fresh.end());
  BYTE general = assembled.generalStatus();
  if (general == 0 && scan.generalStatus != 0) general = scan.generalStatus;
  const size_t total = entries.size();
  const WORD result = Assemble(c, assembled.bytes, assembled.headerLength, general, entries);
  if (result == kCmOk || result == kCmPacketFull) {
    *services = static_cast<WORD>(total);
    *status = scan.result;
  }
  return result;
}

}  // namespace

WORD cm_BuildReadMultipleDataPoints(const CmRequestContext* context, WORD* services, WORD* status, WORD* tooLarge) {
  WORD servicesLocal = 0, statusLocal = 0;
  if (services == nullptr) services = &servicesLocal;
  if (status == nullptr) status = &statusLocal;
  *services = 0;
  *status = 0;
  if (!ContextUsable(context)) return kCmNullArgument;
  try {
    if (*context->assembledReply == nullptr) return MergeFirst(*context, services, status, tooLarge);
    return MergeNext(*context, services, status, tooLarge);
  } catch (const std::bad_alloc&) {
    return Abandon(*context, kCmMergeNoMemory);
  }
}
