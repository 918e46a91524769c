// Checked printf-style formatting: one engine behind CString::Format/AppendFormat, CStringA::Format and
// swprintf/_snwprintf/swprintf_s.
//
// Conversions: %d %i %u %x %X %o %c %C %s %S %f %F %e %E %g %G %p %%, flags "-+ #0", width, precision, '*',
// length modifiers h hh l ll I64 I32 I z j t w. Integer conversions take an integral (or unscoped enum) argument
// of at most 32 bits, or of 64 bits with ll/I64/I/z/j/t; either signedness is accepted and the value is
// reinterpreted at the conversion's size, as printf does. Floating conversions take double or float. For a
// wide result %s takes wide text (const WCHAR*, CString) and %S/%hs narrow text; for a narrow result the other
// way round; %ls/%ws is always wide, %hs always narrow. A null text prints "(null)"; %p prints 16 upper-case hex
// digits. Floating-point digits are the exact, correctly rounded ones of the C library, always with '.'.
//
// A literal format is checked at compile time against the argument types (a mismatch does not compile). A
// format that is not a literal (a pointer or a CString, typically loaded from resources) is checked at run
// time: a conversion that does not match its argument, a conversion with no argument left, or a malformed
// conversion formats as the literal text "%?" and the call is journaled once (category "format"); no
// argument is ever read as a type it does not have. Narrow format text is UTF-8 when it lands in a wide result
// (source files are UTF-8); narrow text arguments are converted through CP_ACP.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "kpl/base/types.h"

namespace kpl::fmt {

// ---- argument types ------------------------------------------------------------------------------------

enum class ArgKind : uint8_t { None, Signed, Unsigned, Float, NarrowText, WideText, Pointer, Null, Other };

struct ArgType {
  ArgKind kind = ArgKind::None;
  uint8_t size = 0;  // bytes, for integers
};

// A text class such as CString or CStringA: GetString() and GetLength().
template <class T, class C>
concept TextObjectOf = requires(const T& t) {
  { t.GetString() } -> std::same_as<const C*>;
  { t.GetLength() } -> std::convertible_to<int>;
};

template <class T>
consteval ArgType TypeOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return {ArgKind::Null, sizeof(void*)};
  } else if constexpr (std::is_enum_v<U>) {
    if constexpr (std::is_convertible_v<U, std::underlying_type_t<U>>) return TypeOf<std::underlying_type_t<U>>();
    else return {ArgKind::Other, 0};  // scoped enums say what they are by a cast
  } else if constexpr (std::is_integral_v<U>) {
    return {std::is_signed_v<U> ? ArgKind::Signed : ArgKind::Unsigned, static_cast<uint8_t>(sizeof(U))};
  } else if constexpr (std::is_same_v<U, double> || std::is_same_v<U, float>) {
    return {ArgKind::Float, static_cast<uint8_t>(sizeof(U))};
  } else if constexpr (std::is_array_v<U>) {
    return TypeOf<std::decay_t<U>>();
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_cv_t<std::remove_pointer_t<U>>;
    if constexpr (std::is_same_v<P, char>) return {ArgKind::NarrowText, 0};
    else if constexpr (std::is_same_v<P, char16_t>) return {ArgKind::WideText, 0};
    else if constexpr (std::is_function_v<P>) return {ArgKind::Other, 0};
    else return {ArgKind::Pointer, sizeof(void*)};
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                       TextObjectOf<U, char>) {
    return {ArgKind::NarrowText, 0};
  } else if constexpr (std::is_same_v<U, std::u16string> || std::is_same_v<U, std::u16string_view> ||
                       TextObjectOf<U, char16_t>) {
    return {ArgKind::WideText, 0};
  } else {
    return {ArgKind::Other, 0};
  }
}

// One argument as the engine sees it.
struct Arg {
  ArgType type;
  size_t length = SIZE_MAX;  // texts: units to use, SIZE_MAX when zero-terminated
  union {
    int64_t i;
    uint64_t u;
    double d;
    const char* narrow;
    const char16_t* wide;
    const void* pointer;
  } value{};
};

