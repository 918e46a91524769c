/*
 * Turns the semicolon-separated rating texts into entries and an entry into display text. Both
 * parsers first cut the text into closed fields; the list parser then walks them by each entry's
 * count, while the present rating takes them all as one entry. The fields are views into the
 * caller's text until they are copied into an entry.
 */
#include "definition/RatingList.h"

#include <optional>

#include "kpl/win32.h"

namespace rating_list {
namespace {

// The closed fields of a text, in order.
std::vector<std::u16string_view> ClosedFields(std::u16string_view text) {
  std::vector<std::u16string_view> fields;
  size_t start = 0;
  for (size_t end = text.find(u';'); end != std::u16string_view::npos; end = text.find(u';', start)) {
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// The count of an entry as the C library's _wtoi reads it; nothing for an over-long field.
std::optional<int> ReadCount(std::u16string_view field) {
  // Six characters hold at most 999999, so the conversion cannot overflow an int.
  if (field.size() > kMaxCountLength) return std::nullopt;
  const std::u16string text(field);
  return _wtoi(text.c_str());
}

}  // namespace

bool ParseRatingList(std::u16string_view text, std::vector<std::unique_ptr<RatingListEntry>>& entries) {
  entries.clear();
  if (text.size() > kMaxRatingListLength) return false;
  const std::vector<std::u16string_view> fields = ClosedFields(text);
  std::vector<std::unique_ptr<RatingListEntry>> read;
  size_t index = 0;
  while (index < fields.size()) {
    const std::optional<int> count = ReadCount(fields[index]);
    // The test for a count below 2 comes first, so a negative count never reaches the cast to
    // size_t. With 4 fields and index 0, a count of 3 just fits.
    if (!count || *count < 2 || static_cast<size_t>(*count) > fields.size() - index - 1) return false;
    auto entry = std::make_unique<RatingListEntry>();
    entry->csVoltage = CString(fields[index + 1]);
    for (int value = 1; value < *count; ++value) entry->vDutyModes.emplace_back(fields[index + 1 + value]);
    read.push_back(std::move(entry));
    index += static_cast<size_t>(*count) + 1;
  }
  // The caller's vector is filled only once the whole text has parsed, so a refusal leaves it
  // empty.
  entries = std::move(read);
  return true;
}

bool ParsePresentRating(std::u16string_view text, RatingListEntry& entry) {
  entry = RatingListEntry{};
  if (text.size() > kMaxRatingListLength) return false;
  const std::vector<std::u16string_view> fields = ClosedFields(text);
  if (fields.empty()) return false;
  entry.csVoltage = CString(fields[0]);
  for (size_t value = 1; value < fields.size(); ++value) entry.vDutyModes.emplace_back(fields[value]);
  return true;
}

CString FormatRatingText(const RatingListEntry& entry) {
  static constexpr const WCHAR* kDutyNames[] = {u" (ND)", u" (HD)", u" (LD)"};
  CString text = entry.csVoltage;
  text += u"V";
  for (size_t index = 0; index < entry.vDutyModes.size(); ++index) {
    const CString& value = entry.vDutyModes[index];
    // A skipped value still uses up its position: 480 with the values 65, 0 and 40 gives "480V  65
    // (ND)  40 (LD)".
    if (value.IsEmpty() || value == u"0") continue;
    text += u"  ";
    text += value;
    text += index < std::size(kDutyNames) ? kDutyNames[index] : u" (Unk)";
  }
  return text;
}

}  // namespace rating_list
