// The drive's path, its online tree, its identity readers and the checks of its connected communication module.
#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "drivedb/DriveDbIds.h"
#include "drivedb/DriveDbTools.h"
#include "services/DriveModuleCodes.h"
#include "sync/SyncToDriveButton.h"
#include "sync/SyncToDriveTrace.h"


namespace {

// Ids handed to SetFailureMessage. 8008 means the communication module's identity could not be
// read, while 8011 means it was read and is another module; the two must stay apart because the
// user is told different things.
constexpr UINT kLocateCacheReadFailed = 8003, kLocateCommModuleUnreadable = 8008, kLocateCommModuleDiffers = 8011;
constexpr UINT kLocateBrowserFailed = 8284, kLocateBrowserCancelled = 8285, kLocateBrowserNotCreated = 8286,
               kLocateNoDrivePath = 8287;
constexpr LONG kLocateFlagRefusesSync = 3;
// The port scans below run from 1 to 14 inclusive, which leaves 0 free to mean that no port was
// found.
constexpr int kLocateFirstPort = 1, kLocateLastPort = 14, kLocateMultiDrivePort = 5;

}  // namespace

// The shared body of the attribute readers below. A missing schema manager takes the same path as
// a failed call: it becomes E_POINTER, is traced, and comes back as -1, so callers must test for
// -1 before comparing codes.
int CSyncToDriveButton::ReadDeviceAttribute(int si, LONG attribute, const WCHAR* reader) {
  LONG value = -1;
  const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                         ? m_pIQXDriveSchemaManager->GetDeviceAttribute(si, attribute, &value)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(reader, 1), "ERROR: calling GetDeviceAttribute(%d): %08X SI: %d", static_cast<int>(attribute),
               sync_trace::Hex(hr), si);
    return -1;
  }
  return static_cast<int>(value);
}

// Each reader passes its own name along, so the trace shows which attribute was asked for and not
// just the shared helper.
int CSyncToDriveButton::GetFamilyCode(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrFamilyCode, u"GetFamilyCode");
}
int CSyncToDriveButton::GetLanguageCode(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrLanguage, u"GetLanguageCode");
}
int CSyncToDriveButton::GetConfigCode(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrConfigCode, u"GetConfigCode");
}
int CSyncToDriveButton::GetBrandCode(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrBrandCode, u"GetBrandCode");
}
int CSyncToDriveButton::GetMajorRev(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrMajorRevision, u"GetMajorRev");
}
int CSyncToDriveButton::GetMinorRev(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrMinorRevision, u"GetMinorRev");
}
int CSyncToDriveButton::GetRatingCode(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrRatingCode, u"GetRatingCode");
}
int CSyncToDriveButton::GetRatingOptions(int si) {
  return ReadDeviceAttribute(si, drivedb_codes::kDevAttrRatingOptions, u"GetRatingOptions");
}

// Tries the module's stored path first and falls back to the path browser. `path` is written just
// before a TRUE return, so after a failure the caller still holds its earlier text.
BOOL CSyncToDriveButton::GetValidSollenthPath(CString& path, BOOL browse) {
  constexpr const WCHAR* kMethod = u"GetValidSollenthPath";
  if (!browse && m_spIDriveModule != nullptr) {
    BSTR text = nullptr;
    const HRESULT hr =
        m_spIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextModuleText, 0, &text);
    const CString stored = SUCCEEDED(hr) && text != nullptr ? CString(text) : CString();
    SysFreeString(text);
    // A failed read is traced but does not end the method: `stored` is empty then, as it is for a
    // module without a path, and the browser opens in both cases.
    if (FAILED(hr))
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kTextModuleText, sync_trace::Hex(hr));
    if (!stored.IsEmpty()) {
      path = stored;
      return TRUE;
    }
  }
  CComPtr<IQXDrivePathBrowser> browser;
  HRESULT hr = browser.CoCreateInstance(CLSID_QXDrivePathBrowser, nullptr, CLSCTX_ALL);
  // A creation that reports success but yields no object counts as a failure too, and is traced as
  // E_NOINTERFACE because `hr` itself would show no error.
  if (FAILED(hr) || browser == nullptr) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: calling CoCreateInstance: %08X", sync_trace::Hex(FAILED(hr) ? hr : E_NOINTERFACE));
    SetFailureMessage(kLocateBrowserNotCreated);
    return FALSE;
  }
  // `chosen` goes in as an allocated empty string and is passed by address, so the browser may
  // replace it. Whatever the pointer holds after the call is copied and then freed below, on
  // success and failure alike.
  BSTR chosen = SysAllocString(u"");
  BSTR second = nullptr;
  LONG detail = S_OK;
  {
    // The inner block limits the long operation to the browser call itself; it has ended before
    // the results are copied or a failure is set.
    LongCOMOperationScope bracket(m_pLongOperation);
    hr = browser->GetCompletePathToTargetHWND(WindowHandle(), &chosen, &second, &detail, 1, 1);
  }
  browser.Release();
  const CString browsed = chosen != nullptr ? CString(chosen) : CString();
  SysFreeString(chosen);
  SysFreeString(second);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: calling GetCompletePathToTargetHWND: %08X", sync_trace::Hex(hr));
    // The browser counts as cancelled only when the call gives E_FAIL and `detail` is E_INVALIDARG
    // or E_FAIL. E_FAIL with `detail` still S_OK, for example, gives 8284 instead of 8285.
    SetFailureMessage(hr == E_FAIL && (detail == E_INVALIDARG || detail == E_FAIL) ? kLocateBrowserCancelled
                                                                                    : kLocateBrowserFailed);
    return FALSE;
  }
  if (browsed.IsEmpty()) {
    // Said, not left silent: a module the browser finds no drive for (a multi-drive module of the Ethernet type
    // at its port address) ends here too, and the user must learn that nothing was synchronised.
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 5), "ERROR: No Sollenth Path specified");
    SetFailureMessage(kLocateNoDrivePath);
    return FALSE;
  }
  path = browsed;
  return TRUE;
}

