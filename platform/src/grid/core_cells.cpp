// The grid's cells: rows and columns, sizes, hidden state, styles and values, covered blocks and the layout
// of cells in the window.
#include <algorithm>

#include "grid/grid_data.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/grid/core.h"

namespace {

// Answers from the GridData behind the parameter object what a cell holds, how large it is and
// where it lies. Data() creates that object on first use, so the other methods need no set-up
// before them. Range writes clip to the grid, check the read-only lock, change the cells one by
// one and refresh the current cell once at the end. Row 0 and column 0 are the headers, so valid
// indexes run from 0 up to and including the counts.
std::u16string CellName(ROWCOL row, ROWCOL col) {
  return kpl::Utf16FromUtf8("(" + std::to_string(row) + ", " + std::to_string(col) + ")");
}

}  // namespace

kpl::grid::GridData& CGXGridCore::Data() {
  if (m_pParam == nullptr) SetParam(new CGXGridParam, TRUE);
  return m_pParam->Data();
}

BOOL CGXGridCore::InGrid(ROWCOL row, ROWCOL col) { return row <= Data().rows && col <= Data().cols; }

// Fails on an invalid range or one that starts past the grid, leaving out untouched. With 10 rows
// and 5 columns, (8,4)-(20,9) becomes (8,4)-(10,5).
BOOL CGXGridCore::ClipRange(const CGXRange& in, CGXRange& out) {
  if (!in.IsValid() || in.top > Data().rows || in.left > Data().cols) return FALSE;
  out = CGXRange(in.top, in.left, std::min(in.bottom, Data().rows), std::min(in.right, Data().cols));
  return TRUE;
}

// While the lock is set, a write that would reach a read-only cell is refused whole.
BOOL CGXGridCore::RangeWritable(const CGXRange& range, const char* api) {
  if (!GetParam()->IsLockReadOnly()) return TRUE;
  for (ROWCOL r = range.top; r <= range.bottom; ++r) {
    for (ROWCOL c = range.left; c <= range.right; ++c) {
      // The effective style counts, so a read-only flag inherited from the standard or a header
      // style blocks the write too. Both callers run this check before their first change, so a
      // refusal leaves no range half written.
      if (Data().Effective(r, c).GetReadOnly()) {
        kpl::Journal("grid", api, u"cell " + CellName(r, c) + u" is read-only and the grid is locked: refused");
        return FALSE;
      }
    }
  }
  return TRUE;
}

// ---- rows and columns ------------------------------------------------------------------------------------

BOOL CGXGridCore::SetRowCount(ROWCOL rows, UINT) {
  if (rows > GX_MAXROWCOL) return FALSE;
  Data().rows = rows;
  // Trim reads the new count, so it must follow the assignment; RefreshCurrentCell then
  // deactivates a current cell that now lies outside.
  Data().Trim();
  RefreshCurrentCell();
  return TRUE;
}

BOOL CGXGridCore::SetColCount(ROWCOL cols, UINT) {
  if (cols > GX_MAXROWCOL) return FALSE;
  Data().cols = cols;
  Data().Trim();
  RefreshCurrentCell();
  return TRUE;
}

ROWCOL CGXGridCore::GetRowCount() { return Data().rows; }
ROWCOL CGXGridCore::GetColCount() { return Data().cols; }

BOOL CGXGridCore::HideRows(ROWCOL from, ROWCOL to, BOOL hide, UINT) {
  // A start beyond the last row is refused, but an end beyond it is cut back. Row 0 is accepted,
  // so the header row can be hidden too.
  if (from > to || from > Data().rows) return FALSE;
  for (ROWCOL r = from; r <= std::min(to, Data().rows); ++r) {
    if (hide) Data().hiddenRows.insert(r);
    else Data().hiddenRows.erase(r);
  }
  return TRUE;
}

