// OK and Cancel of the drive definition dialog: the pending changes confirmed in one question, the module's
// connection settings written back, the cache tree copied into the working tree with its dirty kinds and the
// definition applied to the module; Cancel throws the cache tree away. Every step that fails keeps the dialog
// open (m_bOKRefused) and lets the drive model commit composite changes again.
#include "PVComponents/ErrorTexts.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "definition/InsertTexts.h"
#include "definition/ModDefIds.h"
#include "host/ModuleData.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

// Numbers of the three questions AskToApplyChanges picks from; ChangeTexts gives the lines that go
// with the question.
constexpr UINT kQuestionDefinitionOnly = 104, kQuestionDefinitionAndDrive = 113, kQuestionDriveOnly = 114;
// A null BSTR becomes an empty string, so CacheMatchesWorking treats null and empty texts as
// equal.
CString TextOf(const CComBSTR& text) { return text.m_str != nullptr ? CString(text.m_str) : CString(); }

// The ports of a drive module: the drive's own (0) and its peripherals' or drive slots'.
constexpr int kModelPorts = 15;

// The port of the device whose values hold the datalinks (the drive's own for their words, its communication
// module for their enables) when the project's working tree holds only its defaults there; -1 when neither does.
// A flag that cannot be read counts as defaults.
int DatalinkPortHoldingDefaults(IDriveModule* model) {
  // -1 stands for no communication module port; the loop below skips any negative port.
  int commPort = -1;
  const HRESULT commHr =
      model->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0, &commPort);
  // The out value of a failed call is not relied on; without a port only the drive's own port 0 is
  // examined.
  if (FAILED(commHr)) commPort = -1;
  // Port 0 comes first, so when both devices hold defaults, 0 is the port the refusal message
  // names.
  for (const int port : {0, commPort}) {
    if (port < 0) continue;
    LONG defaultsOnly = 0;
    const HRESULT hr = model->GetModuleAttributeFlag(drive_module::kModuleWorking,
                                                     drive_module::kFlagPortHoldsDefaultsOnly, port, 0, &defaultsOnly);
    if (FAILED(hr) || defaultsOnly != 0) return port;
  }
  return -1;
}

}  // namespace

// ---- what changed ----------------------------------------------------------------------------------------------

BOOL CBaseDriveModDefDlg::ReadTreeAttributes(const WCHAR* method, int attribute, int* working, int* cache) {
  // trees and values are paired by index: the working tree fills working, the cache tree fills
  // cache. Keep both arrays in the same order.
  const int trees[] = {drive_module::kModuleWorking, drive_module::kModuleCache};
  int* values[] = {working, cache};
  for (int i = 0; i < 2; ++i) {
    // A missing model becomes E_POINTER and takes the same logged and explained path as a failed
    // read. The explanation uses m_csErrorSource, so callers set that first.
    const HRESULT hr = m_spIDriveModule != nullptr
                           ? m_spIDriveModule->GetModuleAttribute(trees[i], attribute, 0, values[i])
                           : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(method, 1), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", trees[i], attribute, Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return FALSE;
    }
  }
  return TRUE;
}

// Compares the revision of the two trees and only ever raises m_bRevisionChanged; equal revisions
// leave a flag set elsewhere as it is. With no cached schema instance there is nothing to compare
// and the result is TRUE.
BOOL CBaseDriveModDefDlg::UpdateRevisionChangeFlag() {
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateRevisionChangeFlag()";
  if (m_nCachedSchemaInstance == 0) return TRUE;
  int workingMajor = 0, cacheMajor = 0, workingMinor = 0, cacheMinor = 0;
  if (!ReadTreeAttributes(u"UpdateRevisionChangeFlag", drive_module::kAttrMajorRevision, &workingMajor, &cacheMajor) ||
      !ReadTreeAttributes(u"UpdateRevisionChangeFlag", drive_module::kAttrMinorRevision, &workingMinor, &cacheMinor))
    return FALSE;
  TRACE_DUMP(3, Tag(u"UpdateRevisionChangeFlag", 2), "Major - Tessar: %d Cache: %d Minor - Tessar: %d Cache: %d",
             workingMajor, cacheMajor, workingMinor, cacheMinor);
  // Either part is enough: working 5.1 against cache 5.2 raises the flag although the major
  // revisions agree.
  if (workingMajor != cacheMajor || workingMinor != cacheMinor) m_bRevisionChanged = 1;
  return TRUE;
}

