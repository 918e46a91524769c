/*
 * Splits a revision list at its semicolons and converts each token of acceptable length to an int,
 * noting the positions of the longer ones.
 */
#include "controls/RevisionListText.h"

#include <climits>

namespace {
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
}  // namespace

int ConvertRevisionToken(std::u16string_view token) {
  size_t at = 0;
  while (at < token.size() && IsBlank(token[at])) ++at;
  bool negative = false;
  if (at < token.size() && (token[at] == u'+' || token[at] == u'-')) negative = token[at++] == u'-';
  long long value = 0;
  for (; at < token.size() && token[at] >= u'0' && token[at] <= u'9'; ++at) {
    value = value * 10 + (token[at] - u'0');
    // One past INT_MAX is kept so that "-2147483648" still converts exactly, and the cap stops
    // long digit runs from overflowing the accumulator.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;  // saturated
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

RevisionTokens ReadRevisionTokens(std::u16string_view list) {
  RevisionTokens tokens;
  size_t start = 0;
  int position = 0;
  // "3;1234567;;7" gives the values 3 and 0 and the too long position 1: the empty token converts
  // to 0 and the unclosed 7 is dropped.
  for (size_t at = 0; at < list.size(); ++at) {
    if (list[at] != u';') continue;
    const std::u16string_view token = list.substr(start, at - start);
    if (token.size() > static_cast<size_t>(kMaxRevisionTokenLength))
      tokens.tooLongTokens.push_back(position);
    else
      tokens.values.push_back(ConvertRevisionToken(token));
    ++position;
    start = at + 1;
  }
  return tokens;
}
