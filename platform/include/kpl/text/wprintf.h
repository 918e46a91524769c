// swprintf, _snwprintf and swprintf_s over char16_t through the checked formatter (kpl/text/format.h), and
// swscanf with its targets checked at run time.
#pragma once
#include <string>
#include <type_traits>

#include "kpl/text/format.h"

namespace kpl::fmt {

enum class BufferRule : uint8_t {
  Iso,       // swprintf: -1 when the text and its terminator do not fit (the buffer then holds a cut text)
  Counted,   // _snwprintf: exactly `count` units fit without a terminator; -1 and a cut text when longer
  Checked,   // swprintf_s: -1 and an empty buffer when it does not fit
};

// Copies a formatted text into a caller's buffer by the call's rule; the characters written or -1.
KPL_API int CopyToBuffer(char16_t* buffer, size_t count, const std::u16string& text, BufferRule rule);

enum class ScanKind : uint8_t { Other, Integer, Float, WideText };

struct ScanTarget {
  ScanKind kind = ScanKind::Other;
  uint8_t size = 0;
  void* pointer = nullptr;
};

template <class T>
ScanTarget MakeScanTarget(T* p) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_const_v<T>) return {};
  else if constexpr (std::is_same_v<U, char16_t>) return {ScanKind::WideText, 2, p};
  else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool>)
    return {ScanKind::Integer, static_cast<uint8_t>(sizeof(U)), p};
  else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>)
    return {ScanKind::Float, static_cast<uint8_t>(sizeof(U)), p};
  else return {};
}

// Conversions %d %i %u %x %o %f %e %g %s with '*' (no assignment), a width and the sizes hh h l (32-bit) ll I64;
// %lf/%le/%lg into double, %f into float. A target that does not fit its conversion, or a conversion without a
// target, stops the scan before anything is stored for it and is journaled. Returns the fields assigned, or -1
// (EOF) when the input ends before the first conversion.
KPL_API int ScanWide(const char16_t* input, const char16_t* format, const ScanTarget* targets, size_t count,
                     std::string_view api);
KPL_API int ScanWide(const char16_t* input, const char* format, const ScanTarget* targets, size_t count,
                     std::string_view api);

}  // namespace kpl::fmt

template <class... Args>
int swprintf(char16_t* buffer, size_t count, kpl::fmt::FormatText<char16_t, std::type_identity_t<Args>...> format,
             const Args&... args) {
  std::u16string text;
  kpl::fmt::Append(text, format, "swprintf", args...);
  return kpl::fmt::CopyToBuffer(buffer, count, text, kpl::fmt::BufferRule::Iso);
}

template <size_t N, class... Args>
int swprintf(char16_t (&buffer)[N], kpl::fmt::FormatText<char16_t, std::type_identity_t<Args>...> format,
             const Args&... args) {
  std::u16string text;
  kpl::fmt::Append(text, format, "swprintf", args...);
  return kpl::fmt::CopyToBuffer(buffer, N, text, kpl::fmt::BufferRule::Iso);
}

template <class... Args>
int _snwprintf(char16_t* buffer, size_t count, kpl::fmt::FormatText<char16_t, std::type_identity_t<Args>...> format,
               const Args&... args) {
  std::u16string text;
  kpl::fmt::Append(text, format, "_snwprintf", args...);
  return kpl::fmt::CopyToBuffer(buffer, count, text, kpl::fmt::BufferRule::Counted);
}

template <class... Args>
int swprintf_s(char16_t* buffer, size_t size, kpl::fmt::FormatText<char16_t, std::type_identity_t<Args>...> format,
               const Args&... args) {
  std::u16string text;
  kpl::fmt::Append(text, format, "swprintf_s", args...);
  return kpl::fmt::CopyToBuffer(buffer, size, text, kpl::fmt::BufferRule::Checked);
}

template <size_t N, class... Args>
int swprintf_s(char16_t (&buffer)[N], kpl::fmt::FormatText<char16_t, std::type_identity_t<Args>...> format,
               const Args&... args) {
  std::u16string text;
  kpl::fmt::Append(text, format, "swprintf_s", args...);
  return kpl::fmt::CopyToBuffer(buffer, N, text, kpl::fmt::BufferRule::Checked);
}

template <class... T>
int swscanf(const char16_t* input, const char16_t* format, T*... targets) {
  const kpl::fmt::ScanTarget packed[sizeof...(T) + 1] = {kpl::fmt::MakeScanTarget(targets)..., {}};
  return kpl::fmt::ScanWide(input, format, packed, sizeof...(T), "swscanf");
}

template <class... T>
int swscanf(const char16_t* input, const char* format, T*... targets) {
  const kpl::fmt::ScanTarget packed[sizeof...(T) + 1] = {kpl::fmt::MakeScanTarget(targets)..., {}};
  return kpl::fmt::ScanWide(input, format, packed, sizeof...(T), "swscanf");
}
