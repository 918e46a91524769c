// LTIME, DATE_AND_TIME and FILETIME values into broken-down records, and records back into them.
#include "attributes/AttributeConversion.h"
#include "attributes/DateTime.h"
#include "cip/ByteCursor.h"
#include "kpl/sys/datetime.h"

namespace {

// Splits time counts into calendar records and packs records into the byte layouts of the stored
// values. Going in, a value is clamped to its largest, cut into days and milliseconds of the day,
// and handed to SetDate and SetTimeOfDay. Going out, everything passes through whole milliseconds,
// and all bits set marks a time that the base year cannot express. The outward routines do not
// check the record's fields, so they rely on one that a parse or oa_CheckDateTime has accepted.
constexpr ULONGLONG kAllOnes = ~0ull;
constexpr DWORD kMillisecondsPerHour = 3600000;
constexpr DWORD kMillisecondsPerMinute = 60000;
constexpr DWORD kLargestDayCount = 0xFFFF;

// Expects less than one day and fewer than 1,000 extra microseconds, which keeps each field in
// range: 3,723,004 ms with 5 extra gives 01:02:03 and microsecond 4,005.
void SetTimeOfDay(OaDateTime* record, DWORD milliseconds, DWORD extraMicroseconds) {
  record->hour = static_cast<LONG>(milliseconds / kMillisecondsPerHour);
  record->minute = static_cast<LONG>(milliseconds / kMillisecondsPerMinute % 60);
  record->second = static_cast<LONG>(milliseconds / 1000 % 60);
  record->microsecond = static_cast<LONG>(milliseconds % 1000 * 1000 + extraMicroseconds);
}

void SetDate(OaDateTime* record, DWORD dayCount, int baseYear) {
  int day = 1, month = 1, year = 1970;
  oa_DayCountToDate(dayCount, baseYear, &day, &month, &year);
  record->year = year;
  record->month = month;
  record->day = day;
}

// A valid time gives at most 86,399,999, which fits a DWORD. Microseconds below a whole
// millisecond are dropped.
DWORD MillisecondsOfDay(const OaDateTime* record) {
  return static_cast<DWORD>(record->hour) * kMillisecondsPerHour +
         static_cast<DWORD>(record->minute) * kMillisecondsPerMinute + static_cast<DWORD>(record->second) * 1000 +
         static_cast<DWORD>(record->microsecond) / 1000;
}

// Base year 1972 for a class 139 attribute whose property flags hold 0x80, else 1970.
constexpr WORD kClass139 = 139;
constexpr WORD kPropertyTime1972 = 0x80;
int Class139BaseYear(WORD attribute) {
  return (oa_GetAttributeProperties(kClass139, 1, attribute) & kPropertyTime1972) != 0 ? 1972 : 1970;
}

ULONGLONG MicrosecondsSinceBase(const OaDateTime* record, int baseYear) {
  const ULONGLONG milliseconds = oa_DateTimeToMilliseconds(record, baseYear);
  // The marker must skip the multiplication, which would wrap it to a value that no longer has all
  // bits set.
  return milliseconds == kAllOnes ? kAllOnes : milliseconds * 1000;
}

}  // namespace

void oa_PrepareDateTime(OaDateTime* record, int baseYear) {
  if (record == nullptr) return;
  *record = OaDateTime{oa_EffectiveBaseYear(baseYear), 1, 1, 0, 0, 0, 0};
}

int oa_LTimeToDateTime(OaDateTime* record, ULONGLONG ltime, int baseYear) {
  if (record == nullptr) return kDateTimeBadText;
  oa_PrepareDateTime(record, baseYear);
  if (ltime == 0) return kDateTimeOk;
  int code = kDateTimeOk;
  // Clamping first bounds the day count at 65,535, so the narrowing casts below lose nothing.
  if (ltime > kLargestLTime) {
    ltime = kLargestLTime;
    code = kDateTimeLTimeTruncated;
  }
  const ULONGLONG milliseconds = ltime / 1000;
  // For 90,061,001,002 from 1970 this takes 1 day, 2 January, and leaves 3,661,001 ms,
  // 01:01:01.001; the last three digits add 2 microseconds.
  SetDate(record, static_cast<DWORD>(milliseconds / kMillisecondsPerDay), baseYear);
  SetTimeOfDay(record, static_cast<DWORD>(milliseconds % kMillisecondsPerDay), static_cast<DWORD>(ltime % 1000));
  return code;
}