// Creates a schema instance from the path, checks that the drive permits a synchronisation, loads
// the instance as the module's online tree and reads the host back. m_nOnlineHost changes only
// after the last check, so a failure leaves the earlier host there. No failure message is set
// here; the caller has to supply one.
BOOL CSyncToDriveButton::LoadOnlineTree(const CString& path, int kind) {
  constexpr const WCHAR* kMethod = u"LoadOnlineTree";
  if (m_pIQXDriveSchemaManager == nullptr || m_spIDriveModule == nullptr) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: no drive database objects bound");
    return FALSE;
  }
  // Kind 1 is the one that selects mode 1; any other value, 0 included, gives mode 2.
  const LONG mode = kind == 1 ? 1 : 2;
  LONG si = 0, existed = 0;
  HRESULT hr = S_OK;
  {
    BSTR source = path.AllocSysString();
    BSTR aux = SysAllocString(u"");
    LongCOMOperationScope bracket(m_pLongOperation);
    hr = m_pIQXDriveSchemaManager->CreateSchemaInstance(drivedb_codes::kCreateFromDrivePath, source, &aux, mode,
                                                        &si, &existed, WindowHandle());
    SysFreeString(source);
    SysFreeString(aux);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: calling CreateSchemaInstance(%d %d): %08X Path: |%s|",
               static_cast<int>(drivedb_codes::kCreateFromDrivePath), static_cast<int>(mode), sync_trace::Hex(hr),
               path.GetString());
    return FALSE;
  }
  LONG refused = 0;
  // Asked before LoadObjectTree, so a drive that refuses never replaces the module's online tree.
  hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, kLocateFlagRefusesSync, &refused);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: calling GetDeviceAttributeFlag(%d): %08X SI: %d",
               static_cast<int>(kLocateFlagRefusesSync), sync_trace::Hex(hr), static_cast<int>(si));
    return FALSE;
  }
  // Updated only once the flag has been read: a failure before this point leaves the answer of the
  // previous load. On a refusal, this member is what tells the caller that FALSE was not a read
  // error.
  m_bOnlineDeviceRefused = refused != 0;
  if (m_bOnlineDeviceRefused) return FALSE;
  hr = m_spIDriveModule->LoadObjectTree(drive_module::kLoadOnlineTree, static_cast<int>(si), 0);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to LoadObjectTree(%d): %08X", drive_module::kLoadOnlineTree,
               sync_trace::Hex(hr));
    return FALSE;
  }
  int host = 0;
  // The host is taken from the module's online tree rather than from `si`, so it is the instance
  // the module itself reports after loading.
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleOnline, drive_module::kAttrDriveSchemaInstance, 0,
                                            &host);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleOnline, drive_module::kAttrDriveSchemaInstance, sync_trace::Hex(hr));
    return FALSE;
  }
  // A successful read can still answer 0, which stands for no host and must not reach
  // m_nOnlineHost.
  if (host == 0) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: No host schema object found: %d", host);
    return FALSE;
  }
  m_nOnlineHost = host;
  return TRUE;
}

