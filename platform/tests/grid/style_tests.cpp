// Styles and the cell model: how one style is applied onto another, the effective style of a cell, numbers
// as values, the kit's colour encoding, covered blocks, and counts and sizes.
#include "grid_support.h"

namespace {

// Checks the grid kit's data side by direct calls, without sending any key or click. The GridStyle
// cases work on free-standing CGXStyle values, whose fields can be present or absent, so an unset
// field is told apart from one set to its default. The Model cases get a new 4 by 3 grid for each
// test, change it through the setters and read the result back. Steps within a test build on one
// another, so their order matters.
TEST(GridStyle, ModifyTypesApplyThePresentFields) {
  const CGXStyle base = CGXStyle().SetValue(u"a").SetEnabled(FALSE).SetFont(CGXFont().SetBold(TRUE));
  const CGXStyle change = CGXStyle().SetValue(u"b").SetReadOnly(TRUE).SetFont(CGXFont().SetFaceName(u"Arial"));
  // Only the value is present in both styles, so it alone tells gxOverride ("b" wins) from
  // gxApplyNew ("a" stays). gxCopy drops what only base had, so enabled returns to TRUE and bold
  // to FALSE. gxExclude removes the fields that change has and leaves base's disabled flag and
  // bold. Fonts merge by the same rule, field by field.
  const struct {
    GXModifyType type;
    const char16_t* value;
    bool includesValue, enabled, readOnly, bold, hasFace;
  } cases[] = {
      {gxOverride, u"b", true, false, true, true, true},
      {gxApplyNew, u"a", true, false, true, true, true},
      {gxCopy, u"b", true, true, true, false, true},
      {gxExclude, u"", false, false, false, true, false},
  };
  for (const auto& k : cases) {
    CGXStyle style = base;
    style.ChangeStyle(change, k.type);
    EXPECT_EQ(style.GetValue(), k.value) << k.type;
    EXPECT_EQ(style.GetIncludeValue() != FALSE, k.includesValue) << k.type;
    EXPECT_EQ(style.GetEnabled() != FALSE, k.enabled) << k.type;
    EXPECT_EQ(style.GetReadOnly() != FALSE, k.readOnly) << k.type;
    EXPECT_EQ(style.GetFont().GetBold() != FALSE, k.bold) << k.type;
    EXPECT_EQ(style.GetFont().GetIncludeFaceName() != FALSE, k.hasFace) << k.type;
  }
}

TEST(GridStyle, NumbersBecomeDecimalTextAndAttributesAreKept) {
  EXPECT_EQ(CGXStyle().SetValue(1).GetValue(), u"1");
  EXPECT_EQ(CGXStyle().SetValue(-42L).GetValue(), u"-42");
  // The largest 32-bit unsigned value would come out as -1 if it passed through a signed 32-bit
  // type.
  EXPECT_EQ(CGXStyle().SetValue(4294967295u).GetValue(), u"4294967295");
  EXPECT_EQ(CGXStyle().SetValue(0.25).GetValue(), u"0.25");
  CGXStyle style;
  style.SetUserAttribute(1, u"FieldKey").SetUserAttribute(GX_IDS_UA_ELLIPSISTYPE, CGXEllipseUserAttribute(1));
  CGXStyle copy = style;
  EXPECT_EQ(copy.GetUserAttribute(1), u"FieldKey");
  EXPECT_EQ(copy.GetUserAttribute(2), u"");
  // The cast succeeds only if the copied style still holds the attribute as its derived type, not
  // as plain text.
  const auto* ellipsis = dynamic_cast<const CGXEllipseUserAttribute*>(copy.GetUserAttributeObject(GX_IDS_UA_ELLIPSISTYPE));
  ASSERT_NE(ellipsis, nullptr);
  EXPECT_EQ(ellipsis->GetEllipseType(), 1);
  copy.SetIncludeUserAttribute(1, FALSE);
  EXPECT_EQ(copy.GetUserAttributeIds(), (std::vector<WORD>{GX_IDS_UA_ELLIPSISTYPE}));
}

// In the system rows the top byte is 0xFE less the COLOR_ index: COLOR_WINDOW is 5, and 0xFE - 5 =
// 0xF9. The last row shows that another non-zero top byte is dropped as well.
TEST(GridStyle, TheKitsSystemColoursDecode) {
  const struct {
    COLORREF stored, decoded;
  } cases[] = {
      {0xEF000000u | GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE)},
      {0xF9000000u | GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)},
      {0xED000000u | GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_GRAYTEXT)},
      {0xF6000000u | GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT)},
      {RGB(1, 2, 3), RGB(1, 2, 3)},
      {0x01ABCDEFu, 0x00ABCDEFu},
  };
  for (const auto& k : cases) EXPECT_EQ(GX_DecodeColor(k.stored), k.decoded) << std::hex << k.stored;
}

class Model : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_.Initialize();
    // With this lock off, a test can still write cells after it has made the standard style
    // read-only.
    grid_.GetParam()->SetLockReadOnly(FALSE);
    grid_.SetRowCount(4);
    grid_.SetColCount(3);
  }
  CGXGridWnd grid_;
};

