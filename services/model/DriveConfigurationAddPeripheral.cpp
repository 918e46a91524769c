// Putting a device at a free port of a tree: a schema instance the caller made (at port 0 it becomes the tree's
// host drive and every peripheral is attached to it again), or only a definition key with its configuration
// object for a device without instance; and the list of free ports a caller may offer.
#include "PVComponents/TraceLog.h"
#include "model/CompositeCommitHold.h"
#include "model/DriveInterface.h"

namespace {

constexpr char16_t kTag[] = u"  --CDriveInterface::AddPeripheral 01";
constexpr int kDriveConfigurationAddPeripheralPathKindWorking = 2;

// The device attributes read from a new instance, in the order they are read.
enum NewDeviceAttribute { kBrand, kLanguage, kFamily, kConfig, kRatingCode, kRatingOptions, kMajor, kMinor, kCount };
constexpr LONG kNewDeviceAttributeIds[kCount] = {4, 2, 1, 3, 507, 508, 11, 12};

}  // namespace

int CDriveInterface::GetAvailablePortList(CString& csPorts, int nModuleType) {
  csPorts.Empty();
  for (int port = 1; port < kModelPortCount; ++port) {
    if (GetPortSchemaInstance(port, nModuleType) >= 1) continue;
    CString number;
    number.Format(u"%d,", port);
    csPorts += number;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::GetAvailablePortList 01", "csAvailablePortList: %s", csPorts);
  return 1;
}

int CDriveInterface::AddPeripheral(int nModuleType, int nPort, int nSchemaInstance, int bSave,
                                   const CString& csConfigObject, const CcvInfo& ccvInfo) {
  TRACE_DUMP(3, kTag, "nModuleType: %d nPortNumber: %d nPortSchemaInstance: %d", nModuleType, nPort,
             nSchemaInstance);
  if (nModuleType == kTreeOnline) return 0;
  if ((nPort != 0 && IsProductType125()) || nPort < 0 || nPort >= kModelPortCount) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid Port Selected: %d", nPort);
    return 0;
  }
  int occupied = 0;
  if (!IsPortOccupied(nModuleType, nPort, &occupied) || occupied) {
    TRACE_DUMP(1, kTag, "ERROR: Cannot add a peripheral to a port that already exists");
    return 0;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG device[kCount] = {};
  for (int i = 0; i < kCount; ++i) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(nSchemaInstance, kNewDeviceAttributeIds[i],
                                                                     &device[i]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Failed call to GetDeviceAttribute(%d): %08X", nSchemaInstance, hr);
      return 0;
    }
  }

  CompositeCommitHold hold(m_bAllowCompositeModuleCommit);
  if (nPort == 0) {
    SetPortSchemaInstance(0, nSchemaInstance, nModuleType);
    const TreeRecord tree = Tree(nModuleType);
    if (tree.pnBrand != nullptr) {
      *tree.pnBrand = device[kBrand];
      SetDeviceLanguageCode(device[kLanguage], nModuleType);
      *tree.pnFamily = device[kFamily];
      SetDeviceConfigCode(device[kConfig], nModuleType);
      SetDeviceRatingCode(device[kRatingCode], nModuleType);
      SetDeviceRatingOptions(device[kRatingOptions], nModuleType);
      SetDeviceRevision(device[kMajor], device[kMinor], nModuleType);
    }
    for (int port = 1; port < kModelPortCount; ++port) {
      const int peripheral = GetPortSchemaInstance(port, nModuleType);
      if (peripheral <= 0) continue;
      LONG value = 0;
      const HRESULT hr = m_pIQXDriveSchemaManager->AddAdapterPort(nSchemaInstance, port, peripheral, &value);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: Failed call to AddAdapterPort: %08X SI: %d", hr, nSchemaInstance);
        return 0;
      }
    }
    if (!CreateTempFileNames()) return 0;
    // Every host is bound under the working tree's name, whatever its tree.
    const HRESULT hr = m_pIQXDriveSchemaManager->SetPath(nSchemaInstance, kDriveConfigurationAddPeripheralPathKindWorking, CComBSTR(m_csTempFileName));
    if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: calling SetPath: %08X ", hr);
  }
  if (nPort == GetConnectedCommModulePort(nModuleType)) {
    SetCommModuleFamilyCode(device[kFamily], nModuleType);
    SetCommModuleConfigCode(device[kConfig], nModuleType);
    TakeCommModuleRevisionOfDevice(device[kMajor], device[kMinor], nModuleType);
  }
  const int host = GetHostSchemaInstance(nModuleType);
  if (nPort >= 1 && host > 0) {
    LONG value = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->AddAdapterPort(host, nPort, nSchemaInstance, &value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Failed call to AddAdapterPort: %08X SI: %d", hr, host);
      return 0;
    }
  }
  SetPortSchemaInstance(nPort, nSchemaInstance, nModuleType);
  // A port that did not take the instance (its child module could not be made) holds no device: the addition
  // failed, and the instance is detached again so that the database server and the model agree on the port.
  if (nPort >= 1 && GetPortSchemaInstance(nPort, nModuleType) != nSchemaInstance) {
    TRACE_DUMP(1, kTag, "ERROR: Port %d did not take SI %d", nPort, nSchemaInstance);
    if (host > 0) m_pIQXDriveSchemaManager->RemoveAdapterPort(host, nPort);
    return 0;
  }
  AssignDefaultPortName(nModuleType, nPort);
  if (!SetPortConfigObject(nModuleType, nPort, csConfigObject)) {
    TRACE_DUMP(1, kTag, "ERROR: Failed call to SetConfigObject: %08X port: %d", E_FAIL, nPort);
    return 0;
  }
  SetPortCcvInfo(nPort, ccvInfo, nModuleType);
  TRACE_DUMP(3, kTag, "Success - Port Added.  Port: %d SI: %d", nPort, nSchemaInstance);
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));

  if (nModuleType == kTreeWorking) {
    if (!IsNewModule() && bSave != 0 && !SaveAllDataToExtendedProperties(1)) return 0;
    AddUnsolicitedRequests(nSchemaInstance);  // the peripheral's notifications are a convenience, not a condition
    SetModified(1, kTreeWorking);
  } else if (nModuleType == kTreeCache || nModuleType == kTreeEnglish || nModuleType == kTreeEnglishCache) {
    SetModified(1, nModuleType);
  } else {
    return 0;
  }
  hold.Restore();
  if (nModuleType == kTreeWorking && bSave == 1 && !CompositeModuleCommit()) return 0;
  return 1;
}

