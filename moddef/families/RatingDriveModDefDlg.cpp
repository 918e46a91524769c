// The rating-coded dialogs' base: construction, opening, the handlers of the three rating choices and of the
// base's commands, the revision changes, OK in the composite-commit bracket and the command and status switch.
// The choices' contents and the rating derived from them are in RatingDriveSelections.cpp.
#include "families/RatingDriveModDefDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/ModDefIds.h"
#include "families/CommModuleInstance.h"
#include "families/RatingDriveTrace.h"

IMPLEMENT_DYNAMIC(CRatingDriveModDefDlg, CBaseDriveModDefDlg)

BEGIN_MESSAGE_MAP(CRatingDriveModDefDlg, CBaseDriveModDefDlg)
ON_CBN_SELCHANGE(moddef_ids::kCodeChoice, &CRatingDriveModDefDlg::OnSelchangeCbConfigCode)
ON_CBN_SELCHANGE(moddef_ids::kSpecialOptionsChoice, &CRatingDriveModDefDlg::OnSelchangeCbRatingOptions)
ON_CBN_SELCHANGE(moddef_ids::kDutyModeChoice, &CRatingDriveModDefDlg::OnSelchangeCbDutyMode)
// The revision list reports a chosen line with its selection change, as in every drive family.
ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CRatingDriveModDefDlg::OnDblclkLbRevisionList)
ON_WM_DESTROY()
ON_COMMAND(moddef_ids::kCreateDatabaseButton, &CRatingDriveModDefDlg::OnCreateDB)
ON_COMMAND(moddef_ids::kSyncButton, &CRatingDriveModDefDlg::OnSync)
END_MESSAGE_MAP()

namespace {

constexpr LONG kRatingParameterServerAttribute = 506, kRatingVirtualParameterServer = 3;
constexpr long kRatingCommandStatusItem = 100;

}  // namespace

CRatingDriveModDefDlg::CRatingDriveModDefDlg(CWnd* parent) : CBaseDriveModDefDlg(kTemplateId, parent) {
  m_bDatalinksChanged = 0;
  m_bUsesRatingCode = 1;
  // Without the parameter properties object the grid buttons that edit a parameter do nothing.
  const HRESULT hr = CoCreateInstance(CLSID_QXDriveParmProperties, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IQXDriveParmProperties, reinterpret_cast<void**>(&m_pIQXDriveParmProperties));
  // The dialog can be built without this object. The pointer is set to null so that later tests
  // and the destructor can rely on it.
  if (FAILED(hr)) {
    m_pIQXDriveParmProperties = nullptr;
    TRACE_DUMP(1, rating_drive::RatingTag(u"CRatingDriveModDefDlg", 1), "ERROR: creating IQXDriveParmProperties: %08X",
               rating_drive::Hex(hr));
  }
}

CRatingDriveModDefDlg::~CRatingDriveModDefDlg() {
  // The pointer is a plain one, so the reference obtained in the constructor has to be released by
  // hand.
  if (m_pIQXDriveParmProperties != nullptr) {
    m_pIQXDriveParmProperties->Release();
    m_pIQXDriveParmProperties = nullptr;
  }
}

bool CRatingDriveModDefDlg::FormatFixesDatalinks() const {
  // These two formats are ruled out by id, whatever their last two digits are.
  if (m_lConfigID == device_codes::kFormatLinksAndCard || m_lConfigID == device_codes::kFormatCardOnly) return false;
  // The last two digits decide: 1203 gives 3 and is fixed, 1207 gives 7 and is not. The remainder
  // of a negative id is zero or negative in C++, hence the lower bound.
  const long type = m_lConfigID % 100;
  return type >= 0 && type <= 4;
}

CGXStyle CRatingDriveModDefDlg::OfferingNothing(const WCHAR* value) {
  CGXStyle style;
  style.SetControl(GX_IDS_CTRL_STATIC).SetEnabled(FALSE).SetReadOnly(TRUE).SetInterior(kGridButtonFace).SetValue(value);
  return style;
}

void CRatingDriveModDefDlg::MarkDatalinksChanged() {
  m_bDatalinksChanged = 1;
  // The host rebuilds the connection's data types from the datalinks once it is told they changed.
  if (!FormatFixesDatalinks()) m_bDatatypesChanged = 1;
}