TEST_F(Model, TheEffectiveStyleFillsInHeaderAndStandardStyles) {
  grid_.ChangeStandardStyle(CGXStyle().SetReadOnly(TRUE).SetInterior(0xEF000000u));
  grid_.ChangeColHeaderStyle(CGXStyle().SetFont(CGXFont().SetBold(FALSE)).SetEnabled(FALSE));
  grid_.SetStyleRange(CGXRange(1, 1), CGXStyle().SetReadOnly(FALSE).SetValue(u"v"));
  CGXStyle cell, header, own;
  ASSERT_TRUE(grid_.GetStyleRowCol(1, 1, cell));
  ASSERT_TRUE(grid_.GetStyleRowCol(0, 1, header));
  // gxCopy with -1 reads just what the cell itself stores, so the interior inherited from the
  // standard style is absent from own.
  ASSERT_TRUE(grid_.GetStyleRowCol(1, 1, own, gxCopy, -1));
  EXPECT_FALSE(cell.GetReadOnly());
  EXPECT_EQ(cell.GetInterior().GetColor(), 0xEF000000u);
  EXPECT_EQ(cell.GetControl(), GX_IDS_CTRL_EDIT);
  EXPECT_TRUE(header.GetReadOnly());
  EXPECT_FALSE(header.GetEnabled());
  EXPECT_FALSE(header.GetFont().GetBold());
  EXPECT_EQ(header.GetControl(), GX_IDS_CTRL_STATIC);
  EXPECT_FALSE(own.GetIncludeInterior());
  EXPECT_EQ(own.GetValue(), u"v");
  EXPECT_FALSE(grid_.GetStyleRowCol(5, 1, cell));
  // Clearing only values keeps the rest of the cell's style.
  grid_.ClearCells(CGXRange(1, 1), FALSE);
  ASSERT_TRUE(grid_.GetStyleRowCol(1, 1, own, gxCopy, -1));
  EXPECT_FALSE(own.GetIncludeValue());
  EXPECT_TRUE(own.GetIncludeReadOnly());
}

TEST_F(Model, CoveredBlocksDoNotOverlap) {
  EXPECT_TRUE(grid_.SetCoveredCellsRowCol(1, 1, 2, 2));
  EXPECT_FALSE(grid_.SetCoveredCellsRowCol(2, 2, 3, 3));
  EXPECT_FALSE(grid_.SetCoveredCellsRowCol(3, 3, 5, 3));  // beyond the last row
  EXPECT_TRUE(grid_.SetCoveredCellsRowCol(3, 1, 4, 1));
  CGXRange block;
  ASSERT_NE(grid_.GetCoveredCellsRowCol(2, 2, block), nullptr);
  EXPECT_EQ(block, CGXRange(1, 1, 2, 2));
  EXPECT_TRUE(grid_.SetCoveredCellsRowCol(1, 1, 1, 1));  // one cell: the block goes
  EXPECT_EQ(grid_.GetCoveredCellsRowCol(2, 2, block), nullptr);
  // Columns are 64 wide and rows 20 high by default: the header column ends at 64, rows 0 to 2 end
  // at 60, and the block over rows 3 and 4 ends at 100.
  EXPECT_EQ(grid_.CalcRectFromRowCol(3, 1), CRect(64, 60, 128, 100));
}

TEST_F(Model, CountsSizesAndHiddenRowsAndColumns) {
  grid_.SetValueRange(CGXRange(4, 3), u"last");
  grid_.SetColWidth(1, 2, 100);
  grid_.HideCols(0, 0);
  grid_.HideRows(2, 2);
  EXPECT_EQ(grid_.GetColWidth(0), 0);
  // 0 for the hidden column, twice 100, and the default 64 make 264; four visible rows of 20 make
  // 80.
  EXPECT_EQ(grid_.CalcSumOfColWidths(0, 3), 264);
  EXPECT_EQ(grid_.CalcSumOfRowHeights(0, 4), 80);
  ROWCOL row = 0, col = 0;
  // x 150 lies in column 2 (100 to 200). Row 2 is hidden, so y 45 falls in row 3 (40 to 60).
  ASSERT_TRUE(grid_.HitTestRowCol(CPoint(150, 45), row, col));
  EXPECT_EQ(gridtest::Cell(row, col), "3,2");
  EXPECT_FALSE(grid_.HitTestRowCol(CPoint(500, 5), row, col));
  grid_.SetRowCount(3);
  grid_.SetRowCount(4);
  EXPECT_EQ(grid_.GetValueRowCol(4, 3), u"");  // the cells of removed rows went with them
  EXPECT_TRUE(grid_.IsRowHidden(2));
  EXPECT_EQ(grid_.GetZoom(), 100);
  grid_.SetScrollBarMode(SB_BOTH, 8, FALSE);
  grid_.SetScrollBarMode(SB_VERT, 9);
  EXPECT_EQ(grid_.GetScrollBarMode(SB_HORZ), 8);
  EXPECT_EQ(grid_.GetScrollBarMode(SB_VERT), 9);
  grid_.SetTopLeftRowCol(2, 3);
  ROWCOL top = 0, left = 0;
  grid_.GetTopLeftRowCol(top, left);
  EXPECT_EQ(gridtest::Cell(top, left), "2,3");
}

}  // namespace
