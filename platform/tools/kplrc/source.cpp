// Lines and tokens of kplrc sources (the format is described in compiler.cpp and FORMAT.md).
#include "source.h"

#include <fstream>
#include <sstream>

#include "kpl/base/utf.h"

namespace kplrc {
namespace {

// '\r' counts as a blank because SourceFile reads in binary mode and splits at '\n' only, so a
// CRLF file keeps a '\r' at the end of its lines.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes an optional '-', then decimal or 0x digits; the sign is applied last, so "-0x10" gives
// -16. A bare "0x" is too short for the hex branch and fails at 'x' as a decimal digit. *value is
// written only on success.
bool ParseNumber(const std::string& text, int64_t* value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int base = 10;
  if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0 || digit >= base) return false;
    v = v * base + digit;
    // Checked after every digit, so v stays far below the int64_t limit however long the text is.
    if (v > 0xFFFFFFFFLL) return false;
  }
  *value = negative ? -v : v;
  return true;
}

// A quoted text starting at text[i] == '"'; moves i past the closing quote. The text between escapes must be
// valid UTF-8; escapes add their character directly.
Token ReadString(const std::string& text, size_t& i, const Location& where) {
  std::u16string wide;
  std::string run;  // UTF-8 bytes since the last escape
  auto flush = [&] {
    std::u16string part;
    if (!kpl::Utf16FromUtf8Strict(run, part)) throw CompileError(where, "text is not valid UTF-8");
    wide += part;
    run.clear();
  };
  for (++i;; ++i) {
    if (i >= text.size()) throw CompileError(where, "text not closed with '\"'");
    const char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      run += c;
      continue;
    }
    // The pending bytes must be decoded before the escape's character is added, or the two would
    // change places.
    flush();
    if (++i >= text.size()) throw CompileError(where, "text not closed with '\"'");
    switch (text[i]) {
      case 'n': wide += u'\n'; break;
      case 'r': wide += u'\r'; break;
      case 't': wide += u'\t'; break;
      case '\\': wide += u'\\'; break;
      case '"': wide += u'"'; break;
      case 'u': {
        int unit = 0;
        for (int k = 0; k < 4; ++k) {
          const int digit = i + 1 < text.size() ? HexValue(text[++i]) : -1;
          if (digit < 0) throw CompileError(where, "\\u needs four hexadecimal digits");
          unit = unit * 16 + digit;
        }
        if (unit == 0) throw CompileError(where, "texts cannot hold a NUL character");
        wide += static_cast<char16_t>(unit);
        break;
      }
      default:
        throw CompileError(where, std::string("unknown escape \\") + text[i]);
    }
  }
  flush();
  if (wide.find(u'\0') != std::u16string::npos) throw CompileError(where, "texts cannot hold a NUL character");
  ++i;
  Token token{TokenKind::String, kpl::Utf8FromUtf16(wide), wide, 0};
  return token;
}

}  // namespace

