// Reply data the reply display shows itself: raw data of data table and memory reads, instance lists, the
// create reply and the rung information.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "attributes/AttributeDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/ClassNames.h"
#include "cip/DebugStop.h"
#include "cip/FloatText.h"
#include "cip/Output.h"
#include "cip/ReplyDisplay.h"
#include "cip/ValueFormatting.h"

namespace {

constexpr WORD kReplyDataDisplaysMemoryClass = 114;
constexpr WORD kUserTemplateClass = 108;
constexpr WORD kReplyDataDisplaysChangeLogClass = 172;
constexpr WORD kHandleTypeFlag = 0x8000;
constexpr WORD kHandleType = 0x20C2;
constexpr WORD kBaseTypeMask = 0x0FFF;
constexpr size_t kSuppressAbove = 25;
constexpr size_t kReplyDataDisplaysLastColumn = 82;

struct RawType {
  size_t bytes = 0;
  WORD formatBase = 0;  // value-format base
  const char* text = nullptr;
};

// Maps a base type, already stripped of the type word's upper bits, to its element width and print
// form. For an unknown type it returns false and leaves `out` as it was; the caller must then
// stop, since a width of 0 would become a divisor in ShowSuppression.
bool LookUpRawType(WORD baseType, RawType* out) {
  constexpr WORD kHex = 0x40, kBinary = 0x20, kChars = 0x50, kFloat = 0x60;
  switch (baseType) {
    case 0xC1:
    case 0xC2: *out = {1, kHex, "INTEGER"}; return true;
    case 0xC3: *out = {2, kHex, "INTEGER"}; return true;
    case 0xC4: *out = {4, kHex, "INTEGER"}; return true;
    case 0xC5: *out = {8, kHex, "INTEGER"}; return true;
    case 0xCA: *out = {4, kFloat, "FLOAT"}; return true;
    case 0xCB: *out = {8, kFloat, "FLOAT"}; return true;
    case 0xD1: *out = {1, kBinary, "BINARY"}; return true;
    case 0xD2: *out = {2, kBinary, "BINARY"}; return true;
    case 0xD3: *out = {4, kBinary, "BINARY"}; return true;
    case 0x0F80: *out = {1, kChars, "ASCII"}; return true;
    default: return false;
  }
}

// The code is not the width itself: 1, 2, 4 and 8 bytes give 1, 2, 3 and 4.
WORD SizeCode(size_t bytes) {
  switch (bytes) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 4;
  }
}

// True when the data's whole run is suppressed (and the line written).
bool ShowSuppression(const BYTE* data, size_t length, size_t elementBytes) {
  const size_t count = length / elementBytes;
  // This limit counts bytes, the one further down counts elements. Seven 4-byte zeros make 28
  // bytes and are suppressed as 7 values, while seven equal non-zero ones are printed in full.
  if (length > kSuppressAbove && std::all_of(data, data + length, [](BYTE b) { return b == 0; })) {
    as_OutputLineF("  Display suppressed for %d data values of all 0.", static_cast<int>(count));
    return true;
  }
  // A repeated value other than 0 is suppressed from 26 elements on. Elements of 8 bytes do not
  // qualify, as the formats below hold only a 32-bit value, nor does data with an incomplete last
  // element.
  if (elementBytes > 4 || count <= kSuppressAbove || count * elementBytes != length) return false;
  for (size_t i = 1; i < count; ++i)
    if (std::memcmp(data, data + i * elementBytes, elementBytes) != 0) return false;
  ULONGLONG value = 0;
  ByteReader(data, elementBytes).Uint(value, elementBytes);
  const char* format = elementBytes == 1   ? "  Display suppressed for %d data values of all 0x%02x."
                       : elementBytes == 2 ? "  Display suppressed for %d data values of all 0x%04x."
                                           : "  Display suppressed for %d data values of all 0x%08x.";
  as_OutputLineF(format, static_cast<int>(count), static_cast<unsigned>(value));
  return true;
}