void CRatingDriveModDefDlg::InitRatingControls() {
  m_pEnglishTagsCheck = GetDlgItem(moddef_ids::kEnglishTagsCheck);
  if (CWinApp* app = AfxGetApp()) {
    // The setting defaults to 1 and is written back at once as 0 or 1, so any other stored number
    // is normalised. Without an application object the member keeps its value.
    const int shown = static_cast<int>(app->GetProfileInt(u"Settings", u"EnglishTagsShown", 1));
    m_bEnglishTagsShown = shown != 0 ? 1 : 0;
    app->WriteProfileInt(u"Settings", u"EnglishTagsShown", m_bEnglishTagsShown);
  }
  if (m_pEnglishTagsCheck != nullptr && m_pEnglishTagsCheck->m_hWnd != nullptr)
    ::SendMessageW(m_pEnglishTagsCheck->m_hWnd, BM_SETCHECK, m_bEnglishTagsShown ? BST_CHECKED : BST_UNCHECKED, 0);
  // Points at one of the two members instead of copying its value, so a schema instance loaded
  // later is seen through the pointer without setting it again.
  m_pnTagSchemaInstance = m_bEnglishTagsShown ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  m_bRatingControlsReady = 1;
}

BOOL CRatingDriveModDefDlg::ReadParameterServerKind(int instance, LONG* kind) {
  *kind = 0;
  if (m_pIQXDriveSchemaManager == nullptr) return FALSE;
  return SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttribute(instance, kRatingParameterServerAttribute, kind));
}

BOOL CRatingDriveModDefDlg::ReadVirtualParameterFlag(const WCHAR* method, int step) {
  // Having no communication module is no error: the flag stays as it is and the result is TRUE.
  // FALSE is kept for a module whose attribute cannot be read.
  if (m_nCommModuleSchemaInstance <= 0) return TRUE;
  LONG kind = 0;
  if (!ReadParameterServerKind(m_nCommModuleSchemaInstance, &kind)) {
    TRACE_DUMP(1, rating_drive::RatingTag(method, step), "ERROR: calling GetDeviceAttribute(%d, %d)",
               m_nCommModuleSchemaInstance, static_cast<int>(kRatingParameterServerAttribute));
    return FALSE;
  }
  m_bUsesVirtualParameters = kind == kRatingVirtualParameterServer ? 1 : 0;
  return TRUE;
}

BOOL CRatingDriveModDefDlg::OnInitDialog() {
  constexpr const WCHAR* kMethod = u"OnInitDialog";
  // Runs ahead of the base's OnInitDialog, so the tag setting and the schema instance pointer are
  // in place for whatever the base does while opening.
  InitRatingControls();
  CString text;
  // Both texts are first shown with an empty insertion, so that no unformatted placeholder is
  // visible before a rating is known.
  text.FormatMessage(LoadResourceText(rating_drive::kRatingTextFormat), u"");
  SetDlgItemText(moddef_ids::kRatingText, text);
  text.FormatMessage(LoadResourceText(rating_drive::kCatalogTextFormat), u"");
  SetDlgItemText(moddef_ids::kCatalogNumberText, text);
  if (!CBaseDriveModDefDlg::OnInitDialog()) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 1), "ERROR: failed OnInitDialog()");
    return FALSE;
  }
  // The list pointers are fetched before LoadSpecialOptionsList is called at the end, and the
  // virtual parameter flag is settled before it too.
  m_pDutyModeComboBox = GetDlgItem(moddef_ids::kDutyModeChoice);
  m_pSpecialOptionsComboBox = GetDlgItem(moddef_ids::kSpecialOptionsChoice);
  if (!ReadVirtualParameterFlag(kMethod, 2)) return FALSE;
  return LoadSpecialOptionsList();
}

// ---- handlers ----------------------------------------------------------------------------------------------------

void CRatingDriveModDefDlg::OnSelchangeCbConfigCode() {
  CWaitCursor wait;
  // The controls are updated only if the options for the new code could be loaded.
  if (LoadSpecialOptionsList()) UpdateIOControls();
}

void CRatingDriveModDefDlg::OnSelchangeCbRatingOptions() {
  CWaitCursor wait;
  // The earlier duty mode is dropped before the list is refilled, so it is not carried over to
  // options it was not chosen for.
  m_nDutyModeSelection = -1;
  LoadDutyModeList();
}

void CRatingDriveModDefDlg::OnSelchangeCbDutyMode() {
  CWaitCursor wait;
  if (m_pDutyModeComboBox != nullptr && m_pDutyModeComboBox->m_hWnd != nullptr) {
    const LRESULT line = ::SendMessageW(m_pDutyModeComboBox->m_hWnd, CB_GETCURSEL, 0, 0);
    // With no line selected the previous duty mode is kept. Otherwise the line's item data is
    // stored, not its index, so the selection does not depend on the order of the list. The texts
    // are refreshed in both cases.
    if (line != CB_ERR)
      m_nDutyModeSelection =
          static_cast<int>(::SendMessageW(m_pDutyModeComboBox->m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(line), 0));
  }
  UpdateRatingAndCatalogTexts();
}

void CRatingDriveModDefDlg::OnDblclkLbRevisionList() {
  // The base acts on the chosen revision first; the options are then reloaded to follow it.
  CBaseDriveModDefDlg::OnDblclkLbRevisionList();
  LoadSpecialOptionsList();
}

