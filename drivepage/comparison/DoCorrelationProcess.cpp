// The phase driver of the comparison thread: the order of the phases, what stops a run, and the choice of the
// I/O configuration differences dialog.
#include <algorithm>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;

namespace {

constexpr const WCHAR* kTagProcess = u"  --CDoCorrelationDlg::Process 01";
constexpr const WCHAR* kTagDatabases = u"  --CDoCorrelationDlg::Process 02";
constexpr const WCHAR* kTagUploadAll = u"  --CDoCorrelation::UploadAll 01.5";

}  // namespace

BOOL CDoCorrelationDlg::FailsIfEmpty(UINT message) {
  if (m_strFailureText.IsEmpty()) m_strFailureText = LoadResourceText(message);
  return ReportFailure();
}

BOOL CDoCorrelationDlg::Fails(UINT message) {
  m_strFailureText = LoadResourceText(message);
  return ReportFailure();
}

BOOL CDoCorrelationDlg::StoppedBetweenPhases() {
  if (!StopRequested()) return FALSE;
  m_bUserCancelled = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::Process() {
  TRACE_DUMP(3, kTagProcess, "OnlineCorrelation: %d SollenthPath: %s", m_bOnlineCorrelation,
             m_strSollenthPath.GetString());
  if (!ReadRunFlagsAndPath() || StoppedBetweenPhases()) return FALSE;
  if (!LoadOnlineTreePhase() || StoppedBetweenPhases()) return FALSE;
  if (!LoadOfflineTreePhase() || !CreateMissingDatabases() || StoppedBetweenPhases()) return FALSE;
  if (!VerifyDriveAndAdapter() || StoppedBetweenPhases()) return FALSE;
  const bool selectedPort = (m_nMode == kModeUploadPort || m_nMode == kModeDownloadPort) && m_nPort != 0;
  if (!ComparePortsAndIOData(selectedPort) || StoppedBetweenPhases()) return FALSE;
  if (!UpdateChangeValuePhase() || StoppedBetweenPhases()) return FALSE;

  // Ports that differ only in their configuration-change values are settled by their values, as the worker does:
  // one verdict for both engines.
  const BOOL ioDifferences =
      m_bDatalinkDifferences || m_bEnableDifferences || m_bSAIOConfigDifferences || m_bActiveEnableDifferences;
  if (!m_bProductCode125 && m_bCcvDifferences && !m_bPortDeviceDifferences && !m_bPortIdentityDifferences &&
      !m_bPortsChanged && !ioDifferences && !SettleChangeValueDifferences())
    return Fails(kMsgCcvDataFailed);
  const BOOL portDifferences = m_bPortDeviceDifferences || m_bPortIdentityDifferences || m_bCcvDifferences;
  if (m_bOnlineCorrelation && !AcceptsPortDifferencesOnline()) return FALSE;
  if (!m_bPortsChanged && !portDifferences && !ioDifferences) return TRUE;

  if (!selectedPort && m_bPortsChanged && m_bListedProductCode && !MatchProjectPortsToDrive()) return FALSE;
  if (StoppedBetweenPhases()) return FALSE;
  if (!ShowIODifferencesOfBusyDrive() || StoppedBetweenPhases()) return FALSE;
  if (m_nMode == kModeCompare && !ChooseTransfer()) return FALSE;
  if (StoppedBetweenPhases()) return FALSE;
  return RunChosenTransfer();
}

// State 1: what kind of drive the module is, and the drive path the run reaches it by.
BOOL CDoCorrelationDlg::ReadRunFlagsAndPath() {
  StoreState(1);
  if (!DriveModuleFlag(kModuleWorking, kFlagEmbeddedControllerDrive, 0, 0, m_bProductCode125) ||
      !DriveModuleFlag(kModuleWorking, kFlagUsesConnectedCommModule, 0, 0, m_bUsesConnectedCommModule))
    return ReportFailure();
  m_bPathFromModule = FALSE;
  if (m_strSollenthPath.IsEmpty()) {
    CString path;
    if (!GetValidSollenthPath(path, FALSE)) return ReportFailure();
    m_strSollenthPath = path;
  }
  TRACE_DUMP(3, kTagProcess, "SollenthPath: %s", m_strSollenthPath.GetString());
  return TRUE;
}

// State 2: the drive's tree online; a faulted drive stops the run, saying so.
BOOL CDoCorrelationDlg::LoadOnlineTreePhase() {
  if (!StoreState(2)) return ReportFailure();
  if (!LoadOnlineTree()) {
    if (m_bStatusBit17) {
      if (!ReadModuleLocation()) return ReportFailure();
      DeriveDriveAddress();
      m_nDriveStatus = 0x20000;
      ShowDriveStateError(m_bOnlineCorrelation ? kMsgDriveStateOnline : kMsgDriveStateOffline, kMsgDriveFaulted,
                          m_nDriveStatus);
      m_bUserCancelled = TRUE;
      return ReportFailure();
    }
    return FailsIfEmpty(kMsgOnlineTreeFailed);
  }
  return TRUE;
}

// State 3: the project's tree, and where the module is.
BOOL CDoCorrelationDlg::LoadOfflineTreePhase() {
  if (!StoreState(3)) return ReportFailure();
  if (!LoadOfflineTree()) return Fails(kMsgOfflineTreeFailed);
  if (!ReadModuleLocation()) return ReportFailure();
  DeriveDriveAddress();
  return TRUE;
}

// The drive databases the project lacks, created (or the run stopped, as the user or the call decided).
BOOL CDoCorrelationDlg::CreateMissingDatabases() {
  int created = 0;
  const HRESULT hr = m_pIDriveModule->DoCommand(kModuleWorking, kCmdCreateMissingDatabases, 0, 0, &created);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDatabases, "ERROR: calling DoCommand(%d): %08X SI: %d", static_cast<int>(kModuleWorking),
               static_cast<unsigned>(hr), m_nCacheSI);
    return FALSE;
  }
  if (created == -1) return FALSE;
  if ((created & 0x1) != 0) {
    m_bUserCancelled = TRUE;
    return FALSE;
  }
  if ((created & 0x2) != 0) return FALSE;
  return TRUE;
}

