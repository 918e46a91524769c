/*
 * Prints attributes that need a layout of their own, choosing a routine by class, instance and
 * attribute number. oa_DisplayOwnAttribute is the entry point: the routine it picks walks the wire
 * bytes from the front, writes labelled lines and returns the number of bytes it used, which goes
 * out through `used`. When no routine matches, nothing is printed and the answer is false, so a
 * caller can still show the attribute in another way.
 */
#include "attributes/OwnDisplays.h"

#include <string>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeDisplay.h"
#include "attributes/AttributeLayout.h"
#include "attributes/DisplayLines.h"
#include "attributes/SpecialAttributes.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

constexpr WORD kClockClass = 67;
constexpr WORD kOwnDisplaysIOMapClass = 105;
constexpr WORD kDownloadClass = 142;
constexpr WORD kOwnDisplaysConnectionClass = 192;
constexpr WORD kPortClass = cip::class_id::kPort;
constexpr WORD kInterfaceClass = cip::class_id::kTcpIpInterface;

// Falls back to the number when the attribute has no name, so a line is never left without a
// label: attribute 29 becomes "Attribute 29".
std::string AttributeLabel(WORD classId, WORD instance, WORD attribute) {
  const std::string name = oa_GetAttributeName(classId, instance, attribute);
  return name.empty() ? FormatText("Attribute %u", attribute) : name;
}

// A sized list of paths shown as its bytes.
size_t ShowByteArray(const std::string& name, const BYTE* data, size_t length) {
  oa_WriteDisplayLine(0, FormatText("%s[%zu]:", name.c_str(), length), "");
  for (size_t i = 0; i < length; ++i) oa_WriteDisplayLine(0, FormatText("  Data[%zu]", i), FormatText("%02x", data[i]));
  return length;
}

// The two lists differ in the width of their leading path count: two bytes for class 105, one byte
// for the port class. A list that runs past the data or reaches the attribute's data size gets
// length 0, so only the heading with [0] is printed and 0 bytes are used.
size_t ShowPathList(WORD classId, WORD attribute, const BYTE* data, size_t length) {
  const size_t limit = oa_GetAttributeDataSize(classId, kInstanceAttributeSet, attribute);
  const size_t listLength = classId == kOwnDisplaysIOMapClass ? oa_IOMapPathListLength(data, length, limit)
                                                   : oa_PortPathListLength(data, length, limit);
  return ShowByteArray(AttributeLabel(classId, 1, attribute), data, listLength);
}

// A 16-bit size in words, then the path's bytes.
size_t ShowLinkPath(const BYTE* data, size_t length) {
  ByteReader in(data, length);
  WORD words = 0;
  in.U16(words);
  // The size comes from the wire and may claim more than is there. With 5 words named and 6 bytes
  // left, min(10, 6) shows 6 bytes, while the heading still prints 5.
  const size_t bytes = std::min<size_t>(2 * size_t{words}, in.Remaining());
  oa_WriteDisplayText(0, "Physical Link Object");
  oa_WriteDisplayText(0, FormatText("  %s[%u]:", "Path", words));
  for (size_t i = 0; i < bytes; ++i) {
    BYTE byte = 0;
    in.U8(byte);
    as_OutputLineF("%-40s%02xh", FormatText("    Data[%zu]", i).c_str(), byte);
  }
  return in.Position();
}

// States 0 to 4 index the table; the bound check turns 5 and above into "Invalid" instead of
// reading past its end.
const char* DownloadStateText(DWORD state) {
  static constexpr const char* kStates[] = {"Idle", "Initializing", "Downloading", "Aborted", "Finalizing"};
  return state < std::size(kStates) ? kStates[state] : "Invalid";
}

size_t ShowDownloadState(const BYTE* data, size_t length) {
  DWORD state = 0;
  ByteReader in(data, length);
  in.U32(state);
  oa_WriteDisplayLine(0, AttributeLabel(kDownloadClass, 1, 26), FormatText("%u  %s", state, DownloadStateText(state)));
  return in.Position();
}

// Goes through the decoder, so the rows come from the held structure and not from the wire, where
// the three lists lie one after another. The return value is the decoder's count of wire bytes.
size_t ShowConnectionTimeouts(const BYTE* data, size_t length) {
  OaConnectionTimeouts timeouts{};
  const size_t used = oa_DecodeConnectionTimeouts(data, length, timeouts);
  const WORD count = LoadU16(timeouts.count);
  // 0xFFFF means that no lists follow: the count line still prints 65535, but no rows do. For
  // other counts the minimum keeps the index inside the arrays.
  const size_t shown = count == 0xFFFF ? 0 : std::min<size_t>(count, std::size(timeouts.ports));
  oa_WriteDisplayText(0, "Connection Timeouts Structure:");
  as_OutputLineF("%-40s%u", "  Timeouts Port Count", count);
  for (size_t i = 0; i < shown; ++i) {
    as_OutputLineF("%-40s%u", FormatText("  %s[%zu]", "Timeouts Port Number", i).c_str(), LoadU16(timeouts.ports[i]));
    as_OutputLineF("%-40s%u", FormatText("  %s[%zu]", "Timeouts_O_T", i).c_str(),
                   LoadU16(timeouts.originatorToTarget[i]));
    as_OutputLineF("%-40s%u", FormatText("  %s[%zu]", "Timeouts_T_O", i).c_str(),
                   LoadU16(timeouts.targetToOriginator[i]));
  }
  return used;
}

