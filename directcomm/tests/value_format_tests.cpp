/*
 * Exercises the parsers that turn text into binary values under control of a format word. The low
 * four bits of that word select the size, the next four the base, and higher bits are flags. The
 * pointer-returning parsers answer null on an error, and the reason is then read through
 * as_GetLastConversionStatus. That status is shared and replaced by a later parse, so the tests
 * read it right after the call concerned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "TraceCapture.h"
#include "cip/ValueFormat.h"

namespace {

TEST(ValueFormat, DecodeSplitsSizeBaseAndFlags) {
  WORD size = 0, base = 0, flags = 0;
  EXPECT_EQ(as_DecodeValueFormat(0x0213, &size, &base, &flags), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(base, 0x10);
  EXPECT_EQ(flags, 0x0200);
  // 0xC0 without the 0x80 bit leaves base 0x40, and the answer 1 reports that the bit was set. For
  // 0xF0 the same bit belongs to the base, so the answer is 0.
  EXPECT_EQ(as_DecodeValueFormat(0x00C2, &size, &base, &flags), 1);  // hexadecimal with the 0x80 flag
  EXPECT_EQ(base, 0x40);
  EXPECT_EQ(as_DecodeValueFormat(0x01F1, &size, &base, &flags), 0);  // the byte-string base keeps its bit
  EXPECT_EQ(base, 0xF0);
  EXPECT_EQ(flags, 0x0100);
  EXPECT_EQ(as_DecodeValueFormat(0x00C2, nullptr, nullptr, nullptr), 1);
}

TEST(ValueFormat, FrontDoorPreparesTheTextForItsBase) {
  BYTE byte = 0xEE;
  const char* text = "0000";
  // The result points past the last character consumed, here the end of the text. Four digits fit
  // one byte because leading zeros carry no value.
  EXPECT_EQ(as_ParseHex(&byte, 1, text, 1), text + 4);
  EXPECT_EQ(byte, 0);
  EXPECT_NE(as_ParseOctal(&byte, 1, "00017", 1), nullptr);
  EXPECT_EQ(byte, 15);
  EXPECT_NE(as_ParseDecimal(&byte, 1, "-5", 1), nullptr);  // unsigned decimal: the sign is skipped
  EXPECT_EQ(byte, 5);
  uint32_t value = 0;
  // In 0x0213 the size code 3 means four bytes and flag 0x0200 makes the decimal signed, so the
  // minus sign counts here.
  EXPECT_NE(as_ParseValueText(&value, 4, "-70000", 0x0213), nullptr);
  EXPECT_EQ(static_cast<int32_t>(value), -70000);
  ULONGLONG wide = 0;
  EXPECT_NE(as_ParseValueText(&wide, 8, "000000000000000000000000001f", 0x44), nullptr);
  EXPECT_EQ(wide, 0x1Fu);
}

TEST(ValueFormat, BooleanAboveOneIsStoredAsOneWithAWarning) {
  TraceCapture trace;
  BYTE flag = 0;
  // Size code 7 is a single bit. An oversized value is a warning, not an error: the pointer is
  // still non-null and 1 is stored.
  EXPECT_NE(as_ParseDecimal(&flag, 1, "7", 7), nullptr);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(as_GetLastConversionStatus(), kConvTooLarge);
  EXPECT_EQ(trace.text(), "\r\nWarning: Number Too Large for 1 Bit Word - Using default value.");
  EXPECT_EQ(as_IsConversionWarning(0xEFFF), 1);
  EXPECT_EQ(as_IsConversionWarning(0xEFF4), 1);
  EXPECT_EQ(as_IsConversionWarning(0xEFF3), 0);
  EXPECT_EQ(as_IsConversionWarning(0xFFFE), 0);
  // A clean parse resets the status left by the warning.
  EXPECT_NE(as_ParseDecimal(&flag, 1, "0", 7), nullptr);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(as_GetLastConversionStatus(), kConvOk);
}

TEST(ValueFormat, ErrorsAnswerNullAndAreReported) {
  TraceCapture trace;
  BYTE byte = 0x42;
  EXPECT_EQ(as_ParseDecimal(&byte, 1, "4x", 1), nullptr);
  // A rejected text leaves the target as it was.
  EXPECT_EQ(byte, 0x42);
  EXPECT_EQ(as_GetLastConversionStatus(), kConvExpecting);
  EXPECT_EQ(trace.text(), "\r\nExpecting UNSIGNED DECIMAL.");
  trace.Clear();
  EXPECT_EQ(as_ParseDecimal(&byte, 1, "4", 5), nullptr);
  EXPECT_EQ(as_GetLastConversionStatus(), kConvUnknownSize);
  EXPECT_EQ(trace.text(), "\r\nUnknown Data Size.");
  EXPECT_EQ(as_ParseDecimal(&byte, 1, "4", 2), nullptr) << "a 16-bit value needs two bytes of room";
  EXPECT_EQ(as_GetLastConversionStatus(), kConvSizeNotSupported);
}

TEST(ValueFormat, ByteStrings) {
  BYTE target[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_NE(as_ParseValueText(target, sizeof target, "01 02 03", 0x01F1), nullptr);
  // The leading byte counts 16-bit words, not bytes: three bytes give 3 / 2 = 1, yet the third
  // byte is still stored.
  const BYTE expected[] = {1, 0x01, 0x02, 0x03};
  EXPECT_EQ(std::memcmp(target, expected, sizeof expected), 0);

  EXPECT_EQ(as_ParseByteString(target, sizeof target, "0a 0b 0c 0d 1", 0x01F1), kConvOk);
  const BYTE padded[] = {2, 0x0a, 0x0b, 0x0c, 0x0d, 0x10};  // a missing second digit counts as '0'
  EXPECT_EQ(std::memcmp(target, padded, sizeof padded), 0);

  // Room of eight less the count byte leaves seven, and 7 / 2 gives the count 3.
  EXPECT_EQ(as_ParseByteString(target, sizeof target, "01 02 03 04 05 06 07 08", 0x01F1), kConvValueOutOfRange);
  EXPECT_EQ(target[0], 3) << "seven bytes stored, no byte written past the room";
  EXPECT_EQ(as_ParseByteString(target, sizeof target, "0102", 0x01F1), kConvExpecting);
  EXPECT_EQ(as_GetLastConversionStatus(), kConvExpecting);
}

}  // namespace
