// Texts of date and time records, and the one-line trace display of an LTIME.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "attributes/DateTime.h"
#include "cip/ByteCursor.h"
#include "cip/Output.h"

namespace {

// Writes records as text and builds the trace line for an LTIME. The value-taking routines first
// convert into a local record, then oa_FormatDateTime validates it, lets RecordText build the
// whole string, and has CopyCut fit it to the caller's buffer. Conversion and formatting each
// yield a code; apart from oa_FormatLTime, which drops the format's code, the conversion's code
// wins when both are set.
constexpr const char* kMonthNames[] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by result code, so the order must follow OaDateTimeResult, and a new code needs its text
// at the same position.
constexpr const char* kResultTexts[] = {
    "no error code",           "Unsupported format option", "Year after 2151",
    "Year before 1601",        "Invalid date time format",  "Bad Month",
    "Bad Day",                 "Bad Day - Not Leap Year",   "Bad Hours",
    "Bad Minutes",             "Bad Seconds",               "Bad Milliseconds",
    "Bad Month for Year 2151", "Bad Day for Jun-2151",      "LTIME value truncated",
    "FILETIME value truncated", "DATE_AND_TIME value truncated"};
constexpr const char* kUnsupportedFormatText = "01-Jan-1601 00:00:00.000";
constexpr size_t kLabelChars = 127;
constexpr size_t kDateTimeTextBytes = 128;

void CopyCut(char* destination, size_t size, const std::string& text) {
  // A size of 0 must leave here, since size - 1 would wrap to a huge count. With any other size
  // the result ends in a zero byte, even when cut.
  if (destination == nullptr || size == 0) return;
  const size_t count = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(destination, text.data(), count);
  destination[count] = '\0';
}

// The attribute has the compiler check the arguments against the format string.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
  char text[kDateTimeTextBytes];
  va_list args;
  va_start(args, format);
  // Output beyond 127 characters is cut, and the zero byte is still written.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const char* MonthName(LONG month) { return month >= 1 && month <= 12 ? kMonthNames[month] : kMonthNames[0]; }
const char* DayName(int weekDay) { return weekDay >= 0 && weekDay <= 6 ? kDayNames[weekDay] : "???"; }

// The text of a valid record.
std::string RecordText(const OaDateTime& r, int format) {
  // Truncated, not rounded: 999,999 microseconds show as .999, so the second never has to carry.
  const unsigned ms = static_cast<unsigned>(r.microsecond / 1000);
  const unsigned day = static_cast<unsigned>(r.day), year = static_cast<unsigned>(r.year);
  const unsigned h = static_cast<unsigned>(r.hour), m = static_cast<unsigned>(r.minute),
                 s = static_cast<unsigned>(r.second);
  switch (format) {
    case 1:
    case 2: {
      std::string text = Printed("%02u-%s-%u %02u:%02u:%02u.%03u", day, MonthName(r.month), year, h, m, s, ms);
      // Formats 1 and 2 differ only in this zero: "01-Jan" becomes "1-Jan", while "10-Jan" stays.
      if (format == 1 && text[0] == '0') text.erase(0, 1);
      return text;
    }
    case 3:
      return Printed("%s %s %02u %02u:%02u:%02u.%03u %u", DayName(oa_WeekDay(r.year, r.month, r.day)),
                     MonthName(r.month), day, h, m, s, ms, year);
    case 4: return Printed("%s %02u %u %02u:%02u:%02u", MonthName(r.month), day, year, h, m, s);
    case 5: return Printed("%s %02u %u %02u:%02u:%02u.%03u", MonthName(r.month), day, year, h, m, s, ms);
    default: return kUnsupportedFormatText;
  }
}

}  // namespace

const char* oa_DateTimeResultText(int code) {
  return code >= 0 && code <= kDateTimeDateAndTimeTruncated ? kResultTexts[code] : kResultTexts[0];
}

int oa_FormatDateTime(char* destination, size_t size, const OaDateTime* record, int format) {
  if (record == nullptr) return kDateTimeBadText;
  const int code = oa_CheckDateTime(record->year, record->month, record->day, record->hour, record->minute,
                                    record->second, record->microsecond / 1000);
  // Leaving before the copy is what keeps the destination untouched for an invalid record.
  if (code != kDateTimeOk) return code;
  CopyCut(destination, size, RecordText(*record, format));
  // An unsupported format is reported only after its fixed text has been written, so the caller
  // gets both.
  return format >= 1 && format <= 5 ? kDateTimeOk : kDateTimeBadFormat;
}

int oa_FormatLTime(char* destination, size_t size, ULONGLONG ltime, int format, int baseYear) {
  OaDateTime record{};
  const int code = oa_LTimeToDateTime(&record, ltime, baseYear);
  oa_FormatDateTime(destination, size, &record, format);
  return code;
}

int oa_FormatDateAndTime(char* destination, size_t size, const BYTE* dateAndTime, int format, int baseYear) {
  OaDateTime record{};
  // For a null value this answers 4 and the record stays all zeros. Formatting then rejects year 0
  // with 3 and writes nothing, and the caller receives the 4.
  const int code = oa_DateAndTimeToDateTime(&record, dateAndTime, baseYear);
  const int formatCode = oa_FormatDateTime(destination, size, &record, format);
  return code != kDateTimeOk ? code : formatCode;
}

int oa_FormatFileTime(char* destination, size_t size, ULONGLONG fileTime, int format) {
  OaDateTime record{};
  const int code = oa_FileTimeToDateTime(&record, fileTime);
  const int formatCode = oa_FormatDateTime(destination, size, &record, format);
  return code != kDateTimeOk ? code : formatCode;
}

void oa_AppendDateTimeResult(char* text, size_t size, int code) {
  if (text == nullptr || size == 0 || code == kDateTimeOk) return;
  // The bounded length keeps the read inside the buffer even when no zero byte is there. Working
  // on a copy lets CopyCut write back over the same buffer.
  std::string shown(text, strnlen(text, size - 1));
  if (code == kDateTimeLTimeTruncated)
    shown += "*";
  else
    shown += std::string(shown.empty() ? "" : " ") + oa_DateTimeResultText(code);
  CopyCut(text, size, shown);
}

size_t oa_DisplayDateTime(const BYTE* ltime, size_t byteCount, int format, const char* label, int baseYear) {
  if (ltime == nullptr || byteCount < kLTimeBytes) return 0;
  // Must start empty: when formatting rejects the record, the code's text is appended to this and
  // stands alone after the label.
  char text[kDateTimeTextBytes] = "";
  OaDateTime record{};
  const int conversion = oa_LTimeToDateTime(&record, LoadLittleEndian(ltime, kLTimeBytes), baseYear);
  const int formatting = oa_FormatDateTime(text, sizeof text, &record, format);
  // A clamped LTIME in an unsupported format therefore shows the fixed text with "*", not the
  // format's complaint.
  oa_AppendDateTimeResult(text, sizeof text, conversion != kDateTimeOk ? conversion : formatting);
  const std::string shownLabel = label != nullptr ? std::string(label, strnlen(label, kLabelChars)) : "";
  as_OutputLine((shownLabel + text).c_str());
  return kLTimeBytes;
}
