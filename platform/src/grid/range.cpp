// Cell blocks.
#include "kpl/grid/range.h"

CGXRange& CGXRange::SetCells(ROWCOL topRow, ROWCOL leftCol, ROWCOL bottomRow, ROWCOL rightCol) {
  top = topRow;
  left = leftCol;
  bottom = bottomRow;
  right = rightCol;
  m_bValid = TRUE;
  return *this;
}

// Whole rows, columns and the table leave out the header row and column; the operations clip the open end.
CGXRange& CGXRange::SetRows(ROWCOL topRow, ROWCOL bottomRow) { return SetCells(topRow, 1, bottomRow, GX_MAXROWCOL); }
CGXRange& CGXRange::SetCols(ROWCOL leftCol, ROWCOL rightCol) { return SetCells(1, leftCol, GX_MAXROWCOL, rightCol); }
CGXRange& CGXRange::SetTable() { return SetCells(1, 1, GX_MAXROWCOL, GX_MAXROWCOL); }
