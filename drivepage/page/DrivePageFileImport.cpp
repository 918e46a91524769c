// The page's side of a drive file import: the two trees' topology, the check that the file fits the module, the
// port of the file's tree that takes the project's communication module, and the run of the import dialog with
// what follows it.
#include <vector>

#include "DrivePageIds.h"
#include "InsertedText.h"
#include "FileImport/FileImportDlg.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

namespace {

// Compares the project's drive with the one in a file, port by port, and runs the import. The
// member tables hold the project's tree at index 0 and the file's at index 1, with the drive
// itself at port 0. LoadTopologyData fills them, IsImportFileCompatible turns them into mismatch
// flags and a verdict, and ResolveAndReplaceImportTree uses both again without reloading, so it
// must follow a check of the same two drives. It chooses the communication port, runs the dialog,
// and then commits the module or updates the archive, depending on whether the controller is
// online.
constexpr UINT kStrDriveMismatch = 8116;      // "%s" the project's drive, "%s" the file's
constexpr UINT kStrDriveMismatchCaption = 8079;
constexpr UINT kStrNoCommModulePlace = 8122;
constexpr long kImportPathKind = 2;
// Separate bits, so one port can carry several at once: a different family and a different minor
// revision give 4 + 32 = 36.
constexpr int kMismatchBrand = 1, kMismatchLanguage = 2, kMismatchFamily = 4, kMismatchConfig = 8;
constexpr int kMismatchMajor = 16, kMismatchMinor = 32;

// Builds the trace tag, such as "  --CPVBaseDrivePage::LoadTopologyData 01" for step 1. It returns
// by value, so a pointer taken from the result with GetString inside a call is valid only until
// that full expression ends.
CString FileImportTag(const char* method, int step) {
  CString tag;
  tag.Format(u"  --CPVBaseDrivePage::%s %02d", CString(method).GetString(), step);
  return tag;
}

// The family codes of a list "20;144;" (a text that is no number counts as none).
std::vector<int> AllowedFamilies(const CString& list) {
  std::vector<int> families;
  int start = 0;
  // For "20;144;" the first pass takes "20" and moves to 3, the second takes "144" and moves to 7,
  // the length, which ends the loop. A last item without a semicolon runs to the end of the text.
  while (start < list.GetLength()) {
    int end = list.Find(u';', start);
    if (end < 0) end = list.GetLength();
    const CString item = list.Mid(start, end - start).Trim();
    // At most nine digits, so the largest number, 999999999, still fits an int.
    bool digits = !item.IsEmpty() && item.GetLength() <= 9;
    for (int i = 0; digits && i < item.GetLength(); ++i) digits = item[i] >= u'0' && item[i] <= u'9';
    if (digits) families.push_back(static_cast<int>(wcstol(item.GetString(), nullptr, 10)));
    start = end + 1;
  }
  return families;
}

// An empty port, an empty definition and one that can't be parsed all give a device as
// constructed, without present being set, so the port choice sees them alike.
FileImportPortDevice DecodedImportDevice(int si, const CString& definition) {
  FileImportPortDevice device;
  DriveIdentityRecord record{};
  if (si == 0 || definition.IsEmpty() || !ParseDriveIdentity(definition, &record)) return device;
  device.present = true;
  device.family = record.nFamilyCode;
  device.config = record.nConfigCode;
  return device;
}

}  // namespace