int oa_DateAndTimeToDateTime(OaDateTime* record, const BYTE* dateAndTime, int baseYear) {
  if (record == nullptr || dateAndTime == nullptr) return kDateTimeBadText;
  oa_PrepareDateTime(record, baseYear);
  DWORD milliseconds = static_cast<DWORD>(LoadLittleEndian(dateAndTime, 4));
  const WORD dayCount = LoadU16(dateAndTime + 4);
  int code = kDateTimeOk;
  // Only the time is clamped and the day is kept: 86,400,000 ms becomes 23:59:59.999 of the same
  // day, not midnight of the next.
  if (milliseconds >= kMillisecondsPerDay) {
    milliseconds = kMillisecondsPerDay - 1;
    code = kDateTimeDateAndTimeTruncated;
  }
  SetDate(record, dayCount, baseYear);
  SetTimeOfDay(record, milliseconds, 0);
  return code;
}

int oa_FileTimeToDateTime(OaDateTime* record, ULONGLONG fileTime) {
  if (record == nullptr) return kDateTimeBadText;
  oa_PrepareDateTime(record, 1970);
  int code = kDateTimeOk;
  if (fileTime > kLargestFileTime) {
    fileTime = kLargestFileTime;
    code = kDateTimeFileTimeTruncated;
  }
  FILETIME split{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  SYSTEMTIME fields{};
  // When the platform refuses the split, the record keeps the 1 January 1970 set above.
  if (!FileTimeToSystemTime(&split, &fields)) return kDateTimeBadText;
  *record = OaDateTime{fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond,
                       fields.wMilliseconds * 1000};
  return code;
}

ULONGLONG oa_DateTimeToMilliseconds(const OaDateTime* record, int baseYear) {
  // Comparing years is enough, because the base is a 1 January: a date in the base year or later
  // has a count of 0 or more, so the cast to unsigned below is sound.
  if (record == nullptr || record->year < oa_EffectiveBaseYear(baseYear)) return kAllOnes;
  const LONGLONG days = oa_DateToDayCount(record->day, record->month, record->year, baseYear);
  return static_cast<ULONGLONG>(days) * kMillisecondsPerDay + MillisecondsOfDay(record);
}

void oa_DateTimeToDateAndTime(const OaDateTime* record, int baseYear, BYTE* dateAndTime) {
  if (dateAndTime == nullptr) return;
  DWORD milliseconds = 0;
  // These starting values are what gets stored unless both the year and the day count pass the
  // tests below.
  DWORD dayCount = kLargestDayCount;
  if (record != nullptr && record->year >= oa_EffectiveBaseYear(baseYear)) {
    const LONGLONG days = oa_DateToDayCount(record->day, record->month, record->year, baseYear);
    if (days >= 0 && days <= kLargestDayCount) {
      milliseconds = MillisecondsOfDay(record);
      dayCount = static_cast<DWORD>(days);
    }
  }
  StoreLittleEndian(dateAndTime, milliseconds, 4);
  StoreU16(dateAndTime + 4, static_cast<WORD>(dayCount));
}

int oa_ParseLTime(BYTE* ltime, const char* text, int format, int baseYear) {
  OaDateTime record{};
  const int code = oa_ParseDateTime(&record, text, format);
  // Stored even when the parse failed: the record then holds 1 January 1601, which lies before
  // either base, so the eight bytes become all ones. oa_ParseDateAndTime instead leaves its
  // destination alone.
  if (ltime != nullptr) StoreLittleEndian(ltime, MicrosecondsSinceBase(&record, baseYear), kLTimeBytes);
  return code;
}

int oa_ParseDateAndTime(BYTE* dateAndTime, const char* text, int format, int baseYear) {
  OaDateTime record{};
  const int code = oa_ParseDateTime(&record, text, format);
  if (code == kDateTimeOk) oa_DateTimeToDateAndTime(&record, baseYear, dateAndTime);
  return code;
}

bool oa_StoreClass139Times(const OaDateTime* record, BYTE* instanceStructure, size_t structureSize) {
  struct Place {
    WORD attribute;
    size_t offset;
  };
  // The last value ends at 173 + 8 = 181, the size required below before anything is written, so
  // the three are stored together or not at all.
  static constexpr Place kPlaces[] = {{1, 0}, {6, 48}, {11, 173}};
  if (record == nullptr || instanceStructure == nullptr || structureSize < kClass139InstanceBytes) return false;
  for (const Place& place : kPlaces)
    StoreLittleEndian(instanceStructure + place.offset,
                      MicrosecondsSinceBase(record, Class139BaseYear(place.attribute)), kLTimeBytes);
  return true;
}
