// The drive definition dialog's directed controls: their binding to the dialog, and the calls the dialog makes
// into the revision and keying choices and the field grid. A control the family's template lacks has no window;
// a call into it is traced and fails (a selection read from it is "none").
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"

namespace {

// A handle that is null or whose window has been destroyed counts as no window, so the wrappers
// below also hold while the dialog is being torn down.
bool HasWindow(const CWnd& control) { return control.m_hWnd != nullptr && ::IsWindow(control.m_hWnd); }

}  // namespace

// Attaches the member objects to the dialog's controls. This has to happen before
// ConnectDirectedControls, which skips each control that has no window yet.
void CBaseDriveModDefDlg::DoDataExchange(CDataExchange* dx) {
  CBaseModDefDlg::DoDataExchange(dx);
  DDX_Control(dx, moddef_ids::kRevisionLabel, m_lblRevision);
  DDX_Control(dx, moddef_ids::kMajorRevisionChoice, m_cbMajorRevision);
  DDX_Control(dx, moddef_ids::kMinorRevisionChoice, m_cbMinorRevision);
  DDX_Control(dx, moddef_ids::kKeyingLabel, m_lblElectronicKeying);
  DDX_Control(dx, moddef_ids::kKeyingChoice, m_cbElectronicKeying);
  DDX_Control(dx, moddef_ids::kExplanationText, m_stcExplanation);
  DDX_Control(dx, moddef_ids::kFieldGrid, m_gridModDef);
  DDX_Control(dx, moddef_ids::kDataGrid, m_gridModData);
  DDX_Control(dx, moddef_ids::kSyncButton, m_btnSyncToDrive);
}

// Gives each control its link to the dialog, skipping those without a window. The row and column
// counts of the data grid are read from members here, so they must be set beforehand.
void CBaseDriveModDefDlg::ConnectDirectedControls() {
  if (HasWindow(m_cbMajorRevision)) m_cbMajorRevision.InitDirectedCtrl(this);
  if (HasWindow(m_cbMinorRevision)) m_cbMinorRevision.InitDirectedCtrl(this);
  // The keying choice lists the module's keying choices when it is bound.
  if (HasWindow(m_cbElectronicKeying)) m_cbElectronicKeying.InitDirectedCtrl(this);
  if (HasWindow(m_gridModData)) {
    m_gridModData.Initialize();
    // The grid refuses changes to read-only content while this lock is on, so it is lifted for the
    // sizing and put back at the end.
    m_gridModData.GetParam()->SetLockReadOnly(FALSE);
    m_gridModData.SetOwnerDialog(this);
    m_gridModData.SetRowCount(static_cast<ROWCOL>(m_nGridRowCount));
    m_gridModData.SetColCount(static_cast<ROWCOL>(m_nGridValueColumn));
    m_gridModData.GetParam()->SetLockReadOnly(TRUE);
  }
  if (HasWindow(m_gridModDef)) {
    m_gridModDef.Initialize();
    // A failure is only traced; the dialog carries on with the grid as it is.
    const HRESULT hr = m_gridModDef.CreateCells(this);
    if (FAILED(hr))
      TRACE_DUMP(1, u"  --CBaseDriveModDefDlg::ConnectDirectedControls 01", "ERROR: calling CreateCells: %08X ",
                 static_cast<unsigned>(hr));
  }
}

// Without a window the result is FALSE and *major is left untouched, so callers must not use the
// number without checking the result.
BOOL CBaseDriveModDefDlg::SelectedMajorRevision(int* major) {
  if (!HasWindow(m_cbMajorRevision)) {
    TraceMissingControl(u"CMajorRevComboBox::GetSelectedRevision");
    return FALSE;
  }
  return m_cbMajorRevision.GetSelectedRevision(major);
}

BOOL CBaseDriveModDefDlg::SelectedMinorRevision(int* minor) {
  if (!HasWindow(m_cbMinorRevision)) {
    TraceMissingControl(u"CMinorRevComboBox::GetSelectedRevision");
    return FALSE;
  }
  return m_cbMinorRevision.GetSelectedRevision(minor);
}

// Turns the HRESULT into a BOOL, so any success code, S_FALSE included, counts as committed.
BOOL CBaseDriveModDefDlg::CommitMinorRevisionChoice() {
  if (!HasWindow(m_cbMinorRevision)) {
    TraceMissingControl(u"CMinorRevComboBox::CommitSelection");
    return FALSE;
  }
  return SUCCEEDED(m_cbMinorRevision.CommitSelection()) ? TRUE : FALSE;
}

BOOL CBaseDriveModDefDlg::CommitMajorRevisionChoice() {
  if (!HasWindow(m_cbMajorRevision)) {
    TraceMissingControl(u"CMajorRevComboBox::CommitSelection");
    return FALSE;
  }
  return SUCCEEDED(m_cbMajorRevision.CommitSelection()) ? TRUE : FALSE;
}

// Hands on the control's own HRESULT, with E_FAIL standing for a missing window.
HRESULT CBaseDriveModDefDlg::RefreshKeyingChoiceFromCache() {
  if (!HasWindow(m_cbElectronicKeying)) {
    TraceMissingControl(u"CElectronicKeyingComboBox::UpdateFromCache");
    return E_FAIL;
  }
  return m_cbElectronicKeying.UpdateFromCache();
}

void CBaseDriveModDefDlg::AllowFieldGridEdits(BOOL allow) { m_gridModDef.SetAllowEdit(allow); }

// A window alone is not enough here: the grid's parameter object must exist too. Until it does,
// the request is traced and dropped, not stored for later, so the state has to be set again once
// the grid is ready.
void CBaseDriveModDefDlg::EnableFieldGrid(BOOL enable) {
  if (!HasWindow(m_gridModDef) || m_gridModDef.GetParam() == nullptr) {
    TraceMissingControl(u"CModDefGrid::EnableGrid");
    return;
  }
  m_gridModDef.EnableGrid(enable);
}

// Has the same precondition as EnableFieldGrid, but reports a grid that is not ready as E_FAIL.
HRESULT CBaseDriveModDefDlg::UpdateFieldGridCells() {
  if (!HasWindow(m_gridModDef) || m_gridModDef.GetParam() == nullptr) {
    TraceMissingControl(u"CModDefGrid::UpdateCells");
    return E_FAIL;
  }
  return m_gridModDef.UpdateCells();
}

// The list holds revision numbers each followed by a semicolon, such as "7;", and selected is the
// number to show, not an index. The major choice is also given the drive module, which the minor
// one is not.
BOOL CBaseDriveModDefDlg::FillMajorRevisionChoice(const CString& list, int selected) {
  if (!HasWindow(m_cbMajorRevision)) {
    TraceMissingControl(u"CMajorRevComboBox::UpdateRevisionList");
    return FALSE;
  }
  return m_cbMajorRevision.UpdateRevisionList(list, selected, m_spIDriveModule);
}

BOOL CBaseDriveModDefDlg::FillMinorRevisionChoice(const CString& list, int selected) {
  if (!HasWindow(m_cbMinorRevision)) {
    TraceMissingControl(u"CMinorRevComboBox::UpdateRevisionList");
    return FALSE;
  }
  return m_cbMinorRevision.UpdateRevisionList(list, selected);
}
