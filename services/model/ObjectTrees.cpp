// The model's object trees in the drive database server: their deletion with the reset of the model's record
// of each tree, the initialisation of the working tree of a stored module, the move of a tree's peripherals
// under another host instance, and the finding of a working tree left in the server under the module's name.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

// Generic data that deletes an instance with everything below it, and the mark of a detached peripheral.
constexpr LONG kObjectTreesGenericDeleteInstance = 1051;
constexpr LONG kObjectTreesGenericDetached = 1045;
// The server's device attribute of an online host that it shares and keeps; the model never deletes it.
constexpr LONG kAttributeKeptByServer = 101;
// The path kind of every temporary tree name.
constexpr LONG kTempPathKind = 2;

}  // namespace

// Each server failure returns 0 before the model's record is touched, so the record still names
// the tree. Only after the server's part is done, or was not asked for, are the port references
// and then the codes reset. The kind of tree decides how much is forgotten.
int CDriveInterface::DeleteXYZObjectTree(int nModuleType, int bDeleteInServer, int bKeepPortReferences) {
  CComBSTR empty(u"");
  LONG status = 0;
  const int host = GetHostSchemaInstance(nModuleType);
  if (nModuleType != kTreeOnline && host == 0 && bDeleteInServer == 1) {
    // A tree without host: its instances hang below nothing and go one by one.
    for (int port = 0; port < kModelPortCount; ++port) {
      const int instance = GetPortSchemaInstance(port, nModuleType);
      if (instance == 0) continue;
      // A null manager is turned into E_POINTER, so it takes the same traced failure path as a
      // refused call.
      const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                             ? m_pIQXDriveSchemaManager->SetGenericData(instance, kObjectTreesGenericDeleteInstance, empty, 0,
                                                                        &status)
                             : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::DeleteXYZObjectTree 01",
                   "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr, kObjectTreesGenericDeleteInstance,
                   instance);
        return 0;
      }
    }
  } else if (bDeleteInServer == 1) {
    TRACE_DUMP(2, u"  --CDriveInterface::DeleteXYZObjectTree 02",
               "Deleting object tree for nExistingHostSchemaInstance: %d", host);
    if (m_pIQXDriveSchemaManager == nullptr) return 0;
    LONG valid = 0;
    // A host the server no longer knows counts as already deleted: with valid at 0 the deletion is
    // skipped and the record is still reset. Only a failure of the query itself ends the method.
    HRESULT hr = m_pIQXDriveSchemaManager->IsValidSchemaInstance(host, &valid);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::DeleteXYZObjectTree 03",
                 "ERROR: Call to IsValidSchemaInstanceFailed: %08X SI: %d", hr, host);
      return 0;
    }
    if (valid) {
      // One call on the host is enough, since the server removes the peripherals below it too.
      // Sending the ports one by one afterwards would address instances that are already gone.
      hr = m_pIQXDriveSchemaManager->SetGenericData(host, kObjectTreesGenericDeleteInstance, empty, 0, &status);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::DeleteXYZObjectTree 04",
                   "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr, kObjectTreesGenericDeleteInstance, host);
        return 0;
      }
    }
  }

  // With bKeepPortReferences set, the instance numbers stay in the model after the server has
  // dropped the instances. They then tell which ports were occupied and must not be used to call
  // the server.
  if (bKeepPortReferences == 0)
    for (int port = 0; port < kModelPortCount; ++port) SetPortSchemaInstance(port, 0, nModuleType);

  // The record is reached through pointers, and a null brand pointer marks a tree type that has
  // none. The port references have already been cleared by then, although the result is 0.
  const TreeRecord tree = Tree(nModuleType);
  if (tree.pnBrand == nullptr) return 0;
  // The working tree and its English copy stay the same drive (brand, family, language); the others are
  // forgotten whole.
  const bool keepsDrive = nModuleType == kTreeWorking || nModuleType == kTreeEnglish;
  if (!keepsDrive) {
    *tree.pnBrand = 0;
    *tree.pnLanguage = 0;
    *tree.pnFamily = 0;
  }
  *tree.pnRatingCode = 0;
  *tree.pnRatingOptions = -1;
  *tree.pnConfig = -1;
  SetDeviceRevision(0, 0, nModuleType);
  *tree.pnCommFamily = -1;
  *tree.pnCommConfig = -1;
  *tree.pnCommPort = -1;
  if (nModuleType == kTreeWorking) {
    *tree.pnCommMajor = 0;
    *tree.pnCommMinor = 0;
  } else {
    SetCommModuleRevision(0, 0, nModuleType);
  }
  // The change marks are reset last, and for the online tree not at all.
  if (nModuleType != kTreeOnline) {
    SetModified(0, nModuleType);
    SetHostConfigChanged(0, 0, nModuleType);
    SetCommModuleConfigChanged(0, 0, nModuleType);
    SetHostFlag119(0, 0, nModuleType);
  }
  return 1;
}

