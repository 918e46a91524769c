// The worker's life: construction, set-up, the phase driver, the two endings and the clean-up.
#include "worker/CorrelationWorker.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/ComparisonStart.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbIds.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorkerIds.h"

using namespace drive_module;

namespace {

constexpr const WCHAR* kTagInit1 = u"  --CCorrelationWorker::InitInstance 01";
constexpr const WCHAR* kTagInit2 = u"  --CCorrelationWorker::InitInstance 02";
constexpr const WCHAR* kTagExit1 = u"  --CCorrelationWorker::ExitInstance 01";
constexpr const WCHAR* kTagExit2 = u"  --CCorrelationWorker::ExitInstance 02";
constexpr const WCHAR* kTagProcess01 = u"  --CCorrelationWorker::Process 01";
constexpr const WCHAR* kTagProcess03 = u"  --CCorrelationWorker::Process 03";
constexpr const WCHAR* kTagProcess033 = u"  --CCorrelationWorker::Process 03.3";
constexpr const WCHAR* kTagPost = u"  --CCorrelationWorker::PostToPage 01";
constexpr const WCHAR* kTagOk02 = u"  --CCorrelationWorker::OnOK 02";
constexpr const WCHAR* kTagOk05 = u"  --CCorrelationWorker::OnOK 05";
constexpr const WCHAR* kTagOk07 = u"  --CCorrelationWorker::OnOK  07";
constexpr const WCHAR* kTagOk09 = u"  --CCorrelationWorker::OnOK 09";
constexpr const WCHAR* kTagCancel01 = u"  --CCorrelationWorker::OnCancel 01";
constexpr const WCHAR* kTagCancel02 = u"  --CCorrelationWorker::OnCancel 02";

void TraceCommandFailure(const WCHAR* tag, int tree, int command, HRESULT hr) {
  TRACE_DUMP(1, tag, "ERROR: Call to DoCommand(%d, %d): %08X", tree, command, static_cast<unsigned>(hr));
}

}  // namespace

// Takes a reference of its own on the status, which the destructor gives back, so the status lives
// at least as long as the worker. Each port entry also gets its own index as port number, which
// the messages print later.
CCorrelationWorker::CCorrelationWorker(HWND pageWnd, CCorrelationStatus* status, DWORD driveModuleCookie,
                                       const CString& drivePath)
    : m_hPageWnd(pageWnd), m_pStatus(status), m_dwDriveModuleCookie(driveModuleCookie), m_strDrivePath(drivePath) {
  if (m_pStatus != nullptr) m_pStatus->AddRef();
  m_bPortUpload.fill(TRUE);
  for (int port = 0; port < kCorrelationPortCount; ++port) m_PortInfo[port].m_nPort = port;
}

CCorrelationWorker::~CCorrelationWorker() {
  if (m_pStatus != nullptr) m_pStatus->Release();
}

// Runs the whole comparison inside this call and returns FALSE whether it succeeded or not. In an
// MFC thread that means no message loop is started and ExitInstance follows; the outcome reaches
// the page through posted messages.
BOOL CCorrelationWorker::InitInstance() {
  TRACE_DUMP(1, kTagInit1, "Entered InitInstance().");
  // S_FALSE, for COM already initialized on this thread, counts as success too and also needs its
  // CoUninitialize, so the flag covers both cases.
  m_bComInitialized = SUCCEEDED(CoInitialize(nullptr));
  m_pStatus->SetBusy(TRUE);
  SetupCorrelation();
  m_pStatus->SetBusy(FALSE);
  TRACE_DUMP(1, kTagInit2, "Done with InitInstance().");
  return FALSE;
}

int CCorrelationWorker::ExitInstance() {
  TRACE_DUMP(1, kTagExit1, "Entered ExitInstance().");
  // Takes back the mark set in SetupCorrelation and needs the schema manager for it, so it must
  // stay ahead of the releases.
  if (m_pIQXDriveSchemaManager != nullptr) correlation_records::MarkComparisonRunning(m_pIQXDriveSchemaManager, 0);
  m_pGlobalInterfaceTable.Release();
  m_pIDriveModule.Release();
  m_pIQXDriveSchemaManager.Release();
  m_pIQXDriveDBManager.Release();
  m_pIQXDrivePeerCommunication01.Release();
  m_pIQXDriveParameter.Release();
  m_pIQXDriveVirtualParameter.Release();
  m_pIQXDriveCompare.Release();
  // Comes after the interface pointers are released, since calling Release on them after COM is
  // shut down for the thread is not allowed. A failed CoInitialize must not be balanced.
  if (m_bComInitialized) CoUninitialize();
  m_bComInitialized = FALSE;
  TRACE_DUMP(1, kTagExit2, "Done with ExitInstance().");
  return 0;
}

