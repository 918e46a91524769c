// Small process services of the request library.
#pragma once
#include "kpl/base/types.h"

// Sleeps n hundredths of a second (on the platform clock).
void as_SleepHundredths(DWORD hundredths);
// The process id; written as "%04d" into the buffer when one is given.
DWORD as_GetProcessIdText(char* buffer, size_t size);
