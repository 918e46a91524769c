// The mismatch dialogs with choices of their own: the online language choice, the network node and the static
// assembly differences.
#include "PVComponents/TextUtilities.h"
#include "common/CorrelationMessages.h"
#include "common/LanguageChoiceTexts.h"
#include "comparison/ComparisonIds.h"
#include "comparison/CorrelateMsgDlg.h"

namespace {

// Four dialogs on a common base that explain one kind of mismatch and narrow the user's options to
// those that apply. Each OnInitDialog first runs the base's, then fills its texts and picks a
// message from the flags given to the constructor; the language and static assembly dialogs also
// disable the controls that do not apply. The language dialog keeps the user's selection in
// m_nChoice, while the static assembly dialog reports it through the code it closes with.
constexpr UINT kTemplateLanguageOnline = 9039;
constexpr UINT kTemplateNode = 9041;
constexpr UINT kTemplateAddress = 9042;
constexpr UINT kTemplateStaticAssembly = 9028;
// An exclusive bound: a limit of 16 still takes the online question in the node dialog, 17 no
// longer does.
constexpr int kMismatchChoiceDialogsAskLimit = 17;

}  // namespace

// ---- the online language choice

BEGIN_MESSAGE_MAP(CDriveLanguageMismatchOnlineDlg, CBaseCorrelateMsgDlg)
  ON_BN_CLICKED(kCtrlLanguageWriteToDrive, &CDriveLanguageMismatchOnlineDlg::OnChoiceClicked)
  ON_BN_CLICKED(kCtrlLanguageKeepShowDrive, &CDriveLanguageMismatchOnlineDlg::OnChoiceClicked)
  ON_BN_CLICKED(kCtrlLanguageKeepShowProject, &CDriveLanguageMismatchOnlineDlg::OnChoiceClicked)
END_MESSAGE_MAP()

CDriveLanguageMismatchOnlineDlg::CDriveLanguageMismatchOnlineDlg(
    CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location, const CString& driveAddress,
    const CString& detail1, const CString& detail2, const CString& languageA, const CString& languageB, BOOL flagF,
    BOOL flagG, BOOL flagH)
    : CBaseCorrelateMsgDlg(kTemplateLanguageOnline, parent, online, hasNetworkPortDevice, location, driveAddress,
                           detail1, detail2),
      m_strLanguageA(languageA),
      m_strLanguageB(languageB),
      m_bFlagF(flagF),
      m_bFlagG(flagG),
      m_bFlagH(flagH) {}

// Preselects an option that is enabled in every online case. With F and G set and H clear, writing
// stays possible but choice 2 is selected; with G clear and H set, writing is disabled and choice
// 3 is selected. Offline the controls keep the state the base left them in.
BOOL CDriveLanguageMismatchOnlineDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  if (m_bOnline) {
    SetItemText(kCtrlLanguageHeading, LoadResourceText(kMsgLanguageChoicesHeading));
    SetItemText(kCtrlLanguageWriteToDrive, FormatCorrelationMessage(kMsgWriteLanguageToDrive, m_strLanguageA));
    SetItemText(kCtrlLanguageKeepShowDrive, FormatCorrelationMessage(kMsgKeepLanguageShowIn, m_strLanguageB));
    SetItemText(kCtrlLanguageKeepShowProject, FormatCorrelationMessage(kMsgKeepLanguageShowIn, m_strLanguageA));
    // CheckRadioButton checks one button and clears the others in the id range from first to last,
    // so the three ids must stay together with the drive option between the other two.
    CheckRadioButton(kCtrlLanguageWriteToDrive, kCtrlLanguageKeepShowProject, kCtrlLanguageWriteToDrive);
    if (!m_bFlagF || !m_bFlagG) {
      // F is tested first: when both flags are clear, the locked message is shown and not the one
      // about the language missing in the drive.
      ShowMessage(!m_bFlagF ? kMsgLanguageLocked : kMsgLanguageNotInDrive);
      EnableItem(kCtrlLanguageWriteToDrive, FALSE);
      if (m_bFlagH) {
        CheckRadioButton(kCtrlLanguageWriteToDrive, kCtrlLanguageKeepShowProject, kCtrlLanguageKeepShowProject);
      } else {
        EnableItem(kCtrlLanguageKeepShowProject, FALSE);
        CheckRadioButton(kCtrlLanguageWriteToDrive, kCtrlLanguageKeepShowProject, kCtrlLanguageKeepShowDrive);
      }
    } else {
      ShowMessage(kMsgLanguageDiffers);
      // Without H the project's language cannot be shown, so that option is disabled and the
      // selection moves from writing to showing the drive's language.
      if (!m_bFlagH) {
        EnableItem(kCtrlLanguageKeepShowProject, FALSE);
        CheckRadioButton(kCtrlLanguageWriteToDrive, kCtrlLanguageKeepShowProject, kCtrlLanguageKeepShowDrive);
      }
    }
  }
  // Checking a button from code sends no click, so the preselection has to be read here; otherwise
  // m_nChoice would miss it if the user confirms without touching a button.
  TakeChoice();
  return TRUE;
}

// All three buttons are routed here. The state is read again from the controls, so it does not
// matter which one was clicked.
void CDriveLanguageMismatchOnlineDlg::OnChoiceClicked() { TakeChoice(); }

