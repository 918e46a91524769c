// Importing a drive file into the definition: the offer at the first opening of a module made from a drive
// file, the choice of a file, its load into the drive database server as a tree of its own, the port-by-port
// comparison with the project's cache tree, the refusal of another drive family, the choice of the port that
// takes the communication module, and the rebuilt cache tree afterwards. Paths stay UTF-16 text up to the
// platform, which hands the file system UTF-8.
#include <string>
#include <vector>

#include "FileImport/FileImportDlg.h"
#include "FileImport/UnreadableDriveFile.h"
#include "PVComponents/CipPathText.h"
#include "PVComponents/DriveIdentity.h"
#include "PVComponents/PortValidationInfo.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "definition/InsertTexts.h"
#include "drivedb/DriveDbCodes.h"
#include "kpl/fs/files.h"
#include "kpl/ui/filedlg.h"
#include "services/DriveModuleCodes.h"

namespace {

constexpr LONG kDeviceAttributeMajor = 11, kDeviceAttributeMinor = 12, kDeviceTextDescription = 15;
constexpr UINT kImportCaption = 158, kFileMissingText = 160, kFileOpenTitle = 161, kFileOpenFilter = 162;
constexpr UINT kMismatchCaption = 163, kMismatchText = 164, kNoImportPortText = 165, kImportOfferText = 170;
constexpr UINT kNoDriveToImportIntoText = 219, kUnreadableFileText = 224;
constexpr DWORD kImportFileOpenFlags = 0x880804;
constexpr DWORD kImportPathCharacters = 4095;
constexpr int kPorts = kFileImportPorts;
// The mismatch codes are separate powers of two, so one int per port can hold several differences
// at once. They are combined in m_nImportMismatch and handed to the import dialog as its
// differences, so their values matter beyond this comparison.
constexpr int kMismatchBrand = 1, kMismatchLanguage = 2, kMismatchFamily = 4, kMismatchConfig = 8;
constexpr int kMismatchMajor = 16, kMismatchMinor = 32;

// Builds the prefix of a trace line, with the step padded to two digits: method ImportIfNeeded and
// step 3 give "  --CBaseDriveModDefDlg::ImportIfNeeded 03". The step tells the failure points of
// one method apart, so a new trace needs a number not yet used in its method.
CString ImportTag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CBaseDriveModDefDlg::%s %02d", method, step);
  return tag;
}
// HRESULT is a signed long, while %08X takes an unsigned int; the cast makes the two match, so
// that E_FAIL prints as 80004005.
unsigned ImportHex(HRESULT hr) { return static_cast<unsigned>(hr); }

