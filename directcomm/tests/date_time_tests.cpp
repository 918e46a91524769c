// Date and time values: the calendar, the LTIME / DATE_AND_TIME / FILETIME conversions with their clamps, the
// five text formats, the reading side and the class 139 times.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "attributes/AttributeConversion.h"
#include "attributes/DateTime.h"
#include "cip/ByteCursor.h"

namespace {

// Hands back the text, and the result code only when asked for, because a clamped value still
// gives a text and only the code tells it apart.
std::string LTimeText(ULONGLONG ltime, int format, int baseYear, int* code = nullptr) {
  char text[64] = "";
  const int result = oa_FormatLTime(text, sizeof text, ltime, format, baseYear);
  if (code != nullptr) *code = result;
  return text;
}

// Builds the 6-byte value: milliseconds since midnight in bytes 0 to 3, then the day count from
// byte 4. Nothing is range-checked, so a test can pass 86400000, one past the last millisecond of
// a day.
std::vector<BYTE> DateAndTime(DWORD milliseconds, WORD days) {
  std::vector<BYTE> bytes(kDateAndTimeBytes);
  StoreLittleEndian(bytes.data(), milliseconds, 4);
  StoreU16(bytes.data() + 4, days);
  return bytes;
}

TEST(DateTimeCalendar, CheckCodesInTheirOrder) {
  struct Case {
    int year, month, day, hour, minute, second, ms, code;
  };
  // Valid records run from 1601-01-01 to 2151-06-06 23:59:59.999. The last year has codes of its
  // own: 7 June fails on the day, 1 July on the month. February 29 in a common year is told apart
  // from a day that no such month has, so 1900-02-29 and 2000-02-30 give different codes.
  const Case cases[] = {
      {1900, 2, 29, 0, 0, 0, 0, kDateTimeNotLeapYear}, {2000, 2, 29, 0, 0, 0, 0, kDateTimeOk},
      {2151, 6, 7, 0, 0, 0, 0, kDateTimeBadDayJune2151}, {2151, 6, 6, 23, 59, 59, 999, kDateTimeOk},
      {2151, 7, 1, 0, 0, 0, 0, kDateTimeBadMonth2151},   {1600, 12, 31, 0, 0, 0, 0, kDateTimeYearBefore1601},
      {2152, 1, 1, 0, 0, 0, 0, kDateTimeYearAfter2151},  {2000, 13, 1, 0, 0, 0, 0, kDateTimeBadMonth},
      {2000, 0, 1, 0, 0, 0, 0, kDateTimeBadMonth},       {2000, 1, 0, 0, 0, 0, 0, kDateTimeBadDay},
      {2000, 4, 31, 0, 0, 0, 0, kDateTimeBadDay},        {2000, 2, 30, 0, 0, 0, 0, kDateTimeBadDay},
      {2000, 1, 1, 24, 0, 0, 0, kDateTimeBadHours},      {2000, 1, 1, 0, 60, 0, 0, kDateTimeBadMinutes},
      {2000, 1, 1, 0, 0, 60, 0, kDateTimeBadSeconds},    {2000, 1, 1, 0, 0, 0, 1000, kDateTimeBadMilliseconds},
      {1601, 1, 1, 0, 0, 0, 0, kDateTimeOk},
  };
  for (const Case& c : cases)
    EXPECT_EQ(oa_CheckDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms), c.code)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second << "."
        << c.ms;
  EXPECT_STREQ(oa_DateTimeResultText(kDateTimeNotLeapYear), "Bad Day - Not Leap Year");
  // Numbers outside the known codes, on either side, must give the fallback text.
  EXPECT_STREQ(oa_DateTimeResultText(17), "no error code");
  EXPECT_STREQ(oa_DateTimeResultText(-1), "no error code");
}

// Week days and failures share one return value: 0 (Sunday) to 6 are days, while 7 to 11 report a
// bad year, month, day over 31, February 29 in a common year, and day 31 in a 30-day month. A
// caller has to rule out values above 6 before using the result as a day.
TEST(DateTimeCalendar, MonthLengthsAndWeekDayCodes) {
  EXPECT_EQ(oa_DaysInMonth(2), 28) << "the leap day is the caller's";
  EXPECT_EQ(oa_DaysInMonth(9), 30);
  EXPECT_EQ(oa_DaysInMonth(0), 0);
  EXPECT_EQ(oa_DaysInMonth(13), 0);
  EXPECT_EQ(oa_WeekDay(1601, 1, 1), 1) << "a Monday";
  EXPECT_EQ(oa_WeekDay(1600, 1, 1), 7);
  EXPECT_EQ(oa_WeekDay(2000, 13, 1), 8);
  EXPECT_EQ(oa_WeekDay(2000, 1, 32), 9);
  EXPECT_EQ(oa_WeekDay(1900, 2, 29), 10);
  EXPECT_EQ(oa_WeekDay(2000, 4, 31), 11);
}

