#include "families/CardRevisionList.h"

#include <algorithm>

namespace safety_card {
namespace {

// The decimal number of a non-empty run of digits below 100000; -1 otherwise.
int CardRevisionPart(std::u16string_view digits) {
  if (digits.empty() || digits.size() > 5) return -1;
  int value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

}  // namespace

CardRevisions ReadCardRevisionList(std::u16string_view text, int capacity, int maxField) {
  CardRevisions result;
  size_t start = 0;
  int field = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(u';', start), text.size());
    const std::u16string_view piece = text.substr(start, end - start);
    if (field % 2 == 1) {
      const size_t point = piece.find(u'.');
      const int major = point == std::u16string_view::npos ? -1 : CardRevisionPart(piece.substr(0, point));
      const int minor = point == std::u16string_view::npos ? -1 : CardRevisionPart(piece.substr(point + 1));
      if (static_cast<int>(piece.size()) > maxField || major < 0 || minor < 0)
        ++result.skippedFields;
      else if (static_cast<int>(result.revisions.size()) >= capacity)
        ++result.ignoredRevisions;
      else
        result.revisions.emplace_back(major, minor);
    }
    ++field;
    start = end + 1;
  }
  return result;
}

}  // namespace safety_card
