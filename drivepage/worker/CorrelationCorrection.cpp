// The worker's last two phases: every port device's configuration read from the drive and compared with the
// project's, then the user's one choice for the ports that still differ, carried out port by port (upload into
// the project, or download into the drive).
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "comparison/TransferRules.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationWorkerIds.h"

using namespace drive_module;

namespace {

namespace dbc = drivedb_codes;

// These texts mark places in the trace log and do not always name the function that writes them:
// kTagCorrectDiffs03, for instance, is used by CorrectionDirections.
constexpr const WCHAR* kTagCorrectionUpload05 = u"  --CCorrelationWorker::UploadALL 05";
constexpr const WCHAR* kTagCorrectionUpload06 = u"  --CCorrelationWorker::UploadALL 06";
constexpr const WCHAR* kTagCorrectionUpload07 = u"  --CCorrelationWorker::UploadALL 07";
constexpr const WCHAR* kTagCorrectionUpload08 = u"  --CCorrelationWorker::UploadALL 08";
constexpr const WCHAR* kTagCorrectionUpload09 = u"  --CCorrelationWorker::UploadALL 09";
constexpr const WCHAR* kTagCorrectDiffs03 = u"  --CPVBaseDrivePage::Process_CorrectDiffs 03";
constexpr const WCHAR* kTagCorrectDiffs07 = u"  --CCorrelationWorker::Process_CorrectDiffs 07";
constexpr const WCHAR* kTagPortUpload01 = u"  --CCorrelationWorker::CorrectPortByUpload 01";
constexpr const WCHAR* kTagPortUpload02 = u"  --CCorrelationWorker::RemoveProjectOnlyPeripherals 01";
constexpr const WCHAR* kTagPortDownload01 = u"  --CCorrelationWorker::CorrectPortByDownload 01";
constexpr const WCHAR* kTagPortDownload02 = u"  --CCorrelationWorker::CorrectPortByDownload 02";

// In this controller mode CorrectionDirections does not offer the upload, since that would change
// the project.
constexpr int kCorrectionControllerReadOnlyMode = 4;

void TraceCorrectionCommand(const WCHAR* tag, int tree, int command, HRESULT hr) {
  TRACE_DUMP(1, tag, "ERROR: Call to DoCommand(%d, %d): %08X", tree, command, static_cast<unsigned>(hr));
}

}  // namespace

// A port outside the table gets the flags for a request without a configuration object, and
// m_PortInfo is not indexed. For a valid port the family code of the project's device, not the
// drive's, goes into the choice.
LONG CCorrelationWorker::UploadRequestFlags(int port) const {
  if (port < 0 || port >= kCorrelationPortCount) return dbc::kRequestWithoutConfigObject;
  return transfer_rules::UploadRequestFlags(m_PortInfo[static_cast<size_t>(port)].m_nProjectFamilyCode,
                                            transfer_rules::AllowConfigObjects(transfer_rules::kAllowUploadEntry),
                                            FALSE);
}

// The values go into the status before the message is posted, because the message carries none of
// them: a page that handled it earlier would show the previous step.
void CCorrelationWorker::ShowProgressStep(int percent, const CString& detail) {
  m_pStatus->SetProgressPercent(percent);
  m_pStatus->SetProgressDetail(detail);
  PostToPage(WM_CORRELATION_PROGRESS, 0);
}

