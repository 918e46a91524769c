/*
 * Exercises the formatters that turn binary values into text, mostly through tables of cases run
 * by one shared check. A format word selects size, base and flags, and flag 0x1000 asks for
 * leading zeros up to the full width of the size. The specific formatters write digits only, while
 * the front doors pick one of them by base and may append a base letter. The answered length
 * leaves that letter out, so it can be shorter than the text in the buffer. Unsupported sizes
 * answer 0.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "cip/ValueFormatting.h"

namespace {

using Formatter = WORD (*)(char*, size_t, const void*, WORD);

// Lowest byte first, so 0x00CD in two bytes becomes CD 00. Bytes beyond the requested width are
// dropped.
std::vector<BYTE> LittleEndian(uint64_t value, size_t bytes) {
  std::vector<BYTE> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
  return out;
}

// Text and length are held separately because they differ when a base letter is appended: "cdh"
// goes with length 2.
struct ValueFormattingCase {
  const char* name;
  Formatter formatter;
  uint64_t value;
  WORD format;
  const char* text;  // the whole text written, letter included
  WORD length;       // the length answered
};

void Check(const ValueFormattingCase& c) {
  SCOPED_TRACE(c.name);
  // The value lies in a buffer of exactly its size code's width (8 bytes for the 64-bit codes).
  const WORD size = c.format & 0x0F;
  // Codes 4 and 14 both mean eight bytes; code 7, the single bit, takes one byte like code 1. The
  // exact width matters: a formatter that read more than its size code allows would run off the
  // end of the vector.
  const size_t bytes = size == 2 ? 2 : size == 3 ? 4 : size == 4 || size == 14 ? 8 : 1;
  const std::vector<BYTE> value = LittleEndian(c.value, bytes);
  char text[128];
  // The fill leaves no zero byte behind, so the comparison below depends on the formatter writing
  // its own terminator.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(c.formatter(text, sizeof text, value.data(), c.format), c.length);
  EXPECT_STREQ(text, c.text);
}

TEST(ValueFormatting, IntegersInEveryBase) {
  // Full width is the digit count of the largest value of the size: a byte takes 3 decimal, 2
  // hexadecimal, 8 binary or 3 octal digits. A minus sign comes on top, so the 16-bit -1 becomes
  // "-00001" with length 6. A single bit is padded like a whole byte. The 64-bit decimal cases use
  // size code 14, whereas hexadecimal uses 4.
  const ValueFormattingCase cases[] = {
      {"u8 full width", as_Format_UDecimal, 0x0A, 0x1011, "010", 3},
      {"u8", as_Format_UDecimal, 0x0A, 0x0011, "10", 2},
      {"u8 zero", as_Format_UDecimal, 0, 0x0011, "0", 1},
      {"u32 max", as_Format_UDecimal, 0xFFFFFFFF, 0x0013, "4294967295", 10},
      {"u64 full width", as_Format_UDecimal, 12345, 0x101E, "00000000000000012345", 20},
      {"u64 max", as_Format_UDecimal, ~0ull, 0x001E, "18446744073709551615", 20},
      {"single bit", as_Format_UDecimal, 0x03, 0x0017, "1", 1},
      {"s16 -1 full width", as_Format_SDecimal, 0xFFFF, 0x1212, "-00001", 6},
      {"s8 -5 full width", as_Format_SDecimal, 0xFB, 0x1211, "-005", 4},
      {"s8 min", as_Format_SDecimal, 0x80, 0x0211, "-128", 4},
      {"s32", as_Format_SDecimal, 0x80000000, 0x0213, "-2147483648", 11},
      {"s64 min", as_Format_SDecimal, 0x8000000000000000ull, 0x021E, "-9223372036854775808", 20},
      {"hex 16", as_FormatHexValue, 0x00CD, 0x0042, "cd", 2},
      {"hex 16 full width", as_FormatHexValue, 0x00CD, 0x1042, "00cd", 4},
      {"hex 8 small", as_FormatHexValue, 0x0F, 0x0041, "f", 1},
      {"hex 8 full width", as_FormatHexValue, 0x0F, 0x1041, "0f", 2},
      {"hex zero", as_FormatHexValue, 0, 0x0043, "0", 1},
      {"hex 64", as_FormatHexValue, 0x0000000100000000ull, 0x0044, "100000000", 9},
      {"hex 64 full width", as_FormatHexValue, 0xAB, 0x1044, "00000000000000ab", 16},
      {"hex bit full width", as_FormatHexValue, 1, 0x1047, "01", 2},
      {"binary 8", as_FormatBinary, 0x05, 0x0021, "101", 3},
      {"binary 8 full width", as_FormatBinary, 0x05, 0x1021, "00000101", 8},
      {"binary 16", as_FormatBinary, 0x0100, 0x0022, "100000000", 9},
      {"binary bit", as_FormatBinary, 1, 0x0027, "1", 1},
      {"binary bit full width", as_FormatBinary, 1, 0x1027, "00000001", 8},
      {"octal 8 full width", as_FormatOctal, 8, 0x1031, "010", 3},
      {"octal 16 full width", as_FormatOctal, 0xFFFF, 0x1032, "177777", 6},
      {"octal 32", as_FormatOctal, 0xFFFFFFFF, 0x0033, "37777777777", 11},
      {"octal 64", as_FormatOctal, ~0ull, 0x003E, "1777777777777777777777", 22},
      {"octal 64 full width", as_FormatOctal, 0x80000000ull << 1, 0x103E, "0000000000040000000000", 22},
      {"octal bit full width", as_FormatOctal, 1, 0x1037, "001", 3},
  };
  for (const ValueFormattingCase& c : cases) Check(c);
}

TEST(ValueFormatting, FrontDoorsAddTheBaseLetter) {
  // The two front doors differ. as_FormatValue pads byte-sized binary and octal and 16-bit
  // hexadecimal without flag 0x1000, but leaves decimal unpadded and without a letter.
  // as_FormatValueWithBase adds the letter to decimal too and pads none of these cases. For the
  // float 1.5, only as_FormatValueWithBase honours the exponent flag.
  const ValueFormattingCase cases[] = {
      {"hex with letter", as_FormatValueWithBase, 0x00CD, 0x0042, "cdh", 2},
      {"decimal with letter", as_FormatValueWithBase, 42, 0x0011, "42d", 2},
      {"signed with letter", as_FormatValueWithBase, 0xFE, 0x0211, "-2d", 2},
      {"octal with letter", as_FormatValueWithBase, 8, 0x0031, "10o", 2},
      {"binary with letter", as_FormatValueWithBase, 2, 0x0021, "10b", 2},
      {"flagged hex", as_FormatValueWithBase, 0x1F, 0x00C1, "1fh", 2},  // bit 0x80 is a flag
      {"no base", as_FormatValueWithBase, 1, 0x0001, "", 0},
      {"format binary", as_FormatValue, 0, 0x0021, "00000000b", 8},
      {"format binary bit", as_FormatValue, 1, 0x0027, "1b", 1},
      {"format hex", as_FormatValue, 0xCD, 0x0042, "00cdh", 4},
      {"format octal", as_FormatValue, 8, 0x0031, "010o", 3},
      {"format decimal", as_FormatValue, 10, 0x1011, "010", 3},
      {"format decimal no letter", as_FormatValue, 10, 0x0011, "10", 2},
      {"float ignores its flags", as_FormatValue, 0x3FC00000, 0x4063, "1.5", 3},
      {"float exponent flag", as_FormatValueWithBase, 0x3FC00000, 0x4063, "1.50000000e+000", 15},
  };
  for (const ValueFormattingCase& c : cases) Check(c);
}

TEST(ValueFormatting, DateTimeAndEPath) {
  // The value is seconds since 1970, followed in the text by the same number in hexadecimal: 86399
  // is the last second of the first day, 1517f. Unlike the base letters above, this 'h' is
  // included in the length.
  const ValueFormattingCase cases[] = {
      {"epoch", as_Format_DateTime, 0, 0x007E, "DT#1970-01-01-00:00:00.000000  0h", 33},
      {"leap day", as_Format_DateTime, 951782400 + 3661, 0x007E, "DT#2000-02-29-01:01:01.000000  38bb1a4dh", 40},
      {"through the front door", as_FormatValueWithBase, 86399, 0x007E, "DT#1970-01-01-23:59:59.000000  1517fh", 37},
  };
  for (const ValueFormattingCase& c : cases) Check(c);

  char text[700];
  // The first byte gives the path size in 16-bit words: 2 words make 4 bytes, plus the size byte
  // itself. Five bytes print as 5 * 2 digits and 4 spaces, 14 characters.
  const BYTE path[] = {0x02, 0x20, 0x06, 0x24, 0x01};
  EXPECT_EQ(as_Format_EPath(text, sizeof text, path, 0x00F1), 14);
  EXPECT_STREQ(text, "02 20 06 24 01");
  const BYTE padded[] = {0x01, 0x00, 0x91, 0x01};  // a pad byte after the size
  EXPECT_EQ(as_FormatValueWithBase(text, sizeof text, padded, 0x00F1), 11);
  EXPECT_STREQ(text, "01 00 91 01");
  // With size 0 only the size byte is printed; the zero after it is not shown as a pad.
  const BYTE empty[] = {0x00, 0x00};
  EXPECT_EQ(as_Format_EPath(text, sizeof text, empty, 0x00F1), 2);
  EXPECT_STREQ(text, "00");
  // The longest path stops at 512 characters.
  std::vector<BYTE> longest(1 + 2 * 255, 0x11);
  longest[0] = 0xFF;
  // Uncut, the 511 bytes would need 511 * 3 - 1 = 1532 characters. The buffer holds 700, so the
  // stop at 512 is the formatter's own limit.
  EXPECT_EQ(as_Format_EPath(text, sizeof text, longest.data(), 0x00F1), 512);
  EXPECT_EQ(std::strlen(text), 512u);

  TraceCapture trace;
  // Each formatter insists on its size code: 14 for the date and 1 for the path. Both messages
  // gather in one capture, in call order.
  EXPECT_EQ(as_Format_DateTime(text, sizeof text, path, 0x0074), 0);
  EXPECT_EQ(as_Format_EPath(text, sizeof text, path, 0x00F2), 0);
  EXPECT_EQ(trace.text(), "\r\nERROR in as_Format_DateTime()!\r\nERROR in as_Format_EPath()!");
}

TEST(ValueFormatting, UnsupportedDecimalSizesFail) {
  TraceCapture trace;
  char text[32];
  const uint64_t zero = 0, one = 1;
  // Decimal formatting refuses size code 4, although 14 works for the same eight bytes.
  EXPECT_EQ(as_Format_UDecimal(text, sizeof text, &zero, 0x0014), 0);
  EXPECT_EQ(trace.text(), "");  // a zero value fails quietly
  EXPECT_EQ(as_Format_SDecimal(text, sizeof text, &one, 0x0214), 0);
  EXPECT_EQ(trace.text(), "\r\nERROR in as_Format_SDecimal()!");
}

TEST(ValueFormatting, TextAndBoundedCopies) {
  char text[8];
  EXPECT_EQ(as_FormatText(text, sizeof text, "abc", 0x0051), 4);  // the terminator is counted
  EXPECT_STREQ(text, "abc");
  // Seven letters and the terminator fill the buffer, and the count of 8 includes the terminator.
  EXPECT_EQ(as_FormatText(text, sizeof text, "abcdefghij", 0x0051), 8);
  EXPECT_STREQ(text, "abcdefg");
  // A destination too small for the text keeps a terminated prefix.
  const uint32_t big = 4000000000u;
  char small[5] = "";
  // Here the terminator is not counted: five bytes of room hold "4000" and answer 4.
  EXPECT_EQ(as_Format_UDecimal(small, sizeof small, &big, 0x0013), 4);
  EXPECT_STREQ(small, "4000");
  char letter[3] = "";
  EXPECT_EQ(as_FormatValueWithBase(letter, sizeof letter, &big, 0x0043), 2);  // "ee6b2800" cut, no room for 'h'
  EXPECT_STREQ(letter, "ee");
}

TEST(ValueFormatting, StringElementCounts) {
  // Counts the elements needed for the text with its terminator, rounded up: "abcd" takes 5 bytes,
  // which is 5 one-byte, 3 two-byte or 2 four-byte elements. Size code 4 answers 0.
  EXPECT_EQ(as_GetStringElementCount("abcd", 1), 5);
  EXPECT_EQ(as_GetStringElementCount("abcd", 2), 3);
  EXPECT_EQ(as_GetStringElementCount("abc", 3), 1);
  EXPECT_EQ(as_GetStringElementCount("abcd", 3), 2);
  EXPECT_EQ(as_GetStringElementCount("abcd", 4), 0);
  EXPECT_EQ(as_GetStringElementCount("", 1), 1);
}

}  // namespace
