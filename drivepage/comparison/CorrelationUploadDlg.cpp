// The detailed upload dialog: the drive's ports ticked for the upload, the project's images, and the upload of
// one port into the project's cache tree.
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "comparison/BaseDifferencesDlg.h"
#include "comparison/TransferRules.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
using namespace drivedb_codes;

CCorrelationUploadDlg::CCorrelationUploadDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* server,
                                             const CString& moduleLocation, const CString& driveAddress,
                                             const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                                             const ConnectedCommModuleInfo& commModule,
                                             const std::array<int, kCorrelationPortCount>& ccvDifferences,
                                             CLongCOMOperation* longOperation)
    : CBaseDifferencesDlg(kUploadDetailTemplate, parent, driveModule, server, moduleLocation, driveAddress,
                          longOperation) {
  TakeRecords(ports, commModule, ccvDifferences);
  // AllowProfileEntry is virtual: called here, in this class's own constructor, it reaches the
  // upload's override, which a call from the base constructor would not.
  LoadAllowProfile(AllowProfileEntry());
}

const WCHAR* CCorrelationUploadDlg::AllowProfileEntry() const { return transfer_rules::kAllowUploadEntry; }

namespace {

constexpr UINT kTextPortRefused = 8109;

}  // namespace

// The refused port is numbered on the project's side, while the ticks are on the drive's. In a
// single-port run the two may differ: with port 3 refused, project port 3 paired with drive port 5
// gives 5, and project port 4 gives -1. Otherwise both sides use the same number.
int CCorrelationUploadDlg::RefusedOnlinePort() const {
  if (m_nRefusedPort < 0) return -1;
  if (m_bSinglePort) return m_nOfflinePort == m_nRefusedPort ? m_nOnlinePort : -1;
  return m_nRefusedPort;
}

// A difference at the refused port stays whatever the user ticks: the dialog says so from the start, in the
// words the worker's question uses for a project that cannot take the drive's values. A card the project did
// not hold when the run began (taken from the drive as the run brought the port devices in line) came without
// its values, whatever its configuration data say.
BOOL CCorrelationUploadDlg::OnInitDialog() {
  // The notice is written after the base has initialised, so nothing the base puts into that text
  // can replace it.
  const BOOL result = CBaseDifferencesDlg::OnInitDialog();
  // The range is tested before the records are indexed. A single-port run for another project port
  // gets no notice, since RefusedOnlinePort() is then negative.
  if (m_nRefusedPort >= 0 && m_nRefusedPort < kCorrelationPortCount && RefusedOnlinePort() >= 0 &&
      ((m_nDifferences[static_cast<size_t>(m_nRefusedPort)] & 0x1) != 0 ||
       m_PortInfo[static_cast<size_t>(m_nRefusedPort)].m_nPortDifferences != 0 ||
       m_PortInfo[static_cast<size_t>(m_nRefusedPort)].m_nDevicePresent == 0))
    SetItemText(kCtrlTransferText, FormatCorrelationMessage(kTextPortRefused, m_nRefusedPort));
  return result;
}

// A tick for a port that never transfers is dropped here, because the base sets it without looking
// at the item's state.
void CCorrelationUploadDlg::CheckPortItem(int port) {
  if (port >= 0 && NeverTransfers(port)) return;
  CBaseDifferencesDlg::CheckPortItem(port);
}

