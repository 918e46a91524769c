// swscanf over char16_t, with its targets checked against the conversions, and the buffer rules of the
// swprintf family.
#include <charconv>
#include <cmath>
#include <cstring>

#include "kpl/text/wcs.h"
#include "kpl/text/wprintf.h"
#include "text/format_engine.h"

namespace kpl::fmt {

// Finishes formatted text into caller buffers and reads typed values back out of wide text. For
// scanning, ScanWide builds a Scanner for one call, and Run walks the format: white space and
// literals are matched in place, and each '%' goes to Conversion, which checks the next target
// before a Read method consumes input. The Read methods move m_p past what they took, so every
// later step continues from there. A format that does not fit its targets ends the scan and is put
// in the log, whereas input that does not match ends it quietly.
int CopyToBuffer(char16_t* buffer, size_t count, const std::u16string& text, BufferRule rule) {
  size_t n = text.size();
  // The result is an int, so longer text counts as INT32_MAX units.
  if (n > static_cast<size_t>(INT32_MAX)) n = INT32_MAX;
  // A null buffer under Counted asks for the length alone; the other cases without room for a unit
  // fail.
  if (buffer == nullptr || count == 0) return rule == BufferRule::Counted && buffer == nullptr ? static_cast<int>(n) : -1;
  // Strictly less, because the terminator needs a unit as well: with count 4, three units fit.
  if (n < count) {
    std::memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  switch (rule) {
    case BufferRule::Counted:
      // Fills the buffer to the last unit and writes no terminator. With count 3, "abc" returns 3
      // and "abcd" leaves "abc" and returns -1; in both cases the caller must end the string.
      std::memcpy(buffer, text.data(), count * sizeof(char16_t));
      return n == count ? static_cast<int>(n) : -1;
    case BufferRule::Iso:
      std::memcpy(buffer, text.data(), (count - 1) * sizeof(char16_t));
      buffer[count - 1] = 0;
      return -1;
    case BufferRule::Checked:
      buffer[0] = 0;
      return -1;
  }
  return -1;
}

namespace {

bool IsDigitIn(char16_t c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  // Setting bit 0x20 maps 'A'-'F' to 'a'-'f', and no unit outside those two ranges lands there.
  char16_t lower = static_cast<char16_t>(c | 0x20);
  return base == 16 && lower >= 'a' && lower <= 'f';
}

class Scanner {
 public:
  Scanner(const char16_t* input, const ScanTarget* targets, size_t count)
      : m_p(input == nullptr ? u"" : input), m_targets(targets), m_count(count) {}

  template <class F>
  int Run(const F* f, std::string_view api) {
    size_t n = 0;
    if (f != nullptr)
      while (f[n] != 0) ++n;
    bool inputEnded = false;
    for (size_t i = 0; i < n && !m_stopped;) {
      // A narrow format byte goes through unsigned char, so 0xE9 becomes the unit 0x00E9 and is
      // not sign-extended to 0xFFE9. The next line puts the full unit back for a wide format.
      char16_t fc = static_cast<char16_t>(static_cast<unsigned char>(f[i]));
      if constexpr (std::is_same_v<F, char16_t>) fc = f[i];
      if (iswspace(fc)) {
        SkipSpace();
        ++i;
        continue;
      }
      // Literal path, which also takes "%%". For that pair i moves to the second '%', which is
      // then matched like any other character, after skipping white space in the input.
      if (fc != '%' || (i + 1 < n && f[i + 1] == '%')) {
        if (fc == '%') {
          SkipSpace();
          ++i;
        }
        if (*m_p == 0) {
          inputEnded = true;
          break;
        }
        if (*m_p != fc) break;
        ++m_p;
        ++i;
        continue;
      }
      size_t start = i;
      i = Conversion(f, n, i + 1, inputEnded);
      if (m_problem) {
        // The range from start to i is the text of the conversion from '%' to its letter, so the
        // log can quote it.
        m_log.Add(m_conversion, detail::JournalText(f + start, i - start), m_problemText);
        break;
      }
      if (inputEnded) break;
    }
    m_log.Flush(api, detail::JournalText(f, n));
    // -1 means that the input ran out before any conversion succeeded. Suppressed ones count here:
    // "%*d %d" on "5" completes one conversion and assigns none, so it returns 0.
    return inputEnded && m_completed == 0 ? -1 : m_assigned;
  }

 private:
  void SkipSpace() {
    while (*m_p != 0 && iswspace(*m_p)) ++m_p;
  }

  void Fail(std::u16string_view what) {
    m_problem = true;
    m_problemText = what;
    m_stopped = true;
  }

  // One conversion starting after '%'; returns the format index after it.
  template <class F>
  size_t Conversion(const F* f, size_t n, size_t i, bool& inputEnded) {
    ++m_conversion;
    bool suppress = i < n && f[i] == '*';
    if (suppress) ++i;
    size_t width = 0;
    while (i < n && f[i] >= '0' && f[i] <= '9') width = width * 10 + static_cast<size_t>(f[i++] - '0');
    if (width > static_cast<size_t>(kMaxField)) width = kMaxField;
    int size = 0;  // 0: the conversion's default
    auto at = [&](size_t k, char c) { return i + k < n && f[i + k] == static_cast<F>(c); };
    // The doubled letters are tested before the single ones; otherwise "hh" would be read as 'h'
    // followed by an unknown conversion 'h'.
    if (at(0, 'h') && at(1, 'h')) { size = 1; i += 2; }
    else if (at(0, 'h')) { size = 2; i += 1; }
    else if (at(0, 'l') && at(1, 'l')) { size = 8; i += 2; }
    else if (at(0, 'l')) { size = 4; i += 1; }
    else if (at(0, 'I') && at(1, '6') && at(2, '4')) { size = 8; i += 3; }
    // The end of the format and non-ASCII units become 0, which the switch rejects as unsupported.
    char conversion = i < n && f[i] > 0 && f[i] < 128 ? static_cast<char>(f[i]) : 0;
    if (i < n) ++i;

    ScanKind kind;
    int wanted;
    int base = 10;
    switch (conversion) {
      case 'd': kind = ScanKind::Integer; wanted = size ? size : 4; break;
      case 'i': kind = ScanKind::Integer; wanted = size ? size : 4; base = 0; break;
      case 'u': kind = ScanKind::Integer; wanted = size ? size : 4; break;
      case 'x': case 'X': kind = ScanKind::Integer; wanted = size ? size : 4; base = 16; break;
      case 'o': kind = ScanKind::Integer; wanted = size ? size : 4; base = 8; break;
      case 'f': case 'e': case 'g': case 'E': case 'G':
        kind = ScanKind::Float;
        // Here the size is that of the target: "%f" wants a 4-byte float and "%lf" an 8-byte
        // double, although 'l' has set size to 4.
        wanted = size == 0 ? 4 : (size == 4 ? 8 : -1);
        break;
      case 's': kind = ScanKind::WideText; wanted = (size == 0 || size == 4) ? 2 : -1; break;
      default: kind = ScanKind::Other; wanted = -1; break;
    }
    if (kind == ScanKind::Other || wanted < 0) {
      Fail(u"is not supported");
      return i;
    }
    const ScanTarget* target = nullptr;
    // A suppressed conversion uses up no target, so m_next stays and the following conversion gets
    // the next one. The checks come before the input is looked at, so a wrong target is reported
    // even when the input is empty.
    if (!suppress) {
      if (m_next >= m_count) {
        Fail(u"has no argument");
        return i;
      }
      target = &m_targets[m_next++];
      if (target->kind != kind || target->size != wanted) {
        Fail(u"does not match its argument");
        return i;
      }
    }
    // Each supported conversion skips leading white space, and that does not count towards the
    // width.
    SkipSpace();
    if (*m_p == 0) {
      inputEnded = true;
      return i;
    }
    size_t limit = width == 0 ? SIZE_MAX : width;
    bool ok = kind == ScanKind::Integer ? ReadInteger(conversion, base, limit, target)
              : kind == ScanKind::Float  ? ReadFloat(limit, target)
                                         : ReadText(limit, target);
    if (!ok) {
      m_stopped = true;  // matching failure: the input does not hold what the format asks for
      return i;
    }
    ++m_completed;
    if (target != nullptr) ++m_assigned;
    return i;
  }

  bool ReadInteger(char conversion, int base, size_t limit, const ScanTarget* target) {
    std::u16string token;
    const char16_t* p = m_p;
    auto room = [&] { return token.size() < limit; };
    if (room() && (*p == '+' || *p == '-')) token += *p++;
    // "0x" is a prefix only with a hex digit behind it; from "0xg" just the "0" is read and "xg"
    // stays in the input.
    bool prefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsDigitIn(p[2], 16);
    if (base == 0) base = prefix ? 16 : (p[0] == '0' ? 8 : 10);
    // Taken only if a digit still fits within the width. On "0x1F", "%3x" reads "0x1" and gives 1,
    // while "%2x" stops after "0" and gives 0.
    if (base == 16 && prefix && token.size() + 2 < limit) {
      token += p[0];
      token += p[1];
      p += 2;
    }
    size_t digits = 0;
    while (room() && IsDigitIn(*p, base)) {
      token += *p++;
      ++digits;
    }
    // m_p has not moved yet, so a failed match leaves even the sign unread.
    if (digits == 0) return false;
    m_p = p;
    if (target == nullptr) return true;
    bool isSigned = conversion == 'd' || conversion == 'i';
    uint64_t bits = isSigned ? static_cast<uint64_t>(_wcstoi64(token.c_str(), nullptr, base))
                             : _wcstoui64(token.c_str(), nullptr, base);
    // The value is parsed with 64 bits and then cut to the size of the target: "300" read through
    // "%hhu" stores 44 (300 - 256).
    switch (target->size) {
      case 1: { uint8_t v = static_cast<uint8_t>(bits); std::memcpy(target->pointer, &v, 1); break; }
      case 2: { uint16_t v = static_cast<uint16_t>(bits); std::memcpy(target->pointer, &v, 2); break; }
      case 4: { uint32_t v = static_cast<uint32_t>(bits); std::memcpy(target->pointer, &v, 4); break; }
      default: std::memcpy(target->pointer, &bits, 8); break;
    }
    return true;
  }

  bool ReadFloat(size_t limit, const ScanTarget* target) {
    std::string token;  // ASCII only
    const char16_t* p = m_p;
    auto room = [&] { return token.size() < limit; };
    auto take = [&] { token += static_cast<char>(*p++); };
    bool negative = false;
    if (room() && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
      // std::from_chars takes no leading '+', so the sign is kept in `negative` and a blank holds
      // its place in the width.
      token += ' ';  // keeps the width count; dropped below
    }
    auto word = [&](const char* w) {
      size_t k = 0;
      while (w[k] != 0 && token.size() + k < limit && (p[k] | 0x20) == w[k]) ++k;
      return w[k] == 0 ? k : 0;
    };
    // The long word goes first, because "inf" would also match the start of "infinity" and leave
    // "inity" unread.
    size_t special = word("infinity");
    if (special == 0) special = word("inf");
    if (special == 0) special = word("nan");
    size_t mantissaDigits = 0;
    if (special > 0) {
      for (size_t k = 0; k < special; ++k) take();
    } else {
      while (room() && *p >= '0' && *p <= '9') { take(); ++mantissaDigits; }
      if (room() && *p == '.') {
        take();
        while (room() && *p >= '0' && *p <= '9') { take(); ++mantissaDigits; }
      }
      if (mantissaDigits == 0) return false;
      const char16_t* e = p;
      size_t extra = 1;
      if ((e[0] | 0x20) == 'e') {
        if (e[1] == '+' || e[1] == '-') ++extra;
        // The exponent is taken only with at least one digit that fits the width. From "1e+" just
        // "1" is read, and "%3f" on "1e+5" also stops after "1".
        if (e[extra] >= '0' && e[extra] <= '9' && token.size() + extra < limit) {
          for (size_t k = 0; k < extra; ++k) take();
          while (room() && *p >= '0' && *p <= '9') take();
        }
      }
    }
    m_p = p;
    if (target == nullptr) return true;
    std::string_view number(token);
    if (!number.empty() && number[0] == ' ') number.remove_prefix(1);
    double v = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), v);
    if (result.ec == std::errc::invalid_argument) return false;
    if (result.ec == std::errc::result_out_of_range) {  // too large: infinity; too small: zero
      size_t e = number.find_first_of("eE");
      v = e != std::string_view::npos && number[e + 1] == '-' ? 0.0 : HUGE_VAL;
    }
    // The sign is applied last, so "-0" gives negative zero and "-inf" negative infinity.
    if (negative) v = -v;
    if (target->size == 4) {
      float f = static_cast<float>(v);
      std::memcpy(target->pointer, &f, sizeof f);
    } else {
      std::memcpy(target->pointer, &v, sizeof v);
    }
    return true;
  }

  bool ReadText(size_t limit, const ScanTarget* target) {
    const char16_t* p = m_p;
    size_t n = 0;
    while (n < limit && p[n] != 0 && !iswspace(p[n])) ++n;
    if (target != nullptr) {
      auto* out = static_cast<char16_t*>(target->pointer);
      std::memcpy(out, p, n * sizeof(char16_t));
      out[n] = 0;
    }
    // At least one unit has been read: Conversion skipped the white space, found the input not at
    // its end, and passes a limit of 1 or more.
    m_p = p + n;
    return true;
  }

  const char16_t* m_p;
  const ScanTarget* m_targets;
  size_t m_count;
  size_t m_next = 0;
  int m_assigned = 0;
  // Includes suppressed conversions, unlike m_assigned; Run needs both to tell -1 from 0.
  int m_completed = 0;
  int m_conversion = 0;
  bool m_stopped = false;
  bool m_problem = false;
  // A view, not a copy: the text given to Fail must outlive the scan, as the string literals
  // passed there do.
  std::u16string_view m_problemText;
  detail::ProblemLog m_log;
};

}  // namespace

int ScanWide(const char16_t* input, const char16_t* format, const ScanTarget* targets, size_t count,
             std::string_view api) {
  return Scanner(input, targets, count).Run(format, api);
}

int ScanWide(const char16_t* input, const char* format, const ScanTarget* targets, size_t count,
             std::string_view api) {
  return Scanner(input, targets, count).Run(format, api);
}

}  // namespace kpl::fmt
