// Any special-option, duty-mode and variant texts of the rating table against any rating list entry: at most one
// choice per ";"-ended piece, never more duty modes than the entry has, each choice naming an offered duty mode
// (and, with variants, one of the first two variants); never a crash.
//
// Input: byte 0 bit 0 the variants flag, bits 1 to 3 the entry's number of duty modes; byte 1 the duty modes
// left empty (bit k: duty mode k); then UTF-16 code units, the option, name and variant texts separated by
// U+0000.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "families/RatingSelectionText.h"

namespace {

void CheckSelection(bool condition) {
  if (!condition) std::abort();
}

size_t EndedPieces(const std::u16string& text) {
  size_t count = 0;
  for (char16_t c : text) count += c == u';' ? 1 : 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool withVariants = (data[0] & 1) != 0;
  const size_t dutyModes = (data[0] >> 1) & 7;
  RatingListEntry entry;
  entry.csVoltage = u"400";
  for (size_t k = 0; k < dutyModes; ++k) entry.vDutyModes.push_back((data[1] >> k) & 1 ? CString() : CString(u"1.5"));
  std::u16string texts[3];
  size_t part = 0;
  for (size_t i = 2; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) {
      if (++part == 3) break;
      continue;
    }
    texts[part] += unit;
  }

  const std::vector<CString> options = rating_selection::SplitEndedList(texts[0]);
  CheckSelection(options.size() == EndedPieces(texts[0]));
  for (const CString& option : options) CheckSelection(option.Find(u';') < 0);

  const std::vector<rating_selection::DutyModeChoice> choices =
      rating_selection::DutyModeChoices(texts[1], texts[2], entry, withVariants);
  const size_t names = EndedPieces(texts[1]);
  const size_t variants = withVariants ? std::min(EndedPieces(texts[2]), rating_selection::kMaxVariants) : 1;
  CheckSelection(choices.size() <= names * variants);
  std::set<int> itemData, duties;
  for (const rating_selection::DutyModeChoice& choice : choices) {
    CheckSelection(itemData.insert(choice.itemData).second);
    const int duty = withVariants ? choice.itemData / 2 : choice.itemData;
    CheckSelection(duty >= 0 && static_cast<size_t>(duty) < entry.vDutyModes.size());
    CheckSelection(!entry.vDutyModes[static_cast<size_t>(duty)].IsEmpty());
    if (withVariants) CheckSelection(static_cast<size_t>(choice.itemData % 2) < variants);
    duties.insert(duty);
  }
  CheckSelection(duties.size() <= entry.vDutyModes.size());

  const CString joined = rating_selection::JoinDutyModes(entry);
  const std::vector<CString> back = rating_selection::SplitEndedList(
      std::u16string_view(joined.GetString(), static_cast<size_t>(joined.GetLength())));
  CheckSelection(back.size() == entry.vDutyModes.size());
  return 0;
}
