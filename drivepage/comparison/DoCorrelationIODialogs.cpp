// The I/O configuration differences dialogs of the comparison thread: made with the thread's facts, shown by
// Process when the drive cannot take a download now (the user sees what differs and may upload or reset the
// adapter; after the standard, embedded-EtherNet and embedded-controller dialogs the run stops, after the
// multi-drive dialog it goes on with the devices the upload brought into the project), and run by the
// transfers' stage in one of three forms.
#include <array>

#include "PVComponents/TextUtilities.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "comparison/IOEEnetDriveConfigDiffDlg.h"
#include "comparison/IOFennickConfigDiffDlg.h"
#include "comparison/IOMultiDriveConfigDiffDlg.h"
#include "comparison/IOStdDriveConfigDiffDlg.h"

std::unique_ptr<CIOStdDriveConfigDiffDlg> CDoCorrelationDlg::MakeStandardIODialog(CLongCOMOperation* longOperation,
                                                                                  BOOL listed) {
  return std::make_unique<CIOStdDriveConfigDiffDlg>(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule,
                                                    m_pIQXDriveSchemaManager, m_bOnlineCorrelation,
                                                    m_strModuleLocation, m_strDriveAddress, m_nCacheSI, m_nOnlineSI,
                                                    m_nCommModulePort, m_bStatusBit18, m_bStatusBit1, longOperation,
                                                    listed);
}

std::unique_ptr<CIOEEnetDriveConfigDiffDlg> CDoCorrelationDlg::MakeEmbeddedEthernetIODialog() {
  return std::make_unique<CIOEEnetDriveConfigDiffDlg>(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule,
                                                      m_pIQXDriveSchemaManager, m_bOnlineCorrelation,
                                                      m_strModuleLocation, m_strDriveAddress, m_nCacheSI, m_nOnlineSI,
                                                      m_nCommModulePort, m_bStatusBit18, m_bStatusBit1, this, TRUE);
}

std::unique_ptr<CIOFennickConfigDiffDlg> CDoCorrelationDlg::MakeEmbeddedControllerIODialog() {
  return std::make_unique<CIOFennickConfigDiffDlg>(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule,
                                                   m_pIQXDriveSchemaManager, m_bOnlineCorrelation, m_strModuleLocation,
                                                   m_strDriveAddress, m_nCacheSI, m_nOnlineSI, m_nCommModulePort,
                                                   m_bStatusBit18, m_bStatusBit1, this);
}

std::unique_ptr<CIOMultiDriveConfigDiffDlg> CDoCorrelationDlg::MakeMultiDriveIODialog() {
  std::array<int, CIOMultiDriveConfigDiffDlg::kPortCount> projectPorts{};
  for (size_t port = 0; port < projectPorts.size(); ++port) projectPorts[port] = m_PortInfo[port].m_nProjectSchemaInstance;
  return std::make_unique<CIOMultiDriveConfigDiffDlg>(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule,
                                                      m_pIQXDriveSchemaManager, m_bOnlineCorrelation,
                                                      m_strModuleLocation, m_strDriveAddress, m_nOnlineSI,
                                                      projectPorts, m_bStatusBit18, m_bStatusBit1, this);
}

BOOL CDoCorrelationDlg::RunIODialog(CIOConfigDifferencesDlg& dialog, IoDialogForm form, BOOL upload) {
  if (form == IoDialogForm::kSilentTry && (upload ? dialog.AutoUpload() : dialog.AutoDownload())) return TRUE;
  if (StopRequested()) return FALSE;
  if (form == IoDialogForm::kInformationOnly) dialog.SetInformationOnly(TRUE);
  return dialog.DoModal() == IDCANCEL ? FALSE : TRUE;
}

BOOL CDoCorrelationDlg::TakeMultiDriveResults(const CIOMultiDriveConfigDiffDlg& dialog) {
  // A cache tree with a port emptied by a failed upload is dropped, never committed.
  if (dialog.GetLinksPartiallyWritten()) {
    m_strFailureText = LoadResourceText(kMsgPeripheralsPartlyUploaded);
    return FALSE;
  }
  m_bHostConfigChanged = dialog.GetPeripheralsChanged();
  if (m_bHostConfigChanged) {
    m_bPortsChanged = TRUE;
    VerifyPortDevices(TRUE);
    UpdateAllPortsCCVData();
    m_nCacheSI = m_PortInfo[0].m_nProjectSchemaInstance;
  }
  return TRUE;
}

BOOL CDoCorrelationDlg::ShowStandardIODifferences(BOOL withLongOperation) {
  if (StopRequested()) return FALSE;
  // Only drives whose links may point into other ports get the long-operation bracket and the port checks.
  auto dialog = MakeStandardIODialog(withLongOperation ? static_cast<CLongCOMOperation*>(this) : nullptr,
                                     withLongOperation);
  dialog->DoModal();
  // Links written only in part changed the target as much as links written whole.
  m_bHostConfigChanged = dialog->GetLinksChanged() || dialog->GetLinksPartiallyWritten() ? TRUE : FALSE;
  m_bCommModuleConfigChanged = dialog->GetEnablesChanged();
  // The dialog told the user why the run stops; no failure box follows it.
  m_bUserCancelled = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::ShowEmbeddedEthernetIODifferences() {
  if (StopRequested()) return FALSE;
  auto dialog = MakeEmbeddedEthernetIODialog();
  dialog->DoModal();
  m_bHostConfigChanged = dialog->GetLinksChanged() || dialog->GetLinksPartiallyWritten() ? TRUE : FALSE;
  m_bCommModuleConfigChanged = FALSE;
  m_bUserCancelled = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::ShowEmbeddedControllerIODifferences() {
  if (StopRequested()) return FALSE;
  auto dialog = MakeEmbeddedControllerIODialog();
  dialog->DoModal();
  m_bStaticAssemblyChanged = dialog->GetLinksChanged() || dialog->GetLinksPartiallyWritten() ? TRUE : FALSE;
  m_bUserCancelled = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::ShowMultiDriveIODifferences(BOOL* hostConfigChanged) {
  if (hostConfigChanged != nullptr) *hostConfigChanged = FALSE;
  if (StopRequested()) return FALSE;
  auto dialog = MakeMultiDriveIODialog();
  dialog->DoModal();
  if (!TakeMultiDriveResults(*dialog)) return FALSE;
  if (hostConfigChanged != nullptr) *hostConfigChanged = m_bHostConfigChanged;
  return TRUE;
}
