// Reading kplrc sources: lines, tokens and the errors that point at them.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "kpl/res/bundle.h"

namespace kplrc {

struct Location {
  std::string file;
  int line = 0;
  std::string Text() const { return file + ":" + std::to_string(line); }
};

// A fault in the input; its message starts with "file:line: ".
class CompileError : public std::runtime_error {
 public:
  CompileError(const Location& where, const std::string& message)
      : std::runtime_error(where.Text() + ": error: " + message) {}
};

enum class TokenKind { Word, Number, String, Pipe };

struct Token {
  TokenKind kind;
  std::string text;     // as written (Word, Number) or the UTF-8 value (String)
  std::u16string wide;  // String: the value
  int64_t number = 0;   // Number
};

// One statement line split into tokens, read front to back.
class Line {
 public:
  Line() = default;
  Line(Location where, std::vector<Token> tokens) : where_(std::move(where)), tokens_(std::move(tokens)) {}

  const Location& Where() const { return where_; }
  bool AtEnd() const { return pos_ == tokens_.size(); }
  const Token& Peek() const;
  [[noreturn]] void Fail(const std::string& message) const { throw CompileError(where_, message); }

  // A bare word (keyword or identifier).
  std::string Word(const char* what);
  // Takes the word `keyword` when it comes next.
  bool Take(const char* keyword);
  int64_t Number(const char* what, int64_t min, int64_t max);
  std::u16string String(const char* what);
  // A resource type or name: a number 1..65535, an identifier, or a quoted text.
  kpl::res::ResName Name(const char* what);
  // Numbers and style names joined by '|', resolved by `lookup` (which returns false for an unknown name).
  uint32_t Flags(const char* what, bool (*lookup)(const std::string& name, uint32_t* value));
  void ExpectEnd();

 private:
  Location where_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

// A source file read line by line; blank and comment lines are skipped.
class SourceFile {
 public:
  // Reads the file (UTF-8); throws CompileError when it cannot be read.
  explicit SourceFile(const std::string& path);
  const std::string& Path() const { return path_; }
  // The folder that file names in the source are relative to.
  std::string Folder() const;
  // The next statement line, or false at the end of the file.
  bool Next(Line* line);
  Location Here() const { return {path_, lineNumber_}; }

 private:
  std::string path_;
  std::vector<std::string> lines_;
  int lineNumber_ = 0;
};

// Splits one line (exposed for tests of the tool's own parser).
std::vector<Token> Tokenize(const std::string& text, const Location& where);

}  // namespace kplrc
