/*
 * Implements the dialogs that put a waiting worker's question to the user. Each page fills its
 * controls from a request record it shares, handlers write the answer back into that record, and
 * Finish then hides the page and sets the status's event. The order matters, because the worker
 * may read the record as soon as the event is set. One answered flag lets the first ending win,
 * whether that is an answer, Esc or the destructor. Esc differs from an answer: it cancels the
 * whole run through the status and leaves the record's answer as it stands.
 */
#include "worker/CorrelationPages.h"

#include "PVComponents/TextUtilities.h"
#include "common/AdapterResetDlg.h"
#include "common/CorrelationMessages.h"
#include "drivedb/DriveDbCodes.h"
#include "drivedb/DriveDbIds.h"
#include "worker/CorrelationWorkerIds.h"

namespace {

// The texts of the flags that are set, one line each.
CString JoinedTexts(std::initializer_list<std::pair<int, UINT>> flags) {
  // Flags {1, 0, 1} give the first and third texts with one line break between them; when no flag
  // is set the result is empty, which clears the control it is put into.
  CString text;
  for (const auto& [set, message] : flags) {
    if (set == 0) continue;
    if (!text.IsEmpty()) text += u"\n";
    text += LoadResourceText(message);
  }
  return text;
}

CString Number(int value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}

}  // namespace

// ---- every page

CCorrelationQuestionPage::CCorrelationQuestionPage(UINT templateId, CWnd* container, CCorrelationStatus* status,
                                                   std::shared_ptr<CorrelationRequest> request)
    : CDialog(templateId, container),
      m_pStatus(status),
      m_pRequest(std::move(request)),
      m_pContainer(container),
      m_nTemplate(templateId) {}

