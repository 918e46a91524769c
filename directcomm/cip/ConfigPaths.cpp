// Path texts of the configuration, and the browse-target data as text or as a file.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cip/ByteCursor.h"
#include "cip/ConfigAccess.h"
#include "cip/HexDigits.h"
#include "cip/Output.h"
#include "kpl/fs/crt.h"
#include "kpl/text/codepage.h"

namespace {

// Turns configuration texts into bytes. A path text of blank-separated hexadecimal pairs becomes a
// checked text field and a byte list, both emptied when the text is bad. Browse-target text is
// first tried as a file name and, if that yields no usable data, read as hexadecimal pairs without
// separators; the result goes to the block. Nothing is kept between calls.
constexpr size_t kPathWorkArea = 2048;
constexpr size_t kPathTextMax = kConfigPathTextSize - 1;
constexpr size_t kScoutlistFileMax = 512;
constexpr size_t kHexTokenMax = 16;

bool ReadHexPair(const char* text, BYTE& value) {
  // The second character is looked at only after a valid first one, so the read does not pass the
  // end of the text. "1f" gives 31.
  const int high = HexDigitValue(text[0]);
  const int low = high < 0 ? -1 : HexDigitValue(text[1]);
  if (low < 0) return false;
  value = static_cast<BYTE>(high << 4 | low);
  return true;
}

// One white-space separated hexadecimal byte value ("1f" or "0x1F"); false for anything else.
bool ParseHexToken(const std::string& token, BYTE& value) {
  if (token.size() > kHexTokenMax) return false;
  // The prefix is dropped only when something follows it; a bare "0x" fails on its "x".
  const size_t start = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') ? 2 : 0;
  unsigned number = 0;
  for (size_t i = start; i < token.size(); ++i) {
    const int digit = HexDigitValue(token[i]);
    if (digit < 0) return false;
    number = number * 16 + static_cast<unsigned>(digit);
    // Checked after each digit, so long tokens cannot overflow: "1FF" runs 1, 31, 511 and is
    // refused, while "0001" gives 1.
    if (number > 0xFF) return false;
  }
  value = static_cast<BYTE>(number);
  // False for an empty token, for which the loop did not run.
  return start < token.size();
}

}  // namespace

void as_ParsePathText(const char* text, char* textField, AsConfigBytes* bytes) {
  std::string work(text != nullptr ? text : "", text != nullptr ? strnlen(text, kPathWorkArea - 1) : 0);
  textField[0] = '\0';
  bytes->count = 0;
  // Too short for one pair: both outputs stay empty and no message is written.
  if (work.size() < 2) return;
  if (work.size() > kPathTextMax) {
    as_OutputLine("Path too long! Truncated!");
    size_t cut = kPathTextMax;
    // Looks backwards for a blank so that the cut falls between two pairs; without one the text is
    // cut at the limit.
    for (size_t i = kPathTextMax; i >= 3; --i) {
      if (work[i] == ' ') {
        cut = i;
        break;
      }
    }
    work.resize(cut);
  }
  // The text field needs room for kConfigPathTextSize characters. It is filled before the check
  // and emptied again on failure.
  std::memcpy(textField, work.c_str(), work.size() + 1);
  // Two digits and a separator make a step of three: "01 00 02" is read at 0, 3 and 6. One
  // trailing blank is accepted, a single trailing digit is not.
  for (size_t position = 0; position < work.size(); position += 3) {
    BYTE value = 0;
    const bool pair = position + 1 < work.size() && ReadHexPair(work.c_str() + position, value);
    const char separator = position + 2 < work.size() ? work[position + 2] : '\0';
    if (!pair || (separator != ' ' && separator != '\0')) {
      as_OutputLine("Invalid Path String!");
      textField[0] = '\0';
      bytes->count = 0;
      return;
    }
    if (bytes->count >= kConfigPathBytesMax) {
      as_OutputLine("HEX Data Buffer Too Small!");
      textField[0] = '\0';
      bytes->count = 0;
      return;
    }
    bytes->bytes[bytes->count++] = value;
  }
}

int as_ReadScoutlistFile(const char* fileName, BYTE* bytes, size_t room, size_t* count) {
  *count = 0;
  if (fileName == nullptr || *fileName == '\0') return 3;
  FILE* file = _wfopen(kpl::text::WideFromAnsi(fileName).c_str(), u"r");
  if (file == nullptr) return 3;
  as_OutputLineF("Reading Scoutlist Target file %s", fileName);
  size_t read = 0;
  int result = 0;
  std::string token;
  // The end of the file passes through the loop like white space, so a last token with nothing
  // behind it is still parsed.
  for (int c = 0; c != EOF && result == 0;) {
    c = std::fgetc(file);
    if (c != EOF && !std::isspace(c)) {
      // A token grows to at most 17 characters, one more than ParseHexToken accepts, so an
      // overlong one is still refused.
      if (token.size() <= kHexTokenMax) token += static_cast<char>(c);
      continue;
    }
    if (token.empty()) continue;
    BYTE value = 0;
    // The result stays 0 here; the size check below decides whether the bytes read so far are
    // complete.
    if (!ParseHexToken(token, value)) break;  // reading stops at the first text that is no byte value
    token.clear();
    if (read >= kScoutlistFileMax || read >= room) {
      as_OutputLine("ERROR: Number of bytes read exceeds buffer size!");
      result = 1;
      break;
    }
    bytes[read++] = value;
  }
  std::fclose(file);
  if (result != 0) return result;
  WORD embeddedSize = 0;
  // The number at offset 2 counts the bytes after the first four: a value of 6 requires exactly 10
  // bytes.
  if (!ByteReader(bytes, read).U16At(2, embeddedSize) || size_t{embeddedSize} + 4 != read) {
    as_OutputLine("ERROR: Number of bytes read does not match size embedded in file!");
    return 2;
  }
  *count = read;
  return 0;
}

void as_ParseScoutlistText(AsConfigBlock* block, const char* text) {
  if (text == nullptr) text = "";
  BYTE bytes[kScoutlistFileMax];
  size_t count = 0;
  // A file holding nothing but its first four bytes is not used. Failures of the file also
  // continue below, where its name is tried as hexadecimal text.
  if (as_ReadScoutlistFile(text, bytes, sizeof bytes, &count) == 0 && count > 4) {
    as_SetScoutlistData(block, bytes, count);
    return;
  }
  // The file attempt may have left a count and bytes behind; both are reused from the start.
  count = 0;
  // Steps of two are safe because a pair was read from both characters: "0A1B" gives 0A and 1B,
  // "0A1" fails at its last digit. An empty text stores no bytes.
  for (const char* p = text; *p != '\0'; p += 2) {
    BYTE value = 0;
    if (!ReadHexPair(p, value)) {
      as_OutputLineF("SCOUTLIST Data File, %s, not found!", text);
      as_SetScoutlistData(block, nullptr, 0);
      return;
    }
    if (count >= kConfigPathBytesMax) {
      as_OutputLine("SCOUTLIST HEX Data Buffer Too Small!");
      as_SetScoutlistData(block, nullptr, 0);
      return;
    }
    bytes[count++] = value;
  }
  as_SetScoutlistData(block, bytes, count);
}