// The drive (or its connected communication module) is the module's, in a state and language the run can
// take; then its adapter (state 4) and the address it is configured with.
BOOL CDoCorrelationDlg::VerifyDriveAndAdapter() {
  if (!m_bUsesConnectedCommModule) {
    if (!VerifyDriveMatches()) return FailsIfEmpty(kMsgDriveMatchFailed);
    if (StoppedBetweenPhases()) return FALSE;
    if (!VerifyDriveState()) return FailsIfEmpty(kMsgDriveMatchFailed);
    if (StoppedBetweenPhases()) return FALSE;
    if (!VerifyDriveLanguage()) return FailsIfEmpty(kMsgLanguageFailed);
  } else {
    if (!VerifyCommModuleMatches()) return FailsIfEmpty(kMsgCommModuleMatchFailed);
    if (StoppedBetweenPhases()) return FALSE;
    if (m_nOnlineSI > 0 && m_nCacheSI > 0 && !VerifyDriveLanguage()) return FailsIfEmpty(kMsgLanguageFailed);
  }
  if (StoppedBetweenPhases()) return FALSE;

  if (!m_bProductCode125) {
    if (!StoreState(4)) return ReportFailure();
    if (!VerifyConnectedCommModule()) return FailsIfEmpty(kMsgCommModuleFailed);
    if (StoppedBetweenPhases()) return FALSE;
  }
  if (!VerifyConfiguredAddress()) return FailsIfEmpty(kMsgAddressCheckFailed);
  return TRUE;
}

