// The strtol family over char16_t: one parser, clamped to each result type.
#include <cerrno>
#include <limits>
#include <type_traits>

#include "kpl/text/wcs.h"

namespace {

// Reads integers from char16_t text in two stages. Parse skips blanks, takes sign and prefix and
// gathers a 64-bit magnitude; ToSigned or ToUnsigned then fits it to the result type and sets
// errno to ERANGE when it is out of range. The 99 returned here for other characters, the
// terminator included, is above any base and so ends the digit loop.
int DigitValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

struct Parsed {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;  // beyond 64 bits
  bool valid = false;     // digits were read
};

Parsed Parse(const char16_t* s, char16_t** end, int base) {
  Parsed r;
  // Set before any check, so each early return reports that nothing was read.
  if (end != nullptr) *end = const_cast<char16_t*>(s);
  if (s == nullptr) return r;
  if (base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return r;
  }
  const char16_t* p = s;
  while (iswspace(*p)) ++p;
  if (*p == '+' || *p == '-') r.negative = *p++ == '-';
  // The prefix counts only with a hex digit after it: "0xg" reads as 0 and ends at the 'x'.
  bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
  if (base == 0) base = hexPrefix ? 16 : (p[0] == '0' ? 8 : 10);
  if (base == 16 && hexPrefix) p += 2;
  const char16_t* digits = p;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    // Tests before multiplying, so the magnitude never wraps. After an overflow the loop still
    // runs on, to put the end behind the last digit.
    if (r.magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) r.overflow = true;
    else r.magnitude = r.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (p == digits) return r;  // no number: the end stays at the text itself
  r.valid = true;
  if (end != nullptr) *end = const_cast<char16_t*>(p);
  return r;
}

template <class T>
T ToSigned(const Parsed& r) {
  using U = std::make_unsigned_t<T>;
  uint64_t max = static_cast<uint64_t>(std::numeric_limits<T>::max());
  if (r.negative) {
    // The negative side reaches one further: for 32 bits, 2147483648 is allowed after a minus
    // sign.
    if (r.overflow || r.magnitude > max + 1) {
      errno = ERANGE;
      return std::numeric_limits<T>::min();
    }
    // Negates in the unsigned type, because the minimum has no positive counterpart to negate.
    return static_cast<T>(static_cast<U>(0) - static_cast<U>(r.magnitude));
  }
  if (r.overflow || r.magnitude > max) {
    errno = ERANGE;
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(r.magnitude);
}

template <class T>
T ToUnsigned(const Parsed& r) {
  if (r.overflow || r.magnitude > std::numeric_limits<T>::max()) {
    errno = ERANGE;
    return std::numeric_limits<T>::max();
  }
  T v = static_cast<T>(r.magnitude);
  // A minus sign wraps around without an error: "-1" gives the largest value.
  return r.negative ? static_cast<T>(0 - v) : v;
}

}  // namespace

LONG wcstol(const char16_t* s, char16_t** end, int base) { return ToSigned<LONG>(Parse(s, end, base)); }
ULONG wcstoul(const char16_t* s, char16_t** end, int base) { return ToUnsigned<ULONG>(Parse(s, end, base)); }
int64_t _wcstoi64(const char16_t* s, char16_t** end, int base) { return ToSigned<int64_t>(Parse(s, end, base)); }
uint64_t _wcstoui64(const char16_t* s, char16_t** end, int base) {
  return ToUnsigned<uint64_t>(Parse(s, end, base));
}
int _wtoi(const char16_t* s) { return ToSigned<int>(Parse(s, nullptr, 10)); }
LONG _wtol(const char16_t* s) { return ToSigned<LONG>(Parse(s, nullptr, 10)); }
