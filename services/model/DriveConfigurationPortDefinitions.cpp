// The definition key and configuration object of a port, whether the port holds a schema instance (the drive
// database server's own texts) or only the texts kept for a device without one, with the fallback of each
// tree: the English copies answer for their tree where they hold no instance, the working tree and the cache
// answer their kept texts. Also the recorded name of a device that could not be created, the failed port,
// and whether a device has two network channels.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr LONG kAttributeNetworkChannels = 506;
constexpr LONG kTwoNetworkChannels = 3;

bool DriveConfigurationPortDefinitionsIsPort(int nPort) { return nPort >= 0 && nPort < kModelPortCount; }
bool IsInstanceTree(int nModuleType) {
  return nModuleType == kTreeWorking || nModuleType == kTreeCache || nModuleType == kTreeEnglish ||
         nModuleType == kTreeEnglishCache;
}
bool IsStoredKind(int nKind) { return nKind == kKindStoredWorking || nKind == kKindStoredCache; }

}  // namespace

int CDriveInterface::GetPortDefinition(int nModuleType, int nPort, CString& csDefinition) {
  if (!DriveConfigurationPortDefinitionsIsPort(nPort)) return 0;
  if (IsStoredKind(nModuleType)) {
    csDefinition = StoredDefinitions(nModuleType)[nPort];
    return 1;
  }
  if (!IsInstanceTree(nModuleType)) return 0;
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  if (instance == 0) return GetPortDefinition(GetDefinitionKindForTree(nModuleType), nPort, csDefinition);
  if (!GetDeviceDefinitionFromDBMgr(instance, csDefinition)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetPortDefinition 01",
               "ERROR: calling GetDeviceDefinitionFromDBMgr().  Port: %d SI: %d", nPort, instance);
    return 0;
  }
  return 1;
}

int CDriveInterface::GetPortConfigObject(int nModuleType, int nPort, CString& csConfigObject) {
  if (!DriveConfigurationPortDefinitionsIsPort(nPort)) return 0;
  if (IsStoredKind(nModuleType)) {
    csConfigObject = (nModuleType == kKindStoredWorking ? m_csPortConfigObject : m_csCachePortConfigObject)[nPort];
    return 1;
  }
  if (!IsInstanceTree(nModuleType)) return 0;
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  if (instance == 0) return GetPortConfigObject(GetDefinitionKindForTree(nModuleType), nPort, csConfigObject);
  if (!GetConfigObjectFromDBMgr(instance, csConfigObject)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetPortConfigObject 01",
               "ERROR: calling GetConfigObjectFromDBMgr().  Port: %d SI: %d", nPort, instance);
    return 0;
  }
  return 1;
}

int CDriveInterface::SetPortConfigObject(int nModuleType, int nPort, const CString& csConfigObject) {
  if (!DriveConfigurationPortDefinitionsIsPort(nPort)) return 0;
  if (IsStoredKind(nModuleType)) {
    (nModuleType == kKindStoredWorking ? m_csPortConfigObject : m_csCachePortConfigObject)[nPort] = csConfigObject;
    return 1;
  }
  if (!IsInstanceTree(nModuleType)) return 0;
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  if (instance == 0) return SetPortConfigObject(GetDefinitionKindForTree(nModuleType), nPort, csConfigObject);
  // An empty text keeps the database's own object.
  if (csConfigObject.IsEmpty()) return 1;
  return SetConfigObjectIntoDBMgr(instance, csConfigObject);
}

int CDriveInterface::GetPortDeviceName(int nPort, CString& csName) {
  if (!DriveConfigurationPortDefinitionsIsPort(nPort)) return 0;
  csName = m_csPortDeviceName[nPort];
  return 1;
}

int CDriveInterface::GetFailedPort(int* pnPort) {
  if (pnPort != nullptr) *pnPort = m_nFailedPort;
  return 1;
}

int CDriveInterface::IsDeviceDualPort(int nSchemaInstance) {
  if (nSchemaInstance <= 0) return 0;
  LONG channels = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                         ? m_pIQXDriveSchemaManager->GetDeviceAttribute(nSchemaInstance, kAttributeNetworkChannels,
                                                                        &channels)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::IsDeviceDualPort 01", "ERROR: Call to GetDeviceAttribute(%d, %d) Failed: %08X",
               nSchemaInstance, static_cast<int>(kAttributeNetworkChannels), hr);
    return 0;
  }
  return channels == kTwoNetworkChannels ? 1 : 0;
}
