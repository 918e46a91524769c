// Putting the project back after an import that failed part of the way. The model saves each change of its
// devices into the project as it is made, so a failure after the first change would otherwise leave the project
// half imported: each step taken back, last first, and the user told what failed and whatever could not be put
// back. A replaced device's child module is held in the project until the file's device has a child of its own at
// the port, so that the device made again before then takes it up with its id and what it stores.
#include "FileImport/FileImportDlg.h"
#include "FileImportPlan.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "kpl/com/safearray.h"
#include "services/DriveModuleCodes.h"

using namespace drivedb_codes;

namespace {

constexpr char16_t kReadTag[] = u"  --CFileImportDlg::ReadReplacedDevice 01";
constexpr char16_t kRestoreTag[] = u"  --CFileImportDlg::RestoreReplacedDevice 01";
constexpr char16_t kAbortTag[] = u"  --CFileImportDlg::AbortAfterChanges 01";

}  // namespace

BOOL CFileImportDlg::ReadReplacedDevice(int port, FileImportReplacedDevice& device) {
  device.port = port;
  const int si = m_anSchemaInstance[0][static_cast<size_t>(port)];
  CComBSTR definition;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(si, &definition);
  device.definition = definition.m_str != nullptr ? definition.m_str : u"";
  if (FAILED(hr) || device.definition.IsEmpty()) {
    TRACE_DUMP(1, kReadTag, u"ERROR: Call to GetDeviceDefinition: %08X SI: %d port: %d", static_cast<unsigned>(hr), si,
               port);
    return FALSE;
  }
  // What the device holds beside its definition: a text unread is one the device does not have.
  for (const auto& [attribute, into] : {std::pair{drive_module::kPortTextConfigObject, &device.configObject},
                                        std::pair{drive_module::kPortTextName, &device.name},
                                        std::pair{drive_module::kPortTextDescription, &device.description}}) {
    CComBSTR text;
    if (SUCCEEDED(m_pIDriveModule->GetPortTextAttribute(drive_module::kModuleWorking, port, attribute, &text)))
      *into = text.m_str != nullptr ? text.m_str : u"";
  }
  // Keying belongs to the device's child module, which only a project with automatic device configuration keeps.
  LONG childModules = 0;
  if (SUCCEEDED(m_pIDriveModule->ADCSupportedTxq(&childModules)) && childModules != 0) {
    SAFEARRAY* choices = nullptr;
    int keying = -1;
    if (SUCCEEDED(m_pIDriveModule->GetKeyingChoices(port, &choices, &keying))) device.keying = keying;
    if (choices != nullptr) SafeArrayDestroy(choices);
  }
  LONG adcMode = 0;
  device.adcRead = SUCCEEDED(m_pIDriveModule->GetPortADCSupport(port, &adcMode, &device.adcEnabled,
                                                               &device.shutdownParentOnFault,
                                                               &device.safetyPassword)) &&
                   adcMode != 0;
  return TRUE;
}

int CFileImportDlg::HoldChildModule(int port, int hold) {
  // Only the working tree's ports have child modules in the project.
  if (m_nModuleTreeType != drive_module::kModuleWorking) return drive_module::kHoldChildHeld;
  int before = 0;
  const HRESULT hr = m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdHoldPortChildModule,
                                                port, hold, &before);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kRestoreTag, u"ERROR: holding the child module of port %d (%d): %08X", port, hold,
               static_cast<unsigned>(hr));
    return -1;
  }
  return before;
}