// Works like UpdateRevisionChangeFlag, on the config code: it raises the flag on a difference,
// never clears it, and returns FALSE only when a tree could not be read.
BOOL CBaseDriveModDefDlg::UpdateConfigCodeChangeFlag() {
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateConfigCodeChangeFlag()";
  if (m_nCachedSchemaInstance == 0) return TRUE;
  int working = 0, cache = 0;
  if (!ReadTreeAttributes(u"UpdateConfigCodeChangeFlag", drive_module::kAttrConfigCode, &working, &cache)) return FALSE;
  TRACE_DUMP(3, Tag(u"UpdateConfigCodeChangeFlag", 2), "Config Code - Tessar: %d Cache: %d", working, cache);
  if (working != cache) m_bConfigCodeChanged = 1;
  return TRUE;
}

// This list decides whether OK asks, writes and saves for drive changes. A new change flag has to
// be added here, and in ChangeTexts if the user is to be told about it.
BOOL CBaseDriveModDefDlg::HasPendingDriveChanges() const {
  return m_bRevisionChanged || m_bConfigCodeChanged || m_bRatingCodeChanged || m_bDatatypesChanged ||
                 m_bEmbeddedIOChanged || m_bNetworkReferenceChanged || m_bNetworkStartChanged || m_bSyncedToDrive ||
                 m_bSafetyCardAdded || m_bPortMoved || m_bSafetyCardChanged || m_bSafetyCardKeyingChanged ||
                 m_bDatalinksChanged
             ? TRUE
             : FALSE;
}

BOOL CBaseDriveModDefDlg::IsAnyChangePending() const {
  // The conditional operator binds more loosely than ||, so the choice covers both calls and not
  // just the second.
  return HasModuleDefinitionChanges() || HasPendingDriveChanges() ? TRUE : FALSE;
}

CString CBaseDriveModDefDlg::ChangeTexts() {
  // Each line begins with a newline, so the text can follow other text directly; with nothing to
  // tell it stays empty.
  CString texts;
  auto add = [&](BOOL pending, UINT textId) {
    if (pending) texts += u"\n" + LoadResourceText(textId);
  };
  add(m_bRevisionChanged, moddef_ids::kStrRevisionChanges);
  // Config code and rating code share one text, so a change of both is told in a single line.
  add(m_bConfigCodeChanged || m_bRatingCodeChanged, moddef_ids::kStrCodeChanges);
  add(m_bDatatypesChanged, moddef_ids::kStrExchangedDataChanges);
  add(m_bEmbeddedIOChanged, moddef_ids::kStrExchangedDataChanges);
  // Datalink edits change the I/O the module exchanges: they are told as such, once.
  add(m_bDatalinksChanged && !m_bDatatypesChanged && !m_bEmbeddedIOChanged, moddef_ids::kStrExchangedDataChanges);
  add(m_bNetworkReferenceChanged, moddef_ids::kStrNetworkReferenceChanges);
  add(m_bNetworkStartChanged, moddef_ids::kStrNetworkStartChanges);
  add(m_bSyncedToDrive, moddef_ids::kStrReadFromDrive);
  add(m_bSafetyCardAdded, moddef_ids::kStrSafetyCardAdded);
  // Both notes belong to an added card: they appear only with m_bSafetyCardAdded, and an empty
  // note adds no blank line.
  for (const CString* line : {&m_csCardRevisionNotKept, &m_csCardPortNotKept})
    if (m_bSafetyCardAdded && !line->IsEmpty()) texts += u"\n" + *line;
  // A removed card is told as an added one is.
  add(RemovesModuleSafetyCard(), moddef_ids::kStrSafetyCardRemoved);
  add(m_bPortMoved, moddef_ids::kStrPeripheralMoves);
  add(m_bSafetyCardChanged, moddef_ids::kStrSafetyCardChanges);
  add(m_bSafetyCardKeyingChanged, moddef_ids::kStrSafetyCardKeyingChanges);
  return texts;
}