CCorrelationQuestionPage::~CCorrelationQuestionPage() {
  // A page that goes unanswered (the container shows the next one, or goes itself) must not leave the worker
  // waiting for it, nor let it go on as if answered.
  if (!m_bAnswered && m_pStatus != nullptr) {
    m_pStatus->StopWithReason(LoadResourceText(kMsgQuestionNotShown));
    SetEvent(m_pStatus->AnsweredEvent());
  }
  // The derived page is already destroyed at this point, so virtual calls made while the window
  // goes reach this class's versions, not the page's own.
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

// Runs the default button's handler as if it had been clicked. Pages whose Enter is itself the
// answer override this method and call Finish.
void CCorrelationQuestionPage::OnOK() {
  const DWORD defaultId = GetDefID();
  // IDOK must be left out: sending its command would lead straight back into this method, without
  // end.
  if (HIWORD(defaultId) != DC_HASDEFID || LOWORD(defaultId) == IDOK) return;
  CWnd* button = GetDlgItem(LOWORD(defaultId));
  // A button that the page disabled, such as an upload that is not allowed, must not be reachable
  // through Enter either.
  if (button == nullptr || !button->IsWindowEnabled() || !button->IsWindowVisible()) return;
  SendMessage(WM_COMMAND, MAKEWPARAM(LOWORD(defaultId), BN_CLICKED), reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
}

void CCorrelationQuestionPage::OnCancel() {
  // Once the flag is set, a second Esc, a late Finish and the destructor all leave the run alone,
  // so the cancellation is not replaced by the "not shown" reason.
  if (m_bAnswered || m_pStatus == nullptr) return;
  // As the container's Cancel: the run stops, and the state change wakes the worker.
  m_bAnswered = TRUE;
  ShowWindow(SW_HIDE);
  m_pStatus->Cancel();
}

// Callers write their answer fields first. A repeated call returns at once, so the event is set at
// most once by this method for a page.
void CCorrelationQuestionPage::Finish() {
  if (m_bAnswered) return;
  m_bAnswered = TRUE;
  ShowWindow(SW_HIDE);
  if (m_pStatus != nullptr) SetEvent(m_pStatus->AnsweredEvent());
}

// ---- kind 1: differences found; upload, download, or look at the report first

BEGIN_MESSAGE_MAP(CDiffsFoundDlg, CDialog)
  ON_BN_CLICKED(kCtrlDiffsUpload, &CDiffsFoundDlg::OnUpload)
  ON_BN_CLICKED(kCtrlDiffsDownload, &CDiffsFoundDlg::OnDownload)
  ON_BN_CLICKED(kCtrlDiffsCompare, &CDiffsFoundDlg::OnCompare)
END_MESSAGE_MAP()

CDiffsFoundDlg::CDiffsFoundDlg(CCorrelationStatus* status, std::shared_ptr<CorrelationRequest> request,
                               CWnd* container)
    : CCorrelationQuestionPage(kTemplateDiffsFound, container, status, std::move(request)) {
  if (FAILED(m_pCompare.CoCreateInstance(CLSID_QXDriveCompare, nullptr, CLSCTX_ALL))) m_pCompare.Release();
}

BOOL CDiffsFoundDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Request casts without a runtime check, so the container must pair each page class with the
  // record type of its own kind.
  const auto& request = Request<DiffsFoundRequest>();
  if (CWnd* upload = GetDlgItem(kCtrlDiffsUpload)) upload->EnableWindow(request.bUploadAllowed != 0);
  if (CWnd* download = GetDlgItem(kCtrlDiffsDownload)) download->EnableWindow(request.bDownloadAllowed != 0);
  CString text;
  // Both flags zero is tested first, as either single test would also match it. With upload 0 and
  // download 1 the text is kMsgUploadNotAllowed; with both allowed it stays empty.
  if (request.bUploadAllowed == 0 && request.bDownloadAllowed == 0) text = LoadResourceText(kMsgNeitherAllowed);
  else if (request.bUploadAllowed == 0) text = LoadResourceText(kMsgUploadNotAllowed);
  else if (request.bDownloadAllowed == 0) text = LoadResourceText(kMsgDownloadNotAllowed);
  SetDlgItemText(kCtrlDiffsText, text);
  return TRUE;
}

void CDiffsFoundDlg::OnUpload() {
  // Zero is a real answer here; a question nobody answered holds kNoAnswer, which is -1.
  Request<DiffsFoundRequest>().nAnswer = 0;
  Finish();
}

void CDiffsFoundDlg::OnDownload() {
  Request<DiffsFoundRequest>().nAnswer = 1;
  Finish();
}

// Showing the report answers nothing: Finish is not called, so the user comes back to this page
// and still has to choose upload or download.
void CDiffsFoundDlg::OnCompare() {
  // The report runs modally here while the worker keeps waiting for the answer. The press comes through the host's
  // thread loop: the report's column titles are the plug-in's texts.
  if (m_pCompare == nullptr) return;
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const auto& request = Request<DiffsFoundRequest>();
  // AllocSysString hands over ownership, so these six strings are freed below once the report call
  // returns, whatever its result.
  BSTR offline = request.strOfflineInstances.AllocSysString();
  BSTR online = request.strOnlineInstances.AllocSysString();
  BSTR title1 = LoadResourceText(kMsgReportTitleProject).AllocSysString();
  BSTR title2 = LoadResourceText(kMsgReportTitleDrive).AllocSysString();
  BSTR moduleName = request.strModuleName.AllocSysString();
  BSTR drivePath = request.strDrivePath.AllocSysString();
  m_pCompare->ShowCompareReportList(offline, online, request.nFirstOfflineInstance, 1,
                                    static_cast<LONG>(reinterpret_cast<intptr_t>(GetSafeHwnd())), title1, title2,
                                    moduleName, drivePath, drivedb_codes::kCompareOptions);
  for (BSTR text : {offline, online, title1, title2, moduleName, drivePath}) SysFreeString(text);
}

// ---- kind 3: the drive's language differs from the project's

BEGIN_MESSAGE_MAP(CLanguageMismatchPage, CDialog)
  ON_BN_CLICKED(kCtrlLanguageChoice1, &CLanguageMismatchPage::OnChoice)
  ON_BN_CLICKED(kCtrlLanguageChoice2, &CLanguageMismatchPage::OnChoice)
  ON_BN_CLICKED(kCtrlLanguageChoice3, &CLanguageMismatchPage::OnChoice)
  ON_BN_CLICKED(kCtrlPageCancel, &CLanguageMismatchPage::OnCancelButton)
END_MESSAGE_MAP()

BOOL CLanguageMismatchPage::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& request = Request<LanguageMismatchRequest>();
  SetDlgItemText(kCtrlPageText1, request.strWorkstationLanguage);
  SetDlgItemText(kCtrlPageText2, request.strDriveLanguage);
  SetDlgItemText(kCtrlLanguageChoice1, FormatCorrelationMessage(kMsgWriteLanguageToDrive, request.strWorkstationLanguage));
  SetDlgItemText(kCtrlLanguageChoice2, FormatCorrelationMessage(kMsgKeepLanguageShowIn, request.strDriveLanguage));
  SetDlgItemText(kCtrlLanguageChoice3, FormatCorrelationMessage(kMsgKeepLanguageShowIn, request.strWorkstationLanguage));
  // CheckRadioButton clears the other buttons of the id range, so the three choice ids must stay
  // consecutive (7584 to 7586).
  const auto check = [this](int id) { CheckRadioButton(kCtrlLanguageChoice1, kCtrlLanguageChoice3, id); };
  const auto disable = [this](int id) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(FALSE);
  };
  check(kCtrlLanguageChoice1);
  // Choice 1 needs both of the first two options. A zero nOption1 takes precedence in the heading,
  // so kMsgLanguageNotInDrive appears only when nOption1 is set and nOption2 is not.
  const bool bothAllowed = request.nOption1 != 0 && request.nOption2 != 0;
  SetDlgItemText(kCtrlLanguagePageHeading, LoadResourceText(request.nOption1 == 0 ? kMsgLanguageLocked
                                                        : bothAllowed         ? kMsgLanguageDiffers
                                                                              : kMsgLanguageNotInDrive));
  if (!bothAllowed) disable(kCtrlLanguageChoice1);
  // Moves the preselection off a disabled button; choice 2 is never disabled and serves as the
  // fallback. Options (1,1,1) keep choice 1, (1,0,1) select choice 3, and (1,1,0) or (0,0,0)
  // select choice 2.
  if (request.nOption3 != 0 && !bothAllowed) {
    check(kCtrlLanguageChoice3);
  } else if (request.nOption3 == 0) {
    disable(kCtrlLanguageChoice3);
    check(kCtrlLanguageChoice2);
  }
  // Checking a button from code sends no click, so the preselection is stored here. Without this
  // call, pressing OK at once would leave nChoice at kNoAnswer.
  OnChoice();
  return TRUE;
}

