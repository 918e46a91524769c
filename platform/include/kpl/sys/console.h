// The process's standard streams as handles.
#pragma once
#include "kpl/base/types.h"

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

extern "C" {
// The handle of standard input, output or error (one per stream for the life of the process; ReadFile and
// WriteFile work on it); INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER for another number.
KPL_API HANDLE GetStdHandle(DWORD stdHandle);
// Standard input has no console buffer to flush: success. FALSE with ERROR_INVALID_HANDLE for another handle.
KPL_API BOOL FlushConsoleInputBuffer(HANDLE consoleInput);
}
