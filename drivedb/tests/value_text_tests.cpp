// The texts every parameter value is shown with, in the compare reports, the I/O differences and the engineering
// value reads: the stored 32 bits read as the parameter's data type, whatever the sign of the stored LONG.
#include <gtest/gtest.h>

#include <string>

#include "core/Text.h"
#include "core/ValueText.h"

namespace drivedb {
namespace {

// Fills only the fields the cases vary. The range counts as much as the type: type 1 with 0 to
// 65535 shows a stored -2 as 65534, while type 1 with -32768 to 32767 shows 0xFFFE as -2.
ParameterDef Parameter(LONG dataType, LONG minimum, ULONG maximum, LONG decimals = 0, const char16_t* units = u"") {
  ParameterDef parameter;
  parameter.dataType = dataType;
  parameter.minimum = minimum;
  parameter.maximum = maximum;
  parameter.decimals = decimals;
  parameter.units = units;
  return parameter;
}

TEST(ParameterValueText, ReadsTheStoredBitsAsTheParametersType) {
  struct Case {
    const char* what;
    ParameterDef parameter;
    // Signed like the stored value, so an upper-half unsigned number has to be cast or written as
    // a negative: 4000000000 is held here as -294967296.
    LONG stored;
    const char* shown;
  };
  // Fixed point only moves the decimal point: 1234 with one decimal gives 123.4, and -1 read as
  // unsigned 4294967295 with two gives 42949672.95. The REAL rows hold IEEE 754 single-precision
  // bits, so 0x3FC00000 is 1.5 and 0x42C80000 is 100, and the two decimals of that last row must
  // leave it unscaled.
  const Case cases[] = {
      {"unsigned 8 bits, top value", Parameter(0, 0, 255), 255, "255"},
      {"unsigned 8 bits stored sign-extended", Parameter(0, 0, 255), -1, "255"},
      {"signed 8 bits, negative", Parameter(0, -128, 127), -128, "-128"},
      {"signed 8 bits from its raw byte", Parameter(0, -128, 127), 0xFF, "-1"},
      {"unsigned 16 bits, top value", Parameter(1, 0, 65535), 65535, "65535"},
      {"unsigned 16 bits stored sign-extended", Parameter(1, 0, 65535), -2, "65534"},
      {"signed 16 bits, negative", Parameter(5, -32768, 32767), -32768, "-32768"},
      {"signed 16 bits from its raw word", Parameter(1, -32768, 32767), 0xFFFE, "-2"},
      {"unsigned 32 bits above the signed range", Parameter(15, 0, 4294967295u), static_cast<LONG>(4000000000u),
       "4000000000"},
      {"unsigned 32 bits, top value", Parameter(4, 0, 4294967295u), -1, "4294967295"},
      {"signed 32 bits, lowest value", Parameter(4, INT32_MIN, 2147483647), INT32_MIN, "-2147483648"},
      {"signed 32 bits, highest value", Parameter(4, INT32_MIN, 2147483647), INT32_MAX, "2147483647"},
      {"fixed point with units", Parameter(1, 0, 4000, 1, u"Hz"), 1234, "123.4 Hz"},
      {"fixed point below one", Parameter(1, 0, 5000, 2), 5, "0.05"},
      {"signed fixed point, negative", Parameter(5, -1000, 1000, 2), -5, "-0.05"},
      {"unsigned fixed point above the signed range", Parameter(15, 0, 4294967295u, 2), -1, "42949672.95"},
      {"REAL one and a half", Parameter(6, 0, 2147483647), 0x3FC00000, "1.5"},
      {"REAL negative tenth", Parameter(6, 0, 2147483647), static_cast<LONG>(0xBDCCCCCDu), "-0.1"},
      {"REAL zero", Parameter(6, 0, 2147483647), 0, "0"},
      {"REAL with units, decimals not applied", Parameter(6, 0, 2147483647, 2, u"rpm"), 0x42C80000, "100 rpm"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; the loop goes on after a mismatch, so one run reports
    // each wrong row.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8(ParameterValueText(c.parameter, c.stored)), c.shown);
  }
}

}  // namespace
}  // namespace drivedb
