// A copy of the working tree in new instances of the server, handed to the caller or installed as the cache.
// A copy that fails leaves nothing behind in the server: no tree and no caller would ever delete it.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

// Copies the working tree inside the server: first the host, then each occupied port, attached to
// the host copy if there is one, and last the configuration objects. Each new instance is noted in
// copies, indexed by port with the host at 0, so that the fail path can hand them to
// DeleteClonedInstances and return 0. Only a complete copy replaces the cache, and only when
// bInstallAsCache is 1; the cache members then take over the new instance numbers and the working
// tree's codes. Without a working host the call can still succeed, and the returned host instance
// is 0.
int CDriveInterface::CloneObjectTree(int* pnNewHostSchemaInstance, int bInstallAsCache) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CloneObjectTree 01";
  if (pnNewHostSchemaInstance == nullptr) return 0;
  *pnNewHostSchemaInstance = 0;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  int copies[kModelPortCount] = {};
  // Captures copies by reference, so it deletes whatever has been created by the time it is
  // called; slots still 0 are skipped.
  auto fail = [&]() {
    DeleteClonedInstances(copies[0], copies);
    return 0;
  };
  auto keyOf = [&](int nSchemaInstance, CString& csKey, const char* pszMissing) {
    CComBSTR key;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(nSchemaInstance, &key);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceDefinition: %08X SI: %d", hr, nSchemaInstance);
      return false;
    }
    if (key.Length() == 0) {
      TRACE_DUMP(1, kTag, pszMissing, nSchemaInstance);
      return false;
    }
    csKey = CString(key.m_str, static_cast<int>(key.Length()));
    return true;
  };

  const int host = GetHostSchemaInstance(kTreeWorking);
  if (host > 0) {
    CString key;
    if (!keyOf(host, key, "ERROR: No Device Definition for existing Host Device: %d")) return fail();
    CComBSTR aux(u"");
    LONG copy = 0;
    LONG value = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->CreateSchemaInstance(1, CComBSTR(key), &aux, 0, &copy, &value, 0);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling CreateSchemaInstance: %08X", hr);
      return fail();
    }
    // Noted before the data is moved: if MoveFNKData fails, the new instance is already known to
    // the cleanup.
    copies[0] = copy;
    TRACE_DUMP(2, kTag, "Host Schema Instance: %d", copies[0]);
    if (!MoveFNKData(host, copies[0])) return fail();
  }

  if (m_bUsesConnectedCommModule)
    for (int port = 0; port < kModelPortCount; ++port) SetPortName(kTreeCache, port, m_csPortName[port]);

  for (int port = 1; port < kModelPortCount; ++port) {
    const int instance = GetPortSchemaInstance(port, kTreeWorking);
    if (instance == 0) continue;
    CString key;
    if (!keyOf(instance, key, "ERROR: No Device Definition for existing Port Device: %d")) return fail();
    LONG copy = 0;
    LONG value = 0;
    HRESULT hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, CComBSTR(key), CComBSTR(u""), 0, copies[0], &copy,
                                                              &value);
    });
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling CreateSchemaInstanceV2: %08X Port: %d", hr, port);
      return fail();
    }
    copies[port] = copy;
    if (!MoveFNKData(instance, copy)) return fail();
    TRACE_DUMP(2, kTag, "Port Schema Instance: %d", static_cast<int>(copy));
    // Until AddAdapterPort succeeds the port copy does not belong to the host copy, and deleting
    // the host would not remove it; DeleteClonedInstances checks for this case.
    if (copies[0] > 0) {
      hr = m_pIQXDriveSchemaManager->AddAdapterPort(copies[0], port, copy, &value);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: calling AddAdapterPort: %08X Port: %d", hr, port);
        return fail();
      }
    }
  }

  // Runs from 0, unlike the loop above, so slot 0 goes through the transfer as well. It waits
  // until the copies exist because it needs both instance numbers of a pair.
  for (int port = 0; port < kModelPortCount; ++port) {
    const int instance = GetPortSchemaInstance(port, kTreeWorking);
    if (instance != 0 && !TransferConfigObject(instance, copies[port], kTag)) return fail();
  }

  if (bInstallAsCache == 1) {
    // The old cache tree is deleted only now, so a failure while copying leaves its instances in
    // place. This is the last step that can end in the fail path; what follows only fills the
    // cache side.
    if (!DeleteCacheObjectTree()) return fail();
    m_nCacheDeviceBrandCode = m_nDeviceBrandCode;
    m_nCacheDeviceLanguageCode = m_nDeviceLanguageCode;
    m_nCacheDeviceFamilyCode = m_nDeviceFamilyCode;
    m_nCacheDeviceConfigCode = m_nDeviceConfigCode;
    m_nCacheDeviceRatingCode = m_nDeviceRatingCode;
    m_nCacheDeviceRatingOptions = m_nDeviceRatingOptions;
    m_nCacheDeviceFWMajorRev = m_nDeviceFWMajorRev;
    m_nCacheDeviceFWMinorRev = m_nDeviceFWMinorRev;
    m_nCacheConnectedCommModuleFamilyCode = m_nConnectedCommModuleFamilyCode;
    m_nCacheConnectedCommModuleConfigCode = m_nConnectedCommModuleConfigCode;
    m_nCacheConnectedCommModulePort = m_nConnectedCommModulePort;
    m_nCacheConnectedCommModuleMajorRev = m_nConnectedCommModuleMajorRev;
    m_nCacheConnectedCommModuleMinorRev = m_nConnectedCommModuleMinorRev;
    SetModified(0, kTreeCache);
    for (int port = 0; port < kModelPortCount; ++port) {
      m_nCachePortSchemaInstance[port] = copies[port];
      // Remembers by instance number which copy came from a port whose stored data was not loaded:
      // if that port's copy is 57 the entry is 57, otherwise 0.
      m_nCacheCopyOfNotLoadedPort[port] = m_bPortStoredDataNotLoaded[port] ? copies[port] : 0;
      CcvInfo record;
      if (GetPortCcvInfo(port, record, kTreeWorking)) SetPortCcvInfo(port, record, kTreeCache);
    }
    CopyWorkingPortTextsToCache();
    CopyWorkingPasswordsToCache();
    CopyStoredDefinitionsToCache();
    CopyWorkingConfigObjectsToCache();
  }
  *pnNewHostSchemaInstance = copies[0];
  return 1;
}

// Undoes a partial clone. pnPortInstances is indexed by port and needs kModelPortCount entries;
// slot 0 is not read, as the host comes in separately.
void CDriveInterface::DeleteClonedInstances(int nHostSchemaInstance, const int* pnPortInstances) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CloneObjectTree 02";
  if (nHostSchemaInstance > 0) {
    // The host takes the ports attached to it along; a port copy not attached yet is deleted on its own.
    LONG attached = 0;
    for (int port = 1; port < kModelPortCount; ++port) {
      const int copy = pnPortInstances[port];
      if (copy <= 0) continue;
      // The host copy must still exist for this question, so the ports come before it. With host
      // copy 40, port copy 51 attached and 52 not, 52 is deleted here and 51 goes with 40. A
      // failed query counts as not attached.
      if (FAILED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(nHostSchemaInstance, port, &attached)) ||
          attached != copy)
        DeleteInstanceInServer(copy, kTag);
    }
    DeleteInstanceInServer(nHostSchemaInstance, kTag);
    return;
  }
  // With no host copy nothing takes the ports along, so they are deleted one by one.
  for (int port = 1; port < kModelPortCount; ++port)
    if (pnPortInstances[port] > 0) DeleteInstanceInServer(pnPortInstances[port], kTag);
}
