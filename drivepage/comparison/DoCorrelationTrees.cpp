// The drive path and the two trees of a comparison: the path from the module or browsed for, the online tree
// read from the drive at that path, and the cache tree cloned from the working tree.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;

namespace {

// Finds the drive path for a comparison and loads its two trees, leaving the results in members of
// the dialog. GetValidSollenthPath hands a path back without setting m_strSollenthPath;
// LoadOnlineTree reads that member, so it has to be filled first. LoadOnlineTree turns the path
// into a schema instance, has the module load its online tree from it and keeps the drive's and
// the port's instances. LoadOfflineTree clones the working tree and keeps the matching pair for
// the cache.
constexpr const WCHAR* kTagPath = u"  --CDoCorrelationDlg::GetValidSollenthPath 01";
constexpr const WCHAR* kTagOnline = u"  --CDoCorrelationDlg::LoadOnlineTree 01";
constexpr const WCHAR* kTagOffline = u"  --CDoCorrelationDlg::LoadOfflineTree 01";

}  // namespace

BOOL CDoCorrelationDlg::StoreCacheModuleText(const CString& path) {
  BSTR text = path.AllocSysString();
  // The path is stored under kTextModuleText even when it was read from kTextDirectCommPath.
  // GetValidSollenthPath ignores the result: a failed store is traced and the path is used all the
  // same.
  const HRESULT hr = m_pIDriveModule->SetModuleTextAttribute(kModuleCache, kTextModuleText, text);
  SysFreeString(text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPath, "ERROR: Call to SetModuleTextAttribute(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kTextModuleText), static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

BOOL CDoCorrelationDlg::GetValidSollenthPath(CString& path, BOOL browse) {
  // A failed read and an empty stored path both fall through to the browser; just the failure is
  // traced. With browse TRUE the stored path is not looked at, as LoadOnlineTree needs when that
  // path has failed.
  if (!browse) {
    const int attribute = m_bOnlineCorrelation ? kTextDirectCommPath : kTextModuleText;
    BSTR text = nullptr;
    const HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(kModuleWorking, attribute, 0, &text);
    // The text is copied before the BSTR is freed. SysFreeString accepts null, so a failed read
    // needs no branch of its own.
    const CString stored = SUCCEEDED(hr) && text != nullptr ? CString(text) : CString();
    SysFreeString(text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagPath, "ERROR: Call to GetModuleTextAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
                 attribute, static_cast<unsigned>(hr));
    } else if (!stored.IsEmpty()) {
      path = stored;
      // This flag lets LoadOnlineTree offer the browser after a failed attempt. A browsed path
      // does not set it.
      m_bPathFromModule = TRUE;
      StoreCacheModuleText(path);
      return TRUE;
    }
  }

  // A stop ends the search before the browser is created. It counts as the user's cancel and
  // leaves no failure text.
  if (StopRequested()) {
    m_bUserCancelled = TRUE;
    return FALSE;
  }
  CComPtr<IQXDrivePathBrowser> browser;
  HRESULT hr = browser.CoCreateInstance(CLSID_QXDrivePathBrowser);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPath, "ERROR: calling CoCreateInstance: %08X", static_cast<unsigned>(hr));
    m_strFailureText = LoadResourceText(kMsgBrowserNotCreated);
    return FALSE;
  }
  // The string goes in by address and may come back replaced, so whatever the pointer holds after
  // the call is copied and then freed here.
  BSTR chosen = SysAllocString(u"");
  BSTR second = nullptr;
  LONG detail = S_OK;
  hr = InLongCOMOperation(this, [&] {
    return browser->GetCompletePathToTargetHWND(static_cast<LONG>(reinterpret_cast<intptr_t>(m_hPageWnd)), &chosen,
                                                &second, &detail, 1, 1);
  });
  browser.Release();
  const CString browsed = chosen != nullptr ? CString(chosen) : CString();
  SysFreeString(chosen);
  SysFreeString(second);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPath, "ERROR: calling GetCompletePathToTargetHWND: %08X", static_cast<unsigned>(hr));
    // E_FAIL alone is not read as a cancel: the detail must be E_INVALIDARG or E_FAIL as well.
    // E_FAIL with a detail of S_OK, for example, gives kMsgBrowserFailed.
    const bool cancelled = hr == E_FAIL && (detail == E_INVALIDARG || detail == E_FAIL);
    m_strFailureText = LoadResourceText(cancelled ? kMsgBrowserCancelled : kMsgBrowserFailed);
    return FALSE;
  }
  if (browsed.IsEmpty()) {
    TRACE_DUMP(1, kTagPath, "ERROR: No Sollenth Path specified");
    m_bUserCancelled = TRUE;
    m_strFailureText = LoadResourceText(kMsgNoDrivePath);
    return FALSE;
  }
  path = browsed;
  StoreCacheModuleText(path);
  return TRUE;
}

HRESULT CDoCorrelationDlg::CreateOnlineInstance(LONG window, LONG* si) {
  // Both strings are owned here and freed whatever the call returns. The instance is zeroed before
  // the call so that a retry does not start from the value of the first attempt.
  BSTR source = m_strSollenthPath.AllocSysString();
  BSTR aux = SysAllocString(u"");
  LONG unused = 0;
  *si = 0;
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->CreateSchemaInstance(drivedb_codes::kCreateFromDrivePath, source, &aux,
                                                          drivedb_codes::kModeDrivePath2, si, &unused, window);
  });
  SysFreeString(source);
  SysFreeString(aux);
  return hr;
}

