// Plain scanning of the texts tests read back (help files, resource scripts, a program's output): a cursor that
// takes literals and runs of a kind of character, and the character kinds. Scanning by hand keeps <regex>, a
// large share of a test batch's compile time, out of the tests.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace text_scan {

// The character kinds, for char, char16_t and char32_t alike (ASCII only, as the texts are).
constexpr bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool IsUpperHexDigit(char32_t c) { return IsDigit(c) || (c >= U'A' && c <= U'F'); }
constexpr bool IsHexDigit(char32_t c) { return IsUpperHexDigit(c) || (c >= U'a' && c <= U'f'); }
constexpr bool IsLower(char32_t c) { return c >= U'a' && c <= U'z'; }
constexpr bool IsLetter(char32_t c) { return IsLower(c) || (c >= U'A' && c <= U'Z'); }
// A letter, a digit or "_".
constexpr bool IsWordCharacter(char32_t c) { return IsLetter(c) || IsDigit(c) || c == U'_'; }
// Space, tab, line feed, carriage return, vertical tab, form feed.
constexpr bool IsSpace(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }

// Reads a text from a position on; each Take moves past what it took and takes nothing when it fails.
class Cursor {
 public:
  explicit Cursor(std::string_view text, size_t at = 0) : text_(text), at_(at < text.size() ? at : text.size()) {}

  // Takes `literal` when the text goes on with it.
  bool Take(std::string_view literal) {
    if (text_.substr(at_).substr(0, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
  }
  // Takes the longest run of characters that `belongs` accepts and answers it (empty when there is none).
  template <class Belongs>
  std::string_view TakeWhile(Belongs belongs) {
    const size_t start = at_;
    while (at_ < text_.size() && belongs(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  // Takes everything up to the next `stop` and `stop` itself, answering what came before it; takes nothing and
  // answers false when no `stop` follows.
  bool TakeUpTo(char stop, std::string_view* before) {
    const size_t end = text_.find(stop, at_);
    if (end == std::string_view::npos) return false;
    *before = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }
  // The next character, '\0' at the end.
  char Next() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool AtEnd() const { return at_ == text_.size(); }
  size_t at() const { return at_; }

 private:
  std::string_view text_;
  size_t at_;
};

// Every long option ("--" then a lower-case letter, then lower-case letters and "-") named in `text`, in order.
inline std::vector<std::string> LongOptions(std::string_view text) {
  std::vector<std::string> options;
  size_t at = 0;
  while ((at = text.find("--", at)) != std::string_view::npos) {
    if (at + 2 < text.size() && IsLower(text[at + 2])) {
      Cursor cursor(text, at + 2);
      cursor.TakeWhile([](char c) { return IsLower(c) || c == '-'; });
      options.emplace_back(text.substr(at, cursor.at() - at));
      at = cursor.at();
    } else {
      ++at;
    }
  }
  return options;
}

}  // namespace text_scan
