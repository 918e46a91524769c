// The comparison thread's life: construction, start and set-up, the failure report, and the two ends of a run.
#include "comparison/DoCorrelationDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/ComparisonStart.h"
#include "comparison/ComparisonIds.h"
#include "comparison/CorrelateMsgDlg.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;

namespace {

// The number at the end of a tag tells apart the traces of one method, as in the two of OnCancel.
// DriveModuleFlag, DriveModuleCommand and ReadModuleLocation share kTagCall, so the numbers in
// their messages must show which call failed.
constexpr const WCHAR* kTagInit = u"  --CDoCorrelationDlg::InitInstance 01";
constexpr const WCHAR* kTagExit = u"  --CDoCorrelationDlg::ExitInstance 01";
constexpr const WCHAR* kTagSetup = u"  --CDoCorrelationDlg::SetupCorrelation 01";
constexpr const WCHAR* kTagCcv = u"  --CDoCorrelationDlg::UpdatePortCCVData 01";
constexpr const WCHAR* kTagOk = u"  --CDoCorrelationDlg::OnOK 01";
constexpr const WCHAR* kTagCancel1 = u"  --CDoCorrelationDlg::OnCancel 01";
constexpr const WCHAR* kTagCancel2 = u"  --CDoCorrelationDlg::OnCancel 02";
constexpr const WCHAR* kTagCall = u"  --CDoCorrelationDlg::Call 01";

}  // namespace

// Runs on the starter's thread, so it takes Global Interface Table cookies instead of interface
// pointers; SetupCorrelation turns them into pointers that are valid on the new thread. No COM
// call belongs here.
CDoCorrelationDlg::CDoCorrelationDlg(CWnd* page, BOOL onlineCorrelation, const CString& sollenthPath,
                                     DWORD schemaManagerCookie, DWORD driveModuleCookie, int mode, int port)
    : m_pPage(page),
      m_hPageWnd(page != nullptr ? page->GetSafeHwnd() : nullptr),
      m_bOnlineCorrelation(onlineCorrelation),
      m_strSollenthPath(sollenthPath),
      m_dwSchemaManagerCookie(schemaManagerCookie),
      m_dwDriveModuleCookie(driveModuleCookie),
      m_nMode(mode),
      m_nPort(port),
      m_pRunControl(std::make_shared<CCorrelationRunControl>()) {
  // 1 means "differs": a port whose flag is never read, or whose read fails, counts as different
  // instead of equal.
  m_nPortCcvDifferences.fill(1);
  // Each record carries its own index. The loop variable hides the parameter of the same name,
  // which m_nPort has already taken.
  for (int port = 0; port < kCorrelationPortCount; ++port) m_PortInfo[port].m_nPort = port;
}

CDoCorrelationDlg::~CDoCorrelationDlg() = default;

// The whole run happens inside this call. Returning FALSE keeps the thread out of its message loop
// and sends it straight to ExitInstance. The result of SetupCorrelation is not needed, since the
// outcome is reported through the model's comparison state.
BOOL CDoCorrelationDlg::InitInstance() {
  TRACE_DUMP(3, kTagInit, "Entered InitInstance().");
  // S_FALSE (COM already initialised on this thread) counts as success and must be balanced as
  // well. A failed call must not be, so the outcome is kept for ExitInstance.
  m_bComInitialized = SUCCEEDED(CoInitialize(nullptr));
  SetupCorrelation();
  TRACE_DUMP(3, kTagInit, "Done with InitInstance().");
  return FALSE;
}

int CDoCorrelationDlg::ExitInstance() {
  TRACE_DUMP(3, kTagExit, "Entered ExitInstance().");
  // Takes back the mark SetupCorrelation sets, however the run ended. The pointer is null when
  // set-up failed before fetching it, and the call has to come before the release below.
  if (m_pIQXDriveSchemaManager != nullptr) correlation_records::MarkComparisonRunning(m_pIQXDriveSchemaManager, 0);
  // The pointers are released by hand because the members' own destructors run only when the
  // object is deleted, after CoUninitialize has closed COM for this thread.
  m_pGlobalInterfaceTable.Release();
  m_pIDriveModule.Release();
  m_pIQXDriveSchemaManager.Release();
  m_pIQXDriveParameter.Release();
  m_pIQXDriveVirtualParameter.Release();
  if (m_bComInitialized) CoUninitialize();
  m_bComInitialized = FALSE;
  TRACE_DUMP(3, kTagExit, "Done with ExitInstance().");
  return 0;
}

