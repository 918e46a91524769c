// The grid's set-up, its registered controls, the current cell and the editing of it.
#include "grid/grid_data.h"
#include "grid/kit.h"
#include "kpl/grid/core.h"

// ---- parameter object and set-up -------------------------------------------------------------------------

CGXGridParam::CGXGridParam() : m_data(std::make_unique<kpl::grid::GridData>()) {}
CGXGridParam::~CGXGridParam() = default;

CGXGridCore::CGXGridCore(CWnd* gridWnd) : m_pGridWnd(gridWnd) {}

CGXGridCore::~CGXGridCore() {
  DeactivateCurrentForDestroy();
  for (auto& [id, registered] : m_controls)
    if (registered.mustDelete) delete registered.control;
  if (m_bOwnsParam) delete m_pParam;
}

void CGXGridCore::SetParam(CGXGridParam* param, BOOL mustDelete) {
  if (param == m_pParam) return;
  // The current control has to let go while the old data still exists, since its Refresh may read
  // the cell.
  DeactivateCurrent();
  if (m_bOwnsParam) delete m_pParam;
  m_pParam = param;
  m_bOwnsParam = mustDelete;
}

void CGXGridCore::Initialize() {
  kpl::grid::CheckKitAlive("Initialize");
  if (m_pParam == nullptr) SetParam(new CGXGridParam, TRUE);
  // Each control is registered only if its id is free, so controls registered earlier are kept and
  // a second call adds none.
  if (GetRegisteredControl(GX_IDS_CTRL_EDIT) == nullptr)
    RegisterControl(GX_IDS_CTRL_EDIT, new CGXEditControl(this), TRUE);
  if (GetRegisteredControl(GX_IDS_CTRL_STATIC) == nullptr) {
    auto* text = new CGXStatic(this);
    RegisterControl(GX_IDS_CTRL_STATIC, text);
    // This second entry has mustDelete FALSE, so the destructor does not delete the shared object
    // through both ids.
    RegisterControl(GX_IDS_CTRL_STATICTEXT, text, FALSE, FALSE);  // the same cell under its second id
  }
  if (GetRegisteredControl(GX_IDS_CTRL_CHECKBOX) == nullptr)
    RegisterControl(GX_IDS_CTRL_CHECKBOX, new CGXCheckBox(this));
  if (GetRegisteredControl(GX_IDS_CTRL_CBS_DROPDOWNLIST) == nullptr) {
    auto* list = new CGXComboBoxWnd(this);
    list->Create(WS_VSCROLL | CBS_DROPDOWNLIST, GX_IDS_CTRL_CBS_DROPDOWNLIST);
    RegisterControl(GX_IDS_CTRL_CBS_DROPDOWNLIST, list);
  }
  OnInitialUpdate();
}

void CGXGridCore::OnInitialUpdate() {}

void CGXGridCore::RegisterControl(WORD id, CGXControl* control, BOOL isDefault, BOOL mustDelete) {
  if (control == nullptr) return;
  auto found = m_controls.find(id);
  if (found != m_controls.end() && found->second.control != control) {
    // A current control about to be replaced is deactivated first; otherwise m_pCurrentControl
    // could point to a deleted object.
    if (found->second.control == m_pCurrentControl) DeactivateCurrent();
    CGXControl* old = found->second.control;
    const BOOL deleteOld = found->second.mustDelete;
    m_controls.erase(found);
    // A control registered under several ids is deleted once, when no id keeps it.
    const bool stillUsed = std::any_of(m_controls.begin(), m_controls.end(),
                                       [old](const auto& entry) { return entry.second.control == old; });
    if (deleteOld && !stillUsed) delete old;
  }
  m_controls[id] = Registered{control, mustDelete};
  if (isDefault) m_nDefaultControl = id;
}

CGXControl* CGXGridCore::GetRegisteredControl(WORD id) {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : found->second.control;
}

