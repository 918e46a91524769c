// The commands every drive definition dialog shares: creating the drive's databases from the drive online, the
// firmware web-update offer, a revision chosen in the revision list, the synchronisation with the drive, the
// drive file import command, and the labels' refresh when the modal loop goes idle. Each handler moves the cache
// tree first, then rebuilds the choices that depend on it in one order.
#include <string>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "definition/ModDefIds.h"
#include "kpl/fs/shell.h"
#include "services/DriveModuleCodes.h"

namespace {

constexpr UINT kWebUpdateText = 148, kWebUpdateCaption = 149, kCreateDatabaseText = 146, kCreateDatabaseCaption = 147;
constexpr UINT kDatabaseAlreadyThere = 303, kDatabaseCreated = 304, kDatabaseNotCreated = 305;
constexpr UINT kSyncedText = 120, kSyncCaption = 158;
// The maker's firmware web-update page: one fixed address, never one read from the registry, a project or a
// server, so that nothing outside the plug-in chooses what the browser opens.
constexpr const WCHAR* kFirmwareWebUpdateAddress = u"https://www.example.com/drive-firmware-updates/";

// Builds the trace prefix from method and step: OnSync with step 1 gives "
// --CBaseDriveModDefDlg::OnSync 01".
CString CommandTag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CBaseDriveModDefDlg::%s %02d", method, step);
  return tag;
}
// HRESULT is signed, while %08X expects an unsigned value; E_POINTER comes out as 80004003.
unsigned CommandHex(HRESULT hr) { return static_cast<unsigned>(hr); }

// "7.1": the major before the first '.', the minor after it, each read as a decimal number.
void SplitRevisionText(const CString& text, int* major, int* minor) {
  // Only the first point splits the text: in "12.3" it is at index 2, so Left(2) gives 12 and
  // Mid(3) gives 3. A text without a point, such as "7", is major 7 and minor 0. _wtoi gives 0
  // where it finds no digits.
  const int point = text.Find(u'.');
  if (point < 0) {
    *major = _wtoi(text.GetString());
    *minor = 0;
    return;
  }
  *major = _wtoi(text.Left(point).GetString());
  *minor = _wtoi(text.Mid(point + 1).GetString());
}

}  // namespace

// Returns TRUE on both paths, so *declined is what tells a refusal from an accepted offer. No is
// the default button, so a hasty Enter does not open the browser.
BOOL CBaseDriveModDefDlg::OfferWebUpdate(int* declined) {
  const int answer = OwnedMessageBox(LoadResourceText(kWebUpdateText), LoadResourceText(kWebUpdateCaption),
                                     MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2);
  if (answer != IDYES) {
    if (declined != nullptr) *declined = 1;
    return TRUE;
  }
  if (declined != nullptr) *declined = 0;
  ShellExecuteW(m_hWnd, u"open", kFirmwareWebUpdateAddress, nullptr, nullptr, SW_SHOWNORMAL);
  return TRUE;
}

// *declined has to be read before the return value. With 1 nothing was attempted, either because a
// tree exists already or because the user said no, and TRUE is returned. With 0 the creation was
// accepted, and the return value tells whether it took place.
BOOL CBaseDriveModDefDlg::CreateDatabaseFromDrive(int* declined) {
  constexpr const WCHAR* kMethod = u"CreateDatabaseFromDrive";
  // A drive whose tree the dialog could build is one the database holds: there is nothing to ask.
  if (m_nCachedSchemaInstance > 0) {
    OwnedMessageBox(LoadResourceText(kDatabaseAlreadyThere), LoadResourceText(kCreateDatabaseCaption),
                    MB_ICONINFORMATION | MB_OK);
    if (declined != nullptr) *declined = 1;
    return TRUE;
  }
  const int answer = OwnedMessageBox(LoadResourceText(kCreateDatabaseText), LoadResourceText(kCreateDatabaseCaption),
                                     MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2);
  if (answer != IDYES) {
    if (declined != nullptr) *declined = 1;
    return TRUE;
  }
  if (declined != nullptr) *declined = 0;
  CWaitCursor wait;
  // Both interfaces are needed: the module tells the server's locale, and the database manager
  // does the creating.
  if (m_spIDriveModule == nullptr || m_pIQXDriveDBManager == nullptr) {
    TRACE_DUMP(1, CommandTag(kMethod, 1), "ERROR: creating CreateDBFromDriveHWND: %08X ", CommandHex(E_POINTER));
    return FALSE;
  }
  LONG locale = 0;
  // A failure here is only traced, and the creation goes on with what the locale variable holds, 0
  // unless the call wrote to it.
  HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleNone, drive_module::kCmdServerLocale, -1, -1, &locale);
  if (FAILED(hr))
    TRACE_DUMP(1, CommandTag(kMethod, 1), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleNone,
               drive_module::kCmdServerLocale, CommandHex(hr));
  int languageIndex = -1;
  LcidToLanguageIndex(static_cast<LCID>(locale), languageIndex);
  CString languages;
  // The list names index 0 first and then the index of the server's language; an index of 3 gives
  // "0,3".
  languages.Format(u"0,%d", languageIndex);
  CWnd* mainWindow = AfxGetMainWnd();
  // Without a main window the owner is null. The handle travels as a LONG, which is enough because
  // Windows handles carry only 32 significant bits.
  const HWND owner = mainWindow != nullptr ? mainWindow->m_hWnd : nullptr;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveDBManager->CreateDBFromDriveHWND(CComBSTR(u""), CComBSTR(u""), CComBSTR(languages.GetString()),
                                                       CComBSTR(u""), 1, 1,
                                                       static_cast<LONG>(reinterpret_cast<intptr_t>(owner)));
  });
  // FAILED lets S_FALSE through, so that case still reactivates the main window and is told apart
  // from S_OK only in the return statement.
  if (FAILED(hr)) {
    TRACE_DUMP(1, CommandTag(kMethod, 2), "ERROR: creating CreateDBFromDriveHWND: %08X ", CommandHex(hr));
    return FALSE;
  }
  if (owner != nullptr) ::SetActiveWindow(owner);
  // S_FALSE: the server declined or the user cancelled there; nothing was created.
  return hr == S_OK ? TRUE : FALSE;
}

