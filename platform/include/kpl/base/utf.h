// Conversions between UTF-16 (the platform's wide text) and UTF-8 (file names and POSIX calls).
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl {
// Lenient: an unpaired surrogate becomes U+FFFD.
KPL_API std::string Utf8FromUtf16(std::u16string_view text);
// Lenient: a malformed sequence becomes U+FFFD.
KPL_API std::u16string Utf16FromUtf8(std::string_view text);
// Strict: false for malformed input (the output is then unspecified).
KPL_API bool Utf8FromUtf16Strict(std::u16string_view text, std::string& out);
KPL_API bool Utf16FromUtf8Strict(std::string_view text, std::u16string& out);
// Length of a zero-terminated wide text (0 for null).
inline size_t WideLength(const WCHAR* s) {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}
}  // namespace kpl
