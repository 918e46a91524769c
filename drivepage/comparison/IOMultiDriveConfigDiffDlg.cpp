// The multi-drive I/O differences dialog: the devices of ports 0 to 4 on both sides and the upload that
// brings the drive's devices into the project.
#include "comparison/IOMultiDriveConfigDiffDlg.h"

#include "PVComponents/LongCOMOperation.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

// Lies just past the compared ports 0 to 4, so the communication module never appears as one of
// the rows.
constexpr int kMultiCommModulePort = 5;
constexpr const WCHAR* kTagMultiUpload = u"  --CIOMultiDriveConfigDiffDlg::UploadPeripherals";
constexpr const WCHAR* kTagMultiDevices = u"  --CIOMultiDriveConfigDiffDlg::UpdatePeripherals";
constexpr UINT kMultiTitleProject = 8166;
constexpr UINT kMultiTitleDrive = 8167;
constexpr UINT kMultiMsgMatch = 8250;
constexpr UINT kMultiMsgOnline = 8245;
constexpr UINT kMultiMsgOffline = 8244;
// The kit's encoding of system colours (see the base).
constexpr COLORREF kMultiGrayText = 0xED000011;
constexpr COLORREF kMultiWindowText = 0xF6000008;

}  // namespace

CIOMultiDriveConfigDiffDlg::CIOMultiDriveConfigDiffDlg(CWnd* parent, IDriveModule* driveModule,
                                                       IQXDriveSchemaManager* schemaManager, BOOL onlineCorrelation,
                                                       const CString& moduleLocation, const CString& driveAddress,
                                                       int onlineSI, const std::array<int, kPortCount>& projectPortSI,
                                                       BOOL statusBit18, BOOL statusBit1,
                                                       CLongCOMOperation* longOperation)
    : CIOConfigDifferencesDlg(kTemplateIoStandardDrive, parent, driveModule, schemaManager, onlineCorrelation,
                              moduleLocation, driveAddress, 0, onlineSI, kMultiCommModulePort, statusBit18,
                              statusBit1, longOperation, FALSE),
      m_nProjectPortSI(projectPortSI) {
  // Port p is shown in row 1 + p. Both group columns are 1 because this dialog paints through its
  // own m_nProjectCol and m_nDriveCol. The base received 0 as its project instance: the project's
  // side comes from the instances per port instead.
  SetLayout(1, kPortCount, 1, 1, 1);
}

BOOL CIOMultiDriveConfigDiffDlg::ReadDevice(LONG si, LONG& family, LONG& config, CString& name) {
  // The outputs are cleared before anything can return, so an empty port reads as family 0,
  // configuration 0 and no name. Two empty ports then compare as equal without a special case in
  // UpdatePeripherals.
  family = 0;
  config = 0;
  name.Empty();
  if (si < 1) return TRUE;
  // One loop serves both numeric attributes; the attribute code also selects the output it fills.
  for (const LONG attribute : {static_cast<LONG>(codes::kDevAttrFamilyCode), static_cast<LONG>(codes::kDevAttrConfigCode)}) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(
        si, attribute, attribute == codes::kDevAttrFamilyCode ? &family : &config);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagMultiDevices, "ERROR: calling GetDeviceTextAttribute(%d): %08X SI: %d",
                 static_cast<int>(attribute), static_cast<unsigned>(hr), static_cast<int>(si));
      return FALSE;
    }
  }
  BSTR text = nullptr;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(si, codes::kDevTextTypeName, &text);
  // A successful call without a text leaves the name empty and is no failure, since the name is
  // only shown and never compared.
  if (SUCCEEDED(hr) && text != nullptr) name = text;
  SysFreeString(text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagMultiDevices, "ERROR: calling GetDeviceTextAttribute(%d): %08X SI: %d",
               static_cast<int>(codes::kDevTextTypeName), static_cast<unsigned>(hr), static_cast<int>(si));
    return FALSE;
  }
  return TRUE;
}

BOOL CIOMultiDriveConfigDiffDlg::UpdatePeripherals() {
  // Starts as a match and is withdrawn by the first port that differs, so it must be reset on each
  // call.
  m_bPeripheralsMatch = TRUE;
  for (int p = 0; p < kPortCount; ++p) {
    const size_t port = static_cast<size_t>(p);
    // The drive's instances are asked from the model on each call, whereas the project's come from
    // m_nProjectPortSI, which UploadPeripherals keeps up to date.
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, p,
                                                           &m_nOnlinePortSI[port]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::UpdatePeripherals", "ERROR: getting ModuleAttribute: %08X ",
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    LONG onlineFamily = 0, onlineConfig = 0, projectFamily = 0, projectConfig = 0;
    if (!ReadDevice(m_nOnlinePortSI[port], onlineFamily, onlineConfig, m_strOnlineDeviceNames[port]) ||
        !ReadDevice(m_nProjectPortSI[port], projectFamily, projectConfig, m_strProjectDeviceNames[port]))
      return FALSE;
    // Devices are told apart by family and configuration; their names may differ.
    m_bPortDiffers[port] = onlineFamily != projectFamily || onlineConfig != projectConfig ? TRUE : FALSE;
    if (m_bPortDiffers[port]) m_bPeripheralsMatch = FALSE;
  }
  return TRUE;
}