// Port type and number pairs.
size_t ShowPortInstanceInfo(const BYTE* data, size_t length) {
  ByteReader in(data, std::min(length, kPortInstanceInfoBytes));
  oa_WriteDisplayText(0, "Port Instance Info");
  WORD type = 0, number = 0;
  // Takes whole pairs of four bytes only. With 10 bytes to read, two pairs are shown, 8 bytes
  // count as used and the last 2 are left over.
  while (in.Remaining() >= 4) {
    in.U16(type);
    in.U16(number);
    as_OutputLineF("%-40s%d", "Port   Type", type);
    as_OutputLineF("%-40s%d", "Port Number", number);
  }
  return in.Position();
}

// A port segment: port (15: a 16-bit port follows), then a one-byte address or a sized one.
size_t ShowNodeAddress(const BYTE* data, size_t length) {
  ByteReader in(data, length);
  BYTE first = 0;
  // Empty data prints no line and uses 0 bytes, yet the dispatcher still answers true for the
  // attribute.
  if (!in.U8(first)) return 0;
  WORD port = first & cip::port_segment::kPortIdentifierMask;
  BYTE size = 1;
  // The size byte comes before the 16-bit port on the wire, so these two reads must keep their
  // order. Bytes 12 0d, thirteen address bytes and a pad give port 2 and size 13, with 16 bytes
  // used in all.
  if ((first & cip::port_segment::kExtendedLinkAddressSize) != 0) in.U8(size);
  if (port == cip::port_segment::kExtendedPortIdentifier) in.U16(port);
  const size_t present = std::min<size_t>(size, in.Remaining());
  char text[kLineChars];
  DWORD room = sizeof text;
  // A non-zero result empties the text, so the line is still printed with its label and a blank
  // value.
  if (oa_FormatPortSegment(text, &room, port, present, in.Here()) != 0) text[0] = '\0';
  in.SkipAtMost(present);
  // Only the sized form can end on an odd byte: the segment and size bytes, and a 16-bit port if
  // present, add up to an even number, so an odd address needs one more byte.
  if ((first & cip::port_segment::kExtendedLinkAddressSize) != 0 && size % 2 != 0) in.SkipAtMost(1);  // pad
  oa_WriteDisplayLine(0, "Port Number / Node Address", text);
  return in.Position();
}

// The electronic key segment: key segment type and format, then the five fields.
size_t ShowPortKey(const BYTE* data, size_t length) {
  // The segment type and format are read only to step over them; the formatter gets the five
  // fields that follow.
  ByteReader in(data, std::min(length, kPortKeyBytes));
  BYTE segment = 0, format = 0, major = 0, minor = 0;
  WORD vendor = 0, deviceType = 0, productCode = 0;
  in.U8(segment);
  in.U8(format);
  in.U16(vendor);
  in.U16(deviceType);
  in.U16(productCode);
  in.U8(major);
  in.U8(minor);
  char text[kLineChars];
  DWORD room = sizeof text;
  if (Oa_Format_ElectronicKey_Ex(text, &room, vendor, deviceType, productCode, major, minor) == 0) {
    const std::string all = text;
    // The formatted key can hold several lines, and each is written as a display line of its own.
    // An empty line in the middle is kept, while a newline at the very end adds none.
    for (size_t start = 0, end; start < all.size(); start = end + 1) {
      end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      oa_WriteDisplayText(0, all.substr(start, end - start));
    }
  }
  return in.Position();
}

}  // namespace

// The tests run from top to bottom and the first match decides. `used` may be null, and it is left
// untouched when the answer is false.
bool oa_DisplayOwnAttribute(WORD classId, WORD instance, WORD attribute, const BYTE* data, size_t length,
                            size_t* used) {
  size_t shown = 0;
  // Instance 0 is the class level and has to be settled first: attribute 9 of the port class is a
  // list of type and number pairs there, but an electronic key on an instance.
  if (instance == 0) {
    if (classId != kPortClass || attribute != 9) return false;
    shown = ShowPortInstanceInfo(data, length);
  } else if (classId == kClockClass && oa_IsClockDescriptionAttribute(attribute)) {
    shown = oa_DisplayClockDescriptionAttribute(attribute, data, length);
  } else if ((classId == kOwnDisplaysIOMapClass && attribute == 29) || (classId == kPortClass && attribute == 11)) {
    // This case also asks for property flags of 0; with other flags the attribute falls through to
    // the final false.
    shown = ShowPathList(classId, attribute, data, length);
  } else if (classId == kDownloadClass && instance == 1 && attribute == 26 &&
             oa_GetAttributeProperties(classId, 1, attribute) == 0) {
    shown = ShowDownloadState(data, length);
  } else if (classId == kOwnDisplaysConnectionClass && attribute == 19) {
    shown = ShowConnectionTimeouts(data, length);
  } else if ((classId == kPortClass && attribute == 3) || (classId == kInterfaceClass && attribute == 4)) {
    shown = ShowLinkPath(data, length);
  } else if (classId == kPortClass && attribute == 7) {
    shown = ShowNodeAddress(data, length);
  } else if (classId == kPortClass && attribute == 9) {
    shown = ShowPortKey(data, length);
  } else {
    return false;
  }
  if (used != nullptr) *used = shown;
  return true;
}
