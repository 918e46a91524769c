// The safety-interface peripherals (family 160) after a tree's host drive or its revision changed: each one with
// a definition key is re-created for the present host from that key, with its name, description, configuration object,
// help data and, when the key is unchanged, its configuration-change record; one that cannot be re-created is
// kept as a definition only.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr char16_t kDriveConfigurationHostChangeTag[] = u"  --CDriveInterface::UpdateSIPeripheralsForHostChange 01";
constexpr int kSafetyInterfaceFamily = 160;
constexpr LONG kFlagHasHLPData = 108;
constexpr LONG kGenericDetached = 1045;

}  // namespace

int CDriveInterface::UpdateSIPeripheralsForHostChange(int nModuleType) {
  if (!m_nOfflineLoadOption || m_bDestroying || m_bUpdatingPeripheralsForHost) return 1;
  const int host = GetHostSchemaInstance(nModuleType);
  if (host <= 0) return 1;
  struct Running {
    int& flag;
    explicit Running(int& running) : flag(running) { flag = 1; }
    ~Running() { flag = 0; }
  } running(m_bUpdatingPeripheralsForHost);

  const int commModulePort = GetConnectedCommModulePort(nModuleType);
  int order[kModelPortCount - 1] = {};
  int count = 0;
  if (commModulePort >= 1 && commModulePort < kModelPortCount) order[count++] = commModulePort;
  for (int port = 1; port < kModelPortCount; ++port)
    if (port != commModulePort) order[count++] = port;

  bool handled = false;
  for (int i = 0; i < count; ++i) {
    const int port = order[i];
    if (GetDeviceFamilyCode(nModuleType, port) != kSafetyInterfaceFamily) continue;
    CString key;
    if (!GetPortDefinition(nModuleType, port, key)) {
      TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: no definition of the device.  Port: %d", port);
      return 0;
    }
    if (key.IsEmpty()) continue;
    handled = true;
    if (!RecreatePeripheralForHost(nModuleType, port, host, key)) return 0;
  }
  if (!handled) return 1;
  if (nModuleType == kTreeWorking) {
    UpdateADCCapabilities();
    // While a stored module is being opened its tree is still being built port by port (the adapter's revision
    // arrives before the adapter's port is filled, later ports are not there yet): a save now would take the
    // missing ports for empty ones and remove what the project stores for them. The stored properties already
    // describe these peripherals; the tree stays marked modified for the next save.
    if (!IsNewModule() && m_bModelLoaded && !SaveAllDataToExtendedProperties(1)) return 0;
    SetModified(1, kTreeWorking);
  } else if (nModuleType == kTreeCache || nModuleType == kTreeEnglish || nModuleType == kTreeEnglishCache) {
    SetModified(1, nModuleType);
  } else {
    return 0;
  }
  return 1;
}

