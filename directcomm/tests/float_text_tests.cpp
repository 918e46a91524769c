/*
 * Pins the exact texts FormatFloatText gives for chosen 32-bit and 64-bit values, then checks over
 * thousands of patterns that the texts read back to the same bits. Values travel as bit patterns:
 * FloatTextBits makes one from a literal, Text32 or Text64 adds the type code and form flags, and
 * the text is compared with a table or parsed again by CheckRoundTrip32 or CheckRoundTrip64.
 * Infinities and NaNs stay out of the round trips and are checked by kind and sign instead. The
 * locale test changes process-wide state and has to put it back.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "attributes/ValueParse.h"
#include "cip/FloatText.h"
#include "cip/ValueFormatting.h"

namespace {

constexpr WORD kFloat32 = 0x63;
constexpr WORD kFloat64 = 0x64;

// Copies the representation instead of converting the number, so -0.0f gives 0x80000000 and stays
// apart from 0.0f.
uint32_t FloatTextBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
uint64_t FloatTextBits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// The form flags share one word with the type code; without flags the formatter chooses between
// fixed and exponent form by the value.
std::string Text32(uint32_t bits, WORD flags = 0) { return FormatFloatText(&bits, kFloat32 | flags); }
std::string Text64(uint64_t bits, WORD flags = 0) { return FormatFloatText(&bits, kFloat64 | flags); }

TEST(FloatText, SpellingsOfThe32BitForms) {
  struct Case {
    uint32_t bits;
    WORD flags;
    const char* text;
  };
  // Among the NaNs, 0xFFC00000 (negative, with only the top fraction bit set) is spelled IND,
  // while 0xFFC00001 and the positive 0x7FC00000 are QNAN. The exponent form fills special names
  // with zeros to the eight places a number's fraction has: #INF0000 beside 50000000.
  const Case cases[] = {
      {FloatTextBits(1.5f), 0, "1.5"},
      {FloatTextBits(0.1f), 0, "0.1"},
      {FloatTextBits(1e20f), 0, "1.00000000e+020"},
      {FloatTextBits(1.5f), kFloatExponentForm, "1.50000000e+000"},
      {FloatTextBits(1.5f), kFloatFullPrecision, "1.50000000"},
      {FloatTextBits(-0.25f), 0, "-0.25"},
      {FloatTextBits(0.0f), 0, "0.0"},
      {FloatTextBits(-0.0f), 0, "-0.00000000e+000"},  // "0.0" would read back as another value
      {FloatTextBits(100.0f), 0, "100.0"},
      {FloatTextBits(12345.0f), 0, "12345.0"},
      {FloatTextBits(123456.0f), 0, "123456"},  // from 100,000 on the fixed form starts without fraction
      {FloatTextBits(123456.0f), kFloatFullPrecision, "123456.000"},
      {FloatTextBits(1e-5f), 0, "0.00001"},
      {FloatTextBits(1.2345678e-3f), 0, "1.23456784e-003"},  // ten fraction digits do not fit the fixed form
      {FloatTextBits(1e-10f), 0, "1.00000000e-010"},
      {FloatTextBits(2e10f), 0, "20000000000"},
      {FloatTextBits(-2e10f), 0, "-2.00000000e+010"},  // negative values of this size have always been shown so
      {FloatTextBits(-1e10f), 0, "-10000000000"},
      {FloatTextBits(1e13f), 0, "9999999827968"},  // the integer the value holds
      {FloatTextBits(1e15f), 0, "999999986991104"},
      {FloatTextBits(1e16f), 0, "1.00000000e+016"},  // longer than the 16-character display width
      {0x7F7FFFFFu, 0, "3.40282347e+038"},  // the precision search keeps the ninth digit here
      {0x00000001u, 0, "1.40129846e-045"},  // and for the smallest denormal
      {0x7FC00000u, 0, "1.#QNAN"},
      {0x7FC00000u, kFloatExponentForm, "1.#QNAN000e+000"},
      {0xFFC00001u, 0, "-1.#QNAN"},
      {0xFFC00001u, kFloatExponentForm, "-1.#QNAN000e+000"},
      {0x7F800001u, 0, "1.#QNAN"},  // a signalling NaN shows as the quiet NaN it becomes
      {0xFFC00000u, 0, "-1.#IND"},
      {0xFFC00000u, kFloatExponentForm, "-1.#IND0000e+000"},
      {0x7F800000u, 0, "1.$"},
      {0x7F800000u, kFloatExponentForm, "1.#INF0000e+000"},
      {0xFF800000u, 0, "-1.$"},
      {0xFF800000u, kFloatExponentForm, "-1.#INF0000e+000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text32(c.bits, c.flags), c.text) << std::hex << c.bits << " flags " << c.flags;
}

// A power of ten begins a decade: it takes the decade's integer digit, and the fraction one fewer, in both forms.
TEST(FloatText, PowersOfTenTakeTheirDecadesDigits32) {
  // Stops at 15 because 1e16f holds a 17-digit integer and changes to the exponent form.
  for (int e = 5; e <= 15; ++e) {  // from 100,000 on, the integer the value holds and no fraction
    const float power = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
    char held[32];
    // A float widens to double exactly, so %.0f prints the integer it holds: 1e13f gives
    // 9999999827968, not a one followed by zeros.
    std::snprintf(held, sizeof held, "%.0f", static_cast<double>(power));
    EXPECT_EQ(Text32(FloatTextBits(power)), held) << "1e" << e;
  }
  struct Case {
    float value;
    const char* text;
  };
  // Nine significant digits in all: 100.0f has three before the point and six after. At
  // 100000000.0f the integer part takes all nine, yet one fraction digit remains.
  const Case fullPrecision[] = {
      {1.0f, "1.00000000"},        {10.0f, "10.0000000"},       {100.0f, "100.000000"},
      {1000.0f, "1000.00000"},     {10000.0f, "10000.0000"},    {100000.0f, "100000.000"},
      {1000000.0f, "1000000.00"},  {10000000.0f, "10000000.0"}, {100000000.0f, "100000000.0"},
      {0.1f, "0.100000000"},
  };
  for (const Case& c : fullPrecision)
    EXPECT_EQ(Text32(FloatTextBits(c.value), kFloatFullPrecision), c.text) << c.value;
}

TEST(FloatText, SpellingsOfThe64BitAndRawForms) {
  struct Case {
    uint64_t bits;
    WORD flags;
    const char* text;
  };
  // Full precision means seventeen significant digits here: 123.456 has three before the point and
  // fourteen after. Unlike in the 32-bit table, a signalling NaN keeps a spelling of its own,
  // SNAN.
  const Case cases[] = {
      {FloatTextBits(0.1), 0, "0.1"},
      {FloatTextBits(1.0 / 3), 0, "0.3333333333333333"},
      {FloatTextBits(1e300), 0, "1.0000000000000000e+300"},
      {FloatTextBits(-1e-300), 0, "-1.0000000000000000e-300"},
      {FloatTextBits(1e15), 0, "1000000000000000"},
      {FloatTextBits(123.456), kFloatFullPrecision, "123.45600000000000"},
      // A power of ten begins a decade: its integer digits, and the fraction one fewer.
      {FloatTextBits(1.0), kFloatFullPrecision, "1.0000000000000000"},
      {FloatTextBits(1000.0), kFloatFullPrecision, "1000.0000000000000"},
      {FloatTextBits(4.9406564584124654e-324), 0, "4.9406564584124654e-324"},
      {0x7FF8000000000000ull, 0, "1.#QNAN"},
      {0x7FF8000000000000ull, kFloatExponentForm, "1.#QNAN0e+000"},
      {0x7FF0000000000001ull, 0, "1.#SNAN"},
      {0x7FF0000000000001ull, kFloatExponentForm, "1.#SNAN0e+000"},
      {0xFFF8000000000001ull, 0, "-1.#QNAN"},
      {0xFFF8000000000000ull, 0, "-1.#IND"},
      {0xFFF8000000000000ull, kFloatExponentForm, "-1.#IND0e+000"},
      {0x7FF0000000000000ull, 0, "1.$"},
      {0xFFF0000000000000ull, kFloatExponentForm, "-1.#INF0e+000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text64(c.bits, c.flags), c.text) << std::hex << c.bits << " flags " << c.flags;

  // The 16-bit form takes the low byte first, so 7F 3C shows as 3c7f, while the 8-bit form uses
  // just the first byte. Type code 0x65 gives an empty text.
  const BYTE raw[] = {0x7F, 0x3C};
  EXPECT_EQ(FormatFloatText(raw, 0x61), "8 Bit Float Value 7f");
  EXPECT_EQ(FormatFloatText(raw, 0x62), "16 Bit Float Value 3c7f");
  EXPECT_EQ(FormatFloatText(raw, 0x65), "");
}

// Significant digits of a numeric text: its mantissa without sign, point, leading or trailing zeros.
std::string SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // Exponent digits do not count: "1.50000000e+000" is gathered as 150000000 and ends as "15".
    if (c == 'e') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  const size_t first = digits.find_first_not_of('0');
  // The text of a zero has no other digit and counts as one; past this return the trimming below
  // is sure to find a nonzero digit.
  if (first == std::string::npos) return "0";
  digits.erase(0, first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// Checks one 32-bit pattern in the three forms: every text reads back to the same bits, with the C library
// and with the layer's own parser.
void CheckRoundTrip32(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  for (WORD flags : {WORD{0}, kFloatExponentForm, kFloatFullPrecision}) {
    const std::string text = Text32(bits, flags);
    SCOPED_TRACE(text);
    // Bits are compared, not floats, because 0.0f == -0.0f would hide a lost sign.
    EXPECT_EQ(FloatTextBits(std::strtof(text.c_str(), nullptr)), bits);
    uint32_t parsed = 0;
    AsConversionStatus status = 0;
    as_ParseFloatValue(&parsed, &status, text.c_str(), 3);
    EXPECT_EQ(parsed, bits);
    // The exponent form never shows more digits than the width's precision search offers.
    if (text.find('e') != std::string::npos && std::isdigit(static_cast<unsigned char>(text.back())))
      EXPECT_LE(SignificantDigits(text).size(), 9u);
  }
}

void CheckRoundTrip64(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  for (WORD flags : {WORD{0}, kFloatExponentForm, kFloatFullPrecision}) {
    const std::string text = Text64(bits, flags);
    SCOPED_TRACE(text);
    EXPECT_EQ(FloatTextBits(std::strtod(text.c_str(), nullptr)), bits);
    if (std::fpclassify(value) != FP_SUBNORMAL) {  // the layer's parser replaces 64-bit denormals on purpose
      uint64_t parsed = 0;
      AsConversionStatus status = 0;
      as_ParseFloatValue(&parsed, &status, text.c_str(), 4);
      EXPECT_EQ(parsed, bits);
    }
    if (text.find('e') != std::string::npos && std::isdigit(static_cast<unsigned char>(text.back())))
      EXPECT_LE(SignificantDigits(text).size(), 17u);
  }
}

TEST(FloatText, TextsReadBackToTheSameBits32) {
  std::vector<uint32_t> patterns = {
      0x00000001u, 0x00000002u, 0x00000003u, 0x0000FFFFu, 0x00400000u, 0x007FFFFFu,  // denormals
      0x00800000u, 0x7F7FFFFFu, 0x7F7FFFFEu, 0x3F800000u, 0x3F7FFFFFu, 0x3F800001u,
      0x80000001u, 0x807FFFFFu, 0xBF800000u, 0x00000000u, FloatTextBits(0.1f), FloatTextBits(1.0f / 3), FloatTextBits(3.14159265f),
      FloatTextBits(16777217.0f), FloatTextBits(9.999999e-10f), FloatTextBits(-1.0201e10f), FloatTextBits(-1.02e10f), FloatTextBits(99999.99f)};
  // 1e-45 rounds to the smallest denormal and 1e38 lies below the largest float, so adding 1 to
  // the bits gives the next larger finite value throughout.
  for (int e = -45; e <= 38; ++e) {  // powers of ten and their neighbours
    const float p = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
    patterns.push_back(FloatTextBits(p));
    patterns.push_back(FloatTextBits(p) + 1);
    patterns.push_back(FloatTextBits(-p));
  }
  uint32_t state = 12345;  // a fixed sequence of further patterns
  for (int i = 0; i < 3000; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so each run yields the same patterns.
    state = state * 1664525u + 1013904223u;
    // An exponent field of all ones marks infinities and NaNs. They are left out because strtof
    // would read "1.$" as 1, and the text of a NaN does not carry its payload.
    if ((state & 0x7F800000u) != 0x7F800000u) patterns.push_back(state);
  }
  for (uint32_t bits : patterns) CheckRoundTrip32(bits);
}

TEST(FloatText, TextsReadBackToTheSameBits64) {
  std::vector<uint64_t> patterns = {
      1, 2, 0x000FFFFFFFFFFFFFull, 0x0008000000000000ull,  // denormals
      0x0010000000000000ull, 0x7FEFFFFFFFFFFFFFull, 0x3FF0000000000000ull, 0x3FEFFFFFFFFFFFFFull,
      0x8000000000000001ull, FloatTextBits(0.1), FloatTextBits(1.0 / 3), FloatTextBits(2.0 / 3), FloatTextBits(5e-324), FloatTextBits(1.7976931348623157e308),
      FloatTextBits(9007199254740993.0), FloatTextBits(123456789012345678.0), FloatTextBits(0.000123456789)};
  // Steps through every seventh exponent, from the denormal 1e-323 up to 1e307.
  for (int e = -323; e <= 308; e += 7) {
    const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
    patterns.push_back(FloatTextBits(p));
    patterns.push_back(FloatTextBits(p) + 1);
    patterns.push_back(FloatTextBits(-p));
  }
  uint64_t state = 987654321;
  for (int i = 0; i < 3000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The same exclusion as for 32 bits, with the eleven exponent bits of a double.
    if ((state & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) patterns.push_back(state);
  }
  for (uint64_t bits : patterns) CheckRoundTrip64(bits);
}

TEST(FloatText, SpecialTextsReadBackAsTheirKind) {
  for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0xFFC00001u}) {
    for (WORD flags : {WORD{0}, kFloatExponentForm}) {
      const std::string text = Text32(bits, flags);
      float parsed = 0;
      AsConversionStatus status = 0;
      as_ParseFloatValue(&parsed, &status, text.c_str(), 3);
      float value;
      std::memcpy(&value, &bits, 4);
      // A NaN is unequal even to itself, so it is tested by kind; signbit then compares the sign,
      // which works for NaNs too.
      if (std::isnan(value)) {
        EXPECT_TRUE(std::isnan(parsed)) << text;
      } else {
        EXPECT_EQ(parsed, value) << text;
      }
      EXPECT_EQ(std::signbit(parsed), std::signbit(value)) << text;
    }
  }
}

TEST(FloatText, TextDoesNotFollowTheProcessLocale) {
  // Kept as a copy because a later setlocale call may overwrite the string this one returned.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // A failed setlocale leaves the locale as it was, so skipping here needs no restoring.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale installed";
  const std::string text = Text32(FloatTextBits(1.5f));
  const std::string exponent = Text64(FloatTextBits(2.5e-7), kFloatExponentForm);
  // Put back before the checks, since the locale belongs to the whole process and would otherwise
  // reach later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "1.5");
  EXPECT_EQ(exponent, "2.5000000000000000e-007");
}

TEST(FloatText, FormatterKeepsToItsDestination) {
  const uint32_t bits = FloatTextBits(3.25f);
  char text[4];
  // The result counts the characters stored, without the terminator: of "3.25" three fit into four
  // bytes. With room enough, all 15 of the exponent form are counted.
  EXPECT_EQ(as_FormatFloat(text, sizeof text, &bits, kFloat32), 3);
  EXPECT_STREQ(text, "3.2");  // cut, terminated
  char room[32];
  EXPECT_EQ(as_FormatFloat(room, sizeof room, &bits, kFloat32 | kFloatExponentForm), 15);
  EXPECT_STREQ(room, "3.25000000e+000");
}

}  // namespace
