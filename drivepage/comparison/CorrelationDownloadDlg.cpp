// The detailed download dialog: the project's ports ticked for the download, their images, and the download of
// one port into the drive.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/BaseDifferencesDlg.h"
#include "comparison/TransferRules.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
using namespace drivedb_codes;

namespace {

// DownloadMovedDevice traces under this tag too, so its failures appear in the log as
// DownloadPort's.
constexpr const WCHAR* kTagDownloadPort = u"  --CCorrelationDownloadDlg::DownloadPort 01";
constexpr UINT kTextDownloadWarningCaption = 32131;
constexpr UINT kTextDownloadWarning = 32132;

}  // namespace

CCorrelationDownloadDlg::CCorrelationDownloadDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* server,
                                                 const CString& moduleLocation, const CString& driveAddress,
                                                 const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                                                 const ConnectedCommModuleInfo& commModule,
                                                 const std::array<int, kCorrelationPortCount>& ccvDifferences,
                                                 CLongCOMOperation* longOperation)
    : CBaseDifferencesDlg(kDownloadDetailTemplate, parent, driveModule, server, moduleLocation, driveAddress,
                          longOperation) {
  // Done in the body, once the base is built; the allow setting is loaded under the download's own
  // profile entry.
  TakeRecords(ports, commModule, ccvDifferences);
  LoadAllowProfile(AllowProfileEntry());
}

const WCHAR* CCorrelationDownloadDlg::AllowProfileEntry() const { return transfer_rules::kAllowDownloadEntry; }

// A port only in the project cannot be downloaded; it does not keep the download from being complete.
BOOL CCorrelationDownloadDlg::PortStillDiffers(int port) const {
  // The port is used as an index unchecked and must be from 0 to kCorrelationPortCount - 1. The
  // only-in-project bit outweighs the others: a port with that bit and a further difference still
  // counts as settled.
  const int bits = m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences;
  return bits != 0 && (bits & kPortOnlyInProject) == 0;
}

BOOL CCorrelationDownloadDlg::UpdatePortImages(BOOL uncheckMatchingPorts) {
  for (HTREEITEM item : PortItems(m_treeOffline)) {
    const int port = ItemPort(m_treeOffline, item);
    // The port number indexes m_PortInfo and m_nDifferences below, so an item without a valid one
    // is left as it is.
    if (port < 0 || port >= kCorrelationPortCount) continue;
    const CorrelationPortInfo& record = m_PortInfo[static_cast<size_t>(port)];
    const int bits = record.m_nPortDifferences;
    if (m_bSinglePort) {
      SetState(m_treeOffline, item, kStateDisabledUnchecked);
      continue;
    }
    // A device that is only in the project, or whose codes differ, cannot be ticked. Port 0 is
    // exempt and keeps its state here. The difference image is still applied afterwards.
    if ((bits & (kPortOnlyInProject | kPortCodesDiffer)) != 0 && port != 0) {
      TRACE_DUMP(3, u"  --CCorrelationDownloadDlg::UpdatePortImages(BOOL bUncheckMatchingPorts) 01",
                 "Set item state to m_idxDisabledUnchecked. nOfflinePort== %08X, nDifference == %08X", port, bits);
      SetState(m_treeOffline, item, kStateDisabledUnchecked);
    }
    // A failed image ends the whole update; the items after this one keep their old state.
    if (!ApplyDifferenceImage(item, port, bits)) return FALSE;
    // A port matches only if both difference records are zero. With a device present, bits of 0
    // but a nonzero m_nDifferences entry keep the tick; a port without a device loses it in either
    // case.
    if (uncheckMatchingPorts && ((m_nDifferences[static_cast<size_t>(port)] == 0 && bits == 0) ||
                                 record.m_nDevicePresent == 0))
      SetState(m_treeOffline, item, kStateUnchecked);
  }
  if (m_bSinglePort) {
    for (HTREEITEM item : PortItems(m_treeOffline))
      if (ItemPort(m_treeOffline, item) != m_nOfflinePort) {
        TRACE_DUMP(3, u"  --CCorrelationDownloadDlg::UpdatePortImages(BOOL bUncheckMatchingPorts) 00.5",
                   "Set SetItemState to m_idxDisabledUnchecked, port == %08X", ItemPort(m_treeOffline, item));
        SetState(m_treeOffline, item, kStateDisabledUnchecked);
      }
  }
  return TRUE;
}