BOOL CBaseDriveModDefDlg::AskToApplyChanges() {
  // Picks the question by the kinds of change: definition only gives 104, definition and drive
  // 113, drive only 114. The callers make sure something is pending; with neither kind this would
  // fall to 114.
  const BOOL drive = HasPendingDriveChanges();
  const UINT question = !HasModuleDefinitionChanges() ? kQuestionDriveOnly
                        : drive                         ? kQuestionDefinitionAndDrive
                                                        : kQuestionDefinitionOnly;
  BOOL yes = FALSE;
  if (!AskYesNo(&yes, ChangeTexts(), question)) {
    // A question that could not be asked applies nothing.
    TRACE_DUMP(1, Tag(u"AskToApplyChanges", 1), "ERROR: the question %d could not be asked", static_cast<int>(question));
    return FALSE;
  }
  return yes;
}

// Having nothing pending counts as agreement and no question is shown. A no only marks the OK as
// refused; nothing has been written here that would need putting back.
BOOL CBaseDriveModDefDlg::ConfirmDriveChanges() {
  CWaitCursor wait;
  if (!IsAnyChangePending()) return TRUE;
  if (AskToApplyChanges()) return TRUE;
  m_bOKRefused = 1;
  return FALSE;
}

void CBaseDriveModDefDlg::SettleChanges() {
  // A multi-drive module has its cache tree with no drive in slot 0 as well.
  const BOOL hasCache = m_nCachedSchemaInstance != 0 || m_bIsMultiDrive;
  // The order of the tests matters for cost: CacheMatchesWorking can make over a hundred reads on
  // the model, so it runs only when there is a cache tree and some flag is raised.
  if (hasCache && HasPendingDriveChanges() && CacheMatchesWorking()) {
    m_bRevisionChanged = 0;
    m_bConfigCodeChanged = 0;
    m_bRatingCodeChanged = 0;
    // Goes back to its state at opening instead of 0, so data types that were already dirty then
    // still count as a change.
    m_bDatatypesChanged = m_bDatatypesDirtyAtOpen;
    m_bDatalinksChanged = 0;
    m_bEmbeddedIOChanged = 0;
    m_bPortMoved = 0;
    m_bSyncedToDrive = 0;
    m_bSafetyCardAdded = 0;
    m_bSafetyCardChanged = 0;
  }
  // Asked again after the resets above, so the base class gets the settled answer and not the one
  // from the start of the method.
  CModDefDlg::SettleChanges(HasPendingDriveChanges());
}

// Tells whether the cache tree came back to what the working tree holds, for instance after an
// edit was undone by hand. It compares the two rating attributes and four texts on each of the 15
// ports, up to 120 text reads, and stops at the first difference or failed read.
BOOL CBaseDriveModDefDlg::CacheMatchesWorking() {
  if (m_spIDriveModule == nullptr) return FALSE;
  // A failed read counts as a difference here, so the pending changes are kept when in doubt.
  for (int attribute : {drive_module::kAttrRatingCode, drive_module::kAttrRatingOptions}) {
    int working = 0, cache = 0;
    if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, attribute, 0, &working)) ||
        FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, attribute, 0, &cache)) ||
        working != cache)
      return FALSE;
  }
  // A text either tree cannot give leaves the question open: the changes stay.
  for (int port = 0; port < kModelPorts; ++port) {
    for (int text : {drive_module::kPortTextDefinition, drive_module::kPortTextConfigObject,
                     drive_module::kPortTextName, drive_module::kPortTextDescription}) {
      // Declared inside the loop so each read starts with an empty BSTR and the previous one is
      // freed.
      CComBSTR working, cache;
      const HRESULT workingRead =
          m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleWorking, port, text, &working);
      const HRESULT cacheRead = m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, port, text, &cache);
      if (FAILED(workingRead) || FAILED(cacheRead) || TextOf(working) != TextOf(cache)) return FALSE;
    }
  }
  return TRUE;
}

// ---- the trees -----------------------------------------------------------------------------------------------------