// Compares the cache tree's communication module with the given codes. The configuration is read
// only when the family already agrees, so a different family ends in 8011 without a second read.
// With m_bIsFennick set the answer is TRUE and the cache is not consulted.
BOOL CSyncToDriveButton::ConnectedCommModuleMatches(int family, int configuration) {
  constexpr const WCHAR* kMethod = u"ConnectedCommModuleMatches";
  if (m_bIsFennick) return TRUE;
  int cacheFamily = 0, cacheConfiguration = 0;
  HRESULT hr = m_spIDriveModule != nullptr
                   ? m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache,
                                                          drive_module::kAttrCommModuleFamilyCode, 0, &cacheFamily)
                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kAttrCommModuleFamilyCode, sync_trace::Hex(hr));
    SetFailureMessage(kLocateCommModuleUnreadable);
    return FALSE;
  }
  if (cacheFamily == family) {
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrCommModuleConfigCode, 0,
                                              &cacheConfiguration);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 drive_module::kModuleCache, drive_module::kAttrCommModuleConfigCode, sync_trace::Hex(hr));
      SetFailureMessage(kLocateCommModuleUnreadable);
      return FALSE;
    }
    if (cacheConfiguration == configuration) return TRUE;
  }
  SetFailureMessage(kLocateCommModuleDiffers);
  return FALSE;
}

// Looks for the module at `port`, then at ports 1 to 14, and only then for a free place to add it.
// Searching fully before placing matters: a module that has merely moved would otherwise be added
// a second time.
int CSyncToDriveButton::GetNewConnectedCommModulePort(int port, int family, int configuration, int host, int* add) {
  constexpr const WCHAR* kMethod = u"GetNewConnectedCommModulePort";
  // Cleared first, so the early returns and the found cases leave 0; just the two branches that
  // pick a free port set 1. `add` may be null.
  if (add != nullptr) *add = 0;
  if (m_bIsMultiDrive) return kLocateMultiDrivePort;
  if (m_pIQXDriveSchemaManager == nullptr) {
    SetFailureMessage(kLocateCacheReadFailed);
    return 0;
  }
  // The device at a port: its instance (0 none), and whether it is the module; FALSE when a read failed.
  auto readPort = [&](int at, LONG* si, bool* matches) -> BOOL {
    *matches = false;
    HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, at, si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", host, at, sync_trace::Hex(hr));
      SetFailureMessage(kLocateCacheReadFailed);
      return FALSE;
    }
    // An empty port is a successful read without a match, so the scan goes on; FALSE is kept for
    // failed reads, which end the search.
    if (*si <= 0) return TRUE;
    BSTR key = nullptr;
    hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(*si, &key);
    const CString definition = SUCCEEDED(hr) && key != nullptr ? CString(key) : CString();
    SysFreeString(key);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to GetDeviceDefinition(%d): %08X", static_cast<int>(*si), sync_trace::Hex(hr));
      SetFailureMessage(kLocateCommModuleUnreadable);
      return FALSE;
    }
    // A definition that does not parse counts as no match rather than as a failure. Family and
    // configuration must both agree; revision and other identity fields are not compared.
    DriveIdentityRecord identity{};
    *matches = ParseDriveIdentity(definition, &identity) == 1 && identity.nFamilyCode == family &&
               identity.nConfigCode == configuration;
    return TRUE;
  };
  LONG si = 0;
  bool matches = false;
  // The given port wins over the scan. If ports 2 and 4 both hold a matching module and `port` is
  // 4, the answer is 4, although the scan would have met 2 first.
  if (!readPort(port, &si, &matches)) return 0;
  if (matches) return port;
  for (int at = kLocateFirstPort; at <= kLocateLastPort; ++at) {
    if (!readPort(at, &si, &matches)) return 0;
    if (matches) return at;
  }
  // Not on the drive: added at its own port when that is free, else at the first free one.
  if (FAILED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, port, &si))) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", host, port, sync_trace::Hex(E_FAIL));
    SetFailureMessage(kLocateCacheReadFailed);
    return 0;
  }
  // The scan left `si` at port 14's instance, so the given port was read again just above; without
  // that, this test would judge the wrong port.
  if (si <= 0) {
    if (add != nullptr) *add = 1;
    return port;
  }
  // Takes the lowest free port. With `port` 3 occupied, 1 and 2 occupied and 4 free, the answer is
  // 4 with *add 1.
  for (int at = kLocateFirstPort; at <= kLocateLastPort; ++at) {
    LONG occupant = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, at, &occupant))) {
      SetFailureMessage(kLocateCacheReadFailed);
      return 0;
    }
    if (occupant <= 0) {
      if (add != nullptr) *add = 1;
      return at;
    }
  }
  // Reached when ports 1 to 14 are all occupied and none holds the module.
  return 0;
}