// Serves all three buttons by reading which one is checked, not which one was clicked. The stored
// number counts from 1, so the third button at index 2 gives 3; 0 means that none is checked.
void CLanguageMismatchPage::OnChoice() {
  static constexpr int kChoices[] = {kCtrlLanguageChoice1, kCtrlLanguageChoice2, kCtrlLanguageChoice3};
  int choice = 0;
  for (int index = 0; index < 3 && choice == 0; ++index)
    if (IsDlgButtonChecked(kChoices[index]) == BST_CHECKED) choice = index + 1;
  Request<LanguageMismatchRequest>().nChoice = choice;
}

void CLanguageMismatchPage::OnOK() {
  // The choice itself is already in the record, because OnChoice stores it at every click.
  Request<LanguageMismatchRequest>().bCancelled = 0;
  Finish();
}

void CLanguageMismatchPage::OnCancelButton() {
  // nChoice keeps the last selection here, so bCancelled has to be read before it. Unlike Esc,
  // this button answers the question and does not cancel the run itself.
  Request<LanguageMismatchRequest>().bCancelled = 1;
  Finish();
}

// ---- kind 4: the adapter's active datalink enables differ; the adapter is reset

BEGIN_MESSAGE_MAP(CActiveDatalinkEnableDifferencesPage, CDialog)
  ON_BN_CLICKED(kCtrlPageCancel, &CActiveDatalinkEnableDifferencesPage::OnCancelButton)
END_MESSAGE_MAP()

BOOL CActiveDatalinkEnableDifferencesPage::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& request = Request<EnableDifferencesRequest>();
  SetDlgItemText(kCtrlPageText1, request.strEnables1);
  SetDlgItemText(kCtrlPageText2, request.strEnables2);
  return TRUE;
}

// The worker stays blocked while the reset dialog runs modally, and wakes only at Finish. On IDOK
// bResetCancelled is left untouched, so its initial 0 reports the success.
void CActiveDatalinkEnableDifferencesPage::OnOK() {
  // The press comes through the host's thread loop: the reset dialog's template and texts are the plug-in's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  auto& request = Request<EnableDifferencesRequest>();
  // The reset dialog reports a server object that could not be made as a failed reset.
  CComPtr<IQXDrivePeerCommunication01> peer;
  peer.CoCreateInstance(CLSID_QXDrivePeerCommunication01, nullptr, CLSCTX_ALL);
  CComPtr<IQXDriveSchemaManager> server;
  server.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL);
  CAdapterResetDlg reset(this, server, peer, request.nDriveInstance, request.nAdapterInstance);
  // Only a reset that saw the drive back went through: a dialog that could not be shown reset nothing.
  if (reset.DoModal() != IDOK) request.bResetCancelled = kResetFailed;
  peer.Release();
  server.Release();
  Finish();
}

void CActiveDatalinkEnableDifferencesPage::OnCancelButton() {
  // Declining the reset leaves the adapter's enables different: the worker stops, saying that no reset was
  // ordered.
  Request<EnableDifferencesRequest>().bResetCancelled = kResetDeclined;
  Finish();
}

// ---- kind 5: a port holds a different or missing peripheral

BEGIN_MESSAGE_MAP(CTempPeriphDlg, CDialog)
  ON_BN_CLICKED(kCtrlPeripheralContinue, &CTempPeriphDlg::OnContinue)
END_MESSAGE_MAP()