BOOL CBaseDriveModDefDlg::UpdateWorkingFromCache() {
  // Runs in three steps: marks on the cache tree, the copy into the working tree, then the dirty
  // kinds on the working tree. FALSE means the failure has already been explained to the user,
  // which is why OnOK refuses without explaining again.
  constexpr const WCHAR* kMethod = u"UpdateWorkingFromCache";
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateWorkingFromCache()";
  if (m_spIDriveModule == nullptr) {
    ShowErrorExplanation(m_csErrorSource);
    return FALSE;
  }
  int result = 0;
  // Sends one command and logs a failure. With mustSucceed false the failure ends there and the
  // lambda still returns true; with it true the user gets the explanation and the caller has to
  // stop.
  auto command = [&](int tree, int code, int data1, int data2, bool mustSucceed) {
    const HRESULT hr = m_spIDriveModule->DoCommand(tree, code, data1, data2, &result);
    if (SUCCEEDED(hr)) return true;
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to DoCommand(%d, %d): %08X", tree, code, Hex(hr));
    if (!mustSucceed) return true;
    ShowErrorExplanation(m_csErrorSource);
    return false;
  };
  // These marks are set on the cache tree, so they have to precede the commit that copies it.
  // Their failure is logged but does not stop the copy.
  if (m_bDatatypesChanged) command(drive_module::kModuleCache, drive_module::kCmdMarkHostConfigChanged, 1, 1, false);
  if (m_bDatalinksChanged)
    command(drive_module::kModuleCache, drive_module::kCmdMarkCommModuleConfigChanged, 1, 1, false);
  if (m_bEmbeddedIOChanged) command(drive_module::kModuleCache, drive_module::kCmdSetHostFlag, 1, 1, false);
  // From this commit on, the commands address the working tree.
  if (!command(drive_module::kModuleWorking, drive_module::kCmdCommitCacheToWorking, 0, 0, true)) return FALSE;
  // Only the families that choose a configuration id set one; 0 would replace the module's own.
  if (m_lSelectedConfigID != 0 && GetConfigID() != m_lSelectedConfigID) SetConfigID(m_lSelectedConfigID);
  if (!command(drive_module::kModuleWorking, drive_module::kCmdUpdateEnglishModelDef, 0, 0, true)) return FALSE;
  // The dirty kinds follow the copy, one command for each kind of change, and each must succeed
  // for OK to go on.
  if (HasModuleDefinitionChanges() &&
      !command(drive_module::kModuleWorking, drive_module::kCmdSetTypeDefinitionDirty, 1, 0, true))
    return FALSE;
  // Six kinds of change share the revision kind: moving a port, for example, sends
  // kCmdSetRevisionDirty although the revision itself is the same.
  if ((m_bRevisionChanged || m_bSyncedToDrive || m_bPortMoved || m_bSafetyCardChanged || m_bSafetyCardKeyingChanged ||
       m_bSafetyCardAdded) &&
      !command(drive_module::kModuleWorking, drive_module::kCmdSetRevisionDirty, 1, 0, true))
    return FALSE;
  // Only data type changes take this kind; datalink and embedded I/O changes were marked on the
  // cache tree before the copy.
  if (m_bDatatypesChanged && !command(drive_module::kModuleWorking, drive_module::kCmdSetIoConfigDirty, 1, 0, true))
    return FALSE;
  if ((m_bConfigCodeChanged || m_bRatingCodeChanged) &&
      !command(drive_module::kModuleWorking, drive_module::kCmdSetRatingDirty, 1, 0, true))
    return FALSE;
  return TRUE;
}

// Without a cached schema instance there is no cache to delete and the result is TRUE. A failure
// is logged and returned but not shown, and OnOK and OnCancel carry on regardless of it.
BOOL CBaseDriveModDefDlg::DeleteObjectCache() {
  if (m_nCachedSchemaInstance == 0) return TRUE;
  int result = 0;
  const HRESULT hr =
      m_spIDriveModule != nullptr
          ? m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdDeleteCache, 0, 0, &result)
          : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(u"DeleteObjectCache", 1), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kCmdDeleteCache, Hex(hr));
    return FALSE;
  }
  return TRUE;
}

// ---- OK and Cancel -------------------------------------------------------------------------------------------------

void CBaseDriveModDefDlg::RefuseOK(BOOL explain, const CString& moduleReason) {
  // OnOK ends each of its refusals here. explain is FALSE when the user already knows the reason:
  // they answered no, or a message has been shown.
  if (explain) {
    // The module's own words for what failed tell the user more than the operation's name.
    m_csErrorSource = moduleReason.IsEmpty() ? CString(u"CBaseDriveModDefDlg::OnOK()")
                                             : moduleReason + u"\n" + LoadResourceText(moddef_ids::kStrOKRefusedByModule);
    ShowErrorExplanation(m_csErrorSource);
  }
  // Does nothing when this OK has not reached the connection settings, because the record is then
  // still empty.
  RestoreConnectionSettings();
  m_bOKRefused = 1;
  // Counterpart of the FALSE set at the start of OnOK. The null test is needed because OnOK also
  // refuses when there is no model at all.
  if (m_spIDriveModule != nullptr) m_spIDriveModule->SetAllowCompositeModuleCommit(TRUE);
}

