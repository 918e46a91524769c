// The ticks of the detailed transfer dialogs' check tree, the images both share, and the transfer of the
// ticked ports with its completion test.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/BaseDifferencesDlg.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
using namespace drivedb_codes;

namespace {

constexpr UINT kTextCloseAfterTransferred = 8103;

}  // namespace

// ---- ticks ---------------------------------------------------------------------------------------------------------

void CBaseDifferencesDlg::CheckAllPorts() {
  // Only plainly unticked ports are ticked; a disabled item keeps its state, so this cannot select
  // a port that was greyed out. The root is set without a look at its old state.
  CTreeControl& tree = CheckTree();
  if (const HTREEITEM root = tree.GetRootItem()) SetState(tree, root, kStateChecked);
  for (HTREEITEM item : PortItems(tree))
    if (StateOf(tree, item) == kStateUnchecked) SetState(tree, item, kStateChecked);
}

void CBaseDifferencesDlg::UncheckAllPorts() {
  CTreeControl& tree = CheckTree();
  if (const HTREEITEM root = tree.GetRootItem()) SetState(tree, root, kStateUnchecked);
  for (HTREEITEM item : PortItems(tree))
    if (StateOf(tree, item) == kStateChecked) SetState(tree, item, kStateUnchecked);
}

// Only the two plain states swap. A disabled item, or a root that is partly checked, stays as it
// is.
void CBaseDifferencesDlg::TogglePortCheck(HTREEITEM item) {
  CTreeControl& tree = CheckTree();
  const int state = StateOf(tree, item);
  if (state == kStateChecked) SetState(tree, item, kStateUnchecked);
  else if (state == kStateUnchecked) SetState(tree, item, kStateChecked);
}

// The item's present state is not looked at, so a port that must stay unticked has to be filtered
// out beforehand, as the upload's override does.
void CBaseDifferencesDlg::CheckPortItem(int port) {
  CTreeControl& tree = CheckTree();
  const HTREEITEM item = FindPortItem(tree, port);
  if (item != nullptr && item != tree.GetRootItem()) SetState(tree, item, kStateChecked);
}

// The root follows the ports that can be ticked; the transfer button is usable exactly while one is ticked.
void CBaseDifferencesDlg::UpdateRootCheck() {
  // Disabled ports count for neither side: one ticked, one unticked and one disabled port make the
  // root partly checked, while one ticked and one disabled port make it checked. With disabled
  // ports alone the root keeps its state and the button is disabled.
  CTreeControl& tree = CheckTree();
  bool checked = false, unchecked = false;
  for (HTREEITEM item : PortItems(tree)) {
    const int state = StateOf(tree, item);
    checked = checked || state == kStateChecked;
    unchecked = unchecked || state == kStateUnchecked;
  }
  const HTREEITEM root = tree.GetRootItem();
  if (root != nullptr && (checked || unchecked))
    SetState(tree, root, checked && unchecked ? kStatePartlyChecked : checked ? kStateChecked : kStateUnchecked);
  EnableItem(TransferButton(), checked ? TRUE : FALSE);
}

// ---- images both dialogs share -------------------------------------------------------------------------------------

BOOL CBaseDifferencesDlg::ApplyDifferenceImage(HTREEITEM item, int port, int bits) {
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  const int ccv = m_nDifferences[static_cast<size_t>(port)];
  // This relies on the numeric order of the state constants: those below kStateDisabledUnchecked
  // count as tickable.
  const bool tickable = StateOf(m_treeOffline, item) < kStateDisabledUnchecked;
  if (tickable && (bits & kPortRevisionDiffers) != 0) {
    SetImage(m_treeOffline, item, port == 0 ? m_idxDriveDiffers : m_idxPortDiffers);
    return TRUE;
  }
  // With no CCV difference the item gets its device's own image; if that cannot be determined, the
  // old image stays and the caller gets FALSE.
  if (ccv == 0) {
    int image = m_idxDevice;
    if (!DeviceImage(ItemSchemaInstance(m_treeOffline, item), port, kModuleCache, image)) return FALSE;
    SetImage(m_treeOffline, item, image);
    return TRUE;
  }
  if ((ccv & 0x1) != 0 && tickable) {
    // Bit 0x1 says that the port differs, the higher bits that the comparison itself was not
    // conclusive. So 0x1 gives the "differs" image, and 0x3 or 0x9 the "unknown" one, with 0x9
    // traced as a bad compare and 0x3 as one not loaded. A value of 0x2 alone never gets here, and
    // the image is left unchanged.
    const bool unknown = (ccv & (0x2 | 0x4 | 0x8 | 0x10)) != 0;
    if ((ccv & (0x8 | 0x10)) != 0)
      TRACE_DUMP(3, u"  --CCorrelationDownloadDlg::UpdatePortImages(BOOL bUncheckMatchingPorts) 02",
                 "Set bUnknownMismatch nOfflinePort== %08X, because ccv compare bad m_nDifferences[nOfflinePort] == %08X",
                 port, ccv);
    else if (unknown)
      TRACE_DUMP(3, u"  --CCorrelationDownloadDlg::UpdatePortImages(BOOL bUncheckMatchingPorts) 03",
                 "Set bUnknownMismatch nOfflinePort== %08X, because ccv compare not loaded m_nDifferences[nOfflinePort] == %08X",
                 port, ccv);
    // The peripheral's image is the default; port 0 and the communication module's port replace it
    // with their own pair. For 0x9 at port 0 the result is m_idxDriveUnknown.
    int image = unknown ? m_idxPortUnknown : m_idxPortDiffers;
    if (port == 0) image = unknown ? m_idxDriveUnknown : m_idxDriveDiffers;
    else if (port == CommModulePort()) image = unknown ? m_idxCommPortUnknown : m_idxCommPortDiffers;
    SetImage(m_treeOffline, item, image);
  }
  return TRUE;
}

