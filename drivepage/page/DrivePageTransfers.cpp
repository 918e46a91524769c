// Upload, download and database creation. In the working tree's view every transfer is a comparison with the
// drive online (DoCorrelation); in the online view an upload reads the devices' data from their online
// instances into the working tree at once, and a download does nothing.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

namespace {

// UploadMask returns one of these two values, never a combination of them, and the result goes
// straight to UploadHWND.
constexpr LONG kUploadWithConfigObject = 8192;
constexpr LONG kUploadWithoutConfigObject = 7;

}  // namespace

// The profile is read again at each call, so a changed setting counts from the next upload. Only a
// stored 0 selects kUploadWithoutConfigObject; a missing entry or a missing application object
// falls back to 1 and selects the other mask.
LONG CPVBaseDrivePage::UploadMask() {
  CWinApp* app = AfxGetApp();
  const UINT allow = app != nullptr ? app->GetProfileInt(u"Settings", u"AllowConfigObjectUpload", 1) : 1;
  return allow != 0 ? kUploadWithConfigObject : kUploadWithoutConfigObject;
}

// Shared by OnUploadAll and OnUploadPort. The steps run in a fixed order and the first failure
// ends them with FALSE; steps already done are not undone. Committing or saving the result is left
// to the caller, which does it once this has returned.
BOOL CPVBaseDrivePage::UploadPortFromOnline(int port, int onlineSchemaInstance, const WCHAR* tag) {
  HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                   ? m_pIQXDriveSchemaManager->UploadHWND(onlineSchemaInstance, UploadMask(), MainWindowId())
                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, u"ERROR: UploadHWND(%d): %08X ", onlineSchemaInstance, static_cast<unsigned>(hr));
    return FALSE;
  }
  int ignored = 0;
  // The command is sent for port 0 alone: for any other port the condition stops at the comparison
  // and goes on to the next step.
  if (port == 0 &&
      FAILED(RunCommand(drive_module::kModuleOnline, drive_module::kCmdSetParametersStale, 0, 0, ignored, tag)))
    return FALSE;
  if (FAILED(RunCommand(drive_module::kModuleOnline, drive_module::kCmdReadCcvFromDrive, onlineSchemaInstance, port,
                        ignored, tag)))
    return FALSE;
  // The destination is the working module and the source module travels as the first argument.
  // This last step's result is the result of the whole upload.
  return SUCCEEDED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdCopyConfigObject,
                              drive_module::kModuleOnline, port, ignored, tag));
}

// Returns 0 when the commit, the ADCSupportedTxq query or the composite commit fails. Ports that
// could not be uploaded do not change the result: they are reported to the user and the function
// can still return 1.
int CPVBaseDrivePage::OnUploadAll() {
  if (!m_bOnlineView) {
    DoCorrelation(m_bIsControllerOnline, kModeUploadAllComparison);
    return 1;
  }
  CString failedPorts;  // "3, 5": the ports whose values stay the project's
  if (m_pDeviceTree != nullptr) {
    const HTREEITEM root = m_pDeviceTree->GetRootItem();
    // Only the root's direct children are visited, which are the port items; the entries beneath a
    // port share its number and would upload it again. A port without an item in the tree is not
    // uploaded.
    for (HTREEITEM item = root != nullptr ? m_pDeviceTree->GetChildItem(root) : nullptr; item != nullptr;
         item = m_pDeviceTree->GetNextSiblingItem(item)) {
      const CDriveTreeItemDescriptor* descriptor = GetTreeItemDescriptor(item);
      if (descriptor == nullptr) continue;
      const int port = descriptor->GetPort();
      int working = 0, online = 0;
      if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, working,
                               u"  --CPVBaseDrivePage::OnUploadAll() { 02")) ||
          FAILED(ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrPortSchemaInstance, port, online,
                               u"  --CPVBaseDrivePage::OnUploadAll() { 03")) ||
          working == 0 || online == 0)
        continue;  // a port without a device on both sides is skipped
      // A port that fails does not stop the others; it is named once the others are in the project.
      if (!UploadPortFromOnline(port, online, u"  --CPVBaseDrivePage::OnUploadAll() { 04")) {
        CString number;
        number.Format(u"%d", port);
        failedPorts += (failedPorts.IsEmpty() ? CString() : CString(u", ")) + number;
      }
    }
  }
  // Composite commits are held off for the length of this one command. The flag is set back before
  // the result is examined, so the early return on failure cannot leave it off.
  m_pIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  int ignored = 0;
  HRESULT hr =
      m_pIDriveModule->DoCommand(drive_module::kModuleWhole, drive_module::kCmdCommitImmediately, 0, 0, &ignored);
  // Composite commits are allowed again whatever the commit answered.
  m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnUploadAll() { 01", u"ERROR:  DoCommand( ) %08X ", static_cast<unsigned>(hr));
    return 0;
  }
  // The message box comes after the commit, so the ports that did succeed are already committed
  // while the user reads it.
  if (!failedPorts.IsEmpty()) ReportPortsNotUploaded(failedPorts);
  LONG adcSupported = 0;
  hr = m_pIDriveModule->ADCSupportedTxq(&adcSupported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnUploadAll() { 05", u"ERROR: getting ADCSupportedTxq: %08X ",
               static_cast<unsigned>(hr));
    return 0;
  }
  if (adcSupported) {
    hr = m_pIDriveModule->CompositeModuleCommit();
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnUploadAll() { 06", u"ERROR:  CompositeModuleCommit: %08X ",
                 static_cast<unsigned>(hr));
      return 0;
    }
  }
  return 1;
}