// The grid is open for use only with a valid configuration code and no lock from the parent.
// Handlers call this after LoadCodeChoice, because filling the choice can itself select a code and
// reload the attributes.
void CBaseDriveModDefDlg::EnableFieldGridByState() {
  EnableFieldGrid(m_bIsValidConfigCode && !m_bParentLocksDefinition ? TRUE : FALSE);
}

// Both loaders fill the same control and may run OnSelchangeCbConfigCode, so the cache and the
// attributes can differ after this call from what they were before it. Both also leave the choice
// empty while m_bIsValidRevision is 0.
BOOL CBaseDriveModDefDlg::LoadCodeChoice() {
  return m_bUsesRatingCode ? LoadRatingCodeSelectionComboBox() : LoadConfigCodeSelectionComboBox();
}

// The three steps run from left to right and stop at the first failure, leaving the grid and the
// explanation as they were. The code choice comes last because its request uses the revision and
// the cached instance.
BOOL CBaseDriveModDefDlg::RebuildFromCache() {
  if (!LoadDeviceAttributes(drive_module::kModuleCache) || !InitializeRevisionControls() || !LoadCodeChoice())
    return FALSE;
  EnableFieldGridByState();
  return UpdateExplanation();
}

// Creates the database, reports the outcome, then brings the dialog up to date with whatever the
// model holds. Instances that are already known are kept; only the missing ones are read again.
void CBaseDriveModDefDlg::OnCreateDB() {
  constexpr const WCHAR* kMethod = u"OnCreateDB";
  int declined = 0;
  // A failed creation is traced where it failed; what the model has now is read either way, after the user was
  // told what became of the request.
  const BOOL created = CreateDatabaseFromDrive(&declined);
  // Nothing is reported in this case: the user either said no or has just been told that the
  // database is there.
  if (declined != 0) return;
  OwnedMessageBox(LoadResourceText(created ? kDatabaseCreated : kDatabaseNotCreated),
                  LoadResourceText(kCreateDatabaseCaption), MB_OK | (created ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
  CWaitCursor wait;
  if (m_spIDriveModule == nullptr) return;
  LONG ignored = 0;
  // The model is asked to rebuild its trees only while the drive's or the communication module's
  // instance is missing. The two commands run in the listed order, and the first failure ends the
  // handler before any instance is read.
  if (m_nCachedSchemaInstance == 0 || m_nCommModuleSchemaInstance < 1) {
    for (int command : {drive_module::kCmdUpdateTreeFromDefinitions, drive_module::kCmdUpdateEnglishModelDef}) {
      const HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, command, 0, 0, &ignored);
      if (FAILED(hr)) {
        TRACE_DUMP(1, CommandTag(kMethod, 2), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleCache,
                   command, CommandHex(hr));
        return;
      }
    }
  }
  // Writes straight into the member it is given. False means that the read failed and was traced,
  // and the callers then leave the handler.
  auto readInstance = [&](int tree, int* instance) {
    const HRESULT hr = m_spIDriveModule->GetModuleAttribute(tree, drive_module::kAttrDriveSchemaInstance, 0, instance);
    if (FAILED(hr))
      TRACE_DUMP(1, CommandTag(kMethod, 3), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree,
                 drive_module::kAttrDriveSchemaInstance, CommandHex(hr));
    return SUCCEEDED(hr);
  };
  if (m_nCachedSchemaInstance == 0) {
    if (!readInstance(drive_module::kModuleCache, &m_nCachedSchemaInstance)) return;
    // Set only when the instance goes from 0 to a positive number. It decides below between
    // rebuilding all choices and just reloading the revision list.
    if (m_nCachedSchemaInstance > 0) m_bDatabaseCreated = 1;
  }
  if (m_nCachedEnglishSchemaInstance == 0 &&
      !readInstance(drive_module::kModuleCacheEnglish, &m_nCachedEnglishSchemaInstance))
    return;
  if (m_nCommModuleSchemaInstance < 1 && !m_bIsFennick) {
    if (!ReadConnectedCommModule(kMethod)) return;
    UpdateIOControls();
  }
  if (m_bDatabaseCreated) {
    if (!RebuildFromCache()) TRACE_DUMP(1, CommandTag(kMethod, 12), "ERROR: rebuilding the choices failed");
  } else {
    // With no tree to build the choices from, the user gets the revision list to pick from.
    LoadRevisionList();
  }
}

// Puts the revision chosen in the list into the two revision choices, moves the cache to it, then
// reloads the attributes and rebuilds the code choice. Any failure on the way ends the handler,
// and then m_bRevisionChanged is not set.
void CBaseDriveModDefDlg::OnDblclkLbRevisionList() {
  constexpr const WCHAR* kMethod = u"OnDblclkLbRevisionList";
  CWaitCursor wait;
  // Copied before the cache moves, so that the end of the handler can tell which part of the
  // revision differs from the one loaded at the start.
  const int loadedMajor = m_nMajorRevision, loadedMinor = m_nMinorRevision;
  int major = loadedMajor, minor = loadedMinor;
  const HWND list = m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kRevisionList) : nullptr;
  const LRESULT selected = list != nullptr ? ::SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  // LB_ERR is negative, so without a selection the loaded revision is kept and the handler carries
  // on with it.
  if (selected >= 0) {
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length >= 0) {
      // One more character than the text, for the terminating null that LB_GETTEXT writes: "7.1"
      // has length 3 and gets a buffer of 4.
      std::u16string text(static_cast<size_t>(length) + 1, u'\0');
      const LRESULT copied =
          ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
      if (copied >= 0) {
        // Cuts the string to what was copied, and to the buffer less its terminator at most. With
        // a buffer of 4, a count of 3 gives 3 characters, and a count of 4 or more also gives 3.
        text.resize(static_cast<size_t>(copied) < text.size() ? static_cast<size_t>(copied) : text.size() - 1);
        SplitRevisionText(CString(text.c_str()), &major, &minor);
      }
    }
  }
  // The list decides the revision only while the instance in question is missing: the drive's own
  // for a single drive, the communication module's for a multi-drive.
  if (!m_bIsMultiDrive && m_nCachedSchemaInstance > 0) return;
  if (m_bIsMultiDrive && m_nCommModuleSchemaInstance > 0) return;
  CString majorList, minorList;
  // Each choice gets a list of a single entry, closed by a semicolon: revision 7.1 gives "7;" and
  // "1;".
  majorList.Format(u"%d;", major);
  minorList.Format(u"%d;", minor);
  if (!FillMajorRevisionChoice(majorList, major) || !FillMinorRevisionChoice(minorList, minor)) {
    TRACE_DUMP(1, CommandTag(kMethod, 1), "ERROR: Call to UpdateRevisionList failed.");
    ShowErrorExplanation(CString(u"CBaseDriveModDefDlg::OnDblclkLbRevisionList()"));
    return;
  }
  BOOL changed = 0;
  // The changed flag is not consulted here; the attributes are reloaded whether or not the cache
  // moved.
  if (!UpdateCacheForRevisionChange(&changed) || !LoadDeviceAttributes(drive_module::kModuleCache)) return;
  // Has to be set before LoadCodeChoice, since both loaders return at once with an empty choice
  // while the revision is not valid.
  m_bIsValidRevision = 1;
  if (!InitializeRevisionControls()) return;
  // Only the part that differs is committed: going from 7.1 to 7.3 commits the minor choice alone.
  if (major != loadedMajor) CommitMajorRevisionChoice();
  if (minor != loadedMinor) CommitMinorRevisionChoice();
  if (!LoadCodeChoice()) return;
  EnableFieldGridByState();
  SetConfigID(m_lConfigID);
  m_bRevisionChanged = 1;
}

