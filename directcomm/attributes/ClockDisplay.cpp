// Trace displays of the clock description structures.
#include <string>

#include "attributes/SpecialAttributes.h"
#include "cip/ByteCursor.h"
#include "cip/Output.h"
#include "cip/TextConversion.h"
#include "cip/TextFormat.h"

namespace {

// The reply must be longer than this: a port identity takes 8 + 2 = 10 bytes, so 10 bytes are
// shown and 9 are not.
constexpr size_t kPortIdentityReply = 9;

// A count of 0 prints the heading alone. The index label is formatted first so that the outer
// format can pad it to 40 columns; a byte of 31 then shows as 1fh.
void ShowBytes(const char* label, const BYTE* bytes, size_t count) {
  as_OutputLine(FormatText("  %s[%zu]:", label, count).c_str());
  for (size_t i = 0; i < count; ++i)
    as_OutputLine(FormatText("%-40s%02xh", FormatText("    Data[%zu]:", i).c_str(), bytes[i]).c_str());
}

void ShowNumber(const char* label, unsigned value) {
  as_OutputLine(FormatText("%-40s%u", (std::string("  ") + label).c_str(), value).c_str());
}

void ShowText(const char* label, const BYTE* text, size_t length) {
  std::string shown = "<null>";
  if (length != 0) {
    // The field is given by pointer and length, so it is copied to gain the terminator that the
    // conversion call needs. Text behind an embedded null character is not shown.
    const std::string utf8(reinterpret_cast<const char*>(text), length);
    // Room for four output bytes per input byte and a terminator: 10 bytes of text get 41. The
    // string is then cut to the count that the conversion returns.
    std::string ansi(4 * length + 1, '\0');
    ansi.resize(static_cast<size_t>(as_Utf8ToAnsi(utf8.c_str(), ansi.data(), ansi.size())));
    // An empty conversion result leaves the placeholder in place, just as an empty field does.
    if (!ansi.empty()) shown = ansi;
  }
  as_OutputLine(FormatText("%-40s%s", (std::string("  ") + label).c_str(), shown.c_str()).c_str());
}

template <size_t N>
void ShowText(const char* label, const OaShortText<N>& text) {
  // The stored length is capped at N, so a larger value in the field cannot make the display read
  // past the N bytes of text.
  ShowText(label, text.text, text.length < N ? text.length : N);
}

template <size_t N>
void ShowCounted(const char* label, const OaCountedBytes<N>& bytes) {
  // The length is kept as two raw bytes, hence the load; it is capped at N as for the texts.
  const size_t length = LoadU16(bytes.length);
  ShowBytes(label, bytes.bytes, length < N ? length : N);
}

size_t ShowPortIdentity(const BYTE* data, size_t length) {
  OaClockPortIdentity decoded{};
  // The display goes on even after a short decode. The decoder clears the structure first, so
  // parts that were missing show as zeros or as the placeholder.
  const size_t taken = oa_DecodeClockPortIdentity(data, length, decoded);
  as_OutputLine("Clock Description Port Identity Structure:");
  ShowBytes("Clock Identity", decoded.clockIdentity, sizeof(decoded.clockIdentity));
  ShowNumber("Clock Port", LoadU16(decoded.clockPort));
  // Answers the bytes the decoder consumed, not the length given, so a caller can tell where the
  // structure ended.
  return taken;
}

size_t ShowClockData(const BYTE* data, size_t length) {
  OaClockData decoded{};
  const size_t taken = oa_DecodeClockData(data, length, decoded);
  as_OutputLine("Clock Description Clock Data Structure:");
  ShowBytes("Clock Identity", decoded.clockIdentity, sizeof(decoded.clockIdentity));
  ShowBytes("Clock Type", decoded.clockType, sizeof(decoded.clockType));
  ShowBytes("Manufacture Identity", decoded.manufactureIdentity, sizeof(decoded.manufactureIdentity));
  ShowText("Product Description Manufacture", decoded.manufacture);
  ShowText("Product Description Model", decoded.model);
  ShowText("Product Description Serial Number", decoded.serialNumber);
  ShowText("Revision Data Hardware", decoded.hardwareRevision);
  ShowText("Revision Data Firmware", decoded.firmwareRevision);
  ShowText("Revision Data Software", decoded.softwareRevision);
  ShowBytes("Profile Identity", decoded.profileIdentity, sizeof(decoded.profileIdentity));
  return taken;
}

size_t ShowPortData(const BYTE* data, size_t length) {
  OaClockPortData decoded{};
  const size_t taken = oa_DecodeClockPortData(data, length, decoded);
  as_OutputLine("Clock Description Port Data Structure:");
  ShowBytes("Clock Identity", decoded.clockIdentity, sizeof(decoded.clockIdentity));
  ShowNumber("Clock Port", LoadU16(decoded.clockPort));
  ShowText("Physical Layer Protocol", decoded.physicalLayerProtocol);
  // The two addresses are counted bytes rather than text, so they are dumped byte by byte without
  // conversion.
  ShowCounted("Physical Address", decoded.physicalAddress);
  ShowNumber("Network Protocol", LoadU16(decoded.networkProtocol));
  ShowCounted("Protocol Address", decoded.protocolAddress);
  return taken;
}

size_t ShowUserData(const BYTE* data, size_t length) {
  OaClockUserData decoded{};
  const size_t taken = oa_DecodeClockUserData(data, length, decoded);
  as_OutputLine("Clock Description User Data Structure:");
  ShowBytes("Clock Identity", decoded.clockIdentity, sizeof(decoded.clockIdentity));
  ShowText("User Description Name", decoded.name);
  ShowText("User Description Location", decoded.location);
  return taken;
}

}  // namespace

// These numbers repeat the ClockAttribute values, which are private to the codec's source, so both
// places must change together. Another attribute prints nothing and answers 0.
size_t oa_DisplayClockDescriptionAttribute(WORD attribute, const BYTE* data, size_t length) {
  switch (attribute) {
    case 102: return ShowPortIdentity(data, length);
    case 103: return ShowClockData(data, length);
    case 104: return ShowPortData(data, length);
    case 105: return ShowUserData(data, length);
    default: return 0;
  }
}

size_t oa_DisplayClockDescription(const BYTE* reply, size_t length) {
  // A reply that is too short prints nothing, not even the heading. Longer replies are accepted,
  // and bytes behind the port identity are ignored.
  return length > kPortIdentityReply ? ShowPortIdentity(reply, length) : 0;
}
