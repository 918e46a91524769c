// What a grid's parameter object holds: the rows and columns, their sizes and hidden state, the covered
// blocks, the base styles and each cell's own style.
#pragma once
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kpl/grid/style.h"

namespace kpl::grid {

constexpr int kDefaultRowHeight = 20;
constexpr int kDefaultColWidth = 64;

struct GridData {
  GridData();

  ROWCOL rows = 0;
  ROWCOL cols = 0;
  int defaultRowHeight = kDefaultRowHeight;
  int defaultColWidth = kDefaultColWidth;
  std::map<ROWCOL, int> rowHeights;
  std::map<ROWCOL, int> colWidths;
  std::set<ROWCOL> hiddenRows;
  std::set<ROWCOL> hiddenCols;
  std::vector<CGXRange> covered;
  CGXStyle standard;
  CGXStyle rowHeader;
  CGXStyle colHeader;
  std::map<std::pair<ROWCOL, ROWCOL>, CGXStyle> cells;

  // The cell's own style, or null.
  const CGXStyle* Cell(ROWCOL row, ROWCOL col) const;
  CGXStyle& CellForWrite(ROWCOL row, ROWCOL col) { return cells[{row, col}]; }
  // The cell's own style completed by the header style (row 0 or column 0) and the standard style.
  CGXStyle Effective(ROWCOL row, ROWCOL col) const;
  // The covered block that holds the cell, or null.
  const CGXRange* CoveredAt(ROWCOL row, ROWCOL col) const;
  // Drops what lies beyond the row and column counts.
  void Trim();
};

}  // namespace kpl::grid