// The requests must be withdrawn before the deletion: RemoveUnsolicitedRequestsForPorts gets only
// the tree type, and DeleteXYZObjectTree may clear the port references of that type. Without a
// host or an advised notifier this step is skipped.
int CDriveInterface::DeleteWorkingObjectTree(int bKeepPortReferences) {
  const int host = GetHostSchemaInstance(kTreeWorking);
  if (host != 0 && m_bNotifierAdvised) {
    RemoveUnsolicitedRequests(host);
    RemoveUnsolicitedRequestsForPorts(kTreeWorking);
  }
  return DeleteXYZObjectTree(kTreeWorking, 1, bKeepPortReferences);
}

// The server is asked first whether it keeps the host. If that question fails, the method returns
// 0 with the online record intact, but status updates and requests may already have been stopped.
int CDriveInterface::DeleteOnlineObjectTree() {
  const int host = GetHostSchemaInstance(kTreeOnline);
  LONG keptByServer = 0;
  if (host != 0) {
    if (m_bIsOnline) {
      StopDeviceStatusUpdates();
      RemoveUnsolicitedRequests(host);
      RemoveUnsolicitedRequestsForPorts(kTreeOnline);
    }
    const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                           ? m_pIQXDriveSchemaManager->GetDeviceAttribute(host, kAttributeKeptByServer, &keptByServer)
                           : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::DeleteOnlineObjectTree 01",
                 "ERROR: Call to GetDeviceAttribute(%d): %08X SI: %d", kAttributeKeptByServer, hr, host);
      return 0;
    }
  }
  // The record is reset in each case; only the deletion in the server depends on the host. Host 40
  // with attribute value 0 passes 1 and is deleted, host 40 with value 1 passes 0 and stays in the
  // server, and host 0 passes 0 because there is nothing to delete.
  return DeleteXYZObjectTree(kTreeOnline, host != 0 && keptByServer == 0 ? 1 : 0, 0);
}

// The cached texts, passwords, definitions and config objects are dropped before the server is
// called, so they are gone even when the deletion then fails and returns 0.
int CDriveInterface::DeleteCacheObjectTree() {
  ClearCachePortTexts();
  ClearCachePasswords();
  ClearCacheDefinitions();
  ClearCacheConfigObjects();
  for (int& copy : m_nCacheCopyOfNotLoadedPort) copy = 0;
  return DeleteXYZObjectTree(kTreeCache, 1, 0);
}

// The hosts are compared first, because deleting a shared host would take the working tree with
// it. Two hosts of 0 are equal as well, so an absent English copy beside an absent working tree
// also takes the short way, which leaves the brand, language and other codes as they are.
int CDriveInterface::DeleteEnglishObjectTree() {
  const int host = GetHostSchemaInstance(kTreeEnglish);
  if (host == GetHostSchemaInstance(kTreeWorking)) {
    // The English copy holds the working tree's own instances: only its references go.
    for (int port = 0; port < kModelPortCount; ++port) SetPortSchemaInstance(port, 0, kTreeEnglish);
    return 1;
  }
  if (host != 0 && m_bNotifierAdvised) {
    RemoveUnsolicitedRequests(host);
    RemoveUnsolicitedRequestsForPorts(kTreeEnglish);
  }
  return DeleteXYZObjectTree(kTreeEnglish, 1, 0);
}