// Gets the interfaces, reads the first facts, then runs Process and one of the two ends. FALSE
// means set-up broke off before the comparison; TRUE means OnOK or OnCancel was reached, so a
// cancelled run returns TRUE too.
BOOL CDoCorrelationDlg::SetupCorrelation() {
  HRESULT hr = S_OK;
  if (m_pGlobalInterfaceTable == nullptr) {
    hr = m_pGlobalInterfaceTable.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagSetup, "ERROR: creating the Global Interface Table: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  // The table hands out a pointer usable in this thread's apartment; the page's own pointer could
  // not simply be used here.
  hr = m_pGlobalInterfaceTable->GetInterfaceFromGlobal(m_dwSchemaManagerCookie, IID_IQXDriveSchemaManager,
                                                       reinterpret_cast<void**>(&m_pIQXDriveSchemaManager));
  if (FAILED(hr) || m_pIQXDriveSchemaManager == nullptr) {
    TRACE_DUMP(1, kTagSetup, "ERROR: no IQXDriveSchemaManager in the Global Interface Table: %08X ",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  hr = m_pGlobalInterfaceTable->GetInterfaceFromGlobal(m_dwDriveModuleCookie, IID_IDriveModule,
                                                       reinterpret_cast<void**>(&m_pIDriveModule));
  if (FAILED(hr) || m_pIDriveModule == nullptr) {
    TRACE_DUMP(1, kTagSetup, "ERROR: no IDriveModule in the Global Interface Table: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // From here on the model can be told that the run ended, so that the page stops polling.
  if (m_pIQXDriveParameter == nullptr) {
    hr = m_pIQXDriveParameter.CoCreateInstance(CLSID_QXDriveParameter);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagSetup, "ERROR: creating IQXDriveParameter: %08X ", static_cast<unsigned>(hr));
      // No tree has been loaded yet, so there is nothing for OnCancel to delete and storing the
      // state is enough.
      StoreState(kCorrelationStopped);
      return FALSE;
    }
  }
  if (m_pIQXDriveVirtualParameter == nullptr) {
    hr = m_pIQXDriveVirtualParameter.CoCreateInstance(CLSID_QXDriveVirtualParameter);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagSetup, "ERROR: creating IQXDriveVirtualParameter: %08X ", static_cast<unsigned>(hr));
      StoreState(kCorrelationStopped);
      return FALSE;
    }
  }
  correlation_records::MarkComparisonRunning(m_pIQXDriveSchemaManager, 1);
  int ignored = 0;
  m_pIDriveModule->DoCommand(kModuleWorking, kCmdStoreOption, 0, 0, &ignored);

  // A failed read is only traced and leaves m_bRatingCodedDrive at its initial FALSE; the run goes
  // on.
  DriveModuleFlag(kModuleWorking, kFlagPortRatingCoded, 0, 0, m_bRatingCodedDrive);
  int productCode = 0;
  hr = m_pIDriveModule->GetModuleAttribute(kModuleWorking, kAttrHostProductCode, 0, &productCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagSetup, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kAttrHostProductCode), static_cast<unsigned>(hr));
    // An unreadable product code does not stop the run: the list is then asked about code 0.
    productCode = 0;
  }
  m_bListedProductCode = correlation_records::IsListedProductCode(productCode) ? TRUE : FALSE;

  // A stop requested during set-up skips Process altogether. Exactly one of the two ends runs, and
  // both rely on m_pIDriveModule, which is known to be set here.
  if (!StopRequested() && Process()) OnOK();
  else OnCancel();
  return TRUE;
}

// Shows the reason a phase left in m_strFailureText, or a general text if there is none. After a
// cancel by the user no box appears, but the run is still marked as not succeeded. The constant
// FALSE lets a caller return this call directly.
BOOL CDoCorrelationDlg::ReportFailure() {
  if (!m_bUserCancelled) {
    const CString text = m_strFailureText.IsEmpty() ? LoadResourceText(kMsgFailureUnknown) : m_strFailureText;
    PageMessageBox(text, LoadResourceText(kMsgFailureCaption), MB_OK | MB_ICONEXCLAMATION);
  }
  m_bSucceeded = FALSE;
  return FALSE;
}

BOOL CDoCorrelationDlg::StopRequested() const {
  if (m_pRunControl->StopRequested()) return TRUE;
  MSG quit;
  // PM_NOREMOVE leaves the WM_QUIT in the queue, so later checks and the enclosing message loops
  // still find it.
  return PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) ? TRUE : FALSE;
}

int CDoCorrelationDlg::PageMessageBox(const CString& text, const CString& caption, UINT type) {
  if (StopRequested()) return IDCANCEL;
  return MessageBoxW(m_hPageWnd, text, caption, type);
}