BOOL CGXGridCore::HideCols(ROWCOL from, ROWCOL to, BOOL hide, UINT) {
  if (from > to || from > Data().cols) return FALSE;
  for (ROWCOL c = from; c <= std::min(to, Data().cols); ++c) {
    if (hide) Data().hiddenCols.insert(c);
    else Data().hiddenCols.erase(c);
  }
  return TRUE;
}

BOOL CGXGridCore::IsRowHidden(ROWCOL row) { return Data().hiddenRows.count(row) != 0; }
BOOL CGXGridCore::IsColHidden(ROWCOL col) { return Data().hiddenCols.count(col) != 0; }

BOOL CGXGridCore::SetColWidth(ROWCOL from, ROWCOL to, int width, UINT) {
  if (from > to || from > Data().cols || width < 0) return FALSE;
  for (ROWCOL c = from; c <= std::min(to, Data().cols); ++c) Data().colWidths[c] = width;
  return TRUE;
}

BOOL CGXGridCore::SetRowHeight(ROWCOL from, ROWCOL to, int height, UINT) {
  if (from > to || from > Data().rows || height < 0) return FALSE;
  for (ROWCOL r = from; r <= std::min(to, Data().rows); ++r) Data().rowHeights[r] = height;
  return TRUE;
}

// Hidden columns and those past the grid measure 0, but the stored width survives hiding: a column
// set to 90 gives 0 while hidden and 90 again once shown.
int CGXGridCore::GetColWidth(ROWCOL col) {
  if (col > Data().cols || IsColHidden(col)) return 0;
  auto found = Data().colWidths.find(col);
  return found == Data().colWidths.end() ? Data().defaultColWidth : found->second;
}

int CGXGridCore::GetRowHeight(ROWCOL row) {
  if (row > Data().rows || IsRowHidden(row)) return 0;
  auto found = Data().rowHeights.find(row);
  return found == Data().rowHeights.end() ? Data().defaultRowHeight : found->second;
}

// Both ends count, with to cut back to the last column. At the default width of 64, columns 0 to 2
// add up to 192.
int CGXGridCore::CalcSumOfColWidths(ROWCOL from, ROWCOL to) {
  int sum = 0;
  for (ROWCOL c = from; c <= std::min(to, Data().cols); ++c) sum += GetColWidth(c);
  return sum;
}

int CGXGridCore::CalcSumOfRowHeights(ROWCOL from, ROWCOL to) {
  int sum = 0;
  for (ROWCOL r = from; r <= std::min(to, Data().rows); ++r) sum += GetRowHeight(r);
  return sum;
}

void CGXGridCore::SetDefaultColWidth(int width) { Data().defaultColWidth = std::max(width, 0); }
void CGXGridCore::SetDefaultRowHeight(int height) { Data().defaultRowHeight = std::max(height, 0); }

// ---- styles and values -----------------------------------------------------------------------------------

BOOL CGXGridCore::StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, GXModifyType modifyType, int) {
  if (!InGrid(row, col)) return FALSE;
  // With no style given, gxCopy removes the cell's own style; other modify types leave it as it
  // is, and both count as success.
  if (style == nullptr) {
    if (modifyType == gxCopy) Data().cells.erase({row, col});
    return TRUE;
  }
  CGXStyle& cell = Data().CellForWrite(row, col);
  cell.ChangeStyle(*style, modifyType);
  // An entry without attributes is dropped, so cells that set nothing of their own take no room in
  // the map. The reference in cell is dead after this erase.
  if (cell.IsEmpty()) Data().cells.erase({row, col});
  return TRUE;
}

BOOL CGXGridCore::SetStyleRange(const CGXRange& range, const CGXStyle& style, GXModifyType modifyType, int type,
                                UINT) {
  CGXRange cells;
  if (!ClipRange(range, cells) || !RangeWritable(cells, "SetStyleRange")) return FALSE;
  for (ROWCOL r = cells.top; r <= cells.bottom; ++r)
    for (ROWCOL c = cells.left; c <= cells.right; ++c) StoreStyleRowCol(r, c, &style, modifyType, type);
  // One refresh after the loop is enough, because only one cell can be current; it also swaps the
  // control if the new style names another.
  RefreshCurrentCell();
  return TRUE;
}