// Runs the synchronisation, reads the instances again and rebuilds the dialog from the cache. Each
// way out must clear m_bSyncInProgress, so a new early return has to go through done().
void CBaseDriveModDefDlg::OnSync() {
  constexpr const WCHAR* kMethod = u"OnSync";
  CWaitCursor wait;
  m_bSyncInProgress = 1;
  m_btnSyncToDrive.SyncAndReport();
  // Kept for the message at the end. The |= that follows keeps an earlier change on record when a
  // later synchronisation finds nothing to do.
  const BOOL synced = m_btnSyncToDrive.WasSynced();
  // A synchronisation that found nothing to change leaves nothing to apply, to ask about or to tell the host.
  m_bSyncedToDrive |= synced && m_btnSyncToDrive.ChangedTheDefinition();
  if (m_spIDriveModule == nullptr) {
    m_bSyncInProgress = 0;
    return;
  }
  auto done = [this] { m_bSyncInProgress = 0; };
  // The model's trees may be different ones after the synchronisation, so both instance numbers
  // are read again before anything is loaded from them. The English one is read only if the first
  // read succeeded.
  HRESULT hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrDriveSchemaInstance,
                                                    0, &m_nCachedSchemaInstance);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish, drive_module::kAttrDriveSchemaInstance,
                                              0, &m_nCachedEnglishSchemaInstance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, CommandTag(kMethod, 1), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kAttrDriveSchemaInstance, CommandHex(hr));
    return done();
  }
  if (!m_bIsFennick && !ReadConnectedCommModule(kMethod)) return done();
  // These are the steps of RebuildFromCache in the same order, with the flag cleared on each
  // failure.
  if (!LoadDeviceAttributes(drive_module::kModuleCache) || !InitializeRevisionControls() || !LoadCodeChoice())
    return done();
  EnableFieldGridByState();
  if (!UpdateExplanation()) return done();
  SetConfigID(m_lConfigID);
  if (!m_bIsNewModule) MarkCaptionModified();
  // Cleared before the message box opens, because the box runs its own message loop and handlers
  // called from it would otherwise still see a synchronisation in progress.
  done();
  if (synced) OwnedMessageBox(LoadResourceText(kSyncedText), LoadResourceText(kSyncCaption), MB_OK);
}

