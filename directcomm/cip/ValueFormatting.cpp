/*
 * Turns a raw value in memory into text as its format word directs. as_FormatValue and
 * as_FormatValueWithBase decode the base, FormatOfBase pairs it with a formatter and a letter, and
 * FormatWithLetter runs the formatter and appends the letter if there is room. The integer
 * formatters gather the bytes into a 64-bit number, build the digits in a std::string and leave
 * cutting and terminating to CopyOut. Nothing is kept between calls, so each result depends on the
 * arguments alone. An unsupported size or base ends in Fail, whose 0 also tells FormatWithLetter
 * to add no letter.
 */
#include "cip/ValueFormatting.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cip/DebugStop.h"
#include "cip/FloatText.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"
#include "cip/ValueFormat.h"

namespace {

constexpr WORD kSizeBit = 7;

WORD SizeCodeOf(WORD formatWord) { return formatWord & 0x0F; }
bool FullWidth(WORD formatWord) { return (formatWord & kFormatFullWidth) != 0; }

// Bytes the size codes of the integer formatters read.
size_t IntegerBytes(WORD sizeCode) {
  // Code 4 has a width here but no entry in DecimalDigits, so the radix formatters accept it while
  // the decimal ones refuse it. A 0 means the size is not supported, and callers test for it
  // before they read or shift.
  switch (sizeCode) {
    case 1: case 7: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: case 14: return 8;
    default: return 0;
  }
}

// Assembling the number byte by byte works at any alignment: the bytes 34 12 give 0x1234. `bytes`
// must not exceed 8, or the shift would pass the width of the result.
uint64_t ReadUnsigned(const void* value, size_t bytes) {
  const BYTE* p = static_cast<const BYTE*>(value);
  uint64_t result = 0;
  for (size_t i = 0; i < bytes; ++i) result |= static_cast<uint64_t>(p[i]) << (8 * i);
  return result;
}

// Flipping the sign bit and subtracting it again carries the sign into the upper bytes. For one
// byte, 0xFF becomes 0x7F - 0x80 = -1, while 0x7F becomes 0xFF - 0x80 = 127. `bytes` must be at
// least 1, since the shift count is 8 * bytes - 1.
int64_t SignExtend(uint64_t raw, size_t bytes) {
  if (bytes >= 8) return static_cast<int64_t>(raw);
  const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
  return static_cast<int64_t>((raw ^ sign) - sign);
}

// Copies as much of the text as fits with its terminator; answers the characters copied.
WORD CopyOut(char* destination, size_t destinationSize, const std::string& text) {
  if (destination == nullptr || destinationSize == 0) return 0;
  // One character of the room is kept back for the terminator, which is why a size of 0 has to be
  // turned away first: 0 - 1 would wrap to a huge count.
  const size_t count = std::min(text.size(), destinationSize - 1);
  std::memcpy(destination, text.data(), count);
  destination[count] = '\0';
  // A length beyond 16 bits is answered as 0xFFFF instead of wrapping to a small number.
  return static_cast<WORD>(std::min<size_t>(count, 0xFFFF));
}

// A formatter that cannot format leaves an empty text.
WORD Fail(char* destination, size_t destinationSize) {
  if (destination != nullptr && destinationSize != 0) destination[0] = '\0';
  return 0;
}

// The value in the base, in the fewest digits or with leading zeros up to `digits`.
std::string Digits(uint64_t value, unsigned base, size_t digits, bool fullWidth) {
  // Digits come out lowest first and are inserted at the front. The loop runs at least once, so 0
  // gives "0" and not an empty text. Padding only lengthens: 5 with three digits becomes "005",
  // and a longer number is left whole. The digit table limits the base to 16.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % base]);
    value /= base;
  } while (value != 0);
  if (fullWidth && text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// Digits of a full-width value per size code.
size_t DecimalDigits(WORD sizeCode) {
  // Each count is the length of the largest unsigned value of the width: 255, 65535, 4294967295
  // and 18446744073709551615. The 0 for other codes is what FormatDecimal takes as unsupported.
  switch (sizeCode) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 10;
    case 14: return 20;
    default: return 0;
  }
}

WORD FormatDecimal(char* destination, size_t destinationSize, const void* value, WORD formatWord, bool isSigned,
                   const char* errorText) {
  if (value == nullptr) return Fail(destination, destinationSize);
  const WORD sizeCode = SizeCodeOf(formatWord);
  // A single bit is handled before the digit table, which has no entry for it. Only bit 0 counts,
  // so a byte of 2 prints "0", and neither the sign nor the full-width flag has any effect.
  if (sizeCode == kSizeBit) {
    const bool bit = (*static_cast<const BYTE*>(value) & 1) != 0;
    return CopyOut(destination, destinationSize, bit ? "1" : "0");
  }
  const size_t digits = DecimalDigits(sizeCode);
  if (digits == 0) {
    as_DebugStop(kStepShowCalls);
    // At least one byte is read even for a code of unknown width, because the error line is
    // written only for a value that is not 0. The text is left empty in both cases.
    const size_t bytes = IntegerBytes(sizeCode);
    if (ReadUnsigned(value, bytes != 0 ? bytes : 1) != 0) as_OutputLine(errorText);
    return Fail(destination, destinationSize);
  }
  const size_t bytes = IntegerBytes(sizeCode);
  const uint64_t raw = ReadUnsigned(value, bytes);
  std::string text;
  if (isSigned) {
    const int64_t v = SignExtend(raw, bytes);
    // The negation is done in unsigned arithmetic because the lowest 64-bit value has no positive
    // counterpart; there 0 - 0x8000000000000000 gives the right magnitude, where a signed negation
    // would overflow.
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    // The sign is put before the padded digits and not counted among them: -5 in two bytes with
    // full width prints "-00005", six characters.
    text = (v < 0 ? "-" : "") + Digits(magnitude, 10, digits, FullWidth(formatWord));
  } else {
    text = Digits(raw, 10, digits, FullWidth(formatWord));
  }
  return CopyOut(destination, destinationSize, text);
}

// Binary, octal and hexadecimal: minimal digits, or all digits of the size with full width. A single bit
// prints its bit, with full width in the digit count of one byte.
WORD FormatRadix(char* destination, size_t destinationSize, const void* value, WORD formatWord, unsigned base,
                 unsigned bitsPerDigit) {
  const WORD sizeCode = SizeCodeOf(formatWord);
  const size_t bytes = IntegerBytes(sizeCode);
  if (value == nullptr || bytes == 0) return Fail(destination, destinationSize);
  uint64_t raw = ReadUnsigned(value, bytes);
  // The bit occupies a whole byte in memory, and its other seven bits must not reach the text.
  if (sizeCode == kSizeBit) raw &= 1;
  // Rounded up, since octal digits do not divide a byte evenly: 8 bits need (8 + 2) / 3 = 3 octal
  // digits, and 16 bits need 6. In hexadecimal 16 bits need (16 + 3) / 4 = 4.
  const size_t digits = (bytes * 8 + bitsPerDigit - 1) / bitsPerDigit;
  return CopyOut(destination, destinationSize, Digits(raw, base, digits, FullWidth(formatWord)));
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 1 March of year 0. With years starting in March the leap day falls at the end
  // of a year, so the month arithmetic below needs no leap-year case.
  days += 719468;
  // An era is 400 years, or 146097 days. The adjustment for negative days makes the division round
  // down, which keeps dayOfEra between 0 and 146096.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The three corrections take out the leap days before dividing by 365. For 1970-01-01 the
  // shifted day is 719468, so era is 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  // Month index 0 is March, so 10 and 11 are January and February of the next calendar year, hence
  // the extra year below. In the example, index 10 gives month 1 and the year 369 + 1600 + 1 =
  // 1970.
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

constexpr size_t kEPathTextLimit = 512;

}  // namespace

WORD as_Format_UDecimal(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  return FormatDecimal(destination, destinationSize, value, formatWord, false, "ERROR in as_Format_UDecimal()!");
}

WORD as_Format_SDecimal(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  return FormatDecimal(destination, destinationSize, value, formatWord, true, "ERROR in as_Format_SDecimal()!");
}

WORD as_FormatBinary(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  return FormatRadix(destination, destinationSize, value, formatWord, 2, 1);
}

WORD as_FormatHexValue(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  return FormatRadix(destination, destinationSize, value, formatWord, 16, 4);
}

WORD as_FormatOctal(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  return FormatRadix(destination, destinationSize, value, formatWord, 8, 3);
}

WORD as_FormatFloat(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  return CopyOut(destination, destinationSize, FormatFloatText(value, formatWord));
}

WORD as_Format_DateTime(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  if (value == nullptr) return Fail(destination, destinationSize);
  if (SizeCodeOf(formatWord) != 14) {
    as_OutputLine("ERROR in as_Format_DateTime()!");
    return Fail(destination, destinationSize);
  }
  // The count is read as unsigned, so no date before 1970 can result. 90061 seconds are day 1 and
  // second 3661, printed as "DT#1970-01-02-01:01:01.000000  15fcdh".
  const uint64_t seconds = ReadUnsigned(value, 8);
  const int64_t days = static_cast<int64_t>(seconds / 86400);
  const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  const std::string text = FormatText("DT#%4lld-%02u-%02u-%02u:%02u:%02u.%06d  %llxh", static_cast<long long>(year),
                                      month, day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, 0,
                                      static_cast<unsigned long long>(seconds));
  return CopyOut(destination, destinationSize, text);
}

WORD as_Format_EPath(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  if (value == nullptr) return Fail(destination, destinationSize);
  if (SizeCodeOf(formatWord) != 1) {
    as_OutputLine("ERROR in as_Format_EPath()!");
    return Fail(destination, destinationSize);
  }
  const BYTE* bytes = static_cast<const BYTE*>(value);
  const size_t words = bytes[0];
  // The size byte, the pad byte when there is one, then the path; reading stops with the text limit.
  const size_t padBytes = words != 0 && bytes[1] == 0 ? 1 : 0;
  // The size byte counts 16-bit words. The bytes 02 00 20 06 24 01 have a pad byte, so 1 + 1 + 2 *
  // 2 = 6 are shown; a size of 0 shows only itself, and the byte after it is not read.
  const size_t shown = 1 + padBytes + 2 * words;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Each round adds three characters, the last a blank that is dropped afterwards. The last round
  // allowed starts at 510 characters and ends at 513, which leaves exactly 512.
  for (size_t i = 0; i < shown && text.size() + 3 <= kEPathTextLimit + 1; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
    text += ' ';
  }
  if (!text.empty()) text.pop_back();
  return CopyOut(destination, destinationSize, text);
}

WORD as_FormatText(char* destination, size_t destinationSize, const void* value, WORD) {
  if (value == nullptr || destination == nullptr || destinationSize == 0) return Fail(destination, destinationSize);
  const char* text = static_cast<const char*>(value);
  // The search for the terminator stops at what the destination can hold, so a longer source is
  // not read beyond that point.
  const std::string copied(text, strnlen(text, destinationSize - 1));
  // Unlike the other formatters this one counts the terminator: "abc" answers 4. FormatWithLetter
  // does not use that count as a position, because text has an empty letter.
  return static_cast<WORD>(CopyOut(destination, destinationSize, copied) + 1);
}

namespace {

using Formatter = WORD (*)(char*, size_t, const void*, WORD);

struct BaseFormat {
  Formatter formatter;
  const char* letter;
};

// Expects the base as as_DecodeValueFormat gives it, with bit 0x80 already cleared where it is a
// flag. Only decimal looks at the signed flag; an unknown base yields a null formatter, which
// FormatWithLetter must test before calling.
BaseFormat FormatOfBase(WORD base, WORD formatWord) {
  switch (base) {
    case 0x10: return {(formatWord & kFormatSigned) != 0 ? as_Format_SDecimal : as_Format_UDecimal, "d"};
    case 0x20: return {as_FormatBinary, "b"};
    case 0x30: return {as_FormatOctal, "o"};
    case 0x40: return {as_FormatHexValue, "h"};
    case 0x50: return {as_FormatText, ""};
    case 0x60: return {as_FormatFloat, ""};
    case 0x70: return {as_Format_DateTime, ""};
    case 0xF0: return {as_Format_EPath, ""};
    default: return {nullptr, ""};
  }
}

// Formats and appends the letter when it fits; answers the length before the letter.
WORD FormatWithLetter(char* destination, size_t destinationSize, const void* value, WORD formatWord,
                      const BaseFormat& format) {
  if (format.formatter == nullptr) return Fail(destination, destinationSize);
  const WORD length = format.formatter(destination, destinationSize, value, formatWord);
  // Both the letter and a new terminator must fit. "ff" has length 2 and needs 4 bytes of room for
  // "ffh"; with 3 the digits stay as they are. A text that was cut fills its room and so gets no
  // letter.
  if (length != 0 && *format.letter != '\0' && destination != nullptr && length + 1u < destinationSize) {
    destination[length] = *format.letter;
    destination[length + 1] = '\0';
  }
  return length;
}

}  // namespace

WORD as_FormatValueWithBase(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  WORD base = 0;
  as_DecodeValueFormat(formatWord, nullptr, &base, nullptr);
  return FormatWithLetter(destination, destinationSize, value, formatWord, FormatOfBase(base, formatWord));
}

WORD as_FormatValue(char* destination, size_t destinationSize, const void* value, WORD formatWord) {
  WORD base = 0;
  as_DecodeValueFormat(formatWord, nullptr, &base, nullptr);
  BaseFormat format = FormatOfBase(base, formatWord);
  // The word is adjusted after the formatter was chosen, so the signed flag has already done its
  // work. A bit in binary prints "1b" unless the caller asked for full width, whereas in
  // hexadecimal it prints "01h".
  switch (base) {
    case 0x10: format.letter = ""; break;
    case 0x20:
      if (SizeCodeOf(formatWord) != kSizeBit) formatWord |= kFormatFullWidth;
      break;
    case 0x30:
    case 0x40: formatWord |= kFormatFullWidth; break;
    case 0x60: formatWord = static_cast<WORD>(base | SizeCodeOf(formatWord)); break;
    default: break;
  }
  return FormatWithLetter(destination, destinationSize, value, formatWord, format);
}

WORD as_GetStringElementCount(const char* text, WORD sizeCode) {
  const WORD elementBytes = as_BytesOfSizeCode(sizeCode);
  // An element size of 0 must be turned away before the division below.
  if (elementBytes == 0 || elementBytes == 8 || text == nullptr) return 0;
  const size_t withTerminator = std::strlen(text) + 1;
  // Rounds up to whole elements: "abc" takes 4 bytes with its terminator and fills 2 two-byte
  // elements, "abcd" takes 5 and needs 3.
  return static_cast<WORD>((withTerminator + elementBytes - 1) / elementBytes);
}