// Writes RPI and unicast to the connection after recording what they replace, so that
// RestoreConnectionSettings can undo the write if a later step refuses OK. FALSE leaves the
// explaining and the undoing to the caller's RefuseOK.
BOOL CBaseDriveModDefDlg::WriteConnectionSettings() {
  constexpr const WCHAR* kMethod = u"OnOK";
  // Only settings that were read earlier are written back; with neither read there is nothing to
  // do, which is a success.
  if (!m_bRPIRead && !m_bEtherNetUnicastRead) return TRUE;
  IModule* module = GetModule();
  if (module == nullptr) {
    TRACE_DUMP(1, Tag(kMethod, 14), "ERROR: Failed to create IConnection: %08X", Hex(E_POINTER));
    return FALSE;
  }
  CComPtr<IConnection> connection;
  // The configuration OK applies gives the connection; the host makes a new layout's connections only when it
  // applies the definition, and carries the settings over to them from connection 0.
  const LONG index = SettingsConnectionOfConfig(m_lConfigID);
  HRESULT hr = module->get_ConnectionInterface(index, &connection);
  // A call that succeeds but hands out no connection is treated as a failure, so the code below
  // can use the pointer without another test.
  if (SUCCEEDED(hr) && connection == nullptr) hr = E_POINTER;
  // Falls back to the connection the settings were read from. When both indexes are the same, a
  // second try would repeat the failed call, so it is skipped.
  if (FAILED(hr) && index != m_lSettingsConnectionRead) {
    // The smart pointer has to be empty before its address is passed as an out parameter again.
    connection.Release();
    hr = module->get_ConnectionInterface(m_lSettingsConnectionRead, &connection);
    if (SUCCEEDED(hr) && connection == nullptr) hr = E_POINTER;
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 14), "ERROR: Failed to create IConnection: %08X", Hex(hr));
    return FALSE;
  }
  ConnectionSettingsBefore before;
  before.connection = connection;
  // Each old value carries its own read flag, so a value that could not be read is never put back
  // as if it were real.
  before.rpiRead = SUCCEEDED(connection->get_RPI(&before.rpi)) ? TRUE : FALSE;
  CComPtr<IConnection3> before3;
  if (SUCCEEDED(connection->QueryInterface(IID_IConnection3, reinterpret_cast<void**>(&before3))) &&
      before3 != nullptr)
    before.unicastRead = SUCCEEDED(before3->get_EtherNetUnicast(&before.unicast)) ? TRUE : FALSE;
  // Stored before the first put: if put_RPI succeeds and put_EtherNetUnicast then fails, the
  // refusal can still restore the old RPI.
  m_connectionBeforeOK = before;
  if (m_bRPIRead) {
    hr = connection->put_RPI(m_lRPI);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 15), "ERROR: Failed call to put_RPI(): %08X", Hex(hr));
      return FALSE;
    }
  }
  if (m_bEtherNetUnicastRead) {
    CComPtr<IConnection3> connection3;
    hr = connection->QueryInterface(IID_IConnection3, reinterpret_cast<void**>(&connection3));
    // A successful query without an interface is turned into an error too, so connection3 is valid
    // for the put below.
    if (SUCCEEDED(hr) && connection3 == nullptr) hr = E_NOINTERFACE;
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 16), "ERROR: Failed to create IConnection3: %08X", Hex(hr));
      return FALSE;
    }
    hr = connection3->put_EtherNetUnicast(m_bEtherNetUnicast);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 17), "ERROR: Failed call to put_EtherNetUnicast(): %08X", Hex(hr));
      return FALSE;
    }
  }
  return TRUE;
}

