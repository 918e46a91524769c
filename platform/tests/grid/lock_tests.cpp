// The read-only lock: while it is set, the program's writes to a range holding a read-only cell are refused
// whole (and journaled); lifted, they land; the raw store ignores it; the editor of a protected current cell
// follows the same rule; the way code writes into the cell being edited.
#include "grid_support.h"

namespace {

class Lock : public gridtest::GridPage<> {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    grid_->GetParam()->SetLockReadOnly(FALSE);
    grid_->SetRowCount(2);
    grid_->SetColCount(2);
    grid_->SetStyleRange(CGXRange(1, 1), CGXStyle().SetReadOnly(TRUE).SetValue(u"locked"));
    grid_->SetValueRange(CGXRange(1, 2), u"free");
    grid_->GetParam()->SetLockReadOnly(TRUE);
    kpl::test::clearJournal();
  }
};

TEST_F(Lock, IsSetInANewGrid) {
  CGXGridWnd fresh;
  fresh.Initialize();
  EXPECT_TRUE(fresh.GetParam()->IsLockReadOnly());
}

TEST_F(Lock, WritesToReadOnlyCellsAreRefusedWholeWhileLocked) {
  const struct {
    const char* what;
    std::function<BOOL()> write;
  } writes[] = {
      {"style", [this] { return grid_->SetStyleRange(CGXRange(1, 1, 1, 2), CGXStyle().SetValue(u"x")); }},
      {"value", [this] { return grid_->SetValueRange(CGXRange(1, 1), u"x"); }},
      {"clear", [this] { return grid_->ClearCells(CGXRange(1, 1, 2, 2)); }},
      {"unprotect", [this] { return grid_->SetStyleRange(CGXRange(1, 1), CGXStyle().SetReadOnly(FALSE)); }},
  };
  for (const auto& w : writes) {
    EXPECT_FALSE(w.write()) << w.what;
    EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"locked") << w.what;
    EXPECT_EQ(grid_->GetValueRowCol(1, 2), u"free") << w.what;
  }
  ASSERT_EQ(Journaled("grid").size(), 4u);
  EXPECT_EQ(Journaled("grid").front(),
            "SetStyleRange: cell (1, 1) is read-only and the grid is locked: refused");
  // Cells that are not read-only take writes; protecting a cell is such a write.
  EXPECT_TRUE(grid_->SetValueRange(CGXRange(1, 2, 2, 2), u"y"));
  EXPECT_TRUE(grid_->SetStyleRange(CGXRange(2, 2), CGXStyle().SetReadOnly(TRUE)));
  EXPECT_FALSE(grid_->SetValueRange(CGXRange(2, 2), u"z"));
  EXPECT_EQ(grid_->GetValueRowCol(2, 2), u"y");
}

TEST_F(Lock, LiftedTheProgramWritesEverywhereAndTheRawStoreNeverAsks) {
  CGXStyle value;
  value.SetValue(u"raw");
  EXPECT_TRUE(grid_->StoreStyleRowCol(1, 1, &value, gxOverride));
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"raw");
  grid_->GetParam()->SetLockReadOnly(FALSE);
  EXPECT_TRUE(grid_->SetValueRange(CGXRange(1, 1), u"written"));
  EXPECT_TRUE(grid_->SetStyleRange(CGXRange(1, 1), CGXStyle().SetReadOnly(FALSE)));
  EXPECT_TRUE(Journaled("grid").empty());
  // The user still cannot type into a read-only cell with the lock lifted.
  grid_->SetStyleRange(CGXRange(2, 1), CGXStyle().SetReadOnly(TRUE));
  View().type(2, 1, u"q");
  EXPECT_EQ(View().cell(2, 1).text, u"");
}

TEST_F(Lock, CodeWritingIntoTheCellBeingEditedUpdatesTheOpenEditor) {
  View().type(1, 2, u"typed");
  EXPECT_EQ(View().cell(1, 2).text, u"typed");  // read as the cell's text while it is being edited
  // Write the value, then show it in the active control (and redraw the cell).
  EXPECT_TRUE(grid_->SetValueRange(CGXRange(1, 2), u"from code"));
  CGXControl* control = grid_->GetCurrentCellControl();
  ASSERT_NE(control, nullptr);
  control->SetCurrentText(u"from code");
  control->Refresh();
  grid_->RedrawRowCol(1, 2, GX_INVALIDATE, TRUE);
  EXPECT_EQ(View().cell(1, 2).text, u"from code");
  EXPECT_FALSE(control->GetModify());
  EXPECT_EQ(grid_->RedrawCount(), 1);
  // A protected current cell's editor is not changed by code while the grid is locked.
  grid_->SetCurrentCell(1, 1);
  grid_->GetCurrentCellControl()->SetCurrentText(u"other");
  EXPECT_EQ(View().cell(1, 1).text, u"locked");
  grid_->GetParam()->SetLockReadOnly(FALSE);
  grid_->GetCurrentCellControl()->SetCurrentText(u"other");
  EXPECT_EQ(View().cell(1, 1).text, u"other");
}

TEST_F(Lock, RestylingTheCurrentCellAsStaticChangesItsControl) {
  grid_->SetCurrentCell(2, 2);
  EXPECT_TRUE(grid_->GetCurrentCellControl()->IsKindOf(GX_CONTROL_CLASS(CGXEditControl)));
  grid_->SetStyleRange(CGXRange(2, 1, 2, 2), CGXStyle()
                                                 .SetControl(GX_IDS_CTRL_STATICTEXT)
                                                 .SetEnabled(FALSE)
                                                 .SetReadOnly(TRUE)
                                                 .SetInterior(0xEF000000u | GetSysColor(COLOR_BTNFACE)));
  EXPECT_TRUE(grid_->GetCurrentCellControl()->IsKindOf(GX_CONTROL_CLASS(CGXStatic)));
  EXPECT_EQ(grid_->GetControl(2, 1), grid_->GetRegisteredControl(GX_IDS_CTRL_STATIC));
  EXPECT_EQ(GX_DecodeColor(View().cell(2, 1).interior), GetSysColor(COLOR_BTNFACE));
}

}  // namespace

namespace {

class Lifetime : public gridtest::GridPage<> {};

TEST_F(Lifetime, ADeletedGridTakesItsWindowAndItsListWindowWithIt) {
  grid_->SetRowCount(1);
  grid_->SetColCount(1);
  grid_->SetStyleRange(CGXRange(1, 1), CGXStyle().SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST).SetChoiceList(u"a\nb"));
  View().click(1, 1);
  HWND list = GetDlgItem(grid_->m_hWnd, GX_IDS_CTRL_CBS_DROPDOWNLIST);
  ASSERT_TRUE(IsWindowVisible(list));
  grid_.reset();
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetDlgItem(page_, gridtest::kGridId), nullptr);
}

}  // namespace