// Records how one port's values in the cache tree compare with the drive's. A failed call leaves
// the port's entry as it was, which is the constructor's 1 if nothing has been stored since.
BOOL CDoCorrelationDlg::UpdatePortCCVData(int port) {
  if (port < 0 || port >= kCorrelationPortCount) {
    TRACE_DUMP(1, kTagCcv, "ERROR: port %d outside the drive's ports", port);
    return FALSE;
  }
  LONG bits = 1;
  const HRESULT hr = m_pIDriveModule->GetModuleAttributeFlag(kModuleCache, kFlagPortCcvDiffersWithIdentity,
                                                             kModuleOnline, port, &bits);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagCcv, "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kFlagPortCcvDiffersWithIdentity), static_cast<unsigned>(hr));
    return FALSE;
  }
  // The run-wide flag is only raised here, never cleared, so it gathers the result over several
  // ports. Bits of 4 for one port and 0 for the next store 4 and 0 and leave the flag TRUE.
  if (bits != 0) m_bCcvDifferences = TRUE;
  m_nPortCcvDifferences[port] = static_cast<int>(bits);
  return TRUE;
}

// Ends a run that went through: marks the cache tree, takes it into the working tree, commits as
// the online or offline case needs, deletes the cache tree and stores the state. The order
// matters, because the takeover needs the cache tree and the page, polling the state, should see
// the end only when the work is done. Unlike OnCancel, it does not delete the online tree.
void CDoCorrelationDlg::OnOK() {
  // Stays 0 when the call fails, which leaves out CompositeModuleCommit below.
  LONG adcSupported = 0;
  HRESULT hr = m_pIDriveModule->ADCSupportedTxq(&adcSupported);
  if (FAILED(hr)) TRACE_DUMP(1, kTagOk, "ERROR: Call to ADCSupportedTxq: %08X", static_cast<unsigned>(hr));
  BOOL taken = TRUE;
  // Without a cache tree there is nothing to take over; taken stays TRUE and the run ends as
  // completed.
  if (m_nCacheSI != 0) {
    if (m_bHostConfigChanged) DriveModuleCommand(kModuleCache, kCmdMarkHostConfigChanged, 1, 0);
    if (m_bCommModuleConfigChanged) DriveModuleCommand(kModuleCache, kCmdMarkCommModuleConfigChanged, 1, 0);
    if (m_bStaticAssemblyDifferences || m_bStaticAssemblyChanged) DriveModuleCommand(kModuleCache, kCmdSetHostFlag, 1, 0);
    // A takeover the model refused (it says why) leaves the project as it was: the run did not go through.
    taken = DriveModuleCommand(kModuleWorking, kCmdCommitCacheToWorking, m_bRevisionChanged, m_bRatingChanged);
    // Needs both the takeover and a run that ReportFailure has not marked as failed.
    if (taken && m_bSucceeded) DriveModuleCommand(kModuleWorking, kCmdAcceptCacheModuleText, 0, 0);
  }
  // Static assembly differences that were merely found count here just like changes that were
  // made.
  const BOOL configChanged = m_bHostConfigChanged || m_bCommModuleConfigChanged || m_bStaticAssemblyDifferences ||
                             m_bStaticAssemblyChanged;
  if (m_bOnlineCorrelation) {
    if (m_bPeripheralsAdded || m_bDriveConfigChanged || m_bCommPortChanged || m_bRevisionChanged || configChanged) {
      m_pIDriveModule->SetAllowCompositeModuleCommit(1);
      if (adcSupported == 1) {
        hr = m_pIDriveModule->CompositeModuleCommit();
        if (FAILED(hr)) TRACE_DUMP(1, kTagOk, "ERROR:  CompositeModuleCommit: %08X ", static_cast<unsigned>(hr));
      }
    }
    // Not the same condition as for the commit above: a changed peripheral revision counts here
    // but does not bring about a commit. If it is the only change, CompositeModuleCommit is not
    // called, yet the command gets 1 as its last value.
    const BOOL changed = m_bPeripheralsAdded || m_bDriveConfigChanged || m_bPeripheralRevisionChanged ||
                         m_bCommPortChanged || configChanged;
    DriveModuleCommand(kModuleWorking, kCmdSetOnlineStatus, 1, changed ? 1 : 0);
  } else {
    if (m_bRatingChanged || configChanged) DriveModuleCommand(kModuleWorking, kCmdForceTypeRedefinition, 0, 0);
    m_pIDriveModule->SetAllowCompositeModuleCommit(1);
    // m_bRevisionChanged only selects which of the two commands is sent; it is not among the
    // conditions for sending one.
    if (m_bPeripheralsAdded || m_bDriveConfigChanged || m_bCommPortChanged || configChanged)
      DriveModuleCommand(kModuleWorking, m_bRevisionChanged ? kCmdCommitModel : kCmdCommitImmediately, 0, 0);
  }
  if (m_nCacheSI != 0) DriveModuleCommand(kModuleCache, kCmdDeleteCache, 0, 0);
  // A refused takeover does not return early, so the cache tree is still deleted and the page
  // still learns of the end, as stopped instead of completed.
  StoreState(taken ? kCorrelationCompleted : kCorrelationStopped);
  m_pIDriveModule->SetAllowCompositeModuleCommit(1);
}

