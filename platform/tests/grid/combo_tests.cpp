// Drop-down list cells: a data grid's own combo cell (registered under its id at the initial update) with a
// keyboard search that reads the platform clock; moving through the open list reports nothing, the choice
// is stored and reported once; the standard list cell keeping the item's index as its value.
#include "grid_support.h"

namespace {

constexpr WORD kComboId = 138;

// A combo cell that searches its list as the user types: the typed letters must start an item; a pause of
// more than a second (or leaving the cell) starts a new search; Enter stores, Escape keeps the old value.
class SearchCombo : public CGXComboBoxWnd {
  GX_DECLARE_CONTROL(SearchCombo)

 public:
  explicit SearchCombo(CGXGridCore* grid) : CGXComboBoxWnd(grid) {}
  BOOL OnLeftCell(ROWCOL row, ROWCOL col) override {
    newSearch_ = true;
    return CGXComboBoxWnd::OnLeftCell(row, col);
  }
  BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override {
    CGXStyle style;
    Grid()->GetStyleRowCol(m_nRow, m_nCol, style);
    std::u16string list(style.GetChoiceList().View());
    CString current;
    GetCurrentText(current);
    const size_t at = current.IsEmpty() ? std::u16string::npos : list.find(current.View());
    if (at != std::u16string::npos && at > 0) list = list.substr(at) + u"\n" + list.substr(0, at - 1);
    CString upper((u"\n" + list + u"\n").c_str());
    upper.MakeUpper();
    BYTE keys[256];
    GetKeyboardState(keys);
    WCHAR typed[4] = {};
    if (ToUnicode(nChar, 0, keys, typed, 4, 0) <= 0) return CGXComboBoxWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    CString chars(typed);
    chars.MakeUpper();
    const DWORD now = GetTickCount();
    if (now - lastKey_ > 1000 || newSearch_) {
      search_ = CString(u"\n") + chars;
      newSearch_ = false;
    } else {
      search_ += chars;
    }
    lastKey_ = now;
    const int found = upper.Find(search_);
    if (found >= 0) {
      const int end = upper.Find(u'\n', found + 1);
      CGXGridParam* param = Grid()->GetParam();
      const BOOL locked = param->IsLockReadOnly();
      param->SetLockReadOnly(FALSE);
      SetCurrentText(upper.Mid(found + 1, end - found - 1));
      param->SetLockReadOnly(locked);
      return TRUE;
    }
    newSearch_ = false;
    if (nChar == VK_TAB) return CGXComboBoxWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    if (nChar == VK_RETURN || nChar == VK_ESCAPE) {
      CString keep;
      if (nChar == VK_RETURN) GetCurrentText(keep);
      else keep = Grid()->GetValueRowCol(m_nRow, m_nCol);
      const ROWCOL row = m_nRow, col = m_nCol;
      CGXComboBoxWnd::OnKeyDown(nChar, nRepCnt, nFlags);
      Grid()->SetValueRange(CGXRange(row, col), keep);
    }
    return TRUE;
  }

 private:
  CString search_;
  DWORD lastKey_ = 0;
  bool newSearch_ = true;
};
GX_IMPLEMENT_CONTROL(SearchCombo, CGXComboBoxWnd)

// Creates its combo cell at the initial update and reports a cell change to its owner, except while the
// cell's list is open.
class DataGrid : public gridtest::RecordingGrid {
 public:
  void OnInitialUpdate() override {
    RecordingGrid::OnInitialUpdate();
    GetParam()->EnableUndo(FALSE);
    auto* combo = new SearchCombo(this);
    combo->m_bWantArrowKeys = TRUE;
    combo->Create(WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, kComboId);
    RegisterControl(kComboId, combo, FALSE, TRUE);
  }
  void OnModifyCell(ROWCOL row, ROWCOL col) override {
    RecordingGrid::OnModifyCell(row, col);
    CGXControl* control = GetControl(row, col);
    if (control->IsKindOf(GX_CONTROL_CLASS(CGXComboBoxWnd)) && static_cast<CGXComboBoxWnd*>(control)->GetDroppedState())
      return;
    log.push_back("report " + gridtest::Cell(row, col));
  }
};

class Combo : public gridtest::GridPage<DataGrid> {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    grid_->SetRowCount(2);
    grid_->SetColCount(2);
    grid_->SetStyleRange(CGXRange(1, 1, 2, 1), CGXStyle()
                                                   .SetControl(kComboId)
                                                   .SetChoiceList(u"Alpha\nBeta\nGamma")
                                                   .SetValue(u"Beta"));
    grid_->Take();
  }
  std::u16string Text() const { return View().cell(1, 1).text; }
};