BOOL CGXGridCore::GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, GXModifyType modifyType, int type) {
  if (!InGrid(row, col)) return FALSE;
  CGXStyle found;
  // Type -1 asks for the cell's own style alone, which stays empty when there is none; other types
  // get the own, header and standard styles combined.
  if (type == -1) {
    if (const CGXStyle* own = Data().Cell(row, col)) found = *own;
  } else {
    found = Data().Effective(row, col);
  }
  style.ChangeStyle(found, modifyType);
  return TRUE;
}

// The overloads wrap the value in a style that holds nothing else, so the cells keep their font,
// colours and other attributes, and SetStyleRange supplies the clipping, lock check and refresh.
BOOL CGXGridCore::SetValueRange(const CGXRange& range, LPCWSTR value, UINT flags) {
  return SetStyleRange(range, CGXStyle().SetValue(value), gxOverride, 0, flags);
}
BOOL CGXGridCore::SetValueRange(const CGXRange& range, int value, UINT flags) {
  return SetStyleRange(range, CGXStyle().SetValue(value), gxOverride, 0, flags);
}
BOOL CGXGridCore::SetValueRange(const CGXRange& range, unsigned int value, UINT flags) {
  return SetStyleRange(range, CGXStyle().SetValue(value), gxOverride, 0, flags);
}
BOOL CGXGridCore::SetValueRange(const CGXRange& range, long value, UINT flags) {
  return SetStyleRange(range, CGXStyle().SetValue(value), gxOverride, 0, flags);
}
BOOL CGXGridCore::SetValueRange(const CGXRange& range, unsigned long value, UINT flags) {
  return SetStyleRange(range, CGXStyle().SetValue(value), gxOverride, 0, flags);
}
BOOL CGXGridCore::SetValueRange(const CGXRange& range, double value, UINT flags) {
  return SetStyleRange(range, CGXStyle().SetValue(value), gxOverride, 0, flags);
}

// A cell without its own value gives the one from its header or standard style, if there is one.
CString CGXGridCore::GetValueRowCol(ROWCOL row, ROWCOL col) {
  if (!InGrid(row, col)) return CString();
  return Data().Effective(row, col).GetValue();
}

BOOL CGXGridCore::ClearCells(const CGXRange& range, BOOL styleToo, UINT) {
  CGXRange cells;
  if (!ClipRange(range, cells) || !RangeWritable(cells, "ClearCells")) return FALSE;
  for (ROWCOL r = cells.top; r <= cells.bottom; ++r) {
    for (ROWCOL c = cells.left; c <= cells.right; ++c) {
      if (styleToo) {
        Data().cells.erase({r, c});
      } else if (Data().Cell(r, c) != nullptr) {
        // The Cell test comes first because CellForWrite would add an entry for a cell that had
        // none. Only the value goes; other attributes keep the entry alive.
        CGXStyle& cell = Data().CellForWrite(r, c);
        cell.SetIncludeValue(FALSE);
        if (cell.IsEmpty()) Data().cells.erase({r, c});
      }
    }
  }
  RefreshCurrentCell();
  return TRUE;
}

BOOL CGXGridCore::ChangeStandardStyle(const CGXStyle& style, GXModifyType modifyType, UINT) {
  Data().standard.ChangeStyle(style, modifyType);
  RefreshCurrentCell();
  return TRUE;
}
// No refresh follows: header styles reach only row 0 and column 0, and CanSelectCurrentCell does
// not let those become current.
BOOL CGXGridCore::ChangeColHeaderStyle(const CGXStyle& style, GXModifyType modifyType, UINT) {
  Data().colHeader.ChangeStyle(style, modifyType);
  return TRUE;
}
BOOL CGXGridCore::ChangeRowHeaderStyle(const CGXStyle& style, GXModifyType modifyType, UINT) {
  Data().rowHeader.ChangeStyle(style, modifyType);
  return TRUE;
}
CGXStyle& CGXGridCore::StandardStyle() { return Data().standard; }
CGXStyle& CGXGridCore::ColHeaderStyle() { return Data().colHeader; }
CGXStyle& CGXGridCore::RowHeaderStyle() { return Data().rowHeader; }

