// Taking a device away from a port of a tree: deleting it from the module (at port 0, detaching every
// peripheral from the host drive and removing the host), or moving a peripheral to another port of the same
// host with its configuration-change record, its safety password (the tree's own) and, for the connected
// communication module, the comm-module port. Both first check that the model and the drive database server agree on what
// sits at the port.
#include "PVComponents/TraceLog.h"
#include "model/CompositeCommitHold.h"
#include "model/DriveInterface.h"
#include "model/StoredProperties.h"

namespace {

constexpr LONG kDriveConfigurationRemovePeripheralGenericDetached = 1045;
constexpr LONG kDriveConfigurationRemovePeripheralGenericDelete = 1051;

bool IsPeripheralPort(int nPort) { return nPort >= 1 && nPort < kModelPortCount; }

}  // namespace

int CDriveInterface::DeletePeripheral(int nModuleType, int nPort, int bSave) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::DeletePeripheral 01";
  TRACE_DUMP(3, kTag, "nModuleType: %d nPortNumber: %d", nModuleType, nPort);
  if (nModuleType == kTreeOnline || nPort < 0 || nPort >= kModelPortCount) return 0;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  const int host = GetHostSchemaInstance(nModuleType);
  CComBSTR empty(u"");
  LONG status = 0;

  if (nPort == 0 && host > 0) {
    for (int port = 1; port < kModelPortCount; ++port) {
      const int peripheral = GetPortSchemaInstance(port, nModuleType);
      if (peripheral == 0) continue;
      HRESULT hr = m_pIQXDriveSchemaManager->RemoveAdapterPort(host, port);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: Call to RemoveAdapterPort Failed: %08X Port: %d", hr, port);
        return 0;
      }
      hr = m_pIQXDriveSchemaManager->SetGenericData(peripheral, kDriveConfigurationRemovePeripheralGenericDetached, empty, 0, &status);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: Call to SetGenericData Failed: %08X Port: %d", hr, port);
        return 0;
      }
    }
  }

  const int modelInstance = GetPortSchemaInstance(nPort, nModuleType);
  LONG serverInstance = 0;
  if (nPort == 0) {
    serverInstance = host;
  } else if (host > 0) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, nPort, &serverInstance);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetPortSchemaInstance(%d %d) Failed: %08X", host, nPort, hr);
      return 0;
    }
  }
  if (modelInstance != serverInstance && (host != 0 || serverInstance != 0)) {
    TRACE_DUMP(1, kTag, "ERROR: Port SI Doesn't match. Working: %d DBServer: %d", modelInstance,
               static_cast<int>(serverInstance));
    return 0;
  }
  // The port's texts go only once the deletion is sure to be made: a refused one keeps them.
  SetPortName(nModuleType, nPort, CString());
  SetPortDescription(nModuleType, nPort, CString());

  if (nModuleType == kTreeWorking && modelInstance != 0) RemoveUnsolicitedRequests(modelInstance);
  if (modelInstance > 0) {
    if (host < 1 || modelInstance == host) {
      const HRESULT hr = m_pIQXDriveSchemaManager->SetGenericData(modelInstance, kDriveConfigurationRemovePeripheralGenericDelete, empty, 0, &status);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: Call to SetGenericData Failed: %08X Port: %d", hr, nPort);
        return 0;
      }
    } else {
      const HRESULT hr = m_pIQXDriveSchemaManager->DeleteAdapterPort(host, nPort);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: Call to DeleteAdapterPort Failed: %08X SI: %d", hr, host);
        return 0;
      }
    }
  }

  CompositeCommitHold hold(m_bAllowCompositeModuleCommit);
  SetPortSchemaInstance(nPort, 0, nModuleType);
  const int kind = GetDefinitionKindForTree(nModuleType);
  if (kind == kKindStoredWorking || kind == kKindStoredCache) SetPortDefinition(kind, nPort, CString());
  SetPortConfigObject(nModuleType, nPort, CString());
  SetPortName(nModuleType, nPort, CString());
  TRACE_DUMP(3, kTag, "Call to DeleteAdapterPort() Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));

  if (nModuleType == kTreeWorking) {
    if (!IsNewModule() && bSave != 0 && !SaveAllDataToExtendedProperties(1)) return 0;
    SetModified(1, kTreeWorking);
  } else if (nModuleType == kTreeCache || nModuleType == kTreeEnglish || nModuleType == kTreeEnglishCache) {
    SetModified(1, nModuleType);
  } else {
    return 0;
  }
  return 1;
}

