// The whole transfers of the comparison thread (the differences dialog answered upload or download without
// the detail box): every port whose configuration data differ is uploaded into the cache tree or downloaded
// into the drive, without asking port by port; the upload leaves out the port whose values the project cannot
// keep.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "comparison/TransferRules.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

namespace dm = drive_module;
namespace dbc = drivedb_codes;

constexpr UINT kMsgDownloadWarningCaption = 32131;
constexpr UINT kMsgDownloadWarning = 32132;

constexpr const WCHAR* kTagUpload03 = u"  --CDoCorrelationDlg::UploadALL 03";
constexpr const WCHAR* kTagUpload04 = u"  --CDoCorrelationDlg::UploadALL 04";
constexpr const WCHAR* kTagUpload05 = u"  --CDoCorrelationDlg::UploadALL 05";
constexpr const WCHAR* kTagUpload06 = u"  --CDoCorrelationDlg::UploadALL 06";
constexpr const WCHAR* kTagUpload07 = u"  --CDoCorrelationDlg::UploadALL 07";
constexpr const WCHAR* kTagUpload08 = u"  --CDoCorrelationDlg::UploadALL 08";
constexpr const WCHAR* kTagUpload09 = u"  --CDoCorrelationDlg::UploadALL 09";
constexpr const WCHAR* kTagDownload03 = u"  --CDoCorrelationDlg::DownloadALL 03";
constexpr const WCHAR* kTagDownload04 = u"  --CDoCorrelationDlg::DownloadALL 04";
constexpr const WCHAR* kTagDownload05 = u"  --CDoCorrelationDlg::DownloadALL 05";
constexpr const WCHAR* kTagDownload06 = u"  --CDoCorrelationDlg::DownloadALL 06";
constexpr const WCHAR* kTagDownload07 = u"  --CDoCorrelationDlg::DownloadALL 07";
constexpr const WCHAR* kTagDownload08 = u"  --CDoCorrelationDlg::DownloadALL 08";
constexpr const WCHAR* kTagDownload09 = u"  --CDoCorrelationDlg::DownloadALL 09";
constexpr const WCHAR* kTagDownload10 = u"  --CDoCorrelationDlg::DownloadALL 10";
constexpr const WCHAR* kTagDownload12 = u"  --CDoCorrelationDlg::DownloadALL 12";
constexpr const WCHAR* kTagDownload13 = u"  --CDoCorrelationDlg::DownloadALL 13";

}  // namespace

// The stages run in this order because each can end the transfer before a port is touched: the
// revision, the I/O configuration, then the port preparation. A FALSE from the I/O stage can also
// mean that it merely showed the differences, which ends the upload there. Ports already uploaded
// stay uploaded when a later one fails or a stop is requested.
BOOL CDoCorrelationDlg::UploadALL() {
  if (!CarryCommModuleRevision(TransferKind::kUploadAll)) return FALSE;
  if (!RunIOConfigurationStage(TransferKind::kUploadAll)) return FALSE;
  BOOL done = FALSE;
  if (!PrepareTransferPorts(TransferKind::kUploadAll, &done)) return FALSE;
  // The preparation found no configuration differences left, so the upload counts as successful
  // without visiting a port.
  if (done) return TRUE;
  // Worked out once, after the preparation, which may have settled port differences.
  const int refused = UploadRefusedPort();
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    // Bit 0 alone marks a port for transfer: a value of 3 is taken, a value of 2 is skipped.
    if ((m_nPortCcvDifferences[static_cast<size_t>(port)] & 0x1) == 0) continue;
    // Its values would be taken into a project that keeps none of them: the difference stays, as in the
    // detailed upload, which never offers the port.
    if (port == refused) {
      TRACE_DUMP(1, kTagUpload07, "ERROR: the project cannot take the values of port %d", port);
      continue;
    }
    // A stop is honoured between ports, so a port's upload is not broken off halfway by this
    // check.
    if (StopRequested()) return FALSE;
    if (!UploadPortConfiguration(port)) return FALSE;
  }
  return TRUE;
}

