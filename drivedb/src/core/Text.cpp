/*
 * Converts text between UTF-8 and UTF-16, parses and formats numbers, and splits lists; the
 * functions share no state.
 */
#include "core/Text.h"

#include <charconv>

#include "kpl/base/utf.h"

namespace drivedb {

std::u16string Utf16(std::string_view text) { return kpl::Utf16FromUtf8(text); }
std::string Utf8(std::u16string_view text) { return kpl::Utf8FromUtf16(text); }

// Accepts a sign and a 0x prefix, so "-0x10" gives -16. The whole text must be used up: "12a" and
// "0x" give nullopt.
std::optional<int64_t> ParseNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The limit keeps the cast and the negation within int64_t.
  if (ec != std::errc() || end != text.data() + text.size() || value > (uint64_t{1} << 62)) return std::nullopt;
  const int64_t signedValue = static_cast<int64_t>(value);
  return negative ? -signedValue : signedValue;
}

// Any character of separators splits, and empty pieces are dropped: "a;;b" gives two items.
std::vector<std::string> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::u16string Number16(LONG value) { return Utf16(std::to_string(value)); }

}  // namespace drivedb