// Returns 0 at the first failed call and leaves the tables partly filled; they are complete only
// after a result of 1.
int CPVBaseDrivePage::LoadTopologyData(int projectSchemaInstance, int fileSchemaInstance) {
  constexpr char kMethod[] = "LoadTopologyData";
  for (int tree = 0; tree < 2; ++tree)
    for (int port = 0; port < kPortCount; ++port) {
      // Cleared in full first, so a port that is empty now doesn't keep the device of an earlier
      // import.
      m_nTopologySI[tree][port] = 0;
      m_strTopologyDefinition[tree][port].Empty();
      m_nTopologyMajorRev[tree][port] = 0;
      m_nTopologyMinorRev[tree][port] = 0;
    }
  m_nTopologySI[0][0] = projectSchemaInstance;
  m_nTopologySI[1][0] = fileSchemaInstance;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // Starts at 1 because port 0 is the drive itself, whose instance is needed to ask for the
  // devices on its other ports.
  for (int port = 1; port < kPortCount; ++port)
    for (int tree = 0; tree < 2; ++tree) {
      LONG si = 0;
      const HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nTopologySI[tree][0], port, &si);
      if (FAILED(hr)) {
        TRACE_DUMP(1, FileImportTag(kMethod, 1).GetString(), u"ERROR: Call to GetPortSchemaInstance: %08X SI: %d Port: %d",
                   static_cast<unsigned>(hr), m_nTopologySI[tree][0], port);
        return 0;
      }
      m_nTopologySI[tree][port] = si;
    }
  for (int port = 0; port < kPortCount; ++port)
    for (int tree = 0; tree < 2; ++tree) {
      const int si = m_nTopologySI[tree][port];
      if (si == 0) continue;
      CComBSTR definition;
      HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(si, &definition);
      if (FAILED(hr)) {
        TRACE_DUMP(1, FileImportTag(kMethod, 2).GetString(), u"ERROR: Call to GetDeviceDefinition: %08X SI: %d",
                   static_cast<unsigned>(hr), si);
        return 0;
      }
      m_strTopologyDefinition[tree][port] = definition.m_str != nullptr ? definition.m_str : u"";
      // Pairs each attribute number with the table entry it fills: 11 goes to the major revision
      // and 12 to the minor.
      for (const auto& [attribute, into] : {std::pair{11L, &m_nTopologyMajorRev[tree][port]},
                                            std::pair{12L, &m_nTopologyMinorRev[tree][port]}}) {
        LONG value = 0;
        hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(si, attribute, &value);
        if (FAILED(hr)) {
          TRACE_DUMP(1, FileImportTag(kMethod, 3).GetString(), u"ERROR: Call to GetDeviceAttribute(%d): %08X SI: %d",
                     static_cast<int>(attribute), static_cast<unsigned>(hr), si);
          return 0;
        }
        *into = value;
      }
    }
  return 1;
}

// Returns 1 if the import may go on. The flags are worked out for all ports before the verdict,
// because ResolveAndReplaceImportTree later hands them to the dialog as the differences.
int CPVBaseDrivePage::IsImportFileCompatible(int projectSchemaInstance, int importSchemaInstance) {
  constexpr char kMethod[] = "IsImportFileCompatible";
  if (!LoadTopologyData(projectSchemaInstance, importSchemaInstance)) return 0;
  for (int port = 0; port < kPortCount; ++port) {
    int& bits = m_anPortMismatchFlags[port];
    bits = 0;
    if (m_strTopologyDefinition[0][port] == m_strTopologyDefinition[1][port]) continue;
    DriveIdentityRecord project{}, file{};
    ParseDriveIdentity(m_strTopologyDefinition[0][port], &project);
    ParseDriveIdentity(m_strTopologyDefinition[1][port], &file);
    if (project.nBrandCode != file.nBrandCode) bits |= kMismatchBrand;
    if (project.nLanguageCode != file.nLanguageCode) bits |= kMismatchLanguage;
    if (project.nFamilyCode != file.nFamilyCode) bits |= kMismatchFamily;
    if (project.nConfigCode != file.nConfigCode) bits |= kMismatchConfig;
    if (m_nTopologyMajorRev[0][port] != m_nTopologyMajorRev[1][port]) bits |= kMismatchMajor;
    if (m_nTopologyMinorRev[0][port] != m_nTopologyMinorRev[1][port]) bits |= kMismatchMinor;
  }
  if (IsMultiDrive()) {
    CComBSTR list;
    const HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking,
                                                               drive_module::kTextAllowedDriveFamilies, 0, &list);
    if (FAILED(hr)) {
      TRACE_DUMP(1, FileImportTag(kMethod, 1).GetString(), u"ERROR: Call to GetModuleTextAttribute(%d, %d) : %08X; %s",
                 drive_module::kModuleWorking, drive_module::kTextAllowedDriveFamilies, static_cast<unsigned>(hr),
                 u"the allowed families");
      return 0;
    }
    // The file's devices are held to the list as the project's are: a slot takes only a drive of a family the
    // module allows, whichever side brings it.
    const std::vector<int> allowed = AllowedFamilies(CString(list.m_str != nullptr ? list.m_str : u""));
    for (int tree = 0; tree < 2; ++tree)
      for (int port = 0; port < kPortCount; ++port) {
        DriveIdentityRecord device{};
        // Only a device with a known family is held to the list; an empty port, an unreadable
        // definition or family 0 is passed over. With an empty list, the first device that has a
        // family refuses the import.
        if (m_nTopologySI[tree][port] == 0 || !ParseDriveIdentity(m_strTopologyDefinition[tree][port], &device) ||
            device.nFamilyCode == 0)
          continue;
        bool found = false;
        for (int family : allowed) found = found || family == device.nFamilyCode;
        if (!found) {
          DisplayDriveMismatchError(projectSchemaInstance, importSchemaInstance, 1);
          return 0;
        }
      }
    return 1;
  }
  // For a single drive only the family of the drive itself, at port 0, forbids the import.
  // Differences in configuration or revision, or at other ports, just stay in the flags.
  if ((m_anPortMismatchFlags[0] & kMismatchFamily) != 0) {
    DisplayDriveMismatchError(projectSchemaInstance, importSchemaInstance, 1);
    return 0;
  }
  return 1;
}

