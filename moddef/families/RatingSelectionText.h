// The texts of the rating table that the rating-coded dialogs turn into choices: lists of entries each ended by
// ";" (special options, duty-mode names, variant names), the joined duty modes of a rating list entry, and the
// entries of the duty-mode choice built from them.
#pragma once
#include <string_view>
#include <vector>

#include "definition/RatingList.h"
#include "kpl/afx.h"

namespace rating_selection {

// A duty mode offers at most two variants: the variant index is the low bit of the choice's item data.
inline constexpr size_t kMaxVariants = 2;

// The ";"-ended pieces of `text` in order; characters after the last ";" are dropped.
std::vector<CString> SplitEndedList(std::u16string_view text);

// The entry's duty-mode texts, each followed by ";" (an empty one gives ";" alone).
CString JoinDutyModes(const RatingListEntry& entry);

struct DutyModeChoice {
  CString text;
  int itemData = 0;
};

// The duty-mode choice: the k-th name is offered only when the entry has a non-empty duty mode k. Without
// variants one line per name with item data k; with variants one line "name (variant)" per variant m (the first
// kMaxVariants only) with item data k x 2 + m.
std::vector<DutyModeChoice> DutyModeChoices(std::u16string_view names, std::u16string_view variantNames,
                                            const RatingListEntry& entry, bool withVariants);

}  // namespace rating_selection