// Only an existing regular file is loaded: a folder or anything else named by the module is "no file".
bool IsImportableFile(const CString& path) {
  if (path.IsEmpty()) return false;
  const DWORD attributes = GetFileAttributesW(path.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Index into the flat import arrays, which hold all ports of the project (side 0) and then all
// ports of the file (side 1). The file's port 3 is at kPorts + 3. A port must stay below kPorts,
// or a project index would land among the file's entries.
int Side(int side, int port) { return side * kPorts + port; }

// Turns a device definition text into what the port choice needs. The codes are filled in, and
// present is set, only after the text has parsed; an empty or unreadable text gives back the
// device as constructed.
FileImportPortDevice DecodedDevice(const CString& definition) {
  FileImportPortDevice device;
  DriveIdentityRecord record{};
  if (definition.IsEmpty() || !ParseDriveIdentity(definition, &record)) return device;
  device.present = true;
  device.family = record.nFamilyCode;
  device.config = record.nConfigCode;
  return device;
}

}  // namespace

// Makes the import offer when the module asks for it. The answer is 0 when nothing is asked for,
// the request cannot be read or the user says No; otherwise it is the result of ImportIfNeeded.
BOOL CBaseDriveModDefDlg::ImportIfNeededAtStart() {
  constexpr const WCHAR* kMethod = u"ImportIfNeededAtStart";
  if (m_pIQXDriveSchemaManager == nullptr || m_spIDriveModule == nullptr) return 0;
  int prompt = 0;
  HRESULT hr =
      m_spIDriveModule->DoCommand(drive_module::kModuleWhole, drive_module::kCmdTakePromptImport, 0, 0, &prompt);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportTag(kMethod, 1), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWhole,
               drive_module::kCmdTakePromptImport, ImportHex(hr));
    return 0;
  }
  if (prompt == 0) return 0;
  CComBSTR fileName;
  hr = m_spIDriveModule->GetModuleTextAttribute(drive_module::kModuleWhole, drive_module::kTextStoredFileName, 0,
                                                &fileName);
  // Failing to read the stored name does not end the offer. With no text returned the path is
  // empty, so the user gets the question for a missing file and can still choose one.
  if (FAILED(hr))
    TRACE_DUMP(1, ImportTag(kMethod, 2), "ERROR: Failed GetModuleTextAttribute(%d %d).  hr: %08X",
               drive_module::kModuleWhole, drive_module::kTextStoredFileName, ImportHex(hr));
  CString path(fileName.m_str != nullptr ? static_cast<const WCHAR*>(fileName.m_str) : u"");
  const CString caption = LoadResourceText(kImportCaption);
  int ignored = 0;
  // The offer names the whole path of an existing file; without one the user may choose another. Either No ends
  // the offer for good (declining the offer is no reason to say the file is missing).
  const bool fileThere = IsImportableFile(path);
  const CString question =
      fileThere ? InsertTexts(LoadResourceText(kImportOfferText), {path}) : LoadResourceText(kFileMissingText);
  if (OwnedMessageBox(question, caption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
    m_spIDriveModule->DoCommand(drive_module::kModuleWhole, drive_module::kCmdSetPromptImport, 0, 0, &ignored);
    return 0;
  }
  // An empty path makes ImportIfNeeded open the file chooser. That method tests the path again in
  // any case, so a file that disappears while the question is open leads to the chooser too.
  if (!fileThere) path.Empty();
  return ImportIfNeeded(path);
}

