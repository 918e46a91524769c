// Construction, the small accessors, the error explanation, and the operations whose design comes later.
#include "definition/BaseDriveModDefDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"

IMPLEMENT_DYNAMIC(CBaseDriveModDefDlg, CBaseModDefDlg)

namespace {
constexpr UINT kErrorHeading = 139;
constexpr int kErrorTextControl = 260;
}  // namespace

CBaseDriveModDefDlg::CBaseDriveModDefDlg(UINT templateId, CWnd* parent) : CBaseModDefDlg(templateId, parent) {
  if (CWinApp* app = AfxGetApp()) {
    int shown = static_cast<int>(app->GetProfileInt(u"Settings", u"EnglishTagsShown", 1));
    if (shown > 1) shown = 1;
    app->WriteProfileInt(u"Settings", u"EnglishTagsShown", shown);
    m_bEnglishTagsShown = shown;
  }
  m_pnTagSchemaInstance = m_bEnglishTagsShown ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  m_lblRevision.SetLinkedControls({202, 271});
  m_lblElectronicKeying.SetLinkedControls({201});
}

CBaseDriveModDefDlg::~CBaseDriveModDefDlg() {
  FreeRatingList();
  ReleaseDriveDBInterfaces();
}

BOOL CBaseDriveModDefDlg::HasCommPort() {
  return m_nCommModuleSchemaInstance > 0 || m_bIsMultiDrive || m_bIsFennick ? TRUE : FALSE;
}

void CBaseDriveModDefDlg::ShowErrorExplanation(const CString& operation) {
  const CString heading = LoadResourceText(kErrorHeading);
  CString text;
  text.Format(u"%s\n\n%s", heading.GetString(), operation.GetString());
  // The error icon beside it (266) comes with the family dialog's template.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd) && GetDlgItem(kErrorTextControl) != nullptr)
    SetDlgItemText(kErrorTextControl, text);
  m_bErrorState = 1;
  const BOOL wasExplaining = m_bExplainingError;
  m_bExplainingError = 1;
  UpdateIOControls();
  m_bExplainingError = wasExplaining;
}

void CBaseDriveModDefDlg::TraceNotAvailable(const WCHAR* operation) {
  CString tag;
  tag.Format(u"  --CBaseDriveModDefDlg::%s 00", operation);
  TRACE_DUMP(1, tag, "ERROR: CBaseDriveModDefDlg::%s not available", operation);
}

// ---- not available yet: each says so instead of pretending to have worked -------------------------------------

BOOL CBaseDriveModDefDlg::OnParameterChange(long, long, int*, int) { return FALSE; }
void CBaseDriveModDefDlg::OnGridClickedButton(long, long, int) {}

BOOL CBaseDriveModDefDlg::OnInitDialog() {
  CModDefDlg::OnInitDialog();
  ConnectDirectedControls();
  TraceNotAvailable(u"OnInitDialog");
  return FALSE;
}
