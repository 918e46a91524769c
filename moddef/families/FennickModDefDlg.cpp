// The embedded-controller drive's definition dialog: construction, the grid, the display settings, the refresh
// of the I/O controls, the word layout of a configuration id, the configuration id and static-assembly number
// kept in step, the handlers and OK. The static-assembly links are in FennickSALinks*.cpp.
#include "families/FennickModDefDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/ModDefIds.h"
#include "families/FennickTrace.h"
#include "services/DriveModuleCodes.h"

// Keeps the configuration id of the type definition, the drive database's active static-assembly
// number and the two-column word grid in step. Handlers that may change the id or the data end in
// UpdateIOControls, which writes a changed id to the database and then rebuilds the choices, the
// cell lists and the shown links, in that order. After a database creation or a sync the id flows
// the other way, through UpdateConfigIDFromDBMgr. m_bConfigIDChanged marks an id still to be
// written, and m_bErrorState ends a refresh after its base part. OnOK checks and extracts the
// links before the base applies the definition.
IMPLEMENT_DYNAMIC(CFennickModDefDlg, CBaseDriveModDefDlg)

BEGIN_MESSAGE_MAP(CFennickModDefDlg, CBaseDriveModDefDlg)
  ON_CBN_SELCHANGE(moddef_ids::kCodeChoice, &CFennickModDefDlg::OnSelchangeCbConfigCode)
  ON_BN_CLICKED(moddef_ids::kSortByNameCheck, &CFennickModDefDlg::OnSortByName)
  ON_BN_CLICKED(moddef_ids::kEnglishTagsCheck, &CFennickModDefDlg::OnEnglishTagsShown)
// The revision list reports a chosen line with its selection change, as in every drive family.
  ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CFennickModDefDlg::OnDblclkLbRevisionList)
  ON_BN_CLICKED(moddef_ids::kCreateDatabaseButton, &CFennickModDefDlg::OnCreateDB)
  ON_BN_CLICKED(moddef_ids::kWebUpdateButton, &CFennickModDefDlg::OnWebUpdate)
  ON_WM_DESTROY()
  ON_BN_CLICKED(moddef_ids::kSyncButton, &CFennickModDefDlg::OnSync)
END_MESSAGE_MAP()