int CDriveInterface::RecreatePeripheralForHost(int nModuleType, int nPort, int nHostSchemaInstance,
                                               const CString& csKey) {
  const int oldInstance = GetPortSchemaInstance(nPort, nModuleType);
  CString configObject;
  if (!GetPortConfigObject(nModuleType, nPort, configObject)) {
    TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: Failed to read the config object.  Port: %d", nPort);
    return 0;
  }
  const PortTexts texts = ReadPortTexts(nModuleType, nPort);
  const int cameFrom = CachePortOrigin(nPort);  // a moved device stays the moved one (see ReplacePortDevice)
  CcvInfo ccvInfo;
  GetPortCcvInfo(nPort, ccvInfo, nModuleType);
  // A device kept as a definition carries the help data kept for its port; an instance's own is read below.
  CComBSTR hlpData(m_bstrPortHLPData[nPort].m_str != nullptr ? m_bstrPortHLPData[nPort].m_str : u"");
  LONG hlpSize = m_nPortHLPSize[nPort];
  if (m_pIQXDriveSchemaManager == nullptr) return 0;

  if (oldInstance > 0) {
    hlpData = u"";
    hlpSize = 0;
    LONG hasHLP = 0;
    HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(oldInstance, kFlagHasHLPData, &hasHLP);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: Call to GetDeviceAttributeFlag: %08X", hr);
      return 0;
    }
    if (hasHLP == 1) {
      hlpData.Empty();
      hr = m_pIQXDriveSchemaManager->GetDeviceFNKHLPData(oldInstance, 0, &hlpSize, &hlpData);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: Call to GetDeviceFNKHLPData: %08X", hr);
        return 0;
      }
    }
    CComBSTR empty(u"");
    LONG status = 0;
    m_pIQXDriveSchemaManager->RemoveAdapterPort(nHostSchemaInstance, nPort);
    m_pIQXDriveSchemaManager->SetGenericData(oldInstance, kGenericDetached, empty, 0, &status);
    SetPortSchemaInstance(nPort, 0, nModuleType);
  }

  int newInstance = 0;
  int revisionChanged = 0;
  GetSchemaForDeviceDefinition(nModuleType, csKey, nHostSchemaInstance, nPort, 1, 1, &newInstance, &revisionChanged);
  if (newInstance <= 0) {
    KeepPeripheralAsDefinition(nModuleType, nPort, csKey, texts.name, configObject, hlpData, hlpSize);
    return 1;
  }
  // A kept definition would make the port count as occupied: it goes before the addition and comes back
  // when the addition fails.
  const int kind = GetDefinitionKindForTree(nModuleType);
  if (kind == kKindStoredWorking || kind == kKindStoredCache) {
    SetPortDefinition(kind, nPort, CString());
    SetPortConfigObject(kind, nPort, CString());
  }
  if (!AddPeripheral(nModuleType, nPort, newInstance, 0, CString(), CcvInfo())) {
    KeepPeripheralAsDefinition(nModuleType, nPort, csKey, texts.name, configObject, hlpData, hlpSize);
    m_nLastErrorCode = kErrorAddingPeripheral;
    return 1;
  }
  RestorePortTexts(nModuleType, nPort, texts);
  if (nModuleType == kTreeCache) RecordCachePortOrigin(nPort, cameFrom);
  if (!SetPortConfigObject(nModuleType, nPort, configObject)) {
    TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: Call to SetConfigObject");
    return 0;
  }
  m_bstrPortHLPData[nPort] = u"";
  m_nPortHLPSize[nPort] = 0;

  LONG hasHLP = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(newInstance, kFlagHasHLPData, &hasHLP);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: Call to GetDeviceAttributeFlag: %08X", hr);
    return 0;
  }
  if (hasHLP == 1) {
    hr = m_pIQXDriveSchemaManager->SetDeviceFNKHLPData(newInstance, hlpSize, hlpData);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: Call to SetDeviceFNKHLPData: %08X", hr);
      return 0;
    }
  }
  // Another revision of the peripheral has another record layout: the old record stays behind.
  CString newKey;
  if (!GetPortDefinition(nModuleType, nPort, newKey)) {
    TRACE_DUMP(1, kDriveConfigurationHostChangeTag, "ERROR: no definition of the device.  Port: %d", nPort);
    return 0;
  }
  if (newKey == csKey) SetPortCcvInfo(nPort, ccvInfo, nModuleType);
  return 1;
}

void CDriveInterface::KeepPeripheralAsDefinition(int nModuleType, int nPort, const CString& csKey,
                                                 const CString& csName, const CString& csConfigObject,
                                                 const CComBSTR& bstrHLPData, int nHLPSize) {
  SetPortName(nModuleType, nPort, csName);
  const int kind = GetDefinitionKindForTree(nModuleType);
  if (kind == kKindStoredWorking || kind == kKindStoredCache) {
    SetPortDefinition(kind, nPort, csKey);
    SetPortConfigObject(kind, nPort, csConfigObject);
  }
  m_bstrPortHLPData[nPort] = bstrHLPData;
  m_nPortHLPSize[nPort] = nHLPSize;
  if (nPort == GetConnectedCommModulePort(nModuleType)) {
    // Written directly: the revision setter would start this update again.
    const TreeRecord tree = Tree(nModuleType);
    if (tree.pnCommMajor != nullptr) {
      *tree.pnCommMajor = 0;
      *tree.pnCommMinor = 0;
    }
  }
}
