// The revisions the definition dialogs offer for the drive, or for the communication module of a module that
// reaches its network through one: its major revisions, the minor revisions of one major and their range.
#include <vector>

#include "model/DriveConfigurationLists.h"
#include "model/ListChoices.h"

using drive_model::ListedRevision;
using drive_model::ListRefusal;

namespace {

// The device's revision list read into entries; false (traced under the operation's tags) when it cannot be
// had or is refused.
bool ReadHostRevisions(CDriveInterface& model, int nModuleType, const char16_t* pszCallTag,
                       const char16_t* pszListTag, std::vector<ListedRevision>& revisions) {
  const drive_model::RevisionDevice device = drive_model::ReadRevisionDevice(model, nModuleType);
  CComBSTR list;
  const HRESULT hr = drive_model::RequestRevisionList(model, device, list);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszCallTag, "ERROR: calling GetRevisionList: %08X", hr);
    return false;
  }
  ListRefusal refusal;
  if (!drive_model::ReadRevisionList(drive_model::ListText(list), revisions, refusal)) {
    TRACE_REFUSED_LIST(pszListTag, refusal, "Revision list nLength %d exceeds 2048");
    return false;
  }
  return true;
}

}  // namespace

int CDriveInterface::GetHostMajorRevisionList(CString& csList, int nModuleType) {
  std::vector<ListedRevision> revisions;
  if (!ReadHostRevisions(*this, nModuleType, u"  --CDriveInterface::GetHostMajorRevisionList 01",
                         u"  --CDriveInterface::GetHostMajorRevisionList 02", revisions))
    return 0;
  int invalidMajor = 0;
  if (!drive_model::MajorRevisionsText(revisions, csList, &invalidMajor)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetHostMajorRevisionList 03", "ERROR: Invalid major revision: %d",
               invalidMajor);
    return 0;
  }
  return 1;
}

int CDriveInterface::GetHostMinorRevisionList(int nMajor, CString& csList, int nModuleType) {
  std::vector<ListedRevision> revisions;
  if (!ReadHostRevisions(*this, nModuleType, u"  --CDriveInterface::GetHostMinorRevisionList 01",
                         u"  --CDriveInterface::GetHostMinorRevisionList 02", revisions))
    return 0;
  int invalidMajor = 0;
  if (!drive_model::AppendMinorRevisionsText(revisions, nMajor, csList, &invalidMajor)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetHostMinorRevisionList 03", "ERROR: Invalid major revision: %d",
               invalidMajor);
    return 0;
  }
  return 1;
}

int CDriveInterface::GetHostMinorRevisionRange(int nMajor, int* pnLowest, int* pnHighest, int nModuleType) {
  if (pnLowest == nullptr || pnHighest == nullptr) return 0;
  *pnLowest = 1;
  *pnHighest = 1;
  std::vector<ListedRevision> revisions;
  if (!ReadHostRevisions(*this, nModuleType, u"  --CDriveInterface::GetHostMinorRevisionRange 01",
                         u"  --CDriveInterface::GetHostMinorRevisionRange 02", revisions))
    return 0;
  int lowest = 0;
  int highest = 0;
  int invalidMajor = 0;
  switch (drive_model::FindMinorRevisionRange(revisions, nMajor, &lowest, &highest, &invalidMajor)) {
    case drive_model::MinorRangeResult::kInvalidMajor:
      TRACE_DUMP(1, u"  --CDriveInterface::GetHostMinorRevisionRange 03", "ERROR: Invalid major revision: %d",
                 invalidMajor);
      return 0;
    case drive_model::MinorRangeResult::kNotListed:
      TRACE_DUMP(1, u"  --CDriveInterface::GetHostMinorRevisionRange 04", "ERROR: Max value (%d) < Min Value (%d)",
                 highest, lowest);
      return 0;
    case drive_model::MinorRangeResult::kFound:
      break;
  }
  *pnLowest = lowest;
  *pnHighest = highest;
  return 1;
}