// Runs the whole import: get a path, load the file as its own tree, compare it with the working
// tree, let the import dialog resolve the differences, then rebuild the cache tree. The answer 0
// covers a cancel, a refusal and a failure alike; m_bErrorState tells whether the definition was
// left unusable.
BOOL CBaseDriveModDefDlg::ImportIfNeeded(const CString& requestedPath) {
  constexpr const WCHAR* kMethod = u"ImportIfNeeded";
  if (m_spIDriveModule == nullptr || m_pIQXDriveSchemaManager == nullptr) return 0;
  // A module without a drive (a multi-drive module whose first slot is empty) has nothing to import a drive file
  // into: the user is told so before choosing a file.
  if (m_nCachedSchemaInstance == 0) {
    TRACE_DUMP(1, ImportTag(kMethod, 1), "ERROR: Invalid Schema Instance: %d", m_nCachedSchemaInstance);
    OwnedMessageBox(LoadResourceText(kNoDriveToImportIntoText), LoadResourceText(kImportCaption),
                    MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  CString path = requestedPath;
  int ignored = 0;
  if (!IsImportableFile(path)) {
    CString filter = LoadResourceText(kFileOpenFilter);
    std::u16string filterPairs(filter.GetString(), static_cast<size_t>(filter.GetLength()));
    // The common file dialog expects pairs of zero-terminated strings with one more zero after the
    // last. The resource text separates them with bars, so "Drive|*.x" becomes Drive, zero, *.x,
    // zero, zero. Both zeros are appended because the text need not end with a bar.
    for (char16_t& c : filterPairs)
      if (c == u'|') c = u'\0';
    filterPairs.append(2, u'\0');
    const CString title = LoadResourceText(kFileOpenTitle);
    // The buffer has one character more than the dialog is told about, 4096 against 4095, so a
    // terminating zero remains at the end. Being filled with zeros, it also opens the dialog
    // without a preset file name.
    std::vector<WCHAR> chosen(kImportPathCharacters + 1, u'\0');
    OPENFILENAMEW open{};
    open.lStructSize = sizeof(open);
    open.hwndOwner = m_hWnd;
    open.hInstance = AfxGetResourceHandle();
    open.lpstrFilter = filterPairs.c_str();
    open.lpstrFile = chosen.data();
    open.nMaxFile = kImportPathCharacters;
    open.lpstrTitle = title.GetString();
    open.Flags = kImportFileOpenFlags;
    // A cancelled and a failed chooser both come back as zero. Either way the import request is
    // withdrawn, so the offer does not wait for the next opening.
    if (!GetOpenFileNameW(&open)) {
      m_spIDriveModule->DoCommand(drive_module::kModuleWhole, drive_module::kCmdSetPromptImport, 0, 0, &ignored);
      return 0;
    }
    path = chosen.data();
  }
  // The request is withdrawn before the load, so a file that turns out to be unreadable, or an
  // import cancelled later, does not leave the offer standing.
  m_spIDriveModule->DoCommand(drive_module::kModuleWhole, drive_module::kCmdSetPromptImport, 0, 0, &ignored);
  LONG fileInstance = 0;
  {
    CWaitCursor wait;
    LONG status = 0;
    // The text is passed by address, so the call may put another one in its place. Whatever the
    // variable holds afterwards is freed here, before the result is tested, so the failure path
    // frees it too.
    BSTR aux = SysAllocString(u"");
    const HRESULT hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstance(
          drivedb_codes::kCreateFromDriveFile, CComBSTR(path.GetString()), &aux, 1, &fileInstance, &status, 0);
    });
    SysFreeString(aux);
    if (FAILED(hr)) {
      TRACE_DUMP(1, ImportTag(kMethod, 3), "ERROR: calling CreateSchemaInstance(%d): %08X",
                 static_cast<int>(drivedb_codes::kCreateFromDriveFile), ImportHex(hr));
      // The user chose the file: one that cannot be loaded is said so, naming it and why, rather than nothing.
      OwnedMessageBox(InsertTexts(LoadResourceText(kUnreadableFileText),
                                  {path, UnreadableDriveFileReason(kModuleDefinitionUnreadableDriveFileIds, hr)}),
                      LoadResourceText(kImportCaption), MB_OK | MB_ICONEXCLAMATION);
      return 0;
    }
  }
  // The import changes the working tree, from which the cache tree is made anew afterwards: the file is compared
  // with it, and the import dialog's steps change it, port by port as for the whole drive (the cache's instances
  // would have the dialog delete and configure devices that are then dropped).
  int projectInstance = 0;
  // When the working tree gives no usable instance, the cached one stands in. It cannot be zero
  // here, because the method has already returned for that case: a reading of 0 with a cached
  // instance of 12 compares the file with 12.
  if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance,
                                                  0, &projectInstance)) ||
      projectInstance <= 0)
    projectInstance = m_nCachedSchemaInstance;
  // The comparison must come first: it fills the instance, definition and mismatch arrays that
  // ResolveAndReplaceImportTree reads instead of loading them itself.
  if (!CompareImportTopology(projectInstance, fileInstance, nullptr)) return 0;
  if (!ResolveAndReplaceImportTree(fileInstance)) return 0;
  if (m_bDriveDBAvailable) {
    // The device attributes are taken from the working tree while the old cache still exists. If
    // that fails, the cache and its instance numbers are left alone, and the error state locks the
    // grid through IsGridEditingLocked.
    if (!LoadDeviceAttributes(drive_module::kModuleWorking)) {
      m_bErrorState = 1;
      UpdateIOControls();
      return 0;
    }
    DeleteObjectCache();
    // The numbers belonged to the deleted tree and are cleared before a new one is made. Should
    // CreateWorkingObjectTree fail, the zero makes OnMajorRevChange and OnMinorRevChange return
    // E_FAIL instead of working on a tree that is gone.
    m_nCachedSchemaInstance = 0;
    m_nCommModuleSchemaInstance = 0;
    if (!CreateWorkingObjectTree()) {
      m_bErrorState = 1;
      UpdateIOControls();
      return 0;
    }
  } else {
    // Without the drive database no cache tree can be rebuilt here. The import itself went
    // through, so the answer is still 1, but the revision and configuration count as invalid and
    // the grid stays locked.
    m_bIsValidRevision = 0;
    m_bIsValidConfigCode = 0;
    m_bErrorState = 1;
  }
  return 1;
}

