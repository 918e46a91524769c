/*
 * Runs the user-interface side of one comparison. StartWorker launches the worker thread around
 * the status object created here, and UpdateProgress and ShowRequestPage then show that run's
 * progress, questions and endings. A new page replaces the one before it; a question that cannot
 * be shown stops the run and wakes the worker. An ending caused by module status arms a restart,
 * which CheckModuleStatus turns into a posted start message once the ports are ready and the
 * status is no longer busy. Container, worker and pages share m_pStatus, so the destructor closes
 * the run through it before giving up its reference.
 */
#include "worker/CorrelationContainer.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/ComparisonIds.h"
#include "worker/CorrelationPages.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationWorkerIds.h"

namespace {

constexpr const WCHAR* kCorrelationContainerTag = u"  --CorrelationContainer::ShowRequestPage 01";

// Module statuses that count as ready when no port uses automatic device configuration.
bool PlainStatusReady(int status) { return (status >= 0 && status <= 8) || status == 10 || status == -1; }
// Entries that are not asked about when some port uses automatic device configuration.
bool SkippedWithAdc(int status) { return status == 4 || status == 6 || status == 7 || status == -1; }

}  // namespace

BEGIN_MESSAGE_MAP(CorrelationContainer, CDialog)
  ON_BN_CLICKED(kCtrlCorrelationCancel, &CorrelationContainer::OnCancelButton)
END_MESSAGE_MAP()

CorrelationContainer::CorrelationContainer(ICorrelationPageSite& page)
    : CDialog(kCorrelationContainerTemplate, page.PageWindow()), m_page(page), m_pStatus(new CCorrelationStatus) {}

// The order matters: m_pConnectPage points into the page that m_pCurrentPage owns, so it is
// cleared first, and the page, which was handed the status, is destroyed while the container still
// holds its reference to that status.
CorrelationContainer::~CorrelationContainer() {
  m_pConnectPage = nullptr;
  m_pCurrentPage.reset();
  // Every later message of this run's worker is ignored, and a worker waiting for an answer goes on.
  m_pStatus->SetStateFromResource(0, kCorrelationContainerClosing);
  m_pStatus->Release();
}

void CorrelationContainer::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCtrlCorrelationProgress, m_Progress);
}

CCorrelationWorker* CorrelationContainer::NewWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& drivePath) {
  return new CCorrelationWorker(pageWnd, m_pStatus, driveModuleCookie, drivePath);
}

BOOL CorrelationContainer::StartWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& drivePath) {
  CCorrelationWorker* worker = NewWorker(pageWnd, driveModuleCookie, drivePath);
  // Created held and then let go: a thread started running may end and delete its object before the start
  // returns, and the object must not be touched after that.
  if (worker->CreateThread(CREATE_SUSPENDED)) {
    OnWorkerCreated(*worker);
    worker->ResumeThread();
    return TRUE;
  }
  // No thread exists to delete the object at its end, so it is freed here. The status is stopped
  // as well, so that the run does not look as if it were still to come.
  delete worker;
  StopWithReason(LoadResourceText(kMsgFailureUnknown));
  return FALSE;
}

void CorrelationContainer::UpdateProgress() {
  const CorrelationProgress progress = m_pStatus->GetProgress();
  SetDlgItemText(kCtrlCorrelationCaption, progress.strCaption);
  SetDlgItemText(kCtrlCorrelationDetail, progress.strDetail);
  // The two texts are reached by control id, but the bar is a member that has a window only after
  // DoDataExchange has attached it; until then its position is skipped.
  if (m_Progress.GetSafeHwnd() != nullptr) {
    m_Progress.SetRange(0, 100);
    m_Progress.SetPos(progress.nPercent);
  }
}

void CorrelationContainer::ShowProgressControls(int command) {
  for (int id : {kCtrlCorrelationArea, kCtrlCorrelationProgress, kCtrlCorrelationCaption, kCtrlCorrelationDetail,
                 kCtrlCorrelationCancel})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(command);
}

// The text is dropped, not kept for later, when the current page is not the connect page.
void CorrelationContainer::ShowConnectStatusText(const CString& text) {
  if (m_pConnectPage != nullptr) m_pConnectPage->SetStatusText(text);
}

void CorrelationContainer::OnCancelButton() { m_pStatus->Cancel(); }

// The reason is stored before the event is set: a worker woken first could find a run that is not
// stopped and take the question as answered. The given result is handed back unchanged, so callers
// can return this call directly.
LRESULT CorrelationContainer::QuestionNotShown(CCorrelationStatus* status, LRESULT result) {
  TRACE_DUMP(1, kCorrelationContainerTag, "ERROR: no page for the question; the comparison stops");
  status->StopWithReason(LoadResourceText(kMsgQuestionNotShown));
  SetEvent(status->AnsweredEvent());
  return result;
}

