// Peripheral devices on the page: a device's configuration exported to a file or imported from one, a
// peripheral deleted, and the texts of a port's device that the device properties read.
#include "DeleteQuestionText.h"
#include "DrivePageIds.h"
#include "FileImport/UnreadableDriveFile.h"
#include "InsertedText.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

// "  --CPVBaseDrivePage::<operation> <step>": the tags of the peripheral operations' traces.
CString PeripheralTag(const char* operation, const char* step) {
  CString tag;
  tag.Format(u"  --CPVBaseDrivePage::%s %s", CString(operation).GetString(), CString(step).GetString());
  return tag;
}

// The selected device's schema instance for an import or export; 0 (traced) without one.
int SelectedTransferInstance(const CDriveTreeItemDescriptor* selected, const char* operation) {
  const int instance = selected != nullptr ? selected->GetSchemaInstance() : 0;
  TRACE_DUMP(3, PeripheralTag(operation, "01").GetString(), u"Device Schema Instance: %d", instance);
  if (instance == 0)
    TRACE_DUMP(1, PeripheralTag(operation, "02").GetString(), u"ERROR: Invalid Schema Instance: %d", instance);
  return instance;
}

// The file name without its folder and extension.
CString BareFileName(const CString& path) {
  CString name = path.Mid(path.ReverseFind(u'\\') + 1);
  const int dot = name.ReverseFind(u'.');
  return dot < 0 ? name : name.Left(dot);
}

// Which export the extension chooses; nullptr for the user data file.
using ExportCall = HRESULT (STDMETHODCALLTYPE IQXDriveFileOperations::*)(LONG, BSTR);
struct ExportFormat {
  const WCHAR* extension;
  ExportCall call;
  const WCHAR* name;
  const char* step;
};
constexpr ExportFormat kExportFormats[] = {
    {u"HDR", &IQXDriveFileOperations::ExportOldKRTM32File, u"ExportOldKRTM32File", "06"},
    {u"DEP", &IQXDriveFileOperations::ExportSkelbrookFile, u"ExportSkelbrookFile", "07"},
    {u"CSF", &IQXDriveFileOperations::ExportCSFFile, u"ExportCSFFile", "08"},
    {u"CSV", &IQXDriveFileOperations::ExportCSVFile, u"ExportCSVFile", "09"},
};

constexpr UINT kStrUnreadableDriveFile = 8301;  // "%s" the file, "%s" why
constexpr UINT kStrDriveFileImportCaption = 8079;
constexpr UINT kStrNoDriveToImportInto = 8339;

// Why the export could not write its file, in the user's words.
CString UnwrittenFileReason(HRESULT hr) {
  if (hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
      hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
    return LoadResourceText(drivepage::kStrExportFolderUnwritable);
  CString code;
  code.Format(u"%08X", static_cast<unsigned>(hr));
  return drivepage::InsertTexts(LoadResourceText(drivepage::kStrExportRefused), {code});
}

}  // namespace