namespace {

// Creates one server object unless it is held; FALSE (traced under the step's tag) when it cannot be made.
template <class Interface>
BOOL CreateServerObject(CComPtr<Interface>& object, REFCLSID clsid, const WCHAR* name, int step) {
  if (object != nullptr) return TRUE;
  const HRESULT hr = object.CoCreateInstance(clsid, nullptr, CLSCTX_ALL);
  // A success code without an object counts as a failure too, because the callers use the pointer
  // without testing it again.
  if (SUCCEEDED(hr) && object != nullptr) return TRUE;
  CString tag;
  tag.Format(u"  --CCorrelationWorker::SetupCorrelation %02d", step);
  TRACE_DUMP(1, static_cast<LPCWSTR>(tag), "ERROR: creating %s: %08X ", name, static_cast<unsigned>(hr));
  object.Release();
  return FALSE;
}

}  // namespace

// Gets the drive module and the server objects, reads the two settings the phases use, then runs
// Process and one of the two endings. FALSE means that set-up itself failed and the page was sent
// the set-up error; TRUE says only that the run took place, even if it was cancelled.
BOOL CCorrelationWorker::SetupCorrelation() {
  if (m_pGlobalInterfaceTable == nullptr &&
      FAILED(m_pGlobalInterfaceTable.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER))) {
    PostSetupError();
    return FALSE;
  }
  HRESULT hr = S_OK;
  try {
    // The cookie stands for an interface registered in the global interface table. Fetching it
    // here gives this thread a pointer valid in its own apartment, where a raw pointer from
    // another thread might not be.
    hr = m_pGlobalInterfaceTable->GetInterfaceFromGlobal(m_dwDriveModuleCookie, IID_IDriveModule,
                                                         reinterpret_cast<void**>(&m_pIDriveModule));
  } catch (...) {
    TRACE_DUMP(1, u"  --CCorrelationWorker::SetupCorrelation 01",
               "ERROR: FATAL ERROR caught trying to create pIDriveModule: %08X ", static_cast<unsigned>(E_UNEXPECTED));
    m_pIDriveModule.Release();
    PostSetupError();
    return FALSE;
  }
  if (m_pIDriveModule == nullptr) {
    TRACE_DUMP(1, u"  --CCorrelationWorker::SetupCorrelation 02", "ERROR: NULL pIDriveModule: %08X ",
               static_cast<unsigned>(hr));
    PostSetupError();
    return FALSE;
  }
  if (!CreateServerObject(m_pIQXDriveSchemaManager, CLSID_QXDriveSchemaManager, u"IQXDriveSchemaManager", 3) ||
      !CreateServerObject(m_pIQXDriveDBManager, CLSID_QXDriveDBManager, u"IQXDriveDBManager", 4) ||
      !CreateServerObject(m_pIQXDrivePeerCommunication01, CLSID_QXDrivePeerCommunication01,
                          u"IQXDrivePeerCommunication01", 5) ||
      !CreateServerObject(m_pIQXDriveParameter, CLSID_QXDriveParameter, u"IQXDriveParameter", 6) ||
      !CreateServerObject(m_pIQXDriveVirtualParameter, CLSID_QXDriveVirtualParameter, u"IQXDriveVirtualParameter",
                          7) ||
      !CreateServerObject(m_pIQXDriveCompare, CLSID_QXDriveCompare, u"IQXDriveCompare", 8)) {
    PostSetupError();
    return FALSE;
  }
  // Set only once all server objects exist; an earlier exit leaves the mark alone.
  correlation_records::MarkComparisonRunning(m_pIQXDriveSchemaManager, 1);
  int ignored = 0;
  DoCommand(kModuleWorking, kCmdStoreOption, 0, 0, &ignored);

  LONG ratingCoded = 0;
  // On failure m_bRatingCoded keeps the value it had, and the run goes on.
  if (SUCCEEDED(GetModuleAttributeFlag(kModuleWorking, kFlagPortRatingCoded, 0, 0, &ratingCoded)))
    m_bRatingCoded = ratingCoded != 0 ? TRUE : FALSE;
  int productCode = 0;
  hr = GetModuleAttribute(kModuleWorking, kAttrHostProductCode, 0, &productCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CCorrelationWorker::SetupCorrelation 09", "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               static_cast<int>(kModuleWorking), static_cast<int>(kAttrHostProductCode), static_cast<unsigned>(hr));
    // An unreadable product code does not end the run; the list lookup below is then made with 0.
    productCode = 0;
  }
  m_bProductGroup = correlation_records::IsListedProductCode(productCode) ? TRUE : FALSE;

  if (Process()) OnOK();
  else OnCancel();
  return TRUE;
}