// Returns 1 once the message has been shown and 0, without a message, if either name can't be
// read. The callers refuse the import in both cases.
int CPVBaseDrivePage::DisplayDriveMismatchError(int projectSchemaInstance, int fileSchemaInstance, int) {
  CString names[2];
  const int instances[2] = {projectSchemaInstance, fileSchemaInstance};
  for (int i = 0; i < 2; ++i) {
    CComBSTR name;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(instances[i], kDeviceTextName, &name);
    if (FAILED(hr)) {
      TRACE_DUMP(1, FileImportTag("DisplayDriveMismatchError", 1).GetString(),
                 u"ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d", static_cast<int>(kDeviceTextName),
                 static_cast<unsigned>(hr), instances[i]);
      return 0;
    }
    names[i] = name.m_str != nullptr ? name.m_str : u"";
    names[i].Trim();
  }
  MessageBox(InsertTexts(LoadResourceText(kStrDriveMismatch), {names[0], names[1]}),
             LoadResourceText(kStrDriveMismatchCaption), MB_ICONINFORMATION);
  return 1;
}

// Returns 1 only when the import went through and its follow-up was finished; cancelling, having
// no place for the communication module and failures give 0. A 0 doesn't mean that the model is
// unchanged, because the steps after the dialog can fail too.
int CPVBaseDrivePage::ResolveAndReplaceImportTree(int fileSchemaInstance) {
  constexpr char kMethod[] = "ResolveAndReplaceImportTree";
  int embeddedControllerDrive = 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagEmbeddedControllerDrive, 0, 0,
                      embeddedControllerDrive, FileImportTag(kMethod, 1).GetString())))
    return 0;
  FileImportInstanceTable instances{};
  for (size_t tree = 0; tree < 2; ++tree)
    for (size_t port = 0; port < kPortCount; ++port) instances[tree][port] = m_nTopologySI[tree][port];
  int commPort = 0;
  // The port is asked for only when the drive has no embedded controller; with one it stays 0.
  if (embeddedControllerDrive == 0 &&
      FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0, commPort,
                           FileImportTag(kMethod, 2).GetString())))
    return 0;
  FileImportTopology sides[2];
  // Entry 0 stands for the drive itself and is left at its default.
  for (size_t tree = 0; tree < 2; ++tree)
    for (size_t port = 1; port < kPortCount; ++port)
      sides[tree][port] = DecodedImportDevice(m_nTopologySI[tree][port], m_strTopologyDefinition[tree][port]);
  // The first try passes no list of legal ports. Only if the choice turns out to depend on them is
  // a dialog object made to work them out, and the choice repeated; if that fails, the repeat gets
  // an empty list.
  FileImportCommPortChoice choice = ChooseFileImportCommPort(sides[0], sides[1], commPort, embeddedControllerDrive != 0, nullptr);
  if (choice.needsLegalPorts) {
    CFileImportDlg legal(this, instances);
    CString list;
    std::vector<int> ports;
    if (legal.GetLegalPorts(commPort, &list)) ports = CFileImportDlg::LegalPortNumbers(list);
    choice = ChooseFileImportCommPort(sides[0], sides[1], commPort, embeddedControllerDrive != 0, &ports);
  }
  if (choice.noCommModule && embeddedControllerDrive == 0)
    TRACE_DUMP(2, FileImportTag(kMethod, 3).GetString(), u"No comm module to place: comm port %d", commPort);
  if (choice.noPlace) {
    MessageBox(LoadResourceText(kStrNoCommModulePlace), AfxGetAppName(), MB_ICONEXCLAMATION);
    return 0;
  }
  CComBSTR caption;
  HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextDisplayName, 0,
                                                       &caption);
  if (FAILED(hr)) {
    TRACE_DUMP(1, FileImportTag(kMethod, 4).GetString(), u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kTextDisplayName, static_cast<unsigned>(hr));
    return 0;
  }
  CComBSTR source;
  hr = m_pIQXDriveSchemaManager->GetPath(fileSchemaInstance, kImportPathKind, &source);
  if (FAILED(hr)) {
    TRACE_DUMP(1, FileImportTag(kMethod, 5).GetString(), u"ERROR: calling GetPath(%d): %08X SI: %d",
               static_cast<int>(kImportPathKind), static_cast<unsigned>(hr), fileSchemaInstance);
    return 0;
  }
  FileImportDifferences differences{};
  for (size_t port = 0; port < kPortCount; ++port) differences[port] = m_anPortMismatchFlags[port];
  CFileImportDlg dialog(this, m_pIDriveModule, m_pIQXDriveSchemaManager,
                        CString(caption.m_str != nullptr ? caption.m_str : u""),
                        CString(source.m_str != nullptr ? source.m_str : u""), instances, differences,
                        choice.replaced ? TRUE : FALSE, choice.importCommPort, this, kDrivePageFileImportIds,
                        &CUtilities::DecodeCIPPath);
  const INT_PTR result = dialog.DoModal();
  if (result == IDABORT) {
    // The import failed after changing the model, and the dialog put back what it could and said so: nothing is
    // committed, and the views show the model as it now is.
    TRACE_DUMP(1, FileImportTag(kMethod, 6).GetString(), u"ERROR: the import failed after changing the model");
    UpdateTreeView(nullptr, nullptr);
    UpdateDeviceView(m_nSelectedSchemaInstance, m_nSelectedPort);
    return 0;
  }
  // A result other than IDOK, such as a cancel, ends here without the follow-up commands.
  if (result != IDOK) return 0;
  int ignored = 0;
  // The embedded-controller drive's communication format follows the static assembly it now runs. It is updated
  // before the type redefinition, which would otherwise take the new format over without a word to the user.
  if (embeddedControllerDrive != 0) {
    hr = m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdUpdateCommFormat, 0, 0, &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, FileImportTag(kMethod, 7).GetString(), u"ERROR: Call to DoCommand(%d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kCmdUpdateCommFormat, static_cast<unsigned>(hr));
  }
  // The ports are revalidated with argument 0 before the type redefinition is forced with 1. A
  // failure is only traced and the next command still runs, since the model already holds the
  // import.
  for (const auto& [command, argument] :
       {std::pair{drive_module::kCmdRevalidatePorts, 0}, std::pair{drive_module::kCmdForceTypeRedefinition, 1}}) {
    hr = m_pIDriveModule->DoCommand(drive_module::kModuleWorking, command, argument, 0, &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, FileImportTag(kMethod, 7).GetString(), u"ERROR: Call to DoCommand(%d, %d): %08X",
                 drive_module::kModuleWorking, command, static_cast<unsigned>(hr));
  }
  int modified = 0;
  // From here on, a failed call tells the user that the drive is unavailable and gives 0.
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0, modified,
                      FileImportTag(kMethod, 8).GetString()))) {
    ShowDriveUnavailable();
    return 0;
  }
  BOOL online = FALSE;
  if (!IsControllerOnline(&online)) {
    ShowDriveUnavailable();
    return 0;
  }
  if (online) {
    if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdCommitImmediately, 0, 0, ignored,
                          FileImportTag(kMethod, 9).GetString()))) {
      ShowDriveUnavailable();
      return 0;
    }
  } else {
    // Offline nothing is committed. A new module skips the archive update, but OnActivateUpdate
    // still runs.
    if (!m_bIsNewModule) UpdateArchive();
    OnActivateUpdate();
  }
  return 1;
}
