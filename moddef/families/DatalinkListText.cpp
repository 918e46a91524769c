/*
 * Converts between comma-separated number lists and fixed arrays of words. The readers share
 * ReadDatalinkListNumbers, which cuts the text at commas and hands each piece to LeadingNumber;
 * the formatters share AppendListNumber, which ends every number with a comma, so a written list
 * reads back to the same numbers. CaseBlindLess stands apart as an ordering for texts.
 */
#include "families/DatalinkListText.h"

#include <climits>
#include <string>

namespace std_drive {
namespace {

int LeadingNumber(std::u16string_view piece) {
  size_t at = 0;
  while (at < piece.size() && (piece[at] == u' ' || piece[at] == u'\t')) ++at;
  bool negative = false;
  if (at < piece.size() && (piece[at] == u'-' || piece[at] == u'+')) negative = piece[at++] == u'-';
  long long value = 0;
  for (; at < piece.size() && piece[at] >= u'0' && piece[at] <= u'9'; ++at) {
    value = value * 10 + (piece[at] - u'0');
    // Holding the value at 2147483648, one above INT_MAX, prevents overflow on long digit runs and
    // still lets -2147483648 through. A positive 99999999999 is brought down to 2147483647 after
    // the loop.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

void AppendListNumber(std::u16string& text, int value) {
  const std::string digits = std::to_string(value);
  text.append(digits.begin(), digits.end());
  text += u',';
}

}  // namespace

int ReadDatalinkListNumbers(std::u16string_view text, int* numbers, int capacity, int* ignored) {
  int read = 0;
  if (ignored != nullptr) *ignored = 0;
  size_t start = 0;
  // With capacity 2, "5,,7,9," stores 5 and 0, the empty piece counting as a number, and ignores
  // two pieces. The final comma puts `start` at the end of the text, which ends the loop.
  while (start < text.size()) {
    const size_t comma = text.find(u',', start);
    const size_t end = comma == std::u16string_view::npos ? text.size() : comma;
    const std::u16string_view piece = text.substr(start, end - start);
    if (read < capacity)
      numbers[read++] = LeadingNumber(piece);
    else if (ignored != nullptr)
      ++*ignored;
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return read;
}

DatalinkListWords ReadDatalinkListText(std::u16string_view text) {
  DatalinkListWords result;
  result.numbersRead = ReadDatalinkListNumbers(text, result.words.data(), static_cast<int>(result.words.size()),
                                               &result.numbersIgnored);
  return result;
}

StaticAssemblyListWords ReadStaticAssemblyListText(std::u16string_view text) {
  StaticAssemblyListWords result;
  result.numbersRead = ReadDatalinkListNumbers(text, result.words.data(), kStaticAssemblyWords, &result.numbersIgnored);
  return result;
}

std::u16string FormatStaticAssemblyListText(const std::array<int, kStaticAssemblyWords>& words) {
  std::u16string text;
  for (int value : words) AppendListNumber(text, value);
  return text;
}

std::u16string FormatDatalinkListText(int first, int second) {
  std::u16string text;
  for (int value : {first, second}) AppendListNumber(text, value);
  return text;
}

bool CaseBlindLess::operator()(std::u16string_view left, std::u16string_view right) const {
  const size_t common = left.size() < right.size() ? left.size() : right.size();
  for (size_t i = 0; i < common; ++i) {
    const char16_t a = LowerAscii(left[i]), b = LowerAscii(right[i]);
    if (a != b) return a < b;
  }
  // When one text is a prefix of the other, the shorter sorts first. Texts that differ only in
  // case are less in neither direction, so an ordered container treats them as one key.
  return left.size() < right.size();
}

}  // namespace std_drive