// Runs the phases in the order of the table and stops at the first that returns FALSE. The status
// is tested as well, because a phase can return TRUE after it has stopped the run or while the
// user cancels.
BOOL CCorrelationWorker::Process() {
  TRACE_DUMP(2, kTagProcess01, "SollenthPath: %s", static_cast<LPCWSTR>(m_strDrivePath));
  using Phase = BOOL (CCorrelationWorker::*)();
  static constexpr Phase kPhases[] = {&CCorrelationWorker::Process_Initialize,
                                      &CCorrelationWorker::Process_LocateDrive,
                                      &CCorrelationWorker::Process_VerifyConfiguration,
                                      &CCorrelationWorker::Process_VerifyData,
                                      &CCorrelationWorker::UploadALL,
                                      &CCorrelationWorker::Process_CorrectDiffs};
  // Tag 01 is the entry trace above, so the six phases write tags 02 to 07.
  int step = 2;
  for (Phase phase : kPhases) {
    const BOOL result = (this->*phase)();
    CString tag;
    tag.Format(u"  --CCorrelationWorker::Process %02d", step++);
    TRACE_DUMP(3, static_cast<LPCWSTR>(tag), "bRet: %08X", static_cast<unsigned>(result));
    if (!result || m_pStatus->IsStopped()) return FALSE;
  }
  return TRUE;
}

// Reads the two flags that later phases branch on. A failure gives no reason to the status, so
// OnCancel falls back to the text for an unknown failure.
BOOL CCorrelationWorker::Process_Initialize() {
  ShowProgress(kCaptionInitializing, 1);
  LONG flag = 0;
  HRESULT hr = GetModuleAttributeFlag(kModuleWorking, kFlagEmbeddedControllerDrive, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagProcess03, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kFlagEmbeddedControllerDrive), static_cast<unsigned>(hr));
    return FALSE;
  }
  m_bProductCode125 = flag != 0 ? TRUE : FALSE;
  hr = GetModuleAttributeFlag(kModuleWorking, kFlagUsesConnectedCommModule, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagProcess033, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kFlagUsesConnectedCommModule), static_cast<unsigned>(hr));
    return FALSE;
  }
  m_bUsesCommModule = flag != 0 ? TRUE : FALSE;
  m_bPortUpload.fill(TRUE);
  return TRUE;
}

// Sets its own reason on failure, and this replaces a reason already stored by the update, though
// not a cancel.
BOOL CCorrelationWorker::Process_VerifyConfiguration() {
  ShowProgress(kCaptionVerifyingConfiguration, 25);
  if (UpdateAllPortsCCVData()) return TRUE;
  m_pStatus->SetStateFromResource(kMsgCcvDataFailed, kCorrelationStoppedWithReason);
  return FALSE;
}

// The steps depend on order only through their failures: the first that fails keeps the later ones
// from running. The mapping check is left out when the drive does not use a communication module.
BOOL CCorrelationWorker::Process_VerifyData() {
  if (!Subprocess_VerifyData_Configuration()) return FALSE;
  if (m_bUsesCommModule && !Subprocess_VerifyTessarData_VerifyModbusMapping()) return FALSE;
  return Subprocess_VerifyIOConnectionData();
}

// Ends a successful run. Failures here are only traced and the remaining steps still run, so the
// page gets its finished message in every case. The cache is committed to the working module
// before it is deleted further down, as the commit needs its content.
void CCorrelationWorker::OnOK() {
  LONG adcSupported = 0;
  ADCSupportedTxq(&adcSupported);
  int ignored = 0;
  HRESULT hr = S_OK;
  if (m_nProjectHostSI != 0) {
    if (FAILED(hr = DoCommand(kModuleWorking, kCmdCommitCacheToWorking, 0, 0, &ignored)))
      TraceCommandFailure(kTagOk02, kModuleWorking, kCmdCommitCacheToWorking, hr);
    if (FAILED(hr = DoCommand(kModuleWorking, kCmdAcceptCacheModuleText, 0, 0, &ignored)))
      TraceCommandFailure(kTagOk02, kModuleWorking, kCmdAcceptCacheModuleText, hr);
  }
  // The composite commit is made only when this run changed something and the support flag reads
  // exactly 1.
  if (m_bChangesApplied) {
    SetAllowCompositeModuleCommit(1);
    if (adcSupported == 1 && FAILED(hr = CompositeModuleCommit()))
      TRACE_DUMP(1, kTagOk07, "ERROR:  CompositeModuleCommit: %08X ", static_cast<unsigned>(hr));
  }
  if (FAILED(hr = DoCommand(kModuleWorking, kCmdSetOnlineStatus, 1, m_bChangesApplied ? 1 : 0, &ignored)))
    TraceCommandFailure(kTagOk05, kModuleWorking, kCmdSetOnlineStatus, hr);
  if (m_nProjectHostSI != 0 && FAILED(hr = DoCommand(kModuleCache, kCmdDeleteCache, 0, 0, &ignored)))
    TraceCommandFailure(kTagOk09, kModuleCache, kCmdDeleteCache, hr);
  PostToPage(WM_CORRELATION_FINISHED, 0);
  SetAllowCompositeModuleCommit(1);
}

