// The revisions the definition dialogs offer for the drive, or for the communication module of a module that
// reaches its network through one: its major revisions, the minor revisions of one major and their range.
#include <vector>

#include "model/DriveConfigurationLists.h"
#include "model/ListChoices.h"

using drive_model::ListedRevision;

namespace {

// The device's revision list read into entries; false (traced under the operation's tags) when it cannot be
// had or is refused.
bool ReadHostRevisions(CDriveInterface& model, int nModuleType, const drive_model::ListTrace& trace,
                       std::vector<ListedRevision>& revisions) {
  // The three operations below all read their list through here, so they choose the device in the
  // same way and differ only in the tags they trace under.
  const drive_model::RevisionDevice device = drive_model::ReadRevisionDevice(model, nModuleType);
  return drive_model::FetchRevisionList(model, drive_model::RevisionListOf(model, device), trace, revisions);
}

// Each operation's tags: 01 a failed call, 02 a refused list, 05 no database manager.
constexpr drive_model::ListTrace kMajorListTrace{
    u"  --CDriveInterface::GetHostMajorRevisionList 05", u"  --CDriveInterface::GetHostMajorRevisionList 01",
    "ERROR: calling GetRevisionList: %08X", u"  --CDriveInterface::GetHostMajorRevisionList 02",
    "Revision list nLength %d exceeds 2048"};
// The strings are matched to the fields by position, so each message must stay right behind the
// tag it is traced with.
constexpr drive_model::ListTrace kMinorListTrace{
    u"  --CDriveInterface::GetHostMinorRevisionList 05", u"  --CDriveInterface::GetHostMinorRevisionList 01",
    "ERROR: calling GetRevisionList: %08X", u"  --CDriveInterface::GetHostMinorRevisionList 02",
    "Revision list nLength %d exceeds 2048"};
constexpr drive_model::ListTrace kMinorRangeTrace{
    u"  --CDriveInterface::GetHostMinorRevisionRange 05", u"  --CDriveInterface::GetHostMinorRevisionRange 01",
    "ERROR: calling GetRevisionList: %08X", u"  --CDriveInterface::GetHostMinorRevisionRange 02",
    "Revision list nLength %d exceeds 2048"};

}  // namespace

// Returns 0 both when the list cannot be read and when it holds a major revision that is refused;
// the trace tag tells the two apart.
int CDriveInterface::GetHostMajorRevisionList(CString& csList, int nModuleType) {
  std::vector<ListedRevision> revisions;
  if (!ReadHostRevisions(*this, nModuleType, kMajorListTrace, revisions))
    return 0;
  // Needed only for the trace: it carries the refused value out of the conversion.
  int invalidMajor = 0;
  if (!drive_model::MajorRevisionsText(revisions, csList, &invalidMajor)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetHostMajorRevisionList 03", "ERROR: Invalid major revision: %d",
               invalidMajor);
    return 0;
  }
  return 1;
}

// This method does not clear csList: the text already in it is handed on as the caller left it.
int CDriveInterface::GetHostMinorRevisionList(int nMajor, CString& csList, int nModuleType) {
  std::vector<ListedRevision> revisions;
  if (!ReadHostRevisions(*this, nModuleType, kMinorListTrace, revisions))
    return 0;
  int invalidMajor = 0;
  if (!drive_model::AppendMinorRevisionsText(revisions, nMajor, csList, &invalidMajor)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetHostMinorRevisionList 03", "ERROR: Invalid major revision: %d",
               invalidMajor);
    return 0;
  }
  return 1;
}

// Once both pointers are known to be valid, the range is preset to 1 to 1, and each failure after
// that leaves it so. A caller that ignores the return value therefore still reads defined numbers.
// With a null pointer neither output is written.
int CDriveInterface::GetHostMinorRevisionRange(int nMajor, int* pnLowest, int* pnHighest, int nModuleType) {
  if (pnLowest == nullptr || pnHighest == nullptr) return 0;
  *pnLowest = 1;
  *pnHighest = 1;
  std::vector<ListedRevision> revisions;
  if (!ReadHostRevisions(*this, nModuleType, kMinorRangeTrace, revisions))
    return 0;
  // The search fills these locals and not the outputs, so that a half-found range cannot replace
  // the preset.
  int lowest = 0;
  int highest = 0;
  int invalidMajor = 0;
  switch (drive_model::FindMinorRevisionRange(revisions, nMajor, &lowest, &highest, &invalidMajor)) {
    case drive_model::MinorRangeResult::kInvalidMajor:
      TRACE_DUMP(1, u"  --CDriveInterface::GetHostMinorRevisionRange 03", "ERROR: Invalid major revision: %d",
                 invalidMajor);
      return 0;
    // If the search ends with a lowest of 5 and a highest of 0, those numbers appear in the trace
    // only, while the caller keeps 1 and 1.
    case drive_model::MinorRangeResult::kNotListed:
      TRACE_DUMP(1, u"  --CDriveInterface::GetHostMinorRevisionRange 04", "ERROR: Max value (%d) < Min Value (%d)",
                 highest, lowest);
      return 0;
    // The one result that goes on to the copy below; the other two have already returned 0.
    case drive_model::MinorRangeResult::kFound:
      break;
  }
  *pnLowest = lowest;
  *pnHighest = highest;
  return 1;
}