void CBaseDriveModDefDlg::RestoreConnectionSettings() {
  // The record is taken over and cleared first, so a second call finds no connection and returns
  // without writing the old values twice.
  ConnectionSettingsBefore before = m_connectionBeforeOK;
  m_connectionBeforeOK = ConnectionSettingsBefore();
  if (before.connection == nullptr) return;
  // A value that cannot be put back is only logged: OK is already being refused and the remaining
  // setting is still tried.
  if (before.rpiRead && FAILED(before.connection->put_RPI(before.rpi)))
    TRACE_DUMP(1, Tag(u"OnOK", 18), "ERROR: the RPI %d could not be put back", static_cast<int>(before.rpi));
  CComPtr<IConnection3> connection3;
  // The tests run left to right and stop at the first failure, so the put is reached only with a
  // valid interface.
  if (before.unicastRead &&
      (FAILED(before.connection->QueryInterface(IID_IConnection3, reinterpret_cast<void**>(&connection3))) ||
       connection3 == nullptr || FAILED(connection3->put_EtherNetUnicast(before.unicast))))
    TRACE_DUMP(1, Tag(u"OnOK", 19), "%s", u"ERROR: the unicast setting could not be put back");
}

// Collects the change flags, settles them, asks once, then writes the connection settings, copies
// the trees, applies the definition and saves with the composite commit. The order keeps the steps
// that can refuse cheaply ahead of those that change the module. Each refusal goes through
// RefuseOK, which undoes the connection write.
void CBaseDriveModDefDlg::OnOK() {
  constexpr const WCHAR* kMethod = u"OnOK";
  // Holds m_bInOK at 1 for the whole method; the destructor clears it on every return path, so the
  // early returns need no cleanup of their own.
  struct InOK {
    BOOL& flag;
    explicit InOK(BOOL& f) : flag(f) { flag = 1; }
    ~InOK() { flag = 0; }
  } inOK(m_bInOK);
  m_csErrorSource = u"CBaseDriveModDefDlg::OnOK()";
  m_connectionBeforeOK = ConnectionSettingsBefore();  // only this OK's own write is ever put back
  if (m_spIDriveModule == nullptr) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: no IDriveModule");
    RefuseOK(TRUE);
    return;
  }
  // Composite commits stay off while OK works in several steps; RefuseOK allows them again if one
  // of them fails.
  m_spIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  {
    CWaitCursor wait;
    UpdateRevisionChangeFlag();
    UpdateConfigCodeChangeFlag();
    // Cleared before the network settings are looked at, so a flag left from an earlier refused OK
    // does not count again.
    m_bNetworkReferenceChanged = 0;
    m_bNetworkStartChanged = 0;
    // Called twice in an OK: with TRUE here, before the changes are counted and the question
    // asked, and with FALSE after the connection settings are written.
    ApplyNetworkSettings(TRUE);
    // Has to come after all flags are raised and before they are used: changes that cancelled out
    // are dropped here, so they neither trigger the datalink refusal nor appear in the question.
    SettleChanges();
  }
  // The dialog shows the defaults of a device whose stored data could not be read; the saves keep what the project
  // stores of it, so a datalink change would be lost, or half written with the other device's part of it.
  if (m_bDatalinksChanged) {
    const int port = DatalinkPortHoldingDefaults(m_spIDriveModule);
    if (port >= 0) {
      TRACE_DUMP(1, Tag(kMethod, 20), "ERROR: the device at port %d holds defaults: the datalink change is refused",
                 port);
      CString number;
      number.Format(u"%d", port);
      OwnedMessageBox(InsertTexts(LoadResourceText(moddef_ids::kStrDatalinksOfDefaultsRefused), {number}),
                      LoadResourceText(moddef_ids::kStrDatalinksOfDefaultsRefusedCaption), MB_ICONWARNING | MB_OK);
      // The message box has just given the reason, so RefuseOK is not to explain again.
      RefuseOK(FALSE);
      return;
    }
  }
  // Taken once and used for the rest of OK: the question, the connection write, the tree copy and
  // the final save all follow the same answer.
  const BOOL pending = IsAnyChangePending();
  if (pending && !AskToApplyChanges()) {
    RefuseOK(FALSE);
    return;
  }

  CWaitCursor wait;
  // The connection settings go first: when they cannot be written, OK is refused before the definition has
  // changed anything the module stores; an OK refused after them puts back what they replaced.
  if (pending && !WriteConnectionSettings()) {
    RefuseOK(TRUE);
    return;
  }
  ApplyNetworkSettings(FALSE);
  // A database created by this dialog is copied even when nothing is pending; the user is not
  // asked in that case.
  if (pending || m_bDatabaseCreated) {
    // The choices go into the cache tree before the copy, so that the copy carries them into the
    // working tree.
    WriteOKChoicesToCache();
    if (!UpdateWorkingFromCache()) {
      RefuseOK(FALSE);  // explained by the copy itself
      return;
    }
  } else if (!HasModuleDefinitionChanges() && !HasOtherChanges()) {
    // With nothing to apply, the cache tree is dropped without being copied.
    DeleteObjectCache();
  }
  int result = 0;
  // Sent only when the configuration differs from the original one; a failure is logged and OK
  // goes on.
  if (m_bIsFennick && m_lConfigID != m_lOriginalConfigID) {
    const HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleWorking,
                                                   drive_module::kCmdSetAxisAssignmentDirty, 1, 0, &result);
    if (FAILED(hr))
      TRACE_DUMP(1, Tag(kMethod, 7), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
                 drive_module::kCmdSetAxisAssignmentDirty, Hex(hr));
  }
  // The grid may have no window, hence the handle test before it is told about the change.
  if ((m_bRevisionChanged || m_bConfigCodeChanged || m_bRatingCodeChanged || m_bDatatypesChanged ||
       m_bEmbeddedIOChanged || m_bNetworkReferenceChanged || m_bNetworkStartChanged || m_bSyncedToDrive ||
       m_bPortMoved || m_bSafetyCardChanged) &&
      m_gridModDef.m_hWnd != nullptr)
    m_gridModDef.MarkDefinitionChanged();
  if (m_bRevisionChanged) {
    if (ITypeDefinition* definition = GetTypeDefinition()) definition->put_MajorRevision(m_nMajorRevision);
    if (m_gridModDef.m_hWnd != nullptr) m_gridModDef.RefreshValueCells();
  }
  // The keying choice is passed on for this one configuration only, and only for a card in a port
  // above 0, since port 0 is the drive's own.
  if (m_lConfigID == device_codes::kFormatLinksAndCard && m_nSafetyCardPort > 0 && m_bSafetyCardKeyingChanged)
    m_spIDriveModule->SetKeyingChoice(m_nSafetyCardPort, m_nSafetyCardKeyingID);
  if (HasModuleDefinitionChanges() || HasOtherChanges()) {
    const HRESULT hr = ApplyChanges();
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 11), "ERROR: Failed to call to ApplyChanges(): %08X", Hex(hr));
      // Takes the module's error description along, so the user reads that reason; if it is empty,
      // RefuseOK falls back to the operation's name.
      RefuseOK(TRUE, TakeThreadErrorDescription());
      return;
    }
  }
  // Nothing was pending, so there are no drive changes to save and m_bDriveChangesCommitted stays
  // as it was.
  if (!pending) return;
  const HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleWorking,
                                                 drive_module::kCmdSaveWithCompositeCommit, 0, 0, &result);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 13), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
               drive_module::kCmdSaveWithCompositeCommit, Hex(hr));
    RefuseOK(TRUE);
    return;
  }
  // Set only after the save has succeeded; IsDirty then reports the dialog as dirty on account of
  // the committed changes.
  m_bDriveChangesCommitted = 1;
}