TEST(DateTimeCalendar, OnlyExactly1972SelectsThe1972Base) {
  int day = 0, month = 0, year = 0;
  // Every other base falls back to 1970 without an error, even the near misses 1971 and 1973 and
  // the negative -1972.
  for (int base : {0, 1971, 1973, -1972, 2000}) {
    oa_DayCountToDate(0, base, &day, &month, &year);
    EXPECT_EQ(year, 1970) << base;
  }
  oa_DayCountToDate(0, 1972, &day, &month, &year);
  EXPECT_EQ(year, 1972);
  // 65535 is the largest 16-bit day count, which is why the calendar ends on 2151-06-06.
  EXPECT_EQ(oa_DateToDayCount(6, 6, 2151, 1972), 65535);
}

TEST(DateTimeFormats, LTimeTexts) {
  struct Case {
    ULONGLONG ltime;
    int format, baseYear;
    const char* text;
    int code;
  };
  // LTIME counts microseconds. 86400001999 is one day plus 1999 microseconds, and the text shows
  // .001 because the remainder is cut, not rounded. The largest value accepted is 65536 days less
  // 1000 microseconds, ending in FC18; one more is clamped to the same text with the truncated
  // code. From 1970 that same count ends two years earlier, in 2149. Format 6 is unknown: it gives
  // the 1601 date while the code stays kDateTimeOk.
  const Case cases[] = {
      {0, 1, 1970, "1-Jan-1970 00:00:00.000", kDateTimeOk},
      {0, 2, 1970, "01-Jan-1970 00:00:00.000", kDateTimeOk},
      {0, 2, 1972, "01-Jan-1972 00:00:00.000", kDateTimeOk},
      {86400001999ull, 2, 1970, "02-Jan-1970 00:00:00.001", kDateTimeOk},
      {86400001999ull, 2, 1972, "02-Jan-1972 00:00:00.001", kDateTimeOk},
      {0x00141DD75FFFFC19ull, 2, 1972, "06-Jun-2151 23:59:59.999", kDateTimeLTimeTruncated},
      {0x00141DD75FFFFC18ull, 2, 1972, "06-Jun-2151 23:59:59.999", kDateTimeOk},
      {0x00141DD75FFFFC18ull, 2, 1970, "06-Jun-2149 23:59:59.999", kDateTimeOk},
      {~0ull, 5, 1972, "Jun 06 2151 23:59:59.999", kDateTimeLTimeTruncated},
      {0, 3, 1970, "Thu Jan 01 00:00:00.000 1970", kDateTimeOk},
      {0, 4, 1970, "Jan 01 1970 00:00:00", kDateTimeOk},
      {0, 6, 1970, "01-Jan-1601 00:00:00.000", kDateTimeOk},
  };
  for (const Case& c : cases) {
    // Starts at -1, which is no result code, so a code that was never stored cannot pass for a
    // real one.
    int code = -1;
    EXPECT_EQ(LTimeText(c.ltime, c.format, c.baseYear, &code), c.text) << std::hex << c.ltime;
    EXPECT_EQ(code, c.code) << std::hex << c.ltime;
  }
}