// Works from the differences and online instances of the latest UpdatePeripherals, which must
// therefore have succeeded before. With project instances 10, 12 and none on ports 0 to 2 and
// online instances 20, none and 21, port 0 is deleted and remade, port 1 only deleted and port 2
// only filled.
BOOL CIOMultiDriveConfigDiffDlg::UploadPeripherals() {
  // Turns true with the first accepted deletion or addition; failures before that leave the cache
  // tree as it was and are not recorded as partly written.
  bool changed = false;
  // A failure after the cache tree was changed leaves it neither the project's nor the drive's.
  auto fails = [&] {
    if (changed) m_bLinksPartiallyWritten = TRUE;
    return FALSE;
  };
  for (int p = 0; p < kPortCount; ++p) {
    const size_t port = static_cast<size_t>(p);
    if (!m_bPortDiffers[port]) continue;
    // The old device is removed before the new one is added to the same port. An empty project
    // port has nothing to delete.
    if (m_nProjectPortSI[port] > 0) {
      const HRESULT hr = m_pIDriveModule->DeletePeripheral(kModuleCache, p);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTagMultiUpload, "ERROR: calling DeletePeripheral(%d): %08X", p, static_cast<unsigned>(hr));
        return fails();
      }
      // Cleared at once, so that a later failure leaves the port recorded as empty and a repeated
      // upload does not delete it a second time.
      m_nProjectPortSI[port] = 0;
      changed = true;
    }
    // Nothing is connected to this port of the drive, so the deletion above was the whole
    // transfer.
    if (m_nOnlinePortSI[port] < 1) continue;
    BSTR definition = nullptr;
    HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(m_nOnlinePortSI[port], &definition);
    CComBSTR key;
    // Attach takes ownership of the returned BSTR without copying it, so it is released on every
    // path, including the failures below.
    key.Attach(definition);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CIOMultiDriveConfigDiffDlg::UploadPeripherals 02",
                 "ERROR: calling GetDeviceDefinition: %08X SI: %d", static_cast<unsigned>(hr), m_nOnlinePortSI[port]);
      return fails();
    }
    // The new instance is built from this text alone, so a device without a definition cannot be
    // brought over.
    if (key.Length() == 0) {
      TRACE_DUMP(1, u"  --CIOMultiDriveConfigDiffDlg::UploadPeripherals 03",
                 "ERROR: No Device Definition for existing Port Device: %d", m_nOnlinePortSI[port]);
      return fails();
    }
    LONG created = 0, existed = 0;
    // The call gets the address of this string and may replace it; whatever pointer it leaves is
    // freed right afterwards, before the result is tested.
    BSTR aux = SysAllocString(u"");
    hr = InLongCOMOperation(m_pLongCOMOperation, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstance(codes::kCreateFromDefinition, key, &aux,
                                                            codes::kModeDefinition, &created, &existed, 0);
    });
    SysFreeString(aux);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CIOMultiDriveConfigDiffDlg::UploadPeripherals 04",
                 "ERROR: calling CreateSchemaInstance: %08X Port: %d", static_cast<unsigned>(hr), p);
      return fails();
    }
    hr = m_pIDriveModule->AddPeripheral(kModuleCache, p, static_cast<int>(created));
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagMultiUpload, "ERROR: calling AddPeripheral(%d): %08X", p, static_cast<unsigned>(hr));
      // The instance made for the port belongs to nothing once the model refused it.
      LONG status = 0;
      CComBSTR empty(u"");
      // A failed clean-up is only traced; the upload ends as failed either way.
      const HRESULT deleted =
          m_pIQXDriveSchemaManager->SetGenericData(created, codes::kGenericDeleteInstance, empty, 0, &status);
      if (FAILED(deleted))
        TRACE_DUMP(1, kTagMultiUpload, "ERROR: calling SetGenericData(%d): %08X SI: %d",
                   static_cast<int>(codes::kGenericDeleteInstance), static_cast<unsigned>(deleted),
                   static_cast<int>(created));
      return fails();
    }
    // Recorded only after the model has accepted the device, so that the next UpdatePeripherals
    // compares the new instance with the drive's.
    m_nProjectPortSI[port] = static_cast<int>(created);
    changed = true;
  }
  // Reached only when no port failed.
  m_bPeripheralsChanged = TRUE;
  return TRUE;
}

// ---- the dialog