BOOL CBaseDifferencesDlg::UpdatePortImage(HTREEITEM item) {
  // In a single-port run between two different port numbers the image is left alone, and that
  // counts as success.
  if (m_bSinglePort && m_nOnlinePort != m_nOfflinePort) return TRUE;
  const int port = ItemPort(m_treeOffline, item);
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  return ApplyDifferenceImage(item, port, m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences);
}

// ---- transfer ------------------------------------------------------------------------------------------------------

BOOL CBaseDifferencesDlg::PortStillDiffers(int port) const {
  // The port is not checked here: callers must have tested its range, as CompletionReached does.
  return m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences != 0;
}

// Complete when no port failed and every port of the check tree was transferred or never differed.
BOOL CBaseDifferencesDlg::CompletionReached() {
  // A port that failed keeps the dialog open until a later transfer of it succeeds and takes it
  // out of the set.
  if (!m_failedPorts.empty()) return FALSE;
  CTreeControl& tree = CheckTree();
  for (HTREEITEM item : PortItems(tree)) {
    const int port = ItemPort(tree, item);
    if (port < 0 || port >= kCorrelationPortCount || NeverTransfers(port)) continue;
    // Only bit 0x1 holds completion back; a CCV value of 0x2 alone does not.
    if ((m_nDifferences[static_cast<size_t>(port)] & 0x1) != 0) return FALSE;
    // The communication module's device differences are kept in a record of its own, so its port
    // is not asked through PortStillDiffers.
    if (port == CommModulePort() ? m_CommModuleInfo.m_nDifferences != 0 : PortStillDiffers(port)) return FALSE;
  }
  return TRUE;
}

