// The text form of UI driver scripts (kpl/test/ui_script.h): lexing a line, the steps and their actions, and
// the checks of each step's arguments. Outside input: every failure is a "line N: ..." message.
#include <cstdio>

#include "driver/ui_script_steps.h"
#include "kpl/base/utf.h"
#include "kpl/test/ui_script.h"

namespace kpl::test {
namespace {

// Lex turns a whole line into these tokens before Reader looks at the first one, so a bad
// character late in a line is reported ahead of a wrong step name at its start.
enum class TokenKind { Word, Number, Text, Open, Close, Separator };

struct Token {
  TokenKind kind;
  std::string word;       // Word
  long long number = 0;   // Number
  std::u16string text;    // Text
};

// The limit applies to the digits before the sign is put on, so the range runs from -4294967295 to
// 4294967295. Narrower ranges are checked per argument later.
constexpr long long kMaxNumber = 0xFFFFFFFFLL;

// A failure while reading one line; turned into "line N: ..." by the caller.
struct Failure {
  // Thrown from any depth of lexing, reading or checking, and caught in parseUiScript, which adds
  // the line number.
  std::string what;
};

bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// '=' and '~' belong here so that a condition's name keeps its operator, as in "text~" or
// "style=".
bool IsWordChar(char c) {
  return IsWordStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '~' || c == '=' || c == ':' || c == '.';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Expects *at on a digit, or on a '-' with a digit after it, which Lex checks before calling.
// Moves *at past the number only on success.
long long ReadNumber(std::string_view line, size_t* at) {
  size_t i = *at;
  const bool negative = line[i] == '-';
  if (negative) ++i;
  int base = 10;
  if (i + 1 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const size_t start = i;
  long long value = 0;
  while (i < line.size()) {
    const char c = line[i];
    int digit = -1;
    if (IsDigit(c)) digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = value * base + digit;
    // Tested after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits, however many digits follow.
    if (value > kMaxNumber) throw Failure{"number out of range"};
    ++i;
  }
  // Reached by "0x" with no hex digit after it.
  if (i == start) throw Failure{"a number expected"};
  // Keeps "12ab" or "1.5" from being read as a number followed by something else.
  if (i < line.size() && IsWordChar(line[i])) throw Failure{"malformed number"};
  *at = i;
  return negative ? -value : value;
}

// Expects *at on the opening quote and leaves it just after the closing one. A doubled quote
// stands for one quote, so "a""b" gives a"b. A backslash is an ordinary character, which lets
// Windows paths be written plainly.
std::u16string ReadText(std::string_view line, size_t* at) {
  std::string text;
  size_t i = *at + 1;  // after the opening quote
  for (;;) {
    if (i >= line.size()) throw Failure{"text without its closing quote"};
    const char c = line[i];
    if (c == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        text += '"';
        i += 2;
        continue;
      }
      break;
    }
    text += c;
    ++i;
  }
  *at = i + 1;
  std::u16string wide = Utf16FromUtf8(text);
  // Bytes that do not survive the trip to UTF-16 and back were not valid UTF-8, so comparing the
  // two detects them.
  if (Utf8FromUtf16(wide) != text) throw Failure{"text that is not valid UTF-8"};
  return wide;
}

// Strings are consumed whole by ReadText, so '#', ';' and braces inside quotes are plain text.
// Outside them '#' ends the line, even directly after a word.
std::vector<Token> Lex(std::string_view line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // '\r' is skipped because lines are split at '\n' alone, which leaves it at the end of each
    // CRLF line.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '{' || c == '}' || c == ';') {
      tokens.push_back({c == '{' ? TokenKind::Open : c == '}' ? TokenKind::Close : TokenKind::Separator, {}, 0, {}});
      ++i;
    } else if (c == '"') {
      tokens.push_back({TokenKind::Text, {}, 0, ReadText(line, &i)});
    } else if (IsDigit(c) || (c == '-' && i + 1 < line.size() && IsDigit(line[i + 1]))) {
      tokens.push_back({TokenKind::Number, {}, ReadNumber(line, &i), {}});
    } else if (IsWordStart(c)) {
      const size_t start = i;
      // A condition's '=' or '~' ends its word when a number follows (style=0x34), as a quote does (text~"x").
      const auto startsNumber = [&](size_t at) {
        return at < line.size() && (IsDigit(line[at]) || (line[at] == '-' && at + 1 < line.size() && IsDigit(line[at + 1])));
      };
      while (i < line.size() && IsWordChar(line[i])) {
        ++i;
        // "style=0x34" becomes the word "style=" and the number 0x34, while "a=b" stays a single
        // word because no number follows the '='.
        if ((line[i - 1] == '=' || line[i - 1] == '~') && startsNumber(i)) break;
      }
      tokens.push_back({TokenKind::Word, std::string(line.substr(start, i - start)), 0, {}});
    } else {
      char shown[16];
      const auto byte = static_cast<unsigned char>(c);
      // Control and non-ASCII bytes are shown in hex, so the message stays printable.
      if (byte > 0x20 && byte < 0x7F) snprintf(shown, sizeof shown, "'%c'", c);
      else snprintf(shown, sizeof shown, "0x%02X", byte);
      throw Failure{std::string("unexpected character ") + shown};
    }
  }
  return tokens;
}

// A cursor that only moves forward over the tokens of one line. Take() does no bounds check, so
// callers first make sure with Is() or AtEnd() that a token is left.
class Reader {
 public:
  explicit Reader(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
  bool AtEnd() const { return at_ >= tokens_.size(); }
  bool Is(TokenKind kind) const { return !AtEnd() && tokens_[at_].kind == kind; }
  const Token& Take() { return tokens_[at_++]; }

  // Arguments up to a brace, separator or the end; a word ending in '~' or '=' takes the value after it.
  std::vector<ScriptArg> Args() {
    std::vector<ScriptArg> args;
    // The token that ends the arguments is left in place, for the caller to decide whether it may
    // stand there.
    while (!AtEnd() && !Is(TokenKind::Open) && !Is(TokenKind::Close) && !Is(TokenKind::Separator)) {
      const Token& t = Take();
      ScriptArg arg;
      if (t.kind == TokenKind::Number) {
        arg.kind = ScriptArg::Kind::Number;
        arg.number = t.number;
      } else if (t.kind == TokenKind::Text) {
        arg.kind = ScriptArg::Kind::Text;
        arg.text = t.text;
      } else if (!t.word.empty() && (t.word.back() == '~' || t.word.back() == '=')) {
        // text~"x" gives the word "text~" with the text x; style=5 gives "style=" with the number
        // 5 and numericValue set, which CheckStep later uses to match the kind of value to the
        // condition.
        arg.kind = ScriptArg::Kind::Condition;
        arg.word = t.word;
        if (Is(TokenKind::Text)) {
          arg.text = Take().text;
        } else if (Is(TokenKind::Number)) {
          arg.number = Take().number;
          arg.numericValue = true;
        } else {
          throw Failure{"'" + t.word + "' needs a value"};
        }
      } else {
        arg.kind = ScriptArg::Kind::Word;
        arg.word = t.word;
      }
      args.push_back(std::move(arg));
    }
    return args;
  }

  // After an opening brace: actions separated by ';' up to the closing brace. `nested` blocks hold no blocks.
  std::vector<ScriptAction> Block(bool nested) {
    std::vector<ScriptAction> actions;
    for (;;) {
      if (AtEnd()) throw Failure{"a block without its closing '}'"};
      if (Is(TokenKind::Close)) {
        Take();
        return actions;
      }
      // Stray separators are skipped, so "{ ; ; }" is an empty block and a ';' before the closing
      // brace is allowed.
      if (Is(TokenKind::Separator)) {
        Take();
        continue;
      }
      if (!Is(TokenKind::Word)) throw Failure{"an action name expected"};
      ScriptAction action;
      action.verb = Take().word;
      action.args = Args();
      if (Is(TokenKind::Open)) {
        // ParseLine starts with nested false and an action's own block is read with true, so
        // recursion ends at the second level whatever the input holds.
        if (nested) throw Failure{"blocks nested too deep"};
        Take();
        action.hasBlock = true;
        action.block = Block(true);
      }
      // Args() stops only at a brace, a separator or the end, so this catches what follows a
      // nested block, such as a word or another '{'. A line that ends here is reported by the
      // missing-brace check at the top of the loop.
      if (!AtEnd() && !Is(TokenKind::Separator) && !Is(TokenKind::Close)) throw Failure{"';' or '}' expected"};
      actions.push_back(std::move(action));
      // Counted per block after adding, so exactly kMaxScriptActions actions are still accepted.
      if (actions.size() > kMaxScriptActions) throw Failure{"too many actions in one block"};
    }
  }

 private:
  std::vector<Token> tokens_;
  size_t at_ = 0;
};

// ---- checks of the steps' and actions' arguments ----------------------------------------------------------

bool IsNumber(const std::vector<ScriptArg>& args, size_t i, long long low, long long high) {
  return i < args.size() && args[i].kind == ScriptArg::Kind::Number && args[i].number >= low &&
         args[i].number <= high;
}
bool IsText(const std::vector<ScriptArg>& args, size_t i) {
  return i < args.size() && args[i].kind == ScriptArg::Kind::Text;
}
bool IsWord(const std::vector<ScriptArg>& args, size_t i, const char* word) {
  return i < args.size() && args[i].kind == ScriptArg::Kind::Word && args[i].word == word;
}

constexpr long long kMaxId = 0xFFFF;
// 86,400,000 milliseconds.
constexpr long long kMaxAdvanceMs = 24LL * 3600 * 1000;

void Need(bool ok, const std::string& what) {
  if (!ok) throw Failure{what};
}

// The order of the tests matters: each branch that recognises the verb returns, and whatever is
// left at the end is unknown for this kind of step. The four verbs tested first are accepted in
// every step whose actions are checked.
void CheckAction(const ScriptAction& a, const std::string& step) {
  const auto& args = a.args;
  const std::string in = "'" + a.verb + "'";
  if (a.verb == "escape" || a.verb == "enter" || a.verb == "cancel" || a.verb == "default") {
    Need(args.empty() && !a.hasBlock, in + " takes nothing");
    return;
  }
  // Comes before the built-in dialog verbs, so a registered step of the same name takes
  // precedence, and it may carry a block.
  if (step == "dialog" && IsRegisteredStepName(a.verb)) return;  // checked by its handler when it runs
  if (step == "dialog" && a.verb == "dump") {
    Need(args.empty() && !a.hasBlock, in + " takes nothing");
    return;
  }
  Need(!a.hasBlock, in + " takes no block");
  if (a.verb == "press" || a.verb == "answer") {
    Need(args.size() == 1 && IsNumber(args, 0, 0, kMaxId), in + " needs one id (0-65535)");
    // "answer" passes in any step checked here, "press" only in dialog and msgbox.
    Need(step == "dialog" || step == "msgbox" || a.verb == "answer", in + " belongs in a dialog or msgbox step");
    return;
  }
  if (step == "dialog" && (a.verb == "type" || a.verb == "select")) {
    Need(args.size() == 2 && IsNumber(args, 0, 0, kMaxId) && IsText(args, 1),
         in + " needs a control id and a text");
    return;
  }
  if (step == "dialog" && a.verb == "check") {
    Need(args.size() == 2 && IsNumber(args, 0, 0, kMaxId) && IsNumber(args, 1, 0, 2),
         in + " needs a control id and 0, 1 or 2");
    return;
  }
  if ((step == "file-open" || step == "file-save") && a.verb == "choose") {
    Need((args.size() == 1 || args.size() == 2) && IsText(args, 0) && (args.size() == 1 || IsNumber(args, 1, 0, 255)),
         in + " needs a path and an optional filter index");
    return;
  }
  if (step == "menu" && a.verb == "pick") {
    Need(args.size() == 1 && IsNumber(args, 0, 1, kMaxId), in + " needs a command (1-65535)");
    return;
  }
  throw Failure{"unknown action " + in + " in a " + step + " step"};
}

void CheckStep(const ScriptStep& s) {
  const auto& args = s.args;
  const bool modal = IsModalStepName(s.name);
  // The block must be present but may be empty.
  if (modal) Need(s.hasBlock, "'" + s.name + "' needs a block { ... }");
  if (s.name == "dialog") {
    Need(args.size() == 1 && (IsNumber(args, 0, 1, kMaxId) || IsWord(args, 0, "any")),
         "'dialog' needs a template id (1-65535) or 'any'");
  } else if (s.name == "msgbox") {
    Need(!args.empty(), "'msgbox' needs 'any' or conditions");
    if (IsWord(args, 0, "any")) {
      Need(args.size() == 1, "'msgbox any' takes no conditions");
    } else {
      for (const ScriptArg& a : args) {
        Need(a.kind == ScriptArg::Kind::Condition, "'msgbox' conditions look like text~\"part\"");
        const bool textual = a.word == "text~" || a.word == "text=" || a.word == "caption~" || a.word == "caption=";
        Need(textual || a.word == "style=", "unknown condition '" + a.word + "'");
        // The two flags must differ: text~"x" is textual without a number and passes, style=5 is a
        // number and not textual and passes, while text~5 and style="x" have equal flags and fail.
        Need(textual != a.numericValue, "'" + a.word + "' needs " + (textual ? "a text" : "a number"));
      }
    }
  } else if (s.name == "file-open" || s.name == "file-save" || s.name == "menu" || s.name == "pump") {
    Need(args.empty(), "'" + s.name + "' takes no arguments");
  } else if (s.name == "advance") {
    Need(args.size() == 1 && IsNumber(args, 0, 0, kMaxAdvanceMs), "'advance' needs milliseconds (0 to a day)");
  } else if (s.name == "dump") {
    Need(args.size() == 1 && IsNumber(args, 0, 1, kMaxId), "'dump' needs a template id (1-65535)");
  } else if (s.name == "expect-journal") {
    Need(args.size() == 2 && args[0].kind == ScriptArg::Kind::Word &&
             (IsNumber(args, 1, 1, kMaxId) || IsText(args, 1)),
         "'expect-journal' needs a category and a string id or a text");
  } else if (!IsRegisteredStepName(s.name)) {
    throw Failure{"unknown step '" + s.name + "'"};
  }
  // A registered step outside the modal ones may have a block, but its actions are not checked
  // here; the loop below covers modal steps only.
  if (!modal && !IsRegisteredStepName(s.name)) Need(!s.hasBlock, "'" + s.name + "' takes no block");
  if (modal)
    for (const ScriptAction& a : s.actions) CheckAction(a, s.name);
}

// Reads one step as a name, arguments and an optional block. Each line is lexed on its own, so a
// block must close on the line that opens it.
ScriptStep ParseLine(std::string_view line, int number) {
  Reader r(Lex(line));
  ScriptStep step;
  step.line = number;
  step.source = std::string(line);
  if (!r.Is(TokenKind::Word)) throw Failure{"a step name expected"};
  step.name = r.Take().word;
  step.args = r.Args();
  if (r.Is(TokenKind::Open)) {
    r.Take();
    step.hasBlock = true;
    step.actions = r.Block(false);
  }
  // Lex has already dropped a trailing comment, so only real tokens after the closing brace get
  // here.
  if (!r.AtEnd()) throw Failure{"unexpected text after the step"};
  CheckStep(step);
  return step;
}

}  // namespace

// The first failure ends the parse and discards the steps read so far. The error text is written
// only then, and a null error pointer is accepted.
std::optional<UiScript> parseUiScript(std::string_view text, std::string* error) {
  // A script a Windows editor wrote may begin with a UTF-8 byte-order mark, which is no part of its first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  UiScript script;
  int number = 0;
  size_t start = 0;
  // With <= an empty text, or the empty rest after a final '\n', still makes one pass, which ends
  // at the blank-line test below.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Counted before any test, so blank and comment lines count too and the numbers in messages
    // match an editor's, starting at 1.
    ++number;
    start = end + 1;
    try {
      // The length and NUL tests come before the comment test, so they hold for comment lines as
      // well.
      if (line.size() > kMaxScriptLine) throw Failure{"line too long"};
      if (line.find('\0') != std::string_view::npos) throw Failure{"a NUL character"};
      const size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string_view::npos || line[first] == '#') {
        if (end == text.size()) break;
        continue;
      }
      script.steps.push_back(ParseLine(line, number));
    } catch (const Failure& f) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + f.what;
      return std::nullopt;
    }
    if (end == text.size()) break;
  }
  return script;
}

}  // namespace kpl::test
