// The list texts of the drive database manager, read field by field: revisions ("n;major.minor;"),
// configuration codes ("code;description;") and rating codes ("code;"). A field counts only with its closing
// ";", so text after the last ";" is ignored. A list longer than kMaxListLength characters, or one with a field
// over its limit, is refused whole: a cut field would read as another revision or code. The drive model and the
// definition dialogs read the lists with this one reader.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace drive_model {

inline constexpr int kMaxListLength = 2048;

// Field limits, in characters.
inline constexpr int kMaxEntryNumberLength = 6;
inline constexpr int kMaxRevisionTextLength = 32;
inline constexpr int kMaxRevisionPartLength = 6;  // the major and the minor text each
inline constexpr int kMaxConfigCodeLength = 6;
inline constexpr int kMaxConfigDescriptionLength = 32;
inline constexpr int kMaxRatingCodeLength = 15;

struct ListedRevision {
  int nMajor = 0;
  int nMinor = 0;
};

// A revision as listed: its text and the numbers read from it, and the entry number that comes before it.
struct ListedRevisionEntry {
  std::u16string text;
  ListedRevision revision;
  int nEntry = 0;
  std::u16string entryText;  // the entry number's field as listed, for callers that read numbers strictly
};

// A configuration code with its description (empty when the list ends before the description's field closes).
struct ListedConfigCode {
  int nCode = 0;
  std::u16string description;
  std::u16string codeText;  // the code's field as listed, for callers that read codes strictly
};

// Why a list was refused.
struct ListRefusal {
  enum Kind { kNone, kListTooLong, kFieldTooLong };
  Kind kind = kNone;
  int nLength = 0;            // of the list (kListTooLong) or of the field (kFieldTooLong)
  const char* pszField = "";  // the field's name (kFieldTooLong)
  int nLimit = 0;             // the field's limit (kFieldTooLong)
};

// Each answers true with the entries in list order, or false with the reason and no entries. Numbers are read
// as _wtoi reads them: a field that does not begin with a number reads as 0. A revision text is split at its
// first "."; without one the minor revision reads as 0.
bool ReadRevisionList(std::u16string_view list, std::vector<ListedRevision>& revisions, ListRefusal& refusal);
bool ReadRevisionEntries(std::u16string_view list, std::vector<ListedRevisionEntry>& entries, ListRefusal& refusal);
// A code counts once its own field is closed; its description need not follow.
bool ReadConfigCodeList(std::u16string_view list, std::vector<int>& codes, ListRefusal& refusal);
bool ReadConfigCodeEntries(std::u16string_view list, std::vector<ListedConfigCode>& entries, ListRefusal& refusal);
bool ReadRatingCodeList(std::u16string_view list, std::vector<int>& codes, ListRefusal& refusal);

}  // namespace drive_model