// Floats are right-aligned in 16 or 24 characters. The other kinds go through a format word made
// of size code and base: a 4-byte integer gives 3 | 0x40 = 0x43.
std::string ElementText(const BYTE* element, const RawType& type) {
  char text[160] = {};
  const WORD sizeCode = SizeCode(type.bytes);
  if (type.formatBase == 0x60) {
    const std::string value = FormatFloatText(element, sizeCode);
    const int width = type.bytes == 4 ? 16 : 24;
    std::snprintf(text, sizeof text, "%*s", width, value.c_str());
    return text;
  }
  BYTE value[9] = {};  // a character is formatted as a terminated text
  std::memcpy(value, element, type.bytes);
  WORD formatWord = static_cast<WORD>(sizeCode | type.formatBase);
  if (type.formatBase == 0x20) formatWord |= kFormatFullWidth;
  const WORD length = as_FormatValueWithBase(text, sizeof text, value, formatWord);
  text[std::min<size_t>(length, sizeof text - 1)] = '\0';
  return text;
}

std::string AddressText(DWORD address) {
  if (address == 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%08lx: ", static_cast<unsigned long>(address));
  return text;
}

}  // namespace

void cm_DisplayRawData(WORD classId, DWORD address, WORD typeWord, const BYTE* data, size_t length) {
  if (classId == kUserTemplateClass) {
    oa_DisplayUserTemplate(data, length, 0);
    return;
  }
  if (classId == kReplyDataDisplaysChangeLogClass) {
    as_DebugStop(kStepShowCalls);
    return;
  }
  // With the top bit set, the rest of the type word is ignored and the data is shown as single
  // bytes: 0x20C2 masked with 0x0FFF gives 0xC2, the 1-byte integer.
  if ((typeWord & kHandleTypeFlag) != 0) typeWord = kHandleType;
  RawType type;
  if (!LookUpRawType(typeWord & kBaseTypeMask, &type)) {
    as_DebugStop(kStepShowCalls);
    return;
  }
  if (data == nullptr) length = 0;
  as_OutputLine("");
  as_OutputLine("");
  const std::string bits = std::to_string(8 * type.bytes);
  as_OutputLineF(classId == kReplyDataDisplaysMemoryClass ? "            Physical User Memory Read of %s bit %s words."
                                         : "            Data Table Read of %s bit %s words.",
                 bits.c_str(), type.text);
  // The heading is already written, so empty or null data still leaves a heading with no values
  // below it.
  if (length == 0 || ShowSuppression(data, length, type.bytes)) return;
  std::string line = AddressText(address);
  bool lineHasValues = false;
  // An incomplete last element is not shown: 10 bytes of 4-byte elements give two values.
  for (size_t at = 0; at + type.bytes <= length; at += type.bytes) {
    const std::string value = ElementText(data + at, type);
    // The line is broken before the value that would pass column 82, counting the space in front
    // of it. A line without values is never broken, so no empty line arises. `address` already
    // belongs to the element at `at`, so the new prefix names the first value of the new line.
    if (lineHasValues && line.size() + 1 + value.size() > kReplyDataDisplaysLastColumn) {
      as_OutputLine(line.c_str());
      line = AddressText(address);
      lineHasValues = false;
    }
    if (lineHasValues) line += ' ';
    line += value;
    lineHasValues = true;
    if (address != 0) address += 4;
  }
  if (lineHasValues) as_OutputLine(line.c_str());
}