BOOL CGXGridCore::IsCellEditable(ROWCOL row, ROWCOL col) {
  if (!InGrid(row, col)) return FALSE;
  const CGXStyle style = Data().Effective(row, col);
  return style.GetEnabled() && !style.GetReadOnly();
}

// ---- covered cells ---------------------------------------------------------------------------------------

BOOL CGXGridCore::SetCoveredCellsRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, UINT) {
  // The block must lie wholly inside the grid; it is not clipped.
  if (top > bottom || left > right || bottom > Data().rows || right > Data().cols) return FALSE;
  std::vector<CGXRange>& blocks = Data().covered;
  std::erase_if(blocks, [&](const CGXRange& b) { return b.top == top && b.left == left; });
  // A one-cell block covers nothing, so asking for one just removes the block that began at that
  // cell.
  if (top == bottom && left == right) return TRUE;
  const CGXRange block(top, left, bottom, right);
  for (const CGXRange& b : blocks) {
    // Two blocks are apart when one ends before the other starts in either direction. (1,1)-(2,2)
    // and (2,2)-(3,3) share cell (2,2), so all four tests fail and the new block is refused.
    const bool apart = b.right < left || b.left > right || b.bottom < top || b.top > bottom;
    if (!apart) return FALSE;
  }
  blocks.push_back(block);
  return TRUE;
}

CGXRange* CGXGridCore::GetCoveredCellsRowCol(ROWCOL row, ROWCOL col, CGXRange& range) {
  const CGXRange* block = Data().CoveredAt(row, col);
  if (block == nullptr) return nullptr;
  range = *block;
  return &range;
}

// ---- layout ----------------------------------------------------------------------------------------------

CRect CGXGridCore::GetGridRect() {
  CRect rect(0, 0, 0, 0);
  if (m_pGridWnd != nullptr && m_pGridWnd->m_hWnd != nullptr) m_pGridWnd->GetClientRect(&rect);
  return rect;
}

CRect CGXGridCore::CalcRectFromRowCol(ROWCOL row, ROWCOL col) {
  if (!InGrid(row, col)) return CRect(0, 0, 0, 0);
  ROWCOL bottom = row, right = col;
  // Only the top left cell of a covered block gets the block's full size; the other cells in it
  // keep their own rectangle.
  if (const CGXRange* block = Data().CoveredAt(row, col); block != nullptr && block->top == row && block->left == col) {
    bottom = block->bottom;
    right = block->right;
  }
  // Summing through the cell and taking its own size off again gives its near edge without a
  // special case for index 0. With default sizes, cell (1,2) starts at x = 192 - 64 = 128 and y =
  // 40 - 20 = 20.
  const int x = CalcSumOfColWidths(0, col) - GetColWidth(col);
  const int y = CalcSumOfRowHeights(0, row) - GetRowHeight(row);
  return CRect(x, y, x + CalcSumOfColWidths(col, right), y + CalcSumOfRowHeights(row, bottom));
}

BOOL CGXGridCore::HitTestRowCol(CPoint point, ROWCOL& row, ROWCOL& col) {
  auto find = [](int at, ROWCOL count, auto size, ROWCOL& found) {
    int edge = 0;
    for (ROWCOL i = 0; i <= count; ++i) {
      const int extent = size(i);
      // The far edge belongs to the next cell: at the default width, x 63 is column 0 and x 64 is
      // column 1. Hidden columns have extent 0 and cannot be hit.
      if (extent > 0 && at >= edge && at < edge + extent) {
        found = i;
        return true;
      }
      edge += extent;
    }
    return false;
  };
  ROWCOL r = 0, c = 0;
  if (point.x < 0 || point.y < 0) return FALSE;
  if (!find(point.y, Data().rows, [this](ROWCOL i) { return GetRowHeight(i); }, r)) return FALSE;
  if (!find(point.x, Data().cols, [this](ROWCOL i) { return GetColWidth(i); }, c)) return FALSE;
  // A hit anywhere in a covered block counts as its top left cell, the one that can become
  // current.
  if (const CGXRange* block = Data().CoveredAt(r, c)) {
    r = block->top;
    c = block->left;
  }
  row = r;
  col = c;
  return TRUE;
}