// Also called from OnChildWindowUpdates when the user accepts its question, so it acts on whatever
// tree item is selected at that moment.
int CPVBaseDrivePage::OnUploadPort() {
  if (!m_bOnlineView) {
    DoCorrelation(m_bIsControllerOnline, kModeUploadPortComparison);
    return 1;
  }
  const int schemaInstance = GetSelectedSchemaInstance();
  const int port = GetSelectedPort();
  int online = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrPortSchemaInstance, port, online,
                           u"  --CPVBaseDrivePage::OnUploadPort() { 02")))
    return 0;
  // GetSelectedSchemaInstance gives -2 without a selection, and an online instance of 0 means the
  // port holds no device online. Either way there is nothing to read, and no message is shown.
  if (schemaInstance <= 0 || online == 0) return 0;
  if (!UploadPortFromOnline(port, online, u"  --CPVBaseDrivePage::OnUploadPort() { 03")) {
    CString number;
    number.Format(u"%d", port);
    ReportPortsNotUploaded(number);
    return 0;
  }
  // Unlike OnUploadAll, this path leaves composite commits allowed while the command runs, and it
  // names the one port instead of committing the whole module.
  m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  int ignored = 0;
  const HRESULT hr =
      m_pIDriveModule->DoCommand(drive_module::kModuleWhole, drive_module::kCmdSaveDeviceData, port, 1, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnUploadPort() { 01", u"ERROR:  DoCommand( ) %08X ", static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

// The 1 says that the comparison was requested; it carries no outcome of the comparison.
int CPVBaseDrivePage::OnDownloadAll() {
  if (m_bOnlineView) return 0;
  DoCorrelation(m_bIsControllerOnline, kModeDownloadAllComparison);
  return 1;
}

int CPVBaseDrivePage::OnDownloadPort() {
  if (m_bOnlineView) return 0;
  DoCorrelation(m_bIsControllerOnline, kModeDownloadPortComparison);
  return 1;
}

// Two answers are given: the return value says whether the lookup worked, and *exists is
// meaningful only when it did. *exists is cleared first, so after a failed lookup it reads FALSE
// without meaning that the database is missing.
BOOL CPVBaseDrivePage::DriveDatabaseExists(BOOL* exists) {
  *exists = FALSE;
  if (m_pIQXDriveDBManager == nullptr) return FALSE;
  // The lookup key is the definition text of port 0 in the working module. An empty key counts as
  // a failed lookup even if the call succeeded.
  CComBSTR key;
  HRESULT hr = m_pIDriveModule->GetPortTextAttribute(drive_module::kModuleWorking, 0, drive_module::kPortTextDefinition,
                                                     &key);
  if (FAILED(hr) || key.Length() == 0) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::DriveDatabaseExists 01", u"ERROR: the drive's definition: %08X",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  LONG found = 0;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveDBManager->DoesDBExist(drivedb_codes::kKeyFormDefinition, key, CComBSTR(u""), &found);
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::DriveDatabaseExists 02", u"ERROR: Call to DoesDBExist: %08X",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  *exists = found != 0 ? TRUE : FALSE;
  return TRUE;
}

// Asks, creates, verifies, then brings the working tree and the view into line with the new
// database. Refusing the question, or a database that already exists, ends it with 0 before
// anything is changed.
int CPVBaseDrivePage::OnCreateDatabase() {
  if (m_bOnlineView) return 0;
  // The question is asked only of a drive whose database is missing; one that cannot be looked up is asked too,
  // told so rather than told its database is missing.
  BOOL exists = FALSE;
  const BOOL known = DriveDatabaseExists(&exists);
  if (known && exists) {
    MessageBox(LoadResourceText(kStrDatabaseAlreadyThere), LoadResourceText(kStrCreateDatabaseCaption),
               MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // No is the default button, so pressing Enter on the warning creates nothing.
  if (MessageBox(LoadResourceText(known ? kStrCreateDatabaseQuestion : kStrCreateDatabaseUnknownQuestion),
                 LoadResourceText(kStrCreateDatabaseCaption), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES)
    return 0;
  CWnd* main = AfxGetMainWnd();
  int created = 0;
  HRESULT hr = m_pIDriveModule->DoCommand(drive_module::kModuleNone, drive_module::kCmdCreateDatabase, MainWindowId(),
                                          -1, &created);
  // The server answers a cancelled or fruitless creation as done: the database itself says what became of it
  // (when it cannot be asked, the model's answer stands).
  const BOOL lookedUp = DriveDatabaseExists(&exists);
  // With a successful command and created at 1, a lookup that works and finds nothing still counts
  // as failure, whereas a lookup that fails leaves the success standing.
  if (FAILED(hr) || created == 0 || (lookedUp && !exists)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnCreateDatabase 01", u"ERROR: DoCommand: %08X ", static_cast<unsigned>(hr));
    MessageBox(LoadResourceText(kStrDatabaseNotCreated), LoadResourceText(kStrCreateDatabaseCaption),
               MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  MessageBox(LoadResourceText(kStrDatabaseCreated), LoadResourceText(kStrCreateDatabaseCaption),
             MB_OK | MB_ICONINFORMATION);
  if (main != nullptr && main->GetSafeHwnd() != nullptr) main->SetActiveWindow();
  // The state is checked before any repair. Only an invalid one causes the working tree to be
  // updated from the definitions, after which it is checked a second time.
  int valid = 0;
  if (!CheckValidState(&valid)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnCreateDatabase 02", u"ERROR: Checking Valid State");
    return 0;
  }
  if (!valid) {
    int ignored = 0;
    if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdUpdateTreeFromDefinitions, 0, 0, ignored,
                          u"  --CPVBaseDrivePage::OnCreateDatabase 03")))
      return 0;
    LONG adcSupported = 0;
    // A failed ADCSupportedTxq query only skips this extra command; it does not end the function.
    if (SUCCEEDED(m_pIDriveModule->ADCSupportedTxq(&adcSupported)) && adcSupported == 1 &&
        FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdCreateTreeFromProperties, 0, 0, ignored,
                          u"  --CPVBaseDrivePage::OnCreateDatabase 03.1")))
      return 0;
    if (!CheckValidState(&valid)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnCreateDatabase 02", u"ERROR: Checking Valid State");
      return 0;
    }
  }
  // If the state is still invalid after the repair, the tree and view stay as they were and the
  // function nevertheless returns 1, since the database was created.
  if (valid) {
    if (!UpdateTreeView(nullptr, nullptr)) return 0;
    // The selection is read after UpdateTreeView because the rebuild deletes every item and
    // descriptor and may select a different one.
    const int schemaInstance = GetSelectedSchemaInstance();
    const int port = GetSelectedPort();
    UpdateDeviceView(schemaInstance, port);
    m_nSelectedSchemaInstance = schemaInstance;
    m_nSelectedPort = port;
  }
  return 1;
}

// An upload that could not read a port's device leaves the project's values there: the user is told which.
void CPVBaseDrivePage::ReportPortsNotUploaded(const CString& ports) {
  CString text;
  // The resource text serves as the format string, so it must hold exactly one string placeholder,
  // which receives a single number or a list such as "3, 5".
  text.Format(LoadResourceText(kStrPortsNotUploaded), ports.GetString());
  MessageBox(text, LoadResourceText(kStrUploadCaption), MB_OK | MB_ICONEXCLAMATION);
}