int CDriveInterface::ChangePeripheralPort(int nModuleType, int nSchemaInstance, int nOldPort, int nNewPort) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::ChangePeripheralPort 01";
  TRACE_DUMP(3, kTag, "nModuleType: %d nPortSchemaInstance: %d nOldPortNumber: %d nNewPortNumber: %d", nModuleType,
             nSchemaInstance, nOldPort, nNewPort);
  if (nModuleType == kTreeOnline) return 0;
  if (!IsPeripheralPort(nNewPort)) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid Port Selected: %d", nNewPort);
    return 0;
  }
  if (!IsPeripheralPort(nOldPort)) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid Port Selected: %d", nOldPort);
    return 0;
  }
  const int host = GetHostSchemaInstance(nModuleType);
  if (host <= 0 || m_pIQXDriveSchemaManager == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid host schemainstance: %d", host);
    return 0;
  }
  LONG serverInstance = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, nOldPort, &serverInstance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetPortSchemaInstance(%d %d) Failed: %08X", host, nOldPort, hr);
    return 0;
  }
  if (serverInstance != nSchemaInstance) {
    TRACE_DUMP(1, kTag, "ERROR: Port SI Doesn't match. Working: %d DBServer: %d", nSchemaInstance,
               static_cast<int>(serverInstance));
    return 0;
  }
  if (nSchemaInstance == 0) {
    TRACE_DUMP(1, kTag, "ERROR: Port SI Doesn't exist. Working: %d DBServer: %d", nSchemaInstance,
               static_cast<int>(serverInstance));
    return 0;
  }

  CcvInfo ccvInfo;
  GetPortCcvInfo(nOldPort, ccvInfo, nModuleType);
  if (nModuleType == kTreeWorking) RemoveUnsolicitedRequests(nSchemaInstance);
  const int commModulePort = GetConnectedCommModulePort(nModuleType);
  const int wasCommModule = commModulePort == nOldPort ? 1 : 0;
  TRACE_DUMP(3, kTag, "m_nConnectedCommModulePort: %d nOldPortNumber: %d bWasConnectedCommModule: %d",
             commModulePort, nOldPort, wasCommModule);
  if (!MoveDeviceInServer(nModuleType, nSchemaInstance, nOldPort, nNewPort, kTag)) return 0;

  const int movedFrom = CachePortOrigin(nOldPort);
  if (IsConfigScriptSupported() && nModuleType == kTreeWorking) {
    if (!MovePortChildModule(nOldPort, nNewPort, nSchemaInstance)) {
      // A child left at its old address (it could not take the new one, or what a device whose stored data was not
      // loaded stores could not all go under the new port) keeps its device there too: the server's port and the
      // model's go back, so that neither holds the device at a port the project does not.
      if (m_pPortModules[nOldPort] != nullptr) {
        m_nPortSchemaInstance[nNewPort] = 0;
        m_nPortSchemaInstance[nOldPort] = nSchemaInstance;
        if (!MoveDeviceInServer(nModuleType, nSchemaInstance, nNewPort, nOldPort, kTag))
          TRACE_DUMP(1, kTag, "ERROR: SI %d could not be put back at port %d", nSchemaInstance, nOldPort);
        AddUnsolicitedRequests(nSchemaInstance);
      }
      return 0;
    }
  } else {
    SetPortSchemaInstance(nOldPort, 0, nModuleType);
    SetPortSchemaInstance(nNewPort, nSchemaInstance, nModuleType);
  }
  // The working tree taking this cache over lets the device's child module follow it from the port it came from.
  if (nModuleType == kTreeCache) RecordCachePortOrigin(nNewPort, movedFrom);
  if (wasCommModule) SetConnectedCommModulePort(nModuleType, nNewPort);
  SetPortCcvInfo(nNewPort, ccvInfo, nModuleType);
  // The tree's own password moves: one moved in the cache reaches the working tree only when it takes the cache
  // over, so that a Cancel leaves the working tree's device with its password.
  if (ULONG* passwords = PortSafetyPasswords(nModuleType)) {
    passwords[nNewPort] = passwords[nOldPort];
    passwords[nOldPort] = 0;
  }
  // The name and description the user gave the device move with it: left at the port it left, nothing would show
  // or store them again, and the device would lose them.
  for (CString* texts : {PortNames(nModuleType), PortDescriptions(nModuleType)}) {
    if (texts == nullptr) continue;
    texts[nNewPort] = texts[nOldPort];
    texts[nOldPort].Empty();
  }
  TRACE_DUMP(3, kTag, "Success - Port Added.  Port: %d SI: %d", nNewPort, nSchemaInstance);
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));

  if (nModuleType == kTreeWorking) {
    if (!IsNewModule() && !SaveAllDataToExtendedProperties(1)) return 0;
    SetModified(1, kTreeWorking);
  } else if (nModuleType == kTreeCache || nModuleType == kTreeEnglish || nModuleType == kTreeEnglishCache) {
    SetModified(1, nModuleType);
  } else {
    return 0;
  }
  if (nModuleType == kTreeWorking) AddUnsolicitedRequests(nSchemaInstance);
  return 1;
}

