// The Multiple Service Packet reply in the packet log: a summary of its count and offset table, or each
// embedded reply beside the embedded request of the same position.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "attributes/AttributeDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/ClassNames.h"
#include "cip/DebugStop.h"
#include "cip/HexBytesOutput.h"
#include "cip/Output.h"
#include "cip/ReplyDisplay.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestPath.h"
#include "cip/ServiceTable.h"
#include "cip/TraceDumps.h"

namespace {

// Prints a Multiple Service Packet reply as text lines. cm_DisplayMultipleService16 reads a 16-bit
// count and passes the whole reply to cm_DisplayMultipleService32 when that count is 0xFFFF. Both
// describe the reply's table as an OffsetTable, so one pairing loop serves 2-byte and 4-byte
// offsets. With a request, replies and requests are matched by position and handed to
// cm_DisplayEmbeddedReply. The 16-bit form prints either the summary or the pairs, the 32-bit form
// the summary and then the pairs.
constexpr WORD kJoinedFormMarker = 0xFFFF;
constexpr BYTE kHighIntegrityMultipleService = 0x38;
constexpr BYTE kMultipleServicePacket = 0x0A;
constexpr BYTE kCreate = 0x08;
constexpr BYTE kMultipleServiceDisplaySetAttributeList = 0x04;
constexpr BYTE kMemoryReadService = 0x4C;
constexpr WORD kMemoryClass = 114;
constexpr size_t kShownBytes = 12;
constexpr size_t kPathTextRoom = 256;

// "<label> 0x<address> - Data[] - " and the bytes found there, none past the end of the reply.
void AddressLine(const char* label, const BYTE* reply, size_t length, size_t offset) {
  // The pointer is capped at one past the end, so a bad offset still gives a printable address;
  // nothing is read through it.
  const BYTE* at = reply + std::min(offset, length);
  std::string line;
  char text[96];
  std::snprintf(text, sizeof text, "%-23s0x%0*" PRIXPTR " - Data[] - ", label, static_cast<int>(2 * sizeof at),
                reinterpret_cast<uintptr_t>(at));
  line = text;
  // Tests the uncapped offset, so one at or past the end shows no bytes; with length 20 and offset
  // 14, six bytes appear instead of twelve.
  for (size_t i = offset; i < length && i < offset + kShownBytes; ++i) {
    std::snprintf(text, sizeof text, "%02x ", reply[i]);
    line += text;
  }
  as_OutputLine(line.c_str());
}

void CountLine(const char* label, DWORD value) {
  as_OutputLineF("%-23s0x%04x     - %d", label, static_cast<unsigned>(value), static_cast<int>(value));
}
// The three line formats keep the dash in one column: 4 hex digits and 5 spaces, 5 and 4, or 8 and
// 1 all take 11 characters from the 0x.
void LengthLine(const char* label, size_t value) {
  if (value < 0x10000)
    CountLine(label, static_cast<DWORD>(value));
  else
    as_OutputLineF("%-23s0x%05x    - %d", label, static_cast<unsigned>(value), static_cast<int>(value));
}
void WideLine(const char* label, DWORD value) {
  as_OutputLineF("%-23s0x%08x - %d", label, static_cast<unsigned>(value), static_cast<int>(value));
}

// The offset table of a packet: `count` offsets of `width` bytes from `tableAt`.
struct OffsetTable {
  // Borrowed, not owned: the first byte that offsets count from, which is the start of the reply
  // data or the first byte after a request's path.
  const BYTE* bytes = nullptr;
  size_t length = 0;  // of the part offsets count from
  DWORD count = 0;
  // 2 when a 16-bit count comes first, 6 when a 16-bit marker and a 32-bit count do.
  size_t tableAt = 0;
  size_t width = 2;
  // The offset of entry i; false when the table does not hold it.
  bool Offset(DWORD i, size_t* offset) const {
    ULONGLONG value = 0;
    // With tableAt 6 and width 4, entry 2 is read at 14. The value itself is not compared with the
    // length here; callers do that before using it as a position.
    if (i >= count || !ByteReader(bytes, length).UintAt(tableAt + width * size_t{i}, value, width)) return false;
    *offset = static_cast<size_t>(value);
    return true;
  }
  // Where entry i ends: the next offset, the last at the end; never past the end, never before its start.
  size_t End(DWORD i, size_t start) const {
    size_t end = length;
    if (i + 1 < count && !Offset(i + 1, &end)) end = length;
    // Needs start <= length, which callers check first, since std::clamp requires ordered bounds.
    // A next offset that runs backwards gives an empty entry: length 40, start 20, next offset 12
    // ends at 20.
    return std::clamp(end, start, length);
  }
};

// The request data (after the path) of a Multiple Service Packet request; false (and the warning) for
// another service.
bool ReadRequestTable(const BYTE* request, size_t requestLength, OffsetTable* table) {
  ByteReader in(request, requestLength);
  BYTE service = 0, pathWords = 0;
  if (!in.U8(service)) return false;
  if (service != kMultipleServicePacket && service != kHighIntegrityMultipleService) {
    as_OutputLineF("WARNING: Send Service Code is %02x in cm_DisplayMultipleService32()", service);
    return false;
  }
  WORD count = 0;
  // The path size is in 16-bit words, so the path 20 02 24 01 has size 2 and 4 bytes are skipped,
  // leaving the reader on the count field.
  if (!in.U8(pathWords) || !in.Skip(2 * size_t{pathWords})) return false;
  table->bytes = in.Here();
  table->length = in.Remaining();
  table->tableAt = 2;
  table->width = 2;
  // A missing count becomes 0 and the call still succeeds; the first lookup of a request then
  // fails in the pairing loop.
  table->count = ByteReader(table->bytes, table->length).U16(count) ? count : 0;
  return true;
}

// Each embedded reply with the embedded request of the same position.
void ShowEmbeddedReplies(const OffsetTable& replies, const BYTE* request, size_t requestLength) {
  OffsetTable requests;
  if (!ReadRequestTable(request, requestLength, &requests)) return;
  for (DWORD i = 0; i < replies.count; ++i) {
    size_t replyAt = 0, requestAt = 0;
    // A count larger than the table ends the loop at the first entry outside the bytes. An offset
    // equal to the length passes and gives an empty reply, which prints nothing.
    if (!replies.Offset(i, &replyAt) || replyAt > replies.length) return;
    // A reply without a request at its position ends the pairing, as later positions could not be
    // matched either.
    if (!requests.Offset(i, &requestAt) || requestAt > requests.length) {
      as_DebugStop(kStepShowCalls);
      return;
    }
    cm_DisplayEmbeddedReply(static_cast<int>(i + 1), replyAt, replies.bytes + replyAt,
                            replies.End(i, replyAt) - replyAt, requests.bytes + requestAt,
                            requests.End(i, requestAt) - requestAt);
  }
}

// The title of an embedded request: service name, path text and instance levels.
std::string EmbeddedTitle(const AsIOI* path, WORD classId, BYTE service) {
  std::string title = as_GetServiceName(classId, service);
  char text[kPathTextRoom] = {};
  as_FormatIOIPath(path, text, sizeof text);
  title += ' ';
  title += text;
  // Without a parsed path there are no levels to read, and a memory read is titled by its path
  // text alone.
  if (path == nullptr || (service == kMemoryReadService && classId == kMemoryClass)) return title;
  AsIOI* last = nullptr;
  const int levels = as_NumberofIOIs(path, &last);
  char levelText[48];
  std::snprintf(levelText, sizeof levelText, " Instance %d", last != nullptr ? last->instance : 0);
  title += levelText;
  if (levels > 1) {
    std::snprintf(levelText, sizeof levelText, " (%d", path->instance);
    title += levelText;
    // The second level is added only when it is not the last, which is already shown. Instances 5,
    // 7, 9 give " Instance 9 (5 / 7)"; 5 and 9 give " Instance 9 (5)".
    if (path->next != nullptr && path->next != last) {
      std::snprintf(levelText, sizeof levelText, " / %d", path->next->instance);
      title += levelText;
    }
    title += ')';
  }
  return title;
}

}  // namespace