// Images go on the project's tree, tick states on the drive's. The loop picks an image for each
// project port and may clear the ticks of matching ones; the passes that disable items follow it,
// so their state is the one that remains.
BOOL CCorrelationUploadDlg::UpdatePortImages(BOOL uncheckMatchingPorts) {
  for (HTREEITEM item : PortItems(m_treeOffline)) {
    const int port = ItemPort(m_treeOffline, item);
    if (port < 0 || port >= kCorrelationPortCount) continue;
    const int bits = m_PortInfo[static_cast<size_t>(port)].m_nPortDifferences;
    const int ccv = m_nDifferences[static_cast<size_t>(port)];
    const HTREEITEM online = FindPortItem(m_treeOnline, port);
    // The root is not taken for a port's item: its state sums up the ports' ticks and must not be
    // set for one of them.
    const bool onlineIsPort = online != nullptr && online != m_treeOnline.GetRootItem();
    bool imageSet = false;
    if (bits != 0) {
      // The device differences are ranked: a port with both differing codes and a differing
      // revision gets the image for the codes. A bit not tested here leaves the image to the CCV
      // test below.
      if ((bits & kPortOnlyInProject) != 0) {
        SetImage(m_treeOffline, item, m_idxDevice);
        imageSet = true;
      } else if ((bits & kPortCodesDiffer) != 0) {
        const bool ticked = onlineIsPort && StateOf(m_treeOnline, online) == kStateChecked;
        SetImage(m_treeOffline, item, ticked && !m_bSinglePort && port != 0 ? m_idxMovedChecked : m_idxDevice);
        imageSet = true;
      } else if ((bits & kPortRevisionDiffers) != 0) {
        SetImage(m_treeOffline, item, port == 0 ? m_idxDriveDiffers : m_idxPortDiffers);
        imageSet = true;
      }
    }
    // The CCV result decides only where no device difference has set an image, and it leaves a
    // moved-and-ticked image alone. Passing 0 for the bits makes ApplyDifferenceImage choose by
    // the CCV record.
    if (!imageSet && (ccv & 0x1) != 0 && ImageOf(m_treeOffline, item) != m_idxMovedChecked &&
        !ApplyDifferenceImage(item, port, 0))
      return FALSE;
    // Both records must be zero: a CCV value of 0x2, which lacks the 0x1 bit, still keeps the
    // port's tick. OnTransfer passes FALSE and so leaves these ticks as they are.
    if (uncheckMatchingPorts && ccv == 0 && bits == 0 && onlineIsPort) SetState(m_treeOnline, online, kStateUnchecked);
  }
  const int refused = RefusedOnlinePort();
  const HTREEITEM refusedItem = refused >= 0 ? FindPortItem(m_treeOnline, refused) : nullptr;
  if (refusedItem != nullptr && refusedItem != m_treeOnline.GetRootItem())
    SetState(m_treeOnline, refusedItem, kStateDisabledUnchecked);
  // Port 0 is left out of this pass, so the drive itself can still be ticked when its peripherals
  // are refused.
  if (m_bPeripheralsRefused)
    for (HTREEITEM item : PortItems(m_treeOnline))
      if (ItemPort(m_treeOnline, item) >= 1) SetState(m_treeOnline, item, kStateDisabledUnchecked);
  if (m_bSinglePort) {
    for (HTREEITEM item : PortItems(m_treeOnline))
      if (ItemPort(m_treeOnline, item) != m_nOnlinePort) {
        TRACE_DUMP(3, u"  --CCorrelationUploadDlg::UpdatePortImages(BOOL bUncheckMatchingPorts) 00.5",
                   "Set Online item state to m_idxDisabledUnchecked. ports not equal nOnlinePort== %08X, m_nOnlinePort == %08X",
                   ItemPort(m_treeOnline, item), m_nOnlinePort);
        SetState(m_treeOnline, item, kStateDisabledUnchecked);
      }
  }
  return TRUE;
}

