// Moving the current cell with the keyboard, as the dialog manager hands the keys to the grid: the Tab walk
// over covered cells, hidden columns and disabled cells, leaving the grid at either end, Home and End,
// arrows, and a grid that leaves Tab to the dialog.
#include "grid_support.h"

namespace {

using gridtest::Cell;

class Navigation : public gridtest::GridPage<> {
 protected:
  // Three rows of four columns, headers hidden; column 3 hidden; (1,1)-(1,2) and (2,2)-(3,2) joined; (3,4)
  // disabled.
  void SetUp() override {
    GridPage::SetUp();
    grid_->GetParam()->SetLockReadOnly(FALSE);
    grid_->SetRowCount(3);
    grid_->SetColCount(4);
    grid_->HideRows(0, 0);
    grid_->HideCols(0, 0);
    grid_->HideCols(3, 3);
    ASSERT_TRUE(grid_->SetCoveredCellsRowCol(1, 1, 1, 2));
    ASSERT_TRUE(grid_->SetCoveredCellsRowCol(2, 2, 3, 2));
    grid_->SetStyleRange(CGXRange(3, 4), CGXStyle().SetEnabled(FALSE));
  }
  // Presses the key until the focus leaves the grid (at most `limit` times); the cells visited in order.
  std::vector<std::string> Walk(bool shift, int limit = 20) {
    std::vector<std::string> visited;
    for (int i = 0; i < limit && GetFocus() == grid_->m_hWnd; ++i) {
      View().key(VK_TAB, shift);
      if (GetFocus() == grid_->m_hWnd) visited.push_back(Current());
    }
    return visited;
  }
};

TEST_F(Navigation, TabWalksOverCoveredHiddenAndDisabledCellsThenLeavesTheGrid) {
  View().click(1, 1);
  EXPECT_EQ(Current(), "1,1");
  EXPECT_EQ(FocusId(), gridtest::kGridId);
  EXPECT_EQ(Walk(false), (std::vector<std::string>{"1,4", "2,1", "2,2", "2,4", "3,1"}));
  EXPECT_EQ(FocusId(), gridtest::kButtonAfter);  // past (3,4), which is disabled
  EXPECT_EQ(grid_->Take().back(), "deactivate");
}

TEST_F(Navigation, ShiftTabWalksBackAndLeavesForThePreviousControl) {
  View().click(3, 1);
  EXPECT_EQ(Walk(true), (std::vector<std::string>{"2,4", "2,2", "2,1", "1,4", "1,1"}));
  EXPECT_EQ(FocusId(), gridtest::kEditBefore);
}

TEST_F(Navigation, ArrowsHomeAndEndStayInsideTheGrid) {
  View().click(2, 2);
  const struct {
    UINT key;
    const char* expected;
  } steps[] = {{VK_HOME, "2,1"}, {VK_END, "2,4"}, {VK_UP, "1,4"}, {VK_UP, "1,4"},
               {VK_LEFT, "1,1"}, {VK_DOWN, "2,1"}, {VK_RIGHT, "2,2"}, {VK_DOWN, "2,2"}};
  for (const auto& step : steps) {
    View().key(step.key);
    EXPECT_EQ(Current(), step.expected) << "key " << step.key;
  }
  EXPECT_EQ(FocusId(), gridtest::kGridId);
}

TEST_F(Navigation, FindNextCellAndTheCellsThatCanBeCurrent) {
  const struct {
    ROWCOL row, col;
    int direction;
    bool found;
    const char* expected;
  } cases[] = {
      {1, 0, GX_RIGHT, true, "1,1"},  {1, 1, GX_RIGHT, true, "1,4"},  {3, 1, GX_RIGHT, false, "3,1"},
      {2, 5, GX_LEFT, true, "2,4"},   {2, 4, GX_LEFT, true, "2,2"},   {3, 4, GX_LEFT, true, "3,1"},
      {1, 4, GX_DOWN, true, "2,4"},   {2, 4, GX_DOWN, false, "2,4"},  {3, 2, GX_UP, true, "2,2"},    {2, 2, GX_UP, false, "2,2"},
  };
  for (const auto& k : cases) {
    ROWCOL r = k.row, c = k.col;
    EXPECT_EQ(grid_->FindNextCell(k.direction, r, c) != FALSE, k.found) << Cell(k.row, k.col);
    EXPECT_EQ(Cell(r, c), k.expected) << Cell(k.row, k.col);
  }
  // Inner cells of a block, hidden columns and headers never become current; the program may make a
  // disabled cell current.
  for (auto [r, c] : {std::pair<ROWCOL, ROWCOL>{1, 2}, {3, 2}, {1, 3}, {0, 1}, {1, 0}, {4, 1}})
    EXPECT_FALSE(grid_->SetCurrentCell(r, c)) << Cell(r, c);
  EXPECT_TRUE(grid_->SetCurrentCell(3, 4));
}

TEST_F(Navigation, AClickOnAnInnerCoveredCellMakesTheBlockCurrent) {
  View().click(3, 2);
  EXPECT_EQ(Current(), "2,2");
  View().click(1, 2);
  EXPECT_EQ(Current(), "1,1");
  View().click(3, 4);  // disabled: the driver does not click it
  EXPECT_EQ(Current(), "1,1");
  EXPECT_EQ(Journaled("driver"), (std::vector<std::string>{"click: cell (3, 4) is disabled: nothing done"}));
}

// A grid that asks for Tab only while it says so: with the default code of its window class (0) plus arrows
// and characters, Tab goes to the dialog manager, which moves the focus.
class TablessGrid : public gridtest::RecordingGrid {
 public:
  bool wantTab = false;

