/*
 * Cuts the rating table's ";"-ended texts into pieces and joins a list entry's duty modes back
 * into that form. The duty-mode choices are built by pairing names and duty modes by position,
 * with duty and variant packed into the item data.
 */
#include "families/RatingSelectionText.h"

namespace rating_selection {

std::vector<CString> SplitEndedList(std::u16string_view text) {
  std::vector<CString> pieces;
  size_t start = 0;
  // "A;;B;C" gives "A", "" and "B". Empty pieces are kept because later pieces would otherwise
  // shift against the entry's duty modes.
  for (size_t end = text.find(u';'); end != std::u16string_view::npos; end = text.find(u';', start)) {
    pieces.emplace_back(text.data() + start, static_cast<int>(end - start));
    start = end + 1;
  }
  return pieces;
}

CString JoinDutyModes(const RatingListEntry& entry) {
  CString joined;
  for (const CString& duty : entry.vDutyModes) {
    joined += duty;
    joined += u";";
  }
  return joined;
}

std::vector<DutyModeChoice> DutyModeChoices(std::u16string_view names, std::u16string_view variantNames,
                                            const RatingListEntry& entry, bool withVariants) {
  std::vector<DutyModeChoice> choices;
  const std::vector<CString> dutyNames = SplitEndedList(names);
  std::vector<CString> variants;
  if (withVariants) {
    variants = SplitEndedList(variantNames);
    if (variants.size() > kMaxVariants) variants.resize(kMaxVariants);
  }
  for (size_t k = 0; k < dutyNames.size() && k < entry.vDutyModes.size(); ++k) {
    // A skipped duty still uses up its index: if duty 1 is empty, the third name keeps item data
    // 2.
    if (entry.vDutyModes[k].IsEmpty()) continue;
    const int duty = static_cast<int>(k);
    if (!withVariants) {
      choices.push_back({dutyNames[k], duty});
      continue;
    }
    for (size_t m = 0; m < variants.size(); ++m) {
      CString text;
      text.Format(u"%s (%s)", dutyNames[k].GetString(), variants[m].GetString());
      // Duty 1 with the second variant gives 3.
      choices.push_back({text, duty * 2 + static_cast<int>(m)});
    }
  }
  return choices;
}

}  // namespace rating_selection
