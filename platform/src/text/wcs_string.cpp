// Lengths, comparisons, searches and bounded copies of the wide C runtime, and their narrow companions.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kpl/text/wcs.h"

namespace {

// The secure copy family, for both character types: appends up to `count` units of src (all of them for
// kWhole, as many as fit for _TRUNCATE) after the `keep` units already in dst (keep < size).
constexpr size_t kWhole = SIZE_MAX - 1;

// Counts at most room + 1 units before writing anything, so n > room means the text does not fit.
// With size 4 and keep 0, room is 3: "abc" is copied with its terminator, while "abcd" stops at n
// = 4 and gives ERANGE with an empty dst, or under _TRUNCATE leaves "abc" and gives STRUNCATE.
template <class C>
errno_t CopyBounded(C* dst, size_t size, size_t keep, const C* src, size_t count) {
  if (dst == nullptr || size == 0) return EINVAL;
  if (src == nullptr) {
    // A null source also wipes the text that an append meant to keep.
    dst[0] = 0;
    return EINVAL;
  }
  bool truncate = count == _TRUNCATE;
  size_t room = size - 1 - keep;  // units that fit before the terminator
  size_t n = 0;
  while ((truncate || n < count) && n <= room && src[n] != 0) ++n;
  if (n > room) {
    if (!truncate) {
      dst[0] = 0;
      return ERANGE;
    }
    n = room;
  }
  std::memcpy(dst + keep, src, n * sizeof(C));
  dst[keep + n] = 0;
  return truncate && src[n] != 0 ? STRUNCATE : 0;
}

template <class C>
size_t BoundedLength(const C* s, size_t size) {
  size_t n = 0;
  while (n < size && s[n] != 0) ++n;
  return n;
}

// Bytes outside A-Z stay as they are, so the narrow comparisons do not depend on the locale.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

size_t wcslen(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int wcscmp(const char16_t* a, const char16_t* b) { return wcsncmp(a, b, SIZE_MAX); }

// Orders by the unsigned value of single units, not by code point: the surrogate 0xD83D sorts
// below 0xFF01.
int wcsncmp(const char16_t* a, const char16_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int x = towlower(a[i]), y = towlower(b[i]);
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

const char16_t* wcschr(const char16_t* s, char16_t c) {
  for (;; ++s) {
    // The match is tested before the terminator, so searching for 0 returns the end of the string,
    // not null; wcsrchr keeps the same order for the same result.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

const char16_t* wcsrchr(const char16_t* s, char16_t c) {
  const char16_t* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}

const char16_t* wcsstr(const char16_t* s, const char16_t* find) {
  size_t n = wcslen(find);
  if (n == 0) return s;
  // wcsncmp cannot run past the end of s: the first n units of find are not zero, so the
  // terminator of s is a mismatch.
  for (; *s != 0; ++s)
    if (*s == *find && wcsncmp(s, find, n) == 0) return s;
  return nullptr;
}

char16_t* _wcsdup(const char16_t* s) {
  if (s == nullptr) return nullptr;
  // The size includes the terminator. The copy comes from malloc and belongs to the caller, who
  // releases it with free.
  size_t bytes = (wcslen(s) + 1) * sizeof(char16_t);
  auto* copy = static_cast<char16_t*>(std::malloc(bytes));
  if (copy != nullptr) std::memcpy(copy, s, bytes);
  return copy;
}

errno_t wcscpy_s(char16_t* dst, size_t size, const char16_t* src) { return CopyBounded(dst, size, 0, src, kWhole); }
errno_t wcsncpy_s(char16_t* dst, size_t size, const char16_t* src, size_t count) {
  return CopyBounded(dst, size, 0, src, count);
}
// The end of dst is searched for only within size, and the space for src is what remains after it.
// If src does not fit, the text already in dst is lost too, because CopyBounded empties the whole
// buffer.
errno_t wcscat_s(char16_t* dst, size_t size, const char16_t* src) {
  if (dst == nullptr || size == 0) return EINVAL;
  size_t keep = BoundedLength(dst, size);
  if (keep == size) {  // no terminator inside the buffer
    dst[0] = 0;
    return EINVAL;
  }
  return CopyBounded(dst, size, keep, src, kWhole);
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }

int _strnicmp(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Going through unsigned char makes bytes from 0x80 up sort after ASCII, also where char is
    // signed.
    int x = static_cast<unsigned char>(AsciiLower(a[i])), y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

errno_t strcpy_s(char* dst, size_t size, const char* src) { return CopyBounded(dst, size, 0, src, kWhole); }
errno_t strncpy_s(char* dst, size_t size, const char* src, size_t count) { return CopyBounded(dst, size, 0, src, count); }
errno_t strcat_s(char* dst, size_t size, const char* src) {
  if (dst == nullptr || size == 0) return EINVAL;
  size_t keep = BoundedLength(dst, size);
  if (keep == size) {
    dst[0] = 0;
    return EINVAL;
  }
  return CopyBounded(dst, size, keep, src, kWhole);
}