// Ends a run that failed or was stopped. It deletes the trees that were built, an instance of 0
// meaning there is none, and then tells the page why.
void CCorrelationWorker::OnCancel() {
  int ignored = 0;
  HRESULT hr = S_OK;
  if (m_nProjectHostSI != 0 && FAILED(hr = DoCommand(kModuleCache, kCmdDeleteCache, 0, 0, &ignored)))
    TraceCommandFailure(kTagCancel01, kModuleCache, kCmdDeleteCache, hr);
  if (m_nOnlineHostSI != 0 && FAILED(hr = DoCommand(kModuleOnline, kCmdDeleteOnlineTree, 0, 0, &ignored)))
    TraceCommandFailure(kTagCancel02, kModuleOnline, kCmdDeleteOnlineTree, hr);
  CString reason;
  CorrelationState state = kCorrelationRunning;
  m_pStatus->GetState(reason, state);
  if (state == kCorrelationCancelled) {
    PostEnded(kPageEndedConnect, LoadResourceText(kMsgUserCancelled));
  } else if (state == kCorrelationModuleNotReady) {
    PostEnded(kPageEndedModuleStatus, LoadResourceText(kMsgModuleNotReady));
  } else {
    // A phase that returned FALSE without setting a reason leaves the state running and the text
    // empty; the page then gets the text for an unknown failure instead of a blank one.
    PostEnded(kPageEndedConnect, reason.IsEmpty() ? LoadResourceText(kMsgFailureUnknown) : reason);
  }
}

void CCorrelationWorker::PostSetupError() { PostEnded(kPageSetupFailed, CString()); }

// The reason travels as a deposited request and the message carries only its token. If the message
// cannot be posted, nobody will collect the deposit, so it is withdrawn here.
void CCorrelationWorker::PostEnded(int kind, const CString& reason) {
  const auto token =
      correlation_intake::Deposit(m_hPageWnd, std::make_shared<CorrelationEndedRequest>(kind, reason));
  if (!PostToPage(WM_CORRELATION_ENDED, static_cast<LPARAM>(token))) correlation_intake::Cancel(token);
}

// Sends the status's token instead of a pointer, so a message that arrives after the status is
// gone can be recognized by FromToken returning null.
BOOL CCorrelationWorker::PostToPage(UINT message, LPARAM parcel) {
  if (PostMessageW(m_hPageWnd, message, static_cast<WPARAM>(m_pStatus->Token()), parcel)) return TRUE;
  TRACE_DUMP(1, kTagPost, "ERROR: message %04X could not be posted to the page", message);
  return FALSE;
}

// The progress is stored before the message is posted, as the message itself carries no percentage
// or caption.
void CCorrelationWorker::ShowProgress(UINT caption, int percent) {
  m_pStatus->SetProgress(percent, LoadResourceText(caption));
  PostToPage(WM_CORRELATION_PROGRESS, 0);
}

// Puts one question to the page and sleeps until it is answered. TRUE means answered with the run
// still going; a failed post, a failed wait or a stop gives FALSE. It must not run on the page's
// own thread, which has to stay free to answer.
BOOL CCorrelationWorker::AskQuestion(const std::shared_ptr<CorrelationRequest>& request) {
  // The event keeps its signal from an earlier answer or state change; without the reset the wait
  // below would return at once.
  ResetEvent(m_pStatus->AnsweredEvent());
  // A container closed before the reset is seen here; one closed from now on sets the event again.
  if (m_pStatus->IsStopped()) return FALSE;
  const auto token = correlation_intake::Deposit(m_hPageWnd, request);
  if (!PostToPage(WM_CORRELATION_QUESTION, static_cast<LPARAM>(token))) {
    correlation_intake::Cancel(token);
    return FALSE;
  }
  // The wait has no time limit, so it relies on the event being set. Every SetState does that,
  // which is how a cancel or a closing container also ends the wait.
  const DWORD waited = WaitForSingleObject(m_pStatus->AnsweredEvent(), INFINITE);
  correlation_intake::Cancel(token);  // the page did not take it: nothing waits for it any more
  if (waited != WAIT_OBJECT_0) return FALSE;
  return m_pStatus->IsStopped() ? FALSE : TRUE;
}
