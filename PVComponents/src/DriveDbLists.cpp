/*
 * Parses semicolon-separated text lists of revisions, configuration codes and rating codes into
 * vectors. Each reader clears its output, checks the length of the whole list, then pulls fields
 * from a FieldScanner and checks them against their limits before converting them. A broken limit
 * fills the ListRefusal, and the reader returns false with an empty output. ReadRevisionList and
 * ReadConfigCodeList run the matching entry reader and keep one part of each entry.
 */
#include "PVComponents/DriveDbLists.h"

#include "kpl/text/wcs.h"

namespace drive_model {
namespace {

// Hands out the fields of a list one by one; the text after the last ";" is no field.
class FieldScanner {
 public:
  // The fields handed out are views into the caller's text, so that text must outlive the scanner
  // and its fields.
  explicit FieldScanner(std::u16string_view list) : rest_(list) {}
  bool Next(std::u16string_view& field) {
    const size_t end = rest_.find(u';');
    if (end == std::u16string_view::npos) return false;
    field = rest_.substr(0, end);
    // Drops the field and its separator, so "a;;b;" yields "a", an empty field and "b".
    rest_.remove_prefix(end + 1);
    return true;
  }

 private:
  std::u16string_view rest_;
};

// Returns false so that a caller can record the refusal and fail in one statement.
bool Refuse(ListRefusal& refusal, ListRefusal::Kind kind, int nLength, const char* pszField, int nLimit) {
  refusal = {kind, nLength, pszField, nLimit};
  return false;
}

bool ListWithinLimit(std::u16string_view list, ListRefusal& refusal) {
  if (list.size() <= static_cast<size_t>(kMaxListLength)) return true;
  // The refusal reports the length as an int, so a larger size is capped instead of wrapping to a
  // negative number.
  const int length = list.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(list.size());
  return Refuse(refusal, ListRefusal::kListTooLong, length, "", kMaxListLength);
}

bool FieldWithinLimit(std::u16string_view field, const char* pszName, int nLimit, ListRefusal& refusal) {
  if (field.size() <= static_cast<size_t>(nLimit)) return true;
  const int length = field.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(field.size());
  return Refuse(refusal, ListRefusal::kFieldTooLong, length, pszName, nLimit);
}

// A field already checked against its limit (15 characters at most) read as _wtoi reads it.
int NumberOf(std::u16string_view field) {
  // The zero fill leaves a terminator after the copied characters, which _wtoi needs because a
  // view has none.
  char16_t buffer[kMaxRatingCodeLength + 1] = {};
  const size_t length = field.size() < kMaxRatingCodeLength ? field.size() : kMaxRatingCodeLength;
  field.copy(buffer, length);
  return _wtoi(buffer);
}

}  // namespace

// Fields come in pairs of number and revision text: "7;2.5;" gives one entry with number 7 and
// revision 2, 5. A number without a text after it adds no entry.
bool ReadRevisionEntries(std::u16string_view list, std::vector<ListedRevisionEntry>& entries, ListRefusal& refusal) {
  entries.clear();
  refusal = {};
  if (!ListWithinLimit(list, refusal)) return false;
  FieldScanner fields(list);
  std::u16string_view number;
  std::u16string_view text;
  while (fields.Next(number)) {
    if (!FieldWithinLimit(number, "entry number", kMaxEntryNumberLength, refusal)) break;
    if (!fields.Next(text)) return true;  // the number was the last field
    if (!FieldWithinLimit(text, "revision text", kMaxRevisionTextLength, refusal)) break;
    const size_t dot = text.find(u'.');
    // Without a dot, find gives npos and substr takes the whole text as the major part; the empty
    // minor part then reads as 0.
    const std::u16string_view major = text.substr(0, dot);
    const std::u16string_view minor = dot == std::u16string_view::npos ? std::u16string_view() : text.substr(dot + 1);
    if (!FieldWithinLimit(major, "major revision", kMaxRevisionPartLength, refusal) ||
        !FieldWithinLimit(minor, "minor revision", kMaxRevisionPartLength, refusal))
      break;
    // Text and number are copied into strings, so the entries do not depend on the list after the
    // call.
    entries.push_back({std::u16string(text), {NumberOf(major), NumberOf(minor)}, NumberOf(number), std::u16string(number)});
  }
  // The loop ends both at the end of the list and at a refused field; only the refusal kind tells
  // them apart.
  if (refusal.kind == ListRefusal::kNone) return true;
  entries.clear();
  return false;
}

bool ReadRevisionList(std::u16string_view list, std::vector<ListedRevision>& revisions, ListRefusal& refusal) {
  revisions.clear();
  std::vector<ListedRevisionEntry> entries;
  if (!ReadRevisionEntries(list, entries, refusal)) return false;
  for (const ListedRevisionEntry& entry : entries) revisions.push_back(entry.revision);
  return true;
}

bool ReadConfigCodeEntries(std::u16string_view list, std::vector<ListedConfigCode>& entries, ListRefusal& refusal) {
  entries.clear();
  refusal = {};
  if (!ListWithinLimit(list, refusal)) return false;
  FieldScanner fields(list);
  std::u16string_view code;
  std::u16string_view description;
  while (fields.Next(code)) {
    if (!FieldWithinLimit(code, "configuration code", kMaxConfigCodeLength, refusal)) {
      entries.clear();
      return false;
    }
    // The entry is stored before its description is read, so a last code without a description
    // still counts: "5;Fan;7;" gives 5 with "Fan" and 7 with an empty description.
    entries.push_back({NumberOf(code), {}, std::u16string(code)});
    if (!fields.Next(description)) break;
    if (!FieldWithinLimit(description, "configuration description", kMaxConfigDescriptionLength, refusal)) {
      entries.clear();
      return false;
    }
    entries.back().description = std::u16string(description);
  }
  return true;
}

bool ReadConfigCodeList(std::u16string_view list, std::vector<int>& codes, ListRefusal& refusal) {
  codes.clear();
  std::vector<ListedConfigCode> entries;
  if (!ReadConfigCodeEntries(list, entries, refusal)) return false;
  for (const ListedConfigCode& entry : entries) codes.push_back(entry.nCode);
  return true;
}

bool ReadRatingCodeList(std::u16string_view list, std::vector<int>& codes, ListRefusal& refusal) {
  codes.clear();
  refusal = {};
  if (!ListWithinLimit(list, refusal)) return false;
  FieldScanner fields(list);
  std::u16string_view code;
  while (fields.Next(code)) {
    if (!FieldWithinLimit(code, "rating code", kMaxRatingCodeLength, refusal)) {
      codes.clear();
      return false;
    }
    codes.push_back(NumberOf(code));
  }
  return true;
}

}  // namespace drive_model
