// The C runtime's time functions in their Windows forms, on the platform clock.
#include <cerrno>
#include <cstdio>

#include "kpl/sys/datetime.h"
#include "sys/civil.h"
#include "sys/clock.h"

using namespace kpl::civil;

namespace {
// The last second the Windows C runtime accepts: 3000-12-31 23:59:59 UTC.
constexpr int64_t kMaxTime64 = 32535215999LL;

// Rounds down, so half a second before 1970 is second -1, not 0.
int64_t NowSeconds() { return FloorDiv(kpl::clock::WallMs(), 1000); }

// A template because the two time buffers are distinct types with the same field names.
template <class TimeBuffer>
void FillTimeBuffer(TimeBuffer& tb) {
  // The clock is read once, so that seconds and milliseconds belong to the same instant; two
  // readings could straddle a second.
  const int64_t now = kpl::clock::WallMs();
  bool daylight = false;
  LocalOffsetSeconds(FloorDiv(now, 1000), &daylight);
  tb.time = static_cast<time_t>(FloorDiv(now, 1000));
  tb.millitm = static_cast<uint16_t>(FloorMod(now, 1000));
  // The zone's standard offset, even in summer; `dstflag` alone tells that daylight saving is in
  // effect.
  tb.timezone = static_cast<int16_t>(StandardMinutesWest());
  tb.dstflag = daylight ? 1 : 0;
}

// Shared by the _s conversions: checks the arguments as the Windows runtime does.
errno_t Convert(struct tm* result, const time_t* t, struct tm* (*convert)(const time_t*, struct tm*)) {
  // Tested first, since the next check writes to the result when it refuses the time.
  if (result == nullptr) {
    errno = EINVAL;
    return EINVAL;
  }
  if (t == nullptr || *t < 0 || *t > kMaxTime64) {
    // A refused time leaves -1 in these fields, so that stale values cannot pass for a date.
    result->tm_sec = result->tm_min = result->tm_hour = result->tm_mday = result->tm_mon = result->tm_year =
        result->tm_wday = result->tm_yday = result->tm_isdst = -1;
    errno = EINVAL;
    return EINVAL;
  }
  // localtime_r is not required to read TZ again by itself; the UTC conversion needs no zone.
  if (convert == localtime_r) tzset();  // follow TZ when a caller changed it
  if (convert(t, result) == nullptr) {
    errno = EINVAL;
    return EINVAL;
  }
  return 0;
}

char* FormatCtime(const time_t* t) {
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // One buffer per thread, shared by ctime and _ctime64: a result lasts until the same thread's
  // next call of either.
  thread_local char buffer[64];  // 26 used; room for any int the compiler cannot bound
  struct tm local {};
  // Convert has already set errno when this returns null.
  if (Convert(&local, t, localtime_r) != 0) return nullptr;
  // The day is padded with a zero: time 0 in UTC gives "Thu Jan 01 00:00:00 1970" and a newline,
  // 25 characters plus the terminator.
  snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[local.tm_wday], kMonths[local.tm_mon],
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
  return buffer;
}
}  // namespace

// Bears the C library's own name, so callers bound to it get the platform clock, including virtual
// time set by a test.
extern "C" KPL_API time_t time(time_t* destination) noexcept {
  const time_t now = static_cast<time_t>(NowSeconds());
  if (destination != nullptr) *destination = now;
  return now;
}

extern "C" __time64_t _time64(__time64_t* destination) { return time(destination); }

extern "C" void _ftime64(struct __timeb64* timeBuffer) {
  if (timeBuffer != nullptr) FillTimeBuffer(*timeBuffer);
}

extern "C" void _ftime(struct _timeb* timeBuffer) {
  if (timeBuffer != nullptr) FillTimeBuffer(*timeBuffer);
}

// These conversions differ only in the function passed on, which also decides whether TZ is read
// again.
extern "C" errno_t _localtime64_s(struct tm* result, const __time64_t* t) { return Convert(result, t, localtime_r); }
extern "C" errno_t localtime_s(struct tm* result, const time_t* t) { return Convert(result, t, localtime_r); }
extern "C" errno_t _gmtime64_s(struct tm* result, const __time64_t* t) { return Convert(result, t, gmtime_r); }

extern "C" KPL_API char* ctime(const time_t* t) noexcept { return FormatCtime(t); }
extern "C" char* _ctime64(const __time64_t* t) { return FormatCtime(t); }