// The result is compared with the port index in UploadALL, so a value outside 0 to
// kCorrelationPortCount - 1 leaves no port out.
int CDoCorrelationDlg::UploadRefusedPort() const {
  return transfer_rules::PortTheUploadCannotKeep(m_PortInfo, m_bCardPortKeepsNothing);
}

// Runs the same stages as UploadALL, then writes the differing ports. Two kinds of port are passed
// over without failing the run: those whose codes differ, and those for which the project holds
// nothing but defaults. A failed port or a requested stop ends the run, and the ports written
// before it keep their new values.
BOOL CDoCorrelationDlg::DownloadALL() {
  if (!CarryCommModuleRevision(TransferKind::kDownloadAll)) return FALSE;
  if (!RunIOConfigurationStage(TransferKind::kDownloadAll)) return FALSE;
  BOOL done = FALSE;
  if (!PrepareTransferPorts(TransferKind::kDownloadAll, &done)) return FALSE;
  if (done) return TRUE;
  CWaitCursor wait;
  // A device holding its defaults in place of what the project stores of it would put values the user never set
  // into the drive: its port is left as the drive holds it, the others are written, and the user is told which.
  std::vector<int> portsLeft;
  // Bound to the cache module, since the question is what the project holds for the port, not what
  // the drive holds.
  const auto readFlag = [this](int attribute, int port, LONG* flag) {
    return m_pIDriveModule->GetModuleAttributeFlag(dm::kModuleCache, attribute, port, 0, flag);
  };
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    if ((m_nPortCcvDifferences[static_cast<size_t>(port)] & 0x1) == 0) continue;
    // A port whose codes differ is skipped without being added to portsLeft, so the closing
    // message does not name it.
    if ((m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences & kPortCodesDiffer) != 0) continue;
    if (StopRequested()) return FALSE;
    // Tested before DownloadPortConfiguration, because that method writes whatever the cache
    // instance holds.
    if (CUtilities::PortHoldsDefaultsOnly(readFlag, port)) {
      portsLeft.push_back(port);
      continue;
    }
    if (!DownloadPortConfiguration(port)) return FALSE;
  }
  // Shown once after the loop, so that one message names all the ports left out instead of
  // interrupting the run for each.
  if (!portsLeft.empty())
    PageMessageBox(CUtilities::PortsNotDownloadedText(portsLeft), LoadResourceText(kMsgPortsNotDownloadedCaption),
                   MB_OK | MB_ICONEXCLAMATION);
  return TRUE;
}

// The window the server parents its progress to: the page's, else the thread's main window.
static LONG TransferWindowOf(HWND page) {
  // With neither a page window nor a main window the result is 0, and the transfer is started
  // without a parent window.
  HWND window = page;
  if (window == nullptr) {
    if (CWnd* main = AfxGetMainWnd()) window = main->GetSafeHwnd();
  }
  return static_cast<LONG>(reinterpret_cast<intptr_t>(window));
}

