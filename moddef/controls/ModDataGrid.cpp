/*
 * Passes cell changes and button clicks on to the owner dialog and moves the current cell on Tab.
 * Edits are reported from OnModifyCell and OnValidateCell, both through OnParameterChange, so the
 * owner can hear of one edit more than once. Tab first commits the current cell, then MoveByTabKey
 * tries cell after cell with IsTabStop and hands the focus to the dialog when none is left.
 */
#include "controls/ModDataGrid.h"

#include <new>

#include "controls/ModDataComboBox.h"

namespace {
constexpr DWORD kComboBoxStyles = WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL;
// GX_SCROLLINVIEW | GX_UPDATENOW: the cell a Tab reaches is scrolled into view.
constexpr UINT kTabMoveFlags = 10;

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }
}  // namespace

void CModDataGrid::GetEditingCell(long* row, long* column) const {
  if (row != nullptr) *row = m_nEditingRow;
  if (column != nullptr) *column = m_nEditingColumn;
}

void CModDataGrid::OnInitialUpdate() {
  CGXGridWnd::OnInitialUpdate();
  GetParam()->EnableUndo(FALSE);
  m_pComboBox = new (std::nothrow) CModDataComboBox(this);
  if (m_pComboBox == nullptr) return;
  m_pComboBox->m_bFillWithChoiceList = TRUE;
  // Replaces the FALSE set by the combo box's constructor, so in this grid the list gets the arrow
  // keys.
  m_pComboBox->m_bWantArrowKeys = TRUE;
  m_pComboBox->Create(kComboBoxStyles, kModDataComboBoxControlId);
  RegisterControl(kModDataComboBoxControlId, m_pComboBox, FALSE, TRUE);
}

BOOL CModDataGrid::OnStartEditing(ROWCOL row, ROWCOL col) {
  // Recorded before the base call, so code it runs already sees the cell through GetEditingCell;
  // OnEndEditing clears it first in the same way.
  m_nEditingRow = static_cast<long>(row);
  m_nEditingColumn = static_cast<long>(col);
  return CGXGridWnd::OnStartEditing(row, col);
}

BOOL CModDataGrid::OnEndEditing(ROWCOL row, ROWCOL col) {
  m_nEditingRow = -1;
  m_nEditingColumn = -1;
  return CGXGridWnd::OnEndEditing(row, col);
}

BOOL CModDataGrid::IsListDroppedDown(ROWCOL row, ROWCOL col) {
  CGXControl* control = GetControl(row, col);
  // The kind is tested before the cast because a cell may use a control that is no combo box.
  if (control == nullptr || !control->IsKindOf(GX_CONTROL_CLASS(CGXComboBoxWnd))) return FALSE;
  auto* comboBox = static_cast<CGXComboBoxWnd*>(control);
  return comboBox->m_hWnd != nullptr && comboBox->GetDroppedState();
}

// Browsing an open list reports nothing; the choice it closes on does.
void CModDataGrid::OnModifyCell(ROWCOL row, ROWCOL col) {
  CGXGridWnd::OnModifyCell(row, col);
  if (m_pOwnerDialog == nullptr || IsListDroppedDown(row, col)) return;
  int result = 0;
  m_pOwnerDialog->OnParameterChange(static_cast<long>(row), static_cast<long>(col), &result, 0);
}

BOOL CModDataGrid::OnValidateCell(ROWCOL row, ROWCOL col) {
  const BOOL valid = CGXGridWnd::OnValidateCell(row, col);
  // The owner is told whether or not the cell is valid; only the base class decides the return
  // value.
  if (m_pOwnerDialog != nullptr) {
    int result = 0;
    m_pOwnerDialog->OnParameterChange(static_cast<long>(row), static_cast<long>(col), &result, 0);
  }
  return valid;
}

void CModDataGrid::OnClickedButtonRowCol(ROWCOL row, ROWCOL col) {
  CGXGridWnd::OnClickedButtonRowCol(row, col);
  if (m_pOwnerDialog != nullptr)
    m_pOwnerDialog->OnGridClickedButton(static_cast<long>(row), static_cast<long>(col), 0);
}

BOOL CModDataGrid::OnGridKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // The order matters: TransferCurrentCell commits the edit and so must run for a plain Tab or
  // Shift+Tab only. If it fails, the base class gets the key and the walk does not start.
  if (nChar != VK_TAB || KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU) || !TransferCurrentCell())
    return CGXGridWnd::OnGridKeyDown(nChar, nRepCnt, nFlags);
  return MoveByTabKey(KeyHeld(VK_SHIFT) ? TRUE : FALSE);
}

BOOL CModDataGrid::IsTabStop(ROWCOL row, ROWCOL col) {
  ROWCOL currentRow = GX_INVALID, currentCol = GX_INVALID;
  GetCurrentCell(currentRow, currentCol);
  if (!CanSelectCurrentCell(TRUE, row, col, currentRow, currentCol)) return FALSE;
  CGXStyle style;
  if (!GetStyleRowCol(row, col, style) || !style.GetEnabled()) return FALSE;
  if (IsRowHidden(row) || IsColHidden(col)) return FALSE;
  // Of a block of covered cells only the top left one is a stop, so Tab visits the block once.
  CGXRange covered;
  if (GetCoveredCellsRowCol(row, col, covered) != nullptr && (covered.top != row || covered.left != col))
    return FALSE;
  return TRUE;
}

BOOL CModDataGrid::MoveByTabKey(BOOL backward) {
  const ROWCOL rows = GetRowCount(), cols = GetColCount();
  ROWCOL row = GX_INVALID, col = GX_INVALID;
  if (!GetCurrentCell(row, col)) {
    // Without a current cell the walk starts before the first cell (after the last one).
    row = backward ? rows : 1;
    col = backward ? cols + 1 : 0;
  }
  // Cells are tried row by row. With two columns, forward from (1, 2) leads to (2, 1), and
  // backward from (2, 1) leads to (1, 2); the walk ends past the last row or before the first.
  for (;;) {
    if (!backward) {
      if (++col > cols) {
        col = 1;
        ++row;
      }
      if (row > rows) break;
    } else {
      if (col <= 1) {
        col = cols;
        if (row <= 1) break;
        --row;
      } else {
        --col;
      }
    }
    if (IsTabStop(row, col)) {
      SetCurrentCell(row, col, kTabMoveFlags);
      return TRUE;
    }
  }
  // Past either end: the dialog's next (previous) control after the grid.
  CWnd* dialog = GetParent();
  CWnd* next = dialog != nullptr ? dialog->GetNextDlgTabItem(this, backward) : nullptr;
  // The grid itself comes back when the dialog has no other tab stop.
  if (next == nullptr || next->m_hWnd == m_hWnd) return FALSE;
  // TRUE says that the first argument is a window handle; going through the dialog lets it keep
  // its default button in step.
  dialog->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next->m_hWnd), TRUE);
  return TRUE;
}