template <class T>
Arg MakeArg(const T& v) {
  using U = std::remove_cvref_t<T>;
  constexpr ArgType type = TypeOf<U>();
  Arg a;
  a.type = type;
  if constexpr (type.kind == ArgKind::Signed) {
    a.value.i = static_cast<int64_t>(v);
  } else if constexpr (type.kind == ArgKind::Unsigned) {
    a.value.u = static_cast<uint64_t>(v);
  } else if constexpr (type.kind == ArgKind::Float) {
    a.value.d = static_cast<double>(v);
  } else if constexpr (type.kind == ArgKind::Pointer) {
    a.value.pointer = static_cast<const void*>(v);
  } else if constexpr (type.kind == ArgKind::NarrowText || type.kind == ArgKind::WideText) {
    if constexpr (std::is_array_v<U> || std::is_pointer_v<U>) {
      if constexpr (type.kind == ArgKind::NarrowText) a.value.narrow = v;
      else a.value.wide = v;
    } else if constexpr (std::is_same_v<U, std::string_view> || std::is_same_v<U, std::u16string_view>) {
      if constexpr (type.kind == ArgKind::NarrowText) a.value.narrow = v.data();
      else a.value.wide = v.data();
      a.length = v.size();
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::u16string>) {
      if constexpr (type.kind == ArgKind::NarrowText) a.value.narrow = v.c_str();
      else a.value.wide = v.c_str();
    } else {
      if constexpr (type.kind == ArgKind::NarrowText) a.value.narrow = v.GetString();
      else a.value.wide = v.GetString();
    }
  }
  return a;
}

// ---- conversion specifications (shared by the compile-time check and the engine) ------------------------

enum class Length : uint8_t { None, hh, h, l, ll, I32, I64, I, z, j, t, w, L };

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  bool widthStar = false, precisionStar = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  Length length = Length::None;
  char conversion = 0;  // 0: malformed
};

// Widths and precisions above this are refused as malformed (a format from outside cannot ask for gigabytes).
inline constexpr int kMaxField = 65535;

// Parses the conversion that starts after the '%' at s[i]; returns the index after it. spec.conversion stays
// 0 when the text ends or holds something that is no conversion.
template <class C>
constexpr size_t ParseSpec(const C* s, size_t n, size_t i, Spec& spec) {
  for (; i < n; ++i) {
    C c = s[i];
    if (c == '-') spec.left = true;
    else if (c == '+') spec.plus = true;
    else if (c == ' ') spec.space = true;
    else if (c == '#') spec.alt = true;
    else if (c == '0') spec.zero = true;
    else break;
  }
  bool tooLarge = false;
  auto number = [&](int& out) {
    int v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      v = v * 10 + (s[i] - '0');
      if (v > kMaxField) {
        tooLarge = true;
        v = kMaxField;
      }
    }
    out = v;
  };
  if (i < n && s[i] == '*') {
    spec.widthStar = true;
    ++i;
  } else {
    number(spec.width);
    if (spec.width == 0 && !tooLarge) spec.width = -1;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (i < n && s[i] == '*') {
      spec.precisionStar = true;
      ++i;
    } else {
      number(spec.precision);
    }
  }
  auto at = [&](size_t k, char c) { return i + k < n && s[i + k] == static_cast<C>(c); };
  if (at(0, 'h') && at(1, 'h')) { spec.length = Length::hh; i += 2; }
  else if (at(0, 'h')) { spec.length = Length::h; i += 1; }
  else if (at(0, 'l') && at(1, 'l')) { spec.length = Length::ll; i += 2; }
  else if (at(0, 'l')) { spec.length = Length::l; i += 1; }
  else if (at(0, 'I') && at(1, '6') && at(2, '4')) { spec.length = Length::I64; i += 3; }
  else if (at(0, 'I') && at(1, '3') && at(2, '2')) { spec.length = Length::I32; i += 3; }
  else if (at(0, 'I')) { spec.length = Length::I; i += 1; }
  else if (at(0, 'z')) { spec.length = Length::z; i += 1; }
  else if (at(0, 'j')) { spec.length = Length::j; i += 1; }
  else if (at(0, 't')) { spec.length = Length::t; i += 1; }
  else if (at(0, 'w')) { spec.length = Length::w; i += 1; }
  else if (at(0, 'L')) { spec.length = Length::L; i += 1; }
  if (i >= n) return n;
  C c = s[i];
  if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%') && !tooLarge)
    spec.conversion = static_cast<char>(c);
  return i + 1;
}