// Takes one port from the drive into the project in a fixed order: upload the parameters, copy the
// help data, read the CCV from the drive, then copy the configuration object into the cache
// module. A failure in between returns FALSE and does not undo the earlier steps.
// m_bCommPortChanged is set at the very end, so it stands for a complete port.
BOOL CDoCorrelationDlg::UploadPortConfiguration(int port) {
  int cacheSi = 0, onlineSi = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttribute(dm::kModuleCache, dm::kAttrPortSchemaInstance, port, &cacheSi);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagUpload03, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(dm::kModuleCache),
               static_cast<int>(dm::kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  hr = m_pIDriveModule->GetModuleAttribute(dm::kModuleOnline, dm::kAttrPortSchemaInstance, port, &onlineSi);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagUpload04, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(dm::kModuleOnline),
               static_cast<int>(dm::kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  // A device in only one of the trees has nothing to take over.
  if (cacheSi == 0 || onlineSi == 0) return TRUE;
  // The family code comes from the drive's instance, the extra request flag from the project's.
  // Both shape the request flags, so failing to read either ends the port before the upload
  // starts.
  LONG family = 0, extra = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(onlineSi, dbc::kDevAttrFamilyCode, &family)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(cacheSi, dbc::kDevFlagExtraRequest, &extra)))
    return FALSE;
  const LONG flags = transfer_rules::UploadRequestFlags(
      family, transfer_rules::AllowConfigObjects(transfer_rules::kAllowUploadEntry), extra != 0 ? TRUE : FALSE);
  // The lambda below captures reply and replyText by reference, so the server's answer is
  // available here after the long operation returns.
  LONG reply = 0;
  BSTR replyText = nullptr;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->ClientControlledUpload(onlineSi, flags, dbc::kTransferThread,
                                                            TransferWindowOf(m_hPageWnd), &reply, &replyText);
  });
  // The reply text is not used, but it must be freed on success and failure alike, hence before
  // the test of hr.
  SysFreeString(replyText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagUpload05, "ERROR: calling ClientControlledUpload(%d): %08X SI: %d", static_cast<int>(flags),
               static_cast<unsigned>(hr), onlineSi);
    return FALSE;
  }
  // A successful HRESULT says that the call worked, not that the transfer ran to its end; that is
  // read from the reply bits.
  if (!transfer_rules::TransferCompleted(reply)) return FALSE;
  // The last two arguments set the direction, from the drive's instance to the project's. The
  // download passes them the other way round.
  if (!transfer_rules::CopyHelpData(m_pIQXDriveSchemaManager, cacheSi, onlineSi, cacheSi)) return FALSE;
  int ignored = 0;
  // The stale mark is set for port 0 alone. Its failure is traced and does not fail the upload.
  if (port == 0) {
    hr = m_pIDriveModule->DoCommand(dm::kModuleOnline, dm::kCmdSetParametersStale, 0, 0, &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, kTagUpload06, "ERROR: calling DoCommand(%d): %08X", static_cast<int>(dm::kCmdSetParametersStale),
                 static_cast<unsigned>(hr));
  }
  // The online module must hold the freshly read CCV before the copy below; in the opposite order
  // the project would receive the older object.
  hr = m_pIDriveModule->DoCommand(dm::kModuleOnline, dm::kCmdReadCcvFromDrive, onlineSi, port, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagUpload08, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(dm::kModuleOnline),
               static_cast<int>(dm::kCmdReadCcvFromDrive), static_cast<unsigned>(hr));
    return FALSE;
  }
  // The module addressed is the receiver and the argument names the source: the cache takes the
  // configuration object from the online module.
  hr = m_pIDriveModule->DoCommand(dm::kModuleCache, dm::kCmdCopyConfigObject, dm::kModuleOnline, port, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagUpload09, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(dm::kModuleCache),
               static_cast<int>(dm::kCmdCopyConfigObject), static_cast<unsigned>(hr));
    return FALSE;
  }
  m_bCommPortChanged = TRUE;
  return TRUE;
}