namespace {

// The row after the last word: the words of a direction end in row 21.
constexpr int kFnkRowAfterWords = CFennickModDefDlg::kWords + 1;

// A box that is missing or has no window counts as not checked.
BOOL FnkBoxChecked(CWnd* box) {
  return box != nullptr && box->m_hWnd != nullptr && ::SendMessageW(box->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void FnkSetBoxChecked(CWnd* box, BOOL checked) {
  if (box != nullptr && box->m_hWnd != nullptr)
    ::SendMessageW(box->m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The configuration id of a static-assembly number: the 105-109 column while the present id lies there, else
// the 100-104 column; 0 for a number no configuration has.
long FnkConfigIdOfNumber(long number, long presentId) {
  // The position gives the id: 19 stands third, so it yields 102, or 107 while the present id is
  // 105 to 109. A number serves one id in either column, so only the present id can decide between
  // the two.
  static constexpr long kNumbers[] = {16, 17, 19, 18, 32};
  const long base = presentId >= 105 && presentId <= 109 ? 105 : 100;
  for (long i = 0; i < 5; ++i)
    if (kNumbers[i] == number) return base + i;
  return 0;
}

}  // namespace

// The Loaded copies start at -1 so that they differ from 0, the value of a word without a link.
CFennickModDefDlg::CFennickModDefDlg(CWnd* parent) : CBaseDriveModDefDlg(kTemplateId, parent) {
  m_anInputSALinksLoaded.fill(-1);
  m_anOutputSALinksLoaded.fill(-1);
  m_nGridRowCount = kWords;
}

// The window must go while this class still exists: in the base destructor the message map would
// no longer be this one, and OnDestroy here would not run.
CFennickModDefDlg::~CFennickModDefDlg() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

// The name is shared state for the error display: a called method that sets its own name replaces
// the caller's.
void CFennickModDefDlg::SetOperation(const WCHAR* operation) {
  m_csErrorSource.Format(u"CFennickModDefDlg::%s()", operation);
}

BOOL CFennickModDefDlg::OnInitDialog() {
  if (!CBaseDriveModDefDlg::OnInitDialog()) {
    // Setting the error state first makes the refresh stop after the base's part, so neither the
    // grid nor the database is touched. FALSE does not close the dialog; in MFC it only says that
    // the focus was set.
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  if (CGXGridParam* param = m_gridModData.GetParam()) {
    // The read-only lock is lifted while the grid is resized and set again below.
    param->SetLockReadOnly(FALSE);
    m_gridModData.SetRowCount(static_cast<ROWCOL>(kWords));
    CRect client;
    m_gridModData.GetClientRect(&client);
    constexpr int kColumns = 2;
    const int width = client.Width();
    // Each column is one pixel narrower than its share and the last one takes the remainder: a
    // width of 301 gives 149 and then 150. The test keeps the computed width above zero.
    if (width / kColumns > 1) {
      m_gridModData.SetColWidth(1, kColumns, width / kColumns - 1);
      if (width % kColumns != 0) m_gridModData.SetColWidth(kColumns, kColumns, width / kColumns + width % kColumns - 1);
    }
    param->SetLockReadOnly(TRUE);
  }
  LoadDisplaySettings();
  // The links are cached before the refresh because the choice building reads the links of the
  // fixed words from that cache.
  if (!UpdateSAlinksCacheFromDBMgr(TRUE) || !UpdateIOControls()) {
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  return TRUE;
}

void CFennickModDefDlg::LoadDisplaySettings() {
  CWinApp* app = AfxGetApp();
  m_pSortByNameCheck = GetDlgItem(moddef_ids::kSortByNameCheck);
  if (app != nullptr) {
    m_bSortByName = app->GetProfileInt(u"Settings", u"SortByName", 1) != 0;
    // Writing the value straight back leaves an explicit entry in the profile even when the
    // default of 1 was used.
    app->WriteProfileInt(u"Settings", u"SortByName", m_bSortByName ? 1 : 0);
  }
  FnkSetBoxChecked(m_pSortByNameCheck, m_bSortByName);
  m_bSortByNumber = !m_bSortByName;
  m_pEnglishTagsCheck = GetDlgItem(moddef_ids::kEnglishTagsCheck);
  if (app != nullptr) {
    m_bEnglishTagsShown = app->GetProfileInt(u"Settings", u"EnglishTagsShown", 1) != 0;
    app->WriteProfileInt(u"Settings", u"EnglishTagsShown", m_bEnglishTagsShown ? 1 : 0);
  }
  FnkSetBoxChecked(m_pEnglishTagsCheck, m_bEnglishTagsShown);
  // A pointer to the cached instance, not its value, so that a later change of the instance is
  // seen through it.
  m_pnTagSchemaInstance = m_bEnglishTagsShown ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  // Until this is set, UpdateIOControls ends after the base's part, as the check boxes and sort
  // order are not yet known.
  m_bSettingsLoaded = 1;
}

// In the error state the note is left alone, so an explanation of the error is not overwritten.
void CFennickModDefDlg::ShowExplanationText(UINT text) {
  if (m_bErrorState) return;
  if (CWnd* icon = GetDlgItem(moddef_ids::kNoteIcon)) icon->ShowWindow(SW_SHOW);
  if (CWnd* explanation = GetDlgItem(moddef_ids::kNoteText)) {
    explanation->SetWindowText(LoadResourceText(text));
    explanation->ShowWindow(SW_SHOW);
  }
}

// An invalid revision or configuration code is no failure: it returns 1 and leaves the words as
// they are. A 0 means that the base or one of the steps failed.
BOOL CFennickModDefDlg::UpdateIOControls() {
  if (!CBaseDriveModDefDlg::UpdateIOControls()) return 0;
  if (!m_bSettingsLoaded || m_bErrorState) return 1;
  SetOperation(u"UpdateIOControls");
  m_bSortByNumber = !m_bSortByName;
  if (!m_bIsValidRevision || !m_bIsValidConfigCode) return 1;
  if (!IsKnownConfigID(m_lConfigID)) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Every configuration sets its own static assembly, whether its links are chosen or fixed: a configuration
  // whose links are fixed would otherwise keep the assembly of one chosen before it in the same opening.
  const bool configIdChanged = m_bConfigIDChanged != 0;
  if (configIdChanged && !AreLinksSelectable(m_lConfigID)) {
    // The flag is cleared before the write, so a later refresh writes the number again only after
    // another change of the id.
    m_bConfigIDChanged = 0;
    if (!UpdateDBMgrForConfigID()) return 0;
  }
  if (AreLinksSelectable(m_lConfigID)) {
    if (configIdChanged) {
      m_bConfigIDChanged = 0;
      if (!UpdateDBMgrForConfigID()) return 0;
      // The cached links belong to the previous configuration. They are cleared after the switch
      // and before the reload, so that no word carries an old parameter over.
      m_anInputSALinks.fill(0);
      m_anOutputSALinks.fill(0);
      if (!UpdateSAlinksCacheFromDBMgr(TRUE)) return 0;
      m_bSALinksLoaded = 1;
    }
    FnkSetBoxChecked(m_pSortByNameCheck, m_bSortByName);
    if (m_pSortByNameCheck != nullptr) m_pSortByNameCheck->ShowWindow(SW_SHOW);
    ShowExplanationText(fennick::kAssignedExplanation);
  } else {
    if (m_pSortByNameCheck != nullptr) m_pSortByNameCheck->ShowWindow(SW_HIDE);
    ShowExplanationText(fennick::kUnassignedExplanation);
  }
  // The order is fixed: the first call clears m_bChoicesLoaded, the second sets it once the cells
  // have their lists, and the third refuses to show links without it. A failure skips the
  // remaining steps.
  int result = UpdateSAlinksCacheAndChoicesCacheFromDBMgr();
  if (result) result = UpdateSAlinksChoicesControlsFromCache();
  if (result) result = UpdateSAlinksControlsFromCache();
  return result;
}

// Reads the word counts of a configuration and derives the first REAL and INTEGER row of both
// directions. The row fields are valid for use only after a return of 1, since a failure can leave
// some of them already changed.
int CFennickModDefDlg::GetIOMemberData(long configId) {
  constexpr const WCHAR* kMethod = u"GetIOMemberData";
  SetOperation(kMethod);
  struct Count {
    int attribute;
    int* value;
  };
  // The order matters: the REAL counts build on the rows set by the member counts, and the INTEGER
  // counts are checked against the rows set by the REAL counts.
  const Count counts[] = {{drive_module::kAttrAssemblyInputMembers, &m_nInputFixedWords},
                          {drive_module::kAttrAssemblyOutputMembers, &m_nOutputFixedWords},
                          {drive_module::kAttrAssemblyInputReals, &m_nInputRealWords},
                          {drive_module::kAttrAssemblyOutputReals, &m_nOutputRealWords},
                          {drive_module::kAttrAssemblyInputDints, &m_nInputIntegerWords},
                          {drive_module::kAttrAssemblyOutputDints, &m_nOutputIntegerWords}};
  for (int step = 0; step < 6; ++step) {
    const Count& count = counts[step];
    int value = 0;
    HRESULT hr = m_spIDriveModule != nullptr
                     ? m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, count.attribute,
                                                            static_cast<int>(configId), &value)
                     : E_POINTER;
    if (SUCCEEDED(hr)) {
      *count.value = value;
      switch (count.attribute) {
        case drive_module::kAttrAssemblyInputMembers: m_nFirstRealInputRow = value + 1; break;
        case drive_module::kAttrAssemblyOutputMembers: m_nFirstRealOutputRow = value + 1; break;
        case drive_module::kAttrAssemblyInputReals: m_nFirstIntegerInputRow = m_nFirstRealInputRow + value; break;
        case drive_module::kAttrAssemblyOutputReals: m_nFirstIntegerOutputRow = m_nFirstRealOutputRow + value; break;
        case drive_module::kAttrAssemblyInputDints:
          // The three groups must fill the 21 words exactly. With 5 fixed, 8 REAL and 8 INTEGER
          // words the REAL rows start at 6 and the INTEGER rows at 14, and 14 + 8 gives the
          // required 22.
          if (m_nFirstIntegerInputRow + value != kFnkRowAfterWords || value < 0) hr = E_FAIL;
          break;
        default:
          if (m_nFirstIntegerOutputRow + value != kFnkRowAfterWords || value < 0) hr = E_FAIL;
          break;
      }
    }
    if (FAILED(hr)) {
      TRACE_DUMP(1, fennick::Tag(kMethod, step + 1), "ERROR: Call to GetModuleAttribute(%d, %d, %d): %08X",
                 drive_module::kModuleCache, count.attribute, static_cast<int>(configId), fennick::Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
  }
  return 1;
}

// Refreshes m_lConfigID from the type definition, maps it to its static-assembly number and makes
// that number active in the database.
int CFennickModDefDlg::UpdateDBMgrForConfigID() {
  constexpr const WCHAR* kMethod = u"UpdateDBMgrForConfigID";
  SetOperation(kMethod);
  GetConfigID();
  TRACE_DUMP(3, fennick::Tag(kMethod, 2), "m_lConfigID: %ld", static_cast<LONG>(m_lConfigID));
  int number = 0;
  // Ids 100 to 109 map to the letters d to m, so 103 becomes g. The range test comes first, so no
  // other id reaches the letter conversion.
  if (!IsKnownConfigID(m_lConfigID) ||
      !MapStaticAssemblyCode(static_cast<WCHAR>(u'd' + (m_lConfigID - 100)), number)) {
    TRACE_DUMP(1, fennick::Tag(kMethod, 3), "ERROR: Mapping ConfigID(%d) to SA number.", static_cast<int>(m_lConfigID));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                         ? m_pIQXDrivePeerCommunication01->SetActiveSANumber(m_nCachedSchemaInstance, number)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, fennick::Tag(kMethod, 4), "ERROR: calling SetActiveSANumber: %08X ", fennick::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Set only after the write succeeded; the failure paths above leave it unchanged.
  m_bEmbeddedIOChanged = 1;
  return 1;
}

// The reverse of UpdateDBMgrForConfigID: the active number read from the database decides the id.
int CFennickModDefDlg::UpdateConfigIDFromDBMgr() {
  constexpr const WCHAR* kMethod = u"UpdateConfigIDFromDBMgr";
  SetOperation(kMethod);
  LONG number = 0;
  const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                         ? m_pIQXDrivePeerCommunication01->GetActiveSANumber(m_nCachedSchemaInstance, &number)
                         : E_POINTER;
  if (FAILED(hr)) {
    // The text names the write, as the drive's other readers of this number do.
    TRACE_DUMP(1, fennick::Tag(kMethod, 1), "ERROR: calling SetActiveSANumber: %08X ", fennick::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  const long id = FnkConfigIdOfNumber(number, m_lConfigID);
  if (id == 0) {
    // A number no configuration has keeps the present id: writing 0 would leave the type definition without a
    // configuration.
    TRACE_DUMP(1, fennick::Tag(kMethod, 2), "ERROR: Mapping SA number(%d) to ConfigID.", static_cast<int>(number));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // The member is set before the type definition, and m_bConfigIDChanged is not raised here,
  // because the database already holds this number.
  m_lConfigID = id;
  SetConfigID(id);
  return 1;
}

// The module state is switched so that MFC finds this module's resources when the call comes from
// outside. A base result other than S_OK, S_FALSE included, is passed on without a refresh.
HRESULT CFennickModDefDlg::OnMajorRevChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HRESULT hr = CBaseDriveModDefDlg::OnMajorRevChange();
  if (hr != S_OK) return hr;
  return UpdateIOControls() ? S_OK : E_FAIL;
}

HRESULT CFennickModDefDlg::OnMinorRevChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HRESULT hr = CBaseDriveModDefDlg::OnMinorRevChange();
  if (hr != S_OK) return hr;
  return UpdateIOControls() ? S_OK : E_FAIL;
}

HRESULT CFennickModDefDlg::OnFieldChange(int field) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The base call may replace m_lConfigID, so the old id is kept to tell a real change of
  // configuration from other field changes.
  const long before = m_lConfigID;
  const HRESULT hr = CBaseDriveModDefDlg::OnFieldChange(field);
  if (FAILED(hr) || m_lConfigID == before) return hr;
  m_bConfigIDChanged = 1;
  return UpdateIOControls() ? hr : E_FAIL;
}

void CFennickModDefDlg::OnSelchangeCbConfigCode() {
  CBaseDriveModDefDlg::OnSelchangeCbConfigCode();
  UpdateIOControls();
}

void CFennickModDefDlg::OnDblclkLbRevisionList() {
  CBaseDriveModDefDlg::OnDblclkLbRevisionList();
  // Links and layout are reloaded here because the refresh returns early, before reading them,
  // while the revision or code is invalid.
  UpdateSAlinksCacheFromDBMgr(TRUE);
  GetConfigID();
  GetIOMemberData(m_lConfigID);
  UpdateIOControls();
}

void CFennickModDefDlg::OnCreateDB() {
  CBaseDriveModDefDlg::OnCreateDB();
  if (!m_bDatabaseCreated) return;
  // The id must come from the new database before the links and cells are rebuilt, as it selects
  // their layout.
  UpdateConfigIDFromDBMgr();
  UpdateSAlinksCacheFromDBMgr(TRUE);
  UpdateSAlinksChoicesControlsFromCache();
  m_gridModDef.UpdateCells();
  UpdateIOControls();
}

void CFennickModDefDlg::OnWebUpdate() {
  int declined = 0;
  OfferWebUpdate(&declined);
}

void CFennickModDefDlg::OnSync() {
  // With a schema instance present, the user's links are extracted before the sync, and a failure
  // there cancels it.
  if (m_nCachedSchemaInstance >= 1 && !ExtractSALinksFromDialog()) return;
  CBaseDriveModDefDlg::OnSync();
  UpdateConfigIDFromDBMgr();
  // The Loaded copies stay as they were, so that OK writes what the sync brought.
  UpdateSAlinksCacheFromDBMgr(FALSE);
  UpdateSAlinksChoicesControlsFromCache();
  m_gridModDef.UpdateCells();
  UpdateIOControls();
}

void CFennickModDefDlg::OnSortByName() {
  const BOOL checked = FnkBoxChecked(m_pSortByNameCheck);
  // Set before the early return, so that the index into the choice maps agrees with the box in
  // either case.
  m_bSortByNumber = !checked;
  if (checked == m_bSortByName) return;
  m_bSortByName = checked;
  // The maps hold both orders, so a new sort needs only new lists and texts, with no database
  // read.
  if (UpdateSAlinksChoicesControlsFromCache()) UpdateSAlinksControlsFromCache();
}

void CFennickModDefDlg::OnEnglishTagsShown() {
  const BOOL checked = FnkBoxChecked(m_pEnglishTagsCheck);
  if (checked == m_bEnglishTagsShown) return;
  m_bEnglishTagsShown = checked;
  // Redirected before the refresh, so that anything reading through the pointer during it uses the
  // new language.
  m_pnTagSchemaInstance = checked ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  if (UpdateSAlinksCacheAndChoicesCacheFromDBMgr() && UpdateSAlinksChoicesControlsFromCache())
    UpdateSAlinksControlsFromCache();
}

void CFennickModDefDlg::OnDestroy() {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(u"Settings", u"SortByName", m_bSortByName ? 1 : 0);
  CBaseDriveModDefDlg::OnDestroy();
}

// Grid rows and columns count from 1, the cache from 0: row 3, column 2 becomes output word 2. A
// refused cell leaves the caption unmarked.
BOOL CFennickModDefDlg::OnParameterChange(long row, long column, int*, int) {
  if (!UpdateSAlinkCacheFromCell(column == 1 ? 0 : 1, static_cast<int>(row - 1))) return 0;
  MarkCaptionModified();
  return 1;
}

void CFennickModDefDlg::OnOK() {
  constexpr const WCHAR* kMethod = u"OnOK";
  // Raised for the whole of OK; every way out below lowers it again.
  m_bInOK = 1;
  // Without a schema instance or drive database there are no links to check or write, so only the
  // definition's own changes are settled and applied.
  if (m_nCachedSchemaInstance < 1 || !m_bDriveDBAvailable) {
    SettleChanges();
    if (HasModuleDefinitionChanges() || HasOtherChanges()) {
      m_bOKRefused = 0;
      CBaseDriveModDefDlg::OnOK();
      m_bInOK = 0;
      if (!m_bOKRefused) EndDialog(IDOK);
    } else {
      m_bInOK = 0;
      EndOKFoundNoDevice();
    }
    return;
  }
  GetConfigID();
  TRACE_DUMP(3, fennick::Tag(kMethod, 4), "m_lConfigID: %ld", static_cast<LONG>(m_lConfigID));
  const bool selectable = AreLinksSelectable(m_lConfigID);
  BOOL duplicate = 0;
  // A failed check and a found duplicate both keep the dialog open, before anything is written or
  // applied.
  if (!CheckDuplicateSAlinks(&duplicate) || duplicate) {
    m_bInOK = 0;
    return;
  }
  // Ids 105 to 109 have no links to choose, so they skip the extraction and go straight to the
  // base.
  if (m_bIsValidRevision && selectable && !ExtractSALinksFromDialog()) {
    m_bInOK = 0;
    return;
  }
  // The base's OnOK returns nothing, so its refusal is read from this flag, which must be cleared
  // beforehand or an earlier refusal would still count.
  m_bOKRefused = 0;
  CBaseDriveModDefDlg::OnOK();
  if (m_bOKRefused) {
    m_bInOK = 0;
    return;
  }
  m_bInOK = 0;
  EndDialog(IDOK);
}
