// Calendar time: FILETIME and SYSTEMTIME, and the C runtime's time functions in their Windows forms. All read
// the platform clock; local time follows the TZ environment variable.
#pragma once
#include <ctime>

#include "kpl/base/types.h"

typedef int errno_t;
typedef time_t __time64_t;  // 64-bit seconds since 1970 UTC

// _ftime64/_ftime result.
struct __timeb64 {
  __time64_t time;   // seconds since 1970 UTC
  uint16_t millitm;  // milliseconds
  int16_t timezone;  // minutes west of UTC (standard time)
  int16_t dstflag;   // non-zero while daylight saving time is in effect
};
struct _timeb {
  time_t time;
  uint16_t millitm;
  int16_t timezone;
  int16_t dstflag;
};

extern "C" {
// 100-nanosecond intervals since 1 January 1601 UTC.
KPL_API void GetSystemTimeAsFileTime(LPFILETIME fileTime);
KPL_API void GetSystemTime(LPSYSTEMTIME systemTime);
KPL_API void GetLocalTime(LPSYSTEMTIME systemTime);
// FALSE with ERROR_INVALID_PARAMETER for a value beyond the range of the other form.
KPL_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// wDayOfWeek is ignored; FALSE with ERROR_INVALID_PARAMETER for an invalid field.
KPL_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// Applies the time zone's current offset (the daylight-saving state of now, not of the converted time).
KPL_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);

KPL_API void _ftime64(struct __timeb64* timeBuffer);
KPL_API void _ftime(struct _timeb* timeBuffer);
KPL_API __time64_t _time64(__time64_t* destination);
// Windows argument order (result first). EINVAL for a null argument or a time before 1970 or after 3000
// (the fields are then -1).
KPL_API errno_t _localtime64_s(struct tm* result, const __time64_t* time);
KPL_API errno_t localtime_s(struct tm* result, const time_t* time);
KPL_API errno_t _gmtime64_s(struct tm* result, const __time64_t* time);
// "Www Mmm dd hh:mm:ss yyyy\n" in local time, in a buffer of the calling thread; null for an invalid time.
KPL_API char* _ctime64(const __time64_t* time);
}
// `time` and `ctime` keep their C library declarations: the platform's definitions of both take their place
// in the process, so that `time` reads the platform clock and `ctime` gives the Windows text (day of the
// month with two digits) in a buffer of the calling thread.