// Returns TRUE when the drive accepts a download. Otherwise it shows the reason and sets
// m_bUserCancelled. DownloadPortConfiguration calls it for each port just before the write, so a
// drive started between two ports stops the run at the second one.
BOOL CDoCorrelationDlg::DriveTakesDownload() {
  if (!CUtilities::DownloadBlocked(m_pIQXDriveSchemaManager, m_nOnlineSI)) return TRUE;
  // The two reads fill the trace and the dialog and their results are not tested; the refusal
  // itself is already decided. Values left at 0 give the text for a running drive.
  LONG status = 0, nvsBlocked = 0;
  m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nOnlineSI, dbc::kDevAttrStatusWord, &status);
  m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(m_nOnlineSI, dbc::kDevFlagNvsBlocked, &nvsBlocked);
  TRACE_DUMP(1, kTagDownload07, "ERROR: the drive takes no download now: status %08X SI: %d",
             static_cast<unsigned>(status), m_nOnlineSI);
  ShowDriveStateError(kMsgDriveStateOnline, nvsBlocked != 0 ? kMsgDownloadBlockedNvs : kMsgDownloadBlockedRunning,
                      static_cast<int>(status));
  // The dialog told the user why the run stops.
  m_bUserCancelled = TRUE;
  return FALSE;
}

