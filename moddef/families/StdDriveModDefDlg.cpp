// The standard drive's definition dialog: construction, the grid layout, the display settings, the refresh of
// the I/O controls, the handlers and OK. The datalink data and cells are in StdDriveDatalinks*.cpp.
#include "families/StdDriveModDefDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/ModDefIds.h"
#include "families/CommModuleInstance.h"
#include "families/StdDriveTrace.h"

IMPLEMENT_DYNAMIC(CStdDriveModDefDlg, CBaseDriveModDefDlg)

BEGIN_MESSAGE_MAP(CStdDriveModDefDlg, CBaseDriveModDefDlg)
  ON_CBN_SELCHANGE(moddef_ids::kCodeChoice, &CStdDriveModDefDlg::OnSelchangeCbConfigCode)
  ON_BN_CLICKED(moddef_ids::kSortByNameCheck, &CStdDriveModDefDlg::OnSortByName)
  ON_BN_CLICKED(moddef_ids::kEnglishTagsCheck, &CStdDriveModDefDlg::OnEnglishTagsShown)
// The revision list reports a chosen line with its selection change, as in every drive family.
  ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CStdDriveModDefDlg::OnDblclkLbRevisionList)
  ON_WM_DESTROY()
  ON_BN_CLICKED(moddef_ids::kCreateDatabaseButton, &CStdDriveModDefDlg::OnCreateDB)
  ON_BN_CLICKED(moddef_ids::kWebUpdateButton, &CStdDriveModDefDlg::OnWebUpdate)
  ON_BN_CLICKED(moddef_ids::kSyncButton, &CStdDriveModDefDlg::OnSync)
END_MESSAGE_MAP()