// Each ticked port is first prepared, by a revision change or ApplyPortChanges, and then
// transferred. A failure is noted and the next port follows; a cancel ends the loop. Trees and
// ticks are then refreshed, and the dialog closes if nothing is left to do.
void CBaseDifferencesDlg::OnTransfer() {
  constexpr const WCHAR* kTag = u"  --CBaseDifferencesDlg::OnTransfer 01";
  if (m_bSinglePort) {
    TransferSelectedPort();
    return;
  }
  if (m_treeOffline.GetRootItem() == nullptr || m_treeOnline.GetRootItem() == nullptr) return;
  CTreeControl& tree = CheckTree();
  // Both directions share this code; the tree that carries the ticks tells them apart, the
  // project's for a download and the drive's for an upload.
  const bool download = &tree == &m_treeOffline;
  for (HTREEITEM item : PortItems(tree)) {
    const int port = ItemPort(tree, item);
    if (port < 0 || port >= kCorrelationPortCount) continue;
    // A port the download cannot take (greyed out: another device, or one the drive lacks) is left as it is: it
    // no longer keeps the dialog from completing.
    if (download && StateOf(tree, item) == kStateDisabledUnchecked) {
      // Both records are cleared because CompletionReached tests both.
      m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences = 0;
      m_nDifferences[static_cast<size_t>(port)] = 0;
      continue;
    }
    if (StateOf(tree, item) != kStateChecked) continue;
    BOOL prepared = TRUE;
    if (port == CommModulePort()) {
      m_CommModuleInfo.m_nMoved = 0;
      // The project's communication module takes the drive's revision first. Its difference is
      // cleared only when that worked; without a revision difference the port goes straight to the
      // transfer.
      if ((m_CommModuleInfo.m_nDifferences & kPortRevisionDiffers) != 0) {
        int fresh = 0;
        const HRESULT hr = m_pIDriveModule->ChangeFirmwareRevision(kModuleCache, port, m_CommModuleInfo.m_nDriveMajorRevision,
                                                                  m_CommModuleInfo.m_nDriveMinorRevision, &fresh);
        if (SUCCEEDED(hr)) m_CommModuleInfo.m_nDifferences = 0;
        else prepared = FALSE;
      }
    } else {
      prepared = ApplyPortChanges(port);
    }
    if (!prepared) {
      TRACE_DUMP(1, kTag, "ERROR: the changes of port %d could not be made: port not transferred", port);
      // The tick stays, so the port can be tried again with the next press of the button.
      m_failedPorts.insert(port);
      continue;
    }
    BOOL cancelled = FALSE;
    // The -1 stands for the same port number on the other side. Success clears the tick and any
    // earlier failure of the port.
    if (TransferPort(port, cancelled, -1, m_bAllowConfigObjects) && !cancelled) {
      SetState(tree, item, kStateUnchecked);
      m_bPortTransferred = TRUE;
      m_failedPorts.erase(port);
    } else if (!cancelled) {
      TRACE_DUMP(1, kTag, "ERROR: the transfer of port %d failed", port);
      m_failedPorts.insert(port);
    }
    // A cancelled port is not counted as failed; it and the ports after it keep their ticks.
    if (cancelled) break;
  }
  // An upload may have added or replaced devices in the project, so its tree is rebuilt from the
  // cache before images are put on its items.
  if (&tree == &m_treeOnline) BuildTree(m_treeOffline, kModuleCache);
  UpdatePortImages(FALSE);
  // Comes after the tick states have settled, since it derives the root's state and the transfer
  // button from them.
  UpdateRootCheck();
  if (CompletionReached()) {
    EndDialog(IDOK);
    return;
  }
  SetItemText(kCtrlCloseDetail, LoadResourceText(kTextCloseAfterTransferred));
  if (CWnd* close = GetDlgItem(kCtrlCloseDetail)) close->ShowWindow(SW_SHOW);
  SetItemText(kCtrlTransferText, LoadResourceText(AfterTransferText()));
  if (CWnd* text = GetDlgItem(kCtrlTransferText)) text->ShowWindow(SW_SHOW);
}

// Moves one port between project port p and drive port q, which may have different numbers.
// Success closes the dialog without CompletionReached, as no other port takes part; after a cancel
// or a failure it stays open.
void CBaseDifferencesDlg::TransferSelectedPort() {
  constexpr const WCHAR* kTag = u"  --CBaseDifferencesDlg::TransferSelectedPort 01";
  const int p = m_nOfflinePort, q = m_nOnlinePort;
  if (p < 0 || p >= kCorrelationPortCount || q < 0 || q >= kCorrelationPortCount) return;
  CorrelationPortInfo& project = m_PortInfo[static_cast<size_t>(p)];
  const CorrelationPortInfo& drive = m_PortInfo[static_cast<size_t>(q)];
  // Each side is read from the record of its own port number. Different devices cannot exchange
  // values, so the call ends without noting a failure.
  if (project.m_nProjectFamilyCode != drive.m_nDriveFamilyCode || project.m_nProjectConfigCode != drive.m_nDriveConfigCode)
    return;
  LONG projectRevision = 0, driveRevision = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(project.m_nProjectSchemaInstance, kDevAttrRevision,
                                                          &projectRevision)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(drive.m_nDriveSchemaInstance, kDevAttrRevision, &driveRevision)))
    return;
  // The project's device is moved to the drive's revision only if the two differ; major and minor
  // are read just for that change.
  if (projectRevision != driveRevision) {
    LONG major = 0, minor = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(drive.m_nDriveSchemaInstance, kDevAttrMajorRevision, &major)) ||
        FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(drive.m_nDriveSchemaInstance, kDevAttrMinorRevision, &minor)))
      return;
    int fresh = 0;
    const HRESULT hr = m_pIDriveModule->ChangeFirmwareRevision(kModuleCache, p, static_cast<int>(major),
                                                              static_cast<int>(minor), &fresh);
    if (FAILED(hr)) {
      // Transferring into a device at the wrong revision would leave the two sides apart after a "success".
      TRACE_DUMP(1, kTag, "ERROR: Call to ChangeFirmwareRevision(%d): %08X Maj: %d Min: %d", 3,
                 static_cast<unsigned>(hr), static_cast<int>(major), static_cast<int>(minor));
      m_failedPorts.insert(p);
      return;
    }
    // Keeps the record on the instance the change handed back, so that another try after a cancel
    // compares the revision of the changed device.
    project.m_nProjectSchemaInstance = fresh;
  }
  BOOL cancelled = FALSE;
  if (TransferPort(p, cancelled, q, m_bAllowConfigObjects) && !cancelled) {
    m_bPortTransferred = TRUE;
    m_failedPorts.erase(p);
    EndDialog(IDOK);
  } else if (!cancelled) {
    m_failedPorts.insert(p);
  }
}

