// Thread locale, locale table, locale comparison and the C library's locale names.
#include "kpl/text/localeinfo.h"

#include <clocale>
#include <string>

#include "kpl/base/errors.h"
#include "kpl/base/utf.h"
#include "kpl/text/codepage.h"
#include "kpl/text/cstring.h"
#include "kpl/text/wcs.h"

namespace {

// Answers locale questions from a small fixed table, with US English as the default whatever the
// host is set to. The only setting a caller can change here is the thread locale, and
// GetLocaleInfoW goes by the locale it is given, not by that setting. The comparison functions all
// end in CollateUnits, which knows no locale. The two setlocale wrappers turn the US English names
// into "C" before the C library sees them.
constexpr LCID kEnglishUs = 1033;

struct LocaleRow {
  LANGID language;
  const char16_t* abbreviation;
  const char16_t* decimal;
};

constexpr LocaleRow kLocales[] = {
    {1033, u"ENU", u"."}, {1031, u"DEU", u","}, {1034, u"ESP", u","}, {1036, u"FRA", u","}, {1040, u"ITA", u","},
    {1041, u"JPN", u"."}, {1042, u"KOR", u"."}, {1046, u"PTB", u","}, {2052, u"CHS", u"."},
};

thread_local LCID t_threadLocale = kEnglishUs;

// Replaces the two placeholder values by a real locale; anything else passes through, known to the
// table or not.
LCID Resolve(LCID locale) {
  return (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT) ? kEnglishUs : locale;
}

const LocaleRow* Find(LCID locale) {
  // Rows are keyed by language alone, so the sort bits of the locale are cut off before the
  // search.
  LANGID language = LANGIDFROMLCID(Resolve(locale));
  for (const LocaleRow& row : kLocales)
    if (row.language == language) return &row;
  return nullptr;
}

// -1, 0 or 1 by the rule of CompareStringW.
int CollateUnits(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  // The folded order decides first; case only breaks a tie. The loop below indexes b by a's
  // length, so it needs a result of 0 to mean equal lengths.
  int folded = kpl::text::CompareNoCase(a, b);
  if (folded != 0 || ignoreCase) return folded;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    bool aLower = towlower(a[i]) == a[i], bLower = towlower(b[i]) == b[i];
    // At the first differing unit lower case sorts first: "a" against "A" gives -1, the reverse of
    // their code order.
    if (aLower != bLower) return aLower ? -1 : 1;
    return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

bool IsEnglishUsName(const char* name) {
  std::string n(name);
  size_t dot = n.find('.');
  // Only the 1252 suffix is cut: ".1252" becomes empty and counts as US English, while "us.1250"
  // keeps its suffix and does not match.
  if (dot != std::string::npos && _stricmp(n.c_str() + dot, ".1252") == 0) n.resize(dot);
  return n.empty() || _stricmp(n.c_str(), "us") == 0 || _stricmp(n.c_str(), "English_United States") == 0;
}

}  // namespace

extern "C" {

LCID GetThreadLocale() { return t_threadLocale; }

BOOL SetThreadLocale(LCID locale) {
  if (locale == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stored resolved, so GetThreadLocale never returns one of the default placeholders.
  t_threadLocale = Resolve(locale);
  return TRUE;
}

LCID GetUserDefaultLCID() { return kEnglishUs; }
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(kEnglishUs); }
LCID GetSystemDefaultLCID() { return kEnglishUs; }
LANGID GetSystemDefaultLangID() { return static_cast<LANGID>(kEnglishUs); }

int GetLocaleInfoW(LCID locale, LCTYPE item, LPWSTR data, int size) {
  if (size < 0 || (size > 0 && data == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LocaleRow* row = Find(locale);
  if (row == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* value;
  switch (item & ~static_cast<LCTYPE>(LOCALE_NOUSEROVERRIDE)) {
    case LOCALE_SABBREVLANGNAME: value = row->abbreviation; break;
    case LOCALE_SDECIMAL: value = row->decimal; break;
    default: SetLastError(ERROR_INVALID_FLAGS); return 0;
  }
  // Counts the terminator: "DEU" needs 4. Size 0 asks for this number, and a buffer that is too
  // small gets nothing written.
  int needed = static_cast<int>(kpl::WideLength(value)) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < needed; ++i) data[i] = value[i];
  return needed;
}

int CompareStringW(LCID, DWORD flags, LPCWSTR a, int lengthA, LPCWSTR b, int lengthB) {
  if (a == nullptr || b == nullptr || lengthA < -1 || lengthB < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~static_cast<DWORD>(NORM_IGNORECASE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::u16string_view x(a, lengthA < 0 ? kpl::WideLength(a) : static_cast<size_t>(lengthA));
  std::u16string_view y(b, lengthB < 0 ? kpl::WideLength(b) : static_cast<size_t>(lengthB));
  // Shifts -1, 0 and 1 to 1, 2 and 3, which keeps 0 free to mean failure.
  return CollateUnits(x, y, (flags & NORM_IGNORECASE) != 0) + 2;
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  return CollateUnits(a == nullptr ? u"" : a, b == nullptr ? u"" : b, true);
}

}  // extern "C"

namespace kpl::text {

int Collate(std::u16string_view a, std::u16string_view b, bool ignoreCase) { return CollateUnits(a, b, ignoreCase); }

int Collate(std::string_view a, std::string_view b, bool ignoreCase) {
  return CollateUnits(WideFromAnsi(a), WideFromAnsi(b), ignoreCase);
}

}  // namespace kpl::text

const char* kpl_setlocale(int category, const char* locale) {
  if (locale != nullptr && IsEnglishUsName(locale)) locale = "C";
  return std::setlocale(category, locale);
}

const char16_t* _wsetlocale(int category, const char16_t* locale) {
  // Holds the returned text, so the pointer is good only until the next successful call on the
  // same thread.
  thread_local std::u16string answer;
  std::string name;
  if (locale != nullptr) name = kpl::Utf8FromUtf16(locale);
  // A null locale must stay null, because it asks for the current setting; an empty name would
  // select one.
  const char* result = kpl_setlocale(category, locale == nullptr ? nullptr : name.c_str());
  if (result == nullptr) return nullptr;
  answer = kpl::Utf16FromUtf8(result);
  return answer.c_str();
}
