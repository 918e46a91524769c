// Small text helpers of the window manager.
#pragma once
#include <string>
#include <string_view>

namespace kpl::ui {

inline std::u16string Number(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// ASCII letters in upper case (class names, message names, item searches).
inline std::u16string FoldedText(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}

}  // namespace kpl::ui