// Cells whose styles name the same id share one control object. An id without a registered control
// falls back to the default control; null means the cell is outside the grid or there is no
// default either.
CGXControl* CGXGridCore::GetControl(ROWCOL row, ROWCOL col) {
  CGXStyle style;
  if (!GetStyleRowCol(row, col, style)) return nullptr;
  if (CGXControl* control = GetRegisteredControl(style.GetControl())) return control;
  return GetRegisteredControl(m_nDefaultControl);
}

// ---- current cell ----------------------------------------------------------------------------------------

BOOL CGXGridCore::CanSelectCurrentCell(BOOL select, ROWCOL row, ROWCOL col, ROWCOL, ROWCOL) {
  if (!select) return TRUE;
  if (row == 0 || col == 0 || row > GetRowCount() || col > GetColCount()) return FALSE;
  if (IsRowHidden(row) || IsColHidden(col)) return FALSE;
  CGXRange block;
  // Of a covered block only the top left cell can be current: with (2,2)-(3,4) covered, (2,2)
  // passes and (2,3) is refused.
  if (GetCoveredCellsRowCol(row, col, block) != nullptr && (block.top != row || block.left != col)) return FALSE;
  return TRUE;
}

// Does not store a pending edit: Refresh drops it. A caller that wants it kept goes through
// TransferCurrentCell first, as SetCurrentCell does.
void CGXGridCore::DeactivateCurrent() {
  if (m_pCurrentControl != nullptr) {
    if (m_pCurrentControl->GetModify()) m_pCurrentControl->Refresh();
    m_pCurrentControl->SetActive(FALSE);
    m_pCurrentControl->m_nRow = m_pCurrentControl->m_nCol = GX_INVALID;
  }
  m_pCurrentControl = nullptr;
  m_nCurrentRow = m_nCurrentCol = GX_INVALID;
}

// Clears the modify flag instead of calling Refresh, so the control does not reload a cell during
// destruction. The destructors of CGXGridWnd and the core both call this; the second call finds no
// control left.
void CGXGridCore::DeactivateCurrentForDestroy() {
  if (m_pCurrentControl != nullptr) {
    m_pCurrentControl->SetModify(FALSE);
    m_pCurrentControl->SetActive(FALSE);
    m_pCurrentControl->m_nRow = m_pCurrentControl->m_nCol = GX_INVALID;
  }
  m_pCurrentControl = nullptr;
  m_nCurrentRow = m_nCurrentCol = GX_INVALID;
  m_bEditing = FALSE;
}

BOOL CGXGridCore::SetCurrentCell(ROWCOL row, ROWCOL col, UINT) {
  if (!CanSelectCurrentCell(TRUE, row, col, m_nCurrentRow, m_nCurrentCol)) return FALSE;
  if (row == m_nCurrentRow && col == m_nCurrentCol && m_pCurrentControl != nullptr) return TRUE;
  if (m_pCurrentControl != nullptr) {
    // The order matters: ask, store the edit, tell the control, and only then let go. Any of the
    // three tests can refuse and leave the old cell current, so an edit that fails OnValidateCell
    // stops the move.
    if (!CanSelectCurrentCell(FALSE, row, col, m_nCurrentRow, m_nCurrentCol)) return FALSE;
    if (!TransferCurrentCell(TRUE)) return FALSE;
    if (!m_pCurrentControl->OnLeftCell(row, col)) return FALSE;
    DeactivateCurrent();
  }
  CGXControl* control = GetControl(row, col);
  if (control == nullptr) return FALSE;
  // Position and control are set before Init, so code that Init or SetActive calls back into
  // already sees the new cell as current.
  m_nCurrentRow = row;
  m_nCurrentCol = col;
  m_pCurrentControl = control;
  control->Init(row, col);
  control->SetActive(TRUE);
  return TRUE;
}