 protected:
  afx_msg UINT OnGetDlgCode() { return CWnd::OnGetDlgCode() | DLGC_WANTARROWS | DLGC_WANTCHARS | (wantTab ? DLGC_WANTTAB : 0); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TablessGrid, CGXGridWnd)
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

class TablessNavigation : public gridtest::GridPage<TablessGrid> {};

TEST_F(TablessNavigation, TheDialogMovesTheFocusWhenTheGridDoesNotWantTab) {
  grid_->SetRowCount(2);
  grid_->SetColCount(2);
  EXPECT_EQ(grid_->SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS));
  grid_->wantTab = true;
  View().click(1, 1);
  View().key(VK_TAB);
  EXPECT_EQ(Current(), "1,2");
  grid_->wantTab = false;
  View().key(VK_TAB);
  EXPECT_EQ(Current(), "1,2");
  EXPECT_EQ(FocusId(), gridtest::kButtonAfter);
}

}  // namespace

namespace {

// A grid that walks Tab itself and, past its last cell, becomes inactive and posts the key to itself so
// that the dialog moves the focus on.
class SelfTabbingGrid : public gridtest::RecordingGrid {
 public:
  bool active = false;
  BOOL OnActivateGrid(BOOL activate) override {
    active = activate != FALSE;
    return RecordingGrid::OnActivateGrid(activate);
  }
  BOOL OnGridKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override {
    if (nChar != VK_TAB) return RecordingGrid::OnGridKeyDown(nChar, nRepCnt, nFlags);
    ROWCOL row = 0, col = 0;
    GetCurrentCell(row, col);
    TransferCurrentCell();
    if (FindNextCell(GX_RIGHT, row, col)) return SetCurrentCell(row, col);
    active = false;
    PostMessage(WM_KEYDOWN, VK_TAB, MAKELPARAM(nRepCnt, nFlags));
    return TRUE;
  }

 protected:
  afx_msg UINT OnGetDlgCode() { return CWnd::OnGetDlgCode() | (active ? 0x83 : 0x81); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfTabbingGrid, CGXGridWnd)
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

class SelfTabbing : public gridtest::GridPage<SelfTabbingGrid> {};

TEST_F(SelfTabbing, TheTabPostedByAnInactiveGridMovesTheFocus) {
  grid_->SetRowCount(1);
  grid_->SetColCount(2);
  View().click(1, 1);
  View().key(VK_TAB);
  EXPECT_EQ(Current(), "1,2");
  EXPECT_EQ(FocusId(), gridtest::kGridId);
  View().key(VK_TAB);
  EXPECT_EQ(FocusId(), gridtest::kButtonAfter);
}

TEST(GridKit, UseAfterTerminateIsJournaled) {
  kpl::test::clearJournal();
  GXInit();
  CGXGridWnd before;
  before.Initialize();
  GXForceTerminate();
  CGXGridWnd after;
  after.Initialize();
  GXInit();
  std::vector<std::string> entries;
  for (const kpl::test::JournalEntry& e : kpl::test::journal())
    if (e.category == "grid") entries.push_back(e.api + ": " + kpl::Utf8FromUtf16(e.text));
  EXPECT_EQ(entries, (std::vector<std::string>{"Initialize: the grid kit was terminated"}));
}

}  // namespace