namespace {

constexpr long kStdCommandStatusItem = 100;

// A missing control, or one without a window, reads as unchecked. The result is a plain 0 or 1,
// which OnSortByName and OnEnglishTagsShown need when they compare it with the stored setting.
BOOL StdBoxChecked(CWnd* box) {
  return box != nullptr && box->m_hWnd != nullptr && ::SendMessageW(box->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void StdSetBoxChecked(CWnd* box, BOOL checked) {
  if (box != nullptr && box->m_hWnd != nullptr)
    ::SendMessageW(box->m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

CStdDriveModDefDlg::CStdDriveModDefDlg(CWnd* parent) : CBaseDriveModDefDlg(kTemplateId, parent) {
  m_anInputDatalinksLoaded.fill(-1);
  m_anOutputDatalinksLoaded.fill(-1);
  // The grid's name column is the enable column, its value columns the input and output columns.
  m_nGridParkColumn = 2;
  m_nGridValueColumn = 3;
  m_nGridRowCount = 11;
}

// The window is destroyed here, while the object is still a CStdDriveModDefDlg, so that WM_DESTROY
// reaches OnDestroy and the settings are written. In a base destructor this class's message map
// would no longer be used.
CStdDriveModDefDlg::~CStdDriveModDefDlg() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

void CStdDriveModDefDlg::SetOperation(const WCHAR* operation) {
  m_csErrorSource.Format(u"CStdDriveModDefDlg::%s()", operation);
}

// Lays out the grid first, then loads settings, caches and controls in that order.
// UpdateIOControls skips its datalink part until LoadDisplaySettings has run, so a refresh before
// that point does the base's part alone. On a failure m_bErrorState is set before the refresh,
// which limits it in the same way.
BOOL CStdDriveModDefDlg::OnInitDialog() {
  if (!CBaseDriveModDefDlg::OnInitDialog()) {
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  if (CGXGridParam* param = m_gridModData.GetParam()) {
    param->SetLockReadOnly(FALSE);
    m_gridModData.SetRowCount(static_cast<ROWCOL>(std_drive::kLastWordRow));
    m_gridModData.SetColCount(3);
    CRect client;
    m_gridModData.GetClientRect(&client);
    const int width = client.Width();
    const int first = width / 7;
    // For a client width of 703 the first column gets 100 and the other two (703 - 100 - 3) / 2 -
    // 1 = 299 each, 698 in total, so the columns fit. In a very narrow client the results can
    // reach 0 or less, hence the tests before the widths are set.
    const int others = (width - first - 3) / 2 - 1;
    if (first > 0) m_gridModData.SetColWidth(1, 1, first);
    if (others > 0) m_gridModData.SetColWidth(2, 3, others);
    m_gridModData.SetCoveredCellsRowCol(2, 2, 3, 2);

    // The network reference box in cell (3,3).
    InitNetworkReferenceCell(3, 3, CGXStyle().SetBorders(gxBorderTop, CGXPen().SetColor(kGridButtonFace)));
    param->SetLockReadOnly(FALSE);
    m_gridModData.SetStyleRange(CGXRange(2, 3), CGXStyle().SetBorders(gxBorderBottom, CGXPen().SetColor(kGridButtonFace)));

    m_gridModData.SetCoveredCellsRowCol(1, 1, 3, 1);
    for (int k = 0; k < kDatalinks; ++k) {
      // Each datalink owns two rows whose enable cell is merged: k = 0 covers rows 4 and 5, k = 3
      // covers rows 10 and 11 and takes its label from string 8051 + 3 = 8054.
      const ROWCOL row = static_cast<ROWCOL>(std_drive::kFirstWordRow + 2 * k);
      m_gridModData.SetCoveredCellsRowCol(row, 1, row + 1, 1);
      m_gridModData.SetStyleRange(CGXRange(row, 1),
                                  CGXStyle().SetChoiceList(LoadResourceText(std_drive::kEnableLabelFirst + k)));
    }
    SetGridRangeReadOnly(CGXRange(4, 1, 11, 3));
    param->SetLockReadOnly(FALSE);
    m_gridModData.SetValueRange(CGXRange(0, 1), LoadResourceText(std_drive::kEnableColumnHeading));
    param->SetLockReadOnly(TRUE);
  }
  LoadDisplaySettings();
  UpdateDatalinkCountsFromConfigID();
  UpdateDatalinkEnablesCacheFromDBMgr();
  UpdateDataLinksCacheFromDBMgr(TRUE);
  if (!UpdateIOControls()) {
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  return TRUE;
}

void CStdDriveModDefDlg::LoadDisplaySettings() {
  m_pSortByNameCheck = GetDlgItem(moddef_ids::kSortByNameCheck);
  CWinApp* app = AfxGetApp();
  m_bSortByName = app != nullptr ? (app->GetProfileInt(u"Settings", u"SortByName", 1) != 0) : 1;
  StdSetBoxChecked(m_pSortByNameCheck, m_bSortByName);
  m_bSortByNumber = !m_bSortByName;
  m_pEnglishTagsCheck = GetDlgItem(moddef_ids::kEnglishTagsCheck);
  if (app != nullptr) {
    int shown = static_cast<int>(app->GetProfileInt(u"Settings", u"EnglishTagsShown", 1));
    m_bEnglishTagsShown = shown >= 1 ? 1 : 0;
    app->WriteProfileInt(u"Settings", u"EnglishTagsShown", m_bEnglishTagsShown);
  }
  StdSetBoxChecked(m_pEnglishTagsCheck, m_bEnglishTagsShown);
  // Points at the member instead of copying it, so a later change of the cached instance is seen
  // through the pointer. It has to be switched whenever m_bEnglishTagsShown changes.
  m_pnTagSchemaInstance = m_bEnglishTagsShown ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  m_bSettingsLoaded = 1;
}

// Returns 0 only when the base's refresh fails. Missing settings, the error state, an invalid
// revision or code and a missing port end it early with 1, and the results of the datalink updates
// at the end are not part of the return value.
BOOL CStdDriveModDefDlg::UpdateIOControls() {
  if (!CBaseDriveModDefDlg::UpdateIOControls()) return 0;
  if (!m_bSettingsLoaded || m_bErrorState) return 1;
  UpdateNetworkReferenceCell();
  SetOperation(u"UpdateIOControls");
  // The word cells are locked before the tests below, so an early return leaves them read-only
  // instead of in the state of the previous revision.
  SetGridRangeReadOnly(CGXRange(4, 1, 11, 3));
  if (!m_bIsValidRevision || !m_bIsValidConfigCode || !HasCommPort()) return 1;
  auto showExplanation = [this](UINT text) {
    if (CWnd* icon = GetDlgItem(moddef_ids::kNoteIcon)) icon->ShowWindow(SW_SHOW);
    if (CWnd* explanation = GetDlgItem(moddef_ids::kNoteText)) {
      explanation->SetWindowText(LoadResourceText(text));
      explanation->ShowWindow(SW_SHOW);
    }
  };
  if (m_nFixedDatalinkWords >= 0) {
    showExplanation(std_drive::kFixedExplanation);
    if (m_pSortByNameCheck != nullptr) m_pSortByNameCheck->ShowWindow(SW_HIDE);
  } else if (m_nSelectableDatalinkWords >= 0) {
    m_bSortByNumber = !m_bSortByName;
    StdSetBoxChecked(m_pSortByNameCheck, m_bSortByName);
    StdSetBoxChecked(m_pEnglishTagsCheck, m_bEnglishTagsShown);
    if (m_pSortByNameCheck != nullptr) m_pSortByNameCheck->ShowWindow(SW_SHOW);
    showExplanation(std_drive::kSelectableExplanation);
  }
  // The caches come first because the three control updates work from them. The drop-down lists
  // are filled before the words are shown, an order that OnSortByName and OnEnglishTagsShown keep
  // too.
  UpdateDatalinksCacheAndChoicesCacheFromDBMgr();
  UpdateDatalinksChoicesControlsFromCache();
  UpdateDatalinkControlsFromCache();
  UpdateDatalinkEnablesControlsFromCache();
  return 1;
}

HRESULT CStdDriveModDefDlg::OnMajorRevChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HRESULT hr = CBaseDriveModDefDlg::OnMajorRevChange();
  if (hr != S_OK) return hr;
  return UpdateIOControls() ? S_OK : E_FAIL;
}

HRESULT CStdDriveModDefDlg::OnMinorRevChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HRESULT hr = CBaseDriveModDefDlg::OnMinorRevChange();
  if (hr != S_OK) return hr;
  return UpdateIOControls() ? S_OK : E_FAIL;
}

HRESULT CStdDriveModDefDlg::OnFieldChange(int field) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HRESULT hr = CBaseDriveModDefDlg::OnFieldChange(field);
  if (FAILED(hr)) return hr;
  // The mode is worked out again before the refresh, because UpdateIOControls chooses its
  // explanation by it. An id that is not recognised yields E_FAIL although the base accepted the
  // field.
  if (!UpdateDatalinkCountsFromConfigID() || !UpdateIOControls()) return E_FAIL;
  return hr;
}

void CStdDriveModDefDlg::OnSelchangeCbConfigCode() {
  CBaseDriveModDefDlg::OnSelchangeCbConfigCode();
  UpdateIOControls();
}

void CStdDriveModDefDlg::OnDblclkLbRevisionList() {
  CBaseDriveModDefDlg::OnDblclkLbRevisionList();
  UpdateDatalinkCountsFromConfigID();
  UpdateDatalinkEnablesCacheFromDBMgr();
  UpdateDataLinksCacheFromDBMgr(TRUE);
  UpdateIOControls();
}

void CStdDriveModDefDlg::OnCreateDB() {
  CBaseDriveModDefDlg::OnCreateDB();
  if (!m_bDatabaseCreated) return;
  UpdateDatalinkCountsFromConfigID();
  UpdateDatalinkEnablesCacheFromDBMgr();
  UpdateDataLinksCacheFromDBMgr(TRUE);
  UpdateIOControls();
}

void CStdDriveModDefDlg::OnWebUpdate() {
  int declined = 0;
  OfferWebUpdate(&declined);
}

void CStdDriveModDefDlg::OnSync() {
  // Extraction runs before the sync because the caches are reread afterwards; if it is refused,
  // the base's sync does not start.
  if (m_bIsValidRevision && m_nSelectableDatalinkWords >= 0 && !ExtractDatalinksFromDialog()) return;
  CBaseDriveModDefDlg::OnSync();
  UpdateDatalinkCountsFromConfigID();
  UpdateDatalinkEnablesCacheFromDBMgr();
  UpdateDataLinksCacheFromDBMgr(TRUE);
  if (!UpdateIOControls()) {
    m_bErrorState = 1;
    UpdateIOControls();
  }
}

void CStdDriveModDefDlg::OnSortByName() {
  const BOOL checked = StdBoxChecked(m_pSortByNameCheck);
  m_bSortByNumber = !checked;
  if (checked == m_bSortByName) return;
  m_bSortByName = checked;
  if (UpdateDatalinksChoicesControlsFromCache()) UpdateDatalinkControlsFromCache();
}

void CStdDriveModDefDlg::OnEnglishTagsShown() {
  const BOOL checked = StdBoxChecked(m_pEnglishTagsCheck);
  if (checked == m_bEnglishTagsShown) return;
  m_bEnglishTagsShown = checked;
  m_pnTagSchemaInstance = checked ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  // The switch selects another schema instance, so unlike a new sort order it rereads the caches
  // before the cells are rebuilt. The default tags follow only when all three steps succeed.
  if (UpdateDatalinksCacheAndChoicesCacheFromDBMgr() && UpdateDatalinksChoicesControlsFromCache() &&
      UpdateDatalinkControlsFromCache())
    UpdateDefaultTags();
}

void CStdDriveModDefDlg::OnDestroy() {
  if (CWinApp* app = AfxGetApp()) {
    app->WriteProfileInt(u"Settings", u"SortByName", m_bSortByName ? 1 : 0);
    app->WriteProfileInt(u"Settings", u"EnglishTagsShown", m_bEnglishTagsShown ? 1 : 0);
  }
  CBaseDriveModDefDlg::OnDestroy();
}

BOOL CStdDriveModDefDlg::OnParameterChange(long row, long column, int* result, int) {
  // Mirroring writes into a second grid cell, and such a write can report a change of its own. The
  // flag turns that nested call away with 0; it must be cleared on the way out or later edits
  // would be ignored.
  if (m_bInParameterChange) return 0;
  m_bInParameterChange = 1;
  SetOperation(u"OnParameterChange");
  const long offset = row - std_drive::kFirstWordRow;
  if (offset >= 0 && offset < kWords && column >= std_drive::kInputColumn && column <= std_drive::kOutputColumn) {
    int mirrored = 0;
    // Only the first word of a datalink can drive the second. Row 6 in column 2 gives offset 2, so
    // column index 0 and datalink 1 are passed; row 7 gives offset 3 and skips this step.
    if (offset % 2 == 0)
      UpdateSecondDatalinkCacheAndControlFromFirstControl(static_cast<int>(column - 2), static_cast<int>(offset / 2),
                                                          &mirrored);
    if (result != nullptr) *result = mirrored;
    UpdateDatalinkCacheFromCell(static_cast<int>(column - 2), static_cast<int>(offset));
  }
  m_bInParameterChange = 0;
  MarkCaptionModified();
  return 1;
}

void CStdDriveModDefDlg::OnGridClickedButton(long row, long column, int) {
  if (column != std_drive::kEnableColumn) return;
  const long offset = row - std_drive::kFirstWordRow;
  if (offset < 0) return;
  // Both rows of a merged enable cell lead to the same datalink: rows 10 and 11 give offsets 6 and
  // 7, and both halve to 3.
  OnDatalinkEnableChanged(static_cast<int>(offset / 2));
  MarkCaptionModified();
}

// m_bInOK is cleared on every way out. The base signals a refusal through m_bOKRefused, so that
// flag is reset before the base call and tested after it; EndDialog follows only if it is still 0.
void CStdDriveModDefDlg::OnOK() {
  constexpr const WCHAR* kMethod = u"OnOK";
  m_bInOK = 1;
  if (m_nCachedSchemaInstance < 1 || !m_bDriveDBAvailable) {
    SettleChanges();
    if (!HasModuleDefinitionChanges() && !HasOtherChanges()) {
      m_bInOK = 0;
      EndOKFoundNoDevice();
      return;
    }
    m_bOKRefused = 0;
    CBaseDriveModDefDlg::OnOK();
    m_bInOK = 0;
    if (!m_bOKRefused) EndDialog(IDOK);
    return;
  }
  GetConfigID();
  TRACE_DUMP(3, std_drive::Tag(kMethod, 1), "m_lConfigID: %ld lType: %ld", static_cast<LONG>(m_lConfigID),
             static_cast<LONG>(m_lConfigID % 100));
  BOOL duplicate = 0;
  // A check that cannot be completed stops OK just like a duplicate. It runs before the
  // extraction, so a rejected set of words is not written.
  if (!CheckDuplicateDatalinks(&duplicate) || duplicate) {
    m_bInOK = 0;
    return;
  }
  if (m_bIsValidRevision && m_nSelectableDatalinkWords >= 0 && !ExtractDatalinksFromDialog()) {
    m_bInOK = 0;
    return;
  }
  m_bOKRefused = 0;
  CBaseDriveModDefDlg::OnOK();
  if (m_bOKRefused) {
    m_bInOK = 0;
    return;
  }
  m_bInOK = 0;
  EndDialog(IDOK);
}

void CStdDriveModDefDlg::WriteOKChoicesToCache() {
  if (m_nCachedSchemaInstance >= 1 && m_bDriveDBAvailable) SetCommandAndStatus();
}

int CStdDriveModDefDlg::CommModuleInstance(const WCHAR* method, int firstStep) {
  return ReadCacheCommModuleInstance(m_spIDriveModule, [method](int step) { return std_drive::Tag(method, step); },
                                     firstStep);
}

int CStdDriveModDefDlg::SetCommandAndStatus() {
  constexpr const WCHAR* kMethod = u"SetCommandAndStatus";
  const int instance = CommModuleInstance(kMethod, 1);
  if (instance <= 0) return 0;
  // A missing interface is traced with E_POINTER in the same form as a failed call, so both read
  // alike in the trace.
  if (m_pIQXDrivePeerCommunication01 == nullptr) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 7), "ERROR: calling SetDataLinkEnables: %08X ", std_drive::Hex(E_POINTER));
    return 0;
  }
  const HRESULT hr = m_pIQXDrivePeerCommunication01->SetDataLinkEnableItem(instance, kStdCommandStatusItem, 1);
  if (FAILED(hr)) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 7), "ERROR: calling SetDataLinkEnables: %08X ", std_drive::Hex(hr));
    return 0;
  }
  return 1;
}
