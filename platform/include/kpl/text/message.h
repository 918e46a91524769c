// FormatMessage (system texts and "%1"-style message formats) and the local heap it allocates from.
#pragma once
#include <cstdarg>

#include "kpl/base/types.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define PRIMARYLANGID(lang) ((WORD)(lang) & 0x3ff)
#define SUBLANGID(lang) ((WORD)(lang) >> 10)

#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif
#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 15100L
#endif

extern "C" {
// Fixed memory only (LMEM_FIXED, optionally LMEM_ZEROINIT): the handle is the pointer. LMEM_MOVEABLE fails with
// ERROR_INVALID_PARAMETER.
KPL_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success (a null handle is accepted).
KPL_API HLOCAL LocalFree(HLOCAL memory);

// FORMAT_MESSAGE_FROM_SYSTEM: the English text of a Win32 code, or of an HRESULT that the system describes (its
// own or a Win32 code in facility 7), ending in "\r\n"; an unknown code fails with ERROR_MR_MID_NOT_FOUND, a
// language other than neutral or English with ERROR_RESOURCE_LANG_NOT_FOUND.
// FORMAT_MESSAGE_FROM_STRING: `source` is the message text.
// In the text: "%1".."%99" inserts (default "!s!"; "%1!X!" gives a printf specification, without '*'), "%0"
// ends the message, "%n" a line break ("\r\n"), "%%", "%." , "%!" and "% " the character itself.
// FORMAT_MESSAGE_IGNORE_INSERTS copies inserts unchanged. FORMAT_MESSAGE_MAX_WIDTH_MASK drops the text's own
// line breaks (other widths are not modelled). Arguments: a va_list (each insert one pointer-sized argument)
// or, with FORMAT_MESSAGE_ARGUMENT_ARRAY, an array of DWORD_PTR; neither carries types, so they are read as the
// insert says. Texts, integers and characters only (no floating point: "%?" and a journal entry).
// FORMAT_MESSAGE_ALLOCATE_BUFFER: `buffer` is really an LPWSTR* and receives LocalAlloc'ed memory of at least
// `size` characters (nothing for an empty message, which returns 0). Returns the characters stored without the terminator, or 0 and the last error
// (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER).
KPL_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                             DWORD size, va_list* arguments);
// The same over 8-bit text (CP_ACP); inserts "!s!" are narrow texts.
KPL_API DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                             DWORD size, va_list* arguments);
}
