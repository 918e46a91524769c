// MultiByteToWideChar / WideCharToMultiByte over Windows-1252 (CP_ACP) and UTF-8.
#include "kpl/text/codepage.h"

#include <cstring>

#include "kpl/base/errors.h"
#include "kpl/base/utf.h"

namespace kpl::text {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined map to the C1 control of the same
// value, as the system does, so that every byte survives a round trip.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The three identifiers share the one Windows-1252 table; the thread's code page is not looked up.
bool IsAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 1252; }

}  // namespace

char16_t WideFromAnsiChar(char c) {
  // Where char is signed, bytes from 0x80 up are negative; without the cast they would miss the
  // range test and widen to 0xFFxx.
  unsigned char b = static_cast<unsigned char>(c);
  // Byte 0x80 takes entry 0 and becomes U+20AC. Bytes outside this block have the same value as
  // their character.
  if (b >= 0x80 && b <= 0x9F) return kHighBlock[b - 0x80];
  return b;
}

// Returns int so that -1, for a character without a byte, stays distinct from byte 0xFF.
int AnsiFromWideChar(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  // Characters U+0080 to U+009F are searched for too: U+0081 is entry 1 and gives 0x81, while
  // U+0080 is not in the table and gives -1.
  for (int i = 0; i < 32; ++i)
    if (kHighBlock[i] == c) return 0x80 + i;
  return -1;
}

std::u16string WideFromAnsi(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += WideFromAnsiChar(c);
  return out;
}

std::string AnsiFromWide(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works unit by unit, so a character stored as a surrogate pair becomes two question marks.
  for (char16_t c : text) {
    int b = AnsiFromWideChar(c);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

}  // namespace kpl::text

namespace {

// Delivers a converted text: the size for a size query, else a copy when it fits.
template <class C>
int Deliver(const std::basic_string<C>& converted, C* out, int outSize) {
  // The API counts in int, so a longer result could not be reported; this must come before the
  // cast below.
  if (converted.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = static_cast<int>(converted.size());
  // A size query ends here, before the fit test and the copy, because its output pointer may be
  // null.
  if (outSize == 0) return n;
  if (n > outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // memcpy counts bytes, hence the factor. No terminator is added: the output has one only if the
  // input length covered it.
  std::memcpy(out, converted.data(), converted.size() * sizeof(C));
  return n;
}

// The common argument checks; the input's length in units (with its terminator for -1), or -1 after an error.
template <class In, class Out>
long long InputLength(const In* text, int length, const Out* out, int outSize) {
  // A length of 0 is an error, not an empty text, and -1 is the one negative length accepted. The
  // output pointer matters only when outSize is above 0, so a size query may pass null.
  if (text == nullptr || length == 0 || length < -1 || outSize < 0 || (outSize > 0 && out == nullptr) ||
      (outSize > 0 && static_cast<const void*>(text) == static_cast<const void*>(out))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // An explicit length is taken as it is, so zeros inside the text are converted like other units.
  if (length >= 0) return length;
  size_t n = 0;
  while (text[n] != 0) ++n;
  // "ab" with length -1 gives 3: the terminator is converted and counted with the text.
  return static_cast<long long>(n) + 1;
}

}  // namespace

extern "C" int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize) {
  long long n = InputLength(text, length, out, outSize);
  if (n < 0) return 0;
  std::string_view in(text, static_cast<size_t>(n));
  std::u16string converted;
  if (kpl::text::IsAnsiCodePage(codePage)) {
    // The flags play no part here: each byte has a character, so MB_ERR_INVALID_CHARS has nothing
    // to reject.
    converted = kpl::text::WideFromAnsi(in);
  } else if (codePage == CP_UTF8) {
    if (flags & MB_ERR_INVALID_CHARS) {
      if (!kpl::Utf16FromUtf8Strict(in, converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
    } else {
      converted = kpl::Utf16FromUtf8(in);
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(converted, out, outSize);
}

extern "C" int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                                   LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  long long n = InputLength(text, length, out, outSize);
  if (n < 0) return 0;
  std::u16string_view in(text, static_cast<size_t>(n));
  std::string converted;
  if (kpl::text::IsAnsiCodePage(codePage)) {
    // Just the first byte of defaultChar is used.
    char replacement = defaultChar != nullptr ? *defaultChar : '?';
    bool used = false;
    converted.reserve(in.size());
    for (char16_t c : in) {
      int b = kpl::text::AnsiFromWideChar(c);
      if (b < 0) {
        used = true;
        converted += replacement;
      } else {
        converted += static_cast<char>(b);
      }
    }
    // Written before Deliver runs, so the caller gets the answer for a size query and for a buffer
    // that is too small as well.
    if (usedDefaultChar != nullptr) *usedDefaultChar = used ? TRUE : FALSE;
  } else if (codePage == CP_UTF8) {
    // The substitute character belongs to the ANSI branch; with UTF-8 both pointers must be null,
    // or the call fails before converting.
    if (defaultChar != nullptr || usedDefaultChar != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (flags & WC_ERR_INVALID_CHARS) {
      if (!kpl::Utf8FromUtf16Strict(in, converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
    } else {
      converted = kpl::Utf8FromUtf16(in);
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(converted, out, outSize);
}
