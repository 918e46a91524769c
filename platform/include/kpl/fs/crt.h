// C runtime files with wide (UTF-16) names. The streams are standard FILE* streams, so fputs, fprintf,
// fseek, ftell, fflush and fclose work on them.
//
// Text mode ("t", the default) does no CRLF translation here: lines keep the bytes the file holds.
// fgetws reads 8-bit text (each byte widened through Windows-1252) and fputws writes it back the same way
// ('?' for characters 1252 lacks): the text-mode rule, which is what the callers read and write.
#pragma once
#include <cstdio>

#include "kpl/base/types.h"

#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

extern "C" {
// Modes r, w, a with optional "+" and "b"/"t". New files get mode 0600. A file held by a CreateFileW
// handle that does not share the access asked for is refused (EACCES); the share flag of _wfsopen and
// _fsopen is accepted, but a stream does not deny anything to later openers.
KPL_API FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode);
KPL_API FILE* _wfsopen(const WCHAR* fileName, const WCHAR* mode, int shareFlag);
// Narrow names are Windows-1252 text.
KPL_API FILE* _fsopen(const char* fileName, const char* mode, int shareFlag);
// 0 on success, -1 with errno set.
KPL_API int _wremove(const WCHAR* fileName);
KPL_API int _wrename(const WCHAR* oldName, const WCHAR* newName);
// Mode 0 existence, 2 write, 4 read, 6 read and write.
KPL_API int _waccess(const WCHAR* path, int mode);
KPL_API int _wmkdir(const WCHAR* dirName);
KPL_API int _wrmdir(const WCHAR* dirName);
}

// Overloads of the standard wide-stream functions for UTF-16 text (char16_t is not wchar_t here).
// fgetws reads up to count - 1 characters, stopping after a line feed; nullptr at the end or on error.
KPL_API char16_t* fgetws(char16_t* buffer, int count, FILE* stream);
// A non-negative value, or EOF on error.
KPL_API int fputws(const char16_t* text, FILE* stream);
