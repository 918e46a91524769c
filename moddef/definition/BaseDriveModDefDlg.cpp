// Construction and destruction, the message map, the settings connection, the error explanation with its icon,
// the trace of a missing control, and the data grid calls the families that edit data in the grid answer.
#include "definition/BaseDriveModDefDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/ModDefIds.h"
#include "services/DeviceCodes.h"

IMPLEMENT_DYNAMIC(CBaseDriveModDefDlg, CBaseModDefDlg)

BEGIN_MESSAGE_MAP(CBaseDriveModDefDlg, CBaseModDefDlg)
  ON_CBN_SELCHANGE(moddef_ids::kCodeChoice, &CBaseDriveModDefDlg::OnSelchangeCbConfigCode)
  ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CBaseDriveModDefDlg::OnDblclkLbRevisionList)
  ON_COMMAND(moddef_ids::kWebUpdateButton, &CBaseDriveModDefDlg::OnWebUpdateCommand)
  ON_COMMAND(moddef_ids::kCreateDatabaseButton, &CBaseDriveModDefDlg::OnCreateDB)
  ON_MESSAGE(WM_KICKIDLE, &CBaseDriveModDefDlg::OnKickIdle)
  ON_COMMAND(moddef_ids::kSyncButton, &CBaseDriveModDefDlg::OnSync)
  ON_COMMAND(moddef_ids::kImportButton, &CBaseDriveModDefDlg::OnImportDriveFile)
  ON_COMMAND(moddef_ids::kNoActionButton, &CBaseDriveModDefDlg::OnCommandWithoutAction)
END_MESSAGE_MAP()

CBaseDriveModDefDlg::CBaseDriveModDefDlg(UINT templateId, CWnd* parent) : CBaseModDefDlg(templateId, parent) {
  if (CWinApp* app = AfxGetApp()) {
    int shown = static_cast<int>(app->GetProfileInt(u"Settings", u"EnglishTagsShown", 1));
    if (shown > 1) shown = 1;
    app->WriteProfileInt(u"Settings", u"EnglishTagsShown", shown);
    m_bEnglishTagsShown = shown;
  }
  m_pnTagSchemaInstance = m_bEnglishTagsShown ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  m_lblRevision.SetLinkedControls({moddef_ids::kMajorRevisionChoice, moddef_ids::kMinorRevisionChoice});
  m_lblElectronicKeying.SetLinkedControls({moddef_ids::kKeyingChoice});
}

// The rating list goes first (the code choice's lines point into it), then the drive database objects the
// dialog owns; the strings, the grids, the controls and labels and last the drive model reference follow as
// members, then the bases.
CBaseDriveModDefDlg::~CBaseDriveModDefDlg() {
  FreeRatingList();
  ReleaseDriveDBInterfaces();
}

LONG CBaseDriveModDefDlg::SettingsConnectionIndex() {
  return m_bIsFennick ? SettingsConnectionOfConfig(m_lConfigID) : GetConnectionIndex();
}

LONG CBaseDriveModDefDlg::SettingsConnectionOfConfig(long configId) const {
  constexpr long kFennickConfigA = 102, kFennickConfigB = 107;
  if (m_bIsFennick) return configId == kFennickConfigA || configId == kFennickConfigB ? 3 : 0;
  return configId == device_codes::kFormatLinksAndCard ? 2 : 0;
}

BOOL CBaseDriveModDefDlg::HasCommPort() {
  return m_nCommModuleSchemaInstance > 0 || m_bIsMultiDrive || m_bIsFennick ? TRUE : FALSE;
}

CString CBaseDriveModDefDlg::ErrorExplanationText(const CString& operation) {
  const CString heading = LoadResourceText(moddef_ids::kStrOperationFailed);
  CString text;
  text.Format(u"%s\n\n%s", heading.GetString(), operation.GetString());
  return text;
}

void CBaseDriveModDefDlg::ShowErrorExplanation(const CString& operation) {
  const CString text = ErrorExplanationText(operation);
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd) && GetDlgItem(moddef_ids::kNoteText) != nullptr)
    SetDlgItemText(moddef_ids::kNoteText, text);
  // The icon beside the explanation may show the datalink icon until now.
  ShowIconInControl(moddef_ids::kNoteIcon, moddef_ids::kErrorIcon);
  m_bErrorState = 1;
  const BOOL wasExplaining = m_bExplainingError;
  m_bExplainingError = 1;
  UpdateIOControls();
  m_bExplainingError = wasExplaining;
}

void CBaseDriveModDefDlg::ShowIconInControl(int control, UINT icon) {
  HWND window = m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, control) : nullptr;
  if (window == nullptr) return;
  // An icon static takes its icon by resource ordinal, as a template names it, from the dialog's resources.
  const WCHAR ordinal[] = {0xFFFF, static_cast<WCHAR>(icon), 0};
  ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ordinal));
}

void CBaseDriveModDefDlg::TraceMissingControl(const WCHAR* operation) {
  CString tag;
  tag.Format(u"  --CBaseDriveModDefDlg::%s 00", operation);
  TRACE_DUMP(1, tag, "ERROR: CBaseDriveModDefDlg::%s: the dialog has no such control", operation);
}

// ---- the data grid's calls: nothing in the base; the families that edit data in the grid answer them ----------

BOOL CBaseDriveModDefDlg::OnParameterChange(long, long, int*, int) { return FALSE; }
void CBaseDriveModDefDlg::OnGridClickedButton(long, long, int) {}