// With a drive database at hand the choices are rebuilt from it; otherwise the model's last error
// is shown. When ImportIfNeeded returns false, the dialog is left as it is.
void CBaseDriveModDefDlg::OnImportDriveFile() {
  constexpr const WCHAR* kMethod = u"OnImportDriveFile";
  if (!ImportIfNeeded(CString())) return;
  // Records the error state and refreshes the controls but does not leave the handler, so the
  // remaining steps still run and several failures can be traced in one pass.
  auto failed = [this](int step, const WCHAR* what) {
    TRACE_DUMP(1, CommandTag(kMethod, step), "ERROR: %s failed", what);
    m_bErrorState = 1;
    UpdateIOControls();
  };
  if (m_bDriveDBAvailable) {
    if (!InitializeRevisionControls()) failed(1, u"InitializeRevisionControls()");
    // The code choice is filled only for a single drive with a valid revision.
    if (m_bIsValidRevision && !m_bIsMultiDrive && !LoadCodeChoice()) failed(2, u"loading the code choice");
    if (!UpdateDefaultTags()) failed(3, u"UpdateDefaultTags()");
  } else if (m_spIDriveModule != nullptr) {
    int error = 0;
    CComBSTR text;
    // Two reads in a row: the code of the last error, then the text belonging to that code. The
    // second is skipped when the first fails, and the text then stays empty.
    HRESULT hr =
        m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrLastErrorCode, 0, &error);
    if (SUCCEEDED(hr))
      hr = m_spIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextErrorText, error,
                                                    &text);
    if (FAILED(hr))
      TRACE_DUMP(1, CommandTag(kMethod, 4), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kAttrLastErrorCode, CommandHex(hr));
    m_csErrorSource = CString(text.m_str != nullptr ? static_cast<const WCHAR*>(text.m_str) : u"");
    ShowErrorExplanation(m_csErrorSource);
  }
  UpdateExplanation();
  // Can only switch the grid off. Unlike EnableFieldGridByState, it leaves a grid alone when the
  // conditions for editing are met.
  if (!m_bIsValidConfigCode || m_bParentLocksDefinition) EnableFieldGrid(FALSE);
}

LRESULT CBaseDriveModDefDlg::OnKickIdle(WPARAM idleCount, LPARAM) {
  if (idleCount != 0) return FALSE;
  m_lblRevision.UpdateFromLinkedControls();
  m_lblElectronicKeying.UpdateFromLinkedControls();
  return TRUE;
}