// The same sharing rule as for DeleteEnglishObjectTree, here against the cache tree. If the cache
// tree went first, its host is 0 while this copy may still name the old one, so the hosts differ
// and DeleteXYZObjectTree is called; its validity check then keeps it from deleting an instance
// the server no longer has.
int CDriveInterface::DeleteEnglishCacheObjectTree() {
  if (GetHostSchemaInstance(kTreeEnglishCache) != GetHostSchemaInstance(kTreeCache))
    return DeleteXYZObjectTree(kTreeEnglishCache, 1, 0);
  for (int port = 0; port < kModelPortCount; ++port) SetPortSchemaInstance(port, 0, kTreeEnglishCache);
  return 1;
}

// Success with created at 0 means that the stored properties yielded no tree, and a default one is
// built instead. A return of 0 from the first call is a real failure and never falls back to the
// default tree.
int CDriveInterface::InitializeObjectTree() {
  int created = 0;
  if (!CreateObjectTreeFromExtendedProperties(&created)) {
    TRACE_DUMP(1, u"  --CDriveInterface::InitializeObjectTree 01",
               "CreateObjectTreeFromExtendedProperties returned false, bTreeCreated=%d, m_nLastErrorCode=%d", created,
               m_nLastErrorCode);
    // The general code is set only when no error is recorded yet, so a more exact one left by the
    // failed call survives.
    if (m_nLastErrorCode == kModelOK) m_nLastErrorCode = kErrorTreeFromProperties;
    return 0;
  }
  TRACE_DUMP(2, u"  --CDriveInterface::InitializeObjectTree 02", "bTreeCreated: %d", created);
  if (created) {
    ValidatePortsAndRefresh(kTreeWorking);
  } else if (!CreateDefaultObjectTree()) {
    m_nLastErrorCode = kErrorCreatingDefaultTree;
    return 0;
  }
  // The result is only traced: a failed update of the English definition does not fail the
  // initialisation.
  const int result = UpdateEnglishModelDefFromModel(kTreeWorking);
  TRACE_DUMP(2, u"  --CDriveInterface::InitializeObjectTree 03", "bResult: %d", result);
  return 1;
}

// Takes the same steps as InitializeObjectTree with the other property reader, except that a tree
// built from the properties is not passed through ValidatePortsAndRefresh.
int CDriveInterface::InitializeObjectTreeV20() {
  int created = 0;
  if (!CreateObjectTreeFromExtendedPropertiesV20(&created)) {
    TRACE_DUMP(1, u"  --CDriveInterface::InitializeObjectTreeV20 01",
               "CreateObjectTreeFromExtendedProperties returned false, bTreeCreated=%d, m_nLastErrorCode=%d", created,
               m_nLastErrorCode);
    if (m_nLastErrorCode == kModelOK) m_nLastErrorCode = kErrorTreeFromProperties;
    return 0;
  }
  TRACE_DUMP(2, u"  --CDriveInterface::InitializeObjectTreeV20 02", "bTreeCreated: %d", created);
  // The order of the test matters: CreateDefaultObjectTree runs only when created is 0, otherwise
  // it would be called on top of the tree just built.
  if (!created && !CreateDefaultObjectTree()) {
    m_nLastErrorCode = kErrorCreatingDefaultTree;
    return 0;
  }
  const int result = UpdateEnglishModelDefFromModel(kTreeWorking);
  TRACE_DUMP(2, u"  --CDriveInterface::InitializeObjectTreeV20 03", "bResult: %d", result);
  return 1;
}

