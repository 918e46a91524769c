/*
 * Turns attribute texts of the network data into integers, revisions, byte strings, lists and
 * booleans. Each parser works on local values and writes its output only once the entire text has
 * proved valid, so a caller's variable keeps its old content on failure. ParseInteger does the
 * number and range checks for revisions and lists as well.
 */
#include "LoaderValues.h"

#include <charconv>

namespace devicesim {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value) {
  int64_t parsed = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  std::from_chars_result result{};
  // A bare "0x" falls through to the decimal branch, which stops at the x and so refuses it.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    result = std::from_chars(begin + 2, end, parsed, 16);
    // from_chars takes a minus sign in base 16 as well, so "0x-5" has to be refused here.
    if (begin + 2 < end && *(begin + 2) == '-') return false;
  } else {
    result = std::from_chars(begin, end, parsed, 10);
  }
  // Requiring the end of the text refuses trailing characters such as "12a"; a number too large
  // for 64 bits shows in ec.
  if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < minimum || parsed > maximum) {
    return false;
  }
  value = parsed;
  return true;
}

bool ParseRevision(std::string_view text, uint8_t& major, uint8_t& minor) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return false;
  int64_t high = 0;
  int64_t low = 0;
  const std::string_view majorText = text.substr(0, dot);
  const std::string_view minorText = text.substr(dot + 1);
  // Decimal only: "0x1.2" is not a revision.
  for (const std::string_view part : {majorText, minorText}) {
    // A second dot lands in the minor part and is refused here, so "1.2.3" fails.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
  }
  if (!ParseInteger(majorText, 0, 255, high) || !ParseInteger(minorText, 0, 255, low)) return false;
  major = static_cast<uint8_t>(high);
  minor = static_cast<uint8_t>(low);
  return true;
}

bool ParseBytes(std::string_view text, size_t maximum, Bytes& bytes) {
  Bytes parsed;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    // Blanks may stand between pairs but not inside one: "0 1" fails on the blank. The limit is
    // checked before the byte is added, so exactly maximum bytes still pass.
    if (high < 0 || low < 0 || parsed.size() >= maximum) return false;
    parsed.push_back(static_cast<uint8_t>(high << 4 | low));
    i += 2;
  }
  bytes = std::move(parsed);
  return true;
}

// A run of separators counts as one, so "1,,2" gives 1 and 2; order and duplicates are kept.
bool ParseIntegerList(std::string_view text, int64_t minimum, int64_t maximum, std::vector<int64_t>& values) {
  std::vector<int64_t> parsed;
  size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    int64_t value = 0;
    if (!ParseInteger(text.substr(i, end - i), minimum, maximum, value)) return false;
    parsed.push_back(value);
    i = end;
  }
  values = std::move(parsed);
  return true;
}

bool ParseBoolean(std::string_view text, bool& value) {
  if (text == "1" || text == "true") {
    value = true;
  } else if (text == "0" || text == "false") {
    value = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace devicesim
