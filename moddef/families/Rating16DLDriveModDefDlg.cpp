// The sixteen-datalink rating dialog: construction, the grid layout, the refresh of the I/O controls, the
// handlers and OK with the safety card's key. The links are in Rating16DLLinks.cpp, the safety card in
// Rating16DLSafetyCard.cpp.
#include "families/Rating16DLDriveModDefDlg.h"

#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "controls/IndirectStatic.h"
#include "definition/ModDefIds.h"
#include "families/RatingDriveTrace.h"
#include "host/ModuleData.h"
#include "services/DriveModuleCodes.h"

IMPLEMENT_DYNAMIC(C16DLRatingDriveModDefDlg, CRatingDriveModDefDlg)

BEGIN_MESSAGE_MAP(C16DLRatingDriveModDefDlg, CRatingDriveModDefDlg)
ON_BN_CLICKED(moddef_ids::kEnglishTagsCheck, &C16DLRatingDriveModDefDlg::OnEnglishTagsShown)
ON_WM_DESTROY()
ON_COMMAND(moddef_ids::kCreateDatabaseButton, &C16DLRatingDriveModDefDlg::OnCreateDB)
ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &C16DLRatingDriveModDefDlg::OnDblclkLbRevisionList)
ON_COMMAND(moddef_ids::kSyncButton, &C16DLRatingDriveModDefDlg::OnSync)
ON_COMMAND(moddef_ids::kSafetyCardButton, &C16DLRatingDriveModDefDlg::OnSafetyCard)
END_MESSAGE_MAP()

namespace {

constexpr WORD kDlg16IndirectStaticId = 10;
constexpr UINT kDlg16DatalinkExplanation = 112, kDlg16SafetyCardBitmap = 204;
constexpr UINT kDlg16NoCardText = 135, kDlg16NoCardCaption = 134;
// The fixed parts of the safety card's key.
constexpr LONG kDlg16KeyVendor = 1, kDlg16KeyDeviceType = 46, kDlg16KeyProductCode = 1, kDlg16KeyFormat = 31;

CString Dlg16Tag(const WCHAR* method, int step) { return rating_drive::Tag(u"C16DLRatingDriveModDefDlg", method, step); }

void Dlg16FaceBorders(CGXStyle& style) {
  for (GXBorderType side : {gxBorderLeft, gxBorderRight, gxBorderTop, gxBorderBottom})
    style.SetBorders(side, CGXPen().SetColor(kGridButtonFace));
}

// The major revision byte of the key: the revision's low seven bits, the top bit for an exact-match keying.
LONG Dlg16MajorKeyByte(int major, int keying) { return (major & 0x7F) | (keying != 0 ? 0x80 : 0); }

}  // namespace

C16DLRatingDriveModDefDlg::C16DLRatingDriveModDefDlg(CWnd* parent) : CRatingDriveModDefDlg(parent) {
  m_nGridParkColumn = 1;
  m_nGridValueColumn = 2;
  m_nGridRowCount = 19;
  m_bDatalinksChanged = 0;
}

