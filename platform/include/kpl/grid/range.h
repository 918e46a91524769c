// Grid kit basics: the cell address type, the kit's constants and CGXRange.
//
// Rows and columns are numbered from 0; row 0 holds the column headers and column 0 the row headers. A grid
// of n rows and m columns has rows 0..n and columns 0..m.
#pragma once
#include "kpl/base/types.h"

typedef ULONG ROWCOL;

#define GX_INVALID ((ROWCOL)-1)
#define GX_MAXROWCOL ((ROWCOL)0x7FFFFFFF)

// Update flags of the operations that change what is shown (recorded only: nothing is drawn).
#define GX_UPDATENOW 0x01
#define GX_INVALIDATE 0x02
#define GX_SMART 0x04
#define GX_SCROLLINVIEW 0x08
#define GX_NOSETFOCUS 0x10

// Search directions of FindNextCell.
#define GX_UP 0x01
#define GX_LEFT 0x02
#define GX_RIGHT 0x04
#define GX_DOWN 0x08

// Ids of the standard cell controls.
#define GX_IDS_CTRL_EDIT 52512
#define GX_IDS_CTRL_STATIC 52513
#define GX_IDS_CTRL_CHECKBOX 52523
#define GX_IDS_CTRL_CBS_DROPDOWNLIST 52529
// A second id of the static text cell: it behaves exactly as GX_IDS_CTRL_STATIC.
#define GX_IDS_CTRL_STATICTEXT 52537

// User attribute id of the ellipsis attribute (CGXEllipseUserAttribute).
#define GX_IDS_UA_ELLIPSISTYPE 52792

// How a style is applied onto another (CGXStyle::ChangeStyle, SetStyleRange, ChangeStandardStyle, ...).
enum GXModifyType {
  gxOverride = 0,   // the fields present in the new style replace those of the old
  gxApplyNew = 1,   // only the fields the old style lacks are taken
  gxCopy = 2,       // the new style replaces the old one whole
  gxExclude = 3,    // the fields present in the new style are removed from the old
};

// A block of cells, corners included. Rows and columns outside the grid are clipped by the operations.
class KPL_API CGXRange {
 public:
  CGXRange() = default;
  CGXRange(ROWCOL row, ROWCOL col) : top(row), left(col), bottom(row), right(col), m_bValid(TRUE) {}
  CGXRange(ROWCOL topRow, ROWCOL leftCol, ROWCOL bottomRow, ROWCOL rightCol)
      : top(topRow), left(leftCol), bottom(bottomRow), right(rightCol), m_bValid(TRUE) {}

  CGXRange& SetCells(ROWCOL row, ROWCOL col) { return SetCells(row, col, row, col); }
  CGXRange& SetCells(ROWCOL topRow, ROWCOL leftCol, ROWCOL bottomRow, ROWCOL rightCol);
  // Whole rows and whole columns (to the grid's last column or row).
  CGXRange& SetRows(ROWCOL topRow, ROWCOL bottomRow);
  CGXRange& SetRows(ROWCOL row) { return SetRows(row, row); }
  CGXRange& SetCols(ROWCOL leftCol, ROWCOL rightCol);
  CGXRange& SetCols(ROWCOL col) { return SetCols(col, col); }
  CGXRange& SetTable();

  BOOL IsValid() const { return m_bValid && top <= bottom && left <= right; }
  BOOL IsCellInRange(ROWCOL row, ROWCOL col) const {
    return IsValid() && row >= top && row <= bottom && col >= left && col <= right;
  }
  ROWCOL GetHeight() const { return IsValid() ? bottom - top + 1 : 0; }
  ROWCOL GetWidth() const { return IsValid() ? right - left + 1 : 0; }
  BOOL operator==(const CGXRange& other) const {
    return top == other.top && left == other.left && bottom == other.bottom && right == other.right &&
           m_bValid == other.m_bValid;
  }
  BOOL operator!=(const CGXRange& other) const { return !(*this == other); }

  ROWCOL top = 0;
  ROWCOL left = 0;
  ROWCOL bottom = 0;
  ROWCOL right = 0;
  BOOL m_bValid = FALSE;
};
