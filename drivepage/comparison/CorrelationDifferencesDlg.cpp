/*
 * Asks how to go on after differences were found and keeps the answer for the caller. Two status
 * flags given at construction choose the message and decide whether download is possible. The
 * upload, download and cancel buttons all end the dialog with IDOK, so the caller must read
 * GetChoice, not the result of DoModal, to tell them apart.
 */
#include "comparison/CorrelationDifferencesDlg.h"

#include "PVComponents/TextUtilities.h"

namespace {

constexpr UINT kTextDifferences = 8099;
constexpr UINT kTextDifferencesNvsBlocked = 8197;
constexpr UINT kTextDifferencesRunning = 8198;

}  // namespace

BEGIN_MESSAGE_MAP(CCorrelationDifferencesDlg, CDialog)
  ON_BN_CLICKED(kCtrlDifferencesUpload, &CCorrelationDifferencesDlg::OnUpload)
  ON_BN_CLICKED(kCtrlDifferencesDownload, &CCorrelationDifferencesDlg::OnDownload)
  ON_BN_CLICKED(kCtrlDifferencesCancel, &CCorrelationDifferencesDlg::OnCancelChoice)
  ON_BN_CLICKED(kCtrlDifferencesHelp, &CCorrelationDifferencesDlg::OnHelpChoice)
END_MESSAGE_MAP()

CCorrelationDifferencesDlg::CCorrelationDifferencesDlg(CWnd* parent, BOOL statusBit18, BOOL statusBit1)
    : CDialog(kDifferencesTemplate, parent), m_bStatusBit18(statusBit18), m_bStatusBit1(statusBit1) {}

BOOL CCorrelationDifferencesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  UINT message = kTextDifferences;
  // With both flags set the first wins and text 8197 is shown.
  if (m_bStatusBit18) message = kTextDifferencesNvsBlocked;
  else if (m_bStatusBit1) message = kTextDifferencesRunning;
  if (CWnd* text = GetDlgItem(kCtrlDifferencesMessage)) text->SetWindowText(LoadResourceText(message));
  // Download is usable only with the plain text, so message and button cannot disagree.
  if (CWnd* download = GetDlgItem(kCtrlDifferencesDownload))
    download->EnableWindow(message == kTextDifferences ? TRUE : FALSE);
  return TRUE;
}

void CCorrelationDifferencesDlg::Answer(int choice) {
  m_nChoice = choice;
  // Read now, because the checkbox no longer exists once DoModal has returned.
  m_bDetailed = IsDlgButtonChecked(kCtrlDifferencesDetailed) == BST_CHECKED ? TRUE : FALSE;
  EndDialog(IDOK);
}

void CCorrelationDifferencesDlg::OnUpload() { Answer(kChoiceUpload); }

void CCorrelationDifferencesDlg::OnDownload() {
  // The button is disabled then; a click that reaches here anyway must not start a download.
  if (m_bStatusBit18 || m_bStatusBit1) return;
  Answer(kChoiceDownload);
}

void CCorrelationDifferencesDlg::OnCancelChoice() {
  m_nChoice = kChoiceCancel;
  // A ticked box means nothing after a cancel.
  m_bDetailed = FALSE;
  EndDialog(IDOK);
}

// The framework's help handler, as the Help buttons of the other comparison dialogs reach it.
void CCorrelationDifferencesDlg::OnHelpChoice() { SendMessage(WM_COMMAND, ID_HELP, 0); }