TEST_F(Combo, KeyboardSearchFollowsTheClock) {
  kpl::test::Clock::useManual(1'700'000'000'000);
  EXPECT_TRUE(grid_->GetRegisteredControl(kComboId)->IsKindOf(GX_CONTROL_CLASS(SearchCombo)));
  EXPECT_EQ(GetWindowLongW(GetDlgItem(grid_->m_hWnd, kComboId), GWL_STYLE) & 0xFFFF, 0x43);
  View().click(1, 1);
  View().key('G');
  EXPECT_EQ(Text(), u"Gamma");
  kpl::test::Clock::advance(500);
  View().key('A');  // "GA" still starts Gamma
  EXPECT_EQ(Text(), u"Gamma");
  kpl::test::Clock::advance(1500);
  View().key('A');  // a new search, from the current item on: Alpha
  EXPECT_EQ(Text(), u"Alpha");
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"Beta");
  View().commit();
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"Alpha");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "start 1,1", "validate 1,1", "modify 1,1 value=Alpha",
                                                      "report 1,1", "end 1,1"}));
}

TEST_F(Combo, EscapeKeepsTheValueAndLeavingTheCellStartsANewSearch) {
  kpl::test::Clock::useManual(1'700'000'000'000);
  View().click(1, 1);
  View().key('G');
  View().escape();
  EXPECT_EQ(Text(), u"Beta");
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"Beta");
  View().key('G');  // within the second: the search goes on after the Escape and finds nothing
  EXPECT_EQ(Text(), u"Beta");
  View().key(VK_DOWN);  // a wanted arrow moves through the closed list, which chooses at once
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"Gamma");
  View().click(2, 1);
  View().click(1, 1);
  View().key('B');  // still within the second, but the cell was left: a new search
  EXPECT_EQ(Text(), u"Beta");
  const std::vector<std::string> log = grid_->Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "report 1,1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "validate 1,1"), 0);  // choices are stored without validation
}

TEST_F(Combo, BrowsingTheOpenListReportsNothingAndTheChoiceReportsOnce) {
  View().click(1, 1);
  View().click(1, 1);  // a click on the current cell opens its list
  auto* combo = static_cast<CGXComboBoxWnd*>(grid_->GetControl(1, 1));
  ASSERT_TRUE(combo->GetDroppedState());
  View().key(VK_DOWN);
  View().key(VK_UP);
  View().key(VK_UP);
  EXPECT_EQ(Text(), u"Alpha");
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"Beta");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "start 1,1"}));
  View().commit();  // closes the list with the choice
  EXPECT_FALSE(combo->GetDroppedState());
  EXPECT_EQ(grid_->GetValueRowCol(1, 1), u"Alpha");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"modify 1,1 value=Alpha", "report 1,1", "end 1,1"}));
  // The driver's choice: open, click the item.
  View().choose(2, 1, u"gamma");
  EXPECT_EQ(grid_->GetValueRowCol(2, 1), u"Gamma");
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"start 2,1", "modify 2,1 value=Gamma", "report 2,1", "end 2,1"}));
  View().choose(2, 1, u"Delta");
  View().choose(2, 2, 0);
  EXPECT_EQ(Journaled("driver"),
            (std::vector<std::string>{
                "choose: cell (2, 1) has no item \"Delta\" (its items: \"Alpha\", \"Beta\", \"Gamma\"): nothing done",
                "choose: cell (2, 2) has no item 0: nothing done"}));
  EXPECT_EQ(grid_->GetValueRowCol(2, 1), u"Gamma");
}

// The standard list cell holding the index of the item (the choices of a field).
class IndexList : public gridtest::GridPage<> {};

TEST_F(IndexList, TheValueIsTheIndexAndTheEditorShowsTheItem) {
  auto* list = static_cast<CGXComboBoxWnd*>(grid_->GetRegisteredControl(GX_IDS_CTRL_CBS_DROPDOWNLIST));
  ASSERT_NE(list, nullptr);
  list->m_bDispChoice = TRUE;
  grid_->SetRowCount(1);
  grid_->SetColCount(2);
  grid_->SetStyleRange(CGXRange(1, 2), CGXStyle()
                                           .SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST)
                                           .SetUserAttribute(1, u"Key")
                                           .SetChoiceList(u"Off\nOn\nAuto")
                                           .SetValue(u"2"));
  View().click(1, 2);
  EXPECT_EQ(View().cell(1, 2).text, u"Auto");
  View().choose(1, 2, 1);
  EXPECT_EQ(grid_->GetValueRowCol(1, 2), u"1");
  CString value;
  list->GetValue(value);
  EXPECT_EQ(value, u"1");
  EXPECT_EQ(View().cell(1, 2).userAttributes, (std::map<WORD, std::u16string>{{1, u"Key"}}));
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "start 1,2", "modify 1,2 value=1", "end 1,2"}));
}

}  // namespace
