// The ratings of a rating-coded drive as the rating table lists them: entries of a voltage class and its
// current ratings per duty, and the drive's present rating in the same layout without the count.
//
// Rating list: per entry "count;voltage;value;...;" where count is the number of fields after it (the voltage
// and count - 1 values). Present rating: "voltage;value;...;". A field counts only with its closing ";"; text
// after the last ";" is ignored. A text over kMaxRatingListLength characters, a count below 2 (an entry that
// could never end) or a count that announces more fields than the text holds refuses the whole text.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "kpl/afx.h"

struct RatingListEntry {
  CString csVoltage;
  // Normal duty, heavy duty, light duty, then any further ones.
  std::vector<CString> vDutyModes;
  RatingListEntry* pNext = nullptr;
};
// The name the rating family dialogs know the entries by.
using RatingData = RatingListEntry;

namespace rating_list {

inline constexpr size_t kMaxRatingListLength = 2048;
// The count field of an entry, in characters.
inline constexpr size_t kMaxCountLength = 6;

// The entries in list order (their pNext left null), or false with no entries.
bool ParseRatingList(std::u16string_view text, std::vector<std::unique_ptr<RatingListEntry>>& entries);
// The present rating, or false (the entry then empty).
bool ParsePresentRating(std::u16string_view text, RatingListEntry& entry);
// "%sV" of the voltage, then "  %s (ND)", "  %s (HD)", "  %s (LD)", "  %s (Unk)" for each value in order that is
// neither empty nor "0".
CString FormatRatingText(const RatingListEntry& entry);

}  // namespace rating_list
