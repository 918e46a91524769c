// The base of the mismatch message dialogs and the dialogs that only pick their message and answers.
#include "comparison/CorrelateMsgDlg.h"

#include "PVComponents/TextUtilities.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"

namespace {

// Dialog template resource ids, one for each derived dialog below, which passes its own to the
// base constructor. They must match the resources; the numbering is not continuous (9032 and 9036
// are not used here).
constexpr UINT kTemplateDriveType = 9029;
constexpr UINT kTemplateRevision = 9030;
constexpr UINT kTemplateCommModule = 9031;
constexpr UINT kTemplateConnectionPort = 9033;
constexpr UINT kTemplateDriveState = 9034;
constexpr UINT kTemplateConfiguration = 9035;
constexpr UINT kTemplateActiveConfiguration = 9037;
constexpr UINT kTemplateLanguage = 9038;
// Below this limit an online dialog offers no change (every caller passes 0).
constexpr int kAskLimit = 17;

}  // namespace

// Only stores the values: no window exists yet, so the controls are filled in OnInitDialog. The
// texts are kept as CString members, so the caller's strings need not outlive the call. A dialog
// that passes no limit gets the header's default of 0.
CBaseCorrelateMsgDlg::CBaseCorrelateMsgDlg(UINT templateId, CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                           const CString& location, const CString& driveAddress,
                                           const CString& detail1, const CString& detail2, int limit)
    : CDialog(templateId, parent),
      m_strLocation(location),
      m_strDriveAddress(driveAddress),
      m_strDetail1(detail1),
      m_strDetail2(detail2),
      m_bOnline(online),
      m_bHasNetworkPortDevice(hasNetworkPortDevice),
      m_nLimit(limit) {}

// Fills the controls the dialogs share. Each derived OnInitDialog in this file calls this first
// and then picks its message, so a derived dialog that leaves the call out would show no location,
// address or detail lines.
BOOL CBaseCorrelateMsgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetItemText(kCtrlLocation, m_strLocation);
  CString readable;
  // The stored address is a path in encoded form. If it cannot be decoded, the raw text is shown
  // instead, so the user still sees which address was meant.
  SetItemText(kCtrlDriveAddress, CUtilities::DecodeCIPPath(m_strDriveAddress, readable) ? readable : m_strDriveAddress);
  SetItemText(kCtrlDetail1, m_strDetail1);
  SetItemText(kCtrlDetail2, m_strDetail2);
  // Help is made visible and usable at run time, whatever state the template gives it; a template
  // without the button is skipped.
  if (CWnd* help = GetDlgItem(kCtrlHelp)) {
    help->ShowWindow(SW_SHOW);
    help->EnableWindow(TRUE);
  }
  // TRUE leaves it to Windows to give the focus to the first control.
  return TRUE;
}

// The close-only form is one-way: nothing here shows OK again or restores the Cancel text, so a
// dialog should settle on one message and call this once, after the base OnInitDialog.
void CBaseCorrelateMsgDlg::ShowMessage(UINT message, bool closeOnly) {
  SetItemText(kCtrlMainMessage, LoadResourceText(message));
  if (!closeOnly) return;
  if (CWnd* ok = GetDlgItem(IDOK)) ok->ShowWindow(SW_HIDE);
  SetItemText(IDCANCEL, LoadResourceText(kCloseText));
}

// A control the template does not have is silently passed over. This lets the base fill the same
// set of ids for templates that differ in their controls, but a wrong id also goes unnoticed.
void CBaseCorrelateMsgDlg::SetItemText(int id, const CString& text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

// Same tolerance as SetItemText: an id the template lacks does nothing.
void CBaseCorrelateMsgDlg::EnableItem(int id, BOOL enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable);
}

// ---- the dialogs that only choose their message

CDriveTypeMismatchDlg::CDriveTypeMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                             const CString& location, const CString& driveAddress,
                                             const CString& detail1, const CString& detail2)
    : CBaseCorrelateMsgDlg(kTemplateDriveType, parent, online, hasNetworkPortDevice, location, driveAddress, detail1,
                           detail2) {}

BOOL CDriveTypeMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  // Only the wording depends on the online flag; OK and Cancel both stay, as closeOnly is left at
  // its default.
  ShowMessage(m_bOnline ? kMsgDriveTypeOnline : kMsgDriveTypeAtPath);
  return TRUE;
}

CDriveRevisionMismatchDlg::CDriveRevisionMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                                     const CString& location, const CString& driveAddress,
                                                     const CString& detail1, const CString& detail2, int limit)
    : CBaseCorrelateMsgDlg(kTemplateRevision, parent, online, hasNetworkPortDevice, location, driveAddress, detail1,
                           detail2, limit) {}

BOOL CDriveRevisionMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  // The order of the tests matters. Online with limit 0, 0 < 17 holds and the dialog can only be
  // closed, even if a network port device exists. Offline, or online with a limit of 17 or more,
  // the network port device decides: with one the project change is offered and OK stays, without
  // one the text is shown close-only.
  if (m_bOnline && m_nLimit < kAskLimit) ShowMessage(kMsgRevisionDiffers, true);
  else if (m_bHasNetworkPortDevice) ShowMessage(kMsgRevisionChangeProject);
  else ShowMessage(kMsgRevisionRedefine, true);
  return TRUE;
}

