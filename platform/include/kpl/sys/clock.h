// Sleeping and tick counts; both read the platform clock (real, or virtual under test control).
#pragma once
#include "kpl/base/types.h"

extern "C" {
// In real mode sleeps; with a virtual clock advances it by `ms` and returns at once.
KPL_API void Sleep(DWORD ms);
// As Sleep; there are no asynchronous procedure calls, so the result is always 0.
KPL_API DWORD SleepEx(DWORD ms, BOOL alertable);
// Milliseconds since an arbitrary start, wrapping every 49.7 days.
KPL_API DWORD GetTickCount();
KPL_API ULONGLONG GetTickCount64();
}