// What a conversion needs from its argument.
enum class Need : uint8_t { Invalid, Nothing, Int, Int64, Char, Float, NarrowText, WideText, Pointer };

constexpr Need NeedOf(const Spec& s, bool wideResult) {
  switch (s.conversion) {
    case '%':
      return Need::Nothing;
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
      switch (s.length) {
        case Length::None: case Length::hh: case Length::h: case Length::l: case Length::I32: return Need::Int;
        case Length::ll: case Length::I64: case Length::I: case Length::z: case Length::j: case Length::t:
          return Need::Int64;
        default: return Need::Invalid;
      }
    case 'c': case 'C':
      switch (s.length) {
        case Length::None: case Length::h: case Length::l: case Length::w: return Need::Char;
        default: return Need::Invalid;
      }
    case 's': case 'S':
      switch (s.length) {
        case Length::None:
          return ((s.conversion == 's') == wideResult) ? Need::WideText : Need::NarrowText;
        case Length::h: return Need::NarrowText;
        case Length::l: case Length::w: return Need::WideText;
        default: return Need::Invalid;
      }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
      return (s.length == Length::None || s.length == Length::l) ? Need::Float : Need::Invalid;
    case 'p':
      return s.length == Length::None ? Need::Pointer : Need::Invalid;
    default:
      return Need::Invalid;
  }
}

// Whether %c writes a wide character.
constexpr bool CharIsWide(const Spec& s, bool wideResult) {
  if (s.length == Length::h) return false;
  if (s.length == Length::l || s.length == Length::w) return true;
  return (s.conversion == 'c') == wideResult;
}

constexpr bool Accepts(Need need, ArgType t) {
  bool integral = t.kind == ArgKind::Signed || t.kind == ArgKind::Unsigned;
  switch (need) {
    case Need::Int: case Need::Char: return integral && t.size <= 4;
    case Need::Int64: return integral && t.size == 8;
    case Need::Float: return t.kind == ArgKind::Float;
    case Need::NarrowText: return t.kind == ArgKind::NarrowText || t.kind == ArgKind::Null;
    case Need::WideText: return t.kind == ArgKind::WideText || t.kind == ArgKind::Null;
    case Need::Pointer:
      return t.kind == ArgKind::Pointer || t.kind == ArgKind::Null || t.kind == ArgKind::NarrowText ||
             t.kind == ArgKind::WideText;
    default: return false;
  }
}

enum class Problem : uint8_t { None, Mismatch, MissingArgument, Malformed };

// Walks a whole format against the argument types (the compile-time check).
template <class C>
constexpr Problem CheckFormat(const C* s, size_t n, bool wideResult, const ArgType* types, size_t count) {
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] != '%') continue;
    Spec spec;
    size_t end = ParseSpec(s, n, i + 1, spec);
    Need need = NeedOf(spec, wideResult);
    if (need == Need::Invalid) return Problem::Malformed;
    i = end - 1;
    if (need == Need::Nothing) continue;
    for (int star = (spec.widthStar ? 1 : 0) + (spec.precisionStar ? 1 : 0); star > 0; --star) {
      if (next >= count) return Problem::MissingArgument;
      if (!Accepts(Need::Int, types[next++])) return Problem::Mismatch;
    }
    if (next >= count) return Problem::MissingArgument;
    if (!Accepts(need, types[next++])) return Problem::Mismatch;
  }
  return Problem::None;
}

// Calls to these (never defined as constant expressions) are how a bad literal format fails to compile; the
// compiler names the one that was reached.
void format_argument_does_not_match_its_conversion();
void format_conversion_has_no_argument();
void format_has_a_malformed_conversion();

template <class C, class Out>
concept FormatCharFor = std::same_as<C, char> || (std::same_as<C, char16_t> && std::same_as<Out, char16_t>);

