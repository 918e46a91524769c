// Moving the current cell with the keyboard: arrows, Tab and Shift+Tab, Home and End.
#include "kpl/grid/core.h"
#include "kpl/ui/input.h"

namespace {

// Moves the current cell in answer to keys and passes the focus on when Tab runs out of cells. A
// key goes first to the current cell's control; what that leaves reaches ProcessKeys, which picks
// a direction and a start, and FindNextCell looks for a selectable, enabled cell. The search works
// on local copies of the position, which SetCurrentCell then applies.
bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// Searches along one row or column without wrapping, beginning beside the given cell. The position
// is written back when a cell is found; on FALSE both references keep their values.
BOOL CGXGridCore::FindNextCell(int direction, ROWCOL& row, ROWCOL& col) {
  const ROWCOL rows = GetRowCount(), cols = GetColCount();
  auto usable = [this](ROWCOL r, ROWCOL c) {
    if (!CanSelectCurrentCell(TRUE, r, c, GX_INVALID, GX_INVALID)) return false;
    CGXStyle style;
    return GetStyleRowCol(r, c, style) && style.GetEnabled();
  };
  switch (direction) {
    case GX_RIGHT:
      for (ROWCOL c = col + 1; c <= cols && row <= rows; ++c)
        if (usable(row, c)) return col = c, TRUE;
      return FALSE;
    case GX_LEFT:
      // The test comes before the decrement, so col 4 tries columns 3, 2 and 1 and leaves out
      // header column 0. The cap at cols + 1 skips columns past the last one.
      for (ROWCOL c = std::min(col, cols + 1); c-- > 1 && row <= rows;)
        if (usable(row, c)) return col = c, TRUE;
      return FALSE;
    case GX_DOWN:
      for (ROWCOL r = row + 1; r <= rows && col <= cols; ++r)
        if (usable(r, col)) return row = r, TRUE;
      return FALSE;
    case GX_UP:
      for (ROWCOL r = std::min(row, rows + 1); r-- > 1 && col <= cols;)
        if (usable(r, col)) return row = r, TRUE;
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL CGXGridCore::OnGridKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (m_pCurrentControl != nullptr && m_pCurrentControl->OnKeyDown(nChar, nRepCnt, nFlags)) return TRUE;
  return ProcessKeys(nChar, nRepCnt, nFlags);
}

BOOL CGXGridCore::OnGridChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  return m_pCurrentControl != nullptr && m_pCurrentControl->OnGridChar(nChar, nRepCnt, nFlags);
}

BOOL CGXGridCore::ProcessKeys(UINT nChar, UINT nRepCnt, UINT) {
  if (KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU)) return FALSE;
  ROWCOL row = m_nCurrentRow, col = m_nCurrentCol;
  const bool current = m_pCurrentControl != nullptr;
  switch (nChar) {
    case VK_TAB:
      return MoveByTab(KeyHeld(VK_SHIFT), nRepCnt == 0 ? 1 : nRepCnt);
    case VK_RIGHT:
    case VK_LEFT:
    case VK_DOWN:
    case VK_UP: {
      if (!current) {
        row = 1;
        col = 0;
        return FindNextCell(GX_RIGHT, row, col) && SetCurrentCell(row, col);
      }
      const int direction = nChar == VK_RIGHT ? GX_RIGHT : nChar == VK_LEFT ? GX_LEFT : nChar == VK_DOWN ? GX_DOWN : GX_UP;
      if (FindNextCell(direction, row, col)) SetCurrentCell(row, col);
      return TRUE;
    }
    case VK_HOME:
    case VK_END:
      if (!current) return FALSE;
      // Starts just outside the row, so that the first and last columns are themselves tried.
      col = nChar == VK_HOME ? 0 : GetColCount() + 1;
      if (FindNextCell(nChar == VK_HOME ? GX_RIGHT : GX_LEFT, row, col)) SetCurrentCell(row, col);
      return TRUE;
    default:
      return FALSE;
  }
}

// Tab walks the cells row by row (Shift+Tab backwards); past the end the focus leaves the grid.
BOOL CGXGridCore::MoveByTab(BOOL backward, UINT repeat) {
  // When the transfer fails, the key counts as handled and the current cell stays.
  if (!TransferCurrentCell(TRUE)) return TRUE;
  const ROWCOL rows = GetRowCount(), cols = GetColCount();
  ROWCOL row = m_nCurrentRow, col = m_nCurrentCol;
  if (m_pCurrentControl == nullptr) {
    row = backward ? rows : 1;
    col = backward ? cols + 1 : 0;
  }
  for (UINT step = 0; step < repeat; ++step) {
    bool found = false;
    while (!found && row >= 1 && row <= rows) {
      found = FindNextCell(backward ? GX_LEFT : GX_RIGHT, row, col);
      if (found) break;
      // With 3 columns, Tab from (1, 3) finds nothing, goes on from (2, 0) and reaches (2, 1).
      // Backwards, row 0 ends the loop.
      row = backward ? row - 1 : row + 1;
      col = backward ? cols + 1 : 0;
    }
    if (!found) {
      LeaveGrid(backward);
      return TRUE;
    }
  }
  SetCurrentCell(row, col);
  return TRUE;
}

void CGXGridCore::LeaveGrid(BOOL backward) {
  CWnd* grid = m_pGridWnd;
  if (grid == nullptr || grid->m_hWnd == nullptr) return;
  CWnd* parent = grid->GetParent();
  if (parent == nullptr) return;
  CWnd* next = parent->GetNextDlgTabItem(grid, backward);
  // GetNextDlgTabItem can answer the grid itself when no other control takes Tab; the focus then
  // stays.
  if (next != nullptr && next->m_hWnd != grid->m_hWnd)
    parent->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next->m_hWnd), TRUE);
}
