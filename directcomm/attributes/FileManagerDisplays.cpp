// The file manager's service displays: directories, files, searches, mounting and the program's save.
#include "attributes/FileManagerDisplay.h"
#include "attributes/FileManagerFields.h"
#include "attributes/WideText.h"
#include "cip/Output.h"
#include "cip/ValueFormatting.h"

using namespace file_manager;

namespace {

// Where the name of a found file stands in the replies of Find First and Find Next.
constexpr size_t kFindFirstNameOffset = 52;
// The two offsets differ by 4 because a Find First reply opens with the 32-bit Pot Holder. The
// details after it take 4 + 3 * 8 + 8 + 8 + 4 = 48 bytes, which puts the name at 48 here and at 4
// + 48 = 52 there.
constexpr size_t kFindNextNameOffset = 48;
// A 64-bit value in hexadecimal with all its 16 digits.
constexpr WORD kSixteenHexDigits = kFormatFullWidth | 0x40 | 0x04;

// CodedValue takes a plain pointer to a function that returns std::string, and a function
// returning const char* does not convert to that pointer type. These wrappers make the conversion,
// so the text they wrap must not be null.
std::string ShareModeText(DWORD value) { return oa_ShareModeText(value); }
std::string DesiredAccessText(DWORD value) { return oa_DesiredAccessText(value); }
std::string SecurityText(DWORD value) { return oa_SecurityAttributesText(value); }
std::string CreateOpenText(DWORD value) { return oa_CreateOpenParameterText(value); }
std::string AttributesText(DWORD value) { return oa_FileAttributesText(value); }
std::string CompressionText(DWORD value) { return oa_CompressionText(value); }
std::string MoveMethodText(DWORD value) { return oa_MoveMethodText(value); }

// A 32-bit value as "<format>" with the closing word when the service succeeded.
void HandleLine(const BYTE* request, size_t length, const char* format, const char* closing, BYTE generalStatus) {
  ByteReader in(request, length);
  DWORD value = 0;
  // A request shorter than 4 bytes writes no line at all, since no missing-data text is passed.
  if (!Value(in, &value)) return;
  // The format has to take an unsigned and then a string, in that order. On a failed service the
  // string is empty, so the handle still shows but without the closing word.
  as_OutputLineF(format, static_cast<unsigned>(value), generalStatus == 0 ? closing : "");
}

// The file's name at its fixed place in a reply.
void FoundFileName(const BYTE* reply, size_t length, size_t offset) {
  // This test also keeps the subtraction below from wrapping around. A reply that ends exactly at
  // the offset has no name and writes nothing.
  if (length <= offset) return;
  ByteReader name(reply + offset, length - offset);
  String(name, "File Name [%d] -- ", Label::AsWritten);
}

}  // namespace

void oa_DisplayChangeDirectory(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader in(request, requestLength);
  DWORD session = 0;
  // The path follows the session in the request, so it can be read only once the session has been
  // taken.
  if (Value(in, &session)) {
    as_OutputLineF("Mounted Session ID  0x%08x", static_cast<unsigned>(session));
    String(in, "Path Name [%d]", Label::Padded);
  }
  // The reply has its own reader, so the full path is shown even when the request was too short.
  ByteReader out(reply, replyLength);
  String(out, "Full Path Name [%d]", Label::Padded);
}

void oa_DisplayCloseFile(const BYTE* request, size_t length, BYTE generalStatus) {
  HandleLine(request, length, "File Handle  0x%08x%s", "  Closed", generalStatus);
}

void oa_DisplayUnMount(const BYTE* request, size_t length, BYTE generalStatus) {
  HandleLine(request, length, "Session ID  0x%08x%s", "  Unmounted", generalStatus);
}

void oa_DisplayFindClose(const BYTE* request, size_t length, BYTE generalStatus) {
  HandleLine(request, length, "Pot Holder  0x%08x%s", "  Closed", generalStatus);
}

void oa_DisplayCreateDirectory(const BYTE* request, size_t length) {
  ByteReader in(request, length);
  // The attributes start where the string ends, so they are not tried when the string could not be
  // read.
  if (String(in, "Path Name [%d] -- ", Label::AsWritten))
    HexValue(in, "Security Attributes", "No data for Security Attributes!");
}

void oa_DisplayCreateFile(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader in(request, requestLength);
  // An empty request writes nothing instead of a missing-data line. Otherwise the chain stops at
  // the first field that is missing, so at most one missing-data line appears and no later field
  // is read from a wrong place.
  if (requestLength != 0)
    (void)(String(in, "File Name [%d] - ", Label::AsWritten, "No data for File Name!") &&
           CodedValue(in, "Desired Access", "No data for File Access!", DesiredAccessText) &&
           CodedValue(in, "Share Mode", "No data for Share Mode!", ShareModeText) &&
           CodedValue(in, "Security Attributes", "No data for Security Attributes!", SecurityText) &&
           CodedValue(in, "Create Open Parameter", "No data for Create/Open Parameter!", CreateOpenText) &&
           CodedValue(in, "File Attributes", "No data for File Attributes!", AttributesText) &&
           CodedValue(in, "Compression", "No data for Compression!", CompressionText));
  ByteReader out(reply, replyLength);
  // No missing-data text is given, so a reply without a handle adds no line.
  HexValue(out, "File Handle");
}