BOOL CGXGridCore::GetCurrentCell(ROWCOL& row, ROWCOL& col, BOOL) {
  if (m_pCurrentControl == nullptr) return FALSE;
  row = m_nCurrentRow;
  col = m_nCurrentCol;
  return TRUE;
}

BOOL CGXGridCore::GetCurrentCell(ROWCOL* row, ROWCOL* col, BOOL ignorePrivate) {
  ROWCOL r = 0, c = 0;
  if (!GetCurrentCell(r, c, ignorePrivate)) return FALSE;
  if (row != nullptr) *row = r;
  if (col != nullptr) *col = c;
  return TRUE;
}

BOOL CGXGridCore::IsCurrentCell(ROWCOL row, ROWCOL col) {
  if (m_pCurrentControl == nullptr) return FALSE;
  // GX_INVALID is a wildcard: IsCurrentCell(3, GX_INVALID) asks whether the current cell is in row
  // 3.
  return (row == GX_INVALID || row == m_nCurrentRow) && (col == GX_INVALID || col == m_nCurrentCol);
}

CGXControl* CGXGridCore::GetCurrentCellControl() { return m_pCurrentControl; }

void CGXGridCore::RefreshCurrentCell() {
  if (m_pCurrentControl == nullptr) return;
  const ROWCOL row = m_nCurrentRow, col = m_nCurrentCol;
  // The cell may have stopped being selectable: with (5,1) current, cutting the grid to 3 rows
  // ends here, and a pending edit is dropped.
  if (!CanSelectCurrentCell(TRUE, row, col, row, col)) {
    DeactivateCurrent();
    return;
  }
  if (m_pCurrentControl->GetModify()) return;  // the user's pending edit stays in the editor
  // The style now names another control, so the cell is activated again with that one.
  if (GetControl(row, col) != m_pCurrentControl) {
    DeactivateCurrent();
    SetCurrentCell(row, col);
  } else {
    m_pCurrentControl->Refresh();
  }
}

// ---- editing ---------------------------------------------------------------------------------------------

BOOL CGXGridCore::NotifyStartEditing() {
  if (m_pCurrentControl == nullptr) return FALSE;
  // OnStartEditing is not asked again during an edit: later calls pass until NotifyEndEditing
  // clears the flag. A refusal leaves the flag clear.
  if (m_bEditing) return TRUE;
  if (!OnStartEditing(m_nCurrentRow, m_nCurrentCol)) return FALSE;
  m_bEditing = TRUE;
  return TRUE;
}

void CGXGridCore::NotifyEndEditing() {
  if (!m_bEditing) return;
  // Cleared before the handler runs, so a call back into here does not notify twice.
  m_bEditing = FALSE;
  if (m_pCurrentControl != nullptr) OnEndEditing(m_nCurrentRow, m_nCurrentCol);
}

BOOL CGXGridCore::StoreUserValue(ROWCOL row, ROWCOL col, const CString& value) {
  if (!InGrid(row, col)) return FALSE;
  Data().CellForWrite(row, col).SetValue(value);
  return TRUE;
}

BOOL CGXGridCore::StoreEditor(BOOL validate) {
  CGXControl* control = m_pCurrentControl;
  if (control == nullptr || !control->GetModify()) return TRUE;
  const ROWCOL row = m_nCurrentRow, col = m_nCurrentCol;
  if (validate && !OnValidateCell(row, col)) return FALSE;
  if (control != m_pCurrentControl || !control->GetModify()) return TRUE;  // the handler moved on
  const CString before = GetValueRowCol(row, col);
  control->Store();
  // The flag is cleared before OnModifyCell, so a handler that moves the current cell meets an
  // unmodified control and does not store twice.
  control->SetModify(FALSE);
  const BOOL changed = GetValueRowCol(row, col) != before;
  control->Refresh();
  // Only a real change is reported: typing 5 over 5 is stored and ends the edit without
  // OnModifyCell.
  if (changed) OnModifyCell(row, col);
  NotifyEndEditing();
  return TRUE;
}

