// The cell model behind a grid's parameter object.
#include "grid/grid_data.h"

#include "kpl/gfx/dc.h"
#include "kpl/gfx/metrics.h"

namespace kpl::grid {

// Builds the base styles and resolves a cell's look from them on request. Because Effective
// combines the styles anew on every call, a changed base style shows at once in cells that do not
// set the attribute themselves. Trim relies on the caller having set the new counts.
GridData::GridData() {
  // The kit's standard look: an edit cell, enabled and editable, on the window colour with window text.
  standard.SetControl(GX_IDS_CTRL_EDIT)
      .SetEnabled(TRUE)
      .SetReadOnly(FALSE)
      .SetInterior(0xF9000000u | GetSysColor(COLOR_WINDOW))
      .SetTextColor(0xF6000000u | GetSysColor(COLOR_WINDOWTEXT))
      .SetHorizontalAlignment(DT_LEFT)
      .SetVerticalAlignment(DT_TOP)
      .SetWrapText(TRUE)
      .SetAutoSize(FALSE)
      .SetMaxLength(0)
      .SetFont(CGXFont().SetBold(FALSE).SetItalic(FALSE).SetFaceName(u"Arial").SetSize(10));
  rowHeader.SetControl(GX_IDS_CTRL_STATIC).SetFont(CGXFont().SetBold(TRUE));
  colHeader.SetControl(GX_IDS_CTRL_STATIC).SetFont(CGXFont().SetBold(TRUE)).SetHorizontalAlignment(DT_CENTER);
}

const CGXStyle* GridData::Cell(ROWCOL row, ROWCOL col) const {
  auto found = cells.find({row, col});
  return found == cells.end() ? nullptr : &found->second;
}

CGXStyle GridData::Effective(ROWCOL row, ROWCOL col) const {
  CGXStyle style;
  if (const CGXStyle* own = Cell(row, col)) style = *own;
  // gxApplyNew fills only what is still unset, so the first style to set an attribute wins: own,
  // then header, then standard. Cell (0,0) takes the column header style.
  if (row == 0) style.ChangeStyle(colHeader, gxApplyNew);
  else if (col == 0) style.ChangeStyle(rowHeader, gxApplyNew);
  style.ChangeStyle(standard, gxApplyNew);
  return style;
}

const CGXRange* GridData::CoveredAt(ROWCOL row, ROWCOL col) const {
  for (const CGXRange& block : covered)
    if (block.IsCellInRange(row, col)) return &block;
  return nullptr;
}

void GridData::Trim() {
  for (auto it = cells.begin(); it != cells.end();) {
    if (it->first.first > rows || it->first.second > cols) it = cells.erase(it);
    else ++it;
  }
  // A block that reaches past the new edge goes whole: with 3 rows left, (2,1)-(4,1) is removed,
  // not cut to row 3.
  std::erase_if(covered, [this](const CGXRange& r) { return r.bottom > rows || r.right > cols; });
  std::erase_if(hiddenRows, [this](ROWCOL r) { return r > rows; });
  std::erase_if(hiddenCols, [this](ROWCOL c) { return c > cols; });
}

}  // namespace kpl::grid