CCommModuleMismatchDlg::CCommModuleMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                               const CString& location, const CString& driveAddress,
                                               const CString& detail1, const CString& detail2)
    : CBaseCorrelateMsgDlg(kTemplateCommModule, parent, online, hasNetworkPortDevice, location, driveAddress, detail1,
                           detail2) {}

BOOL CCommModuleMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  // One message for all cases: neither the online flag nor the network port device changes it.
  ShowMessage(kMsgCommModuleDiffers);
  return TRUE;
}

CConnectionPortMismatchDlg::CConnectionPortMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                                       const CString& location, const CString& driveAddress,
                                                       const CString& detail1, const CString& detail2,
                                                       const CString& portText)
    : CBaseCorrelateMsgDlg(kTemplateConnectionPort, parent, online, hasNetworkPortDevice, location, driveAddress,
                           detail1, detail2),
      m_strPortText(portText) {}

BOOL CConnectionPortMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  // Control id 7582 is also kCtrlDetail3, so in this template the third detail line carries the
  // port text. The base does not write to it, so it has to be set here.
  SetItemText(kCtrlConnectionPort, m_strPortText);
  ShowMessage(m_bOnline ? kMsgConnectionPortOnline : kMsgConnectionPortOffline);
  return TRUE;
}

CDriveStateErrorDlg::CDriveStateErrorDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                         const CString& location, const CString& driveAddress,
                                         const CString& detail1, const CString& detail2, int status, BOOL download)
    : CBaseCorrelateMsgDlg(kTemplateDriveState, parent, online, hasNetworkPortDevice, location, driveAddress, detail1,
                           detail2),
      m_nStatus(status),
      m_bDownload(download) {}

// Several status bits can be set at once, so the order ranks them. A fault is reported first,
// whether or not a download was wanted; the initial and running states count only for a download.
// A running drive without a fault therefore gives the running message with m_bDownload set, but
// the no-comparison message without it. A drive that is both faulted and running gives the faulted
// one.
BOOL CDriveStateErrorDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  if ((m_nStatus & drivedb_codes::kStatusFaulted) != 0) ShowMessage(kMsgDriveStateFaulted);
  else if ((m_nStatus & drivedb_codes::kStatusInitial) != 0 && m_bDownload) ShowMessage(kMsgDriveStateInitial);
  else if ((m_nStatus & drivedb_codes::kStatusDriveRunning) != 0 && m_bDownload) ShowMessage(kMsgDriveStateRunning);
  else if (m_bDownload) ShowMessage(kMsgDriveStateNoDownload);
  else ShowMessage(kMsgDriveStateNoComparison);
  return TRUE;
}

CDriveConfigurationMismatchDlg::CDriveConfigurationMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                                               const CString& location, const CString& driveAddress,
                                                               const CString& detail1, const CString& detail2,
                                                               int limit)
    : CBaseCorrelateMsgDlg(kTemplateConfiguration, parent, online, hasNetworkPortDevice, location, driveAddress,
                           detail1, detail2, limit) {}

BOOL CDriveConfigurationMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  // The same three-way choice as in CDriveRevisionMismatchDlg, with the configuration texts. A
  // change to the rule or to kAskLimit affects both dialogs, so keep them in step.
  if (m_bOnline && m_nLimit < kAskLimit) ShowMessage(kMsgConfigurationDiffers, true);
  else if (m_bHasNetworkPortDevice) ShowMessage(kMsgConfigurationChangeProject);
  else ShowMessage(kMsgConfigurationRedefine, true);
  return TRUE;
}

CActiveConfigurationMismatchDlg::CActiveConfigurationMismatchDlg(CWnd* parent, BOOL online,
                                                                 BOOL hasNetworkPortDevice, const CString& location,
                                                                 const CString& driveAddress, const CString& detail1,
                                                                 const CString& detail2)
    : CBaseCorrelateMsgDlg(kTemplateActiveConfiguration, parent, online, hasNetworkPortDevice, location, driveAddress,
                           detail1, detail2) {}

BOOL CActiveConfigurationMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  // Keeps OK and Cancel, whatever the flags say.
  ShowMessage(kMsgActiveConfigurationDiffers);
  return TRUE;
}

CDriveLanguageMismatchDlg::CDriveLanguageMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice,
                                                     const CString& location, const CString& driveAddress,
                                                     const CString& detail1, const CString& detail2,
                                                     BOOL languageUsable, BOOL projectMayChange)
    : CBaseCorrelateMsgDlg(kTemplateLanguage, parent, online, hasNetworkPortDevice, location, driveAddress, detail1,
                           detail2),
      m_bLanguageUsable(languageUsable),
      m_bProjectMayChange(projectMayChange) {}

BOOL CDriveLanguageMismatchDlg::OnInitDialog() {
  CBaseCorrelateMsgDlg::OnInitDialog();
  // Usability is tested first, so m_bProjectMayChange has no effect while the language cannot be
  // used. OK remains only when both flags are set; the other two cases can just be closed.
  if (!m_bLanguageUsable) ShowMessage(kMsgLanguageCannotChange, true);
  else if (m_bProjectMayChange) ShowMessage(kMsgLanguageChangeDrive);
  else ShowMessage(kMsgLanguageNotOffered, true);
  return TRUE;
}