void CorrelationContainer::ShowEndedBox(const CorrelationEndedRequest& ended, UINT caption) {
  CString text = ended.strReason;
  // With an empty reason the box holds just the standard sentence, without blank lines above it.
  if (!text.IsEmpty()) text += u"\n\n";
  text += LoadResourceText(kMsgOnlineTreeNotLoaded);
  MessageBox(text, LoadResourceText(caption), MB_OK | MB_ICONWARNING);
}

// Builds the page object for the request's kind and then its window. The flag full comes back TRUE
// for the IO, IP and CNET difference pages, which take the container's whole area, and FALSE for
// the others, which leave the progress controls visible.
std::unique_ptr<CCorrelationQuestionPage> CorrelationContainer::CreateQuestionPage(CCorrelationStatus* status,
                                                                 const std::shared_ptr<CorrelationRequest>& request,
                                                                 BOOL& full) {
  std::unique_ptr<CCorrelationQuestionPage> page;
  full = FALSE;
  switch (request->nKind) {
    case kPageDiffsFound:
      page = std::make_unique<CDiffsFoundDlg>(status, request, this);
      break;
    case kPageIODifferences:
      page = std::make_unique<CCorrelationIODifferencesPage>(status, request, this);
      full = TRUE;
      break;
    case kPageLanguageMismatch:
      page = std::make_unique<CLanguageMismatchPage>(this, status, request);
      break;
    case kPageEnableDifferences:
      page = std::make_unique<CActiveDatalinkEnableDifferencesPage>(this, status, request);
      break;
    case kPageTempPeripheral:
      page = std::make_unique<CTempPeriphDlg>(request, status, this);
      break;
    case kPageIPDifferences:
      page = std::make_unique<CCorrelationIPDifferencesPage>(request, status, this);
      full = TRUE;
      break;
    case kPageCNETDifferences:
      page = std::make_unique<CCorrelationCNETDifferencesPage>(request, status, this);
      full = TRUE;
      break;
    case kPageModbusMapping:
      page = std::make_unique<CModbusMappingMismatchPage>(this, status, request);
      break;
    default:
      // Kinds whose pages come with later work.
      return nullptr;
  }
  if (!page->Create(page->TemplateId(), this)) {
    TRACE_DUMP(1, kCorrelationContainerTag, "ERROR: the page of question %d could not be created", request->nKind);
    // The page answers nothing: it must neither wake the worker as if answered nor stop the run a second time.
    page->Abandon();
    return nullptr;
  }
  return page;
}

// Takes ownership of the page and destroys the previous one on assignment. m_pConnectPage is
// cleared before that because it may point to the page about to go; ShowConnectPage sets it again
// afterwards.
void CorrelationContainer::ShowPage(std::unique_ptr<CDialog> page, BOOL full) {
  m_pConnectPage = nullptr;
  m_pCurrentPage = std::move(page);
  if (full) {
    CRect client;
    GetClientRect(&client);
    m_pCurrentPage->MoveWindow(0, 0, client.Width(), client.Height());
    ShowProgressControls(SW_HIDE);
  } else {
    // Under the progress area, at the template's size.
    CRect area(0, 0, 0, 0);
    // If the area control is missing, area.bottom stays 0 and the page starts at the top. With an
    // area ending at client height 60 and a page of 300 by 200, the page is placed at (0, 60) and
    // keeps its size.
    if (CWnd* progressArea = GetDlgItem(kCtrlCorrelationArea)) {
      progressArea->GetWindowRect(&area);
      ScreenToClient(&area);
    }
    CRect own;
    m_pCurrentPage->GetWindowRect(&own);
    m_pCurrentPage->MoveWindow(0, area.bottom, own.Width(), own.Height());
    ShowProgressControls(SW_SHOW);
  }
  m_pCurrentPage->ShowWindow(SW_SHOW);
  m_pCurrentPage->UpdateWindow();
}