BOOL CDoCorrelationDlg::LoadOnlineTree() {
  m_strFailureText.Empty();
  LONG si = 0;
  HRESULT hr = CreateOnlineInstance(static_cast<LONG>(reinterpret_cast<intptr_t>(m_hPageWnd)), &si);
  // There is one retry at most, and none for a path that did not come from the module. If the
  // second attempt fails too, the report below names the browsed path, since m_strSollenthPath has
  // been replaced by then.
  if (FAILED(hr) && m_bPathFromModule) {
    // The stored path may be stale: the user browses once, and the browsed path is used without a window.
    CString browsed;
    if (!GetValidSollenthPath(browsed, TRUE)) return FALSE;
    m_strSollenthPath = browsed;
    hr = CreateOnlineInstance(0, &si);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagOnline, "ERROR: calling CreateSchemaInstance(%d %d): %08X Path: |%s|", 3, 2,
               static_cast<unsigned>(hr), m_strSollenthPath.GetString());
    m_strFailureText = LoadResourceText(OnlineInstanceFailure(hr));
    return FALSE;
  }
  LONG faulted = 0;
  hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, drivedb_codes::kDevFlagFaultAtLoad, &faulted);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagOnline, "ERROR: calling GetDeviceAttributeFlag(%d): %08X SI: %d", 3, static_cast<unsigned>(hr),
               static_cast<int>(si));
    m_strFailureText = LoadResourceText(kMsgDriveStateUnreadable);
    return FALSE;
  }
  // The member is set before the refusal is reported, so it still tells the reason after FALSE is
  // returned.
  m_bStatusBit17 = faulted != 0 ? TRUE : FALSE;
  if (m_bStatusBit17) {
    m_strFailureText = LoadResourceText(kMsgDriveRefusesLoad);
    return FALSE;
  }
  hr = m_pIDriveModule->LoadObjectTree(kLoadOnlineTree, static_cast<int>(si), 0);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagOnline, "ERROR: Call to LoadObjectTree(%d): %08X", static_cast<int>(kLoadOnlineTree),
               static_cast<unsigned>(hr));
    m_strFailureText = OnlineTreeFailureText(m_pIQXDriveSchemaManager, si);
    return FALSE;
  }
  // A successful load is not taken as proof of a drive: the instance is read back from the online
  // module, and 0 means there is none. This value, not si, is kept in m_nOnlineSI.
  int onlineDrive = 0;
  if (FAILED(m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrDriveSchemaInstance, 0, &onlineDrive))) {
    m_strFailureText = LoadResourceText(kMsgOnlineDriveUnreadable);
    return FALSE;
  }
  if (onlineDrive == 0) {
    TRACE_DUMP(1, kTagOnline, "ERROR: No host schema object found: %d", onlineDrive);
    m_strFailureText = LoadResourceText(kMsgNoOnlineDrive);
    return FALSE;
  }
  m_nOnlineSI = onlineDrive;
  int commPort = -1;
  int commPortSI = 0;
  // The first call yields the port number that the second uses as its index. The || stops at a
  // failed first call, so the initial -1 is not passed on as a port.
  if (FAILED(m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrConnectedCommPort, 0, &commPort)) ||
      FAILED(m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, commPort, &commPortSI))) {
    m_strFailureText = LoadResourceText(kMsgOnlineCommPortUnreadable);
    return FALSE;
  }
  m_nOnlineCommPortSI = commPortSI;
  return TRUE;
}

BOOL CDoCorrelationDlg::LoadOfflineTree() {
  // A flag that cannot be read fails the load, but a flag that reads as not set ends it with TRUE
  // and m_nCacheSI untouched. TRUE alone therefore does not prove that a cache tree exists.
  if (!DriveModuleFlag(kModuleWorking, kFlagRevisionValid, 0, 0, m_bRevisionValid) ||
      !DriveModuleFlag(kModuleWorking, kFlagConfigCodeValid, 0, 0, m_bConfigCodeValid) ||
      !DriveModuleFlag(kModuleWorking, kFlagNetworkPortDevice, 0, 0, m_bHasNetworkPortDevice))
    return FALSE;
  // A working tree that is not complete is not cloned: the run goes on without a cache tree.
  if (!m_bRevisionValid || !m_bConfigCodeValid || !m_bHasNetworkPortDevice) return TRUE;
  int cacheDrive = 0;
  if (!DriveModuleCommand(kModuleWorking, kCmdCloneWorkingToCache, 0, 0, &cacheDrive)) return FALSE;
  TRACE_DUMP(3, kTagOffline, "Host Schema Instance: %d", cacheDrive);
  // An instance of 0 is accepted just where m_bUsesConnectedCommModule is set; m_nCacheSI then
  // becomes 0 and the port look-up still runs.
  if (cacheDrive == 0 && !m_bUsesConnectedCommModule) {
    TRACE_DUMP(1, kTagOffline, "Invalid Host Schema Instance: %d", cacheDrive);
    return FALSE;
  }
  m_nCacheSI = cacheDrive;
  int commPort = -1;
  int commPortSI = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrConnectedCommPort, 0, &commPort);
  if (SUCCEEDED(hr)) hr = m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrPortSchemaInstance, commPort, &commPortSI);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagOffline, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kAttrConnectedCommPort), static_cast<unsigned>(hr));
    return FALSE;
  }
  m_nCacheCommPortSI = commPortSI;
  return TRUE;
}