// Fills the import arrays for both sides in two passes: first the instance at each port, then the
// definition text and revisions of each device found. After a failure the arrays may be partly
// filled, so they must not be used when the answer is 0.
BOOL CBaseDriveModDefDlg::LoadTopologyData(int projectInstance, int fileInstance) {
  constexpr const WCHAR* kMethod = u"LoadTopologyData";
  // The arrays are members and keep what an earlier import left. Clearing them matters for ports
  // that are now empty, since the second pass skips those and would leave the old device's data in
  // place.
  m_nImportSchemaInstance.fill(0);
  m_nImportMajorRevision.fill(0);
  m_nImportMinorRevision.fill(0);
  for (CString& definition : m_csImportDefinition) definition.Empty();
  // Port 0 stands for the drive itself. Its instance has to be stored before the loop, which uses
  // it as the host when asking for the devices at the other ports.
  m_nImportSchemaInstance[Side(0, 0)] = projectInstance;
  m_nImportSchemaInstance[Side(1, 0)] = fileInstance;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  for (int port = 1; port < kPorts; ++port)
    for (int side = 0; side < 2; ++side) {
      LONG instance = 0;
      const LONG host = m_nImportSchemaInstance[Side(side, 0)];
      const HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, port, &instance);
      if (FAILED(hr)) {
        TRACE_DUMP(1, ImportTag(kMethod, 1), "ERROR: Call to GetPortSchemaInstance: %08X SI: %d Port: %d",
                   ImportHex(hr), static_cast<int>(host), port);
        return 0;
      }
      m_nImportSchemaInstance[Side(side, port)] = instance;
    }
  for (int port = 0; port < kPorts; ++port)
    for (int side = 0; side < 2; ++side) {
      const LONG instance = m_nImportSchemaInstance[Side(side, port)];
      // Instance 0 means no device at the port. Its text stays empty and its revisions stay 0, so
      // a port empty on both sides compares as equal.
      if (instance == 0) continue;
      CComBSTR definition;
      HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(instance, &definition);
      if (FAILED(hr)) {
        TRACE_DUMP(1, ImportTag(kMethod, 2), "ERROR: Call to GetDeviceDefinition: %08X SI: %d", ImportHex(hr),
                   static_cast<int>(instance));
        return 0;
      }
      m_csImportDefinition[Side(side, port)] = definition.m_str != nullptr ? definition.m_str : u"";
      // Each attribute is paired with the array that receives it, so both revisions share one read
      // and one failure path.
      for (const auto& [attribute, into] : {std::pair{kDeviceAttributeMajor, &m_nImportMajorRevision},
                                            std::pair{kDeviceAttributeMinor, &m_nImportMinorRevision}}) {
        LONG value = 0;
        hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(instance, attribute, &value);
        if (FAILED(hr)) {
          TRACE_DUMP(1, ImportTag(kMethod, 3), "ERROR: Call to GetDeviceAttribute(%d): %08X SI: %d",
                     static_cast<int>(attribute), ImportHex(hr), static_cast<int>(instance));
          return 0;
        }
        (*into)[Side(side, port)] = value;
      }
    }
  return 1;
}

