/*
 * Reads a text table of prompts and finds them by locale and id. Load takes the file into memory
 * and hands it to Parse, which goes line by line: a [locale] line starts a section, and the prompt
 * lines after it belong to that section. LineReader picks the fields of one line from left to
 * right. The first error ends the parse and leaves the table empty, so Find sees a complete table
 * or none.
 */
#include "PromptTable.h"

#include <charconv>
#include <vector>

#include "kpl/base/utf.h"
#include "kpl/win32.h"

namespace host {
namespace {

constexpr size_t kMaxFileBytes = 4u << 20;
// Counted in UTF-8 bytes after the escapes are resolved, not in characters.
constexpr size_t kMaxTextLength = 4096;

// A cursor over one line. It only views the text, which must outlive it, and the methods move it
// forward, so the order of calls is the order of the fields.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  void SkipBlanks() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r')) ++at_;
  }
  // A # counts as the end only between fields; inside quotes Text reads it as an ordinary
  // character.
  bool AtEnd() {
    SkipBlanks();
    return at_ >= line_.size() || line_[at_] == '#';
  }

  // Decimal or 0x hexadecimal, optionally negative, within [low, high].
  bool Number(int64_t low, int64_t high, int64_t& value) {
    SkipBlanks();
    const size_t start = at_;
    // Stops at ] without taking it, so that [1033] gives 1033 and Expect still finds the bracket.
    while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t' && line_[at_] != '\r' && line_[at_] != ']')
      ++at_;
    std::string_view word = line_.substr(start, at_ - start);
    bool negative = false;
    if (!word.empty() && word[0] == '-') {
      negative = true;
      word.remove_prefix(1);
    }
    int base = 10;
    // The sign is gone by now, so -0x10 gives -16. A bare 0x is too short for this branch and
    // fails as a decimal number.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      base = 16;
      word.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), magnitude, base);
    // The whole word must be a number, so 12a fails. The limit of 2^33 keeps the cast and the
    // negation below from overflowing; the caller's range is checked afterwards.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size() || magnitude > (uint64_t{1} << 33))
      return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return value >= low && value <= high;
  }

  bool Expect(char c) {
    SkipBlanks();
    if (at_ >= line_.size() || line_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A quoted text; false with a message.
  bool Text(std::u16string& text, std::string& error) {
    SkipBlanks();
    if (at_ >= line_.size() || line_[at_] != '"') {
      error = "a quoted text is expected";
      return false;
    }
    ++at_;
    std::string bytes;
    while (true) {
      if (at_ >= line_.size()) {
        error = "text without closing quote";
        return false;
      }
      const char c = line_[at_++];
      if (c == '"') break;
      if (c != '\\') {
        bytes.push_back(c);
        continue;
      }
      if (at_ >= line_.size()) continue;  // reported as unclosed next round
      const char e = line_[at_++];
      if (e == 'n')
        bytes.push_back('\n');
      else if (e == 't')
        bytes.push_back('\t');
      else if (e == '"' || e == '\\')
        bytes.push_back(e);
      else if (e == 'u' && line_.size() - at_ >= 4) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(line_.data() + at_, line_.data() + at_ + 4, value, 16);
        if (ec != std::errc() || end != line_.data() + at_ + 4 || (value >= 0xD800 && value <= 0xDFFF)) {
          error = "\\u needs four hex digits of a character";
          return false;
        }
        const char16_t unit = static_cast<char16_t>(value);
        bytes += kpl::Utf8FromUtf16(std::u16string_view(&unit, 1));
        at_ += 4;
      } else {
        error = std::string("unknown escape \\") + e;
        return false;
      }
    }
    if (bytes.size() > kMaxTextLength) {
      error = "text too long";
      return false;
    }
    if (!kpl::Utf16FromUtf8Strict(bytes, text)) {
      error = "a text is not UTF-8";
      return false;
    }
    return true;
  }

 private:
  std::string_view line_;
  size_t at_ = 0;
};

}  // namespace

bool PromptTable::Parse(std::string_view text, std::string* error) {
  locales_.clear();
  // Filled aside and moved into place only after the last line, so an error midway leaves no
  // half-read table.
  std::map<LCID, std::map<LONG, Prompt>> locales;
  // Points into the map; std::map keeps its elements in place when others are added, so it stays
  // valid.
  std::map<LONG, Prompt>* current = nullptr;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNumber = 0;
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + message;
    return false;
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    ++lineNumber;
    LineReader line(text.substr(at, end - at));
    // For a last line without a newline this goes one past the size, which ends the loop.
    at = end + 1;
    if (line.AtEnd()) continue;
    if (line.Expect('[')) {
      int64_t locale = 0;
      if (!line.Number(1, 0xFFFF, locale) || !line.Expect(']') || !line.AtEnd())
        return fail("a locale is written [id]");
      if (locales.count(static_cast<LCID>(locale)) != 0) return fail("the locale comes twice");
      current = &locales[static_cast<LCID>(locale)];
      continue;
    }
    if (current == nullptr) return fail("a prompt before the first [locale]");
    int64_t id = 0;
    if (!line.Number(INT32_MIN, INT32_MAX, id)) return fail("a prompt id is expected");
    Prompt prompt;
    std::string message;
    if (!line.Text(prompt.text, message)) return fail(message);
    // The help file and its context are optional, but only together: after a help file a number
    // must follow.
    if (!line.AtEnd()) {
      int64_t context = 0;
      if (!line.Text(prompt.helpFile, message)) return fail(message);
      // CPromptServer puts its folder in front of this name, so separators and drive colons are
      // refused.
      if (prompt.helpFile.find_first_of(u"\\/:") != std::u16string::npos)
        return fail("a help file is a name in the host's folder");
      if (!line.Number(INT32_MIN, INT32_MAX, context)) return fail("a help context is expected");
      prompt.helpContext = static_cast<LONG>(context);
      if (!line.AtEnd()) return fail("nothing follows the help context");
    }
    // emplace does not replace an existing entry, so a repeated id within a locale is reported
    // rather than overwritten.
    if (!current->emplace(static_cast<LONG>(id), std::move(prompt)).second) return fail("the prompt id comes twice");
  }
  locales_ = std::move(locales);
  return true;
}

DWORD PromptTable::Load(const std::u16string& path, std::string* error) {
  locales_.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (error != nullptr) *error = "cannot open " + kpl::Utf8FromUtf16(path);
    return code != ERROR_SUCCESS ? code : ERROR_FILE_NOT_FOUND;
  }
  std::string bytes;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= kMaxFileBytes;
  if (ok) {
    bytes.resize(size);
    DWORD read = 0;
    // An empty file is not read at all and loads as a table without prompts. A short read counts
    // as a failure.
    ok = size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(file);
  if (!ok) {
    if (error != nullptr) *error = "cannot read " + kpl::Utf8FromUtf16(path);
    return ERROR_INVALID_DATA;
  }
  return Parse(bytes, error) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

const Prompt* PromptTable::Find(LCID locale, LONG id) const {
  // The fallback works for each prompt: a locale that has a section but lacks this id still gets
  // the fallback's text. The pointer returned belongs to the table and ends with the next Load or
  // Parse.
  for (const LCID candidate : {locale, kFallbackLocale}) {
    auto table = locales_.find(candidate);
    if (table == locales_.end()) continue;
    auto prompt = table->second.find(id);
    if (prompt != table->second.end()) return &prompt->second;
  }
  return nullptr;
}

}  // namespace host