// Each peripheral is taken off the old host, marked detached and added to the new one under the
// same port number. The reference in port 0 changes last, after the server calls have succeeded,
// so a return of 0 leaves the model naming the old host. Ports handled before a failure stay moved
// in the server.
int CDriveInterface::ReassignObjectTree(int nNewHostSchemaInstance, int nModuleType) {
  const int newHost = nNewHostSchemaInstance;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // A tree moved under no host has no host to carry its name; binding the name to "no host" would fail and
  // leave the tree under the host it just left.
  auto bindTempPath = [&]() {
    if (newHost == 0) return true;
    CComBSTR path(m_csTempFileName);
    // FindExistingObjectTree searches by this name and path kind, so the name has to follow the
    // working tree to its new host.
    const HRESULT hr = m_pIQXDriveSchemaManager->SetPath(newHost, kTempPathKind, path);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::ReassignObjectTree 01", "ERROR: calling SetPath: %08X Host: %d", hr,
                 newHost);
      return false;
    }
    return true;
  };
  // For this product type no peripherals are moved; only the name and the host reference change.
  if (IsProductType125()) {
    if (nModuleType == kTreeWorking && !bindTempPath()) return 0;
    SetPortSchemaInstance(0, newHost, nModuleType);
    return 1;
  }

  const int oldHost = GetHostSchemaInstance(nModuleType);
  TRACE_DUMP(2, u"  --CDriveInterface::ReassignObjectTree 02", "nHostSchemaInstance: %d nNewHostSchemaInstance: %d",
             oldHost, newHost);
  CComBSTR empty(u"");
  // Port 0 is the host itself, so the peripherals start at 1.
  for (int port = 1; port < kModelPortCount; ++port) {
    const int instance = GetPortSchemaInstance(port, nModuleType);
    if (instance == 0) continue;
    // With no old host there is nothing to remove the peripheral from, and it goes straight to the
    // new one.
    if (oldHost != 0) {
      HRESULT hr = m_pIQXDriveSchemaManager->RemoveAdapterPort(oldHost, port);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::ReassignObjectTree 03",
                   "ERROR: Call to RemoveAdapterPort Failed: %08X Port: %d", hr, port);
        return 0;
      }
      LONG status = 0;
      hr = m_pIQXDriveSchemaManager->SetGenericData(instance, kObjectTreesGenericDetached, empty, 0, &status);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::ReassignObjectTree 04",
                   "ERROR: Call to SetGenericData Failed: %08X Port: %d", hr, port);
        return 0;
      }
    }
    // With new host 0 the peripheral stays detached. For example, instance 52 in port 3 moved from
    // host 40 to 0 is removed from 40 and marked, and the model's port 3 still holds 52, so a
    // later call can put it under another host.
    if (newHost != 0) {
      LONG value = 0;
      const HRESULT hr = m_pIQXDriveSchemaManager->AddAdapterPort(newHost, port, instance, &value);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::ReassignObjectTree 05",
                   "ERROR: Call to AddAdapterPort Failed: %08X Port: %d", hr, port);
        return 0;
      }
    }
  }
  if (nModuleType == kTreeWorking && !bindTempPath()) return 0;
  SetPortSchemaInstance(0, newHost, nModuleType);
  UpdateADCCapabilities();
  TRACE_DUMP(3, u"  --CDriveInterface::ReassignObjectTree 06", "Call to ReassignObjectTree() Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, u"  --CDriveInterface::ReassignObjectTree 07", "Port: %d SI: %d", port,
               GetPortSchemaInstance(port, nModuleType));
  return 1;
}

// The result and *pbFound answer different questions: 1 with *pbFound 0 means that the search
// worked and no tree exists, while 0 means that a step failed.
int CDriveInterface::FindExistingObjectTree(int* pbFound) {
  if (pbFound == nullptr) return 0;
  TRACE_DUMP(3, u"  --CDriveInterface::FindExistingObjectTree 01", "Enter FindExistingObjectTree");
  *pbFound = 0;
  // The tree was left under the name the working tree already holds; a name formed now from the clock would
  // never match it.
  if (m_csTempFileName.IsEmpty()) CreateTempFileNames();
  TRACE_DUMP(3, u"  --CDriveInterface::FindExistingObjectTree 02", "TempFile: %s", m_csTempFileName);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR name(m_csTempFileName);
  CComBSTR empty(u"");
  LONG host = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->FindSchemaInstance(name, empty, kTempPathKind, &host);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::FindExistingObjectTree 03", "ERROR: calling FindSchemaInstance(%s): %08X",
               m_csTempFileName, hr);
    return 0;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::FindExistingObjectTree 04", "Existing Host Schema Instance: %d",
             static_cast<int>(host));
  if (host == 0) return 1;
  if (!UpdatePortSchemaList(host, 0, kTreeWorking)) return 0;
  // Later calls reach the host through port 0, so a list filled without it is treated as a failure
  // and not as a found tree.
  const int portZero = GetPortSchemaInstance(0, kTreeWorking);
  if (portZero == 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::FindExistingObjectTree 05", "ERROR: Invalid port 0 schema instance: %d",
               portZero);
    return 0;
  }
  *pbFound = 1;
  // *pbFound is already 1 here, so a result of 0 together with it means that the tree was taken
  // over but its notifications did not restart.
  return RestartNotifications();
}