BOOL CGXGridCore::TransferCurrentCell(BOOL saveAndValidate, UINT, BOOL) {
  if (m_pCurrentControl == nullptr) return TRUE;
  if (saveAndValidate) return StoreEditor(TRUE);
  m_pCurrentControl->Refresh();  // drops the edit (OnEndEditing when there was one)
  NotifyEndEditing();
  return TRUE;
}

BOOL CGXGridCore::StoreCurrentCellChoice() { return StoreEditor(FALSE); }

// ---- default notifications -------------------------------------------------------------------------------

void CGXGridCore::OnModifyCell(ROWCOL, ROWCOL) {}
BOOL CGXGridCore::OnValidateCell(ROWCOL, ROWCOL) { return TRUE; }
void CGXGridCore::OnClickedButtonRowCol(ROWCOL, ROWCOL) {}
BOOL CGXGridCore::OnStartEditing(ROWCOL, ROWCOL) { return TRUE; }
BOOL CGXGridCore::OnEndEditing(ROWCOL, ROWCOL) { return TRUE; }

BOOL CGXGridCore::OnActivateGrid(BOOL activate) {
  // Losing the focus stores a pending edit. The result is ignored: if validation fails, the edit
  // stays pending and the grid still reports success.
  if (!activate) TransferCurrentCell(TRUE);
  return TRUE;
}

// ---- mouse -----------------------------------------------------------------------------------------------

BOOL CGXGridCore::OnGridLButtonDown(UINT flags, CPoint point) {
  // Forgotten first, so that a press refused below leaves nothing for OnGridLButtonUp to act on.
  m_nPressedRow = m_nPressedCol = GX_INVALID;
  ROWCOL row = 0, col = 0;
  if (!HitTestRowCol(point, row, col)) return FALSE;
  CGXStyle style;
  GetStyleRowCol(row, col, style);
  if (!style.GetEnabled()) return FALSE;  // a disabled cell takes no click
  // Read before SetCurrentCell, which may make the pressed cell current and so hide the
  // difference.
  m_bPressedWasCurrent = IsCurrentCell(row, col);
  // Headers and other cells that cannot be current skip the move but still get the press.
  if (CanSelectCurrentCell(TRUE, row, col, m_nCurrentRow, m_nCurrentCol) && !SetCurrentCell(row, col))
    return FALSE;  // the current cell could not be left
  CGXControl* control = IsCurrentCell(row, col) ? m_pCurrentControl : GetControl(row, col);
  if (control == nullptr) return FALSE;
  m_nPressedRow = row;
  m_nPressedCol = col;
  // The control may be shared with other cells, so its children are set up for this cell's
  // rectangle before it gets the press.
  if (!IsCurrentCell(row, col)) control->OnInitChildren(row, col, CalcRectFromRowCol(row, col));
  control->LButtonDown(row, col, flags, point);
  return TRUE;
}

BOOL CGXGridCore::OnGridLButtonUp(UINT flags, CPoint point) {
  // Taken and cleared at once, so one press yields at most one release.
  const ROWCOL row = m_nPressedRow, col = m_nPressedCol;
  m_nPressedRow = m_nPressedCol = GX_INVALID;
  if (row == GX_INVALID) return FALSE;
  CGXControl* control = IsCurrentCell(row, col) ? m_pCurrentControl : GetControl(row, col);
  if (control == nullptr) return FALSE;
  ROWCOL atRow = 0, atCol = 0;
  if (HitTestRowCol(point, atRow, atCol) && atRow == row && atCol == col)
    return control->LButtonUp(row, col, flags, point);
  // Released outside the pressed cell: what was pressed comes up without a click.
  for (int i = 0; i < control->GetChildCount(); ++i) control->GetChild(i)->SetPressed(FALSE);
  return FALSE;
}
