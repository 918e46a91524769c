// The Gregorian calendar of the date and time values.
#include "attributes/DateTime.h"

namespace {

// Turns dates into day counts and back, and judges whether a date and time is valid, by integer
// arithmetic alone with no shared state. Both directions measure from 1 January of the base year
// that oa_EffectiveBaseYear picks, and both take leap days from oa_IsLeapYear, so a count turned
// into a date gives the same count again. oa_DateToDayCount leaves the day of the month unchecked,
// so callers run oa_CheckDateTime first.
constexpr int kFirstYear = 1601;
// The limits meet at 6 June 2151, which is day 65,535 after 1 January 1972 (65,379 days to 1
// January 2151, then 156), the last day a 16-bit count reaches.
constexpr int kLastYear = 2151;
constexpr int kLastMonthOfLastYear = 6;
constexpr int kLastDayOfLastMonth = 6;
constexpr LONGLONG kDaysPer400Years = 146097;

int YearLength(int year) { return oa_IsLeapYear(year) ? 366 : 365; }

int MonthLength(int month, int year) {
  return oa_DaysInMonth(month) + (month == 2 && oa_IsLeapYear(year) ? 1 : 0);
}

// Days from 1 January of year 1 to 1 January of the year (year 1 or later).
LONGLONG DaysBeforeYear(LONGLONG year) {
  const LONGLONG y = year - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}

}  // namespace

int oa_EffectiveBaseYear(int baseYear) { return baseYear == 1972 ? 1972 : 1970; }

bool oa_IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int oa_DaysInMonth(int month) {
  switch (month) {
    case 2: return 28;
    case 4: case 6: case 9: case 11: return 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    default: return 0;
  }
}

int oa_CheckDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (year < kFirstYear) return kDateTimeYearBefore1601;
  if (year > kLastYear) return kDateTimeYearAfter2151;
  // This stands before the general month test, so month 13 of 2151 answers kDateTimeBadMonth2151,
  // not kDateTimeBadMonth.
  if (year == kLastYear) {
    if (month > kLastMonthOfLastYear) return kDateTimeBadMonth2151;
    if (month == kLastMonthOfLastYear && day > kLastDayOfLastMonth) return kDateTimeBadDayJune2151;
  }
  if (month < 1 || month > 12) return kDateTimeBadMonth;
  if (day == 0) return kDateTimeBadDay;
  if (month == 2 && day == 29 && !oa_IsLeapYear(year)) return kDateTimeNotLeapYear;
  if (day < 0 || day > MonthLength(month, year)) return kDateTimeBadDay;
  if (hour < 0 || hour > 23) return kDateTimeBadHours;
  if (minute < 0 || minute >= 60) return kDateTimeBadMinutes;
  if (second < 0 || second >= 60) return kDateTimeBadSeconds;
  if (millisecond < 0 || millisecond >= 1000) return kDateTimeBadMilliseconds;
  return kDateTimeOk;
}

void oa_DayCountToDate(DWORD dayCount, int baseYear, int* day, int* month, int* year) {
  int y = oa_EffectiveBaseYear(baseYear);
  // Whole 400-year cycles first (each the same length), so that no count walks long.
  LONGLONG rest = dayCount;
  y += static_cast<int>(rest / kDaysPer400Years) * 400;
  rest %= kDaysPer400Years;
  while (rest >= YearLength(y)) rest -= YearLength(y++);
  // The rest stays zero-based: count 59 leaves 28 after January, which is 29 February from 1972
  // but 1 March from 1970.
  int m = 1;
  while (rest >= MonthLength(m, y)) rest -= MonthLength(m++, y);
  if (day != nullptr) *day = static_cast<int>(rest) + 1;
  if (month != nullptr) *month = m;
  if (year != nullptr) *year = y;
}

LONGLONG oa_DateToDayCount(int day, int month, int year, int baseYear) {
  // The 0 given here is also the count of the base day itself, so it does not tell a caller that
  // the date was bad.
  if (year < 1 || month < 1 || month > 12) return 0;
  LONGLONG days = DaysBeforeYear(year) - DaysBeforeYear(oa_EffectiveBaseYear(baseYear));
  for (int m = 1; m < month; ++m) days += MonthLength(m, year);
  return days + day - 1;
}

int oa_WeekDay(int year, int month, int day) {
  if (year < kFirstYear) return 7;
  if (month < 1 || month > 12) return 8;
  if (day == 0 || day > 31) return 9;
  // Tested before the month's length, so 30 February answers 10 in a common year and 11 in a leap
  // year.
  if (month == 2 && day >= 29 && !oa_IsLeapYear(year)) return 10;
  if (day < 0 || day > MonthLength(month, year)) return 11;
  // 1 January 1601 was a Monday.
  LONGLONG days = DaysBeforeYear(year) - DaysBeforeYear(kFirstYear);
  for (int m = 1; m < month; ++m) days += MonthLength(m, year);
  days += day - 1;
  // The 1 is that Monday: 1 January 1970 lies 134,774 days later, and 134,775 % 7 is 4, Thursday.
  return static_cast<int>((1 + days) % 7);
}