// ---- steps both transfers share ----------------------------------------------------------------------------------

BOOL CBaseDifferencesDlg::PortInstances(int offlinePort, int onlinePort, int& projectSi, int& driveSi) {
  if (offlinePort < 0 || offlinePort >= kCorrelationPortCount || onlinePort < 0 || onlinePort >= kCorrelationPortCount)
    return FALSE;
  // An instance of 0 is a failure even if both calls succeed. On FALSE the two outputs may be
  // partly filled and must not be used.
  if (FAILED(m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrPortSchemaInstance, offlinePort, &projectSi)) ||
      FAILED(m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, onlinePort, &driveSi)) ||
      projectSi == 0 || driveSi == 0)
    return FALSE;
  return TRUE;
}

// The port must be in range. The new instance is not stored in the record, so later steps have to
// read it again, for instance through PortInstances; clearing the difference bit is left to the
// caller.
BOOL CBaseDifferencesDlg::TakeDriveRevision(int port, const WCHAR* tag) {
  const CorrelationPortInfo& record = m_PortInfo[static_cast<size_t>(port)];
  int fresh = 0;
  const HRESULT hr = m_pIDriveModule->ChangeFirmwareRevision(kModuleCache, port, record.m_nDriveMajorRevision,
                                                            record.m_nDriveMinorRevision, &fresh);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to ChangeFirmwareRevision(%d): %08X Maj: %d Min: %d", 3, static_cast<unsigned>(hr),
               record.m_nDriveMajorRevision, record.m_nDriveMinorRevision);
    return FALSE;
  }
  return TRUE;
}

// Serves both directions: the from and to arguments name the source and the target, and an upload
// passes the online module and then the cache. It runs after the values have moved and brings CCV
// and configuration in line.
BOOL CBaseDifferencesDlg::FinishPortTransfer(int fromModule, int toModule, int fromSi, int toSi, int driveSi,
                                             int offlinePort, int onlinePort) {
  const int p = offlinePort;
  int ignored = 0;
  // The result is not tested, so a failure of this command does not fail the transfer.
  if (p == 0) m_pIDriveModule->DoCommand(kModuleOnline, kCmdSetParametersStale, 0, 0, &ignored);
  // The source is brought up to date before anything is copied from it; if that fails, the target
  // is left alone.
  if (FAILED(m_pIDriveModule->DoCommand(fromModule, kCmdReadCcvFromDrive, driveSi, p, &ignored))) return FALSE;
  // The copy command takes a single port number for both sides, so it fits only when they agree.
  // Clearing the CCV record lets CompletionReached count the port as done.
  if (p == onlinePort) {
    if (FAILED(m_pIDriveModule->DoCommand(toModule, kCmdCopyConfigObject, fromModule, p, &ignored))) return FALSE;
    m_nDifferences[static_cast<size_t>(p)] = 0;
    return TRUE;
  }
  BSTR configuration = nullptr;
  LONG length = 0, status = 0;
  // With different port numbers the configuration travels as text, read from one schema instance
  // and set on the other.
  HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(fromSi, kGenericConfigData, &configuration, &length, &status);
  // The text is copied before its BSTR is freed. A null result becomes an empty string and is
  // refused below, so no empty configuration reaches the target.
  const CString configText(configuration != nullptr ? configuration : u"");
  SysFreeString(configuration);
  if (FAILED(hr) || configText.IsEmpty()) return FALSE;
  CComBSTR configBstr(configText.GetString());
  hr = m_pIQXDriveSchemaManager->SetGenericData(toSi, kGenericSetConfigData, configBstr, configText.GetLength(),
                                                &status);
  // The call can succeed and still report through status that the data were refused, so both are
  // tested.
  if (FAILED(hr) || status == kConfigDataRefused) return FALSE;
  // The target reads its CCV last, once the new configuration is in place.
  return SUCCEEDED(m_pIDriveModule->DoCommand(toModule, kCmdReadCcvFromDrive, driveSi, p, &ignored));
}
