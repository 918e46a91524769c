// Reading date and time texts of the five formats back into a record.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes/DateTime.h"

namespace {

constexpr size_t kTextChars = 127;
constexpr const char* kSeparators = " -:.";
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Above every valid field: a longer number is a bad field, never an overflow.
constexpr int kTooLarge = 1000000000;

// Token positions of the fields per format; hour, minute, second and millisecond are always 3 to 6.
struct TokenLayout {
  size_t tokens;
  int day, month, year;  // -1: not a token
  bool milliseconds;
};
bool LayoutOf(int format, TokenLayout& layout) {
  switch (format) {
    case 1:
    case 2: layout = {7, 0, 1, 2, true}; return true;
    case 3: layout = {8, 2, 1, 7, true}; return true;
    case 4: layout = {6, 1, 0, 2, false}; return true;
    case 5: layout = {7, 1, 0, 2, true}; return true;
    default: return false;
  }
}

std::vector<std::string> Tokens(const char* text) {
  const std::string copy(text, strnlen(text, kTextChars));
  std::vector<std::string> tokens;
  size_t start = copy.find_first_not_of(kSeparators);
  while (start != std::string::npos) {
    const size_t end = copy.find_first_of(kSeparators, start);
    tokens.push_back(copy.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? end : copy.find_first_not_of(kSeparators, end);
  }
  return tokens;
}

// The leading decimal digits (0 when there are none); a number of ten digits or more reads as too large.
int LeadingNumber(const std::string& token) {
  int value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') break;
    if (value >= kTooLarge / 10) return kTooLarge;
    value = value * 10 + (c - '0');
  }
  return value;
}

int MonthNumber(const std::string& token) {
  for (int i = 0; i < 12; ++i)
    if (strcasecmp(token.c_str(), kMonths[i]) == 0) return i + 1;
  return 0;
}

}  // namespace

int oa_ParseDateTime(OaDateTime* record, const char* text, int format) {
  if (record != nullptr) *record = OaDateTime{1601, 1, 1, 0, 0, 0, 0};
  TokenLayout layout{};
  if (!LayoutOf(format, layout)) return kDateTimeBadFormat;
  if (record == nullptr || text == nullptr) return kDateTimeBadText;
  const std::vector<std::string> tokens = Tokens(text);
  if (tokens.size() != layout.tokens) return kDateTimeBadText;
  const int month = MonthNumber(tokens[static_cast<size_t>(layout.month)]);
  if (month == 0) return kDateTimeBadMonth;
  const int year = LeadingNumber(tokens[static_cast<size_t>(layout.year)]);
  const int day = LeadingNumber(tokens[static_cast<size_t>(layout.day)]);
  const int hour = LeadingNumber(tokens[3]), minute = LeadingNumber(tokens[4]), second = LeadingNumber(tokens[5]);
  const int millisecond = layout.milliseconds ? LeadingNumber(tokens[6]) : 0;
  const int code = oa_CheckDateTime(year, month, day, hour, minute, second, millisecond);
  if (code != kDateTimeOk) return code;
  *record = OaDateTime{year, month, day, hour, minute, second, millisecond * 1000};
  return kDateTimeOk;
}