// Records per port how the file differs from the project. Only an unreadable topology or another
// drive family gives 0; other differences give 1 and stay in m_nImportMismatch for the import
// dialog to deal with.
BOOL CBaseDriveModDefDlg::CompareImportTopology(int projectInstance, int fileInstance, int*) {
  CWaitCursor wait;
  if (!LoadTopologyData(projectInstance, fileInstance)) return 0;
  for (int port = 0; port < kPorts; ++port) {
    int& bits = m_nImportMismatch[static_cast<size_t>(port)];
    // The reference points into the member array, so the bits of an earlier comparison must be
    // cleared before the equal case leaves the loop body.
    bits = 0;
    const CString& project = m_csImportDefinition[Side(0, port)];
    const CString& file = m_csImportDefinition[Side(1, port)];
    // The definition texts decide first. Where they are equal the port keeps 0, and the codes and
    // revisions are looked at only where the texts differ.
    if (project == file) continue;
    // A port occupied on one side only has an empty text on the other. The records start as zeros
    // and the parse results are not tested, so the comparison below has defined values to work
    // with.
    DriveIdentityRecord a{}, b{};
    ParseDriveIdentity(project, &a);
    ParseDriveIdentity(file, &b);
    // The bits add up: a device with the same brand, language and family but another configuration
    // and minor revision gets 8 | 32 = 40.
    if (a.nBrandCode != b.nBrandCode) bits |= kMismatchBrand;
    if (a.nLanguageCode != b.nLanguageCode) bits |= kMismatchLanguage;
    if (a.nFamilyCode != b.nFamilyCode) bits |= kMismatchFamily;
    if (a.nConfigCode != b.nConfigCode) bits |= kMismatchConfig;
    if (m_nImportMajorRevision[Side(0, port)] != m_nImportMajorRevision[Side(1, port)]) bits |= kMismatchMajor;
    if (m_nImportMinorRevision[Side(0, port)] != m_nImportMinorRevision[Side(1, port)]) bits |= kMismatchMinor;
  }
  // Only the drive's own family refuses the file; a family difference at another port is left to
  // the import dialog. At port 0, bits 12 (family and configuration) give 12 & 4 = 4 and are
  // refused, while 8 gives 0 and passes.
  if ((m_nImportMismatch[0] & kMismatchFamily) != 0) {
    DisplayDriveMismatchError(projectInstance, fileInstance);
    return 0;
  }
  return 1;
}

// Names both drives to the user. The result tells only whether the message was shown: if a
// description cannot be read, the failure is traced instead, and the caller refuses the file in
// either case.
BOOL CBaseDriveModDefDlg::DisplayDriveMismatchError(int projectInstance, int fileInstance) {
  constexpr const WCHAR* kMethod = u"DisplayDriveMismatchError";
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CString texts[2];
  const int instances[2] = {projectInstance, fileInstance};
  for (int side = 0; side < 2; ++side) {
    CComBSTR text;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(instances[side], kDeviceTextDescription,
                                                                        &text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, ImportTag(kMethod, 1), "ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d",
                 static_cast<int>(kDeviceTextDescription), ImportHex(hr), instances[side]);
      return 0;
    }
    texts[side] = text.m_str != nullptr ? text.m_str : u"";
  }
  OwnedMessageBox(InsertTexts(LoadResourceText(kMismatchText), {texts[0], texts[1]}),
                  LoadResourceText(kMismatchCaption), MB_ICONINFORMATION);
  return 1;
}