// For each comparable port, reads the device's configuration from the drive, refreshes the online
// module's copy and compares the drive's device with the project's. The outcome is left in
// m_bPortSettled, from which Process_CorrectDiffs finds the ports to ask about. A stop or a failed
// required step returns FALSE at once, and the ports after it are not examined.
BOOL CCorrelationWorker::UploadALL() {
  int percent = kUploadAllPercent;
  ShowProgress(kCaptionReadingPorts, percent);
  const LONG owner = static_cast<LONG>(reinterpret_cast<intptr_t>(TransferOwner()));
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    const CorrelationPortInfo& info = m_PortInfo[static_cast<size_t>(port)];
    // Counted before the skips below, so the bar moves one step per port whether or not it is
    // read: port 0 shows kUploadAllPercent + 1, port 5 shows kUploadAllPercent + 6.
    ShowProgressStep(++percent, CString());
    // Such a port is passed over without being marked settled; IsCorrectionCandidate leaves it out
    // by this same field.
    if (info.m_nPortDifferences != 0) continue;
    // A port without a device on both sides has no configuration to read or compare.
    if (!m_bPortUpload[port] || info.m_nDriveSchemaInstance == 0 || info.m_nProjectSchemaInstance == 0) {
      m_bPortSettled[port] = TRUE;
      continue;
    }
    ShowProgressStep(percent, FormatCorrelationMessage(kMsgReadingPortDevice, port, info.m_strDriveDeviceName));

    const LONG flags = UploadRequestFlags(port);
    LONG reply = 0;
    BSTR replyText = nullptr;
    HRESULT hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->ClientControlledUpload(info.m_nDriveSchemaInstance, flags, dbc::kTransferWorker,
                                                              owner, &reply, &replyText);
    });
    SysFreeString(replyText);
    // The run can be stopped during the long call, so this is tested before the result: a call cut
    // short by a stop is not traced as an error.
    if (m_pStatus->IsStopped()) return FALSE;
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagCorrectionUpload05, "ERROR: calling ClientControlledUpload(%d): %08X SI: %d",
                 static_cast<int>(flags), static_cast<unsigned>(hr), info.m_nDriveSchemaInstance);
      return FALSE;
    }
    // A successful result says only that the call went through; whether the transfer finished is
    // told by the reply.
    if (!transfer_rules::TransferCompleted(reply)) {
      TRACE_DUMP(1, kTagCorrectionUpload05, "ERROR: ClientControlledUpload(%d) not completed: reply %08X SI: %d",
                 static_cast<int>(flags), static_cast<unsigned>(reply), info.m_nDriveSchemaInstance);
      return FALSE;
    }
    LONG helpData = 0;
    hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(info.m_nDriveSchemaInstance, dbc::kDevFlagHelpData,
                                                          &helpData);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagCorrectionUpload07, "ERROR: calling GetDeviceAttributeFlag(%d): %08X SI: %d",
                 static_cast<int>(dbc::kDevFlagHelpData), static_cast<unsigned>(hr), info.m_nDriveSchemaInstance);
      return FALSE;
    }
    int ignored = 0;
    // Done once per pass, at port 0. A failure is traced but does not end the phase, as hr is
    // overwritten by the next command.
    if (port == 0 && FAILED(hr = DoCommand(kModuleOnline, kCmdSetParametersStale, 0, 0, &ignored)))
      TRACE_DUMP(1, kTagCorrectionUpload06, "ERROR: calling DoCommand(%d): %08X", static_cast<int>(kCmdSetParametersStale),
                 static_cast<unsigned>(hr));
    hr = DoCommand(kModuleOnline, kCmdReadCcvFromDrive, info.m_nDriveSchemaInstance, port, &ignored);
    if (FAILED(hr)) {
      TraceCorrectionCommand(kTagCorrectionUpload08, kModuleOnline, kCmdReadCcvFromDrive, hr);
      return FALSE;
    }
    // Starts as different, so a port counts as settled only when the comparison itself writes 0.
    // Port 3 with a result of 0 is settled and not asked about; with any other value it stays open
    // and becomes a candidate.
    LONG differs = 1;
    hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveCompare->CompareDevices(info.m_nDriveSchemaInstance, info.m_nProjectSchemaInstance, 1, 1, owner,
                                                dbc::kCompareOptions, 0, &differs);
    });
    if (m_pStatus->IsStopped()) return FALSE;
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagCorrectionUpload09, "ERROR: calling CompareDevices(%d, %d): %08X",
                 info.m_nDriveSchemaInstance, info.m_nProjectSchemaInstance, static_cast<unsigned>(hr));
      return FALSE;
    }
    m_bPortSettled[port] = differs == 0 ? TRUE : FALSE;
  }
  // Clears the device name that the last port read has left in the detail line.
  ShowProgressStep(percent, CString());
  return TRUE;
}

