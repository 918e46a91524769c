// The detailed transfers of the comparison thread (the page's upload and download commands, or the
// differences dialog's answer with the detail box): the user picks the ports in the detailed upload or
// download dialog; a run for the page's selected port offers only the pair of ports that hold its device.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/BaseDifferencesDlg.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "comparison/TransferRules.h"

namespace {

constexpr UINT kMsgNoUploadPair = 8282;
constexpr UINT kMsgNoDownloadPair = 8283;
// After the list of the ports whose devices differ: what a download, or the upload of one port, leaves of them.
constexpr UINT kMsgDownloadKeepsDriveDevices = 8120;
constexpr UINT kMsgPortUploadKeepsProjectDevices = 8121;

}  // namespace

BOOL CDoCorrelationDlg::UploadAllDetailed() {
  if (!RunIOConfigurationStage(TransferKind::kUploadDetailed)) return FALSE;
  BOOL done = FALSE;
  if (!PrepareTransferPorts(TransferKind::kUploadDetailed, &done)) return FALSE;
  return RunDetailedTransfer(FALSE);
}

BOOL CDoCorrelationDlg::DownloadALLDetailed() {
  if (!RunIOConfigurationStage(TransferKind::kDownloadDetailed)) return FALSE;
  BOOL done = FALSE;
  if (!PrepareTransferPorts(TransferKind::kDownloadDetailed, &done)) return FALSE;
  return RunDetailedTransfer(TRUE);
}

BOOL CDoCorrelationDlg::RunDetailedTransfer(BOOL download) {
  if (!m_bPortDeviceDifferences && !m_bPortIdentityDifferences && !m_bCcvDifferences && !m_bPortsChanged) return TRUE;
  const bool singlePortRun = m_nPort >= 0 && m_nPort < kCorrelationPortCount &&
                             m_nMode == (download ? kModeDownloadPort : kModeUploadPort);
  bool anyCandidate = false, projectOnly = false, devicesDiffer = false;
  for (size_t port = 0; port < m_PortInfo.size(); ++port) {
    const int differences = m_PortInfo[port].m_nPortDifferences;
    anyCandidate = anyCandidate ||
                   transfer_rules::IsDetailedCandidate(differences, m_nPortCcvDifferences[port], download);
    projectOnly = projectOnly || (differences & kPortOnlyInProject) != 0;
    devicesDiffer = devicesDiffer || (differences & (kPortOnlyInProject | kPortOnlyInDrive | kPortCodesDiffer)) != 0;
  }
  // Devices that differ where neither dialog offers a port are no drive in sync. The upload of the whole drive
  // takes the drive's side of a peripheral the project holds where the drive has none (the device leaves the
  // project); a download cannot give the drive a device or take one from it, and the transfer of one port leaves
  // the other ports' devices: such a run names the devices that stay and stops there.
  if (!anyCandidate) {
    if (!devicesDiffer) return TRUE;
    if (!download && !singlePortRun && projectOnly) return RemoveProjectOnlyPeripherals();
    if (singlePortRun && transfer_rules::PairedOnlinePort(m_PortInfo, m_nPort) < 0) {
      PageMessageBox(LoadResourceText(download ? kMsgNoDownloadPair : kMsgNoUploadPair),
                     LoadResourceText(kMsgPortsSynchronisedCaption), MB_OK | MB_ICONEXCLAMATION);
    } else {
      ShowPortDifferencesMessage(download ? kMsgDownloadKeepsDriveDevices : kMsgPortUploadKeepsProjectDevices);
    }
    m_bUserCancelled = TRUE;
    return FALSE;
  }

  std::unique_ptr<CBaseDifferencesDlg> dialog;
  CCorrelationUploadDlg* upload = nullptr;
  if (download) {
    dialog = std::make_unique<CCorrelationDownloadDlg>(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule,
                                                       m_pIQXDriveSchemaManager, m_strModuleLocation,
                                                       m_strDriveAddress, m_PortInfo, m_CommModuleInfo,
                                                       m_nPortCcvDifferences, this);
    if (m_bProductCode125) dialog->RefusePeripherals();
  } else {
    auto made = std::make_unique<CCorrelationUploadDlg>(CWnd::FromHandle(m_hPageWnd), m_pIDriveModule,
                                                        m_pIQXDriveSchemaManager, m_strModuleLocation,
                                                        m_strDriveAddress, m_PortInfo, m_CommModuleInfo,
                                                        m_nPortCcvDifferences, this);
    made->RefusePort(UploadRefusedPort());
    if (m_bProductCode125) made->RefusePeripherals();
    upload = made.get();
    dialog = std::move(made);
  }

  int online = -1;
  if (singlePortRun) {
    online = transfer_rules::PairedOnlinePort(m_PortInfo, m_nPort);
    if (online < 0) {
      TRACE_DUMP(1, download ? u"  --CDoCorrelationDlg::DownloadALLDetailed 02" : u"  --CDoCorrelationDlg::UploadAllDetailed 02",
                 "ERROR: no port of the drive holds the device of port %d", m_nPort);
      PageMessageBox(LoadResourceText(download ? kMsgNoDownloadPair : kMsgNoUploadPair),
                     LoadResourceText(kMsgPortsSynchronisedCaption), MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    }
    dialog->SelectPortPair(online, m_nPort);
  }

  if (StopRequested()) return FALSE;
  if (dialog->DoModal() == IDCANCEL) return FALSE;
  if (upload != nullptr) {
    m_bCommPortChanged = upload->GetPortUploaded();
    if (!singlePortRun && !RemoveProjectOnlyPeripherals()) return FALSE;
  }
  // A run of one port skips the I/O configuration stage, whose check of the adapter's active enables (and the
  // reset that activates new ones) a whole download runs: the download of the adapter's own port, which wrote
  // its configured enables, runs it afterwards instead.
  if (download && singlePortRun && dialog->TransferHappened() && m_nCommModulePort > 0 && online == m_nCommModulePort)
    return CheckActiveEnablesAfterAdapterDownload();
  return TRUE;
}