BOOL CIOMultiDriveConfigDiffDlg::OnInitDialog() {
  // Calls CDialog directly and passes over the base dialog's own initialisation, so the
  // interfaces, texts, grid and controls are all prepared here.
  CDialog::OnInitDialog();
  if (!CreateDriveDBInterfaces() || !ReadCommPortInstances()) return FALSE;
  InitDialogTexts();
  // This dialog copies in one direction only, from the drive to the project.
  ShowItem(kCtrlIoDownload, FALSE);
  m_wndLinkGrid.Initialize();
  {
    // The inner block ends this unlock before UpdateControls below opens one of its own.
    GridUnlock unlock(m_wndLinkGrid);
    SetUpLinkGrid(TRUE);
    m_wndLinkGrid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nProjectCol)), LoadResourceText(kMultiTitleProject));
    m_wndLinkGrid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nDriveCol)), LoadResourceText(kMultiTitleDrive));
    CRect client;
    m_wndLinkGrid.GetClientRect(&client);
    // A negative client width becomes 0 before the conversion to unsigned, where it would turn
    // into a huge number.
    const unsigned width = static_cast<unsigned>(client.Width() > 0 ? client.Width() : 0);
    const unsigned columns = static_cast<unsigned>(m_nLastCol);
    // The last column takes the remainder of the division. With a width of 301 and two columns,
    // both first get 150 - 1 = 149, then the last is widened to 150 + 1 - 1 = 150.
    m_wndLinkGrid.SetColWidth(1, static_cast<ROWCOL>(m_nLastCol), static_cast<int>(width / columns) - 1);
    if (width % columns != 0)
      m_wndLinkGrid.SetColWidth(static_cast<ROWCOL>(m_nLastCol), static_cast<ROWCOL>(m_nLastCol),
                                static_cast<int>(width / columns + width % columns) - 1);
  }
  // The devices must be read before the controls and the message, which show the names and flags
  // found here.
  UpdatePeripherals();
  UpdateControls(m_bOnlineCorrelation && m_bStatusBit1 ? TRUE : FALSE);
  UpdateMessage();
  if (m_bInformationOnly) ShowItem(kCtrlIoUpload, FALSE);
  return TRUE;
}

void CIOMultiDriveConfigDiffDlg::UpdateControls(BOOL disableButtons) {
  // Close and Upload are enabled in turn: while the devices differ, only the upload is offered.
  EnableItem(kCtrlIoClose, m_bPeripheralsMatch);
  EnableItem(kCtrlIoUpload, !m_bPeripheralsMatch);
  // Comes after the normal enabling, so that a request to disable overrides it.
  if (disableButtons) {
    EnableItem(kCtrlIoUpload, FALSE);
    EnableItem(kCtrlIoDownload, FALSE);
  }
  // The grid is painted only once it has its parameters, which the windowless run never sets up.
  if (m_wndLinkGrid.GetParam() != nullptr) {
    GridUnlock unlock(m_wndLinkGrid);
    CGXStyle matching, differing;
    m_wndLinkGrid.GetStyleRowCol(0, 1, matching);
    // Both looks are copied from the same cell before either is changed, so they differ in weight
    // and colour only.
    differing = matching;
    matching.SetFont(CGXFont().SetBold(FALSE)).SetTextColor(kMultiGrayText);
    differing.SetFont(CGXFont().SetBold(TRUE)).SetTextColor(kMultiWindowText);
    for (int p = 0; p < kPortCount; ++p) {
      const size_t port = static_cast<size_t>(p);
      const ROWCOL row = static_cast<ROWCOL>(m_nFirstLinkRow + p);
      CGXStyle project = m_bPortDiffers[port] ? differing : matching;
      // The drive's cell takes the look already chosen for the project's. Two devices with the
      // same name but another configuration thus still stand out in bold.
      CGXStyle drive = project;
      project.SetValue(m_strProjectDeviceNames[port]);
      drive.SetValue(m_strOnlineDeviceNames[port]);
      m_wndLinkGrid.SetStyleRange(CGXRange(row, static_cast<ROWCOL>(m_nProjectCol)), project);
      m_wndLinkGrid.SetStyleRange(CGXRange(row, static_cast<ROWCOL>(m_nDriveCol)), drive);
    }
  }
  if (m_bStatusBit18 || m_bStatusBit1 || !m_bDownloadAllowed) EnableItem(kCtrlIoDownload, FALSE);
}

void CIOMultiDriveConfigDiffDlg::UpdateMessage() {
  // The default covers the remaining case, differing devices while working offline.
  UINT text = kMultiMsgOffline;
  if (m_bInformationOnly) text = kMultiMsgOnline;
  else if (m_bPeripheralsMatch) text = kMultiMsgMatch;
  else if (m_bOnlineCorrelation) text = kMultiMsgOnline;
  ShowInstruction(text);
}

void CIOMultiDriveConfigDiffDlg::OnPbUpload() {
  // The devices are read again after the upload, so the display follows what the project now
  // holds. If either step fails, the controls and the message stay as they were.
  if (!UploadPeripherals() || !UpdatePeripherals()) return;
  UpdateControls(FALSE);
  UpdateMessage();
}

BOOL CIOMultiDriveConfigDiffDlg::AutoUpload() {
  // The first read finds the ports to copy, the second checks the outcome; the result is whether
  // both sides match now, not merely that the calls succeeded.
  if (!CreateDriveDBInterfaces() || !UpdatePeripherals() || !UploadPeripherals() || !UpdatePeripherals()) return FALSE;
  return m_bPeripheralsMatch;
}
