// Output of single conversions: integers, characters, texts, pointers and floating-point numbers.
#include <charconv>
#include <cmath>
#include <cstring>

#include "kpl/text/codepage.h"
#include "text/format_engine.h"

namespace kpl::fmt::detail {
namespace {

template <class Out>
void AppendAscii(std::basic_string<Out>& out, std::string_view text) {
  // The step through unsigned char keeps a negative char from being sign-extended into a wide
  // unit.
  for (char c : text) out += static_cast<Out>(static_cast<unsigned char>(c));
}

template <class Out>
void AppendRepeated(std::basic_string<Out>& out, char c, size_t count) {
  out.append(count, static_cast<Out>(c));
}

// Places a numeric body (ASCII) in its field: sign/prefix first, zeros between prefix and digits when zero-padded.
template <class Out>
void EmitNumber(std::basic_string<Out>& out, bool left, bool zeroPad, int width, std::string_view prefix,
                std::string_view digits) {
  size_t length = prefix.size() + digits.size();
  // The comparison comes before the subtraction because size_t would wrap for a body longer than
  // the field.
  size_t fill = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  // Left alignment wins over zero padding. For -42 in a field of 6 the three branches give "-42
  // ", "-00042" and "   -42".
  if (left) {
    AppendAscii(out, prefix);
    AppendAscii(out, digits);
    AppendRepeated(out, ' ', fill);
  } else if (zeroPad) {
    AppendAscii(out, prefix);
    AppendRepeated(out, '0', fill);
    AppendAscii(out, digits);
  } else {
    AppendRepeated(out, ' ', fill);
    AppendAscii(out, prefix);
    AppendAscii(out, digits);
  }
}

template <class Out>
void EmitPadded(std::basic_string<Out>& out, bool left, int width, std::basic_string_view<Out> body) {
  // Width counts units of the output, so a surrogate pair fills two places.
  size_t fill = width > 0 && static_cast<size_t>(width) > body.size() ? static_cast<size_t>(width) - body.size() : 0;
  if (!left) AppendRepeated(out, ' ', fill);
  out.append(body);
  if (left) AppendRepeated(out, ' ', fill);
}

int BitsOf(Length length) {
  switch (length) {
    case Length::hh: return 8;
    case Length::h: return 16;
    // `l` is 32 bits, as long is on Windows, whatever its size on the platform the code is built
    // for.
    case Length::None: case Length::l: case Length::I32: return 32;
    default: return 64;
  }
}

template <class Out>
void EmitInteger(std::basic_string<Out>& out, const Spec& spec, bool left, int width, int precision,
                 const Arg& arg) {
  // The value is read from the union member that the argument's kind names, then treated as plain
  // bits.
  uint64_t raw = arg.type.kind == ArgKind::Signed ? static_cast<uint64_t>(arg.value.i) : arg.value.u;
  int bits = BitsOf(spec.length);
  // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
  uint64_t mask = bits == 64 ? ~0ull : ((1ull << bits) - 1);
  // Cuts the value to the size the conversion names: 300 under %hhd keeps 0x2C and prints 44.
  raw &= mask;
  bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
  bool negative = isSigned && ((raw >> (bits - 1)) & 1);
  // Negating in unsigned arithmetic also works for the smallest value: 0x80 under %hhd gives
  // magnitude 128 and prints -128, without signed overflow.
  uint64_t magnitude = negative ? ((~raw + 1) & mask) : raw;

  unsigned base = 10;
  const char* alphabet = "0123456789abcdef";
  if (spec.conversion == 'x') base = 16;
  if (spec.conversion == 'X') { base = 16; alphabet = "0123456789ABCDEF"; }
  if (spec.conversion == 'o') base = 8;

  // Octal needs the most digits, 22 for 64 bits, so 64 places are enough; padding from the
  // precision goes into `digits` instead.
  char buffer[64];
  size_t n = 0;
  // Digits come out lowest first and are reversed below. Zero yields none here.
  for (uint64_t v = magnitude; v != 0; v /= base) buffer[n++] = alphabet[v % base];
  std::string digits;
  // Zero with precision 0 prints no digits at all. Otherwise precision is a minimum: %.5d of 42
  // puts three zeros before the two digits, "00042".
  if (!(precision == 0 && magnitude == 0)) {
    if (n == 0) buffer[n++] = '0';
    if (precision > 0 && static_cast<size_t>(precision) > n) digits.assign(static_cast<size_t>(precision) - n, '0');
    while (n > 0) digits += buffer[--n];
  }
  std::string prefix;
  if (isSigned) {
    if (negative) prefix = "-";
    else if (spec.plus) prefix = "+";
    else if (spec.space) prefix = " ";
  }
  // Zero gets no "0x". The sign set above is not lost, since d and i use base 10.
  if (spec.alt && base == 16 && magnitude != 0) prefix = spec.conversion == 'x' ? "0x" : "0X";
  // Octal '#' adds a zero only where the digits do not start with one, so %#.0o of 0 still prints
  // "0".
  if (spec.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(digits.begin(), '0');
  // An explicit precision switches off the '0' flag; the field is then filled with spaces.
  EmitNumber(out, left, spec.zero && precision < 0, width, prefix, digits);
}

// The digits of a finite, non-negative value for %f, %e or %g (lower case), as the C library writes them.
std::string FloatDigits(char conversion, double v, int precision, bool alt) {
  // The largest double has 309 digits before the point; 400 places beyond the precision cover
  // these, the point, the exponent and the extra decimals that %g can ask for.
  std::string buffer(static_cast<size_t>(precision) + 400, '\0');
  char* first = buffer.data();
  char* last = first + buffer.size();
  auto write = [&](std::chars_format format, int digits) {
    // to_chars writes no terminator, so the end comes from result.ptr. It does not depend on the
    // locale, and the point is always '.'.
    auto result = std::to_chars(first, last, v, format, digits);
    return std::string(first, result.ptr);
  };
  std::string text;
  if (conversion == 'f') {
    text = write(std::chars_format::fixed, precision);
    if (alt && precision == 0) text += '.';
  } else if (conversion == 'e') {
    text = write(std::chars_format::scientific, precision);
    // The point belongs before the exponent: "3e+00" becomes "3.e+00".
    if (alt && precision == 0) text.insert(text.find('e'), ".");
  } else {  // 'g': the style of %e or %f by the exponent, then trailing zeros go unless '#'
    int p = precision == 0 ? 1 : precision;
    std::string probe = write(std::chars_format::scientific, p - 1);
    // The exponent is read after rounding: 999999.9 with precision 6 is written as 1.00000e+06, so
    // it counts as 6 and the result is "1e+06", not a fixed "1000000".
    int exponent = std::atoi(probe.c_str() + probe.find('e') + 1);
    bool fixed = exponent < p && exponent >= -4;
    // The precision of %g counts significant digits, so the decimals depend on the exponent:
    // 0.0001234 with precision 6 has exponent -4 and gets 9 decimals, "0.000123400", trimmed below
    // to "0.0001234".
    text = fixed ? write(std::chars_format::fixed, p - 1 - exponent) : probe;
    size_t e = fixed ? text.size() : text.find('e');
    // The exponent is split off so that trimming does not touch its zeros, as in "1e+10".
    std::string mantissa = text.substr(0, e), tail = text.substr(e);
    if (!alt) {
      // Without a point the zeros are part of the number: "100" must stay "100".
      if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
      }
    } else if (mantissa.find('.') == std::string::npos) {
      mantissa += '.';
    }
    text = mantissa + tail;
  }
  return text;
}

template <class Out>
void EmitFloat(std::basic_string<Out>& out, const Spec& spec, bool left, int width, int precision,
               const Arg& arg) {
  double v = arg.value.d;
  char conversion = spec.conversion;
  bool upper = conversion == 'E' || conversion == 'F' || conversion == 'G';
  // Setting bit 0x20 turns an ASCII capital into its small letter.
  char lower = static_cast<char>(conversion | 0x20);
  // signbit also sees the sign of -0.0, which a comparison with 0 would miss. The digits are then
  // made from the absolute value.
  std::string prefix = std::signbit(v) ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  std::string digits;
  bool finite = std::isfinite(v);
  if (!finite) {
    digits = std::isnan(v) ? "nan" : "inf";
  } else {
    // Without a given precision, 6 applies.
    digits = FloatDigits(lower, std::fabs(v), precision < 0 ? 6 : precision, spec.alt);
  }
  // Raises the exponent letter as well as "inf" and "nan".
  if (upper)
    for (char& c : digits) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // Infinity and NaN are padded with spaces even under the '0' flag.
  EmitNumber(out, left, spec.zero && finite, width, prefix, digits);
}

template <class Out>
void EmitPointer(std::basic_string<Out>& out, bool left, int width, const Arg& arg) {
  uintptr_t v = 0;
  // A text argument prints its address, not its content. Kinds without a case leave 0 and print as
  // zeros.
  switch (arg.type.kind) {
    case ArgKind::NarrowText: v = reinterpret_cast<uintptr_t>(arg.value.narrow); break;
    case ArgKind::WideText: v = reinterpret_cast<uintptr_t>(arg.value.wide); break;
    case ArgKind::Pointer: v = reinterpret_cast<uintptr_t>(arg.value.pointer); break;
    default: break;
  }
  char digits[2 * sizeof(uintptr_t)];
  // Fills from the right, lowest four bits first, and keeps leading zeros: 16 digits for a 64-bit
  // pointer.
  for (size_t i = 0; i < sizeof digits; ++i) digits[sizeof digits - 1 - i] = "0123456789ABCDEF"[(v >> (4 * i)) & 0xF];
  EmitNumber(out, left, false, width, "", std::string_view(digits, sizeof digits));
}

template <class Out>
void EmitChar(std::basic_string<Out>& out, const Spec& spec, bool left, int width, const Arg& arg) {
  uint64_t raw = arg.type.kind == ArgKind::Signed ? static_cast<uint64_t>(arg.value.i) : arg.value.u;
  bool wideChar = CharIsWide(spec, std::is_same_v<Out, char16_t>);
  Out c;
  if constexpr (std::is_same_v<Out, char16_t>) {
    // A wide character keeps its low 16 bits; a narrow one is widened as Windows-1252, so 0x80
    // prints U+20AC.
    c = wideChar ? static_cast<char16_t>(raw & 0xFFFF) : kpl::text::WideFromAnsiChar(static_cast<char>(raw & 0xFF));
  } else {
    int b = wideChar ? kpl::text::AnsiFromWideChar(static_cast<char16_t>(raw & 0xFFFF)) : static_cast<int>(raw & 0xFF);
    // A wide character that Windows-1252 cannot hold prints as '?'.
    c = b < 0 ? '?' : static_cast<char>(b);
  }
  EmitPadded(out, left, width, std::basic_string_view<Out>(&c, 1));
}

// Units of a text argument to use: its explicit length or up to the terminator, never beyond the precision.
template <class C>
size_t TextLength(const C* p, size_t known, int precision) {
  size_t limit = precision < 0 ? SIZE_MAX : static_cast<size_t>(precision);
  // SIZE_MAX marks a text without an explicit length, which has to be measured.
  if (known != SIZE_MAX) return known < limit ? known : limit;
  // The limit is tested before each read, so a text without a terminator can be printed when a
  // precision bounds it.
  size_t n = 0;
  while (n < limit && p[n] != 0) ++n;
  return n;
}

template <class Out>
void EmitText(std::basic_string<Out>& out, bool left, int width, int precision, const Arg& arg) {
  std::basic_string<Out> body;
  // Decided before TextLength runs, because that reads through the pointer.
  bool isNull = arg.type.kind == ArgKind::Null ||
                (arg.type.kind == ArgKind::NarrowText ? arg.value.narrow == nullptr : arg.value.wide == nullptr);
  if (isNull) {
    std::string_view null = "(null)";
    // The precision cuts the placeholder too: %.3s prints "(nu".
    if (precision >= 0 && static_cast<size_t>(precision) < null.size()) null = null.substr(0, precision);
    AppendAscii(body, null);
  } else if (arg.type.kind == ArgKind::NarrowText) {
    std::string_view text(arg.value.narrow, TextLength(arg.value.narrow, arg.length, precision));
    // The precision was applied to the argument's units; Windows-1252 widens one byte to one unit,
    // so the result has the same length.
    if constexpr (std::is_same_v<Out, char16_t>) body = kpl::text::WideFromAnsi(text);
    else body = text;
  } else {
    std::u16string_view text(arg.value.wide, TextLength(arg.value.wide, arg.length, precision));
    if constexpr (std::is_same_v<Out, char16_t>) body = text;
    else body = kpl::text::AnsiFromWide(text);
  }
  EmitPadded(out, left, width, std::basic_string_view<Out>(body));
}

}  // namespace

// Reads the union member that the conversion calls for, so the argument must have passed Accepts
// first, as Walk ensures.
template <class Out>
void EmitConversion(std::basic_string<Out>& out, const Spec& spec, bool left, int width, int precision,
                    const Arg& arg) {
  switch (NeedOf(spec, std::is_same_v<Out, char16_t>)) {
    case Need::Int: case Need::Int64: EmitInteger(out, spec, left, width, precision, arg); break;
    case Need::Char: EmitChar(out, spec, left, width, arg); break;
    case Need::Float: EmitFloat(out, spec, left, width, precision, arg); break;
    case Need::NarrowText: case Need::WideText: EmitText(out, left, width, precision, arg); break;
    case Need::Pointer: EmitPointer(out, left, width, arg); break;
    case Need::Nothing: out += static_cast<Out>('%'); break;
    case Need::Invalid: break;
  }
}

// The template is defined in this source file alone; these instantiations give other files both
// output types to link against.
template void EmitConversion<char16_t>(std::u16string&, const Spec&, bool, int, int, const Arg&);
template void EmitConversion<char>(std::string&, const Spec&, bool, int, int, const Arg&);

}  // namespace kpl::fmt::detail
