// The wide C runtime over char16_t (UTF-16 code units), with the Windows names as overloads beside the C
// library's wchar_t functions (which are 32-bit here and never used), and the few narrow helpers the C library
// lacks. Case mappings cover ASCII, Latin-1 (U+0080..U+00FF), Latin Extended-A (U+0100..U+017F), basic Greek
// (U+0386..U+03CE) and basic Cyrillic (U+0400..U+045F); those are also the letters, together with kana
// (U+3040..U+30FF), CJK ideographs (U+3400..U+4DBF, U+4E00..U+9FFF, U+F900..U+FAFF) and Hangul syllables
// (U+AC00..U+D7A3), which have no case. Every other character is its own upper and lower case and no letter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "kpl/base/types.h"

// Text literals of the TCHAR model: TCHAR is WCHAR (UTF-16).
#define _T(x) u##x
#define _TEXT(x) u##x
#define TEXT(x) u##x

typedef int errno_t;
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
// As the count of wcsncpy_s/strncpy_s: copy as much as fits and truncate.
#define _TRUNCATE ((size_t)-1)

// --- lengths, comparisons, searches -------------------------------------------------------------------
KPL_API size_t wcslen(const char16_t* s);
KPL_API int wcscmp(const char16_t* a, const char16_t* b);
KPL_API int wcsncmp(const char16_t* a, const char16_t* b, size_t count);
// Case-insensitive by towlower; the result is the difference of the first differing lower-cased units.
KPL_API int _wcsicmp(const char16_t* a, const char16_t* b);
KPL_API int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count);

KPL_API const char16_t* wcschr(const char16_t* s, char16_t c);
KPL_API const char16_t* wcsrchr(const char16_t* s, char16_t c);
KPL_API const char16_t* wcsstr(const char16_t* s, const char16_t* find);
inline char16_t* wcschr(char16_t* s, char16_t c) {
  return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c));
}
inline char16_t* wcsrchr(char16_t* s, char16_t c) {
  return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c));
}
inline char16_t* wcsstr(char16_t* s, const char16_t* find) {
  return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), find));
}

// A copy made with malloc (release it with free); null for a null text or when memory runs out.
KPL_API char16_t* _wcsdup(const char16_t* s);

// --- bounded copies (the "secure" forms) ---------------------------------------------------------------
// They return 0, or EINVAL for a null pointer or zero size, or ERANGE when the result does not fit (the
// destination is then emptied); wcsncpy_s with _TRUNCATE copies what fits and returns STRUNCATE.
KPL_API errno_t wcscpy_s(char16_t* dst, size_t size, const char16_t* src);
KPL_API errno_t wcsncpy_s(char16_t* dst, size_t size, const char16_t* src, size_t count);
KPL_API errno_t wcscat_s(char16_t* dst, size_t size, const char16_t* src);
template <size_t N>
errno_t wcscpy_s(char16_t (&dst)[N], const char16_t* src) { return wcscpy_s(dst, N, src); }
template <size_t N>
errno_t wcsncpy_s(char16_t (&dst)[N], const char16_t* src, size_t count) { return wcsncpy_s(dst, N, src, count); }
template <size_t N>
errno_t wcscat_s(char16_t (&dst)[N], const char16_t* src) { return wcscat_s(dst, N, src); }

// --- numbers ------------------------------------------------------------------------------------------
// As the C standard's strtol family: leading white space, an optional sign, base 0 (prefix "0x" -> 16,
// "0" -> 8, else 10), 2..36 or 16 with an optional "0x"; *end gets the first unused character, or the text
// itself when no digits were read. Out of range: errno = ERANGE and the type's limit. The long forms are
// 32-bit, as on Windows.
KPL_API LONG wcstol(const char16_t* s, char16_t** end, int base);
KPL_API ULONG wcstoul(const char16_t* s, char16_t** end, int base);
KPL_API int64_t _wcstoi64(const char16_t* s, char16_t** end, int base);
KPL_API uint64_t _wcstoui64(const char16_t* s, char16_t** end, int base);
// Decimal, saturating at the limits of int / LONG (errno = ERANGE then); 0 for a null text.
KPL_API int _wtoi(const char16_t* s);
KPL_API LONG _wtol(const char16_t* s);

// --- character classes and case -----------------------------------------------------------------------
// White space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000. Digits: '0'..'9' only.
KPL_API int iswspace(char16_t c);
KPL_API int iswdigit(char16_t c);
KPL_API int iswalpha(char16_t c);
KPL_API int iswalnum(char16_t c);
KPL_API char16_t towupper(char16_t c);
KPL_API char16_t towlower(char16_t c);

extern "C" {
// Case-maps the text in place and returns it; a "pointer" whose high bits are zero carries one character in its
// low 16 bits and the mapped character is returned the same way.
KPL_API LPWSTR CharUpperW(LPWSTR text);
KPL_API LPWSTR CharLowerW(LPWSTR text);
KPL_API BOOL IsCharAlphaNumericW(WCHAR c);
// Case-insensitive locale comparison (CompareStringW with NORM_IGNORECASE): negative, 0 or positive.
KPL_API int lstrcmpiW(LPCWSTR a, LPCWSTR b);
}

// --- narrow helpers the C library lacks ----------------------------------------------------------------
// ASCII case-insensitive comparisons of 8-bit texts.
KPL_API int _stricmp(const char* a, const char* b);
KPL_API int _strnicmp(const char* a, const char* b, size_t count);
KPL_API errno_t strcpy_s(char* dst, size_t size, const char* src);
KPL_API errno_t strncpy_s(char* dst, size_t size, const char* src, size_t count);
KPL_API errno_t strcat_s(char* dst, size_t size, const char* src);
template <size_t N>
errno_t strcpy_s(char (&dst)[N], const char* src) { return strcpy_s(dst, N, src); }
template <size_t N>
errno_t strncpy_s(char (&dst)[N], const char* src, size_t count) { return strncpy_s(dst, N, src, count); }
template <size_t N>
errno_t strcat_s(char (&dst)[N], const char* src) { return strcat_s(dst, N, src); }
