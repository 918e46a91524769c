/*
 * Checks the conversions from text to binary values by running texts through them and comparing
 * the status, the stored bits and, in one test, the trace output. Targets are mostly prefilled
 * with a known pattern, so a refused text can be shown to leave its target alone and a narrow
 * write to stay narrow. Some tests change process-wide state, namely the TZ variable, the platform
 * clock or LC_NUMERIC, and put it back for the tests that follow. The last tests cover the status
 * texts, the radix and size codes and the byte helpers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <clocale>
#include <optional>
#include <string>

#include "TraceCapture.h"
#include "attributes/ValueParse.h"
#include "kpl/kpltest.h"

namespace {

// Format words (base bits and size code).
constexpr WORD kUDec = 0x10, kSDec = 0x210, kBin = 0x20, kOct = 0x30, kHex = 0x40, kText = 0x50;
// Every byte is the same, so the low 8, 16 or 32 bits show the pattern too. No stored value
// expected in the tables equals it at its width, which keeps "written" and "left alone" apart.
constexpr ULONGLONG kUntouched = 0xA5A5A5A5A5A5A5A5ull;

// One row of the integer table. The format holds just the base bits, as ParseAs adds the size
// code. In rows whose status stores nothing, the value is a filler that is not compared.
struct IntCase {
  const char* text;
  WORD format;
  int bits;
  AsConversionStatus status;
  ULONGLONG value;  // when stored, in `bits` bits
};

// Calls the parse function of the wanted width and returns only that many low bits, so stored and
// untouched results can be compared in the same way.
ULONGLONG ParseAs(const IntCase& c, AsConversionStatus& status) {
  ULONGLONG value = kUntouched;
  switch (c.bits) {
    // The parse writes one byte of an eight-byte variable. After "255" the low byte is 0xFF and
    // the other seven still hold the pattern, so the mask is needed before comparing. This relies
    // on a little-endian host.
    case 8: as_ParseValue8(&value, 8, &status, c.text, c.format | 1); return value & 0xFF;
    case 16: {
      // The 16-bit function takes a WORD and no room argument, so it gets a variable of its own,
      // prefilled with the low 16 bits of kUntouched to suit the caller's untouched check.
      WORD word = 0xA5A5;
      as_ParseValue16(&word, &status, c.text, c.format | 2);
      return word;
    }
    case 32: as_ParseValue32(&value, 8, &status, c.text, c.format | 3); return value & 0xFFFFFFFF;
    default: as_ParseValue64(&value, &status, c.text, c.format | 14); return value;
  }
}

TEST(IntegerParse, LimitsDefaultsAndWarnings) {
  // Out-of-range numbers store the nearest limit along with a warning: "300" gives 255 and "-129"
  // gives 0x80 in 8 bits. Decimal texts get a signed or unsigned warning, other radixes the plain
  // kConvTooLarge. The 64-bit unsigned rows differ by length: a 20-digit overflow is
  // kConvUnsignedTooLarge, but 21 digits give kConvTooLarge. A sign is accepted only with signed
  // decimal, and "0x" is no part of a hexadecimal text.
  const IntCase cases[] = {
      // 8 bits
      {"255", kUDec, 8, kConvOk, 255},
      {"300", kUDec, 8, kConvUnsignedTooLarge, 255},
      {"1000", kUDec, 8, kConvUnsignedTooLarge, 255},  // longer than 3 characters
      {"-129", kSDec, 8, kConvSignedTooSmall, 0x80},
      {"-128", kSDec, 8, kConvOk, 0x80},
      {"127", kSDec, 8, kConvOk, 0x7F},
      {"+5", kSDec, 8, kConvOk, 5},
      {"128", kSDec, 8, kConvSignedTooLarge, 0x7F},
      {"12345", kSDec, 8, kConvSignedTooLarge, 0x7F},   // by the length check
      {"-12345", kSDec, 8, kConvSignedTooSmall, 0x80},
      {"777", kOct, 8, kConvTooLarge, 0xFF},
      {"377", kOct, 8, kConvOk, 0xFF},
      {"ff", kHex, 8, kConvOk, 0xFF},
      {"Ab", kHex, 8, kConvOk, 0xAB},
      {"fff", kHex, 8, kConvTooLarge, 0xFF},
      {"101", kBin, 8, kConvOk, 5},
      {"111111111", kBin, 8, kConvTooLarge, 0xFF},
      // 16 bits
      {"65535", kUDec, 16, kConvOk, 0xFFFF},
      {"65536", kUDec, 16, kConvUnsignedTooLarge, 0xFFFF},
      {"-32768", kSDec, 16, kConvOk, 0x8000},
      {"32768", kSDec, 16, kConvSignedTooLarge, 0x7FFF},
      {"-32769", kSDec, 16, kConvSignedTooSmall, 0x8000},
      {"177777", kOct, 16, kConvOk, 0xFFFF},
      // 32 bits
      {"4294967295", kUDec, 32, kConvOk, 0xFFFFFFFF},
      {"4294967296", kUDec, 32, kConvUnsignedTooLarge, 0xFFFFFFFF},
      {"9999999999", kUDec, 32, kConvUnsignedTooLarge, 0xFFFFFFFF},
      {"-2147483648", kSDec, 32, kConvOk, 0x80000000},
      {"-2147483649", kSDec, 32, kConvSignedTooSmall, 0x80000000},
      {"2147483648", kSDec, 32, kConvSignedTooLarge, 0x7FFFFFFF},
      {"-9999999999", kSDec, 32, kConvSignedTooSmall, 0x80000000},
      {"DEADbeef", kHex, 32, kConvOk, 0xDEADBEEF},
      {"fffffffff", kHex, 32, kConvTooLarge, 0xFFFFFFFF},
      {"37777777777", kOct, 32, kConvOk, 0xFFFFFFFF},
      {"40000000000", kOct, 32, kConvTooLarge, 0xFFFFFFFF},
      // 64 bits
      {"18446744073709551615", kUDec, 64, kConvOk, ~0ull},
      {"18446744073709551616", kUDec, 64, kConvUnsignedTooLarge, ~0ull},
      {"123456789012345678901", kUDec, 64, kConvTooLarge, ~0ull},
      {"-9223372036854775808", kSDec, 64, kConvOk, 0x8000000000000000ull},
      {"-9223372036854775809", kSDec, 64, kConvSignedTooSmall, 0x8000000000000000ull},
      {"9223372036854775808", kSDec, 64, kConvSignedTooLarge, 0x7FFFFFFFFFFFFFFFull},
      {"0123456789abcdef", kHex, 64, kConvOk, 0x0123456789ABCDEFull},
      {"10123456789abcdef", kHex, 64, kConvTooLarge, ~0ull},
      {"1777777777777777777777", kOct, 64, kConvOk, ~0ull},
      {"2000000000000000000000", kOct, 64, kConvTooLarge, ~0ull},
      {"777777777777", kOct, 64, kConvOk, 68719476735ull},
      {"100000000000000000000000000000000", kBin, 64, kConvOk, 1ull << 32},
      // errors: the value stays as it was
      {"12a", kUDec, 8, kConvExpecting, 0},
      {"-5", kUDec, 8, kConvExpecting, 0},
      {"+5", kUDec, 16, kConvExpecting, 0},
      {"", kUDec, 8, kConvExpecting, 0},
      {"-", kSDec, 32, kConvExpecting, 0},
      {"1-2", kSDec, 32, kConvExpecting, 0},
      {" 1", kUDec, 32, kConvExpecting, 0},
      {"8", kOct, 8, kConvExpecting, 0},
      {"2", kBin, 16, kConvExpecting, 0},
      {"0x10", kHex, 32, kConvExpecting, 0},
      {"12", 0x80, 8, kConvUnknownRadix, 0},
      {"12", 0x60, 16, kConvSizeNotSupported, 0},  // no 16-bit floating point
  };
  for (const IntCase& c : cases) {
    // A value that none of the rows expects, so a parse that forgets to set the status fails the
    // comparison.
    AsConversionStatus status = 0x1234;
    const ULONGLONG value = ParseAs(c, status);
    EXPECT_EQ(status, c.status) << '"' << c.text << "\" " << c.bits << " bits, format 0x" << std::hex << c.format;
    // The expected status picks the check. For a refused 8-bit text the mask is (1 << 8) - 1, so
    // 0xA5 must come back. 64 bits are handled apart because shifting a 64-bit value by 64 is
    // undefined in C++.
    if (IsConversionStored(c.status))
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    else
      EXPECT_EQ(value, c.bits == 64 ? kUntouched : kUntouched & ((1ull << c.bits) - 1)) << '"' << c.text << '"';
  }
}

// The returned pointer is the first character not consumed. For "12x4" that is the x at index 2,
// and for "42" it is the terminator, also at index 2, so the status is needed to tell the two
// outcomes apart.
TEST(IntegerParse, AnswersThePositionWhereItStopped) {
  AsConversionStatus status;
  BYTE value = 0;
  const char* text = "12x4";
  EXPECT_EQ(as_ParseValue8(&value, 1, &status, text, kUDec | 1), text + 2);
  EXPECT_EQ(status, kConvExpecting);
  text = "42";
  EXPECT_EQ(as_ParseValue8(&value, 1, &status, text, kUDec | 1), text + 2);
  EXPECT_EQ(value, 42);
}

TEST(IntegerParse, TextRadixCopiesWhatFits) {
  // Four bytes hold "abc" with its terminator exactly. "abcd" would need five, so it is reported
  // as out of range and the buffer still ends in a terminator.
  char value[4] = {'x', 'x', 'x', 'x'};
  AsConversionStatus status;
  as_ParseValue8(value, sizeof value, &status, "abc", kText | 1);
  EXPECT_EQ(status, kConvOk);
  EXPECT_STREQ(value, "abc");
  as_ParseValue8(value, sizeof value, &status, "abcd", kText | 1);
  EXPECT_EQ(status, kConvValueOutOfRange);
  EXPECT_STREQ(value, "abc");
  // "ab" needs three bytes with its terminator and a WORD has two, hence out of range. The 64-bit
  // parse below refuses the text radix by its size instead.
  WORD word = 0;
  as_ParseValue16(&word, &status, "ab", kText | 2);
  EXPECT_EQ(status, kConvValueOutOfRange);
  ULONGLONG wide = 0;
  as_ParseValue64(&wide, &status, "ab", kText | 14);
  EXPECT_EQ(status, kConvSizeNotSupported);
}

TEST(IntegerParse, NarrowValueRoomIsRespected) {
  uint16_t value = 0x5A5A;
  AsConversionStatus status;
  // The second argument is the room in bytes. A 32-bit result needs four and only two are offered,
  // so the parse must refuse before writing, or it would run past the variable.
  as_ParseValue32(&value, sizeof value, &status, "7", kUDec | 3);
  EXPECT_EQ(status, kConvSizeNotSupported);
  EXPECT_EQ(value, 0x5A5A);
}

// One row of the float table, where size 3 means 32 bits and size 4 means 64. Results are compared
// as raw bits because a NaN never equals itself and its payload matters here. Unlike in IntCase,
// the bits are checked for every status.
struct FloatCase {
  const char* text;
  WORD size;
  AsConversionStatus status;
  uint64_t bits;
};

TEST(FloatParse, SpecialsClampsAndDenormals) {
  // The limits differ by size. As a float, 1e-50 becomes the smallest denormal, 0x00000001, while
  // 2e-39 fits a denormal and is kept. As a double, both 1e-400 and the denormal 1e-310 are
  // replaced by the smallest normal number, 0x0010000000000000. Large negatives such as -1e39
  // count as too small and store the lowest finite value. A signalling NaN keeps its own pattern
  // only in 64 bits; in 32 bits it is stored like the quiet one.
  const FloatCase cases[] = {
      {"1.5", 3, kConvOk, 0x3FC00000},
      {"-0.1", 4, kConvOk, 0xBFB999999999999Aull},
      {"0", 3, kConvOk, 0},
      {"3.4028235e+38", 3, kConvOk, 0x7F7FFFFF},
      {"1.#QNAN", 3, kConvFloatNan, 0x7FC00001},
      {"1.#QNAN", 4, kConvFloatNan, 0x7FF8000000000001ull},
      {"nan", 3, kConvFloatNan, 0x7FC00001},
      {"inf", 3, kConvFloatInfinity, 0x7F800000},
      {"INF", 4, kConvFloatInfinity, 0x7FF0000000000000ull},
      {"1.#INF", 3, kConvFloatInfinity, 0x7F800000},
      {"1.$", 3, kConvFloatInfinity, 0x7F800000},
      {"-inf", 3, kConvFloatNegativeInfinity, 0xFF800000},
      {"-1.$", 4, kConvFloatNegativeInfinity, 0xFFF0000000000000ull},
      {"nan(snan)", 4, kConvFloatNan, 0x7FF0000000000001ull},
      {"1.#SNAN", 3, kConvFloatNan, 0x7FC00001},
      {"-nan", 3, kConvFloatNegativeNan, 0xFFC00001},
      {"-1.#QNAN", 4, kConvFloatNegativeNan, 0xFFF8000000000001ull},
      {"-1.#SNAN", 3, kConvFloatNegativeNan, 0xFFC00001},
      {"-nan(snan)", 4, kConvFloatNegativeNan, 0xFFF0000000000001ull},
      {"-nan(ind)", 3, kConvFloatNegativeIndefinite, 0xFFC00000},
      {"-1.#IND", 4, kConvFloatNegativeIndefinite, 0xFFF8000000000000ull},
      {"1e-50", 3, kConvFloatDenormalized, 0x00000001},
      {"-1e-50", 3, kConvFloatDenormalized, 0x80000001},
      {"2e-39", 3, kConvOk, 0x0015C730u},  // a denormal the float can hold is kept
      {"1e-400", 3, kConvFloatTooSmall, 0x00000001},
      {"1e-400", 4, kConvFloatTooSmall, 0x0010000000000000ull},
      {"-1e-400", 4, kConvFloatTooSmall, 0x8010000000000000ull},
      {"1e-310", 4, kConvFloatTooSmall, 0x0010000000000000ull},
      {"1e39", 3, kConvFloatTooLarge, 0x7F7FFFFF},
      {"-1e39", 3, kConvFloatTooSmall, 0xFF7FFFFF},
      {"1e309", 4, kConvFloatTooLarge, 0x7FEFFFFFFFFFFFFFull},
      {"-1e309", 4, kConvFloatTooSmall, 0xFFEFFFFFFFFFFFFFull},
      {"abc", 3, kConvExpecting, 0},  // cleared, not read as a number
  };
  for (const FloatCase& c : cases) {
    uint64_t value = kUntouched;
    AsConversionStatus status = 0x1234;
    as_ParseFloatValue(&value, &status, c.text, c.size);
    EXPECT_EQ(status, c.status) << '"' << c.text << "\" size " << c.size;
    // A 32-bit result fills the low four bytes on a little-endian host. The upper half is left out
    // here and checked separately below against the prefilled pattern.
    const uint64_t stored = c.size == 3 ? (value & 0xFFFFFFFF) : value;
    EXPECT_EQ(stored, c.bits) << '"' << c.text << "\" size " << c.size << std::hex << " got 0x" << stored;
    if (c.size == 3) {
      EXPECT_EQ(value >> 32, kUntouched >> 32) << "a 32-bit parse writes 4 bytes";
    }
  }
}

// These refusals share kConvExpecting with the "abc" row above but differ in effect: there the
// value is cleared to 0, here it is not written at all.
TEST(FloatParse, BlankLedTextAndUnknownSizesAreRefusedUntouched) {
  uint64_t value = kUntouched;
  AsConversionStatus status;
  as_ParseFloatValue(&value, &status, " 1.5", 3);
  EXPECT_EQ(status, kConvExpecting);
  EXPECT_EQ(value, kUntouched);
  as_ParseFloatValue(&value, &status, "1.5", 2);
  EXPECT_EQ(status, kConvExpecting);
  EXPECT_EQ(value, kUntouched);
}

// Values that get replaced yield two lines, the pattern before and the one after: 1e39 overflows
// to infinity, 7f80 0000, and becomes the largest float, 7f7f ffff. A denormal that is kept yields
// a single caution line. The comparison is exact, so padding and the three-digit exponent are part
// of the expected format.
TEST(FloatParse, TracedParseWritesTheWarningAndTheReplacement) {
  TraceCapture trace;
  float value;
  AsConversionStatus status;
  as_ParseFloatTraced(&value, &status, "1e39", 3);
  EXPECT_EQ(trace.text(),
            "\r\nWARNING: 32 bit FP Overflow **  1e39            -->  7f80 0000"
            "\r\n         changing value to  **  3.4028235e+038  -->  7f7f ffff");
  // The captured text is compared whole, so the lines of the preceding parse have to go first.
  trace.Clear();
  as_ParseFloatTraced(&value, &status, "2e-39", 3);
  EXPECT_EQ(trace.text(), "\r\nCAUTION: 32 bit FP denormalized **  2e-39  -->  0015 c730");
  trace.Clear();
  double wide;
  as_ParseFloatTraced(&wide, &status, "-1e-400", 4);
  EXPECT_EQ(trace.text(),
            "\r\nWARNING: 64 bit FP Underflow **  -1e-400                   -->  80000000 00000000"
            "\r\n         changing value to   **  -2.2250738585072014e-308  -->  80100000 00000000");
  trace.Clear();
  as_ParseFloatValue(&value, &status, "1e39", 3);
  EXPECT_EQ(trace.text(), "") << "the plain parse writes nothing";
}

TEST(FloatParse, ReadsTheDecimalPointWhateverTheLocale) {
  // The C conversion of the host would follow LC_NUMERIC; the layer's texts always use '.'.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the string it returned earlier, so the name is copied
  // before the locale changes.
  std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale installed";
  double value = 0;
  AsConversionStatus status;
  as_ParseFloatValue(&value, &status, "2.5", 4);
  // Restored before the expectations, so that the rest of the process is back in its former locale
  // whatever they find.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(status, kConvOk);
  EXPECT_EQ(value, 2.5);
}

// Builds the date text from UTC fields, so the result does not depend on TZ. The fraction is
// always zero, and the seconds follow again in hexadecimal after two blanks; a negative time
// appears there in two's complement.
std::string FormatDateTime(time_t seconds) {
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  char text[80];
  std::snprintf(text, sizeof text, "DT#%4d-%02d-%02d-%02d:%02d:%02d.%06d  %llxh", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, 0,
                static_cast<unsigned long long>(seconds));
  return text;
}

// Keeps the tests that change TZ from affecting others. An optional holds the old value, because
// an unset variable and an empty one must be restored differently.
class DateTimeParse : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  }
  void TearDown() override {
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps its own copy of the zone data, so changing the variable is not enough
    // until tzset reads it again.
    tzset();
  }
  // Parses with base bits 0x70 and size code 14, the 64-bit date form. A wrong status is recorded
  // as a failure but does not stop the test, and the value is returned in either case.
  static ULONGLONG Parse(const char* text, AsConversionStatus expected = kConvOk) {
    ULONGLONG value = kUntouched;
    AsConversionStatus status = 0x1234;
    as_ParseValue64(&value, &status, text, 0x7E);
    EXPECT_EQ(status, expected) << text;
    return value;
  }

 private:
  std::optional<std::string> savedTz_;
};

TEST_F(DateTimeParse, FormattedTextsReadBackToTheSameSecondsInAnyTimeZone) {
  // Covers the epoch, the last second of its day, a leap day in a century year, the last second of
  // 2099, which exceeds a signed 32-bit count, and a time in 1969, which is negative.
  const time_t samples[] = {0, 1, 86399, 951782400 /* 29 Feb 2000 */, 1583060340, 4102444799, -14182940};
  // One zone at UTC, one west and one east of it, the latter two with daylight saving. A parse
  // that took the fields as local time would be off by five hours, 18000 seconds, in EST5EDT
  // winter.
  for (const char* zone : {"UTC0", "EST5EDT", "NZST-12NZDT"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (time_t seconds : samples) {
      const std::string text = FormatDateTime(seconds);
      EXPECT_EQ(static_cast<LONGLONG>(Parse(text.c_str())), seconds) << text << " in " << zone;
    }
  }
  EXPECT_EQ(FormatDateTime(0), "DT#1970-01-01-00:00:00.000000  0h");
}