// Gathers the open ports into one question, asks it once and applies the answer to them. With no
// open port it asks nothing and goes straight to 100 percent. FALSE means that the directions
// could not be determined, no usable answer came, or a project-only peripheral could not be
// removed; a single port that fails to transfer does not cause it.
BOOL CCorrelationWorker::Process_CorrectDiffs() {
  int percent = kCorrectDiffsPercent;
  ShowProgress(kCaptionCorrectingDifferences, percent);
  auto question = std::make_shared<DiffsFoundRequest>();
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    if (!IsCorrectionCandidate(port)) continue;
    const CorrelationPortInfo& info = m_PortInfo[static_cast<size_t>(port)];
    // Also serves as the sign that there is something to ask, which works because a candidate's
    // project instance is never 0.
    if (question->nFirstOfflineInstance == 0) question->nFirstOfflineInstance = info.m_nProjectSchemaInstance;
    // Each entry begins with a semicolon and both lists grow together, so they pair by position.
    // Candidates with project instances 12 and 15 and drive instances 7 and 9 give ";12;15" and
    // ";7;9", with 12 as the first instance.
    question->strOfflineInstances.AppendFormat(u";%d", info.m_nProjectSchemaInstance);
    question->strOnlineInstances.AppendFormat(u";%d", info.m_nDriveSchemaInstance);
  }
  if (question->nFirstOfflineInstance != 0) {
    question->strDrivePath = m_strDrivePath;
    question->strModuleName = m_strModuleName;
    BOOL uploadAllowed = FALSE, downloadAllowed = FALSE;
    // The local flags are kept and tested again after the answer; the copies in the request just
    // tell the page what to offer.
    if (!CorrectionDirections(uploadAllowed, downloadAllowed)) return FALSE;
    question->bUploadAllowed = uploadAllowed;
    question->bDownloadAllowed = downloadAllowed;
    if (!AskQuestion(question)) return FALSE;

    // The page's answer counts only when it names a direction this worker allowed; anything else transfers
    // nothing. The choice applies to the ports the question offered.
    const int answer = question->nAnswer;
    if (answer == kCorrectByDownload && downloadAllowed) {
      // A device holding its defaults in place of what the project stores of it would put values the user never
      // set into the drive: its port is left as the drive holds it, the others are written, and the user is told.
      std::vector<int> portsLeft;
      for (int port = 0; port < kCorrelationPortCount; ++port) {
        // A download that stopped the run (a warning, a drive that started) ends the writes.
        if (m_pStatus->IsStopped()) break;
        ShowProgressStep(++percent, CString());
        if (!IsCorrectionCandidate(port)) continue;
        if (ProjectPortHoldsDefaults(port, kModuleCache)) {
          portsLeft.push_back(port);
          continue;
        }
        const CorrelationPortInfo& info = m_PortInfo[static_cast<size_t>(port)];
        ShowProgressStep(percent, FormatCorrelationMessage(kMsgWritingPortDevice, port, info.m_strDriveDeviceName));
        // The result is not used: a port that fails stays unsettled and the loop goes on to the
        // next one, unless the failure also stopped the run, which the test at the top of the loop
        // catches.
        CorrectPortByDownload(port, TRUE);
      }
      if (!portsLeft.empty()) ShowPortsNotDownloaded(portsLeft);
    } else if (answer == kCorrectByUpload && uploadAllowed) {
      for (int port = 0; port < kCorrelationPortCount; ++port)
        if (IsCorrectionCandidate(port)) CorrectPortByUpload(port);
      // Belongs to the upload alone: taking over the drive's state also means dropping peripherals
      // that exist only in the project. It runs after the copies, so a failed removal does not
      // undo them.
      if (!RemoveProjectOnlyPeripherals()) return FALSE;
    } else {
      TRACE_DUMP(1, kTagCorrectDiffs07, "ERROR: answer %d is no allowed direction (upload %d, download %d)", answer,
                 uploadAllowed, downloadAllowed);
      m_pStatus->StopWithReason(LoadResourceText(kMsgNoCorrectionChosen));
      return FALSE;
    }
  }
  m_pStatus->SetProgressPercent(100);
  m_pStatus->SetProgressDetail(CString());
  PostToPage(WM_CORRELATION_PROGRESS, 0);
  return TRUE;
}

// Evaluated afresh on each call, so a port drops out as soon as a transfer settles it. The
// question and both transfer loops use this one test, which keeps them to the same ports. The
// caller must pass a port within the table; it is not checked here.
BOOL CCorrelationWorker::IsCorrectionCandidate(int port) const {
  const CorrelationPortInfo& info = m_PortInfo[static_cast<size_t>(port)];
  return info.m_nPortDifferences == 0 && info.m_nProjectSchemaInstance != 0 && info.m_nDriveSchemaInstance != 0 &&
                 !m_bPortSettled[port]
             ? TRUE
             : FALSE;
}