TEST(DateTimeFormats, RecordFormatsAndFailuresLeaveTheDestination) {
  const OaDateTime firstDay{1601, 1, 1, 0, 0, 0, 0};
  char text[64];
  EXPECT_EQ(oa_FormatDateTime(text, sizeof text, &firstDay, 3), kDateTimeOk);
  EXPECT_STREQ(text, "Mon Jan 01 00:00:00.000 1601");
  // An unknown format does overwrite the destination, with the 1601 date, whereas an invalid
  // record below leaves it as it was.
  EXPECT_EQ(oa_FormatDateTime(text, sizeof text, &firstDay, 6), kDateTimeBadFormat);
  EXPECT_STREQ(text, "01-Jan-1601 00:00:00.000");

  // The last field of a record is in microseconds, so 1000000 is the first value out of range,
  // where oa_CheckDateTime above takes milliseconds and refuses 1000.
  const OaDateTime invalid[] = {{1900, 2, 29, 0, 0, 0, 0}, {2151, 6, 7, 0, 0, 0, 0}, {2151, 7, 1, 0, 0, 0, 0},
                                {1600, 5, 5, 0, 0, 0, 0},  {2000, 1, 1, 0, 0, 0, 1000000}};
  const int codes[] = {kDateTimeNotLeapYear, kDateTimeBadDayJune2151, kDateTimeBadMonth2151, kDateTimeYearBefore1601,
                       kDateTimeBadMilliseconds};
  for (size_t i = 0; i < std::size(invalid); ++i) {
    std::strcpy(text, "unchanged");
    EXPECT_EQ(oa_FormatDateTime(text, sizeof text, &invalid[i], 2), codes[i]) << i;
    EXPECT_STREQ(text, "unchanged") << i;
  }
  const OaDateTime leapDay{2000, 2, 29, 12, 0, 0, 0};
  EXPECT_EQ(oa_FormatDateTime(text, sizeof text, &leapDay, 1), kDateTimeOk);
  EXPECT_STREQ(text, "29-Feb-2000 12:00:00.000");
  // Room for seven characters and the terminator; the cut is not reported, as the code is still
  // kDateTimeOk.
  char small[8];
  EXPECT_EQ(oa_FormatDateTime(small, sizeof small, &leapDay, 2), kDateTimeOk);
  EXPECT_STREQ(small, "29-Feb-") << "cut to the destination";
}

TEST(DateTimeFormats, DateAndTimeAndFileTimeClamps) {
  char text[64];
  // 86400000 ms would be midnight of the next day, but it is held at 86399999 and does not carry
  // into the day count.
  std::vector<BYTE> value = DateAndTime(86400000, 0);
  EXPECT_EQ(oa_FormatDateAndTime(text, sizeof text, value.data(), 2, 1972), kDateTimeDateAndTimeTruncated);
  EXPECT_STREQ(text, "01-Jan-1972 23:59:59.999");
  value = DateAndTime(86399999, 0xFFFF);
  EXPECT_EQ(oa_FormatDateAndTime(text, sizeof text, value.data(), 2, 1972), kDateTimeOk);
  EXPECT_STREQ(text, "06-Jun-2151 23:59:59.999");
  value = DateAndTime(0, 0);
  EXPECT_EQ(oa_FormatDateAndTime(text, sizeof text, value.data(), 7, 1970), kDateTimeBadFormat);

  EXPECT_EQ(oa_FormatFileTime(text, sizeof text, kLargestFileTime, 2), kDateTimeOk);
  EXPECT_STREQ(text, "06-Jun-2151 23:59:59.999");
  // The text is the same on both sides of the limit, so only the code shows that the value was
  // clamped.
  EXPECT_EQ(oa_FormatFileTime(text, sizeof text, kLargestFileTime + 1, 2), kDateTimeFileTimeTruncated);
  EXPECT_STREQ(text, "06-Jun-2151 23:59:59.999");
  EXPECT_EQ(oa_FormatFileTime(text, sizeof text, ~0ull, 2), kDateTimeFileTimeTruncated);
  EXPECT_EQ(oa_FormatFileTime(text, sizeof text, 0, 3), kDateTimeOk);
  EXPECT_STREQ(text, "Mon Jan 01 00:00:00.000 1601");
  // 1970-01-01 00:00:00.123 as 100-nanosecond ticks since 1601.
  EXPECT_EQ(oa_FormatFileTime(text, sizeof text, 116444736000000000ull + 1230000, 2), kDateTimeOk);
  // The 1230000 ticks of 100 nanoseconds added to the 1970 offset are 123 milliseconds.
  EXPECT_STREQ(text, "01-Jan-1970 00:00:00.123");
}

TEST(DateTimeDisplay, OneLineWithClampMarkOrCodeText) {
  TraceCapture trace;
  struct Case {
    ULONGLONG ltime;
    int format;
    const char* line;
  };
  // The label is printed as given, its padding included. A clamped value, here one microsecond
  // over the limit, is marked with an asterisk, while an unknown format puts the code's text after
  // the 1601 date.
  const Case cases[] = {
      {0, 2, "Start Time       01-Jan-1972 00:00:00.000"},
      {0x00141DD75FFFFC19ull, 2, "Start Time       06-Jun-2151 23:59:59.999*"},
      {0, 9, "Start Time       01-Jan-1601 00:00:00.000 Unsupported format option"},
  };
  for (const Case& c : cases) {
    trace.Clear();
    BYTE bytes[8];
    StoreLittleEndian(bytes, c.ltime, 8);
    EXPECT_EQ(oa_DisplayDateTime(bytes, sizeof bytes, c.format, "Start Time       ", 1972), 8u);
    EXPECT_EQ(trace.text(), std::string("\r\n") + c.line);
  }
  trace.Clear();
  BYTE bytes[8] = {};
  // The return value is the number of bytes consumed: 8 for an LTIME, or 0 with nothing traced
  // when fewer than 8 are available.
  EXPECT_EQ(oa_DisplayDateTime(bytes, 7, 2, "Start", 1970), 0u);
  EXPECT_EQ(trace.text(), "");
  const std::string longLabel(300, 'L');
  EXPECT_EQ(oa_DisplayDateTime(bytes, 8, 2, longLabel.c_str(), 1970), 8u);
  // A label is cut to 127 characters, and the full time still follows it.
  EXPECT_EQ(trace.text(), "\r\n" + std::string(127, 'L') + "01-Jan-1970 00:00:00.000");
}