LRESULT CorrelationContainer::ShowRequestPage(CCorrelationStatus* status,
                                              const std::shared_ptr<CorrelationRequest>& request) {
  // A new request cancels a pending restart, whatever its kind; the module status ending below is
  // the one case that arms it again.
  m_bRestartArmed = FALSE;
  if (status == nullptr) return E_FAIL;
  if (request == nullptr) return QuestionNotShown(status, E_FAIL);
  switch (request->nKind) {
    case kPageDiffsFound:
    case kPageIODifferences:
    case kPageLanguageMismatch:
    case kPageIPDifferences:
    case kPageCNETDifferences:
    case kPageEnableDifferences:
    case kPageModbusMapping:
    case kPageTempPeripheral: {
      BOOL full = FALSE;
      std::unique_ptr<CCorrelationQuestionPage> page = CreateQuestionPage(status, request, full);
      // Both results mean that no page is shown and the run is stopped; just the temporary
      // peripheral question reports this as an error code instead of 0.
      if (page == nullptr) return QuestionNotShown(status, request->nKind == kPageTempPeripheral ? E_FAIL : 0);
      ShowPage(std::move(page), full);
      return 1;
    }
    case kPageEndedConnect:
    case kPageEndedModuleStatus: {
      const auto& ended = static_cast<const CorrelationEndedRequest&>(*request);
      const BOOL shown = ShowConnectPage(status, ended);
      // Armed even when the page could not be made, so the run can still restart. It is set before
      // the message box, whose own message loop can let other calls into this object while the box
      // is open.
      if (request->nKind == kPageEndedModuleStatus) m_bRestartArmed = TRUE;
      if (!shown) {
        ShowEndedBox(ended, kMsgFailureCaption);
        return 0;
      }
      // The modules may have become ready by now, so they are checked at once instead of waiting
      // for the next call.
      if (request->nKind == kPageEndedModuleStatus) CheckModuleStatus();
      return 1;
    }
    case kPageSetupFailed:
      ShowEndedBox(static_cast<const CorrelationEndedRequest&>(*request), kMsgFailureUnknown);
      return 0;
    default:
      // A kind no page knows: the worker must not go on as if it had been answered.
      return QuestionNotShown(status, E_FAIL);
  }
}

BOOL CorrelationContainer::ShowConnectPage(CCorrelationStatus* status, const CorrelationEndedRequest& ended) {
  auto page = std::make_unique<CCorrelationConnectPage>(m_page.PageWindow()->GetSafeHwnd(), status, ended.strReason,
                                                        m_page.PageLongOperation(), m_page.GetPageDriveModule(), this);
  if (!page->Create(kTemplateConnect, this)) {
    TRACE_DUMP(1, kCorrelationContainerTag, "ERROR: the connect page could not be created");
    return FALSE;
  }
  // While the run restarts by itself there is nothing to connect to.
  if (ended.nKind == kPageEndedModuleStatus) page->ShowConnectControls(FALSE);
  CCorrelationConnectPage* connect = page.get();
  ShowPage(std::move(page), TRUE);
  // Set after ShowPage, which clears this pointer; the raw pointer had to be taken before
  // ownership moved.
  m_pConnectPage = connect;
  return TRUE;
}

// Stops the run when the ports are not ready and starts it again when they are and a restart is
// armed. If the drive module is absent or its device configuration support cannot be read, nothing
// is decided and the run stays as it is.
void CorrelationContainer::CheckModuleStatus() {
  const std::vector<int> statuses = m_page.GetPortModuleStatusList();
  CComPtr<IDriveModule> model = m_page.GetPageDriveModule();
  if (model == nullptr) return;
  LONG adcSupported = 0;
  if (FAILED(model->ADCSupportedTxq(&adcSupported))) return;
  // Stays 0 when the drive does not support automatic device configuration, so the plain status
  // rule applies below.
  LONG anyAdcEnabled = 0;
  if (adcSupported == 1 && FAILED(model->GetAnyPortADCEnabled(&anyAdcEnabled))) return;

  BOOL ready = TRUE;
  for (size_t index = 0; index < statuses.size() && ready; ++index) {
    const int status = statuses[index];
    // Without automatic configuration the status decides: 4 is ready, 9 is not. With it, 4 is
    // skipped, while 9 at index 2 leads to a query for port 2, which is not ready if the query
    // fails or the feature is both supported and enabled there. The list index therefore has to
    // equal the port number.
    if (anyAdcEnabled != 0) {
      if (SkippedWithAdc(status)) continue;
      LONG supports = 0, enabled = 0, shutdownParent = 0;
      ULONG password = 0;
      const HRESULT hr =
          model->GetPortADCSupport(static_cast<int>(index), &supports, &enabled, &shutdownParent, &password);
      if (FAILED(hr) || (supports != 0 && enabled != 0)) ready = FALSE;
    } else if (!PlainStatusReady(status)) {
      ready = FALSE;
    }
  }
  // Tested first because the loop does not run for an empty list and leaves ready at TRUE, which
  // would otherwise lead to a restart.
  if (statuses.empty()) {
    StopWithReason(CString());
  } else if (!ready) {
    StopForModuleStatus();
  } else if (!m_pStatus->IsBusy() && m_bRestartArmed) {
    // Disarmed before posting, so repeated checks do not post a second start for the same ending.
    // The start path is deposited and the message carries its token; if posting fails, the deposit
    // is withdrawn, as no message will claim it.
    m_bRestartArmed = FALSE;
    const HWND page = m_page.PageWindow()->GetSafeHwnd();
    const auto token = correlation_intake::Deposit(page, std::make_shared<CorrelationStartPath>());
    if (!::PostMessageW(page, WM_CORRELATION_START, static_cast<WPARAM>(m_pStatus->Token()),
                      static_cast<LPARAM>(token)))
      correlation_intake::Cancel(token);
  }
}
