/*
 * Filters the entries of the shared list reader down to a card's usable revisions, counting what
 * it drops. An entry is first checked for length and form and only then against the capacity, so a
 * malformed one counts as skipped even when the result is already full.
 */
#include "families/CardRevisionList.h"

#include "PVComponents/DriveDbLists.h"

namespace safety_card {
namespace {

// The decimal number of a non-empty run of digits below 100000; -1 otherwise.
int CardRevisionPart(std::u16string_view digits) {
  // Five digits reach 99999 at most, so the sum below cannot overflow.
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
  std::vector<drive_model::ListedRevisionEntry> entries;
  drive_model::ListRefusal refusal;
  if (!drive_model::ReadRevisionEntries(text, entries, refusal)) {
    result.bRefused = true;
    return result;
  }
  for (const drive_model::ListedRevisionEntry& entry : entries) {
    const std::u16string_view piece = entry.text;
    // The split is at the first point: "12.3" gives 12 and 3, while "1.2.3" leaves "2.3" as the
    // minor part, which is refused for its point.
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
  return result;
}

}  // namespace safety_card
