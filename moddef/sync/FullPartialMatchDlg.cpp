/*
 * Asks one modal question and folds the chosen match and the datalinks box into the single number
 * that ends the dialog. OnInitDialog reads the two options once, so the caller sets them after
 * construction and before showing the dialog. The upload box goes its own way: its state is
 * written straight to the application's profile and outlasts a cancel.
 */
#include "sync/FullPartialMatchDlg.h"

#include "PVComponents/TextUtilities.h"

namespace {

constexpr UINT kQuestionTemplate = 210;
constexpr int kQuestionFullButton = 293, kQuestionExplanation = 295, kQuestionPartialButton = 296, kQuestionDatalinksBox = 297, kQuestionUploadBox = 298;
constexpr UINT kQuestionPartialNotAllowedText = 124;
constexpr const WCHAR* kQuestionSection = u"Settings";
constexpr const WCHAR* kQuestionUploadEntry = u"AllowConfigObjectUpload";

}  // namespace

IMPLEMENT_DYNAMIC(CFullPartialMatchDlg, CDialog)

BEGIN_MESSAGE_MAP(CFullPartialMatchDlg, CDialog)
  ON_BN_CLICKED(kQuestionFullButton, &CFullPartialMatchDlg::OnFullMatch)
  ON_BN_CLICKED(kQuestionPartialButton, &CFullPartialMatchDlg::OnPartialMatch)
  ON_BN_CLICKED(kQuestionUploadBox, &CFullPartialMatchDlg::OnAllowConfigObjectUpload)
END_MESSAGE_MAP()

CFullPartialMatchDlg::CFullPartialMatchDlg() : CDialog(kQuestionTemplate, nullptr) {
  if (CWinApp* app = AfxGetApp()) {
    // A missing entry reads as 1, and the write that follows makes the entry exist from then on.
    m_bAllowConfigObjectUpload = static_cast<int>(app->GetProfileInt(kQuestionSection, kQuestionUploadEntry, 1));
    app->WriteProfileInt(kQuestionSection, kQuestionUploadEntry, m_bAllowConfigObjectUpload);
  }
}

BOOL CFullPartialMatchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CWnd* box = GetDlgItem(kQuestionDatalinksBox)) {
    if (m_bDatalinksOptionShown)
      CheckDlgButton(kQuestionDatalinksBox, BST_CHECKED);
    else
      box->ShowWindow(SW_HIDE);
  }
  if (!m_bPartialAllowed) {
    SetDlgItemText(kQuestionExplanation, LoadResourceText(kQuestionPartialNotAllowedText));
    if (CWnd* partial = GetDlgItem(kQuestionPartialButton)) partial->EnableWindow(FALSE);
  }
  CheckDlgButton(kQuestionUploadBox, m_bAllowConfigObjectUpload ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// With the box shown and unchecked, 101 becomes 103 and 102 becomes 104. The test for the option
// is needed because OnInitDialog leaves a hidden box unchecked, which would otherwise count as a
// wish to keep the datalinks.
int CFullPartialMatchDlg::ResultKeepingDatalinks(int match, int keep) {
  return m_bDatalinksOptionShown && IsDlgButtonChecked(kQuestionDatalinksBox) != BST_CHECKED ? keep : match;
}

void CFullPartialMatchDlg::OnFullMatch() { EndDialog(ResultKeepingDatalinks(kFullMatch, kFullKeepDatalinks)); }

void CFullPartialMatchDlg::OnPartialMatch() {
  EndDialog(ResultKeepingDatalinks(kPartialMatch, kPartialKeepDatalinks));
}

void CFullPartialMatchDlg::OnAllowConfigObjectUpload() {
  m_bAllowConfigObjectUpload = IsDlgButtonChecked(kQuestionUploadBox) == BST_CHECKED ? 1 : 0;
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kQuestionSection, kQuestionUploadEntry, m_bAllowConfigObjectUpload);
}