// The port devices, of the selected port or of every port, and the I/O data of the whole drive (states 5
// and 6).
BOOL CDoCorrelationDlg::ComparePortsAndIOData(bool selectedPort) {
  if (selectedPort) {
    if (!m_bProductCode125 && !VerifyPortDevices(TRUE)) return Fails(kMsgPortDevicesFailed);
  } else {
    if (!m_bUsesConnectedCommModule && !StoreState(5)) return ReportFailure();
    if (m_bProductCode125) {
      // The embedded controller's drive is port 0, which the project always has: a download offers it ticked, as
      // an upload does.
      m_PortInfo[0].m_nDevicePresent = 1;
      if (!GetStaticAssemblyDifferences()) return FailsIfEmpty(kMsgIoDataFailed);
      if (StoppedBetweenPhases()) return FALSE;
      if (!GetSAIOConfigDifferences()) return FailsIfEmpty(kMsgIoDataFailed);
      if (StoppedBetweenPhases()) return FALSE;
      // Its project holds no peripherals, but the drive may report one: the run knows of it, so that it never
      // calls such a drive in sync, though no transfer can take it.
      if (!VerifyPortDevices(TRUE)) return Fails(kMsgPortDevicesFailed);
      m_PortInfo[0].m_nDevicePresent = 1;
    } else {
      if (!m_bUsesConnectedCommModule && !VerifyIOConnectionData()) return FailsIfEmpty(kMsgIoDataFailed);
      if (StoppedBetweenPhases()) return FALSE;
      StoreState(6);
      if (!VerifyPortDevices(TRUE)) return Fails(kMsgPortDevicesFailed);
      if (m_bUsesConnectedCommModule) {
        if (StoppedBetweenPhases()) return FALSE;
        if (!StoreState(5)) return ReportFailure();
        if (!ComparePortFamilies()) return Fails(kMsgIoDataFailed);
      }
    }
  }
  return TRUE;
}

// State 7: the configuration-change values of every port.
BOOL CDoCorrelationDlg::UpdateChangeValuePhase() {
  if (!m_bProductCode125) {
    StoreState(7);
    if (!UpdateAllPortsCCVData()) return Fails(kMsgCcvDataFailed);
  }
  return TRUE;
}

// Online, a drive that configures its port devices itself takes no port differences: the message says so and
// the run stops.
BOOL CDoCorrelationDlg::AcceptsPortDifferencesOnline() {
  LONG adcSupported = 0;
  if (SUCCEEDED(m_pIDriveModule->ADCSupportedTxq(&adcSupported)) && adcSupported == 1 &&
      std::any_of(m_PortInfo.begin(), m_PortInfo.end(),
                  [](const CorrelationPortInfo& port) { return port.m_nPortDifferences != 0; })) {
    ShowPortDifferencesMessage(0);
    return FALSE;
  }
  return TRUE;
}

// The project's port devices brought in line with the drive's, when the project may take them and the user
// agrees; then read again.
BOOL CDoCorrelationDlg::MatchProjectPortsToDrive() {
  // Bringing the module's port devices in line with the drive's changes the project: only when the user
  // says so, and never in a project that may not take the drive's values (a safety configuration locked or
  // signed, a configuration that keeps none of its safety card's, which the worker refuses online): there the
  // run stops and says why, the project as it was. Cancel stops the run before anything is taken, as a
  // cancelled question does.
  BOOL refuses = m_bCardPortKeepsNothing ? TRUE : FALSE;
  if (!refuses && !CUtilities::ProjectRefusesDriveValues(
          [this](int command, int* answer) {
            return m_pIDriveModule->DoCommand(kModuleWorking, command, 0, 0, answer);
          },
          refuses))
    return ReportFailure();
  // The download of one port writes the project's values without taking the drive's devices, as the refusal's
  // text tells the user: that run goes on, the project's devices as they are.
  if (refuses && m_nMode == kModeDownloadPort) return TRUE;
  if (refuses) return Fails(kMsgPortsProjectRefuses);
  if (PageMessageBox(LoadResourceText(kMsgPortsSynchronised), LoadResourceText(kMsgPortsSynchronisedCaption),
                     MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
    m_bUserCancelled = TRUE;
    return FALSE;
  }
  if (!DriveModuleCommand(kModuleCache, kCmdMatchCachePeripheralsToDrive, 0, 0)) {
    TRACE_DUMP(1, kTagUploadAll, "ERROR: Failed DoCommand(%d %d %d).", static_cast<int>(kModuleCache),
               static_cast<int>(kCmdMatchCachePeripheralsToDrive), 0);
    return FALSE;
  }
  // The cache tree was rebuilt with a new instance of the drive itself: port 0's record and the run follow it,
  // or a transfer of port 0 would look at an instance that is gone.
  int cacheSI = 0;
  const HRESULT read = m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrDriveSchemaInstance, 0, &cacheSI);
  if (FAILED(read)) {
    TRACE_DUMP(1, kTagUploadAll, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kAttrDriveSchemaInstance), static_cast<unsigned>(read));
    return Fails(kMsgPortDevicesFailed);
  }
  if (cacheSI > 0) {
    m_nCacheSI = cacheSI;
    m_PortInfo[0].m_nProjectSchemaInstance = cacheSI;
  }
  if (!VerifyPortDevices(FALSE)) return Fails(kMsgPortDevicesFailed);
  if (!UpdateAllPortsCCVData()) return Fails(kMsgCcvDataFailed);
  return TRUE;
}

