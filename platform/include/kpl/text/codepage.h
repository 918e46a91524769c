// Code pages: CP_ACP is Windows-1252 (an English system) and CP_UTF8 is strict UTF-8, with the ATL conversion
// helpers CW2A, CA2W and their TCHAR forms (TCHAR is WCHAR).
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

extern "C" {
// CP_ACP, CP_THREAD_ACP and 1252: the bytes 0x80..0x9F as Windows-1252 (the five it leaves undefined, 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D, become U+0081.. and back, so no byte is lost). CP_UTF8: malformed input fails
// with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS, else each bad sequence becomes U+FFFD.
// A length of -1 takes the text up to and including its terminator; an output size of 0 asks for the size.
// 0 and the last error on failure: ERROR_INVALID_PARAMETER (null text, length 0 or below -1, unknown code page),
// ERROR_INSUFFICIENT_BUFFER (output too short; nothing is written then).
KPL_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize);
// To 1252, a character without a byte becomes the default character ('?', or *defaultChar) and sets
// *usedDefaultChar. To UTF-8, defaultChar and usedDefaultChar must be null; an unpaired surrogate fails with
// ERROR_NO_UNICODE_TRANSLATION under WC_ERR_INVALID_CHARS, else becomes U+FFFD.
KPL_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                                LPCSTR defaultChar, LPBOOL usedDefaultChar);
}

namespace kpl::text {
// CP_ACP conversions of whole texts and single characters ('?' for a character without a byte).
KPL_API std::u16string WideFromAnsi(std::string_view text);
KPL_API std::string AnsiFromWide(std::u16string_view text);
KPL_API char16_t WideFromAnsiChar(char c);
// The 1252 byte of a character, or -1 when it has none.
KPL_API int AnsiFromWideChar(char16_t c);
}  // namespace kpl::text

// ---- ATL conversion helpers: usable as temporaries (CW2A(text) converts to LPSTR for the full expression) --

class CW2A {
 public:
  explicit CW2A(LPCWSTR text, UINT codePage = CP_ACP);
  operator LPSTR() const { return m_null ? nullptr : m_text.data(); }

 private:
  mutable std::string m_text;
  bool m_null;
};

class CA2W {
 public:
  explicit CA2W(LPCSTR text, UINT codePage = CP_ACP);
  operator LPWSTR() const { return m_null ? nullptr : m_text.data(); }

 private:
  mutable std::u16string m_text;
  bool m_null;
};

// A copy of a wide text (the TCHAR-to-WCHAR and WCHAR-to-TCHAR helpers, since TCHAR is WCHAR).
class CW2W {
 public:
  explicit CW2W(LPCWSTR text, UINT codePage = CP_ACP);
  operator LPWSTR() const { return m_null ? nullptr : m_text.data(); }

 private:
  mutable std::u16string m_text;
  bool m_null;
};

typedef CW2A CT2A;
typedef CA2W CA2T;
typedef CW2W CW2T;
typedef CW2W CT2W;

inline CW2A::CW2A(LPCWSTR text, UINT codePage) : m_null(text == nullptr) {
  if (m_null) return;
  int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  m_text.resize(static_cast<size_t>(n));
  WideCharToMultiByte(codePage, 0, text, -1, m_text.data(), n, nullptr, nullptr);
  m_text.resize(static_cast<size_t>(n) - 1);
}

inline CA2W::CA2W(LPCSTR text, UINT codePage) : m_null(text == nullptr) {
  if (m_null) return;
  int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (n <= 0) return;
  m_text.resize(static_cast<size_t>(n));
  MultiByteToWideChar(codePage, 0, text, -1, m_text.data(), n);
  m_text.resize(static_cast<size_t>(n) - 1);
}

inline CW2W::CW2W(LPCWSTR text, UINT) : m_null(text == nullptr) {
  if (!m_null) m_text = text;
}