void cm_DisplayEmbeddedReply(int number, size_t offset, const BYTE* reply, size_t replyLength, const BYTE* request,
                             size_t requestLength) {
  if (reply == nullptr || replyLength == 0) return;
  // A reply starts with a service byte that has its top bit set, then a zero byte. Anything else
  // is reported and left, and the caller goes on with the next pair.
  if (replyLength < 2 || (reply[0] & 0x80) == 0 || reply[1] != 0) {
    as_OutputLineF("Bad Reply Data at Reply Number %d at Reply Offset %d", number, static_cast<int>(offset));
    return;
  }
  if (request == nullptr || requestLength == 0) {
    as_DebugStop(kStepShowCalls);
    return;
  }
  const BYTE service = request[0];
  // A packet nested in a packet is not expanded; not even its title is printed.
  if (service == kMultipleServicePacket || service == kHighIntegrityMultipleService) return;
  WORD classId = 0, instance = 0, attribute = kNoAttribute;
  as_GetRequestTargetEx(request, requestLength, &classId, &instance, &attribute);
  AsIOI* path = as_ParseIOIFromASA(request, requestLength);
  as_OutputLine("");
  as_OutputLine(EmbeddedTitle(path, classId, service).c_str());
  // The parsed path belongs to this function; the title was built as a string of its own, so the
  // path can go now.
  as_FreeIOI(path);
  as_OutputHexBytes(request, requestLength);
  as_OutputHexBytes(reply, replyLength);
  // The status starts at byte 2, so a reply of just 2 bytes has none to show.
  if (replyLength > 2) as_Dump_STSEXT_Errors(reply + 2, replyLength - 2, 0xFFFF, classId, service);
  DWORD address = 0;
  if (classId == kMemoryClass) cm_GetReplyTrailer(request, requestLength, &address);
  ByteReader in(request, requestLength);
  BYTE pathWords = 0;
  // The reads run in order and stop at the first failure. On success the reader stands on the
  // first byte after the path, which the attribute lists below rely on.
  const bool hasData = in.Skip(1) && in.U8(pathWords) && in.Skip(2 * size_t{pathWords}) && in.Remaining() != 0;
  // A create's attributes are listed before the reply and under instance 1, whatever instance the
  // request names; a set list follows the reply and uses the request's instance.
  if (service == kCreate && hasData) oa_DisplayAttributeValueList(classId, 1, in.Here(), in.Remaining());
  cm_DisplayServiceReply(classId, instance, attribute, address, reply, replyLength);
  if (service == kMultipleServiceDisplaySetAttributeList && hasData) oa_DisplayAttributeValueList(classId, instance, in.Here(), in.Remaining());
}