BOOL CPVBaseDrivePage::OnImport() {
  constexpr char kName[] = "OnImport";
  const int instance = SelectedTransferInstance(GetSelectedTreeItemDescriptor(), kName);
  if (instance == 0) return FALSE;
  // A drive file holds a drive: it is checked against the module's drive also when a peripheral was selected, and
  // the import dialog then offers that peripheral's port among the others. A module without a drive (a multi-drive
  // module whose first slot is empty) has nothing to import into: the user is told so before choosing a file.
  int drive = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance, 0, drive,
                           PeripheralTag(kName, "03.1").GetString())))
    return FALSE;
  if (drive == 0) {
    MessageBox(LoadResourceText(kStrNoDriveToImportInto), LoadResourceText(kStrDriveFileImportCaption),
               MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  CString path;
  if (!OnFileOpen(&path)) return FALSE;
  LONG imported = 0;
  {
    CWaitCursor wait;
    LONG value = 0;
    CComBSTR aux(u"");
    const HRESULT hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstance(drivedb_codes::kCreateFromDriveFile,
                                                            CComBSTR(path.GetString()), &aux, 1, &imported, &value, 0);
    });
    if (FAILED(hr)) {
      TRACE_DUMP(1, PeripheralTag(kName, "03").GetString(), u"ERROR: calling CreateSchemaInstance(%d): %08X",
                 static_cast<int>(drivedb_codes::kCreateFromDriveFile), static_cast<unsigned>(hr));
      // The user chose the file: a file that cannot be loaded is said so, naming it and why.
      MessageBox(drivepage::InsertTexts(LoadResourceText(kStrUnreadableDriveFile), {path, UnreadableDriveFileReason(kDrivePageUnreadableDriveFileIds, hr)}),
                 LoadResourceText(kStrDriveFileImportCaption), MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    }
  }
  if (!IsImportFileCompatible(drive, imported)) {
    m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
    return FALSE;
  }
  m_pIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  // Every host apply of the import counts, the one that writes the replaced tree's type definition included: the
  // user is told when the last of them was refused.
  m_bLastHostApplyRefused = false;
  if (!ResolveAndReplaceImportTree(imported)) {
    m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
    return FALSE;
  }
  // The embedded-controller drive's communication format was brought up to date with the import itself.
  if (UpdateTreeView(nullptr, nullptr) != 0) {
    BOOL adc = FALSE;
    if (SUCCEEDED(m_pIDriveModule->ADCSupportedTxq(&adc)) && adc) {
      m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
      const HRESULT hr = m_pIDriveModule->CompositeModuleCommit();
      if (FAILED(hr)) {
        TRACE_DUMP(1, PeripheralTag(kName, "05").GetString(), u"ERROR:  CompositeModuleCommit: %08X ",
                   static_cast<unsigned>(hr));
        return FALSE;
      }
    } else {
      ApplyHostProfile(PeripheralTag(kName, "06").GetString(), PeripheralTag(kName, "07").GetString());
    }
  }
  m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  // The import's changes are written to the project (the type definition's change with them; online they were
  // committed at once), and the page shows the drive as it now is, not the hint of the definition change it
  // evaluated before they were applied. Either may apply again: a refusal is reported only when the host did not
  // take the change at a later apply either.
  if (!m_bIsNewModule && !m_bIsControllerOnline) UpdateArchive();
  OnActivateUpdate();
  if (m_bLastHostApplyRefused) {
    ReportHostDidNotApply(kStrDriveFileImportCaption);
    return FALSE;
  }
  return TRUE;
}

BOOL CPVBaseDrivePage::OnExport() {
  constexpr char kName[] = "OnExport";
  const int instance = SelectedTransferInstance(GetSelectedTreeItemDescriptor(), kName);
  if (instance == 0) return FALSE;
  // The path is read only to be given back after a user data file moved it. A peripheral has no file of its own:
  // its export goes on, and afterwards it has none again.
  CComBSTR previousPath;
  HRESULT hr = m_pIQXDriveSchemaManager->GetPath(instance, drivedb_codes::kPathStorage, &previousPath);
  if (FAILED(hr)) {
    TRACE_DUMP(2, PeripheralTag(kName, "03").GetString(), u"No path of its own: GetPath(%d): %08X SI: %d",
               static_cast<int>(drivedb_codes::kPathStorage), static_cast<unsigned>(hr), instance);
    previousPath = u"";
  }
  CString texts[2];
  const int attributes[2] = {drive_module::kTextProjectPath, drive_module::kTextModuleName};
  for (int i = 0; i < 2; ++i) {
    CComBSTR text;
    hr = m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, attributes[i], 0, &text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, PeripheralTag(kName, "03").GetString(), u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
                 drive_module::kModuleWorking, attributes[i], static_cast<unsigned>(hr));
      return FALSE;
    }
    texts[i] = text.m_str != nullptr ? CString(static_cast<const WCHAR*>(text.m_str)) : CString();
  }
  CString path = BareFileName(texts[0]) + u"_" + texts[1];
  LONG lowInterface = 0;
  hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(instance, drivepage::kDeviceFlagInterfaceLow, &lowInterface);
  if (FAILED(hr)) {
    TRACE_DUMP(1, PeripheralTag(kName, "04").GetString(), u"ERROR: call to GetDeviceAttributeFlag(%d): %08X SI: %d",
               static_cast<int>(drivepage::kDeviceFlagInterfaceLow), static_cast<unsigned>(hr), instance);
    return FALSE;
  }
  CString extension;
  if (!OnFileSaveAs(&path, &extension, lowInterface)) return FALSE;
  // From here the user has chosen a file: one that is not written is said so, naming it and why.
  CComPtr<IQXDriveFileOperations> files;
  hr = files.CoCreateInstance(CLSID_QXDriveFileOperations, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) {
    TRACE_DUMP(1, PeripheralTag(kName, "05").GetString(), u"ERROR: creating IQXDriveFileOperations: %08X ",
               static_cast<unsigned>(hr));
    ReportFileNotExported(path, UnwrittenFileReason(hr));
    return FALSE;
  }
  extension.MakeUpper();
  const CComBSTR file(path.GetString());
  for (const ExportFormat& format : kExportFormats) {
    if (extension != format.extension) continue;
    hr = (files.p->*format.call)(instance, file);
    if (FAILED(hr)) {
      TRACE_DUMP(1, PeripheralTag(kName, format.step).GetString(), u"ERROR: calling %s: %08X SI: %d", format.name,
                 static_cast<unsigned>(hr), instance);
      ReportFileNotExported(path, UnwrittenFileReason(hr));
    }
    return SUCCEEDED(hr) ? TRUE : FALSE;
  }
  // Any other extension saves the user data file, which moves the instance's own path: it is put back.
  hr = files->SaveUserDataFile(instance, file);
  if (FAILED(hr)) {
    TRACE_DUMP(1, PeripheralTag(kName, "10").GetString(), u"ERROR: calling SaveUserDataFile: %08X SI: %d",
               static_cast<unsigned>(hr), instance);
    ReportFileNotExported(path, UnwrittenFileReason(hr));
  }
  const HRESULT restored = m_pIQXDriveSchemaManager->SetPath(instance, drivedb_codes::kPathStorage, previousPath);
  if (FAILED(restored)) {
    TRACE_DUMP(1, PeripheralTag(kName, "11").GetString(), u"ERROR: calling SetPath(%d): %08X SI: %d",
               static_cast<int>(drivedb_codes::kPathStorage), static_cast<unsigned>(restored), instance);
    return FALSE;
  }
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