C16DLRatingDriveModDefDlg::~C16DLRatingDriveModDefDlg() {
  if (m_btnSafetyCard.m_hWnd != nullptr) m_btnSafetyCard.UnsubclassWindow();
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

void C16DLRatingDriveModDefDlg::SetOperation(const WCHAR* operation) {
  m_csErrorSource.Format(u"C16DLRatingDriveModDefDlg::%s()", operation);
}

void C16DLRatingDriveModDefDlg::DoDataExchange(CDataExchange* dx) {
  CRatingDriveModDefDlg::DoDataExchange(dx);
  if (GetDlgItem(moddef_ids::kSafetyCardButton) != nullptr)
    DDX_Control(dx, moddef_ids::kSafetyCardButton, m_btnSafetyCard);
}

BOOL C16DLRatingDriveModDefDlg::OnInitDialog() {
  CWaitCursor wait;
  auto fail = [this](const WCHAR* trace, int step) {
    TRACE_DUMP(1, Dlg16Tag(u"OnInitDialog", step), "%s", trace);
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  };
  if (!CRatingDriveModDefDlg::OnInitDialog()) return fail(u"ERROR: failed OnInitDialog()", 1);
  if (m_lOriginalConfigID == kCardOnlyConfigId) ReadSafetyOnlyCardSettings();
  m_anSafetyOnlyCardOpened = {m_nSafetyOnlyCardPort, m_nSafetyOnlyCardMajorRevision, m_nSafetyOnlyCardMinorRevision,
                              m_nSafetyOnlyCardKeying};
  if (CWnd* typeGrid = GetDlgItem(moddef_ids::kFieldGrid)) typeGrid->ShowWindow(SW_HIDE);
  if (CGXGridParam* param = m_gridModData.GetParam()) {
    if (m_gridModData.GetRegisteredControl(kDlg16IndirectStaticId) == nullptr)
      m_gridModData.RegisterControl(kDlg16IndirectStaticId, new CIndirectStatic(&m_gridModData));
    const BOOL locked = param->IsLockReadOnly();
    param->SetLockReadOnly(FALSE);
    m_gridModData.SetRowCount(static_cast<ROWCOL>(m_nLastLinkRow));
    m_gridModData.SetColCount(2);
    CRect client;
    m_gridModData.GetClientRect(&client);
    const int width = client.Width();
    if (width / 2 - 1 > 0) {
      m_gridModData.SetColWidth(1, 1, width / 2 - 1);
      m_gridModData.SetColWidth(2, 2, width % 2 == 0 ? width / 2 - 1 : width / 2);
    }
    m_gridModData.SetCoveredCellsRowCol(2, 1, 3, 1);
    CGXStyle frame;
    Dlg16FaceBorders(frame);
    InitNetworkReferenceCell(3, 2, frame);
    param->SetLockReadOnly(locked);
  }
  if (!UpdateDatalinksCacheFromDBMgr()) return fail(u"ERROR: failed UpdateDatalinksCacheFromDBMgr()", 5);
  if (!UpdateIOControls()) return fail(u"ERROR: failed UpdateIOControls()", 6);
  return TRUE;
}

BOOL C16DLRatingDriveModDefDlg::UpdateIOControls() {
  if (!CRatingDriveModDefDlg::UpdateIOControls()) return 0;
  if (m_bErrorState && !IsCardOnly()) return 1;
  SetOperation(u"UpdateIOControls");
  if (!IsCardOnly() && (!m_bIsValidRevision || !m_bIsValidConfigCode)) return 1;
  UpdateNetworkReferenceCell();
  if (m_btnSafetyCard.m_hWnd != nullptr) {
    if (IsSafetyFormat()) {
      if (HBITMAP bitmap = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kDlg16SafetyCardBitmap)))
        m_btnSafetyCard.SetBitmap(bitmap);
      BOOL online = 0;
      IsControllerOnline(&online);
      m_btnSafetyCard.ShowWindow(SW_SHOW);
      m_btnSafetyCard.EnableWindow(!m_bIsSafetyLocked && !online);
    } else {
      m_btnSafetyCard.ShowWindow(SW_HIDE);
    }
  }
  if (!m_bErrorState && !IsCardOnly()) {
    if (m_pEnglishTagsCheck != nullptr && m_pEnglishTagsCheck->m_hWnd != nullptr)
      ::SendMessageW(m_pEnglishTagsCheck->m_hWnd, BM_SETCHECK, m_bEnglishTagsShown ? BST_CHECKED : BST_UNCHECKED, 0);
    // The note asks the user to enable datalinks: a drive without its communication adapter yet (one that leaves
    // the card-only format gets it after OK) has no datalinks to enable, and its grid is not offered.
    const int note = FormatFixesDatalinks() || !HasCommPort() ? SW_HIDE : SW_SHOW;
    if (CWnd* icon = GetDlgItem(moddef_ids::kNoteIcon)) icon->ShowWindow(note);
    if (CWnd* explanation = GetDlgItem(moddef_ids::kNoteText)) {
      explanation->SetWindowText(LoadResourceText(kDlg16DatalinkExplanation));
      explanation->ShowWindow(note);
    }
  }
  return UpdateParameterCacheFromDBMgr() && UpdateDatalinksChoicesControlsFromCache(TRUE) ? 1 : 0;
}

void C16DLRatingDriveModDefDlg::OnEnglishTagsShown() {
  const BOOL checked = m_pEnglishTagsCheck != nullptr && m_pEnglishTagsCheck->m_hWnd != nullptr &&
                       ::SendMessageW(m_pEnglishTagsCheck->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked == m_bEnglishTagsShown) return;
  m_bEnglishTagsShown = checked;
  m_pnTagSchemaInstance = checked ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  UpdateDatalinksChoicesControlsFromCache(FALSE);
}

// The English-tags choice is not stored when this dialog closes.
void C16DLRatingDriveModDefDlg::OnDestroy() { CBaseDriveModDefDlg::OnDestroy(); }

void C16DLRatingDriveModDefDlg::OnCreateDB() {
  const bool hadCommPort = m_nCommModuleSchemaInstance > 0;
  CRatingDriveModDefDlg::OnCreateDB();
  if (!hadCommPort || m_bDatabaseCreated) UpdateDatalinksCacheFromDBMgr();
  if (m_bDatabaseCreated) UpdateIOControls();
}

