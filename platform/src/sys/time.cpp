// FILETIME and SYSTEMTIME.
#include "kpl/base/errors.h"
#include "kpl/sys/datetime.h"
#include "sys/civil.h"
#include "sys/clock.h"

using namespace kpl::civil;

namespace {
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;  // the high bit is never part of a valid time

// Lets a caller set the error and return FALSE in one statement.
BOOL Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
}  // namespace

extern "C" void GetSystemTimeAsFileTime(LPFILETIME fileTime) {
  if (fileTime != nullptr) *fileTime = FileTimeFromUnixMs(kpl::clock::WallMs());
}

extern "C" void GetSystemTime(LPSYSTEMTIME systemTime) {
  if (systemTime != nullptr) *systemTime = SystemTimeFromUnixMs(kpl::clock::WallMs());
}

extern "C" void GetLocalTime(LPSYSTEMTIME systemTime) {
  if (systemTime == nullptr) return;
  // The clock is read once, so the offset is looked up for the same instant that is converted.
  const int64_t now = kpl::clock::WallMs();
  *systemTime = SystemTimeFromUnixMs(now + LocalOffsetSeconds(FloorDiv(now, 1000)) * 1000);
}

extern "C" BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  // The high-bit test needs the value behind the pointer, so the null tests come first. On failure
  // the output is left untouched.
  if (fileTime == nullptr || systemTime == nullptr || FileTimeTicks(*fileTime) > kMaxFileTime) return Invalid();
  *systemTime = SystemTimeFromUnixMs(UnixMsFromFileTime(*fileTime));
  return TRUE;
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
  if (st == nullptr || fileTime == nullptr) return Invalid();
  // The tests run left to right: the month is known to be 1 to 12 before DaysInMonth is asked
  // about it. 1601 is the year in which FILETIME starts counting. The day of the week is not
  // looked at, so a wrong one does not fail the call.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999)
    return Invalid();
  const int64_t ms = DaysFromCivil(st->wYear, st->wMonth, st->wDay) * 86400000 + st->wHour * 3600000LL +
                     st->wMinute * 60000LL + st->wSecond * 1000LL + st->wMilliseconds;
  *fileTime = FileTimeFromUnixMs(ms);
  return TRUE;
}

extern "C" BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (fileTime == nullptr || localFileTime == nullptr || FileTimeTicks(*fileTime) > kMaxFileTime) return Invalid();
  // The offset is the one in force now, not at the given time, so a winter time converted in
  // summer moves by the summer offset. A tick is 100 ns: an offset of 3600 seconds is
  // 36,000,000,000 ticks.
  const int64_t offsetTicks = LocalOffsetSeconds(FloorDiv(kpl::clock::WallMs(), 1000)) * 10000000;
  const int64_t local = static_cast<int64_t>(FileTimeTicks(*fileTime)) + offsetTicks;
  // A time less than the offset after the start of 1601 falls below zero when the offset is
  // negative, and no FILETIME can hold it.
  if (local < 0 || static_cast<uint64_t>(local) > kMaxFileTime) return Invalid();
  *localFileTime = FileTimeFromTicks(static_cast<uint64_t>(local));
  return TRUE;
}