int CDriveInterface::MoveDeviceInServer(int nModuleType, int nSchemaInstance, int nFromPort, int nToPort,
                                        const char16_t* pszTag) {
  const int host = GetHostSchemaInstance(nModuleType);
  if (host <= 0 || m_pIQXDriveSchemaManager == nullptr) return 0;
  HRESULT hr = m_pIQXDriveSchemaManager->RemoveAdapterPort(host, nFromPort);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Call to RemoveAdapterPort Failed: %08X SI: %d", hr, nSchemaInstance);
    return 0;
  }
  TRACE_DUMP(3, pszTag, "Call to RemoveAdapterPort() Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, pszTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));
  TRACE_DUMP(3, pszTag, "Restore object tree for nPortSchemaInstance: %d", nSchemaInstance);

  CComBSTR empty(u"");
  LONG status = 0;
  hr = m_pIQXDriveSchemaManager->SetGenericData(nSchemaInstance, kDriveConfigurationRemovePeripheralGenericDetached,
                                                empty, 0, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Failed call to SetGenericData(%d): %08X", nSchemaInstance, hr);
    return 0;
  }
  LONG value = 0;
  hr = m_pIQXDriveSchemaManager->AddAdapterPort(host, nToPort, nSchemaInstance, &value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Failed call to AddAdapterPort(%d): %08X", nSchemaInstance, hr);
    return 0;
  }
  return 1;
}

int CDriveInterface::MovePortChildModule(int nOldPort, int nNewPort, int nSchemaInstance) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::ChangePeripheralPort 02";
  if (!ReaddressPortChildModule(nOldPort, nNewPort, nSchemaInstance, kTag)) return 0;
  UpdateADCCapabilities();
  return CommitReaddressedChildModules(kTag);
}