TEST_F(DateTimeParse, FieldsAreClampedAndTheDayNormalised) {
  // Minute 61 is limited to 59, but day 30 is within 1 to 31 and passes; February 2020 has 29
  // days, so it rolls over to 1 March. In the next text every field after the year is limited (13
  // to 12, 40 to 31, 25 to 23, 70 to 59) and the fraction is dropped.
  EXPECT_EQ(Parse("DT#2020-02-30-10:61:00"), 1583060340u);  // 1 March 2020 10:59:00
  EXPECT_EQ(Parse("DT#2021-13-40-25:70:70.5"), 1640995199u);  // 31 December 2021 23:59:59
}

TEST_F(DateTimeParse, MissingFieldsComeFromThePlatformClock) {
  // A fixed clock makes the filled-in fields predictable. "DT#10:30" keeps the date and the 9
  // seconds, giving 10:30:09, which is 12120 seconds after the set time.
  kpl::test::Clock::useManual(1714979289000);  // 6 May 2024 07:08:09 UTC
  EXPECT_EQ(Parse("DT#10:30"), 1714991409u);    // today at 10:30, the current second
  EXPECT_EQ(Parse("DT#2019"), 1557126489u);     // 6 May 2019, the current time of day
  // 6 February 2019 07:08:09: the day and the time of day come from the clock.
  EXPECT_EQ(Parse("DT#2019-02"), 1549436889u);
  EXPECT_EQ(Parse("DT#"), 1714979289u);
  // The manual clock would otherwise stay in force for later tests.
  kpl::test::Clock::useReal();
}

