// Reading template files: the file read, lines, literal blocks, fields and field values.
#include <algorithm>
#include <cstring>

#include "attributes/TemplateParser.h"
#include "attributes/TemplateStore.h"
#include "attributes/ValueParse.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"
#include "kpl/base/kernel.h"
#include "kpl/fs/files.h"
#include "kpl/text/codepage.h"

namespace {

constexpr size_t kMaxDiagnosticChars = 127;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Each run of white space becomes one blank; blanks at the end are removed, one at the start is kept. The
// words between are copied whole.
std::string Normalise(const std::string& raw) {
  std::string line;
  line.reserve(raw.size());
  size_t position = 0;
  while (position < raw.size()) {
    size_t end = position;
    while (end < raw.size() && !IsWhite(raw[end])) ++end;
    line.append(raw, position, end - position);
    if (end == raw.size()) break;
    while (end < raw.size() && IsWhite(raw[end])) ++end;
    if (end < raw.size()) line += ' ';
    position = end;
  }
  return line;
}

// The keyword number of a raw line's first word (up to white space).
int FirstWordKeyword(const std::string& raw) {
  size_t end = 0;
  while (end < raw.size() && !IsWhite(raw[end])) ++end;
  return ap_KeywordNumber(std::string_view(raw).substr(0, end));
}

std::string StripLeadingZeros(const std::string& digits) {
  size_t first = 0;
  while (first + 1 < digits.size() && digits[first] == '0') ++first;
  return digits.substr(first);
}

// A decimal or "0x" hexadecimal text as a number of up to 64 bits; false when it does not convert whole.
bool ConvertNumber(const std::string& text, bool wide, ULONGLONG& value) {
  const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = StripLeadingZeros(hex ? text.substr(2) : text);
  if (digits.empty()) return false;
  AsConversionStatus status = kConvOk;
  const char* end = nullptr;
  if (wide) {
    ULONGLONG parsed = 0;
    end = hex ? as_ParseValue64Radix(&parsed, &status, digits.c_str(), 0x44)
              : as_ParseValue64(&parsed, &status, digits.c_str(), 0x1E);
    value = parsed;
  } else {
    WORD parsed = 0;
    end = as_ParseValue16(&parsed, &status, digits.c_str(), hex ? 0x42 : 0x12);
    value = parsed;
  }
  return status == kConvOk && end != nullptr && *end == '\0';
}

}  // namespace

ApReadResult ap_ReadTemplateText(ApTemplateText& text) {
  text.bytes.clear();
  const std::string path = text.directory + text.name + text.extension;
  if (!ap_TemplateFileExists(path)) return ApReadResult::Missing;
  HANDLE file = CreateFileW(kpl::text::WideFromAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ApReadResult::CannotOpen;
  // Read once, at most the cap and one byte more to see that a file is too large.
  ApReadResult result = ApReadResult::Ok;
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof(chunk), &got, nullptr)) {
      result = ApReadResult::CannotOpen;
      break;
    }
    if (got == 0) break;
    if (text.bytes.size() + got > kMaxTemplateFileBytes) {
      result = ApReadResult::TooLarge;
      break;
    }
    text.bytes.append(chunk, got);
  }
  CloseHandle(file);
  if (result != ApReadResult::Ok) text.bytes.clear();
  return result;
}

void ApTemplatePass::Report(const std::string& message, int severity) {
  const char* kind = severity == kSeverityWarning ? "WARNING" : severity == kSeverityFatal ? "FATAL" : "unknown";
  if (severity == kSeverityWarning && warnings_ < 0xFFFF) ++warnings_;
  if (severity == kSeverityFatal) {
    if (errors_ < 0xFFFF) ++errors_;
    abort_ = true;
  }
  if (mode_ != Mode::Counting) return;
  std::string line = FormatText("%s - at line %u; %s", kind, static_cast<unsigned>(lineNumber_), message.c_str());
  if (line.size() > kMaxDiagnosticChars) line.resize(kMaxDiagnosticChars);
  as_OutputLine(line.c_str());
}