void C16DLRatingDriveModDefDlg::OnDblclkLbRevisionList() {
  CRatingDriveModDefDlg::OnDblclkLbRevisionList();
  UpdateDatalinksCacheFromDBMgr();
  UpdateParameterCacheFromDBMgr();
  UpdateIOControls();
}

void C16DLRatingDriveModDefDlg::OnSync() {
  CWaitCursor wait;
  CRatingDriveModDefDlg::OnSync();
  UpdateDatalinksCacheFromDBMgr();
  UpdateIOControls();
}

BOOL C16DLRatingDriveModDefDlg::SetSafetyCardKey() {
  constexpr const WCHAR* kMethod = u"OnOK";
  IModule* module = GetModule();
  CComPtr<ISafetyDrivesKPLOnly> safety;
  if (module == nullptr ||
      FAILED(module->QueryInterface(IID_ISafetyDrivesKPLOnly, reinterpret_cast<void**>(&safety))) ||
      safety == nullptr) {
    TRACE_DUMP(1, Dlg16Tag(kMethod, 5), "%s", u"ERROR: the module offers no safety interface: the key is left as it was");
    return FALSE;
  }
  BOOL online = 0;
  IsControllerOnline(&online);
  if (online) return TRUE;
  HRESULT hr = S_OK;
  if (m_lOKConfigID == kCardOnlyConfigId) {
    hr = safety->SetSafetyKey(kDlg16KeyVendor, kDlg16KeyDeviceType, kDlg16KeyProductCode,
                              Dlg16MajorKeyByte(m_nSafetyOnlyCardMajorRevision, m_nSafetyOnlyCardKeying),
                              m_nSafetyOnlyCardMinorRevision & 0xFF, kDlg16KeyFormat, m_nSafetyOnlyCardPort);
  } else if (m_lOKConfigID == kLinkAndCardConfigId) {
    LONG card = 0, major = 0, minor = 0;
    if (m_pIQXDriveSchemaManager == nullptr) return TRUE;
    // An OK that committed a change of the card has replaced the cache tree: the card is then the working
    // tree's, and its new keying must still reach the key.
    if (FAILED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCachedSchemaInstance, m_nSafetyCardPort, &card)) &&
        (m_spIDriveModule == nullptr ||
         FAILED(m_spIDriveModule->GetModuleAttribute(
             drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, m_nSafetyCardPort, &card)) ||
         card <= 0))
      return TRUE;
    // A card whose dialog was never opened keeps the keying the module has: the choice is not read yet.
    int keying = m_nSafetyCardKeyingID;
    if (keying < 0 && !ReadModuleSafetyCardKeying(&keying)) {
      TRACE_DUMP(1, Dlg16Tag(kMethod, 7), "%s",
                 u"ERROR: the safety card's keying cannot be read: the key is left as it was");
      return TRUE;
    }
    m_pIQXDriveSchemaManager->GetDeviceAttribute(card, 11, &major);
    m_pIQXDriveSchemaManager->GetDeviceAttribute(card, 12, &minor);
    hr = safety->SetSafetyKey(kDlg16KeyVendor, kDlg16KeyDeviceType, kDlg16KeyProductCode,
                              Dlg16MajorKeyByte(major, keying), minor & 0xFF, kDlg16KeyFormat, m_nSafetyCardPort);
  } else if (m_lOriginalConfigID == kCardOnlyConfigId || m_lOriginalConfigID == kLinkAndCardConfigId) {
    // The format that held the key was left: the key goes with it.
    hr = safety->ClearSafetyKey();
  } else {
    // A format without a key kept: what the module stores stays as it is (a key it holds came from elsewhere, such
    // as a file, and an OK that changed nothing must not take it away).
    TRACE_DUMP(3, Dlg16Tag(kMethod, 8), "%s", u"A format without a safety key kept: the key is left as it was");
  }
  if (FAILED(hr)) TRACE_DUMP(1, Dlg16Tag(kMethod, 6), "ERROR: setting the safety key: %08X", rating_drive::Hex(hr));
  return TRUE;
}

