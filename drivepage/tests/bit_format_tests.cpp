/*
 * Checks PowerOfTwo and FormatBits8 across their valid ranges and beyond them, with std::bitset as
 * the independent reference for the binary digits.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <climits>
#include <string>

#include "common/BitFormat.h"

namespace {

std::string Narrow(const CString& text) {
  std::string narrow;
  for (char16_t c : text.View()) narrow += static_cast<char>(c);
  return narrow;
}

TEST(BitFormatTest, PowerOfTwoIsTheShiftedBitWithinThirtyTwoBits) {
  for (unsigned n = 0; n < 32; ++n) EXPECT_EQ(PowerOfTwo(n), 1u << n) << n;
  EXPECT_EQ(PowerOfTwo(31), 0x80000000u);
  // Shifting a 32-bit value by 32 or more is undefined in C++, so the expected 0 is written out
  // instead of computed.
  for (unsigned n : {32u, 33u, 64u, UINT_MAX}) EXPECT_EQ(PowerOfTwo(n), 0u) << n;
}

TEST(BitFormatTest, ByteValuesGiveTheirBinaryDigitsHighestBitFirst) {
  for (int value = 0; value <= 255; ++value) {
    EXPECT_EQ(Narrow(FormatBits8(value)), std::bitset<8>(static_cast<unsigned>(value)).to_string()) << value;
  }
}

// Values are clamped, not masked: the low byte of 256 is 0, yet all ones are expected.
TEST(BitFormatTest, ValuesOutsideAByteSaturate) {
  struct Case {
    int value;
    const char* digits;
  };
  const Case cases[] = {{256, "11111111"}, {300, "11111111"}, {INT_MAX, "11111111"},
                        {-1, "00000000"},  {-256, "00000000"}, {INT_MIN, "00000000"}};
  for (const Case& c : cases) EXPECT_EQ(Narrow(FormatBits8(c.value)), c.digits) << c.value;
}

}  // namespace
