// Character classes and case mappings of the wide C runtime and the CString helpers built on them.
#include "kpl/text/codepage.h"
#include "kpl/text/cstring.h"
#include "kpl/text/wcs.h"

namespace {

// An upper/lower pair in a block where they alternate: the upper case sits at the even (or odd) code.
bool InAlternating(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

// Maps one unit to one unit, block by block; a character without a pair in these blocks comes back
// unchanged.
char16_t Upper(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
  if (c < 0x100) {
    // The pairs lie 32 apart, but 0xF7 is the division sign, not a letter. The capital of 0xFF
    // lies outside Latin-1, at U+0178.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x178;
    return c;
  }
  // Here the even code is the capital: 0x101 gives 0x100. The codes between the ranges (0x130,
  // 0x131, 0x138, 0x149) do not follow the pattern and stay as they are.
  if (InAlternating(c, 0x100, 0x12F) || InAlternating(c, 0x132, 0x137) || InAlternating(c, 0x14A, 0x177))
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  // In these two ranges the parity is reversed and the odd code is the capital: 0x13A gives 0x139.
  if (InAlternating(c, 0x139, 0x148) || InAlternating(c, 0x179, 0x17E))
    return (c & 1) ? c : static_cast<char16_t>(c - 1);
  // The final sigma 0x3C2 shares the capital 0x3A3 with 0x3C3; subtracting 32 would give the
  // unassigned 0x3A2.
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : static_cast<char16_t>(c - 32);
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 63);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

// Mirrors Upper except for the final sigma: 0x3C2 goes up to 0x3A3, which comes down as 0x3C3. A
// change to a range in one function needs the same change in the other.
char16_t Lower(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c < 0x100) {
    // 0xD7 is the multiplication sign and has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
  }
  if (InAlternating(c, 0x100, 0x12F) || InAlternating(c, 0x132, 0x137) || InAlternating(c, 0x14A, 0x177))
    return (c & 1) ? c : static_cast<char16_t>(c + 1);
  // 0x178 lies just between two alternating ranges; its partner is back in Latin-1.
  if (c == 0x178) return 0xFF;
  if (InAlternating(c, 0x139, 0x148) || InAlternating(c, 0x179, 0x17E))
    return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  // 0x3A2 is a hole in the Greek capitals.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

bool IsLetter(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // 0xAA, 0xB5 and 0xBA count as letters although the mappings above leave them unchanged.
  if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  if (c <= 0x17F) return true;
  if (c == 0x386 || (c >= 0x388 && c <= 0x38A) || c == 0x38C || (c >= 0x38E && c <= 0x3CE && c != 0x3A2))
    return true;
  if (c >= 0x400 && c <= 0x45F) return true;
  // Kana without the middle dot 0x30FB, then ideographs and Hangul. Surrogates match no range, so
  // characters beyond U+FFFF are not letters here.
  return (c >= 0x3040 && c <= 0x30FF && c != 0x30FB) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF);
}

// A 1252 byte through the wide mapping, kept when its mapped character has no byte.
template <char16_t (*Map)(char16_t)>
char MapAnsi(char c) {
  // Byte 0x9A widens to 0x161, maps to 0x160 and returns as 0x8A, a change that arithmetic on the
  // byte itself would not find.
  int b = kpl::text::AnsiFromWideChar(Map(kpl::text::WideFromAnsiChar(c)));
  return b < 0 ? c : static_cast<char>(b);
}

// Compares unit by unit after lower-casing both sides and gives -1, 0 or 1. The order is that of
// character codes, not of a language.
template <class C>
int CompareFolded(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x, y;
    // Bytes are widened first, so 0x8A equals 0x9A, and byte 0x80 (U+20AC) sorts after byte 0xFF
    // (U+00FF).
    if constexpr (std::is_same_v<C, char>) {
      x = Lower(kpl::text::WideFromAnsiChar(a[i]));
      y = Lower(kpl::text::WideFromAnsiChar(b[i]));
    } else {
      x = Lower(a[i]);
      y = Lower(b[i]);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  // With the common part equal, the shorter text comes first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int iswspace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// Only the ASCII digits count, not those of other scripts.
int iswdigit(char16_t c) { return c >= '0' && c <= '9'; }
int iswalpha(char16_t c) { return IsLetter(c); }
int iswalnum(char16_t c) { return IsLetter(c) || iswdigit(c); }
char16_t towupper(char16_t c) { return Upper(c); }
char16_t towlower(char16_t c) { return Lower(c); }

extern "C" {
LPWSTR CharUpperW(LPWSTR text) {
  uintptr_t bits = reinterpret_cast<uintptr_t>(text);
  // An argument with nothing above its low 16 bits is a single character passed in place of a
  // pointer, and the mapped character returns the same way. Null falls in here too and comes back
  // as null, so the loop below does not read through it.
  if ((bits >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Upper(static_cast<char16_t>(bits))));
  for (LPWSTR p = text; *p != 0; ++p) *p = Upper(*p);
  return text;
}

LPWSTR CharLowerW(LPWSTR text) {
  uintptr_t bits = reinterpret_cast<uintptr_t>(text);
  // The same test for a single character as in CharUpperW; it has to precede the first read
  // through the pointer.
  if ((bits >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Lower(static_cast<char16_t>(bits))));
  for (LPWSTR p = text; *p != 0; ++p) *p = Lower(*p);
  return text;
}

BOOL IsCharAlphaNumericW(WCHAR c) { return iswalnum(c) ? TRUE : FALSE; }
}

namespace kpl::text {

void MakeUpperInPlace(std::u16string& text) {
  for (char16_t& c : text) c = Upper(c);
}
void MakeUpperInPlace(std::string& text) {
  // One byte replaces one byte, so the length of the text does not change.
  for (char& c : text) c = MapAnsi<Upper>(c);
}
void MakeLowerInPlace(std::u16string& text) {
  for (char16_t& c : text) c = Lower(c);
}
void MakeLowerInPlace(std::string& text) {
  for (char& c : text) c = MapAnsi<Lower>(c);
}

bool IsSpace(char16_t c) { return iswspace(c) != 0; }
// Accepts ASCII white space alone: byte 0xA0 is no space here, though the wide version accepts
// U+00A0.
bool IsSpace(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

int CompareNoCase(std::u16string_view a, std::u16string_view b) { return CompareFolded(a, b); }
int CompareNoCase(std::string_view a, std::string_view b) { return CompareFolded(a, b); }

}  // namespace kpl::text