// Empty text means 0, and text without the DT# prefix is read as hexadecimal seconds. "5zz" starts
// with a valid digit but is still refused, so the whole text has to be hexadecimal.
TEST_F(DateTimeParse, OtherForms) {
  EXPECT_EQ(Parse(""), 0u);
  EXPECT_EQ(Parse("5f5e1000"), 0x5f5e1000u);
  Parse("xyz", kConvValueOutOfRange);
  Parse("5zz", kConvValueOutOfRange);
}

struct StatusTextCase {
  AsConversionStatus status;
  WORD sizeCode;
  WORD baseBits;
  const char* text;
};

TEST(ConversionStatus, TextsNameTheWidthAndRadix) {
  // Warnings name the width from the size code, so code 7 reads as 1 Bit and code 14 as 64 Bit.
  // kConvExpecting names the radix from the base bits instead, where 0x200 turns unsigned decimal
  // into signed. A status with no text of its own is shown in hexadecimal.
  const StatusTextCase cases[] = {
      {kConvOk, 1, 0x10, ""},
      {kConvUnsignedTooLarge, 1, 0x10, "Warning: Number Too Large for 8 Bit UNSIGNED Word - Using default value."},
      {kConvTooLarge, 7, 0x10, "Warning: Number Too Large for 1 Bit Word - Using default value."},
      {kConvSignedTooSmall, 14, 0x210, "Warning: Number Too Small for 64 Bit SIGNED Word - Using default value."},
      {kConvFloatDenormalized, 3, 0x60, "Warning: FP Number denormalized for 32 Bit Word."},
      {kConvFloatNan, 4, 0x60, "Warning: 64 Bit FLOAT NAN (Not-A-Number)."},
      {kConvExpecting, 2, 0x10, "Expecting UNSIGNED DECIMAL."},
      {kConvExpecting, 2, 0x210, "Expecting SIGNED DECIMAL."},
      {kConvExpecting, 2, 0x90, "Unknown Data Radix."},
      {kConvErrorSignedTooLarge, 2, 0x210, "Number Too Large for 16 Bit SIGNED word."},
      {kConvValueOutOfRange, 1, 0x50, "Value Out of Range."},
      {kConvUnknownSize, 5, 0x10, "Unknown Data Size."},
      {0x1234, 1, 0x10, "Unknown Status Code - 0x1234."},
  };
  for (const StatusTextCase& c : cases)
    EXPECT_EQ(as_ConversionStatusText(c.status, c.sizeCode, c.baseBits), c.text) << std::hex << c.status;
}

