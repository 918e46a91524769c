// The drop-down list cell of the module data grid: typed letters search its choice list from the item shown
// (wrapping to the start), one search while keys follow within a second of each other, a new one after a
// pause or when the cell was left.
#pragma once
#include "kpl/grid/grid.h"

class KPL_EXPORT CModDataComboBox : public CGXComboBoxWnd {
  GX_DECLARE_CONTROL(CModDataComboBox)

 public:
  explicit CModDataComboBox(CGXGridCore* grid);

  BOOL OnLeftCell(ROWCOL newRow, ROWCOL newCol) override;
  BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  // The current cell: the combo box placed over it; any other cell: its text.
  void Draw(CDC* dc, CRect rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
            const CGXStyle* standardStyle) override;

  // How long typed keys extend one search.
  static constexpr DWORD kSearchWindowMs = 1000;
  static constexpr int kMaxDropDownRows = 8;
  static constexpr int kDefaultFontPoints = 8;

 private:
  // Not found: Enter stores the editor's text, Escape keeps the value from before the edit, Tab moves on.
  BOOL OnKeyNotFound(UINT nChar, UINT nRepCnt, UINT nFlags);

  CString m_csSearchText;
  DWORD m_dwLastKeyTime = 0;
  BOOL m_bNewSearch = TRUE;
};
