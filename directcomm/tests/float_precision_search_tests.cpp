// Float display texts by the precision search (the fixed form's three lower precisions, the exponent form's
// four precisions with the step down), and the empty float text, which holds no number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TraceCapture.h"
#include "attributes/ConversionStatus.h"
#include "attributes/ValueParse.h"
#include "cip/FloatText.h"
#include "cip/ValueFormat.h"

namespace {

// The argument's type picks the width: Bits(0.1f) gives the 32 bits of a float, Bits(0.1) the 64
// of a double, so the f suffix in the tables matters.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

TEST(FloatPrecisionSearch, TextsOfThe32BitTable) {
  struct Case {
    uint32_t bits;
    const char* text;
  };
  // Between 2^29 and 2^30 floats lie 64 apart; 996776576 is 64 times 15574634, so the value holds
  // that integer exactly and its text must show all nine digits.
  const Case cases[] = {
      {Bits(996776576.0f), "996776576"},          // an integer above 2^24 keeps its own digits
      {Bits(1234567936.0f), "1234567936"},
      {Bits(16777216.0f), "16777216"},
      {Bits(3e-20f), "2.99999990e-020"},          // the two highest precisions print the same padded text
      {Bits(-3.97793777e-31f), "-3.97793777e-031"},
      {Bits(1e20f), "1.00000000e+020"},
      {Bits(0.1f), "0.1"},
  };
  for (const Case& c : cases) {
    const std::string text = FormatFloatText(&c.bits, 0x63);
    EXPECT_EQ(text, c.text) << std::hex << c.bits;
    uint32_t parsed = 0;
    AsConversionStatus status = 0;
    as_ParseFloatValue(&parsed, &status, text.c_str(), 3);
    EXPECT_EQ(parsed, c.bits) << text << " reads back to the same bits";
    // The C library reads the text as well, so an error shared by the formatter and the layer's
    // own parser cannot cancel itself out.
    EXPECT_EQ(Bits(std::strtof(text.c_str(), nullptr)), c.bits) << text;
  }
}

TEST(FloatPrecisionSearch, TextsOfThe64BitTable) {
  struct Case {
    uint64_t bits;
    const char* text;
  };
  const Case cases[] = {
      {Bits(1.0 / 3), "0.3333333333333333"},
      {Bits(std::ldexp(1.0, 60)), "1152921504606846976"},
      {Bits(1e300), "1.0000000000000000e+300"},
  };
  for (const Case& c : cases) {
    const std::string text = FormatFloatText(&c.bits, 0x64);
    EXPECT_EQ(text, c.text) << std::hex << c.bits;
    uint64_t parsed = 0;
    AsConversionStatus status = 0;
    as_ParseFloatValue(&parsed, &status, text.c_str(), 4);
    EXPECT_EQ(parsed, c.bits) << text << " reads back to the same bits";
  }
}

// Both entry points must report kConvExpecting. The value starts with all bits set so that the
// clearing shows, and the trace capture is made anew for each text.
TEST(FloatEmptyText, HoldsNoNumberLikeTheOtherTextsWithout) {
  for (WORD size : {WORD{3}, WORD{4}}) {
    for (const char* text : {"", "abc", "-", "."}) {
      TraceCapture trace;
      uint64_t value = ~0ull;
      AsConversionStatus status = 0;
      as_ParseFloatTraced(&value, &status, text, size);
      EXPECT_EQ(status, kConvExpecting) << '"' << text << "\" size " << size;
      // Size 3 is the 32-bit form, so only the low half of the value is compared.
      EXPECT_EQ(size == 3 ? value & 0xFFFFFFFFu : value, 0u) << '"' << text << "\" size " << size << ": cleared";
      EXPECT_EQ(trace.text(), "") << '"' << text << "\" size " << size;

      uint64_t target = ~0ull;
      // This call gets no status pointer, so its outcome is read from as_GetLastConversionStatus
      // straight afterwards; 0x60 | size gives the type codes 0x63 and 0x64.
      as_ParseValueText(&target, size == 3 ? 4 : 8, text, static_cast<WORD>(0x60 | size));
      EXPECT_EQ(as_GetLastConversionStatus(), kConvExpecting) << '"' << text << "\" size " << size;
    }
  }
}

}  // namespace