// Brings the record up to date after a port was downloaded. If the drive's revision cannot be
// taken over, the bits stay, so PortStillDiffers goes on reporting the port; on success they
// become 0 and it no longer does.
BOOL CCorrelationDownloadDlg::ApplyPortChanges(int port) {
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  CorrelationPortInfo& record = m_PortInfo[static_cast<size_t>(port)];
  if ((record.m_nPortDifferences & kPortRevisionDiffers) != 0 &&
      !TakeDriveRevision(port, u"  --CCorrelationDownloadDlg::ApplyPortChanges 01"))
    return FALSE;
  record.m_nPortDifferences = 0;
  return TRUE;
}

// Writes a project device to a drive port with another number. It builds a temporary host,
// attaches a fresh instance of the device at the drive's port number, gives it the drive's network
// path and downloads that instance. TRUE says only that the download call succeeded; the caller
// must still examine reply.
BOOL CCorrelationDownloadDlg::DownloadMovedDevice(int offlinePort, int onlinePort, const CString& path, LONG flags,
                                                  LONG& reply) {
  int host = 0, device = 0;
  HRESULT hr = m_pIDriveModule->DoCommand(kModuleCache, kCmdFreshPortInstance, 0, 0, &host);
  // A successful call can still deliver no instance, so the id is tested too. Nothing has to be
  // released yet.
  if (FAILED(hr) || host <= 0) {
    TRACE_DUMP(1, kTagDownloadPort, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kCmdFreshPortInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  bool attached = false;
  // Both fresh instances exist only for this download: deleting the host takes the attached device with it.
  auto release = [&] {
    // If creating the device failed, device is not positive and only the host is deleted. If
    // attaching failed, both are deleted one by one. The delete results are ignored, so they
    // cannot hide the error that led here.
    LONG status = 0;
    CComBSTR empty(u"");
    if (device > 0 && !attached) m_pIQXDriveSchemaManager->SetGenericData(device, kGenericDeleteInstance, empty, 0, &status);
    m_pIQXDriveSchemaManager->SetGenericData(host, kGenericDeleteInstance, empty, 0, &status);
  };
  hr = m_pIDriveModule->DoCommand(kModuleCache, kCmdFreshPortInstance, offlinePort, 0, &device);
  if (FAILED(hr) || device <= 0) {
    TRACE_DUMP(1, kTagDownloadPort, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kCmdFreshPortInstance), static_cast<unsigned>(hr));
    release();
    return FALSE;
  }
  LONG unused = 0;
  hr = m_pIQXDriveSchemaManager->AddAdapterPort(host, onlinePort, device, &unused);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownloadPort, "ERROR: calling AddAdapterPort(%d, %d, %d): %08X", host, onlinePort, device,
               static_cast<unsigned>(hr));
    release();
    return FALSE;
  }
  attached = true;
  CComBSTR pathText(path.GetString());
  // From here on hr carries the outcome past the shared release: a failed SetPath skips the
  // download, and a blocked drive is turned into E_FAIL for the same reason.
  hr = m_pIQXDriveSchemaManager->SetPath(device, kPathNetwork, pathText);
  if (SUCCEEDED(hr)) {
    if (CUtilities::DownloadBlocked(m_pIQXDriveSchemaManager, OnlineDriveInstance())) {
      TRACE_DUMP(1, kTagDownloadPort, "ERROR: the drive takes no download now: port %d not written", onlinePort);
      hr = E_FAIL;
    } else {
      BSTR text = nullptr;
      hr = m_pIQXDriveSchemaManager->DownloadHWND(device, flags, kTransferThread, WindowForServer(), &reply, &text);
      SysFreeString(text);
    }
  }
  // Runs before hr is judged, so the temporary instances go away on success and failure alike.
  release();
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDownloadPort, "ERROR: calling DownloadHWND(%d): %08X", static_cast<int>(flags),
               static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