// The I/O configuration differences of a drive that cannot take a download now: the dialog that names them
// ends the run.
BOOL CDoCorrelationDlg::ShowIODifferencesOfBusyDrive() {
  if (m_bOnlineCorrelation && (m_bStatusBit1 || m_bStatusBit18) &&
      (m_bDatalinkDifferences || m_bEnableDifferences || m_bSAIOConfigDifferences)) {
    if (m_bProductCode125) {
      if (m_bSAIOConfigDifferences) {
        ShowEmbeddedControllerIODifferences();
        return FALSE;
      }
    } else if (m_bUsesConnectedCommModule && m_bDatalinkDifferences) {
      if (!ShowMultiDriveIODifferences(nullptr)) return FALSE;
    } else if (m_bDatalinkDifferences || m_bEnableDifferences) {
      if (m_bListedProductCode) {
        int productType = 0;
        const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleWorking, kAttrHostProductType, 0, &productType);
        if (FAILED(hr)) {
          TRACE_DUMP(1, kTagProcess, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                     static_cast<int>(kModuleWorking), static_cast<int>(kAttrHostProductType),
                     static_cast<unsigned>(hr));
          return FALSE;
        }
        if (productType == 143 || productType == 142 || productType == 140) ShowEmbeddedEthernetIODifferences();
        else ShowStandardIODifferences(TRUE);
      } else {
        ShowStandardIODifferences(FALSE);
      }
      return FALSE;
    }
  }
  return TRUE;
}

// Mode 2 (compare): the differences dialog chooses the direction, whole or detailed; a whole transfer runs
// here.
BOOL CDoCorrelationDlg::ChooseTransfer() {
  BOOL detailed = FALSE;
  const int answer = StopRequested() ? IDCANCEL : ShowDifferencesDialog(&detailed);
  if (answer == IDOK) {
    if (detailed) {
      m_nMode = kModeUploadAll;
    } else {
      m_nDirection = 0;
      if (!UploadALL()) return FALSE;
    }
  } else if (answer == IDNO) {
    if (detailed) {
      m_nMode = kModeDownload;
    } else {
      m_nDirection = 1;
      if (!DownloadALL()) return FALSE;
    }
  } else {
    m_bUserCancelled = TRUE;
    return FALSE;
  }
  return TRUE;
}

// The detailed transfer the mode names.
BOOL CDoCorrelationDlg::RunChosenTransfer() {
  if (m_nMode == kModeUploadAll || m_nMode == kModeUploadPort) {
    if (!UploadAllDetailed()) return FALSE;
  }
  if (m_nMode == kModeDownload || m_nMode == kModeDownloadPort) {
    if (m_bStatusBit18 || m_bStatusBit1) {
      ShowDriveStateError(kMsgDriveStateOnline,
                          m_bStatusBit18 ? kMsgDownloadBlockedNvs : kMsgDownloadBlockedRunning, m_nDriveStatus);
      m_bUserCancelled = TRUE;
      return FALSE;
    }
    if (!DownloadALLDetailed()) return FALSE;
  }
  return TRUE;
}
