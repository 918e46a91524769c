/*
 * Converts between day counts, calendar dates, SYSTEMTIME, FILETIME and Unix milliseconds with
 * integer arithmetic, and asks the C library only about the local zone. The day count since
 * 1970-01-01 is the common ground: a millisecond time is split into a day and a time of day, and
 * the day then goes through the calendar conversion. Divisions that may meet times before an epoch
 * round down, so that remainders never turn negative.
 */
#include "sys/civil.h"

#include <ctime>

namespace kpl::civil {

// Day counting by 400-year eras whose years start on 1 March, so that the leap day ends a year.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // January and February belong to the year that began the March before.
  year -= month <= 2;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;                                   // [0, 399]
  // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for April,
  // 61 for May.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365]
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;   // [0, 146096]
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01: era 4 gives 584388 and day
  // 135080 of that era makes up the rest, so that date yields 0.
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters only on the era's final
  // day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 = March
  day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // Needs the final month: January and February go back to the following calendar year.
  year = yearOfEra + era * 400 + (month <= 2);
}

unsigned DaysInMonth(int64_t year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month out of range gives 0 and must not reach the table.
  if (month < 1 || month > 12) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

SYSTEMTIME SystemTimeFromUnixMs(int64_t ms) {
  // Rounding down keeps the time of day positive: -1 ms is day -1 with 86399999 ms, thus
  // 1969-12-31 23:59:59.999.
  const int64_t days = FloorDiv(ms, 86400000);
  const int64_t msOfDay = ms - days * 86400000;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wDayOfWeek = static_cast<WORD>(FloorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(msOfDay / 3600000);
  st.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return st;
}

int64_t UnixMsFromFileTime(const FILETIME& ft) {
  // Ticks are 100 ns, so 10000 make a millisecond; any remainder is dropped.
  return static_cast<int64_t>(FileTimeTicks(ft) / 10000) - kFileTimeEpochOffsetMs;
}

FILETIME FileTimeFromUnixMs(int64_t ms) {
  // The offset is added before the cast to unsigned, so times from 1601 to 1970 convert too; an
  // earlier one would wrap.
  return FileTimeFromTicks(static_cast<uint64_t>(ms + kFileTimeEpochOffsetMs) * 10000);
}

int64_t LocalOffsetSeconds(int64_t unixSeconds, bool* daylight) {
  tzset();  // follow TZ when a caller changed it
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm local {};
  // A time the C library cannot break down is treated as UTC without daylight saving.
  if (localtime_r(&t, &local) == nullptr) {
    if (daylight != nullptr) *daylight = false;
    return 0;
  }
  if (daylight != nullptr) *daylight = local.tm_isdst > 0;
  return local.tm_gmtoff;
}

int StandardMinutesWest() {
  tzset();
  // `timezone` holds seconds west of UTC, so a zone one hour east gives -60.
  return static_cast<int>(timezone / 60);
}

}  // namespace kpl::civil