// Returns TRUE only if the port was written, the reply reports completion and the closing step
// succeeded. On FALSE, cancelled tells a cancelled transfer from a failure.
BOOL CCorrelationDownloadDlg::DownloadPort(int offlinePort, BOOL& cancelled, int onlinePort, BOOL allow) {
  cancelled = FALSE;
  const int p = offlinePort;
  // A negative onlinePort means the same port: 4 and -1 give p = q = 4, while 4 and 5 give q = 5
  // and take the moved-device way below.
  const int q = onlinePort < 0 ? offlinePort : onlinePort;
  // A device holding its defaults in place of what the project stores of it would put values the user never set
  // into the drive: the port fails, the drive keeping its own values, and the user is told why.
  if (CUtilities::PortHoldsDefaultsOnly(
          [this](int attribute, int port, LONG* flag) {
            return m_pIDriveModule->GetModuleAttributeFlag(kModuleCache, attribute, port, 0, flag);
          },
          p)) {
    MessageBox(CUtilities::PortsNotDownloadedText({p}), LoadResourceText(kMsgPortsNotDownloadedCaption),
               MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  int projectSi = 0, driveSi = 0;
  if (!PortInstances(p, q, projectSi, driveSi)) return FALSE;
  BSTR pathText = nullptr;
  HRESULT hr = m_pIQXDriveSchemaManager->GetPath(driveSi, kPathNetwork, &pathText);
  const CString path(pathText != nullptr ? pathText : u"");
  // The text is copied and freed before hr is tested, so the failure return does not leak it.
  SysFreeString(pathText);
  if (FAILED(hr)) return FALSE;
  CComBSTR pathBstr(path.GetString());
  // The project's device takes over the drive's network path, so that the download from it reaches
  // the real device.
  if (FAILED(m_pIQXDriveSchemaManager->SetPath(projectSi, kPathNetwork, pathBstr))) return FALSE;

  LONG extra = 0, channels = 0, ccvReadable = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(projectSi, kDevFlagExtraRequest, &extra)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(driveSi, kDevAttrChannelKind, &channels)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(driveSi, kDevFlagCcvReadable, &ccvReadable)))
    return FALSE;
  BOOL allowed = FALSE;
  // The channels are asked only if the drive's value is readable and the caller allows it;
  // otherwise allowed stays FALSE. With two channels both must agree: yes and no gives FALSE. A
  // failed read ends the port before anything is written.
  if (ccvReadable != 0 && allow) {
    auto channelAllows = [&](LONG type, BOOL& result) {
      auto read = [&](LONG* value, LONG* status) {
        BSTR text = nullptr;
        const HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(driveSi, type, &text, value, status);
        SysFreeString(text);
        return hr;
      };
      return transfer_rules::ReadChannelAllows(read, false, result);
    };
    if (!channelAllows(kGenericChannel1Support, allowed)) return FALSE;
    if (channels == kChannelKindDual) {
      BOOL second = FALSE;
      if (!channelAllows(kGenericChannel2Support, second)) return FALSE;
      allowed = allowed && second;
    }
  }
  const LONG flags = transfer_rules::DownloadRequestFlags(allow, allowed, extra != 0 ? TRUE : FALSE);

  LONG reply = 0;
  // With equal numbers the project instance can be downloaded as it stands.
  if (p == q) {
    // The drive's state is read at the write itself: a drive that started or blocked its storage since the
    // comparison began takes nothing.
    if (CUtilities::DownloadBlocked(m_pIQXDriveSchemaManager, OnlineDriveInstance())) {
      TRACE_DUMP(1, kTagDownloadPort, "ERROR: the drive takes no download now: port %d not written", q);
      return FALSE;
    }
    BSTR text = nullptr;
    hr = m_pIQXDriveSchemaManager->DownloadHWND(projectSi, flags, kTransferThread, WindowForServer(), &reply, &text);
    SysFreeString(text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagDownloadPort, "ERROR: calling DownloadHWND(%d): %08X", static_cast<int>(flags),
                 static_cast<unsigned>(hr));
      return FALSE;
    }
  } else if (!DownloadMovedDevice(p, q, path, flags, reply)) {
    return FALSE;
  }
  // A cancelled transfer can come back with a successful HRESULT, so the reply bit is tested
  // before any follow-up work.
  if ((reply & kReplyCancelled) != 0) {
    cancelled = TRUE;
    return FALSE;
  }
  if (!transfer_rules::CopyHelpData(m_pIQXDriveSchemaManager, projectSi, projectSi, driveSi)) return FALSE;
  // A warning alone does not fail the port: with the completed bit also set, the user sees the
  // message and the transfer is then finished. Without that bit the port fails even though the
  // call succeeded.
  if ((reply & kReplyDownloadWarning) != 0)
    MessageBox(FormatCorrelationMessage(kTextDownloadWarning, q), LoadResourceText(kTextDownloadWarningCaption),
               MB_OK | MB_ICONEXCLAMATION);
  if ((reply & kReplyCompleted) == 0) return FALSE;

  return FinishPortTransfer(kModuleCache, kModuleOnline, projectSi, driveSi, driveSi, p, q);
}
