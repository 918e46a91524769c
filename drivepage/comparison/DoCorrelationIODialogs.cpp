// The I/O configuration differences dialogs the comparison thread shows when the drive cannot take a download
// now: the user sees what differs and may upload or reset the adapter. After the standard, embedded-EtherNet
// and embedded-controller dialogs the run stops; after the multi-drive dialog it goes on with the devices the
// upload brought into the project.
#include <array>

#include "PVComponents/TextUtilities.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "comparison/IOEEnetDriveConfigDiffDlg.h"
#include "comparison/IOFennickConfigDiffDlg.h"
#include "comparison/IOMultiDriveConfigDiffDlg.h"
#include "comparison/IOStdDriveConfigDiffDlg.h"

BOOL CDoCorrelationDlg::ShowStandardIODifferences(BOOL withLongOperation) {
  if (StopRequested()) return FALSE;
  // Only drives whose links may point into other ports get the long-operation bracket and the port checks.
  CIOStdDriveConfigDiffDlg dialog(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule, m_pIQXDriveSchemaManager,
                                  m_bOnlineCorrelation, m_strModuleLocation, m_strDriveAddress, m_nCacheSI,
                                  m_nOnlineSI, m_nCommModulePort, m_bStatusBit18, m_bStatusBit1,
                                  withLongOperation ? static_cast<CLongCOMOperation*>(this) : nullptr,
                                  withLongOperation);
  dialog.DoModal();
  // Links written only in part changed the target as much as links written whole.
  m_bHostConfigChanged = dialog.GetLinksChanged() || dialog.GetLinksPartiallyWritten() ? TRUE : FALSE;
  m_bCommModuleConfigChanged = dialog.GetEnablesChanged();
  // The dialog told the user why the run stops; no failure box follows it.
  m_bUserCancelled = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::ShowEmbeddedEthernetIODifferences() {
  if (StopRequested()) return FALSE;
  CIOEEnetDriveConfigDiffDlg dialog(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule, m_pIQXDriveSchemaManager,
                                    m_bOnlineCorrelation, m_strModuleLocation, m_strDriveAddress, m_nCacheSI,
                                    m_nOnlineSI, m_nCommModulePort, m_bStatusBit18, m_bStatusBit1, this, TRUE);
  dialog.DoModal();
  m_bHostConfigChanged = dialog.GetLinksChanged() || dialog.GetLinksPartiallyWritten() ? TRUE : FALSE;
  m_bCommModuleConfigChanged = FALSE;
  m_bUserCancelled = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::ShowEmbeddedControllerIODifferences() {
  if (StopRequested()) return FALSE;
  CIOFennickConfigDiffDlg dialog(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule, m_pIQXDriveSchemaManager,
                                 m_bOnlineCorrelation, m_strModuleLocation, m_strDriveAddress, m_nCacheSI, m_nOnlineSI,
                                 m_nCommModulePort, m_bStatusBit18, m_bStatusBit1, this);
  dialog.DoModal();
  m_bStaticAssemblyChanged = dialog.GetLinksChanged() || dialog.GetLinksPartiallyWritten() ? TRUE : FALSE;
  m_bUserCancelled = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::ShowMultiDriveIODifferences(BOOL* hostConfigChanged) {
  if (hostConfigChanged != nullptr) *hostConfigChanged = FALSE;
  if (StopRequested()) return FALSE;
  std::array<int, CIOMultiDriveConfigDiffDlg::kPortCount> projectPorts{};
  for (size_t port = 0; port < projectPorts.size(); ++port) projectPorts[port] = m_PortInfo[port].m_nProjectSchemaInstance;
  CIOMultiDriveConfigDiffDlg dialog(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule, m_pIQXDriveSchemaManager,
                                    m_bOnlineCorrelation, m_strModuleLocation, m_strDriveAddress, m_nOnlineSI,
                                    projectPorts, m_bStatusBit18, m_bStatusBit1, this);
  dialog.DoModal();
  // A cache tree with a port emptied by a failed upload is dropped, never committed.
  if (dialog.GetLinksPartiallyWritten()) {
    m_strFailureText = LoadResourceText(kMsgPeripheralsPartlyUploaded);
    return FALSE;
  }
  if (hostConfigChanged != nullptr) *hostConfigChanged = dialog.GetPeripheralsChanged();
  return TRUE;
}
