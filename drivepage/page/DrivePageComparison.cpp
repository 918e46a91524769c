// The page's side of the two comparisons with the drive online: the comparison thread that asks through modal
// dialogs (started by DoCorrelation, followed by polling the model's comparison state) and the page-driven
// comparison (a container in place of the page's panes, five window messages from its worker).
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationRequests.h"

using namespace drivepage;

namespace {

constexpr COLORREF kComparisonRunningColour = RGB(255, 255, 0);
constexpr UINT kDefaultCorrelationUpdateMs = 1000;
// How long the page waits for a comparison thread it asked to stop.
constexpr ULONGLONG kComparisonThreadStopWaitMs = 30000;
constexpr int kComparisonEndedUnchanged = 8;
constexpr int kComparisonEndedChanged = 9;

// Waits for the end of a comparison thread, serving the messages sent to this thread meanwhile (the threads'
// dialogs and model calls reach the page's thread), at most 30 s on the platform clock; FALSE (traced) when
// it is still running then.
BOOL WaitForComparisonThreadEnd(const drivepage::IComparisonThreadRun& run, const WCHAR* tag) {
  const HANDLE ended = run.EndEvent();
  const ULONGLONG deadline = GetTickCount64() + kComparisonThreadStopWaitMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    // Messages sent from other threads run inside the wait.
    const DWORD woken = MsgWaitForMultipleObjects(1, &ended, FALSE, left, 0);
    if (woken == WAIT_OBJECT_0) return TRUE;
    if (woken == WAIT_OBJECT_0 + 1) continue;
    TRACE_DUMP(1, tag, u"ERROR: the comparison thread %u did not end within %u ms", static_cast<unsigned>(run.ThreadId()),
               static_cast<unsigned>(kComparisonThreadStopWaitMs));
    return FALSE;
  }
}

}  // namespace

// ---- the comparison thread -----------------------------------------------------------------------------------------

BOOL CPVBaseDrivePage::DoCorrelation(BOOL online, int mode) {
  // An older run ends first: its last state must not be read as the new run's.
  if (!QuitCorrelationThread()) return FALSE;
  int ignored = 0;
  RunCommand(drive_module::kModuleWhole, drive_module::kCmdStoreCorrelationState, 0, 0, ignored,
             u"  --CPVBaseDrivePage::DoCorrelation 00");
  TRACE_DUMP(2, u"  --CPVBaseDrivePage::DoCorrelation 02", u"Calling CDoCorrelationDlg Constructor");
  ComparisonThreadStart start;
  start.page = this;
  start.online = online;
  start.schemaManagerCookie = m_dwSchemaManagerCookie;
  start.driveModuleCookie = m_dwDriveModuleCookie;
  start.mode = mode;
  start.port = mode == kModeUploadPortComparison || mode == kModeDownloadPortComparison ? GetSelectedPort() : -1;
  start.cardPortKeepsNothing = CardPortKeepsNothing();
  m_pCorrelationThread = ComparisonEngines().StartComparisonThread(start);
  if (m_pCorrelationThread == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::DoCorrelation 04", u"ERROR: the comparison thread did not start (mode %d)", mode);
    return FALSE;
  }
  if (m_correlationStateText.m_hWnd != nullptr) {
    m_correlationStateText.SetWindowText(LoadResourceText(kStrComparisonStarting));
    m_correlationStateText.SetBkColor(kComparisonRunningColour);
    m_correlationStateText.ShowWindow(SW_SHOW);
  }
  m_bCorrelationDone = 0;
  EnableToolbar();
  if (!m_bBusyAnimationCreated) CreateBusyAnimation();
  else if (m_ctlBusyAnimation.m_hWnd != nullptr) m_ctlBusyAnimation.ShowWindow(SW_SHOW);
  StartBusyAnimation();
  EnableTimer(TRUE, kCorrelationTimer);
  return TRUE;
}

BOOL CPVBaseDrivePage::QuitCorrelationThread() {
  if (m_pCorrelationThread == nullptr) return TRUE;
  const std::shared_ptr<IComparisonThreadRun> run = std::move(m_pCorrelationThread);
  m_pCorrelationThread = nullptr;
  run->RequestStop();
  PostThreadMessageW(run->ThreadId(), WM_QUIT, 0, 0);
  return WaitForComparisonThreadEnd(*run, u"  --CPVBaseDrivePage::QuitCorrelationThread 01");
}

void CPVBaseDrivePage::EnableCorrelationTimer(BOOL enable) {
  if (m_hWnd == nullptr) return;
  if (!enable) {
    if (m_nCorrelationTimer != 0) KillTimer(kCorrelationTimer);
    m_nCorrelationTimer = 0;
    return;
  }
  if (m_nCorrelationTimer != 0) return;
  CWinApp* app = AfxGetApp();
  UINT period = kDefaultCorrelationUpdateMs;
  if (app != nullptr) {
    period = app->GetProfileInt(u"DrivePage", u"CorrelationUpdateMS", kDefaultCorrelationUpdateMs);
    app->WriteProfileInt(u"DrivePage", u"CorrelationUpdateMS", static_cast<int>(period));
  }
  m_nCorrelationTimer = SetTimer(kCorrelationTimer, period, nullptr);
}