BOOL CBaseDriveModDefDlg::IsDirty() {
  // As in IsAnyChangePending, the conditional covers the whole chain of ||. Committed drive
  // changes and an uncommitted import each make the dialog dirty even when the base class sees no
  // change.
  return CBaseModDefDlg::IsDirty() || m_bDriveChangesCommitted || m_bImportedUncommitted ? TRUE : FALSE;
}

void CBaseDriveModDefDlg::OnCancel() {
  CWaitCursor wait;
  // The cache tree holds the pending edits, so deleting it discards them; the working tree
  // receives them only through UpdateWorkingFromCache.
  DeleteObjectCache();
  if (m_bDatabaseCreated && m_spIDriveModule != nullptr) {
    int result = 0;
    // Only for a database this dialog created. The order of the list is the order of sending: the
    // tree update from the definitions first, then the English model definition, and the second is
    // not sent if the first fails.
    for (int command : {drive_module::kCmdUpdateTreeFromDefinitions, drive_module::kCmdUpdateEnglishModelDef}) {
      const HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleWorking, command, 0, 0, &result);
      if (FAILED(hr)) {
        TRACE_DUMP(1, Tag(u"OnCancel", 1), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
                   command, Hex(hr));
        return;
      }
    }
  }
  CBaseModDefDlg::OnCancel();
}