void oa_DisplayDeleteFile(const BYTE* request, size_t length) {
  ByteReader in(request, length);
  String(in, "File Name [%d] -- ", Label::AsWritten);
}

void oa_DisplayDirectory(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  WORD packets = 0;
  DWORD bytes = 0;
  // The packet count takes 2 bytes and the byte count the next 4. A reply that ends after the
  // first still shows the packets.
  if (!Value(in, &packets)) return;
  as_OutputLineF("Required Read Size %d packets", packets);
  if (Value(in, &bytes)) as_OutputLineF("Directory Data Size %u bytes", static_cast<unsigned>(bytes));
}

void oa_DisplayMount(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  DWORD session = 0;
  if (Value(in, &session)) as_OutputLineF("Session ID  0x%08x  Mounted ", static_cast<unsigned>(session));
}

void oa_DisplaySaveProgram(const BYTE* request, size_t length) {
  ByteReader in(request, length);
  WORD option = 0;
  if (!Value(in, &option)) return;
  as_OutputLineF("%-22s0x%04x  %s", "Restore Option", option, oa_RestoreOptionText(option));
  // The stamp's 8 bytes lie between the option and the name, so the name is read only after the
  // stamp was.
  if (TimeDateStamp(in)) String(in, "File Name [%d]", Label::Padded);
}

void oa_DisplaySeekFile(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader in(request, requestLength);
  ULONGLONG distance = 0;
  // The line for the handle is written while this condition is evaluated, so it appears even when
  // the distance after it is missing.
  if (requestLength != 0 && HexValue(in, "File Handle", "No data for File Handle!") &&
      Value(in, &distance, "No data for Distance To Move!")) {
    BYTE bytes[8];
    // The hexadecimal formatter is given the value as bytes, so it is laid out lowest byte first
    // whatever the host's byte order.
    StoreLittleEndian(bytes, distance, sizeof bytes);
    // The buffer has room for the 16 digits and the terminator, and starts as an empty string.
    char hex[24] = "";
    as_FormatHexValue(hex, sizeof hex, bytes, kSixteenHexDigits);
    as_OutputLineF("%-22s0x%s    %s", "Distance To Move", hex, oa_ThousandsText(distance).c_str());
    CodedValue(in, "Move Method", "No data for Move Method!", MoveMethodText);
  }
  ByteReader out(reply, replyLength);
  ULONGLONG offset = 0;
  // The offset is printed as two 32-bit halves, high half first: 0x100000000 gives
  // 0x0000000100000000. Width 21 and the blank after it end at the same column as the 22 of the
  // other lines.
  if (replyLength != 0 && Value(out, &offset, "No data for Pointer Offset!"))
    as_OutputLineF("%-21s 0x%08x%08x    %s", "Pointer Offset", static_cast<unsigned>(offset >> 32),
                   static_cast<unsigned>(offset), oa_ThousandsText(offset).c_str());
}

void oa_DisplayFindFirst(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader in(request, requestLength);
  String(in, "Search String [%d] -- ", Label::AsWritten);
  // The search string is shown before this return, so a request without a reply still leaves its
  // line.
  if (reply == nullptr || replyLength == 0) return;
  ByteReader out(reply, replyLength);
  // Reading the Pot Holder moves the reader to byte 4, where the details begin.
  if (!HexValue(out, "Pot Holder", "No data for Pot Holder!")) return;
  FileDetails(out);
  // The name is taken from the start of the reply plus its offset, not from the reader, whose
  // position depends on how many details were present.
  FoundFileName(reply, replyLength, kFindFirstNameOffset);
}

void oa_DisplayFindNext(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader in(request, requestLength);
  if (requestLength != 0) HexValue(in, "Pot Holder", "No data for Pot Holder!");
  if (reply == nullptr || replyLength == 0) return;
  ByteReader out(reply, replyLength);
  // There is no Pot Holder in this reply, so the details are read from its first byte.
  FileDetails(out);
  FoundFileName(reply, replyLength, kFindNextNameOffset);
}

void oa_DisplayGetFileDetails(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader in(request, requestLength);
  String(in, "File Name [%d] - ", Label::AsWritten);
  if (reply == nullptr || replyLength == 0) return;
  ByteReader out(reply, replyLength);
  FileDetails(out);
}

void oa_DisplayMoveRename(const BYTE* request, size_t length) {
  ByteReader in(request, length);
  // The destination has no fixed place: it begins where the source string ends, so it needs a
  // successful read of the source.
  if (String(in, "Path Name Source [%d]", Label::Padded)) String(in, "Path Name Destination [%d]", Label::Padded);
}
