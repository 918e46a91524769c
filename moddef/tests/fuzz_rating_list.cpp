// Any rating list or present rating text: refused, or entries that hold exactly the fields the text closes,
// each with the values its count announced; never a crash.
//
// Input: UTF-16 code units; the first unit chooses the reader (even: rating list, odd: present rating).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "definition/RatingList.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool presentRating = (data[0] & 1) != 0;
  std::u16string text;
  for (size_t i = 2; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const size_t closed = static_cast<size_t>(std::count(text.begin(), text.end(), u';'));
  if (presentRating) {
    RatingListEntry entry;
    if (rating_list::ParsePresentRating(text, entry)) {
      Check(text.size() <= rating_list::kMaxRatingListLength);
      Check(entry.vDutyModes.size() + 1 == closed);
      rating_list::FormatRatingText(entry);
    } else {
      Check(entry.csVoltage.IsEmpty() && entry.vDutyModes.empty());
    }
    return 0;
  }
  std::vector<std::unique_ptr<RatingListEntry>> entries;
  if (!rating_list::ParseRatingList(text, entries)) {
    Check(entries.empty());
    return 0;
  }
  Check(text.size() <= rating_list::kMaxRatingListLength);
  size_t fields = 0;
  for (const auto& entry : entries) {
    Check(entry != nullptr && !entry->vDutyModes.empty() && entry->pNext == nullptr);
    fields += entry->vDutyModes.size() + 2;
    rating_list::FormatRatingText(*entry);
  }
  Check(fields == closed);
  return 0;
}