// Works out which way the user may transfer. FALSE means that it could not be found out, while
// TRUE with both flags FALSE is a valid outcome, after which no answer is accepted. For example,
// the read-only mode with a stopped drive and unblocked storage gives upload FALSE and download
// TRUE.
BOOL CCorrelationWorker::CorrectionDirections(BOOL& uploadAllowed, BOOL& downloadAllowed) {
  int mode = 0;
  HRESULT hr = GetModuleAttribute(kModuleWhole, kAttrControllerMode, 0, &mode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagCorrectDiffs03, "ERROR: Call to GetTessarMode(): %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  if (!VerifyDriveState()) return FALSE;
  BOOL refuses = FALSE;
  // In read-only mode the project is not asked, as the upload is ruled out anyway. A failed query
  // ends the method instead of counting as consent.
  if (mode != kCorrectionControllerReadOnlyMode &&
      !CUtilities::ProjectRefusesDriveValues(
          [this](int command, int* answer) { return DoCommand(kModuleWorking, command, 0, 0, answer); }, refuses))
    return FALSE;
  uploadAllowed = mode != kCorrectionControllerReadOnlyMode && !refuses ? TRUE : FALSE;
  downloadAllowed = !m_bDriveRunning && !m_bDriveNvsBlocked ? TRUE : FALSE;
  return TRUE;
}

// Transfers nothing from the drive: UploadALL has already brought the port's configuration into
// the online module, and this copies it from there into the cache module. m_bChangesApplied
// records that the project side has changed; the download does not set it.
BOOL CCorrelationWorker::CorrectPortByUpload(int port) {
  int ignored = 0;
  const HRESULT hr = DoCommand(kModuleCache, kCmdCopyConfigObject, kModuleOnline, port, &ignored);
  if (FAILED(hr)) {
    TraceCorrectionCommand(kTagPortUpload01, kModuleCache, kCmdCopyConfigObject, hr);
    return FALSE;
  }
  m_bPortSettled[port] = TRUE;
  m_bPortUpload[port] = FALSE;
  m_bChangesApplied = TRUE;
  return TRUE;
}

BOOL CCorrelationWorker::RemoveProjectOnlyPeripherals() {
  // Starts at 1, so the device at port 0 is never deleted here.
  for (int port = 1; port < kCorrelationPortCount; ++port) {
    CorrelationPortInfo& info = m_PortInfo[static_cast<size_t>(port)];
    if (info.m_nPortDifferences != kPortOnlyInProject) continue;
    const HRESULT hr = DeletePeripheral(kModuleCache, port);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagPortUpload02, "ERROR: Call to DeletePeripheral(%d): %08X Port: %d",
                 static_cast<int>(kModuleCache), static_cast<unsigned>(hr), port);
      return FALSE;
    }
    // The record is brought in line right after each deletion, so it stays correct for ports
    // already removed if a later one fails. With the differences at 0 the port would pass the
    // first test of IsCorrectionCandidate; the zero instance and the settled flag keep it out.
    info.m_nPortDifferences = 0;
    info.m_nProjectSchemaInstance = 0;
    m_bPortSettled[port] = TRUE;
    m_bChangesApplied = TRUE;
  }
  return TRUE;
}