// Brings the project's device at the port in line with the drive's before any values move. The
// difference bits are cleared only after each needed step has succeeded; after a failure
// PortStillDiffers goes on reporting the port.
BOOL CCorrelationUploadDlg::ApplyPortChanges(int port) {
  constexpr const WCHAR* kTag = u"  --CCorrelationUploadDlg::ApplyPortChanges 01";
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  CorrelationPortInfo& record = m_PortInfo[static_cast<size_t>(port)];
  auto addFromDrive = [&] {
    CComBSTR definition(record.m_strDriveDeviceDefinition.GetString());
    CComBSTR reserved(u"");
    LONG si = 0, unused = 0;
    // The schema instance is made from the definition recorded for the drive and is added to the
    // project's cache only if that worked, so hr holds the first failure.
    HRESULT hr = InLongCOMOperation(m_pLongCOMOperation, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, definition, reserved, 0,
                                                              m_PortInfo[0].m_nDriveSchemaInstance, &si, &unused);
    });
    if (SUCCEEDED(hr)) hr = m_pIDriveModule->AddPeripheral(kModuleCache, port, static_cast<int>(si));
    if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: the drive's device of port %d not added: %08X", port, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
  };
  if ((record.m_nPortDifferences & kPortOnlyInDrive) != 0 && !addFromDrive()) return FALSE;
  if ((record.m_nPortDifferences & kPortCodesDiffer) != 0) {
    // The project's device has to leave the port before the drive's can be added there; if the
    // deletion fails, nothing is added.
    if (FAILED(m_pIDriveModule->DeletePeripheral(kModuleCache, port)) || !addFromDrive()) return FALSE;
  }
  if ((record.m_nPortDifferences & kPortRevisionDiffers) != 0 && !TakeDriveRevision(port, kTag)) return FALSE;
  record.m_nPortDifferences = 0;
  return TRUE;
}

// A negative onlinePort means the same number on both sides: (4, -1) uploads drive port 4 into
// project port 4. FALSE with cancelled still FALSE is a failure; FALSE with cancelled TRUE is a
// cancelled upload.
BOOL CCorrelationUploadDlg::UploadPort(int offlinePort, BOOL& cancelled, int onlinePort, BOOL allow) {
  cancelled = FALSE;
  const int p = offlinePort;
  const int q = onlinePort < 0 ? offlinePort : onlinePort;
  if (p == m_nRefusedPort) {
    TRACE_DUMP(1, u"  --CCorrelationUploadDlg::UploadPort 00", "ERROR: the project cannot take the values of port %d", p);
    return FALSE;
  }
  int projectSi = 0, driveSi = 0;
  // The instances are read afresh from the modules, since ApplyPortChanges may have replaced the
  // project's device without updating the record.
  if (!PortInstances(p, q, projectSi, driveSi)) return FALSE;
  LONG family = 0, extra = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(driveSi, kDevAttrFamilyCode, &family)) ||
      FAILED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(projectSi, kDevFlagExtraRequest, &extra)))
    return FALSE;
  const LONG flags = transfer_rules::UploadRequestFlags(family, allow, extra != 0 ? TRUE : FALSE);

  LONG reply = 0;
  BSTR replyText = nullptr;
  HRESULT hr = m_pIQXDriveSchemaManager->ClientControlledUpload(driveSi, flags, kTransferThread, WindowForServer(),
                                                                &reply, &replyText);
  // The text is not used but belongs to the caller, so it is freed before any return;
  // SysFreeString accepts null.
  SysFreeString(replyText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CCorrelationUploadDlg::UploadPort 01", "ERROR: calling ClientControlledUpload(%d): %08X SI: %d",
               static_cast<int>(flags), static_cast<unsigned>(hr), driveSi);
    return FALSE;
  }
  // Cancel is tested first, so a reply carrying both bits counts as cancelled. A reply with
  // neither is a failure although the call itself succeeded.
  if ((reply & kReplyCancelled) != 0) {
    cancelled = TRUE;
    return FALSE;
  }
  if ((reply & kReplyCompleted) == 0) return FALSE;
  if (!transfer_rules::CopyHelpData(m_pIQXDriveSchemaManager, driveSi, driveSi, projectSi)) return FALSE;
  // Set before the finishing step: the values have already been uploaded, even if that step then
  // fails.
  m_bPortUploaded = TRUE;
  return FinishPortTransfer(kModuleOnline, kModuleCache, driveSi, projectSi, driveSi, p, q);
}