// A line holds at most 255 characters; a longer one is read as several lines. The line end is removed and
// the line ends at a NUL byte.
bool ApTemplatePass::NextRawLine(std::string& line) {
  line.clear();
  if (position_ >= source_->size()) return false;
  // Up to the line feed (taken with the line) or the longest line, whichever comes first.
  const char* start = source_->data() + position_;
  const size_t limit = std::min(source_->size() - position_, kMaxLineChars);
  const void* lineFeed = std::memchr(start, '\n', limit);
  const size_t taken = lineFeed != nullptr ? static_cast<size_t>(static_cast<const char*>(lineFeed) - start) + 1 : limit;
  line.assign(start, taken);
  position_ += taken;
  ++lineNumber_;
  const size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// The next line to parse, white space normalised: empty lines are skipped and literal blocks passed over.
bool ApTemplatePass::NextLine(std::string& line) {
  std::string raw;
  while (!abort_ && !stop_ && NextRawLine(raw)) {
    if (!raw.empty() && raw[0] == '.') {
      const int keyword = FirstWordKeyword(raw);
      if (const int kind = ap_LiteralBeginKind(keyword); kind >= 0) {
        PassOverLiteral(kind);
        continue;
      }
      if (const int kind = ap_LiteralEndKind(keyword); kind >= 0) {
        Report(FormatText("%s Literal NOT In Progress", ap_LiteralKindName(kind)), kSeverityWarning);
        continue;
      }
    }
    line = Normalise(raw);
    if (!line.empty()) return true;
  }
  return false;
}

// Passes over the lines of a literal block up to its end keyword; blocks nest up to 20 deep.
void ApTemplatePass::PassOverLiteral(int kind) {
  auto begin = [this](int k) {
    if (literalStack_.size() == kMaxNestedLiterals) {
      Report("Too Many Nested Literals; Keyword Ignored!", kSeverityWarning);
      return;
    }
    if (literalOpen_[k]) Report(FormatText("%s Literal Already In Progress", ap_LiteralKindName(k)), kSeverityWarning);
    literalStack_.push_back(k);
    literalOpen_[k] = true;
  };
  begin(kind);
  std::string raw;
  while (!literalStack_.empty()) {
    if (!NextRawLine(raw)) {
      for (int k = 0; k < kLiteralKinds; ++k)
        if (literalOpen_[k])
          Report(FormatText("%s Literal Still In Progress", ap_LiteralKindName(k)), kSeverityWarning);
      literalOpen_.fill(false);
      literalStack_.clear();
      return;
    }
    if (raw.empty() || raw[0] != '.') continue;
    const int keyword = FirstWordKeyword(raw);
    if (keyword == kKwNone) {
      Report("Unknown Keyword", kSeverityWarning);
    } else if (const int k = ap_LiteralBeginKind(keyword); k >= 0) {
      begin(k);
    } else if (const int k = ap_LiteralEndKind(keyword); k >= 0) {
      const int innermost = literalStack_.back();
      if (k != innermost) Report("Wrong END Literal; Keyword Ignored!", kSeverityWarning);
      literalOpen_[innermost] = false;
      literalStack_.pop_back();
      if (literalStack_.empty()) {
        for (int open = 0; open < kLiteralKinds; ++open)
          if (literalOpen_[open])
            Report(FormatText("%s Literal Still In Progress", ap_LiteralKindName(open)), kSeverityWarning);
        literalOpen_.fill(false);
      }
    }
  }
}

// Fields are separated by blanks outside double quotes; a field holds at most 41 characters and a line at
// most 7 fields (the rest is dropped with a warning).
ApTemplatePass::Fields ApTemplatePass::SplitFields(const std::string& line) {
  Fields fields;
  fields.reserve(kMaxFields);
  bool quoted = false;
  bool tooLong = false;
  size_t total = 0;
  size_t start = 0;
  auto finish = [&](size_t end) {
    ++total;
    if (fields.size() < kMaxFields) {
      size_t length = end - start;
      if (length > kMaxFieldChars) {
        length = kMaxFieldChars;
        tooLong = true;
      }
      fields.emplace_back(line, start, length);
    }
    start = end + 1;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' && !quoted)
      finish(i);
    else if (c == '"')
      quoted = !quoted;
  }
  finish(line.size());
  if (quoted) Report("Missing Ending Quote", kSeverityWarning);
  if (tooLong) Report("Field Longer Than 41 Characters; Truncated", kSeverityWarning);
  if (total > kMaxFields) Report("More Than 7 Fields; Extra Fields Ignored", kSeverityWarning);
  return fields;
}

WORD ApTemplatePass::NumberField(const std::string& text, const char* notDigitMessage) {
  if (text.empty() || !IsDigit(text[0])) {
    Report(notDigitMessage, kSeverityWarning);
    return 0;
  }
  ULONGLONG value = 0;
  if (!ConvertNumber(text, false, value)) {
    Report("Bad Digit in Hex Value, 0 assumed", kSeverityWarning);
    return 0;
  }
  return static_cast<WORD>(value);
}

ULONGLONG ApTemplatePass::NotifyField(const std::string& text) {
  if (text.empty() || !IsDigit(text[0])) {
    Report("Expecting Digit, 0 assumed", kSeverityWarning);
    return 0;
  }
  ULONGLONG value = 0;
  if (!ConvertNumber(text, true, value)) {
    Report("Bad Digit in Hex Value, 0 assumed", kSeverityWarning);
    return 0;
  }
  return value;
}

AdfTypeCode ApTemplatePass::TypeField(const std::string& text) {
  if (!text.empty() && IsDigit(text[0])) {
    Report("Expecting Ascii, 0 assumed", kSeverityWarning);
    return 0;
  }
  return ap_ParseTypeList(text);
}

AdfOpsMask ApTemplatePass::FlagField(const std::string& text) {
  if (!text.empty() && IsDigit(text[0])) {
    Report("Expecting Ascii, 0 assumed", kSeverityWarning);
    return 0;
  }
  return ap_ParseFlagList(text);
}