int CPVBaseDrivePage::ReadComparisonState() {
  int state = -1;
  if (FAILED(ReadAttribute(drive_module::kModuleWhole, drive_module::kAttrCorrelationState, 0, state,
                           u"  --CPVBaseDrivePage::PollCorrelationState 01")))
    return -1;
  return state;
}

void CPVBaseDrivePage::PollCorrelationState() {
  if (m_bCorrelationDone) return;
  StepBusyAnimation();
  int state = ReadComparisonState();
  // A thread that ended without storing its end has ended without changes to keep.
  if (state != kComparisonEndedUnchanged && state != kComparisonEndedChanged && m_pCorrelationThread != nullptr &&
      WaitForSingleObject(m_pCorrelationThread->EndEvent(), 0) == WAIT_OBJECT_0)
    state = kComparisonEndedUnchanged;
  if (m_correlationStateText.m_hWnd != nullptr)
    m_correlationStateText.SetWindowText(state >= 1 && state <= 9 ? LoadResourceText(kStrComparisonStateBase + state)
                                                                  : CString());
  if (state != kComparisonEndedUnchanged && state != kComparisonEndedChanged) return;

  if (!m_bOnlineView) EnableTimer(FALSE, kCorrelationTimer);
  StopBusyAnimation();
  if (m_ctlBusyAnimation.m_hWnd != nullptr) m_ctlBusyAnimation.ShowWindow(SW_HIDE);
  m_bCorrelationDone = 1;
  // The thread stays held: its end is stored, but its code may still run, so a new start and the page's close
  // still wait for it.
  if (!ReplaceSchemaManager()) {
    ShowDriveUnavailable();
    return;
  }
  if (state == kComparisonEndedChanged) {
    int modified = 0, typeDefinitionDirty = 0;
    if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0, modified,
                        u"  --CPVBaseDrivePage::PollCorrelationState 02")) ||
        FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagTypeDefinitionDirty, 0, 0, typeDefinitionDirty,
                        u"  --CPVBaseDrivePage::PollCorrelationState 03"))) {
      ShowDriveUnavailable();
      return;
    }
    if ((modified || typeDefinitionDirty) && !m_bIsNewModule) UpdateArchive();
  }
  OnActivateUpdate();
}

BOOL CPVBaseDrivePage::ReplaceSchemaManager() {
  IQXDriveSchemaManager* fresh = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL, IID_IQXDriveSchemaManager,
                                      reinterpret_cast<void**>(&fresh));
  if (FAILED(hr) || fresh == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::PollCorrelationState 04", u"ERROR: creating IQXDriveSchemaManager: %08X ",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  if (m_pIQXDriveSchemaManager != nullptr) m_pIQXDriveSchemaManager->Release();
  m_pIQXDriveSchemaManager = fresh;
  // A later comparison thread takes the schema manager from the table: it must be this one.
  if (m_pIGlobalInterfaceTable != nullptr) {
    if (m_dwSchemaManagerCookie != 0) m_pIGlobalInterfaceTable->RevokeInterfaceFromGlobal(m_dwSchemaManagerCookie);
    m_dwSchemaManagerCookie = 0;
    if (!RegisterInTable(m_pIQXDriveSchemaManager, IID_IQXDriveSchemaManager, m_dwSchemaManagerCookie)) {
      m_dwSchemaManagerCookie = 0;
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::PollCorrelationState 05",
                 u"ERROR: registering m_pIQXDriveSchemaManager in GIT: %08X ", static_cast<unsigned>(E_FAIL));
      return FALSE;
    }
  }
  return TRUE;
}

// ---- the page-driven comparison ------------------------------------------------------------------------------------

BOOL CPVBaseDrivePage::StartWorkerCorrelation(const CString& path) {
  int ignored = 0;
  RunCommand(drive_module::kModuleWhole, drive_module::kCmdStoreCorrelationState, 0, 0, ignored,
             u"  --CPVBaseDrivePage::StartWorkerCorrelation 00");
  TRACE_DUMP(2, u"  --CPVBaseDrivePage::StartWorkerCorrelation 01", u"Calling CCorrelationWorker Constructor");
  ShowCorrelationContainer(TRUE);
  if (m_pCorrelationContainer == nullptr) return FALSE;
  m_pCorrelationContainer->CheckModuleStatus();
  if (!m_pCorrelationContainer->StartWorker(m_hWnd, m_dwDriveModuleCookie, path)) {
    // The container stays: it shows why the run stopped.
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::StartWorkerCorrelation 03", u"ERROR: the comparison worker did not start");
    return TRUE;
  }
  TRACE_DUMP(2, u"  --CPVBaseDrivePage::StartWorkerCorrelation 02", u"Finished with call to CreateThread()");
  return TRUE;
}

