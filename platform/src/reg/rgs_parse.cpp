// Reading registry scripts: tokens, then a recursive descent over the blocks (with a nesting limit, as the
// text may come from anywhere).
#include <cstring>
#include <string>
#include <vector>

#include "kpl/base/utf.h"
#include "kpl/reg/registry.h"
#include "kpl/reg/rgs.h"
#include "kpl/text/cstring.h"

namespace kpl::reg {
namespace {

// A root's block is depth 1 and each key body is one deeper than the block around it, so 63 nested
// keys may have bodies; the body of a 64th would be depth 65 and is refused.
constexpr int kMaxDepth = 64;

// Word and Text are kept apart so that quoting matters: only a bare word can be a keyword, a root
// key or a value type. The text stays empty for the other kinds.
struct Token {
  enum class Kind { Word, Text, Open, Close, Equals, End } kind;
  std::u16string text;
  int line;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

class Lexer {
 public:
  explicit Lexer(std::u16string_view text) : text_(text) {}

  // False with a message for an unterminated text.
  bool Next(Token& token, std::string& error) {
    SkipBlanks();
    // Taken after the blanks, so that it is the line the token starts on, even when a quoted text
    // runs over several.
    token.line = line_;
    token.text.clear();
    if (at_ >= text_.size()) {
      token.kind = Token::Kind::End;
      return true;
    }
    const char16_t c = text_[at_];
    if (c == u'\'') return ReadText(token, error);
    if (c == u'=') {
      ++at_;
      token.kind = Token::Kind::Equals;
      return true;
    }
    if (c == u'}') {
      ++at_;
      token.kind = Token::Kind::Close;
      return true;
    }
    // An opening brace counts as a block only before a blank, another brace or the end of the
    // text. "{ val" opens a block, whereas "{val" is read as one word.
    if (c == u'{' &&
        (at_ + 1 >= text_.size() || IsBlank(text_[at_ + 1]) || text_[at_ + 1] == u'{' || text_[at_ + 1] == u'}')) {
      ++at_;
      token.kind = Token::Kind::Open;
      return true;
    }
    // A word; one that starts with '{' (a braced GUID) keeps its braces.
    const bool braced = c == u'{';
    const size_t start = at_;
    while (at_ < text_.size()) {
      const char16_t d = text_[at_];
      if (IsBlank(d) || d == u'=' || d == u'\'') break;
      // A plain word ends at a brace, so "Key{" followed by a blank gives a word and an Open. A
      // braced word runs on through its braces to a blank, '=' or quote.
      if (!braced && (d == u'{' || d == u'}')) break;
      ++at_;
    }
    token.kind = Token::Kind::Word;
    token.text.assign(text_.substr(start, at_ - start));
    return true;
  }

 private:
  // Only '\n' counts as a line, so a "\r\n" ending is counted once.
  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) {
      if (text_[at_] == u'\n') ++line_;
      ++at_;
    }
  }

  // Reads up to the closing quote. A doubled quote stands for one, so 'it''s' gives it's. Line
  // breaks may occur inside and are kept and counted; the error names the line of the opening
  // quote.
  bool ReadText(Token& token, std::string& error) {
    ++at_;  // the opening quote
    while (true) {
      if (at_ >= text_.size()) {
        error = "line " + std::to_string(token.line) + ": text without closing quote";
        return false;
      }
      const char16_t c = text_[at_++];
      if (c == u'\'') {
        if (at_ < text_.size() && text_[at_] == u'\'') {
          token.text.push_back(u'\'');
          ++at_;
          continue;
        }
        break;
      }
      if (c == u'\n') ++line_;
      token.text.push_back(c);
    }
    token.kind = Token::Kind::Text;
    return true;
  }