// Chooses the port for the communication module, runs the import dialog on the arrays filled by
// CompareImportTopology, and commits what it did. Up to the dialog the method only reads, so an
// early return leaves the model as it was.
BOOL CBaseDriveModDefDlg::ResolveAndReplaceImportTree(int fileInstance) {
  constexpr const WCHAR* kMethod = u"ResolveAndReplaceImportTree";
  CWaitCursor wait;
  LONG embedded = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking,
                                                        drive_module::kFlagEmbeddedControllerDrive, 0, 0, &embedded);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportTag(kMethod, 1), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kFlagEmbeddedControllerDrive, ImportHex(hr));
    return 0;
  }
  int importPort = 0;
  BOOL byValidation = FALSE;
  // An embedded drive skips the port choice: the dialog then gets port 0 and no choice by
  // validation.
  if (embedded == 0) {
    int commPort = 0;
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0,
                                              &commPort);
    if (FAILED(hr)) {
      TRACE_DUMP(1, ImportTag(kMethod, 2), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, ImportHex(hr));
      return 0;
    }
    FileImportTopology sides[2];
    // The search starts at port 1 because port 0 is the drive, not a place for the module. Ports
    // without an instance keep the entry as constructed.
    for (int side = 0; side < 2; ++side)
      for (int port = 1; port < kPorts; ++port)
        if (m_nImportSchemaInstance[Side(side, port)] != 0)
          sides[side][static_cast<size_t>(port)] = DecodedDevice(m_csImportDefinition[Side(side, port)]);
    // The drive page's rule, in the import dialog's library: both imports place the module alike.
    FileImportCommPortChoice choice = ChooseFileImportCommPort(sides[0], sides[1], commPort, false, nullptr);
    // The first choice is made without a list of legal ports, and the validation object is created
    // only if that choice asks for one. The choice is then made again with the list, even when the
    // list is empty.
    if (choice.needsLegalPorts) {
      std::vector<int> candidates;
      IQXPortValidation* validation = nullptr;
      hr = CoCreateInstance(CLSID_QXPortValidation, nullptr, CLSCTX_INPROC_SERVER, IID_IQXPortValidation,
                            reinterpret_cast<void**>(&validation));
      if (FAILED(hr) || validation == nullptr) {
        TRACE_DUMP(1, ImportTag(kMethod, 3), "ERROR: creating IQXPortValidation: %08X ",
                   ImportHex(FAILED(hr) ? hr : E_POINTER));
        return 0;
      }
      CComBSTR places;
      hr = InLongCOMOperation(this, [&] {
        return validation->GetLocationRestriction(m_nImportSchemaInstance[Side(0, 0)], CComBSTR(u""), commPort, 1,
                                                  &places);
      });
      // This is a plain pointer, so it is released by hand right after its only use, before the
      // result is tested; both outcomes pass through here.
      validation->Release();
      // Unlike a validation object that cannot be created, a failed query does not end the import.
      // No records are parsed, and the second choice works with an empty candidate list.
      if (FAILED(hr))
        TRACE_DUMP(1, ImportTag(kMethod, 4), "ERROR: Call to GetLocationRestriction(%d, %d): %08X",
                   m_nImportSchemaInstance[Side(0, 0)], commPort, ImportHex(hr));
      std::vector<QXPortValidationInfo> records;
      if (SUCCEEDED(hr)) ParsePortValidationInfoList(CString(places.m_str != nullptr ? places.m_str : u""), records);
      for (const QXPortValidationInfo& record : records) candidates.push_back(record.m_PrimaryMove.second);
      choice = ChooseFileImportCommPort(sides[0], sides[1], commPort, false, &candidates);
    }
    if (!IsFileImportPeripheralPort(commPort))
      TRACE_DUMP(1, ImportTag(kMethod, 5), "ERROR: Invalid connected comm module port: %d", commPort);
    if (choice.noPlace) {
      OwnedMessageBox(LoadResourceText(kNoImportPortText), AfxGetAppName(), MB_ICONEXCLAMATION);
      return 0;
    }
    importPort = choice.importCommPort;
    byValidation = choice.replaced ? TRUE : FALSE;
  }
  CComBSTR importText;
  hr = m_spIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextDisplayName, 0,
                                                &importText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportTag(kMethod, 6), "ERROR: Failed GetModuleTextAttribute(%d %d).  hr: %08X",
               drive_module::kModuleWorking, drive_module::kTextDisplayName, ImportHex(hr));
    return 0;
  }
  CComBSTR filePath;
  hr = m_pIQXDriveSchemaManager->GetPath(fileInstance, drivedb_codes::kPathStorage, &filePath);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportTag(kMethod, 7), "ERROR: calling GetPath(%d): %08X SI: %d",
               static_cast<int>(drivedb_codes::kPathStorage), ImportHex(hr), fileInstance);
    return 0;
  }
  // The members are set only after every read above has succeeded, so an import given up earlier
  // leaves their previous values.
  m_nImportPort = importPort;
  m_bImportPortByValidation = byValidation;
  FileImportInstanceTable instances{};
  // The dialog takes a table by side and port, so the flat layout is unfolded here: the file's
  // port 2, at kPorts + 2, goes to [1][2].
  for (int side = 0; side < 2; ++side)
    for (int port = 0; port < kPorts; ++port)
      instances[static_cast<size_t>(side)][static_cast<size_t>(port)] = m_nImportSchemaInstance[Side(side, port)];
  FileImportDifferences differences{};
  for (int port = 0; port < kPorts; ++port)
    differences[static_cast<size_t>(port)] = m_nImportMismatch[static_cast<size_t>(port)];
  CFileImportDlg dialog(this, m_spIDriveModule, m_pIQXDriveSchemaManager,
                        CString(importText.m_str != nullptr ? static_cast<const WCHAR*>(importText.m_str) : u""),
                        CString(filePath.m_str != nullptr ? static_cast<const WCHAR*>(filePath.m_str) : u""),
                        instances, differences, byValidation, importPort, this, kModuleDefinitionFileImportIds,
                        &DecodeCipPathText);
  const INT_PTR result = dialog.DoModal();
  if (result == IDABORT) {
    // The dialog changed the model part of the way before it failed: nothing is committed, and the definition
    // no longer matches what it shows.
    TRACE_DUMP(1, ImportTag(kMethod, 8), "ERROR: the import failed after changing the model");
    m_bErrorState = 1;
    UpdateIOControls();
    return 0;
  }
  // Any other ending, such as Cancel, gives 0 without the error state, which is kept for a dialog
  // that reports a partly changed model through IDABORT.
  if (result != IDOK) return 0;
  return CommitImportedDefinition();
}

