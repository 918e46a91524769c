/*
 * Builds one line of text from the fields of a SYSTEMTIME, checking each by itself so that a bad
 * field becomes question marks and the others stay readable. as_GetDateTimeText only reads the
 * local clock and passes it on.
 */
#include "cip/DateTimeText.h"

#include "cip/TextFormat.h"
#include "kpl/sys/datetime.h"

namespace {

std::string TwoDigitsOrUnknown(int value, int low, int high, const char* format) {
  return value >= low && value <= high ? FormatText(format, value) : std::string("??");
}

}  // namespace

std::string FormatDateTimeText(const SYSTEMTIME& local) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The range test comes before the table index, which would otherwise leave the array.
  const std::string weekday = local.wDayOfWeek <= 6 ? kWeekdays[local.wDayOfWeek] : "???";
  const std::string month = local.wMonth >= 1 && local.wMonth <= 12 ? kMonths[local.wMonth - 1] : "???";
  const std::string day = TwoDigitsOrUnknown(local.wDay, 1, 31, "%d");
  const std::string year = local.wYear >= 1900 && local.wYear <= 9999 ? FormatText("%d", local.wYear) : "????";
  std::string hour = "??";
  if (local.wHour <= 23) {
    // Hours 0 and 12 both show as 12: 0 gives "12 ... am", 13 gives "1 ... pm".
    const int twelve = local.wHour % 12 == 0 ? 12 : local.wHour % 12;
    hour = FormatText("%d", twelve);
  }
  // Minutes and seconds are padded to two digits, 5 as "05"; the day and hour are not.
  const std::string minute = TwoDigitsOrUnknown(local.wMinute, 0, 59, "%02d");
  const std::string second = TwoDigitsOrUnknown(local.wSecond, 0, 59, "%02d");
  const char* half = local.wHour < 12 ? "am" : "pm";
  return FormatText("%s %s %s, %s at %s:%s:%s %s", weekday.c_str(), month.c_str(), day.c_str(), year.c_str(),
                    hour.c_str(), minute.c_str(), second.c_str(), half);
}

std::string as_GetDateTimeText() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return FormatDateTimeText(local);
}