  // A view only: the script text must outlive the lexer and the parser that holds it.
  std::u16string_view text_;
  size_t at_ = 0;
  int line_ = 1;
};

// Quoted text never matches, which is how a key can be called 'Delete' or 'val'.
bool IsKeyword(const Token& token, std::u16string_view keyword) {
  return token.kind == Token::Kind::Word && kpl::text::CompareNoCase(token.text, keyword) == 0;
}

// Accepts the short and the long name in any case. Null means unknown, as no predefined root key
// is null.
HKEY RootOf(std::u16string_view name) {
  struct Root {
    const char16_t* shortName;
    const char16_t* longName;
    HKEY key;
  };
  static const Root roots[] = {{u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                               {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                               {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                               {u"HKU", u"HKEY_USERS", HKEY_USERS},
                               {u"HKCC", u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};
  for (const Root& root : roots)
    if (kpl::text::CompareNoCase(name, root.shortName) == 0 || kpl::text::CompareNoCase(name, root.longName) == 0)
      return root.key;
  return nullptr;
}

class Parser {
 public:
  explicit Parser(std::u16string_view text) : lexer_(text) {}

  // Works with one token of look-ahead: current_ is the next token not yet used, and each parse
  // method leaves it just past what it read. A root is added to the script only when its block is
  // complete.
  bool Parse(RegistryScript& script) {
    if (!Advance()) return false;
    while (current_.kind != Token::Kind::End) {
      if (current_.kind != Token::Kind::Word) return Fail("a root key is expected");
      ScriptRoot root;
      root.root = RootOf(current_.text);
      if (root.root == nullptr) return Fail("unknown root key '" + Utf8FromUtf16(current_.text) + "'");
      if (!Advance()) return false;
      if (current_.kind != Token::Kind::Open) return Fail("'{' is expected after a root key");
      if (!Advance() || !ParseBlock(root.keys, 1)) return false;
      script.roots.push_back(std::move(root));
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // On failure the lexer has already put its message in error_, so callers just return false;
  // calling Fail would overwrite it.
  bool Advance() { return lexer_.Next(current_, error_); }

  bool Fail(const std::string& message) {
    error_ = "line " + std::to_string(current_.line) + ": " + message;
    return false;
  }

  // The items of a block up to and including its closing brace.
  bool ParseBlock(std::vector<ScriptKey>& keys, int depth) {
    if (depth > kMaxDepth) return Fail("keys nested too deeply");
    while (current_.kind != Token::Kind::Close) {
      if (current_.kind == Token::Kind::End) return Fail("'}' is missing");
      if (IsKeyword(current_, u"val")) {
        // A named value belongs to the key whose block this is; at the top of a root block there is none.
        return Fail("'val' outside a key");
      }
      ScriptKey key;
      if (!ParseKey(key, depth)) return false;
      keys.push_back(std::move(key));
    }
    return Advance();
  }

  // Begins at the first token after the opening brace, like ParseBlock, but also takes named
  // values. Values and subkeys may be mixed, and each list keeps the script's order.
  bool ParseKeyBody(ScriptKey& key, int depth) {
    if (depth > kMaxDepth) return Fail("keys nested too deeply");
    while (current_.kind != Token::Kind::Close) {
      if (current_.kind == Token::Kind::End) return Fail("'}' is missing");
      if (IsKeyword(current_, u"val")) {
        if (!Advance()) return false;
        ScriptNamedValue value;
        if (!ParseName(value.name)) return false;
        if (current_.kind != Token::Kind::Equals) return Fail("'=' is expected after a value name");
        if (!Advance() || !ParseValue(value.value)) return false;
        key.values.push_back(std::move(value));
        continue;
      }
      ScriptKey subkey;
      if (!ParseKey(subkey, depth)) return false;
      key.subkeys.push_back(std::move(subkey));
    }
    return Advance();
  }

  // Reads an optional mode word, the name, an optional default value and an optional body. At most
  // one mode word is taken: in "NoRemove Delete" the second word is the key's name.
  bool ParseKey(ScriptKey& key, int depth) {
    if (IsKeyword(current_, u"NoRemove"))
      key.mode = ScriptKey::Mode::NoRemove;
    else if (IsKeyword(current_, u"ForceRemove"))
      key.mode = ScriptKey::Mode::ForceRemove;
    else if (IsKeyword(current_, u"Delete"))
      key.mode = ScriptKey::Mode::Delete;
    if (key.mode != ScriptKey::Mode::Normal && !Advance()) return false;
    if (!ParseName(key.name)) return false;
    if (current_.kind == Token::Kind::Equals) {
      if (!Advance() || !ParseValue(key.defaultValue)) return false;
      key.hasDefault = true;
    }
    if (current_.kind == Token::Kind::Open) {
      if (!Advance() || !ParseKeyBody(key, depth + 1)) return false;
    }
    return true;
  }

  bool ParseName(std::u16string& name) {
    if (current_.kind != Token::Kind::Word && current_.kind != Token::Kind::Text) return Fail("a name is expected");
    // Only an empty quoted text, '', gets here, since a word has at least one character.
    if (current_.text.empty()) return Fail("a name is empty");
    name = current_.text;
    return Advance();
  }

  // The data is quoted for every type, numbers included, as in d '42'. It is kept as text, because
  // it may hold %name% parts; the Resolver converts it after replacement.
  bool ParseValue(ScriptValue& value) {
    if (IsKeyword(current_, u"s"))
      value.type = REG_SZ;
    else if (IsKeyword(current_, u"d"))
      value.type = REG_DWORD;
    else if (IsKeyword(current_, u"b"))
      value.type = REG_BINARY;
    else
      return Fail("a value type (s, d or b) is expected");
    if (!Advance()) return false;
    if (current_.kind != Token::Kind::Text) return Fail("a value is written in quotes");
    value.text = current_.text;
    return Advance();
  }

  Lexer lexer_;
  // Only a placeholder until the first Advance in Parse.
  Token current_{Token::Kind::End, {}, 1};
  std::string error_;
};

}  // namespace

// Earlier content of the script is dropped. After a failure it may hold the roots read before the
// error, so use it only on true. The error pointer may be null.
bool ParseRegistryScript(std::u16string_view text, RegistryScript& script, std::string* error) {
  script.roots.clear();
  Parser parser(text);
  if (parser.Parse(script)) return true;
  if (error != nullptr) *error = parser.error();
  return false;
}

// Turns a script's raw bytes into text: UTF-16 when they begin with the little-endian byte order
// mark, otherwise UTF-8. A null pointer is accepted only with size zero.
bool DecodeRegistryScript(const void* bytes, size_t size, std::u16string& text) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  if (data == nullptr && size != 0) return false;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    if (size % 2 != 0) return false;
    // The mark takes two bytes and each unit two more, so six bytes give two units.
    text.resize((size - 2) / 2);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    return true;
  }
  size_t start = 0;
  // The UTF-8 mark is optional and is skipped so that it does not become part of the first word.
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) start = 3;
  return Utf16FromUtf8Strict(std::string_view(reinterpret_cast<const char*>(data) + start, size - start), text);
}

}  // namespace kpl::reg
