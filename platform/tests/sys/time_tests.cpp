/*
 * Checks the C runtime and Win32 time functions against one clock that the tests set and advance
 * by hand. Ticks and FromTicks turn a FILETIME into a single 64-bit number and back, so that
 * results can be compared and subtracted. Tests that expect a local time hold a ScopedTimeZone
 * while they run, and the clock is set before the function that reads it is called. The expected
 * values are fixed dates and offsets, independent of when and where the tests run.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "support.h"

using kpl::test::Clock;
using systest::kEpochMs;

namespace {

class TimeTest : public systest::ManualClock {};

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME FromTicks(uint64_t t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

TEST_F(TimeTest, CtimeHasTheWindowsLayoutAndFeedsTheTraceFormats) {
  systest::ScopedTimeZone utc("UTC");
  Clock::advance(123);
  struct __timeb64 now {};
  _ftime64(&now);
  const char* text = _ctime64(&now.time);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Tue Mar 05 07:08:09 2024\n");
  EXPECT_EQ(strlen(text), 25u);
  char line[64];
  // The first 19 characters are "Tue Mar 05 07:08:09" and the year starts at index 20, so the two
  // cuts also drop the line break.
  snprintf(line, sizeof line, "%.19s.%03hu %.4s", text, now.millitm, text + 20);
  EXPECT_STREQ(line, "Tue Mar 05 07:08:09.123 2024");

  // A single-digit day keeps two digits, as the trace columns expect.
  time_t newYear = 1704067200;  // 2024-01-01 00:00:00
  EXPECT_STREQ(ctime(&newYear), "Mon Jan 01 00:00:00 2024\n");
  time_t before1970 = -1;
  EXPECT_EQ(ctime(&before1970), nullptr);
}

TEST_F(TimeTest, CtimeBufferBelongsToTheCallingThread) {
  systest::ScopedTimeZone utc("UTC");
  time_t mine = 0;
  const char* text = ctime(&mine);
  std::thread([] {
    time_t other = 1704067200;
    ctime(&other);
  }).join();
  // Read after the other thread has finished: with one buffer for all threads the text would now
  // show 2024.
  EXPECT_STREQ(text, "Thu Jan 01 00:00:00 1970\n");
}

TEST_F(TimeTest, TimeZoneAndDaylightComeFromTz) {
  // minutesWest is the standard offset and stays the same in summer; the extra hour shows only in
  // dstflag. CET in July gives 12 + 60/60 + 1 = 14, EST5EDT gives 12 - 300/60 + 1 = 8.
  struct Case {
    const char* tz;
    int64_t epochMs;
    int16_t minutesWest;
    int16_t dstflag;
    WORD localHour;  // at 12:00 UTC
  } cases[] = {
      {"UTC", 1705320000000, 0, 0, 12},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1705320000000, -60, 0, 13},  // January
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1721044800000, -60, 1, 14},  // July
      {"EST5EDT,M3.2.0,M11.1.0", 1721044800000, 300, 1, 8},
  };
  for (const Case& c : cases) {
    systest::ScopedTimeZone zone(c.tz);
    Clock::useManual(c.epochMs);
    struct __timeb64 tb {};
    _ftime64(&tb);
    EXPECT_EQ(tb.time, c.epochMs / 1000) << c.tz;
    EXPECT_EQ(tb.timezone, c.minutesWest) << c.tz;
    EXPECT_EQ(tb.dstflag != 0, c.dstflag != 0) << c.tz;
    struct _timeb narrow {};
    _ftime(&narrow);
    EXPECT_EQ(narrow.timezone, c.minutesWest) << c.tz;

    SYSTEMTIME local{}, utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wHour, 12) << c.tz;
    EXPECT_EQ(local.wHour, c.localHour) << c.tz;

    struct tm fields {};
    const time_t t = tb.time;
    ASSERT_EQ(localtime_s(&fields, &t), 0);
    EXPECT_EQ(fields.tm_hour, c.localHour) << c.tz;
    EXPECT_EQ(fields.tm_isdst > 0, c.dstflag != 0) << c.tz;
  }
}

TEST_F(TimeTest, TimeReadsThePlatformClock) {
  time_t viaArgument = 0;
  EXPECT_EQ(time(&viaArgument), kEpochMs / 1000);
  EXPECT_EQ(viaArgument, kEpochMs / 1000);
  Clock::advance(2500);
  // After 2500 ms the seconds have grown by 2: the fraction is cut, not rounded.
  EXPECT_EQ(_time64(nullptr), kEpochMs / 1000 + 2);
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  // FILETIME counts from 1601, which is 11644473600000 ms before 1970, and a millisecond has 10000
  // ticks of 100 ns.
  EXPECT_EQ(Ticks(ft), (static_cast<uint64_t>(kEpochMs + 2500) + 11644473600000ULL) * 10000);
}

TEST_F(TimeTest, FileTimeAndSystemTimeRoundTrip) {
  // Weekdays count from Sunday as 0. From 1601 to 1970 there are 134774 days, 3 more than whole
  // weeks, which leads from Monday (1) to Thursday (4).
  struct Case {
    uint64_t ticks;
    SYSTEMTIME st;  // year, month, weekday, day, hour, minute, second, ms
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},  // the epoch, a Monday
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {133540960890000000ULL + 1230000, {2024, 3, 2, 5, 7, 8, 9, 123}},
      {125963423999990000ULL, {2000, 2, 2, 29, 23, 59, 59, 999}},  // leap day of a century leap year
      {94405824000000000ULL, {1900, 3, 4, 1, 0, 0, 0, 0}},         // 1900 has no 29 February
      {157469184000000000ULL, {2100, 1, 5, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SYSTEMTIME st{};
    const FILETIME ft = FromTicks(c.ticks);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(std::make_tuple(st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond,
                              st.wMilliseconds),
              std::make_tuple(c.st.wYear, c.st.wMonth, c.st.wDayOfWeek, c.st.wDay, c.st.wHour, c.st.wMinute,
                              c.st.wSecond, c.st.wMilliseconds))
        << c.ticks;
    FILETIME back{};
    // SYSTEMTIME stops at milliseconds, so the way back is exact only because the ticks in the
    // table are multiples of 10000.
    ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
    EXPECT_EQ(Ticks(back), c.ticks) << c.ticks;
  }
}

TEST_F(TimeTest, InvalidTimesAreRefused) {
  SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0},  // before the epoch
      {2023, 2, 0, 29, 0, 0, 0, 0},   // no leap year
      {2024, 13, 0, 1, 0, 0, 0, 0},   {2024, 4, 0, 31, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0},
      {2024, 1, 0, 1, 0, 60, 0, 0},   {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{1, 1};
    // Clears the code left by the previous row, so that the one checked below comes from this
    // call.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  const FILETIME highBit = FromTicks(0x8000000000000000ULL);
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&highBit, &st));

  struct tm fields {};
  // 32535216000 is the first second of the year 3001.
  const time_t negative = -1, beyond3000 = 32535216000LL;
  EXPECT_EQ(_localtime64_s(&fields, &negative), EINVAL);
  // fields started as zeros, so the failing call itself must have written the -1.
  EXPECT_EQ(fields.tm_year, -1);
  EXPECT_EQ(_gmtime64_s(&fields, &beyond3000), EINVAL);
  EXPECT_EQ(localtime_s(nullptr, &negative), EINVAL);
  EXPECT_EQ(localtime_s(&fields, nullptr), EINVAL);
}

TEST_F(TimeTest, LocalFileTimeUsesTheCurrentOffset) {
  systest::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  Clock::useManual(1721044800000);  // July: summer time now
  const FILETIME january = FromTicks(133497936000000000ULL);
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&january, &local));
  // January has one hour of offset in this zone, yet two are added, because the clock stands in
  // July.
  EXPECT_EQ(Ticks(local) - Ticks(january), 2ULL * 3600 * 10000000);

  struct tm fields {};
  const time_t t = 1705320000;  // January, 12:00 UTC
  ASSERT_EQ(_gmtime64_s(&fields, &t), 0);
  EXPECT_EQ(fields.tm_hour, 12);
  ASSERT_EQ(_localtime64_s(&fields, &t), 0);
  EXPECT_EQ(fields.tm_hour, 13);  // the conversion itself follows the rule of its own date
}

}  // namespace
