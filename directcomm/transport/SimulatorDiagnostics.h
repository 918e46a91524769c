// The simulator transports' error lines in the trace.
#pragma once
#include "kpl/base/types.h"

// With a non-empty text, "Called From <text> - " on a new line (an empty text: an empty new line; none:
// nothing), then the name of the thread's last Windows error on the same line. Returns that error.
DWORD PrintSimError(const char* callerText);
// The caller text as above, then the name of the wait result ("WAIT_FAILED " followed by the last error).
void PrintWaitResult(DWORD waitResult, const char* callerText);