void C16DLRatingDriveModDefDlg::OnOK() {
  m_lOKConfigID = m_lConfigID;
  if (m_lConfigID == kLinkAndCardConfigId) {
    FindSafetyCardPort();
    if (m_nSafetyCardPort < 0) {
      OwnedMessageBox(LoadResourceText(kDlg16NoCardText), LoadResourceText(kDlg16NoCardCaption), MB_OK | MB_ICONERROR);
      return;
    }
  }
  const bool cardOnlyThroughout = m_lOriginalConfigID == kCardOnlyConfigId && IsCardOnly();
  // Whether the OK may have changed what the safety key is made of (below).
  bool cardTouched = true;
  if (!cardOnlyThroughout) {
    if (m_nCachedSchemaInstance != 0 && m_bDriveDBAvailable) {
      BOOL duplicate = 0;
      if (!CheckDuplicateDatalinks(&duplicate) || duplicate) return;
      if (m_anInputLinkValues != m_anInputLinkValuesCopy || m_anOutputLinkValues != m_anOutputLinkValuesCopy) {
        MarkDatalinksChanged();
        m_anInputLinkValuesCopy = m_anInputLinkValues;
        m_anOutputLinkValuesCopy = m_anOutputLinkValues;
      }
    }
    // The rating base runs the commit bracket (and, without a cache tree or database, the base OK for pending
    // changes), and ends the dialog when the base accepts.
    if (m_nCachedSchemaInstance == 0 || !m_bDriveDBAvailable) SettleChanges();
    const bool cancels = (m_nCachedSchemaInstance == 0 || !m_bDriveDBAvailable) && !HasOtherChanges() &&
                         !HasModuleDefinitionChanges();
    m_bOKRefused = 0;
    CRatingDriveModDefDlg::OnOK();
    if (cancels || m_bOKRefused) return;
    // The card-only format left: its card's settings are no setting of the drive the module now holds.
    if (m_lOriginalConfigID == kCardOnlyConfigId && !IsCardOnly()) RemoveSafetyOnlyCardSettings();
  }
  if (IsCardOnly()) {
    if (cardOnlyThroughout) {
      // The card's choices count where they end, not where they went: one taken back asks and reports nothing.
      m_bPortMoved = m_nSafetyOnlyCardPort != m_anSafetyOnlyCardOpened[0];
      m_bSafetyCardChanged = m_nSafetyOnlyCardMajorRevision != m_anSafetyOnlyCardOpened[1] ||
                             m_nSafetyOnlyCardMinorRevision != m_anSafetyOnlyCardOpened[2];
      m_bSafetyCardKeyingChanged = m_nSafetyOnlyCardKeying != m_anSafetyOnlyCardOpened[3];
      LONG major = 0, minor = 0;
      IModule* module = GetModule();
      int selectedMajor = m_nMajorRevision, selectedMinor = m_nMinorRevision;
      if (m_cbMajorRevision.m_hWnd != nullptr) m_cbMajorRevision.GetSelectedRevision(&selectedMajor);
      if (m_cbMinorRevision.m_hWnd != nullptr) m_cbMinorRevision.GetSelectedRevision(&selectedMinor);
      if (module != nullptr && SUCCEEDED(module->get_MajorRevision(&major)) &&
          SUCCEEDED(module->get_MinorRevision(&minor)) && (major != selectedMajor || minor != selectedMinor))
        m_bRevisionChanged = 1;
      CModDefDlg::SettleChanges(m_bPortMoved || m_bSafetyCardChanged || m_bSafetyCardKeyingChanged ||
                                m_bRevisionChanged);
      if (!ConfirmDriveChanges()) return;
      if (m_bRevisionChanged) {
        m_gridModDef.MarkDefinitionChanged();
        if (ITypeDefinition* definition = GetTypeDefinition()) definition->put_MajorRevision(selectedMajor);
        m_gridModDef.RefreshValueCells();
      }
      if (HasOtherChanges() || HasModuleDefinitionChanges()) ApplyChanges();
    }
    // Settings the module did not store yet (a module added without its definition) are stored now: the host is
    // told, as for any change, rather than that nothing changed.
    bool wrote = false;
    WriteSafetyOnlyCardSettings(&wrote);
    if (wrote) m_bDriveChangesCommitted = 1;
    cardTouched = !cardOnlyThroughout || wrote || m_bPortMoved || m_bSafetyCardChanged || m_bSafetyCardKeyingChanged;
  } else if (m_lOriginalConfigID == kLinkAndCardConfigId && m_lOKConfigID == kLinkAndCardConfigId) {
    // The card child's revision, keying and port may change with any change the OK commits: only an OK that tells
    // the host nothing changed counts as leaving the card untouched.
    cardTouched = IsDirty() != FALSE;
  }
  // The key follows the card's values where the user changed them or they were stored just now. An OK of a format
  // kept that changed neither leaves the key the module stores (a file edited by hand may hold values the key does
  // not show, or a key its card would not give): rewriting it would change the file while the host is told nothing
  // changed. Without the safety interface the key stays as it was; the definition is applied, so the dialog still
  // ends (a second OK would apply it again).
  if (cardTouched) SetSafetyCardKey();
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) EndDialog(IDOK);
}
