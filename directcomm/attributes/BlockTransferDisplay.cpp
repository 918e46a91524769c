// The fragmentation header of block transfers and the metadata data that travels behind it.
#include <algorithm>
#include <string>

#include "attributes/ClassRegistrars.h"
#include "attributes/ServiceDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

// One byte version, one byte type, two bytes object specific data and four bytes size or offset.
constexpr size_t kFragmentationHeaderBytes = 8;
// Data with another version byte is not taken for a fragmentation header, and ReadHeader then
// answers false.
constexpr BYTE kHeaderVersion = 1;
constexpr size_t kQualifierCharacters = 1023;
constexpr size_t kTargetPairs = 3;
// The pairs start behind the 8-byte header and take 3 * 4 bytes, which gives 20.
constexpr size_t kTargetPairsEnd = 20;  // the qualifier follows the pairs

enum PacketType : BYTE { kMiddle = 0, kFirst = 1, kLast = 2, kSingle = 3, kAbort = 4 };

const char* PacketTypeName(BYTE type) {
  switch (type) {
    case kMiddle:
      return "Middle";
    case kFirst:
      return "First";
    case kLast:
      return "Last";
    case kSingle:
      return "Single";
    case kAbort:
      return "Abort";
    default:
      return "Unknown";
  }
}

struct FragmentationHeader {
  BYTE version = 0;
  BYTE type = 0;
  WORD objectSpecific = 0;
  DWORD sizeOrOffset = 0;  // the total size for First and Single, else the offset
  // Decides how `sizeOrOffset` is read, and so which lines ShowSide prints.
  bool StartsTransfer() const { return type == kFirst || type == kSingle; }
};

// The && chain reads the fields in wire order and moves the reader behind the header. On false the
// header may be partly filled and must not be used.
bool ReadHeader(ByteReader& in, FragmentationHeader* header) {
  return in.Has(kFragmentationHeaderBytes) && in.U8(header->version) && header->version == kHeaderVersion &&
         in.U8(header->type) && in.U16(header->objectSpecific) && in.U32(header->sizeOrOffset);
}

void ShowSide(const BYTE* data, size_t length, bool request, bool fragmentedWrite) {
  ByteReader in(data, length);
  FragmentationHeader header;
  if (!ReadHeader(in, &header)) return;
  // What follows the header is the data of this packet.
  const size_t dataLength = in.Remaining();
  as_OutputLineF("Fragmentation Header - %s", request ? "Command" : "Reply");
  const std::string flags =
      header.StartsTransfer() ? FormatText("Flags  [ Version %d ]", header.version) : std::string("Flags  ");
  as_OutputLineF("%-22s %s %s", flags.c_str(), PacketTypeName(header.type), "Packet");
  const char* valueName = header.StartsTransfer() ? "Total Size" : "Offset";
  if (header.StartsTransfer()) {
    as_OutputLineF("%-22s %d", "Object Specific Data", header.objectSpecific);
    // A starting reply without data ends here, before any size is shown. A starting request
    // without data goes on, with its value labelled as an offset.
    if (dataLength == 0) {
      if (!request) return;
      valueName = "Offset";
    }
  }
  as_OutputLineF("%-22s %u", valueName, static_cast<unsigned>(header.sizeOrOffset));
  // A request without data that is not a fragmented write has no packet size or progress to
  // report.
  if (request && dataLength == 0 && !fragmentedWrite) return;
  as_OutputLineF("%-22s %zu", "Packet Data Size", dataLength);
  // A packet at offset 400 with 100 bytes shows 500, a starting packet shows just its own bytes.
  // The sum is made in 64 bits so that a high offset cannot wrap.
  const unsigned long long transferred =
      header.StartsTransfer() ? dataLength : header.sizeOrOffset + static_cast<unsigned long long>(dataLength);
  as_OutputLineF("%-22s %llu", "Total Data Transferred", transferred);
}

}  // namespace

void oa_DisplayBlockTransfer(WORD internalService, const BYTE* request, size_t requestLength, const BYTE* reply,
                             size_t replyLength) {
  const bool fragmentedWrite = oa_IsFragmentedWriteService(internalService) != 0;
  ShowSide(request, requestLength, true, fragmentedWrite);
  // For a fragmented write the data travels in the request, so the reply is not shown.
  if (!fragmentedWrite) ShowSide(reply, replyLength, false, fragmentedWrite);
}

void oa_DisplayMetadataAddValues(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  WORD count = 0;
  if (length <= 1 || !in.U16(count)) return;
  as_OutputLine("");
  as_OutputLine("Metadata Add Values:");
  as_OutputLineF("%-42s %d", "Metadata Values Count", count);
  BYTE status = 0;
  // Stops at the announced count or at the end of the reply, whichever comes first.
  for (WORD i = 0; i < count && in.U8(status); ++i) as_OutputLineF("%-42s %02xh", "    Status", status);
}

void oa_DisplayMetadataQueryValue(const BYTE* request, size_t length) {
  ByteReader in(request, length);
  FragmentationHeader header;
  // The target and the qualifier are looked for in a First or Single packet. Other packets print
  // nothing.
  if (!ReadHeader(in, &header) || !header.StartsTransfer()) return;
  as_OutputLine("");
  as_OutputLine("Metadata Query Value Request:");
  as_OutputLine(FormatText("%-42s ", "Target Value Object IOI").c_str());
  // The pair area must be complete, so the reads in the loop below cannot run short.
  if (length < kTargetPairsEnd) return;
  for (size_t pair = 0; pair < kTargetPairs; ++pair) {
    WORD classId = 0, instance = 0;
    in.U16(classId);
    in.U16(instance);
    // Class 0 ends the pairs early. With one pair used, the loop prints that one and leaves the
    // other two.
    if (classId == 0) break;
    as_Output(FormatText("%d/%d  ", classId, instance).c_str());
  }
  // A second reader starts at the fixed offset 20, because the first one may have stopped before
  // the end of the pair area.
  ByteReader rest(request + kTargetPairsEnd, length - kTargetPairsEnd);
  WORD qualifierLength = 0, locale = 0, instance = 0;
  // The declared length is checked before the string is built from the raw bytes.
  if (!rest.U16(qualifierLength) || !rest.Has(qualifierLength)) return;
  std::string qualifier(reinterpret_cast<const char*>(rest.Here()), qualifierLength);
  rest.Skip(qualifierLength);
  // Cuts at the first zero byte or at 1023 characters. Without a zero byte find gives npos, the
  // largest size_t, so it does not affect the minimum.
  qualifier.resize(std::min({qualifier.size(), qualifier.find('\0'), kQualifierCharacters}));
  as_OutputLine(FormatText("%-42s ", "Qualifier").c_str());
  as_Output(qualifier.c_str());
  // The locale and the instance are optional. The display ends quietly at the first one that is
  // not there.
  if (!rest.U16(locale)) return;
  as_OutputLineF("%-42s %d", "Locale ID", locale);
  if (rest.U16(instance)) as_OutputLineF("%-42s %d", "Metadata Instance", instance);
}

void oa_DisplayRecordHandle(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  DWORD handle = 0;
  // A reply of fewer than four bytes prints nothing.
  if (in.U32(handle)) as_OutputLineF("%-22s %08x", "Record Handle", static_cast<unsigned>(handle));
}
