#include "extension/EmbeddedEthernetValue.h"

namespace embedded_ethernet {
namespace {

constexpr int kCharsPerByte = 3;
constexpr int kRatingOffset = 12 * kCharsPerByte;
constexpr int kAfterRatingOffset = 16 * kCharsPerByte;
constexpr int kDatalinksOffset = 32 * kCharsPerByte;
constexpr int kAfterDatalinksOffset = 160 * kCharsPerByte;

// The value's four bytes, lowest first, each as two upper-case digits and a blank.
void AppendValueBytes(CString& text, uint32_t value) {
  static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  for (int byte = 0; byte < 4; ++byte) {
    const uint32_t bits = (value >> (8 * byte)) & 0xFF;
    text += kHexDigits[bits >> 4];
    text += kHexDigits[bits & 0xF];
    text += u' ';
  }
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Where the bytes start: at the first decimal digit, moved back over a hexadecimal letter that opens its item
// ("A1 ") and over whole items before it ("AB CD 01 "), so that a first byte from A0 up does not shift every field.
// A text without a decimal digit gives -1.
int FirstByteAt(const CString& text) {
  int p = text.FindOneOf(u"0123456789");
  if (p < 0) return p;
  if (p >= 1 && IsHexDigit(text[p - 1]) && (p == 1 || text[p - 2] == u' ')) --p;
  while (p >= kCharsPerByte && text[p - 1] == u' ' && IsHexDigit(text[p - 2]) && IsHexDigit(text[p - 3]) &&
         (p == kCharsPerByte || text[p - 4] == u' '))
    p -= kCharsPerByte;
  return p;
}

}  // namespace

bool ParseDatalinkList(const CString& csList, std::vector<int>& numbers) {
  numbers.clear();
  int length = csList.GetLength();
  if (length > 0 && csList[length - 1] == u',') --length;  // a terminating comma ends the last item
  int start = 0;
  while (start <= length) {
    int end = start;
    while (end < length && csList[end] != u',') ++end;
    if (end == start || end - start > 9) return false;
    int value = 0;
    for (int i = start; i < end; ++i) {
      const char16_t c = csList[i];
      if (c < u'0' || c > u'9') return false;
      value = value * 10 + (c - u'0');
    }
    numbers.push_back(value);
    if (static_cast<int>(numbers.size()) > kDatalinksPerDirection) return false;
    start = end + 1;
  }
  return static_cast<int>(numbers.size()) == kDatalinksPerDirection;
}

bool RewriteConfigValue(const CString& csExported, uint32_t lRatingCode, const std::vector<uint32_t>& outputValues,
                        const std::vector<uint32_t>& inputValues, CString& csNewValue) {
  if (static_cast<int>(outputValues.size()) != kDatalinksPerDirection ||
      static_cast<int>(inputValues.size()) != kDatalinksPerDirection)
    return false;
  const int p = FirstByteAt(csExported);
  if (p < 0 || csExported.GetLength() < p + kAfterDatalinksOffset) return false;
  CString text = csExported.Left(p + kRatingOffset);
  AppendValueBytes(text, lRatingCode);
  text += csExported.Mid(p + kAfterRatingOffset, kDatalinksOffset - kAfterRatingOffset);
  for (uint32_t value : outputValues) AppendValueBytes(text, value);
  for (uint32_t value : inputValues) AppendValueBytes(text, value);
  text += csExported.Mid(p + kAfterDatalinksOffset);
  csNewValue = text;
  return true;
}

}  // namespace embedded_ethernet