// Maps the buttons to 1 for writing to the drive, 2 for keeping and showing the drive's language
// and 3 for keeping and showing the project's. 0 means that none is checked.
void CDriveLanguageMismatchOnlineDlg::TakeChoice() {
  if (IsDlgButtonChecked(kCtrlLanguageWriteToDrive) == BST_CHECKED) m_nChoice = 1;
  else if (IsDlgButtonChecked(kCtrlLanguageKeepShowDrive) == BST_CHECKED) m_nChoice = 2;
  else if (IsDlgButtonChecked(kCtrlLanguageKeepShowProject) == BST_CHECKED) m_nChoice = 3;
  else m_nChoice = 0;
}

// ---- the network node

CDriveNodeMismatchDlg::CDriveNodeMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                             const CString& location, const CString& driveAddress,
                                             const CString& detail1, const CString& detail2,
                                             const CString& projectNode, const CString& driveNode)
    : CBaseCorrelateMsgDlg(kTemplateNode, parent, online, hasNetworkPortDevice, location, driveAddress, detail1,
                           detail2),
      m_strProjectNode(projectNode),
      m_strDriveNode(driveNode) {}

BOOL CDriveNodeMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  SetItemText(kCtrlNodeProject, m_strProjectNode);
  SetItemText(kCtrlNodeDrive, m_strDriveNode);
  // The order matters: an online dialog whose limit is 17 or more falls through to the two lower
  // cases, where only the network port device decides.
  if (m_bOnline && m_nLimit < kMismatchChoiceDialogsAskLimit) ShowMessage(kMsgNodeDiffers, true);
  else if (m_bHasNetworkPortDevice) ShowMessage(kMsgNodeChangeProject);
  else ShowMessage(kMsgNodeRedefine, true);
  return TRUE;
}

// ---- the adapter's configured address

CNetworkAddressMismatchDlg::CNetworkAddressMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                                       const CString& location, const CString& driveAddress,
                                                       const std::vector<CString>& differences)
    : CBaseCorrelateMsgDlg(kTemplateAddress, parent, online, hasNetworkPortDevice, location, driveAddress, u"", u""),
      m_differences(differences) {}

// Purely informative: the dialog lists the differences and leaves closing as the one action.
BOOL CNetworkAddressMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  const int lines[] = {kCtrlDetail1, kCtrlDetail2, kCtrlDetail3};
  CString all;
  for (size_t i = 0; i < m_differences.size(); ++i) {
    // There are only three detail lines, so a fourth difference appears in the main message alone,
    // which joins them all with semicolons.
    if (i < std::size(lines)) SetItemText(lines[i], m_differences[i]);
    all += (i == 0 ? u"" : u"; ") + m_differences[i];
  }
  SetItemText(kCtrlMainMessage, FormatCorrelationMessage(kMsgConfiguredAddressDiffers, all));
  // With OK hidden, Cancel is the remaining button and is relabelled as the close button.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->ShowWindow(SW_HIDE);
  SetItemText(IDCANCEL, LoadResourceText(kCloseText));
  return TRUE;
}

// ---- the static assembly differences

BEGIN_MESSAGE_MAP(CStaticAssyDiffDlg, CBaseCorrelateMsgDlg)
  ON_BN_CLICKED(kCtrlUploadSa, &CStaticAssyDiffDlg::OnUploadClicked)
  ON_BN_CLICKED(kCtrlDownloadSa, &CStaticAssyDiffDlg::OnDownloadClicked)
END_MESSAGE_MAP()

CStaticAssyDiffDlg::CStaticAssyDiffDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                                       const CString& driveAddress, const CString& detail1, const CString& detail2,
                                       BOOL flagS)
    : CBaseCorrelateMsgDlg(kTemplateStaticAssembly, parent, online, hasNetworkPortDevice, location, driveAddress,
                           detail1, detail2),
      m_bFlagS(flagS) {}

// S and the online state together give four cases. S online disables both transfers, S offline
// leaves only the upload, online without S leaves only the download, and offline without S leaves
// both enabled.
BOOL CStaticAssyDiffDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  if (m_bFlagS && m_bOnline) {
    EnableItem(kCtrlUploadSa, FALSE);
    EnableItem(kCtrlDownloadSa, FALSE);
    // Neither transfer is possible in this case, so there is nothing to cancel and the button
    // reads as close.
    SetItemText(IDCANCEL, LoadResourceText(kCloseText));
    ShowMessage(kMsgAssemblyNoDownload);
  } else if (m_bFlagS) {
    EnableItem(kCtrlDownloadSa, FALSE);
    ShowMessage(kMsgAssemblyProjectOnly);
  } else if (m_bOnline) {
    EnableItem(kCtrlUploadSa, FALSE);
    ShowMessage(kMsgAssemblyDiffers);
  } else {
    ShowMessage(kMsgAssemblyTakeOver);
  }
  return TRUE;
}

// Moves no data itself: the code given to EndDialog becomes the result of DoModal, and the caller
// acts on it. OnDownload works the same way with its own code.
void CStaticAssyDiffDlg::OnUpload() { EndDialog(kStaticAssyUpload); }
void CStaticAssyDiffDlg::OnDownload() { EndDialog(kStaticAssyDownload); }
