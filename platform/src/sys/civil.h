// Calendar arithmetic on the proleptic Gregorian calendar, and the local time zone offset from TZ.
#pragma once
#include <cstdint>

#include "kpl/base/types.h"

namespace kpl::civil {

// Milliseconds between 1601-01-01 and 1970-01-01 (the FILETIME and Unix epochs).
inline constexpr int64_t kFileTimeEpochOffsetMs = 11644473600000LL;

// Days since 1970-01-01 of a date (month 1-12).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
// The date of a day count since 1970-01-01.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);
unsigned DaysInMonth(int64_t year, unsigned month);

// Floor division, for times before an epoch.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// SYSTEMTIME of milliseconds since 1970 (negative back to 1601). The caller keeps within its range.
SYSTEMTIME SystemTimeFromUnixMs(int64_t ms);
// FILETIME as one 64-bit count of 100-nanosecond intervals, and back.
inline uint64_t FileTimeTicks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME FileTimeFromTicks(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
// FILETIME <-> milliseconds since 1970.
int64_t UnixMsFromFileTime(const FILETIME& ft);
FILETIME FileTimeFromUnixMs(int64_t ms);

// Seconds east of UTC of local time at the instant (after reading TZ again), and whether daylight saving
// time is in effect then.
int64_t LocalOffsetSeconds(int64_t unixSeconds, bool* daylight = nullptr);
// Minutes west of UTC of the zone's standard time.
int StandardMinutesWest();

}  // namespace kpl::civil