BOOL CTempPeriphDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const CorrelationPortInfo port = Request<TempPeripheralRequest>().portInfo;
  CString text;
  // Each code selects a whole sentence; 4, 16 and 32 share one. The codes are compared as plain
  // values and not as bits, so a value such as 12 matches no case and leaves the text empty.
  switch (port.m_nPortDifferences) {
    case 1:
      text = FormatCorrelationMessage(kMsgPeripheralMissingInDrive, port.m_strProjectDeviceName, port.m_nPort);
      break;
    case 2:
      text = FormatCorrelationMessage(kMsgPeripheralMissingInProject, port.m_strDriveDeviceName, port.m_nPort);
      break;
    case 4:
    case 16:
    case 32:
      // The port number is passed twice, once for the project's device and once for the drive's.
      text = FormatCorrelationMessage(kMsgPeripheralDiffers, port.m_strProjectDeviceName, port.m_nPort, port.m_nPort,
                                      port.m_strDriveDeviceName);
      break;
    case 8:
      text = FormatCorrelationMessage(kMsgPeripheralRevisionDiffers, port.m_strProjectDeviceName, port.m_nPort,
                                      port.m_strProjectRevision, port.m_nPort, port.m_strDriveRevision);
      break;
    default:
      break;
  }
  SetDlgItemText(kCtrlPeripheralText, text);
  return TRUE;
}

void CTempPeriphDlg::OnContinue() {
  // The record's explicit "go on" value; leaving with Esc keeps kNoAnswer.
  Request<TempPeripheralRequest>().nAnswer = 5;
  Finish();
}

// ---- kinds 6 and 7: the network address of project and drive differ

BEGIN_MESSAGE_MAP(CCorrelationIPDifferencesPage, CDialog)
  ON_BN_CLICKED(kCtrlAddressContinue, &CCorrelationIPDifferencesPage::OnContinue)
END_MESSAGE_MAP()

BOOL CCorrelationIPDifferencesPage::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& request = Request<IPDifferencesRequest>();
  if (CWnd* icon = GetDlgItem(kCtrlPageIcon)) icon->ShowWindow(SW_SHOW);
  SetDlgItemText(kCtrlAddressDifferences,
                 JoinedTexts({{request.bDiffers1, kMsgProjectAddressDiffers},
                              {request.bDiffers2, kMsgDriveAddressPending},
                              {request.bDiffers3, kMsgAssignmentDiffers}}));
  // The record has separate fields, so this table gives them an order. It must match the control
  // ids, which run on from kCtrlAddressValue1: index 0 fills 7620 and index 10 fills 7630.
  const CString* const values[] = {&request.strValue1, &request.strValue2, &request.strValue3, &request.strValue4,
                                   &request.strValue5, &request.strValue6, &request.strValue7, &request.strValue8,
                                   &request.strValue9, &request.strValue10, &request.strValue11};
  for (int index = 0; index < 11; ++index) SetDlgItemText(kCtrlAddressValue1 + index, *values[index]);
  return TRUE;
}

// This record has no answer field: waking the worker is the whole answer, and a refusal can only
// come through Esc, which cancels the run.
void CCorrelationIPDifferencesPage::OnContinue() { Finish(); }

// The maps name CDialog as their base because CCorrelationQuestionPage declares no map. Enter and
// Esc still reach its OnOK and OnCancel, as those are virtual.
BEGIN_MESSAGE_MAP(CCorrelationCNETDifferencesPage, CDialog)
  ON_BN_CLICKED(kCtrlAddressContinue, &CCorrelationCNETDifferencesPage::OnContinue)
END_MESSAGE_MAP()

BOOL CCorrelationCNETDifferencesPage::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& request = Request<CNETDifferencesRequest>();
  if (CWnd* icon = GetDlgItem(kCtrlPageIcon)) icon->ShowWindow(SW_SHOW);
  SetDlgItemText(kCtrlAddressDifferences, JoinedTexts({{request.bDiffers1, kMsgProjectAddressDiffers},
                                                       {request.bDiffers2, kMsgDriveAddressPending}}));
  SetDlgItemText(kCtrlProjectNode, Number(request.nProjectAddress));
  SetDlgItemText(kCtrlDriveNode, Number(request.nDriveAddress1));
  SetDlgItemText(kCtrlDriveActualNode, Number(request.nDriveAddress2));
  return TRUE;
}

void CCorrelationCNETDifferencesPage::OnContinue() { Finish(); }

// ---- kind 10: the Modbus mapping differs

BOOL CModbusMappingMismatchPage::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& request = Request<ModbusMappingRequest>();
  SetDlgItemText(kCtrlPageText1, request.strList1);
  SetDlgItemText(kCtrlPageText2, request.strList2);
  SetDlgItemText(kCtrlPageText3, request.strList3);
  SetDlgItemText(kCtrlPageText4, request.strList4);
  return TRUE;
}

// Replaces the base's search for a default button, so OK and Enter both end the page directly; as
// with the address pages, there is no answer to store.
void CModbusMappingMismatchPage::OnOK() { Finish(); }