// Format texts that are not literals: pointers, non-constant arrays, CString/CStringA.
template <class F, class Out>
concept RuntimeFormatFor =
    (std::is_array_v<std::remove_reference_t<F>> &&
     !std::is_const_v<std::remove_extent_t<std::remove_reference_t<F>>> &&
     FormatCharFor<std::remove_extent_t<std::remove_reference_t<F>>, Out>) ||
    (!std::is_array_v<std::remove_reference_t<F>> && std::is_pointer_v<std::decay_t<F>> &&
     FormatCharFor<std::remove_cv_t<std::remove_pointer_t<std::decay_t<F>>>, Out>) ||
    TextObjectOf<std::remove_cvref_t<F>, char> ||
    (std::same_as<Out, char16_t> && TextObjectOf<std::remove_cvref_t<F>, char16_t>);

// The format parameter of the formatting calls: a literal (checked now, while compiling) or a run-time text
// (checked by the engine as it formats). `Out` is the result's character type.
template <class Out, class... Args>
class FormatText {
 public:
  template <class C, size_t N>
    requires FormatCharFor<C, Out>
  consteval FormatText(const C (&text)[N]) : m_text(text), m_wide(std::same_as<C, char16_t>) {
    size_t n = 0;
    while (n < N && text[n] != 0) ++n;
    m_length = n;
    constexpr ArgType types[] = {TypeOf<Args>()..., ArgType{}};
    switch (CheckFormat(text, n, std::same_as<Out, char16_t>, types, sizeof...(Args))) {
      case Problem::Mismatch: format_argument_does_not_match_its_conversion(); break;
      case Problem::MissingArgument: format_conversion_has_no_argument(); break;
      case Problem::Malformed: format_has_a_malformed_conversion(); break;
      case Problem::None: break;
    }
  }

  template <class F>
    requires RuntimeFormatFor<F, Out>
  FormatText(F&& text) {  // NOLINT: implicit by design, like the literal form
    using D = std::remove_cvref_t<F>;
    if constexpr (TextObjectOf<D, char> || TextObjectOf<D, char16_t>) {
      m_text = text.GetString();
      m_length = static_cast<size_t>(text.GetLength());
      m_wide = TextObjectOf<D, char16_t>;
    } else {
      using C = std::remove_cv_t<std::remove_pointer_t<std::decay_t<F>>>;
      const C* p = text;
      m_text = p;
      m_wide = std::same_as<C, char16_t>;
      m_length = 0;
      if (p != nullptr)
        while (p[m_length] != 0) ++m_length;
    }
  }

  bool IsWide() const { return m_wide; }
  const char* Narrow() const { return static_cast<const char*>(m_text); }
  const char16_t* Wide() const { return static_cast<const char16_t*>(m_text); }
  size_t Length() const { return m_length; }

 private:
  const void* m_text = nullptr;
  size_t m_length = 0;
  bool m_wide = false;
};

// The engine: appends the formatted text to `out`. `api` names the caller in the journal.
KPL_API void FormatAppend(std::u16string& out, const char16_t* format, size_t length, const Arg* args, size_t count,
                          std::string_view api);
KPL_API void FormatAppend(std::u16string& out, const char* format, size_t length, const Arg* args, size_t count,
                          std::string_view api);
KPL_API void FormatAppend(std::string& out, const char* format, size_t length, const Arg* args, size_t count,
                          std::string_view api);

template <class Out, class... FormatArgs, class... Args>
void Append(std::basic_string<Out>& out, const FormatText<Out, FormatArgs...>& format, std::string_view api,
            const Args&... args) {
  const Arg packed[sizeof...(Args) + 1] = {MakeArg(args)..., Arg{}};
  if constexpr (std::same_as<Out, char16_t>) {
    if (format.IsWide()) {
      FormatAppend(out, format.Wide(), format.Length(), packed, sizeof...(Args), api);
      return;
    }
  }
  FormatAppend(out, format.Narrow(), format.Length(), packed, sizeof...(Args), api);
}

}  // namespace kpl::fmt
