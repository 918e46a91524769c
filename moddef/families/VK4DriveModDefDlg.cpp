/*
 * Extends the base drive dialog with two drop-down cells that decide whether start and reference
 * come from the network. OnInitDialog builds the cells once from the base's answers about port 0:
 * whether the setting already fits and whether it can be changed. From then on the grid holds the
 * choices and no member copies them. ApplyNetworkSettings reads them back and passes the chosen
 * ones to the base. The handlers work with base flags: m_bErrorState is set before a last refresh,
 * and m_bOKRefused is tested after the base's OK.
 */
#include "families/VK4DriveModDefDlg.h"

#include "PVComponents/TextUtilities.h"
#include "definition/ModDefIds.h"
#include "families/NetworkChoice.h"

IMPLEMENT_DYNAMIC(CVK4DriveModDefDlg, CBaseDriveModDefDlg)

BEGIN_MESSAGE_MAP(CVK4DriveModDefDlg, CBaseDriveModDefDlg)
  ON_BN_CLICKED(moddef_ids::kCreateDatabaseButton, &CVK4DriveModDefDlg::OnCreateDB)
// The revision list reports a chosen line with its selection change, as in every drive family.
  ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CVK4DriveModDefDlg::OnDblclkLbRevisionList)
END_MESSAGE_MAP()

namespace {}  // namespace

CVK4DriveModDefDlg::CVK4DriveModDefDlg(CWnd* parent) : CBaseDriveModDefDlg(kTemplateId, parent) {
  m_nGridRowCount = 4;
  m_bFourRowTagLayout = 1;
}

CVK4DriveModDefDlg::~CVK4DriveModDefDlg() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CVK4DriveModDefDlg::OnInitDialog() {
  if (!CBaseDriveModDefDlg::OnInitDialog()) {
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  CGXGridParam* param = m_gridModData.GetParam();
  if (param != nullptr) {
    param->SetLockReadOnly(FALSE);
    // The value column keeps one cell per row: the choices sit between the tag texts the base merged.
    const ROWCOL value = static_cast<ROWCOL>(m_nGridValueColumn);
    for (ROWCOL row = 1; row <= 4; ++row) m_gridModData.SetCoveredCellsRowCol(row, value, row, value);
    BOOL startConsistent = 0, referenceConsistent = 0;
    IsNetworkStartConsistent(0, &startConsistent);
    IsNetworkReferenceConsistent(0, &referenceConsistent);
    InitNetworkChoice(kStartRow, network_choice::kStartChoices, startConsistent, CanChangeNetworkStart(0));
    InitNetworkChoice(kReferenceRow, network_choice::kReferenceChoices, referenceConsistent,
                      CanChangeNetworkReference(0));
    param->SetLockReadOnly(TRUE);
  }
  return UpdateIOControls();
}

// The caller must have checked that the grid has its parameter object, as OnInitDialog does. The
// row above must hold a tag text: choice row 2 also styles row 1, and row 4 styles row 3. The
// value is set only after the style was applied, and without consistency the cell gets none here.
void CVK4DriveModDefDlg::InitNetworkChoice(long row, UINT choices, BOOL consistent, BOOL offered) {
  const ROWCOL value = static_cast<ROWCOL>(m_nGridValueColumn);
  const CGXPen border = CGXPen().SetColor(kGridButtonFace);
  CGXGridParam* param = m_gridModData.GetParam();
  param->SetLockReadOnly(FALSE);
  m_gridModData.SetStyleRange(CGXRange(static_cast<ROWCOL>(row), value), CGXStyle().SetChoiceList(LoadResourceText(choices)));
  CGXStyle choice;
  choice.SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST)
      .SetEnabled(offered)
      .SetReadOnly(!offered)
      .SetInterior(kGridButtonFace)
      .SetBorders(gxBorderTop, border);
  const BOOL styled = ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(row), value), choice);
  param->SetLockReadOnly(FALSE);
  if (styled && consistent) m_gridModData.SetValueRange(CGXRange(static_cast<ROWCOL>(row), value), u"1");
  // The tag text above the choice gets a border only.
  m_gridModData.SetStyleRange(CGXRange(static_cast<ROWCOL>(row - 1), value), CGXStyle().SetBorders(gxBorderBottom, border));
}

BOOL CVK4DriveModDefDlg::UpdateIOControls() {
  const BOOL updated = CBaseDriveModDefDlg::UpdateIOControls();
  // Done after each base refresh, even a failed one, so that the field grid ends up hidden
  // whatever the base did with it.
  if (CWnd* grid = GetDlgItem(moddef_ids::kFieldGrid)) grid->ShowWindow(SW_HIDE);
  return updated;
}

BOOL CVK4DriveModDefDlg::IsNetworkChoiceSet(long row) {
  CGXStyle style;
  if (m_gridModData.m_hWnd == nullptr ||
      !m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(m_nGridValueColumn), style))
    return FALSE;
  // Entry 0 and a cell without a choice both count as not set.
  return network_choice::ChosenEntry(style) == 1 ? TRUE : FALSE;
}

BOOL CVK4DriveModDefDlg::ApplyNetworkSettings(BOOL checkOnly) {
  // A choice that cannot be edited (the definition may not change, or the choice changes nothing) is not applied.
  auto offered = [this](long row) {
    // A cell counts as offered only if its style carries an enabled attribute and that attribute
    // is on. InitNetworkChoice provides it; an unstyled cell is passed over.
    CGXStyle style;
    return m_gridModData.m_hWnd != nullptr &&
           m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(m_nGridValueColumn), style) &&
           style.GetIncludeEnabled() && style.GetEnabled();
  };
  if (offered(kStartRow) && IsNetworkChoiceSet(kStartRow)) ApplyNetworkStart(0, checkOnly);
  if (offered(kReferenceRow) && IsNetworkChoiceSet(kReferenceRow)) ApplyNetworkReference(0, checkOnly);
  return CBaseDriveModDefDlg::ApplyNetworkSettings(checkOnly);
}

void CVK4DriveModDefDlg::OnOK() {
  m_bInOK = 1;
  if (m_nCachedSchemaInstance >= 1 && m_bDriveDBAvailable) {
    m_bOKRefused = 0;
    CBaseDriveModDefDlg::OnOK();
    m_bInOK = 0;
    if (!m_bOKRefused) EndDialog(IDOK);
    return;
  }
  // Edits still pending are settled before the comparisons; with no change and no device the
  // dialog ends through EndOKFoundNoDevice instead of the base's OK.
  SettleChanges();
  if (!HasOtherChanges() && !HasModuleDefinitionChanges()) {
    m_bInOK = 0;
    EndOKFoundNoDevice();
    return;
  }
  m_bOKRefused = 0;
  CBaseDriveModDefDlg::OnOK();
  m_bInOK = 0;
  if (!m_bOKRefused) EndDialog(IDOK);
}

void CVK4DriveModDefDlg::OnCreateDB() {
  CBaseDriveModDefDlg::OnCreateDB();
  if (m_bDatabaseCreated) UpdateIOControls();
}

void CVK4DriveModDefDlg::OnDblclkLbRevisionList() {
  CBaseDriveModDefDlg::OnDblclkLbRevisionList();
  UpdateIOControls();
}
