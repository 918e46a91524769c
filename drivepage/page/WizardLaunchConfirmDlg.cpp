/*
 * Fills in the confirmation dialog as it opens: the constructor keeps the online flag, and
 * OnInitDialog chooses the text by it before the dialog is shown.
 */
#include "WizardLaunchConfirmDlg.h"

#include "DrivePageIds.h"
#include "PVComponents/TextUtilities.h"

CWizardLaunchConfirmDlg::CWizardLaunchConfirmDlg(CWnd* parent, BOOL online)
    : CDialog(drivepage::kWizardConfirmTemplate, parent), m_bOnline(online) {}

BOOL CWizardLaunchConfirmDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The template's icon control names icon 9027.
  if (CWnd* icon = GetDlgItem(drivepage::kWizardConfirmIcon); icon != nullptr) icon->ShowWindow(SW_SHOW);
  // GetDlgItem gives null for a control the template lacks; that step is then skipped.
  if (CWnd* text = GetDlgItem(drivepage::kWizardConfirmText); text != nullptr) {
    text->SetWindowText(LoadResourceText(m_bOnline ? drivepage::kStrWizardConfirmOnline : drivepage::kStrWizardConfirmOffline));
    text->ShowWindow(SW_SHOW);
  }
  // The help button sends ID_HELP, which the application's help answers.
  if (CWnd* help = GetDlgItem(drivepage::kWizardConfirmHelp); help != nullptr) {
    help->ShowWindow(SW_SHOW);
    help->EnableWindow(TRUE);
  }
  // TRUE leaves the initial focus to Windows.
  return TRUE;
}
