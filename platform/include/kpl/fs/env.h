// The process environment as the deliverables see it: a process-wide table of our own. Names ignore case.
// Names that locate Windows folders answer Windows-form paths under the root ("SystemRoot" and "windir"
// "C:\Windows", "PROGRAMDATA" "C:\ProgramData", "TEMP" and "TMP" "C:\Temp", "ProgramFiles"
// "C:\Program Files", "USERPROFILE" "C:\Users\User", "PUBLIC" "C:\Users\Public"); any other name is read
// from the host's environment the first time it is asked for. Setting never changes the host's environment.
#pragma once
#include "kpl/base/errors.h"
#include "kpl/base/types.h"

extern "C" {
// The value's length without the terminator, or the size needed with it when the buffer is short;
// 0 and ERROR_ENVVAR_NOT_FOUND when the variable is not set.
KPL_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value deletes the variable.
KPL_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Replaces each %NAME% of a set variable; the rest stays as written. The size of the result with its
// terminator (when larger than `size`, nothing useful was stored); 0 on failure.
KPL_API DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
}