// Writes one port of the project into the drive. It copies the drive's network path to the
// project's instance, works out the request flags, checks the drive's state, downloads, and then
// brings help data, CCV and configuration object of both sides into line. As with the upload, a
// late failure leaves the earlier steps in place, and m_bCommPortChanged is set after the last
// one.
BOOL CDoCorrelationDlg::DownloadPortConfiguration(int port) {
  int cacheSi = 0, onlineSi = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttribute(dm::kModuleCache, dm::kAttrPortSchemaInstance, port, &cacheSi);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload03, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(dm::kModuleCache),
               static_cast<int>(dm::kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  hr = m_pIDriveModule->GetModuleAttribute(dm::kModuleOnline, dm::kAttrPortSchemaInstance, port, &onlineSi);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload04, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(dm::kModuleOnline),
               static_cast<int>(dm::kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  // A port with an instance in just one of the trees cannot be written; it counts as done, so the
  // loop of DownloadALL goes on.
  if (cacheSi == 0 || onlineSi == 0) return TRUE;

  BSTR pathText = nullptr;
  // The download call further down is given the project's instance but not the drive's, so the
  // path to the connected device has to be stored on the project's instance first.
  hr = m_pIQXDriveSchemaManager->GetPath(onlineSi, dbc::kPathNetwork, &pathText);
  // The text is copied before its BSTR is freed, with an empty text in place of null.
  const CString path(pathText != nullptr ? pathText : u"");
  SysFreeString(pathText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload05, "ERROR: calling GetPath(%d): %08X", onlineSi, static_cast<unsigned>(hr));
    return FALSE;
  }
  CComBSTR pathBstr(path.GetString());
  // CComBSTR owns the converted string and frees it on every way out of the method.
  hr = m_pIQXDriveSchemaManager->SetPath(cacheSi, dbc::kPathNetwork, pathBstr);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload06, "ERROR: calling SetPath(%d): %08X", cacheSi, static_cast<unsigned>(hr));
    return FALSE;
  }

  LONG extra = 0, channels = 0, ccvReadable = 0;
  hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(cacheSi, dbc::kDevFlagExtraRequest, &extra);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload08, "ERROR: calling GetDeviceAttributeFlag(%d): %08X SI: %d",
               static_cast<int>(dbc::kDevFlagExtraRequest), static_cast<unsigned>(hr), cacheSi);
    return FALSE;
  }
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(onlineSi, dbc::kDevAttrChannelKind, &channels)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(onlineSi, dbc::kDevFlagCcvReadable, &ccvReadable)))
    return FALSE;
  // A busy answer of the first channel's support word is asked once more.
  auto channelAllows = [&](LONG type, bool askAgainWhenBusy, BOOL& allows) {
    // Adapts GetGenericData to the value and status pair that ReadChannelAllows works with. The
    // text it also returns is freed unused.
    auto read = [&](LONG* value, LONG* status) {
      BSTR text = nullptr;
      const HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(onlineSi, type, &text, value, status);
      SysFreeString(text);
      return hr;
    };
    // The return value tells whether the channel could be read, and allows carries its answer. A
    // channel that does not allow is therefore no failure.
    return transfer_rules::ReadChannelAllows(read, askAgainWhenBusy, allows);
  };
  // Stays FALSE when the drive's CCV is not readable: the channels are then not asked, and the
  // download goes on with the flags for that case.
  BOOL allowed = FALSE;
  if (ccvReadable != 0) {
    if (!channelAllows(dbc::kGenericChannel1Support, true, allowed)) return FALSE;
    // A dual-channel device allows it just when both channels do: TRUE from the first and FALSE
    // from the second gives FALSE. The second channel is asked once, without the repeat for a busy
    // answer.
    if (channels == dbc::kChannelKindDual) {
      BOOL second = FALSE;
      if (!channelAllows(dbc::kGenericChannel2Support, false, second)) return FALSE;
      allowed = allowed && second ? TRUE : FALSE;
    }
  }
  const LONG flags = transfer_rules::DownloadRequestFlags(
      transfer_rules::AllowConfigObjects(transfer_rules::kAllowDownloadEntry), allowed, extra != 0 ? TRUE : FALSE);

  // The drive's state is read at the write itself: a drive that started or blocked its storage since the
  // comparison read it takes nothing.
  if (!DriveTakesDownload()) return FALSE;
  LONG reply = 0;
  BSTR replyText = nullptr;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->DownloadHWND(cacheSi, flags, dbc::kTransferThread, TransferWindowOf(m_hPageWnd),
                                                  &reply, &replyText);
  });
  SysFreeString(replyText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload09, "ERROR: calling DownloadHWND(%d): %08X", static_cast<int>(flags),
               static_cast<unsigned>(hr));
    return FALSE;
  }
  // The order of the reply tests matters. A cancelled transfer returns before any warning is
  // shown. A reply with both the warning and the completed bit shows the message and continues,
  // while a warning without the completed bit shows it and then returns FALSE.
  if ((reply & dbc::kReplyCancelled) != 0) return FALSE;
  // A warning is shown and the download goes on with the next port.
  if ((reply & dbc::kReplyDownloadWarning) != 0)
    PageMessageBox(FormatCorrelationMessage(kMsgDownloadWarning, port), LoadResourceText(kMsgDownloadWarningCaption),
                   MB_OK | MB_ICONEXCLAMATION);
  if ((reply & dbc::kReplyCompleted) == 0) return FALSE;
  // The help data go from the project's instance to the drive's, the reverse of the upload.
  if (!transfer_rules::CopyHelpData(m_pIQXDriveSchemaManager, cacheSi, cacheSi, onlineSi)) return FALSE;
  int ignored = 0;
  // Port 0 was just written, so the online module's parameters are marked stale; as in the upload,
  // a failure is traced and tolerated.
  if (port == 0) {
    hr = m_pIDriveModule->DoCommand(dm::kModuleOnline, dm::kCmdSetParametersStale, 0, 0, &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, kTagDownload10, "ERROR: calling DoCommand(%d): %08X", static_cast<int>(dm::kCmdSetParametersStale),
                 static_cast<unsigned>(hr));
  }
  // The CCV is read from the drive after the write, this time into the cache module, because the
  // download may have changed what the drive reports.
  hr = m_pIDriveModule->DoCommand(dm::kModuleCache, dm::kCmdReadCcvFromDrive, onlineSi, port, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload12, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(dm::kModuleCache),
               static_cast<int>(dm::kCmdReadCcvFromDrive), static_cast<unsigned>(hr));
    return FALSE;
  }
  // The cache module now holds the current object and is the source here; this step must follow
  // the read above.
  hr = m_pIDriveModule->DoCommand(dm::kModuleOnline, dm::kCmdCopyConfigObject, dm::kModuleCache, port, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownload13, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(dm::kModuleOnline),
               static_cast<int>(dm::kCmdCopyConfigObject), static_cast<unsigned>(hr));
    return FALSE;
  }
  m_bCommPortChanged = TRUE;
  return TRUE;
}
