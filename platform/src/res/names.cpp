// Resource types and names: numbers or texts, compared the way resource lookups compare them.
#include <algorithm>

#include "kpl/base/utf.h"
#include "kpl/res/bundle.h"

namespace kpl::res {
namespace {
// Turns the pointer form of resource types and names into ResName values, then orders and
// describes them. FromPointer reduces a small integer and a text such as "#16" to the same numeric
// id, so both find the same resource. Compare puts numbers before texts and ignores case for ASCII
// letters only.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }
}  // namespace

std::optional<ResName> ResName::FromPointer(LPCWSTR value) {
  const auto bits = reinterpret_cast<uintptr_t>(value);
  // A value below 0x10000 is the id itself and must not be read as an address.
  if (bits >> 16 == 0) {
    if (bits == 0) return std::nullopt;
    return ResName(static_cast<uint16_t>(bits));
  }
  std::u16string text(value);
  if (text.empty()) return std::nullopt;
  if (text[0] != u'#') return ResName(std::move(text));
  // At most five digits keep the sum within 99999, so it cannot overflow; "#65536" passes here and
  // fails the range check below.
  if (text.size() < 2 || text.size() > 6) return std::nullopt;
  uint32_t number = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    number = number * 10 + (text[i] - u'0');
  }
  if (number == 0 || number > 0xFFFF) return std::nullopt;
  return ResName(static_cast<uint16_t>(number));
}

int ResName::Compare(const ResName& a, const ResName& b) {
  if (a.IsId() != b.IsId()) return a.IsId() ? -1 : 1;
  if (a.IsId()) return a.id_ < b.id_ ? -1 : (a.id_ > b.id_ ? 1 : 0);
  const size_t n = std::min(a.text_.size(), b.text_.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = UpperAscii(a.text_[i]), y = UpperAscii(b.text_[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.text_.size() < b.text_.size() ? -1 : (a.text_.size() > b.text_.size() ? 1 : 0);
}

std::string ResName::Describe() const {
  return IsId() ? std::to_string(id_) : "\"" + Utf8FromUtf16(text_) + "\"";
}

}  // namespace kpl::res
