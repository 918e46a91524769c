// Points in time as CIP objects carry them, and their texts: a 64-bit count of microseconds (LTIME), six
// bytes of milliseconds since midnight and days (DATE_AND_TIME), both counted from 1 January of a base year
// (1970 or 1972), and the 100-nanosecond FILETIME count since 1601. The calendar is our own proleptic
// Gregorian arithmetic; only the FILETIME split goes through the platform.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// A broken-down date and time. Routines that fill one touch its 28 bytes and nothing beyond.
struct OaDateTime {
  LONG year;
  LONG month;        // 1-12
  LONG day;          // 1-31
  LONG hour;
  LONG minute;
  LONG second;
  LONG microsecond;  // 0-999,999
};
static_assert(sizeof(OaDateTime) == 28);

// Result codes; oa_DateTimeResultText gives their texts.
enum OaDateTimeResult : int {
  kDateTimeOk = 0,
  kDateTimeBadFormat = 1,        // "Unsupported format option"
  kDateTimeYearAfter2151 = 2,
  kDateTimeYearBefore1601 = 3,
  kDateTimeBadText = 4,          // "Invalid date time format"
  kDateTimeBadMonth = 5,
  kDateTimeBadDay = 6,
  kDateTimeNotLeapYear = 7,
  kDateTimeBadHours = 8,
  kDateTimeBadMinutes = 9,
  kDateTimeBadSeconds = 10,
  kDateTimeBadMilliseconds = 11,
  kDateTimeBadMonth2151 = 12,
  kDateTimeBadDayJune2151 = 13,
  kDateTimeLTimeTruncated = 14,
  kDateTimeFileTimeTruncated = 15,
  kDateTimeDateAndTimeTruncated = 16,
};
const char* oa_DateTimeResultText(int code);  // "no error code" for a code outside 0-16

inline constexpr size_t kDateAndTimeBytes = 6;
inline constexpr size_t kLTimeBytes = 8;
// The largest values the conversions take; larger ones are clamped to them.
inline constexpr ULONGLONG kLargestLTime = 0x00141DD75FFFFC18ull;     // 65,535 days and 23:59:59.999
inline constexpr ULONGLONG kLargestFileTime = 0x026919EB86CBD8F0ull;  // 6 June 2151, 23:59:59.999
inline constexpr DWORD kMillisecondsPerDay = 86400000;

// The base year a routine uses: 1972 for exactly 1972, 1970 for anything else.
int oa_EffectiveBaseYear(int baseYear);

// Calendar.
bool oa_IsLeapYear(int year);
// 28 for February (callers add the leap day), 30 or 31 for the others, 0 for a month outside 1-12.
int oa_DaysInMonth(int month);
// Codes 0-13 in a fixed order: year, the 2151 limits, month, day, leap day, day of month, hour, minute,
// second, millisecond.
int oa_CheckDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
// The date `dayCount` days after 1 January of the base year.
void oa_DayCountToDate(DWORD dayCount, int baseYear, int* day, int* month, int* year);
// Days from 1 January of the base year to the date (negative before it). The date must be valid.
LONGLONG oa_DateToDayCount(int day, int month, int year, int baseYear);
// 0 Sunday to 6 Saturday; 7 year before 1601, 8 bad month, 9 day 0 or above 31, 10 29 February or later
// of a common year, 11 a day beyond the month.
int oa_WeekDay(int year, int month, int day);

// Conversions into a record (each answers a result code).
void oa_PrepareDateTime(OaDateTime* record, int baseYear);
int oa_LTimeToDateTime(OaDateTime* record, ULONGLONG ltime, int baseYear);
int oa_DateAndTimeToDateTime(OaDateTime* record, const BYTE* dateAndTime, int baseYear);  // 6 bytes
int oa_FileTimeToDateTime(OaDateTime* record, ULONGLONG fileTime);

// Texts. Formats: 1 "1-Jan-1970 00:00:00.000", 2 "01-Jan-1970 00:00:00.000", 3 "Thu Jan 01 00:00:00.000
// 1970", 4 "Jan 01 1970 00:00:00", 5 "Jan 01 1970 00:00:00.000"; any other format writes
// "01-Jan-1601 00:00:00.000" and answers 1. An invalid record leaves the destination untouched and answers
// its code. The text is cut to the destination's size.
int oa_FormatDateTime(char* destination, size_t size, const OaDateTime* record, int format);
// Convert and format: LTIME answers the conversion's code only; the others the conversion's code when it is
// not 0, else the format's.
int oa_FormatLTime(char* destination, size_t size, ULONGLONG ltime, int format, int baseYear);
int oa_FormatDateAndTime(char* destination, size_t size, const BYTE* dateAndTime, int format, int baseYear);
int oa_FormatFileTime(char* destination, size_t size, ULONGLONG fileTime, int format);
// The text a value shows in the trace: the date text, then "*" for a clamped LTIME, or the code's text for
// any other code.
void oa_AppendDateTimeResult(char* text, size_t size, int code);

// One trace line: the label (at most 127 characters) and the LTIME of the first 8 bytes in the format.
// Answers 8; with fewer than 8 bytes writes nothing and answers 0.
size_t oa_DisplayDateTime(const BYTE* ltime, size_t byteCount, int format, const char* label, int baseYear);

// Reading texts of formats 1-5 (texts over 127 characters are cut). The record is set to 1601-01-01 first
// and receives the text's fields when they pass oa_CheckDateTime. Answers 0-13, 1 for another format, 4 for
// a wrong number of tokens.
int oa_ParseDateTime(OaDateTime* record, const char* text, int format);
// Milliseconds since the base; all bits set for a year before the base.
ULONGLONG oa_DateTimeToMilliseconds(const OaDateTime* record, int baseYear);
// The record as DATE_AND_TIME; a year before the base or a day count above 65,535 gives 0 ms and day 0xFFFF.
void oa_DateTimeToDateAndTime(const OaDateTime* record, int baseYear, BYTE* dateAndTime);
// Parse, then store the LTIME (microseconds; all bits set before the base). Answers the parse's code.
int oa_ParseLTime(BYTE* ltime, const char* text, int format, int baseYear);
// Parse, and when it gave 0 store the DATE_AND_TIME. Answers the parse's code.
int oa_ParseDateAndTime(BYTE* dateAndTime, const char* text, int format, int baseYear);

// The three times of a class 139 instance (attributes 1, 6 and 11 at bytes 0, 48 and 173): the record as
// microseconds, each counted from 1972 when the attribute's registered property flags hold 0x80, else 1970,
// all bits set for a year before its base. Answers false, writing nothing, when the structure is shorter than
// 181 bytes.
bool oa_StoreClass139Times(const OaDateTime* record, BYTE* instanceStructure, size_t structureSize);
inline constexpr size_t kClass139InstanceBytes = 181;
