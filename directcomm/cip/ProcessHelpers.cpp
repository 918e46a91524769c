/*
 * Turns hundredths into milliseconds for Sleep, and returns the process id, also as text cut to
 * the buffer.
 */
#include "cip/ProcessHelpers.h"

#include <cstdio>

#include "kpl/base/ids.h"
#include "kpl/sys/clock.h"

void as_SleepHundredths(DWORD hundredths) { Sleep(hundredths * 10); }

DWORD as_GetProcessIdText(char* buffer, size_t size) {
  const DWORD id = GetCurrentProcessId();
  if (buffer != nullptr && size != 0) std::snprintf(buffer, size, "%04d", static_cast<int>(id));
  return id;
}