void cm_DisplayInstanceList(const DWORD* values, size_t count) {
  if (values == nullptr) count = 0;
  const DWORD largest = count != 0 ? *std::max_element(values, values + count) : 0;
  const size_t digits = std::to_string(largest).size();
  struct Columns {
    const char* format;
    size_t first, further;
  };
  // The largest value picks one layout for the whole list. If it is 250, its 3 digits select
  // 4-character columns, a first-line quota of 15 and 19 values on each further line. Above 5
  // digits the values are shown in hexadecimal.
  const Columns columns = digits <= 2   ? Columns{"%3d", 19, 26}
                          : digits == 3 ? Columns{"%4d", 15, 19}
                          : digits == 4 ? Columns{"%5d", 12, 15}
                          : digits == 5 ? Columns{"%6u", 9, 12}
                                        : Columns{" %08lx", 5, 8};
  size_t firstQuota = columns.first;
  char text[48];
  std::snprintf(text, sizeof text, "Instances List[%d]:", static_cast<int>(count));
  std::string line = text;
  if (count <= 99) {
    line += ' ';
    if (digits <= 2) {
      line += ' ';
      ++firstQuota;
    }
  }
  const size_t padTo = firstQuota == 9 ? 26 : firstQuota == 5 ? 27 : 0;
  if (line.size() < padTo) line.append(padTo - line.size(), ' ');
  const std::string furtherStart = count > 9999 ? "  " : count > 999 ? " " : "";
  // The first line holds one value fewer than its quota. For 5 instances with numbers up to 12 the
  // quota was raised from 19 to 20, which leaves room for 19 values after the heading.
  size_t room = firstQuota - 1;
  size_t onLine = 0;
  for (size_t i = 0; i < count; ++i) {
    // Breaking only when another value follows keeps a full last line from being followed by an
    // empty one. An empty list still gets its heading, from the output after the loop.
    if (onLine == room) {
      as_OutputLine(line.c_str());
      line = furtherStart;
      room = columns.further;
      onLine = 0;
    }
    if (digits > 5)
      std::snprintf(text, sizeof text, columns.format, static_cast<unsigned long>(values[i]));
    else
      std::snprintf(text, sizeof text, columns.format, static_cast<int>(values[i]));
    line += text;
    ++onLine;
  }
  as_OutputLine(line.c_str());
}

void cm_DisplayCreateReply(const BYTE* data, size_t length) {
  ByteReader in(data, length);
  DWORD instance = 0, address = 0, valueAddress = 0;
  if (!in.U32(instance)) return;
  as_OutputLineF("Instance Number  %d", static_cast<int>(instance));
  // Both addresses are optional. A 4-byte reply shows the instance alone, and an address of 0 is
  // passed over without hiding the value address after it.
  if (in.U32(address) && address != 0) as_OutputLineF("Address          %08lx", static_cast<unsigned long>(address));
  if (in.U32(valueAddress) && valueAddress != 0)
    as_OutputLineF("Value Address    %08lx", static_cast<unsigned long>(valueAddress));
}

void cm_DisplayRungInformation(const BYTE* data, size_t length) {
  constexpr size_t kMostEntries = 3;
  ByteReader in(data, length);
  WORD number = 0, offset = 0;
  DWORD rung = 0, count = 0;
  if (!in.U16(number) || !in.U32(rung) || !in.U16(offset)) return;
  as_OutputLineF("SOR Number %u   Rung UID %08xh   Rung Offset %u", static_cast<unsigned>(number),
                 static_cast<unsigned>(rung), static_cast<unsigned>(offset));
  struct Entry {
    WORD classId, instance;
    std::string name;
  };
  std::vector<Entry> entries;
  DWORD value = 0;
  // The count in the reply is only an upper bound: the loop also ends after 3 entries, at the end
  // of the data or at class 0. The upper half of a value is the class and the lower half the
  // instance, so 0x006C0005 is class 0x006C, instance 5.
  if (in.U32(count))
    while (entries.size() < std::min<size_t>(kMostEntries, count) && in.U32(value) && (value >> 16) != 0)
      entries.push_back({static_cast<WORD>(value >> 16), static_cast<WORD>(value), as_ClassNameOrNumber(value >> 16)});
  if (entries.empty()) return;
  size_t longest = 0;
  for (const Entry& entry : entries) longest = std::max(longest, entry.name.size());
  as_OutputLine("");
  // The 20 added to the longest name is the width of " - 0x%04x / %4d" with the four spaces after
  // it, which puts the last heading above the instance numbers. A change to the row format below
  // must change it too.
  as_OutputLineF("%-12s%-*s%s", "IOI Level", static_cast<int>(longest + 20), "Class  Object  Number",
                 "Instance Number");
  as_OutputLine("");
  int level = 1;
  for (const Entry& entry : entries) {
    char levelText[16];
    std::snprintf(levelText, sizeof levelText, "%4d", level++);
    as_OutputLineF("%-12s%-*s - 0x%04x / %4d    0x%04x / %5d", levelText, static_cast<int>(longest),
                   entry.name.c_str(), entry.classId, entry.classId, entry.instance, entry.instance);
  }
}