// Points the project's device at the drive, works out the request flags, downloads, then refreshes
// both module copies from the drive. The port is settled only after the last step; an earlier
// return leaves it open, even if the drive has already been written.
BOOL CCorrelationWorker::CorrectPortByDownload(int port, BOOL allowConfigObject) {
  const CorrelationPortInfo& info = m_PortInfo[static_cast<size_t>(port)];
  const LONG driveSi = info.m_nDriveSchemaInstance, projectSi = info.m_nProjectSchemaInstance;
  BSTR pathText = nullptr;
  HRESULT hr = m_pIQXDriveSchemaManager->GetPath(driveSi, dbc::kPathNetwork, &pathText);
  CComBSTR path(pathText != nullptr ? pathText : u"");
  SysFreeString(pathText);
  // The project's device takes over the drive device's network path, so that the download, which
  // names the project instance, reaches this drive. If the path could not be read, the first test
  // skips SetPath, and the empty substitute is not written into the project.
  if (FAILED(hr) || FAILED(hr = m_pIQXDriveSchemaManager->SetPath(projectSi, dbc::kPathNetwork, path))) {
    TRACE_DUMP(1, kTagPortDownload01, "ERROR: the project's device at port %d was not aimed at the drive: %08X", port,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  LONG extra = 0, channels = 0, readable = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(projectSi, dbc::kDevFlagExtraRequest, &extra)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(driveSi, dbc::kDevAttrChannelKind, &channels)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(driveSi, dbc::kDevFlagCcvReadable, &readable)))
    return FALSE;
  // The configuration object goes along only if the drive's device reports the readable flag, the
  // caller allows it and the channels agree. A dual device whose channel 1 allows it and channel 2
  // does not gives FALSE, so the download goes without the object. A support value that cannot be
  // read ends the port instead of counting as a refusal.
  BOOL configObjectAllowed = FALSE;
  if (readable != 0 && allowConfigObject) {
    auto channelAllows = [&](LONG type, BOOL& allows) {
      auto read = [&](LONG* value, LONG* status) {
        BSTR text = nullptr;
        const HRESULT readHr = m_pIQXDriveSchemaManager->GetGenericData(driveSi, type, &text, value, status);
        SysFreeString(text);
        return readHr;
      };
      return transfer_rules::ReadChannelAllows(read, false, allows);
    };
    if (!channelAllows(dbc::kGenericChannel1Support, configObjectAllowed)) return FALSE;
    if (channels == dbc::kChannelKindDual) {
      BOOL second = FALSE;
      if (!channelAllows(dbc::kGenericChannel2Support, second)) return FALSE;
      configObjectAllowed = configObjectAllowed && second ? TRUE : FALSE;
    }
  }
  const LONG flags =
      transfer_rules::DownloadRequestFlags(!m_bProductCode125, configObjectAllowed, extra != 0 ? TRUE : FALSE);

  // The drive may have started, or blocked its storage, since the user chose the download.
  if (WritesBlocked(kTagPortDownload02)) return FALSE;
  LONG reply = 0;
  BSTR replyText = nullptr;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->DownloadHWND(projectSi, flags, dbc::kTransferWorker,
                                                  static_cast<LONG>(reinterpret_cast<intptr_t>(TransferOwner())),
                                                  &reply, &replyText);
  });
  SysFreeString(replyText);
  if (m_pStatus->IsStopped()) return FALSE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPortDownload02, "ERROR: calling DownloadHWND(%d): %08X SI: %d", static_cast<int>(flags),
               static_cast<unsigned>(hr), projectSi);
    return FALSE;
  }
  // Tested before completion, so a reply with both bits set still counts as a warning. It stops
  // the whole run, and the caller's loop then writes no further port.
  if ((reply & dbc::kReplyDownloadWarning) != 0) {
    m_pStatus->SetState(FormatCorrelationMessage(kMsgDownloadWarningAtPort, port), kCorrelationStoppedWithReason);
    return FALSE;
  }
  // An unfinished transfer without a warning fails this port alone; the run is not stopped.
  if ((reply & dbc::kReplyCompleted) == 0) return FALSE;
  int ignored = 0;
  if (port == 0) DoCommand(kModuleOnline, kCmdSetParametersStale, 0, 0, &ignored);
  // The drive is read back into the cache module and the result copied to the online module, in
  // that order, so both hold what the drive now reports and not what was meant to be sent.
  if (FAILED(hr = DoCommand(kModuleCache, kCmdReadCcvFromDrive, driveSi, port, &ignored))) {
    TraceCorrectionCommand(kTagPortDownload02, kModuleCache, kCmdReadCcvFromDrive, hr);
    return FALSE;
  }
  if (FAILED(hr = DoCommand(kModuleOnline, kCmdCopyConfigObject, kModuleCache, port, &ignored))) {
    TraceCorrectionCommand(kTagPortDownload02, kModuleOnline, kCmdCopyConfigObject, hr);
    return FALSE;
  }
  m_bPortSettled[port] = TRUE;
  m_bPortUpload[port] = FALSE;
  return TRUE;
}