bool CFileImportDlg::RestoreReplacedDevice(const FileImportReplacedDevice& device, CString& stays) {
  const int port = device.port;
  // A child the device left at the port is taken up again, one giving way to the file's device too (unless the
  // file's device got its own); a device that cannot be made again lets its child go, so that no child stays for
  // an empty port.
  const int hold = HoldChildModule(port, drive_module::kHoldChildHeld);
  const bool childKept = hold == drive_module::kHoldChildHeld || hold == drive_module::kHoldChildGivesWay;
  auto giveUp = [this, port] {
    HoldChildModule(port, drive_module::kHoldChildReleased);
    return false;
  };
  LONG si = 0, value = 0;
  HRESULT hr = InLongCOMOperation(m_pLongCOMOperation, [&] {
    return m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(kKeyFormDefinition, CComBSTR(device.definition.GetString()),
                                                            CComBSTR(u""), 0, m_anSchemaInstance[0][0], &si, &value);
  });
  if (FAILED(hr) || si == 0) {
    TRACE_DUMP(1, kRestoreTag, u"ERROR: CreateSchemaInstanceV2 of port %d: %08X", port, static_cast<unsigned>(hr));
    return giveUp();
  }
  bool whole = true;
  if (!device.configObject.IsEmpty()) {
    LONG status = 0;
    hr = m_pIQXDriveSchemaManager->SetGenericData(si, kGenericSetConfigData, CComBSTR(device.configObject.GetString()),
                                                  device.configObject.GetLength(), &status);
    whole = SUCCEEDED(hr) && status != kConfigDataRefused;
  }
  hr = m_pIDriveModule->AddPeripheral(drive_module::kModuleWorking, port, si);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kRestoreTag, u"ERROR: AddPeripheral(%d, %d): %08X", port, static_cast<int>(si),
               static_cast<unsigned>(hr));
    return giveUp();
  }
  m_anSchemaInstance[0][static_cast<size_t>(port)] = si;
  if (!RestorePortSettings(device)) whole = false;
  if (!whole) {
    TRACE_DUMP(1, kRestoreTag, u"ERROR: the device at port %d made again without all it held", port);
    stays.Format(u"the settings of the project's device at port %d, made again", port);
    return false;
  }
  if (!childKept) {
    // Its settings are back, but the host gave its child module a new id, and its configuration a new signature.
    TRACE_DUMP(1, kRestoreTag, u"ERROR: the device at port %d made again in a new child module", port);
    stays.Format(u"the child module of the project's device at port %d, made again as a new one", port);
    return false;
  }
  return true;
}

bool CFileImportDlg::RestorePortSettings(const FileImportReplacedDevice& device) {
  const int port = device.port;
  bool whole = true;
  for (const auto& [attribute, text] : {std::pair{drive_module::kPortTextName, &device.name},
                                        std::pair{drive_module::kPortTextDescription, &device.description}})
    if (!text->IsEmpty() &&
        FAILED(m_pIDriveModule->SetPortTextAttribute(drive_module::kModuleWorking, port, attribute,
                                                     CComBSTR(text->GetString()))))
      whole = false;
  if (device.keying >= 0 && FAILED(m_pIDriveModule->SetKeyingChoice(port, device.keying))) whole = false;
  if (device.adcRead && FAILED(m_pIDriveModule->SetPortADCSupport(port, device.adcEnabled,
                                                                  device.shutdownParentOnFault,
                                                                  device.safetyPassword)))
    whole = false;
  // The texts and settings given back reach the project as the device's addition did.
  int saved = 0;
  if (FAILED(m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdSaveWithCompositeCommit, 0, 1,
                                        &saved)) ||
      saved == 0)
    whole = false;
  return whole;
}

void CFileImportDlg::AbortAfterChanges(ImportSteps& done, const CString& failure) {
  if (done.empty()) {
    // Nothing was changed yet: the user may try again.
    TRACE_DUMP(1, kAbortTag, u"ERROR: %s failed; nothing was changed", failure.GetString());
    return;
  }
  CString left;
  for (auto step = done.rbegin(); step != done.rend(); ++step) {
    if (!step->changesProject) continue;  // the file's own tree, which goes with the dialog
    CString stays = step->text;
    if (step->undo && step->undo(stays)) continue;
    left += (left.IsEmpty() ? u"" : u"; ") + stays;
  }
  TRACE_DUMP(1, kAbortTag, u"ERROR: %s failed after %d steps; the import is abandoned; not put back: %s",
             failure.GetString(), static_cast<int>(done.size()), left.IsEmpty() ? u"nothing" : left.GetString());
  done.clear();
  CString text, caption;
  if (left.IsEmpty())
    text.Format(LoadResourceText(m_resources.importUndone).GetString(), failure.GetString());
  else
    text.Format(LoadResourceText(m_resources.importPartlyUndone).GetString(), failure.GetString(), left.GetString());
  GetWindowText(caption);
  MessageBox(text, caption, MB_OK | MB_ICONEXCLAMATION);
  EndDialog(IDABORT);
}