void CPVBaseDrivePage::ReportFileNotExported(const CString& path, const CString& reason) {
  MessageBox(drivepage::InsertTexts(LoadResourceText(drivepage::kStrFileNotExported), {path, reason}),
             LoadResourceText(drivepage::kStrExportCaption), MB_OK | MB_ICONEXCLAMATION);
}

void CPVBaseDrivePage::ReportHostDidNotApply(UINT caption) {
  MessageBox(LoadResourceText(drivepage::kStrHostDidNotApply), LoadResourceText(caption), MB_OK | MB_ICONEXCLAMATION);
}

BOOL CPVBaseDrivePage::OnAddPeripheral() {
  constexpr char kName[] = "OnAddPeripheral";
  int drive = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance, 0, drive,
                           PeripheralTag(kName, "02").GetString())))
    return FALSE;
  int port = -1;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdAddNewDevice, WindowId(), drive, port,
                        PeripheralTag(kName, "03").GetString())))
    return FALSE;
  if (port == -1) return TRUE;  // the user chose nothing
  LONG instance = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(drive, port, &instance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, PeripheralTag(kName, "04").GetString(), u"ERROR: calling GetPortSchemaInstance(%d, %d): %08X", drive,
               port, static_cast<unsigned>(hr));
    return FALSE;
  }
  return OnDeviceProperties(0, TRUE, port, static_cast<int>(instance)) != 0 ? TRUE : FALSE;
}

void CPVBaseDrivePage::ExplainPeripheralCommand(UINT command) {
  const bool replace = command == drivepage::kPopUpReplacePeripheral;
  MessageBox(LoadResourceText(replace ? drivepage::kStrReplacePeripheralExplained : drivepage::kStrMovePeripheralExplained),
             LoadResourceText(replace ? drivepage::kStrReplacePeripheralCaption : drivepage::kStrMovePeripheralCaption),
             MB_OK | MB_ICONINFORMATION);
}

BOOL CPVBaseDrivePage::DeletePeripheral(int port, BOOL confirm) {
  constexpr char kName[] = "OnDeletePeripheral";
  if (confirm) {
    int instance = 0;
    if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, instance,
                             PeripheralTag(kName, "01").GetString())))
      return FALSE;
    CComBSTR name;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(instance, drivepage::kDeviceTextName, &name);
    if (FAILED(hr)) {
      TRACE_DUMP(1, PeripheralTag(kName, "02").GetString(), u"ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d",
                 static_cast<int>(drivepage::kDeviceTextName), static_cast<unsigned>(hr), instance);
      return FALSE;
    }
    if (!ConfirmPeripheralDeletion(name.m_str != nullptr ? CString(static_cast<const WCHAR*>(name.m_str)) : CString(),
                                   port))
      return TRUE;
  }
  int deleted = 0;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdDeleteDevice, WindowId(), port, deleted,
                        PeripheralTag(kName, "03").GetString())) ||
      deleted == 0)
    return FALSE;
  int ignored = 0;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdRefreshPortSchemas, 0, 0, ignored,
                        PeripheralTag(kName, "04").GetString()))) {
    m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
    return FALSE;
  }
  bool hostRefused = false;
  if (!m_bIsNewModule) {
    // Kept as the model asks: with automatic device configuration the host applies, without it the model commits
    // (the reverse of the import's choice).
    BOOL adc = FALSE;
    if (SUCCEEDED(m_pIDriveModule->ADCSupportedTxq(&adc)) && adc) {
      hostRefused = !ApplyHostProfile(PeripheralTag(kName, "06").GetString(), PeripheralTag(kName, "07").GetString());
    } else {
      m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
      const HRESULT hr = m_pIDriveModule->CompositeModuleCommit();
      if (FAILED(hr)) {
        TRACE_DUMP(1, PeripheralTag(kName, "08").GetString(), u"ERROR:  CompositeModuleCommit: %08X ",
                   static_cast<unsigned>(hr));
        return FALSE;
      }
    }
  }
  m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  const BOOL shown = UpdateTreeView(nullptr, nullptr) != 0 ? TRUE : FALSE;
  // The tree shows the device gone, as the model has it: the user learns that the project did not follow.
  if (hostRefused) {
    ReportHostDidNotApply(drivepage::kStrDeletePeripheralCaption);
    return FALSE;
  }
  return shown;
}

