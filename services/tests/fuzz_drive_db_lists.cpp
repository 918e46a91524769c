// The list readers on arbitrary text, each byte one character: every reader either reads the list or refuses
// it, never reads past it; a list over the limit is always refused; the readers with texts agree with those
// without; what is read feeds the revision choices.
#include <cstdint>
#include <string>
#include <vector>

#include "PVComponents/DriveDbLists.h"
#include "model/ListChoices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string list(data, data + size);
  const bool tooLong = list.size() > static_cast<size_t>(drive_model::kMaxListLength);
  drive_model::ListRefusal refusal;
  std::vector<drive_model::ListedRevision> revisions;
  const bool revisionsRead = drive_model::ReadRevisionList(list, revisions, refusal);
  if (revisionsRead && tooLong) __builtin_trap();
  if (!revisions.empty() && refusal.kind != drive_model::ListRefusal::kNone) __builtin_trap();
  // The texts the dialogs show come with the same entries.
  std::vector<drive_model::ListedRevisionEntry> revisionTexts;
  if (drive_model::ReadRevisionEntries(list, revisionTexts, refusal) != revisionsRead) __builtin_trap();
  if (revisionTexts.size() != revisions.size()) __builtin_trap();
  std::vector<int> codes;
  const bool codesRead = drive_model::ReadConfigCodeList(list, codes, refusal);
  if (codesRead && tooLong) __builtin_trap();
  std::vector<drive_model::ListedConfigCode> described;
  if (drive_model::ReadConfigCodeEntries(list, described, refusal) != codesRead || described.size() != codes.size())
    __builtin_trap();
  int code = 0;
  drive_model::FindListedCode(codes, 1, &code);
  if (drive_model::ReadRatingCodeList(list, codes, refusal) && tooLong) __builtin_trap();
  drive_model::FindListedCodeOrFirstReal(codes, 1, &code);

  drive_model::HighestRevisionBelow(revisions, 20);
  CString text;
  int invalid = 0;
  drive_model::MajorRevisionsText(revisions, text, &invalid);
  const int major = revisions.empty() ? 1 : revisions.front().nMajor;
  drive_model::AppendMinorRevisionsText(revisions, major, text, &invalid);
  int lowest = 0;
  int highest = 0;
  drive_model::FindMinorRevisionRange(revisions, major, &lowest, &highest, &invalid);
  return 0;
}
