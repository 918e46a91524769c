// The narrow (ANSI code page) forms of the registry calls that 8-bit callers use. Key names, value names
// and texts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) go through CP_ACP; other values pass unchanged. Results
// and limits are those of the wide forms (kpl/reg/registry.h). Each consults its own fault name
// ("RegOpenKeyExA", ...) before the wide form it calls.
#pragma once
#include "kpl/reg/registry.h"

extern "C" {
KPL_API LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                LPDWORD disposition);
KPL_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// A text is handed out in the ANSI code page; *size counts its bytes (terminator included), and a buffer
// shorter than that gives ERROR_MORE_DATA with the bytes needed.
KPL_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD size);
// A text's `size` bytes are converted as given (include the terminator to store one).
KPL_API LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
}