bool CPVBaseDrivePage::ConfirmPeripheralDeletion(CString deviceName, int port) {
  deviceName.Trim();
  const CString question =
      drivepage::FormatDeleteQuestion(LoadResourceText(drivepage::kStrDeletePeripheralQuestion), deviceName, port);
  return MessageBox(question, LoadResourceText(drivepage::kStrDeletePeripheralCaption), MB_YESNO | MB_ICONEXCLAMATION) ==
         IDYES;
}

bool CPVBaseDrivePage::ConfirmFailedPeripheralDeletion() {
  constexpr char kName[] = "OnPbDeletePeripheral";
  int port = -1;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrFailedPort, 0, port,
                           PeripheralTag(kName, "00.1").GetString())))
    return false;
  // Without a failed peripheral the model deletes nothing: there is nothing to ask.
  if (port < 1) return true;
  // The safety card the module's format holds is not deleted here, its database missing or not (the menu's
  // Delete is greyed for it): the module would keep a format naming a card it no longer has.
  CComBSTR definition;
  DriveIdentityRecord failed{};
  if (SUCCEEDED(m_pIDriveModule->GetPortTextAttribute(drive_module::kModuleWorking, port,
                                                      drive_module::kPortTextDefinition, &definition)) &&
      definition.m_str != nullptr && ParseDriveIdentity(CString(static_cast<const WCHAR*>(definition.m_str)), &failed) &&
      IsCardOfTheModuleFormat(failed.nFamilyCode, failed.nConfigCode)) {
    CString text;
    text.Format(LoadResourceText(drivepage::kStrCardBelongsToTheFormat), port);
    MessageBox(text, LoadResourceText(drivepage::kStrDeletePeripheralCaption), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  CComBSTR name;
  const HRESULT hr =
      m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextFailedPeripheralName, 0,
                                              &name);
  if (FAILED(hr)) {
    TRACE_DUMP(1, PeripheralTag(kName, "00.2").GetString(), u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kTextFailedPeripheralName, static_cast<unsigned>(hr));
    return false;
  }
  return ConfirmPeripheralDeletion(name.m_str != nullptr ? CString(static_cast<const WCHAR*>(name.m_str)) : CString(),
                                   port);
}

BOOL CPVBaseDrivePage::DeleteSelectedPeripheral() {
  const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
  if (selected == nullptr) return FALSE;
  return DeletePeripheral(selected->GetPort(), TRUE);
}

BOOL CPVBaseDrivePage::GetPortDeviceDataTexts(int port, int* instance, CString* first, CString* second) {
  constexpr char kName[] = "GetPortDeviceDataTexts";
  first->Empty();
  second->Empty();
  *instance = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, *instance,
                           PeripheralTag(kName, "01").GetString())))
    return FALSE;
  if (*instance == 0) return TRUE;
  LONG channels = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(*instance, drivepage::kDeviceAttrDataTables, &channels)))
    return FALSE;
  const auto readText = [&](long id, CString* text) {
    CComBSTR value;
    LONG number = 0, status = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetGenericData(*instance, id, &value, &number, &status))) return false;
    *text = value.m_str != nullptr ? CString(static_cast<const WCHAR*>(value.m_str)) : CString();
    return true;
  };
  if (!readText(drivepage::kGenericFirstDataText, first)) return FALSE;
  if (channels == drivepage::kBothDataChannels && !readText(drivepage::kGenericSecondDataText, second)) return FALSE;
  return TRUE;
}