// Blanks are not needed around '|' or quotes: WS_CHILD|WS_VISIBLE gives Word, Pipe, Word. A '#'
// inside quotes does not start a comment, since ReadString has consumed the whole text by then.
std::vector<Token> Tokenize(const std::string& text, const Location& where) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      tokens.push_back(ReadString(text, i, where));
    } else if (c == '|') {
      tokens.push_back({TokenKind::Pipe, "|", {}, 0});
      ++i;
    } else {
      const size_t start = i;
      while (i < text.size() && !IsSpace(text[i]) && text[i] != '|' && text[i] != '"' && text[i] != '#') ++i;
      Token token{TokenKind::Word, text.substr(start, i - start), {}, 0};
      // Anything that starts like a number must parse as one, so "3abc" is an error and not a
      // word.
      if (IsDigit(c) || (c == '-' && start + 1 < text.size() && IsDigit(text[start + 1]))) {
        token.kind = TokenKind::Number;
        // Dotted versions ("4.11.2.0") stay words for the statements that take them.
        if (token.text.find('.') != std::string::npos)
          token.kind = TokenKind::Word;
        else if (!ParseNumber(token.text, &token.number))
          throw CompileError(where, "bad number '" + token.text + "'");
      } else if (!IsWordStart(c)) {
        // Only the first character of a word is checked; later ones may be anything that does not
        // end the token. Names that start otherwise, such as with a non-ASCII letter, have to be
        // quoted.
        throw CompileError(where, "unexpected character '" + std::string(1, c) + "'");
      }
      tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

const Token& Line::Peek() const {
  if (AtEnd()) Fail("line ends early");
  return tokens_[pos_];
}

std::string Line::Word(const char* what) {
  if (AtEnd() || tokens_[pos_].kind != TokenKind::Word) Fail(std::string("expected ") + what);
  return tokens_[pos_++].text;
}

// A quoted "end" is not taken, because the kind must be Word as well. Without a match the position
// stays put, so callers can try one keyword after another.
bool Line::Take(const char* keyword) {
  if (!AtEnd() && tokens_[pos_].kind == TokenKind::Word && tokens_[pos_].text == keyword) {
    ++pos_;
    return true;
  }
  return false;
}

int64_t Line::Number(const char* what, int64_t min, int64_t max) {
  if (AtEnd() || tokens_[pos_].kind != TokenKind::Number) Fail(std::string("expected ") + what);
  const Token& t = tokens_[pos_++];
  if (t.number < min || t.number > max)
    Fail(std::string(what) + " " + t.text + " out of range " + std::to_string(min) + ".." + std::to_string(max));
  return t.number;
}

std::u16string Line::String(const char* what) {
  if (AtEnd() || tokens_[pos_].kind != TokenKind::String) Fail(std::string("expected ") + what + " in quotes");
  return tokens_[pos_++].wide;
}

// The token's kind decides the form of the name: 101 becomes a numeric id, while "101" in quotes
// is passed on as text. The range given to Number makes the cast to uint16_t lossless. A '|' falls
// through to Word, which reports it.
kpl::res::ResName Line::Name(const char* what) {
  if (AtEnd()) Fail(std::string("expected ") + what);
  const Token& t = tokens_[pos_];
  if (t.kind == TokenKind::Number) return kpl::res::ResName(static_cast<uint16_t>(Number(what, 1, 0xFFFF)));
  if (t.kind == TokenKind::String) {
    std::u16string text = String(what);
    if (text.empty()) Fail(std::string(what) + " is empty");
    return kpl::res::ResName(std::move(text));
  }
  return kpl::res::ResName(kpl::Utf16FromUtf8(Word(what)));
}

// Reads one item, then another after each '|', and stops at the first token that is not a pipe, so
// a following keyword such as exstyle is left for the caller. WS_CHILD|WS_VISIBLE gives 0x40000000
// | 0x10000000 = 0x50000000. A trailing '|' is an error, since an item must follow.
uint32_t Line::Flags(const char* what, bool (*lookup)(const std::string&, uint32_t*)) {
  uint32_t value = 0;
  while (true) {
    if (AtEnd()) Fail(std::string("expected ") + what);
    const Token& t = tokens_[pos_];
    if (t.kind == TokenKind::Number) {
      value |= static_cast<uint32_t>(Number(what, 0, 0xFFFFFFFFLL));
    } else if (t.kind == TokenKind::Word) {
      uint32_t named = 0;
      if (!lookup(t.text, &named)) Fail("unknown " + std::string(what) + " name '" + t.text + "'");
      value |= named;
      // Needed only for names; Number has already moved the position in the other branch.
      ++pos_;
    } else {
      Fail(std::string("expected ") + what);
    }
    if (AtEnd() || tokens_[pos_].kind != TokenKind::Pipe) return value;
    ++pos_;
  }
}

void Line::ExpectEnd() {
  if (!AtEnd()) Fail("unexpected '" + tokens_[pos_].text + "' at the end of the line");
}

SourceFile::SourceFile(const std::string& path) : path_(path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CompileError({path, 0}, "cannot read the file");
  std::string line;
  while (std::getline(in, line)) lines_.push_back(line);
  // Left in place, the mark would make Tokenize reject the first character of the file.
  if (!lines_.empty() && lines_[0].rfind("\xEF\xBB\xBF", 0) == 0) lines_[0].erase(0, 3);  // a UTF-8 byte order mark
}

// A file directly under the root gives an empty folder, and ReadInput's added '/' then makes the
// path absolute again.
std::string SourceFile::Folder() const {
  const size_t slash = path_.find_last_of('/');
  return slash == std::string::npos ? "." : path_.substr(0, slash);
}

bool SourceFile::Next(Line* line) {
  while (lineNumber_ < static_cast<int>(lines_.size())) {
    // The increment comes before Here() is used, so lineNumber_ serves both as the zero-based
    // index of the next line and as the one-based number of the current one in messages.
    const std::string& text = lines_[lineNumber_++];
    std::vector<Token> tokens = Tokenize(text, Here());
    if (!tokens.empty()) {
      *line = Line(Here(), std::move(tokens));
      return true;
    }
  }
  return false;
}

}  // namespace kplrc