// Finishes an import the dialog has confirmed, in one of three ways: online it is committed at
// once, offline a new module waits for the OK, and offline an existing module goes through
// UpdateArchive.
BOOL CBaseDriveModDefDlg::CommitImportedDefinition() {
  constexpr const WCHAR* kMethod = u"CommitImportedDefinition";
  int ignored = 0;
  // Ports are revalidated before the type redefinition is forced, in the order of this list. A
  // failure of either is traced and does not stop the other or the commit.
  for (const auto& [command, argument] :
       {std::pair{drive_module::kCmdRevalidatePorts, 0}, {drive_module::kCmdForceTypeRedefinition, 1}}) {
    const HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleWorking, command, argument, 0, &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, ImportTag(kMethod, 1), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
                 command, ImportHex(hr));
  }
  BOOL online = 0;
  // Whether the controller is online decides how to commit, so without an answer nothing is
  // committed and the import counts as failed.
  if (!IsControllerOnline(&online)) return 0;
  if (online) {
    const HRESULT hr =
        m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdCommitImmediately, 0, 0, &ignored);
    if (FAILED(hr)) {
      TRACE_DUMP(1, ImportTag(kMethod, 2), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
                 drive_module::kCmdCommitImmediately, ImportHex(hr));
      return 0;
    }
  } else if (m_bIsNewModule) {
    // A module new in the project is committed by the OK that adds it; a Cancel drops the import with it.
    m_bImportedUncommitted = 1;
    // Returning here leaves m_bDriveChangesCommitted untouched, since nothing has been committed
    // for a new module yet.
    return 1;
  } else {
    UpdateArchive();
  }
  // The import changed the module's devices whatever OK adds to it: the host is told so when the dialog ends.
  m_bDriveChangesCommitted = 1;
  return 1;
}

// Stores the working model in two steps: pending changes are committed to the model first, and the
// module's profile services then apply it. A failed commit returns before Apply, so uncommitted
// changes are not passed over.
BOOL CBaseDriveModDefDlg::UpdateArchive() {
  constexpr const WCHAR* kMethod = u"UpdateArchive";
  LONG commitFirst = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0,
                                                        &commitFirst);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportTag(kMethod, 1), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kFlagModified, ImportHex(hr));
    return 0;
  }
  // An unmodified model needs no commit, but Apply is still called for it.
  if (commitFirst != 0) {
    int ignored = 0;
    hr = m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdCommitModel, 0, 0, &ignored);
    if (FAILED(hr)) {
      TRACE_DUMP(1, ImportTag(kMethod, 2), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
                 drive_module::kCmdCommitModel, ImportHex(hr));
      return 0;
    }
  }
  IModule* module = GetModule();
  CComPtr<IProfileServices> services;
  hr = module != nullptr ? module->QueryInterface(IID_IProfileServices, reinterpret_cast<void**>(&services)) : E_POINTER;
  // A query that reports success without giving an interface is turned into a failure, so the call
  // to Apply below cannot go through a null pointer. The smart pointer releases the interface on
  // every return.
  if (SUCCEEDED(hr) && services == nullptr) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportTag(kMethod, 3), "ERROR: Create pIProfileServices: %08X ", ImportHex(hr));
    return 0;
  }
  hr = services->Apply();
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportTag(kMethod, 4), "ERROR: Failed call to Apply(): %08X ", ImportHex(hr));
    return 0;
  }
  return 1;
}
