// What the host must be told about: a modified flag per tree, three change flags per tree naming what changed,
// and the dirty flags that make the module extension object rebuild the connection's type definition; and the
// commit that writes the model back to the host and clears them.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

int* CDriveInterface::ModifiedFlag(int nModuleType) {
  switch (nModuleType) {
    case kTreeWorking: return &m_bModified;
    case kTreeCache: return &m_bCacheModified;
    case kTreeEnglish: return &m_bEnglishModified;
    case kTreeEnglishCache: return &m_bEnglishCacheModified;
    default: return nullptr;  // the online tree is never saved
  }
}

int* CDriveInterface::HostConfigFlag(int nModuleType) {
  switch (nModuleType) {
    case kTreeWorking: return &m_bHostConfigChanged;
    case kTreeCache: return &m_bCacheHostConfigChanged;
    case kTreeEnglish: return &m_bEnglishHostConfigChanged;
    case kTreeEnglishCache: return &m_bEnglishCacheHostConfigChanged;
    default: return nullptr;
  }
}

int* CDriveInterface::CommModuleConfigFlag(int nModuleType) {
  switch (nModuleType) {
    case kTreeWorking: return &m_bCommModuleConfigChanged;
    case kTreeCache: return &m_bCacheCommModuleConfigChanged;
    case kTreeEnglish: return &m_bEnglishCommModuleConfigChanged;
    case kTreeEnglishCache: return &m_bEnglishCacheCommModuleConfigChanged;
    default: return nullptr;
  }
}

int* CDriveInterface::ThirdHostFlag(int nModuleType) {
  switch (nModuleType) {
    case kTreeWorking: return &m_bThirdHostFlag;
    case kTreeCache: return &m_bCacheThirdHostFlag;
    case kTreeEnglish: return &m_bEnglishThirdHostFlag;
    case kTreeEnglishCache: return &m_bEnglishCacheThirdHostFlag;
    default: return nullptr;
  }
}

void CDriveInterface::SetModified(int bModified, int nModuleType) {
  if (bModified != 0 && bModified != 1) return;
  if (int* flag = ModifiedFlag(nModuleType)) *flag = bModified;
}

int CDriveInterface::IsModified(int nModuleType) const {
  const int* flag = const_cast<CDriveInterface*>(this)->ModifiedFlag(nModuleType);
  return flag != nullptr ? *flag : 0;
}

void CDriveInterface::SetHostConfigChanged(int bSet, int bResetCcv, int nModuleType) {
  int* flag = HostConfigFlag(nModuleType);
  if (flag == nullptr) return;
  *flag = bSet;
  if (bSet == 0) return;
  if (bResetCcv) SetPortCcvInfo(0, CcvInfo(), nModuleType);
  SetModified(1, nModuleType);
}

int CDriveInterface::IsHostConfigChanged(int nModuleType) const {
  const int* flag = const_cast<CDriveInterface*>(this)->HostConfigFlag(nModuleType);
  return flag != nullptr ? *flag : 0;
}

void CDriveInterface::SetCommModuleConfigChanged(int bSet, int bResetCcv, int nModuleType) {
  int* flag = CommModuleConfigFlag(nModuleType);
  if (flag == nullptr) return;
  const int port = GetConnectedCommModulePort(nModuleType);
  *flag = bSet;
  if (bSet == 0 || port <= 0) return;
  if (bResetCcv) SetPortCcvInfo(port, CcvInfo(), nModuleType);
  SetModified(1, nModuleType);
}

int CDriveInterface::IsCommModuleConfigChanged(int nModuleType) const {
  const int* flag = const_cast<CDriveInterface*>(this)->CommModuleConfigFlag(nModuleType);
  return flag != nullptr ? *flag : 0;
}

void CDriveInterface::SetHostFlag119(int bSet, int bResetCcv, int nModuleType) {
  int* flag = ThirdHostFlag(nModuleType);
  if (flag == nullptr) return;
  *flag = bSet;
  if (bSet == 0) return;
  if (bResetCcv) SetPortCcvInfo(0, CcvInfo(), nModuleType);
  SetModified(1, nModuleType);
}

int CDriveInterface::IsHostFlag119Set(int nModuleType) const {
  const int* flag = const_cast<CDriveInterface*>(this)->ThirdHostFlag(nModuleType);
  return flag != nullptr ? *flag : 0;
}

int CDriveInterface::CommitModel(int bImmediateCommit) {
  // A failed refresh or save leaves every flag standing, so that the next commit tries again.
  if (m_bIsOnline && !UpdateWorkingDataFromOnlineData(-1)) {
    TRACE_DUMP(1, u"  --CDriveInterface::CommitModel 01", "ERROR: UpdateWorkingDataFromOnlineData failed");
    return 0;
  }
  return SaveAndClearChangeFlags(bImmediateCommit);
}

int CDriveInterface::SaveAndClearChangeFlags(int bImmediateCommit) {
  if (!SaveAllDataToExtendedProperties(bImmediateCommit)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SaveAndClearChangeFlags 01", "ERROR: SaveAllDataToExtendedProperties(%d) failed",
               bImmediateCommit);
    return 0;
  }
  SetModified(0, kTreeWorking);
  SetHostConfigChanged(0, 0, kTreeWorking);
  SetCommModuleConfigChanged(0, 0, kTreeWorking);
  SetHostFlag119(0, 0, kTreeWorking);
  m_bTypeDefinitionDirty = 0;
  m_bRevisionDirty = 0;
  m_bIOConfigDirty = 0;
  m_bRatingDirty = 0;
  m_bFifthDirty = 0;
  return 1;
}

int CDriveInterface::CommitModelImmediate() {
  // The online tree is not consulted: only the save and the clearing of the flags.
  return SaveAndClearChangeFlags(1);
}