// Ends a run that was stopped, cancelled or failed. It drops the trees the run loaded without
// taking the cache tree into the working tree; an index of 0 means that tree was never loaded. A
// failed delete is only traced, so the stopped state is stored in any case.
void CDoCorrelationDlg::OnCancel() {
  int ignored = 0;
  if (m_nCacheSI != 0) {
    const HRESULT hr = m_pIDriveModule->DoCommand(kModuleCache, kCmdDeleteCache, 0, 0, &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, kTagCancel1, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(kModuleCache),
                 static_cast<int>(kCmdDeleteCache), static_cast<unsigned>(hr));
  }
  if (m_nOnlineSI != 0) {
    const HRESULT hr = m_pIDriveModule->DoCommand(kModuleOnline, kCmdDeleteOnlineTree, 0, 0, &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, kTagCancel2, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(kModuleOnline),
                 static_cast<int>(kCmdDeleteOnlineTree), static_cast<unsigned>(hr));
  }
  StoreState(kCorrelationStopped);
}

BOOL CDoCorrelationDlg::StoreState(int state) {
  return DriveModuleCommand(kModuleWorking, kCmdStoreCorrelationState, state, 0);
}

// Writes flag only when the call succeeds, so the caller's earlier value acts as the default. Any
// nonzero value becomes TRUE, so the single bits of the answer are lost; UpdatePortCCVData makes
// the call itself to keep them.
BOOL CDoCorrelationDlg::DriveModuleFlag(int tree, int attribute, int data1, int data2, BOOL& flag) {
  LONG value = 0;
  const HRESULT hr = m_pIDriveModule->GetModuleAttributeFlag(tree, attribute, data1, data2, &value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagCall, "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", tree, attribute,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  flag = value != 0 ? TRUE : FALSE;
  return TRUE;
}

// TRUE means that the call did not fail, not that the command's own result has a certain value; a
// caller who needs that passes result, which is left untouched on failure.
BOOL CDoCorrelationDlg::DriveModuleCommand(int tree, int command, int data1, int data2, int* result) {
  int out = 0;
  const HRESULT hr = m_pIDriveModule->DoCommand(tree, command, data1, data2, &out);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagCall, "ERROR: Failed DoCommand(%d %d %d).  hr: %08X", tree, command, data1,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  if (result != nullptr) *result = out;
  return TRUE;
}

BOOL CDoCorrelationDlg::ReadModuleLocation() {
  BSTR text = nullptr;
  const HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(kModuleWorking, kTextDisplayName, 0, &text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagCall, "ERROR: Failed GetModuleTextAttribute(%d %d).  hr: %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kTextDisplayName), static_cast<unsigned>(hr));
    // The text is this method's to free on both ways out; SysFreeString accepts null. On failure
    // m_strModuleLocation keeps its old value.
    SysFreeString(text);
    return FALSE;
  }
  m_strModuleLocation = text != nullptr ? CString(text) : CString();
  SysFreeString(text);
  return TRUE;
}

// The address is what follows the first '!' of the path: in "A!B!C" Find gives 1 and Mid(2) leaves
// "B!C". A path without '!' is taken whole, and one that ends with its only '!' gives an empty
// address.
void CDoCorrelationDlg::DeriveDriveAddress() {
  const int bang = m_strSollenthPath.Find(u'!');
  m_strDriveAddress = bang >= 0 ? m_strSollenthPath.Mid(bang + 1) : m_strSollenthPath;
}

// The dialog's answer is dropped and a requested stop skips it silently, so a caller cannot tell
// whether the user saw it.
void CDoCorrelationDlg::ShowDriveStateError(UINT firstText, UINT secondText, int status) {
  if (StopRequested()) return;
  CDriveStateErrorDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                             m_strModuleLocation, m_strDriveAddress, LoadResourceText(firstText),
                             LoadResourceText(secondText), status, TRUE);
  dialog.DoModal();
}