void CPVBaseDrivePage::StartCorrelationIfOnline() {
  BOOL online = 0;
  if (!IsControllerOnline(&online) || !StartWorkerCorrelation(CString())) ShowDriveUnavailable();
}

void CPVBaseDrivePage::ShowCorrelationContainer(BOOL show) {
  if (!show) {
    DestroyCorrelationContainer();
    ShowPagePanes();
    OnActivateUpdate();
    return;
  }
  // Made before the panes go: a container that cannot be made leaves the page as it was.
  std::unique_ptr<IComparisonContainer> fresh = ComparisonEngines().CreateContainer(m_comparisonSite);
  if (fresh == nullptr || fresh->Window() == nullptr || fresh->Window()->m_hWnd == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::ShowCorrelationContainer 01", u"ERROR: the comparison container was not created");
    return;
  }
  HidePagePanes();
  CWnd* window = fresh->Window();
  window->SetParent(this);
  CRect client;
  GetClientRect(&client);
  window->SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(), 0);
  window->ShowWindow(SW_SHOW);
  DestroyCorrelationContainer();
  m_pCorrelationContainer = std::move(fresh);
  m_pCorrelationContainer->Window()->UpdateWindow();
  ShowControl(kDeviceViewAlertText, FALSE);
  ShowControl(kDeviceViewStatusText, FALSE);
}

void CPVBaseDrivePage::DestroyCorrelationContainer() {
  if (m_pCorrelationContainer == nullptr) return;
  std::unique_ptr<IComparisonContainer> container = std::move(m_pCorrelationContainer);
  m_pCorrelationContainer = nullptr;
  // Workers that have ended are forgotten; this container's is remembered until it has.
  std::erase_if(m_endingCorrelationWorkers, [](const std::shared_ptr<IComparisonThreadRun>& worker) {
    return WaitForSingleObject(worker->EndEvent(), 0) == WAIT_OBJECT_0;
  });
  if (std::shared_ptr<IComparisonThreadRun> worker = container->WorkerRun())
    m_endingCorrelationWorkers.push_back(std::move(worker));
  CWnd* window = container->Window();
  if (window != nullptr && window->m_hWnd != nullptr && window->IsWindowVisible()) window->ShowWindow(SW_HIDE);
  // Its run closes here: the worker stops at its next step.
}

void CPVBaseDrivePage::WaitForCorrelationWorkers() {
  for (const std::shared_ptr<IComparisonThreadRun>& worker : m_endingCorrelationWorkers)
    WaitForComparisonThreadEnd(*worker, u"  --CPVBaseDrivePage::WaitForCorrelationWorkers 01");
  m_endingCorrelationWorkers.clear();
}

void CPVBaseDrivePage::HidePagePanes() {
  if (m_hWnd == nullptr) return;
  if (m_wndToolBar.m_hWnd != nullptr) m_wndToolBar.ShowWindow(SW_HIDE);
  for (int id : {kPaneSeparator, kStateText, kDeviceTree, kDeviceImage, kDeviceViewUserText, kDeviceViewNameText,
                 kDeviceViewDescriptionText, kDeviceViewRatingText, kDeviceViewPortText, kDeviceViewKindText, kPaneFrame,
                 kHintText, kHintIcon})
    ShowControl(id, FALSE);
}

void CPVBaseDrivePage::ShowPagePanes() {
  DestroyCorrelationContainer();
  if (m_hWnd == nullptr) return;
  for (int id : {kPaneFrame, kDeviceViewKindText, kDeviceViewPortText, kDeviceViewRatingText, kDeviceViewDescriptionText,
                 kDeviceViewNameText, kDeviceViewUserText, kDeviceImage, kDeviceTree, kStateText, kPaneSeparator})
    ShowControl(id, TRUE);
  if (m_wndToolBar.m_hWnd != nullptr) m_wndToolBar.ShowWindow(SW_SHOW);
}

void CPVBaseDrivePage::PassStatusToCorrelationContainer(const CString& text) {
  if (m_pCorrelationContainer == nullptr) return;
  m_pCorrelationContainer->ShowConnectStatusText(text);
  m_pCorrelationContainer->CheckModuleStatus();
}

BOOL CPVBaseDrivePage::CorrelationWorkerRunning() {
  return m_pCorrelationContainer != nullptr && m_pCorrelationContainer->WorkerRunning();
}

LRESULT CPVBaseDrivePage::OnCorrelationMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const ComparisonMessageOutcome outcome =
      ComparisonEngines().HandleMessage(m_pCorrelationContainer.get(), message, wParam, lParam);
  if (outcome.startWorker) StartWorkerCorrelation(outcome.path);
  if (outcome.finished) {
    UpdateArchive();
    ShowCorrelationContainer(FALSE);
  }
  return outcome.result;
}