int CDriveInterface::AddPeripheral(int nModuleType, int nPort, const CString& csDeviceDefinition,
                                   const CString& csConfigObject, int bSave) {
  int occupied = 0;
  if (!IsPortOccupied(nModuleType, nPort, &occupied) || occupied) {
    TRACE_DUMP(1, kTag, "ERROR: Cannot add a peripheral to a port that already exists");
    return 0;
  }
  // Only the working tree and the cache keep definitions of devices without instance.
  const int kind = GetDefinitionKindForTree(nModuleType);
  if (nModuleType != kTreeWorking && nModuleType != kTreeCache) {
    TRACE_DUMP(1, kTag, "ERROR: Unable to add peripheral");
    return 0;
  }
  if (!SetPortDefinition(kind, nPort, csDeviceDefinition) || !SetPortConfigObject(kind, nPort, csConfigObject)) {
    TRACE_DUMP(1, kTag, "ERROR: Unable to add peripheral");
    return 0;
  }
  AssignDefaultPortName(nModuleType, nPort);
  if (nModuleType == kTreeWorking) {
    if (!IsNewModule() && bSave != 0 && !SaveAllDataToExtendedProperties(1)) return 0;
    SetModified(1, kTreeWorking);
    return 1;
  }
  SetModified(1, nModuleType);
  return 1;
}