void CRatingDriveModDefDlg::OnDestroy() {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(u"Settings", u"EnglishTagsShown", m_bEnglishTagsShown ? 1 : 0);
  CBaseDriveModDefDlg::OnDestroy();
}

void CRatingDriveModDefDlg::OnCreateDB() {
  CBaseDriveModDefDlg::OnCreateDB();
  // The options are reloaded only when the base reports a database, as the creation may not have
  // succeeded.
  if (m_bDatabaseCreated) LoadSpecialOptionsList();
}

void CRatingDriveModDefDlg::OnSync() {
  CBaseDriveModDefDlg::OnSync();
  LoadSpecialOptionsList();
}

HRESULT CRatingDriveModDefDlg::OnMajorRevChange() {
  // Switches MFC to this DLL's module state until the method returns, so that resources are looked
  // up in this module whoever the caller is.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CWaitCursor wait;
  const HRESULT hr = CBaseDriveModDefDlg::OnMajorRevChange();
  // Any result other than S_OK, S_FALSE included, is handed back before the options or controls
  // are touched.
  if (hr != S_OK) return hr;
  // While a synchronisation is running the reload is left out; OnSync does it once after the base
  // has finished.
  if (!m_bSyncInProgress && !LoadSpecialOptionsList()) return E_FAIL;
  return UpdateIOControls() ? hr : E_FAIL;
}

HRESULT CRatingDriveModDefDlg::OnMinorRevChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CWaitCursor wait;
  const HRESULT hr = CBaseDriveModDefDlg::OnMinorRevChange();
  if (hr != S_OK) return hr;
  // Follows the same rule as the major revision: no reload during a synchronisation, and a failed
  // reload or control update turns the result into E_FAIL.
  if (!m_bSyncInProgress && !LoadSpecialOptionsList()) return E_FAIL;
  return UpdateIOControls() ? hr : E_FAIL;
}

// ---- OK ----------------------------------------------------------------------------------------------------------

void CRatingDriveModDefDlg::OnOK() {
  // Every way out lets the drive model commit composite changes again.
  auto allowCommits = [this] {
    m_bInOK = 0;
    if (m_spIDriveModule != nullptr) m_spIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  };
  // Commits are held back before the base's OK starts, so the changes it makes are not committed
  // one by one while it runs.
  if (m_spIDriveModule != nullptr) m_spIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  m_bInOK = 1;
  if (m_nCachedSchemaInstance == 0 || !m_bDriveDBAvailable) {
    // Changes are settled before they are counted. If none remain, there is nothing to write, and
    // EndOKFoundNoDevice takes the place of the base's OK.
    SettleChanges();
    if (!HasOtherChanges() && !HasModuleDefinitionChanges()) {
      EndOKFoundNoDevice();
      allowCommits();
      return;
    }
    m_bOKRefused = 0;
    CBaseDriveModDefDlg::OnOK();
    if (m_spIDriveModule != nullptr) m_spIDriveModule->SetAllowCompositeModuleCommit(FALSE);
    allowCommits();
    if (!m_bOKRefused) EndDialog(IDOK);
    return;
  }
  // Cleared before the base runs, because its OK returns nothing and this flag is the only sign of
  // a refusal. When it is set, the dialog stays open and commits are allowed again.
  m_bOKRefused = 0;
  CBaseDriveModDefDlg::OnOK();
  if (m_bOKRefused) {
    allowCommits();
    return;
  }
  allowCommits();
  EndDialog(IDOK);
}

void CRatingDriveModDefDlg::WriteOKChoicesToCache() {
  // Applies only when a device is cached and its database is available. The result is ignored, so
  // a failure here is traced at most and does not stop OK.
  if (m_nCachedSchemaInstance != 0 && m_bDriveDBAvailable) SetCommandAndStatus();
}

int CRatingDriveModDefDlg::SetCommandAndStatus() {
  constexpr const WCHAR* kMethod = u"SetCommandAndStatus";
  int instance = m_nCommModuleSchemaInstance;
  // The instance already known to the dialog is preferred; only without one is it read from the
  // module's cache.
  if (instance <= 0)
    instance = ReadCacheCommModuleInstance(
        m_spIDriveModule, [](int step) { return rating_drive::RatingTag(kMethod, step); }, 1);
  if (instance <= 0) return 0;
  // A missing interface is treated like a failed call: E_POINTER is traced and the result is 0.
  const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                         ? m_pIQXDrivePeerCommunication01->SetDataLinkEnableItem(instance, kRatingCommandStatusItem, 1)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, rating_drive::RatingTag(kMethod, 5), "ERROR: calling SetDataLinkEnables: %08X ",
               rating_drive::Hex(hr));
    return 0;
  }
  return 1;
}