TEST(ConversionStatus, RadixAndSizeCodes) {
  EXPECT_EQ(as_RadixOfType(0x10), kRadixUnsignedDecimal);
  EXPECT_EQ(as_RadixOfType(0x210), kRadixSignedDecimal);
  EXPECT_EQ(as_RadixOfType(0xF0), kRadixHex);
  EXPECT_EQ(as_RadixOfType(0x70), kRadixUnsignedDecimal);
  EXPECT_EQ(as_RadixOfType(0x00), kNoRadix);
  EXPECT_EQ(as_RadixOfType(0x80), kNoRadix);
  // Indexed by size code: 3 stands for 4 bytes, 4 and 14 for 8, and 11 to 13 for 12. Code 7, a
  // single bit in the status texts, still takes a whole byte, and 0 marks codes without a size.
  const WORD bytes[16] = {0, 1, 2, 4, 8, 0, 0, 1, 1, 2, 4, 12, 12, 12, 8, 0};
  for (WORD code = 0; code < 16; ++code) EXPECT_EQ(as_BytesOfSizeCode(code), bytes[code]) << code;
}

TEST(ConversionStatus, BoundedByteHelpers) {
  // The sixth byte lies outside both calls and must keep its 9, which shows that neither helper
  // writes past its count.
  BYTE buffer[6] = {9, 9, 9, 9, 9, 9};
  as_FillBytes(buffer, 3, 0x7E);
  as_ZeroBytes(buffer + 3, 2);
  const BYTE expected[6] = {0x7E, 0x7E, 0x7E, 0, 0, 9};
  EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);
  const BYTE source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The source comes first, unlike in memcpy. Of the two counts, 4 and 8, the smaller limits the
  // copy and is returned, so buffer[4] keeps the 0 from before.
  EXPECT_EQ(as_CopyBytes(source, buffer, 4, 8), 4);
  EXPECT_EQ(buffer[3], 4);
  EXPECT_EQ(buffer[4], 0);
}

}  // namespace
