// Locales: the thread locale, the user and system defaults (English United States), the locale table of the nine
// languages the deliverables ship, locale comparison, and the C library's numeric locale names "us" and
// "English_United States".
#pragma once
#include "kpl/base/types.h"

typedef DWORD LCTYPE;

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_INVARIANT 0x007F
#define SORT_DEFAULT 0x0
#define MAKELCID(lang, sort) ((DWORD)((((DWORD)((WORD)(sort))) << 16) | ((DWORD)((WORD)(lang)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SDECIMAL 0x0000000E

#define NORM_IGNORECASE 0x00000001
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

extern "C" {
// The calling thread's locale: 1033 until SetThreadLocale changes it for that thread. LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT select 1033; 0 fails with ERROR_INVALID_PARAMETER.
KPL_API LCID GetThreadLocale();
KPL_API BOOL SetThreadLocale(LCID locale);
KPL_API LCID GetUserDefaultLCID();
KPL_API LANGID GetUserDefaultLangID();
KPL_API LCID GetSystemDefaultLCID();
KPL_API LANGID GetSystemDefaultLangID();

// LOCALE_SABBREVLANGNAME: "ENU" (1033), "DEU" (1031), "ESP" (1034), "FRA" (1036), "ITA" (1040), "JPN" (1041),
// "KOR" (1042), "PTB" (1046), "CHS" (2052); LOCALE_SDECIMAL: the decimal separator of those locales ("." for
// 1033 and the defaults). Any other locale fails with ERROR_INVALID_PARAMETER, any other item with
// ERROR_INVALID_FLAGS. A size of 0 asks for the characters needed with the terminator; a shorter buffer fails
// with ERROR_INSUFFICIENT_BUFFER. Returns the characters written with the terminator, or 0.
KPL_API int GetLocaleInfoW(LCID locale, LCTYPE item, LPWSTR data, int size);

// Locale comparison: case-insensitive first (the letters of kpl/text/wcs.h), then, for texts equal but for case,
// lower case before upper case; NORM_IGNORECASE stops there. Lengths of -1 mean zero-terminated. Returns
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, or 0 with ERROR_INVALID_PARAMETER (null text, length below -1)
// or ERROR_INVALID_FLAGS (flags other than NORM_IGNORECASE).
KPL_API int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int lengthA, LPCWSTR b, int lengthB);
}

// setlocale with the Windows locale names code passes: "us", "English_United States" (also with ".1252") and
// "" select the C locale; other names go to the C library. Like setlocale it answers the name of the locale
// now in effect for the category (so a call with a null name gives the current name, to restore it later), or
// null when the name is unknown.
KPL_API const char* kpl_setlocale(int category, const char* locale);
// The same with wide names and answer (the answer lives until the thread's next call).
KPL_API const char16_t* _wsetlocale(int category, const char16_t* locale);
