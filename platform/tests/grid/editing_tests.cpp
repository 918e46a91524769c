// Editing the current cell: the editor holds typed text until it is stored; storing validates, stores, then
// reports the change and the end of the edit; Escape drops the edit; a refused validation keeps the editor
// and the current cell; leaving the grid stores; read-only cells and the length limit hold.
#include "grid_support.h"

namespace {

class Editing : public gridtest::GridPage<> {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    grid_->GetParam()->SetLockReadOnly(FALSE);
    grid_->SetRowCount(3);
    grid_->SetColCount(2);
    grid_->SetValueRange(CGXRange(1, 1), u"old");
    grid_->SetStyleRange(CGXRange(2, 1), CGXStyle().SetMaxLength(3));
    grid_->SetStyleRange(CGXRange(3, 1), CGXStyle().SetReadOnly(TRUE).SetValue(u"fixed"));
    grid_->Take();
  }
};

TEST_F(Editing, TypedTextStaysInTheEditorUntilEnterStoresIt) {
  View().type(1, 1, u"New 7");
  EXPECT_EQ(View().cell(1, 1).text, u"New 7");
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"old");
  CString shown;
  grid_->GetCurrentCellControl()->GetCurrentText(shown);
  EXPECT_EQ(shown, u"New 7");
  View().commit();
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"New 7");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "start 1,1", "validate 1,1",
                                                      "modify 1,1 value=New 7", "end 1,1"}));
  // A program's write is no user change.
  grid_->SetValueRange(CGXRange(1, 2), 5.5);
  EXPECT_EQ(grid_->GetValueRowCol(1, 2), u"5.5");
  EXPECT_TRUE(grid_->Take().empty());
}

TEST_F(Editing, EscapeDropsTheEdit) {
  View().type(1, 1, u"abc");
  View().key(VK_BACK);
  EXPECT_EQ(View().cell(1, 1).text, u"ab");
  View().escape();
  EXPECT_EQ(View().cell(1, 1).text, u"old");
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"old");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "start 1,1", "end 1,1"}));
}

TEST_F(Editing, ARefusedValidationKeepsTheEditorAndTheCurrentCell) {
  grid_->validateAnswer = FALSE;
  View().type(1, 1, u"bad");
  View().commit();
  View().click(1, 2);
  View().key(VK_TAB);
  EXPECT_EQ(Current(), "1,1");
  EXPECT_EQ(View().cell(1, 1).text, u"bad");
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"old");
  grid_->validateAnswer = TRUE;
  View().click(1, 2);
  EXPECT_EQ(Current(), "1,2");
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"bad");
  const std::vector<std::string> log = grid_->Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "validate 1,1"), 4);
  EXPECT_EQ(std::count(log.begin(), log.end(), "modify 1,1 value=bad"), 1);
}

TEST_F(Editing, LeavingTheGridStoresThePendingEdit) {
  View().type(1, 1, u"x");
  SetFocus(GetDlgItem(page_, gridtest::kButtonAfter));
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"x");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "start 1,1", "deactivate", "validate 1,1",
                                                      "modify 1,1 value=x", "end 1,1"}));
}

TEST_F(Editing, TheLengthLimitAndReadOnlyCellsHold) {
  View().type(2, 1, u"12345");
  View().commit();
  EXPECT_EQ(grid_->GetValueRowCol(2, 1), u"123");
  View().type(3, 1, u"zz");
  View().commit();  // nothing to store: Enter goes to the dialog
  EXPECT_EQ(View().cell(3, 1).text, u"fixed");
  EXPECT_EQ(grid_->GetValueRowCol(3, 1), u"fixed");
  // The user never started an edit of the read-only cell.
  EXPECT_EQ(std::count(grid_->log.begin(), grid_->log.end(), "start 3,1"), 0);
}

// A grid whose OnStartEditing refuses every edit.
class RefusingGrid : public gridtest::RecordingGrid {
 public:
  BOOL OnStartEditing(ROWCOL r, ROWCOL c) override {
    RecordingGrid::OnStartEditing(r, c);
    return FALSE;
  }
};
class RefusedEditing : public gridtest::GridPage<RefusingGrid> {};

TEST_F(RefusedEditing, AnEditRefusedAtItsStartChangesNothing) {
  grid_->SetRowCount(1);
  grid_->SetColCount(1);
  View().type(1, 1, u"ab");
  View().commit();
  EXPECT_EQ(View().cell(1, 1).text, u"");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "start 1,1", "start 1,1"}));
}

}  // namespace