// ---- view state ------------------------------------------------------------------------------------------

void CGXGridCore::SetScrollBarMode(int bar, int mode, BOOL) {
  if (bar == SB_HORZ || bar == SB_BOTH) m_nScrollModes[0] = mode;
  if (bar == SB_VERT || bar == SB_BOTH) m_nScrollModes[1] = mode;
}
int CGXGridCore::GetScrollBarMode(int bar) { return bar == SB_VERT ? m_nScrollModes[1] : m_nScrollModes[0]; }

BOOL CGXGridCore::SetFrozenRows(ROWCOL frozenRows, ROWCOL headerRows, UINT) {
  m_nFrozenRows = frozenRows;
  m_nHeaderRows = headerRows;
  return TRUE;
}
BOOL CGXGridCore::SetFrozenCols(ROWCOL frozenCols, ROWCOL headerCols, UINT) {
  m_nFrozenCols = frozenCols;
  m_nHeaderCols = headerCols;
  return TRUE;
}
ROWCOL CGXGridCore::GetFrozenRows() { return m_nFrozenRows; }
ROWCOL CGXGridCore::GetFrozenCols() { return m_nFrozenCols; }
ROWCOL CGXGridCore::GetHeaderRows() { return m_nHeaderRows; }
ROWCOL CGXGridCore::GetHeaderCols() { return m_nHeaderCols; }
ROWCOL CGXGridCore::GetTopRow() { return m_nTopRow; }
ROWCOL CGXGridCore::GetLeftCol() { return m_nLeftCol; }

BOOL CGXGridCore::SetTopRow(ROWCOL row, UINT) {
  // The header row cannot be the top row; the max lets row 1 pass in a grid without rows.
  if (row == 0 || row > std::max<ROWCOL>(Data().rows, 1)) return FALSE;
  m_nTopRow = row;
  return TRUE;
}
BOOL CGXGridCore::SetLeftCol(ROWCOL col, UINT) {
  if (col == 0 || col > std::max<ROWCOL>(Data().cols, 1)) return FALSE;
  m_nLeftCol = col;
  return TRUE;
}
void CGXGridCore::GetTopLeftRowCol(ROWCOL& row, ROWCOL& col) {
  row = m_nTopRow;
  col = m_nLeftCol;
}
void CGXGridCore::GetTopLeftRowCol(ROWCOL* row, ROWCOL* col) {
  if (row != nullptr) *row = m_nTopRow;
  if (col != nullptr) *col = m_nLeftCol;
}
BOOL CGXGridCore::SetTopLeftRowCol(ROWCOL row, ROWCOL col, UINT flags) {
  // Both setters run even if the first fails, so a FALSE result can still have moved one of the
  // two.
  const BOOL rowSet = SetTopRow(row, flags);
  const BOOL colSet = SetLeftCol(col, flags);
  return rowSet && colSet;
}

void CGXGridCore::RedrawRowCol(ROWCOL, ROWCOL, UINT, BOOL) { ++m_nRedraws; }
void CGXGridCore::RedrawRowCol(const CGXRange&, UINT, BOOL) { ++m_nRedraws; }
void CGXGridCore::Redraw(UINT, BOOL) { ++m_nRedraws; }

// Returns the previous state, so that a caller can put it back and nested locks work.
BOOL CGXGridCore::LockUpdate(BOOL lock) {
  const BOOL before = m_bLockUpdate;
  m_bLockUpdate = lock;
  return before;
}