int CDriveInterface::ReaddressPortChildModule(int nOldPort, int nNewPort, int nSchemaInstance,
                                              const char16_t* pszTag) {
  const int heldAtNewPort = m_nPortSchemaInstance[nNewPort];
  m_nPortSchemaInstance[nOldPort] = 0;
  m_nPortSchemaInstance[nNewPort] = nSchemaInstance;
  // The child keeps its object, not what it stored under its old port: the save writes its data anew under the
  // new one, and the old port's would stay beside it. A device whose stored data was not loaded has only
  // defaults for the save to write: what it stores goes under the new port as it is, and the saves keep leaving
  // it there.
  CComPtr<IModule> child;
  drive_model::PropertyHolder stored;
  const bool holderOpen = GetModulePort(&child, nOldPort, 1) && child != nullptr && SUCCEEDED(stored.Open(child));
  CComPtr<IPort> port;
  if (!FindChildModulePort(nOldPort, port, pszTag)) return 0;
  const int notLoaded = m_bPortStoredDataNotLoaded[nOldPort];
  const bool carried = holderOpen && notLoaded;
  // Moved whole before the child is re-addressed: a device whose stored data cannot all go under the new port
  // stays at the old one with all of it, and the user is told.
  if (carried && !drive_model::MovePortProperties(stored, nOldPort, nNewPort)) {
    TRACE_DUMP(1, pszTag, "ERROR: what port %d stores could not be stored under port %d: the device stays", nOldPort,
               nNewPort);
    m_nPortSchemaInstance[nNewPort] = heldAtNewPort;
    m_nPortSchemaInstance[nOldPort] = nSchemaInstance;
    ShowPortMoveRefused(nOldPort, nNewPort);
    return 0;
  }
  if (!WriteChildModuleAddress(port, nNewPort, pszTag)) {
    // The child stays at its old port, and what it stores goes back there.
    if (carried && !drive_model::MovePortProperties(stored, nNewPort, nOldPort))
      TRACE_DUMP(1, pszTag, "ERROR: what port %d stored could not be put back under it", nOldPort);
    return 0;
  }
  if (holderOpen && !notLoaded) drive_model::RemovePortProperties(stored, nOldPort);
  m_bPortStoredDataNotLoaded[nOldPort] = 0;
  m_bPortStoredDataNotLoaded[nNewPort] = notLoaded;
  m_pPortModules[nNewPort] = m_pPortModules[nOldPort];
  m_pPortModules[nOldPort].Release();
  return 1;
}

int CDriveInterface::FindChildModulePort(int nPort, CComPtr<IPort>& port, const char16_t* pszTag) {
  CComPtr<IModule> child;
  if (!GetModulePort(&child, nPort, 1) || child == nullptr) {
    TRACE_DUMP(1, pszTag, "ERROR: Failed to find IModulePtr for port: %d", nPort);
    return 0;
  }
  CComPtr<ITopology> topology;
  HRESULT hr = child->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology));
  if (FAILED(hr) || topology == nullptr) {
    TRACE_DUMP(1, pszTag, "ERROR: creating ITopology: %08X", hr);
    return 0;
  }
  hr = topology->get_Port(&port);
  if (FAILED(hr) || port == nullptr) {
    TRACE_DUMP(1, pszTag, "ERROR: creating IPort: %08X", hr);
    return 0;
  }
  return 1;
}

int CDriveInterface::WriteChildModuleAddress(IPort* pPort, int nAddress, const char16_t* pszTag) {
  CString address;
  address.Format(u"%d", nAddress);
  const HRESULT hr = pPort->put_Address(CComBSTR(address));
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: put_Address(%s): %08X", address, hr);
    return 0;
  }
  return 1;
}

int CDriveInterface::CommitReaddressedChildModules(const char16_t* pszTag) {
  // The re-addressed children reach the project by a composite commit, made while commits are allowed (as an
  // addition does) and not for a new module or while the project is imported or converted.
  if (IsNewModule() || IsImportingOrConverting() || !m_bAllowCompositeModuleCommit) return 1;
  if (!CompositeModuleCommit()) {
    TRACE_DUMP(1, pszTag, "ERROR:  CompositeModuleCommit: %08X ", E_FAIL);
    return 0;
  }
  return 1;
}