TEST(DateTimeRead, EachFormatReadsBack) {
  // The single-digit day, hour, minute and second exercise the padding, which format 1 leaves out
  // for the day. The 89000 microseconds are a whole 89 ms, since the texts carry nothing finer;
  // format 4 has no fraction at all and reads back 0.
  const OaDateTime when{2026, 12, 1, 9, 5, 7, 89000};
  for (int format = 1; format <= 5; ++format) {
    char text[64];
    ASSERT_EQ(oa_FormatDateTime(text, sizeof text, &when, format), kDateTimeOk);
    OaDateTime read{};
    EXPECT_EQ(oa_ParseDateTime(&read, text, format), kDateTimeOk) << text;
    EXPECT_EQ(read.year, 2026) << text;
    EXPECT_EQ(read.month, 12) << text;
    EXPECT_EQ(read.day, 1) << text;
    EXPECT_EQ(read.hour, 9) << text;
    EXPECT_EQ(read.minute, 5) << text;
    EXPECT_EQ(read.second, 7) << text;
    EXPECT_EQ(read.microsecond, format == 4 ? 0 : 89000) << text;
  }
}

TEST(DateTimeRead, Failures) {
  struct Case {
    const char* text;
    int format, code;
  };
  // The number of fields must match the format exactly: a missing fraction, an extra ".1", a
  // fraction in format 4 or a missing year in format 3 is bad text. Only then are values checked.
  // Month names match in any case, so "29-feb-1900" gets as far as the leap year check. Numbers
  // too long for an integer must still come out as too large, not wrap round into a valid value.
  const Case cases[] = {
      {"15-Jul-1997 12:34:56.789", 6, kDateTimeBadFormat},
      {"15-Jul-1997 12:34:56.789", 0, kDateTimeBadFormat},
      {"15-Jul-1997 12:34:56", 2, kDateTimeBadText},
      {"15-Jul-1997 12:34:56.789.1", 2, kDateTimeBadText},
      {"Jul 15 1997 12:34:56.789", 4, kDateTimeBadText},
      {"Tue Jul 15 12:34:56.789", 3, kDateTimeBadText},
      {"", 1, kDateTimeBadText},
      {"15-Jly-1997 12:34:56.789", 2, kDateTimeBadMonth},
      {"29-feb-1900 00:00:00.000", 2, kDateTimeNotLeapYear},
      {"07-JUN-2151 00:00:00.000", 1, kDateTimeBadDayJune2151},
      {"15-Jul-99999999999999999999 12:34:56.789", 2, kDateTimeYearAfter2151},
      {"15-Jul-1997 12:34:56.99999999999999999999", 2, kDateTimeBadMilliseconds},
      {"15-Jul-1997 99999999999:34:56.789", 2, kDateTimeBadHours},
      {"15-Jul-1997 x:34:56.789", 2, kDateTimeOk},  // no digits read as 0
  };
  for (const Case& c : cases) {
    // Filled with sevens so that a year of 1601 afterwards proves the parser wrote it: a failed
    // parse does not preserve the caller's record.
    OaDateTime read{7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(oa_ParseDateTime(&read, c.text, c.format), c.code) << c.text;
    if (c.code != kDateTimeOk) { EXPECT_EQ(read.year, 1601) << c.text << ": the record is set to 1601 first"; }
  }
  // A text over 127 characters is cut before it is tokenised: its tail is never read.
  const std::string padded = "15-Jul-1997 12:34:56.789" + std::string(103, ' ') + "extra";
  // The date takes 24 characters, so 103 spaces put "extra" at index 127, just past the cut. With
  // 102 spaces the "e" is at index 126, the last one kept, and counts as a field too many.
  OaDateTime read{};
  EXPECT_EQ(oa_ParseDateTime(&read, padded.c_str(), 2), kDateTimeOk);
  EXPECT_EQ(oa_ParseDateTime(&read, (padded + "x").c_str(), 2), kDateTimeOk);
  EXPECT_EQ(oa_ParseDateTime(&read, ("15-Jul-1997 12:34:56.789" + std::string(102, ' ') + "e").c_str(), 2),
            kDateTimeBadText);
}

TEST(DateTimeRead, LTimeAndDateAndTimeValues) {
  BYTE ltime[8];
  EXPECT_EQ(oa_ParseLTime(ltime, "02-Jan-1972 00:00:00.001", 2, 1972), kDateTimeOk);
  EXPECT_EQ(LoadLittleEndian(ltime, 8), 86400001000ull);
  EXPECT_EQ(oa_ParseLTime(ltime, "02-Jan-1972 00:00:00.001", 2, 1970), kDateTimeOk);
  // 1970 and 1971 are common years, 730 days together, and January 2 adds one more.
  EXPECT_EQ(LoadLittleEndian(ltime, 8), (730ull + 1) * 86400000000ull + 1000);
  // A date before the base cannot be counted, so all ones are stored while the code still says
  // kDateTimeOk; the stored value is the only sign.
  EXPECT_EQ(oa_ParseLTime(ltime, "31-Dec-1971 00:00:00.000", 2, 1972), kDateTimeOk);
  EXPECT_EQ(LoadLittleEndian(ltime, 8), ~0ull) << "before the base";

  BYTE dt[6];
  EXPECT_EQ(oa_ParseDateAndTime(dt, "06-Jun-2151 23:59:59.999", 2, 1972), kDateTimeOk);
  EXPECT_EQ(std::vector<BYTE>(dt, dt + 6), DateAndTime(86399999, 0xFFFF));
  // From 1970 this date is day 65535 + 730 = 66265, too large for 16 bits. The day count is held
  // at 0xFFFF and the time of day becomes 0, again with kDateTimeOk.
  EXPECT_EQ(oa_ParseDateAndTime(dt, "06-Jun-2151 23:59:59.999", 2, 1970), kDateTimeOk);
  EXPECT_EQ(std::vector<BYTE>(dt, dt + 6), DateAndTime(0, 0xFFFF)) << "beyond 65,535 days";
  std::memset(dt, 0xAA, sizeof dt);
  EXPECT_EQ(oa_ParseDateAndTime(dt, "junk", 2, 1970), kDateTimeBadText);
  EXPECT_EQ(std::vector<BYTE>(dt, dt + 6), std::vector<BYTE>(6, 0xAA)) << "nothing stored after a failed parse";
}

TEST(DateTimeRead, Class139TimesTouchOnlyTheirBytes) {
  // The attribute tables outlive the test, so they are emptied before these entries are added and
  // again at the end, to keep them out of other tests.
  oa_ClearAttributeTables();
  oa_AddAttributeProperty(139, 1, 1, 0x80);
  oa_AddAttributeProperty(139, 1, 6, 0x400);
  oa_AddAttributeProperty(139, 1, 11, 0x400);
  OaDateTime record{};
  ASSERT_EQ(oa_ParseDateTime(&record, "02-Jan-1972 00:00:00.001", 2), kDateTimeOk);
  // Eight bytes more than the size passed to the call, so that a write past the end shows up as a
  // changed 0xAA.
  std::vector<BYTE> structure(kClass139InstanceBytes + 8, 0xAA);
  ASSERT_TRUE(oa_StoreClass139Times(&record, structure.data(), kClass139InstanceBytes));
  EXPECT_EQ(LoadLittleEndian(&structure[0], 8), 86400001000ull) << "attribute 1 counts from 1972";
  EXPECT_EQ(LoadLittleEndian(&structure[48], 8), 731ull * 86400000000ull + 1000) << "attribute 6 from 1970";
  EXPECT_EQ(LoadLittleEndian(&structure[173], 8), 731ull * 86400000000ull + 1000) << "attribute 11 from 1970";
  // The three times occupy bytes 0 to 7, 48 to 55 and 173 to 180; everything between and after
  // them must be untouched.
  for (size_t i = 0; i < structure.size(); ++i)
    if (i >= 181 || (i >= 8 && i < 48) || (i >= 56 && i < 173)) { EXPECT_EQ(structure[i], 0xAA) << "byte " << i; }
  // A structure one byte short is refused.
  EXPECT_FALSE(oa_StoreClass139Times(&record, structure.data(), kClass139InstanceBytes - 1));
  oa_ClearAttributeTables();
}

}  // namespace
