// Check box cells: a click stores the new value first, then the grid's OnClickedButtonRowCol runs (never
// OnModifyCell); disabled or read-only boxes do not change; an owner's writes from inside the notification
// (keeping a header box in step with its column) land.
#include "grid_support.h"

namespace {

using gridtest::Cell;

class CheckBoxes : public gridtest::GridPage<> {
 protected:
  // Three rows; column 1 labels; columns 2 and 3 boxes with header boxes in row 0 (the settings dialog's
  // layout): the standard style is a read-only disabled static, the boxes are enabled and editable.
  void SetUp() override {
    GridPage::SetUp();
    CGXGridParam* param = grid_->GetParam();
    param->SetLockReadOnly(FALSE);
    grid_->SetRowCount(3);
    grid_->SetColCount(3);
    param->EnableSelection(FALSE);
    grid_->ChangeStandardStyle(CGXStyle().SetControl(GX_IDS_CTRL_STATIC).SetReadOnly(TRUE).SetEnabled(FALSE));
    grid_->HideCols(0, 0);
    grid_->SetStyleRange(CGXRange(0, 2, 3, 3), CGXStyle()
                                                   .SetControl(GX_IDS_CTRL_CHECKBOX)
                                                   .SetEnabled(TRUE)
                                                   .SetReadOnly(FALSE)
                                                   .SetAutoSize(TRUE)
                                                   .SetWrapText(TRUE));
    grid_->SetStyleRange(CGXRange(0, 2), CGXStyle().SetChoiceList(u"Enable"));
    for (ROWCOL r = 1; r <= 3; ++r) grid_->SetValueRange(CGXRange(r, 2, r, 3), 1);
    grid_->SetValueRange(CGXRange(0, 2), 1);
    // The safety row's box is ticked and fixed; the host row has no box in column 3.
    grid_->SetStyleRange(CGXRange(3, 3), CGXStyle().SetReadOnly(TRUE).SetEnabled(FALSE));
    grid_->ClearCells(CGXRange(2, 3), TRUE);
    // The owner keeps the header box of column 2 in step with its rows.
    grid_->clicked = [this](ROWCOL row, ROWCOL col) {
      if (col != 2) return;
      if (row == 0) {
        grid_->SetValueRange(CGXRange(1, 2, grid_->GetRowCount(), 2), grid_->GetValueRowCol(0, 2));
        return;
      }
      bool all = true;
      for (ROWCOL r = 1; r <= grid_->GetRowCount(); ++r) all = all && CGXCheckBox::IsTicked(grid_->GetValueRowCol(r, 2));
      grid_->SetValueRange(CGXRange(0, 2), all ? u"1" : u"0");
    };
    grid_->Take();
  }
  std::string Column2() {
    std::string out;
    for (ROWCOL r = 0; r <= 3; ++r) out += kpl::Utf8FromUtf16(grid_->GetValueRowCol(r, 2).View());
    return out;
  }
};

TEST_F(CheckBoxes, AClickStoresTheNewValueBeforeTheButtonNotification) {
  View().click(2, 2);
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "clicked 2,2 value=0"}));
  EXPECT_EQ(Column2(), "0101");  // the owner cleared the header box from inside the notification
  View().click(2, 2);
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"clicked 2,2 value=1"}));
  EXPECT_EQ(Column2(), "1111");
}

TEST_F(CheckBoxes, TheHeaderBoxCanBeClickedAndSetsItsColumn) {
  View().click(0, 2);
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "clicked 0,2 value=0"}));
  EXPECT_EQ(Column2(), "0000");
  EXPECT_EQ(Current(), "none");  // a header cell never becomes current
}

TEST_F(CheckBoxes, DisabledReadOnlyAndClearedCellsDoNotChange) {
  grid_->SetStyleRange(CGXRange(1, 3), CGXStyle().SetReadOnly(TRUE));  // enabled but read-only
  for (auto [r, c] : {std::pair<ROWCOL, ROWCOL>{3, 3}, {1, 3}, {2, 3}}) {
    const CString before = grid_->GetValueRowCol(r, c);
    View().click(r, c);
    EXPECT_EQ(grid_->GetValueRowCol(r, c), before) << Cell(r, c);
  }
  for (const std::string& entry : grid_->Take()) EXPECT_EQ(entry.find("clicked"), std::string::npos) << entry;
  EXPECT_EQ(Journaled("driver"), (std::vector<std::string>{"click: cell (3, 3) is disabled: nothing done",
                                                           "click: cell (2, 3) is disabled: nothing done"}));
  // The cleared cell fell back to the standard style: a disabled static without a value.
  const kpl::test::CellView cleared = View().cell(2, 3);
  EXPECT_EQ(cleared.control, GX_IDS_CTRL_STATIC);
  EXPECT_TRUE(cleared.value.empty());
  EXPECT_FALSE(cleared.enabled);
}

TEST_F(CheckBoxes, TheDumpShowsTheBoxes) {
  EXPECT_EQ(View().dump(),
            u"0: \"\" hidden disabled read-only | \"\" disabled read-only | \"1\" [x] | \"\" [ ]\n"
            u"1: \"\" hidden disabled read-only | \"\" disabled read-only | \"1\" [x] | \"1\" [x]\n"
            u"2: \"\" hidden disabled read-only | \"\" disabled read-only | \"1\" [x] | \"\" disabled read-only\n"
            u"3: \"\" hidden disabled read-only | \"\" disabled read-only | \"1\" [x] | \"1\" disabled read-only [x]\n");
}

}  // namespace