void cm_DisplayMultipleService16(const BYTE* replyData, size_t length, const BYTE* request, size_t requestLength) {
  if (replyData == nullptr) return;
  ByteReader in(replyData, length);
  WORD count = 0;
  if (!in.U16(count)) return;
  // Must come before the table is described, because 0xFFFF would otherwise be taken as 65535
  // entries. The other function gets the reply from its first byte and reads the marker again.
  if (count == kJoinedFormMarker) {
    cm_DisplayMultipleService32(replyData, length, request, requestLength);
    return;
  }
  const OffsetTable replies{replyData, length, count, 2, 2};
  if (request != nullptr) {
    ShowEmbeddedReplies(replies, request, requestLength);
    return;
  }
  as_OutputLine("");
  CountLine("Number of Services", count);
  LengthLine("Total Reply Length", length);
  AddressLine("Reply Address", replyData, length, 0);
  size_t first = 0, last = 0;
  // A count of 0 fails the first lookup, so count - 1 is not used and the summary ends here.
  if (!replies.Offset(0, &first) || !replies.Offset(count - 1, &last)) return;
  AddressLine("First Offset Address", replyData, length, 2);
  CountLine("First Offset", static_cast<DWORD>(first));
  AddressLine("Last Offset Address", replyData, length, 2 + 2 * size_t{count - 1u});
  CountLine("Last Offset", static_cast<DWORD>(last));
  // The same labels appear twice: the earlier pair points at the table entries, this pair at the
  // embedded replies they lead to.
  AddressLine("First Offset Address", replyData, length, first);
  AddressLine("Last Offset Address", replyData, length, last);
}

void cm_DisplayMultipleService32(const BYTE* replyData, size_t length, const BYTE* request, size_t requestLength) {
  ByteReader in(replyData, length);
  WORD marker = 0;
  DWORD count = 0;
  // The marker is read only to step over it; its value is not tested here.
  if (!in.U16(marker) || !in.U32(count)) return;
  const OffsetTable replies{replyData, length, count, 6, 4};
  as_OutputLine("");
  CountLine("Number of Services", count);
  WideLine("Total Reply Length", static_cast<DWORD>(length));
  AddressLine("Reply Address", replyData, length, 0);
  size_t first = 0, last = 0;
  // Tested first because count - 1 would wrap for 0. Returning here also leaves out the pairs
  // below.
  if (count == 0 || !replies.Offset(0, &first) || !replies.Offset(count - 1, &last)) return;
  AddressLine("First Offset Address", replyData, length, 6);
  WideLine("First Offset", static_cast<DWORD>(first));
  // With a count of 3 the last entry lies at 6 + 4 * 2 = 14.
  AddressLine("Last Offset Address", replyData, length, 6 + 4 * size_t{count - 1});
  WideLine("Last Offset", static_cast<DWORD>(last));
  AddressLine("First Offset Address", replyData, length, first);
  AddressLine("Last Offset Address", replyData, length, last);
  if (request == nullptr) return;
  as_OutputLine("");
  ShowEmbeddedReplies(replies, request, requestLength);
}
