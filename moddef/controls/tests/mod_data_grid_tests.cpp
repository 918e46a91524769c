// The module data grid in its drive dialog, worked through the UI driver: the owner's notifications, the Tab
// walk, the keyboard search of its drop-down cells, and the ellipsis cell with its button.
#include <filesystem>

#include "controls/IndirectStatic.h"
#include "controls/ModDataComboBox.h"
#include "controls_fixture.h"
#include "kpl/gfx/afxgdi.h"

namespace controls_test {
namespace {

using Texts = std::vector<std::string>;
constexpr WORD kIndirectStaticId = 10;

// A grid of 3 rows and 4 columns: row 1 free text, row 2 drop-down lists "Alpha", "Beta", "Gamma" showing
// "Beta", row 3 ellipsis cells.
class ModDataGridTest : public ControlsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControlsTest::SetUp());
    grid_.RegisterControl(kIndirectStaticId, new CIndirectStatic(&grid_));
    grid_.SetOwnerDialog(&dialog_);
    grid_.SetRowCount(3);
    grid_.SetColCount(4);
    grid_.SetStyleRange(CGXRange(2, 1, 2, 4), CGXStyle()
                                                  .SetControl(kModDataComboBoxControlId)
                                                  .SetChoiceList(u"Alpha\nBeta\nGamma")
                                                  .SetValue(u"Beta"));
    grid_.SetStyleRange(CGXRange(3, 1, 3, 4), CGXStyle().SetControl(kIndirectStaticId).SetValue(u"P 7"));
    // The keyboard search depends on the time between two keys, so the tests move the clock by
    // hand. ControlsTest::TearDown switches back to the real one.
    kpl::test::Clock::useManual(1'700'000'000'000);
  }
  // The current cell as "row,column", or "none" when the grid has no current cell.
  std::string Current() {
    ROWCOL row = 0, col = 0;
    return grid_.GetCurrentCell(row, col) ? std::to_string(row) + "," + std::to_string(col) : "none";
  }
  // The text shown, which includes an edit not yet committed; Value gives what the grid has
  // stored. During an edit the two can differ, as with "Alpha" shown over a stored "Beta".
  std::u16string Text(ROWCOL row, ROWCOL col) const { return Grid().cell(row, col).text; }
  std::u16string Value(ROWCOL row, ROWCOL col) const { return Grid().cell(row, col).value; }
};

TEST_F(ModDataGridTest, TheGridEditsItsDropDownCellsWithItsOwnComboBox) {
  CModDataComboBox* combo = grid_.GetComboBoxCell();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(grid_.GetRegisteredControl(kModDataComboBoxControlId), combo);
  // Qualified because the combo box is a window as well, and CObject has an IsKindOf of its own.
  EXPECT_TRUE(combo->CGXControl::IsKindOf(GX_CONTROL_CLASS(CModDataComboBox)));
  EXPECT_EQ(combo->GetDlgCtrlID(), 138);
  // The mask leaves bits 12 to 15 out of the comparison.
  EXPECT_EQ(combo->GetStyle() & 0xFFFF0FFFu, 0x200043u | WS_CHILD);
  EXPECT_FALSE(grid_.GetParam()->IsEnableUndo());
  EXPECT_TRUE(combo->m_bFillWithChoiceList);
  EXPECT_TRUE(combo->m_bWantArrowKeys) << "switched on by the grid";
  EXPECT_FALSE(combo->m_bDispChoice) << "a data cell's value is its text";
  EXPECT_FALSE(combo->m_bSizeToContent);
  // A box made without the grid's setup shows the default, which proves that the grid did the
  // switching above.
  CModDataComboBox own(&grid_);
  EXPECT_FALSE(own.m_bWantArrowKeys);
  EXPECT_STREQ(CModDataComboBox::_GetControlBaseClass()->m_lpszClassName, "CGXComboBoxWnd");
  EXPECT_STREQ(CIndirectStatic::_GetControlBaseClass()->m_lpszClassName, "CGXStatic");
}

TEST_F(ModDataGridTest, CellChangesReachTheOwner) {
  Grid().type(1, 2, u"42");
  long row = 0, column = 0;
  grid_.GetEditingCell(&row, &column);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(1L, 2L));
  Grid().commit();
  EXPECT_EQ(Value(1, 2), u"42");
  EXPECT_EQ(dialog_.calls, (Texts{"OnParameterChange(1, 2)", "OnParameterChange(1, 2)"}))
      << "the validation, then the change";
  // Once the edit is committed no cell is being edited, and the call overwrites the earlier 1 and
  // 2 with -1 rather than leaving them.
  grid_.GetEditingCell(&row, &column);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(-1L, -1L));

  // A drop-down list: browsing the open list reports nothing, the choice it closes on reports once.
  dialog_.calls.clear();
  Grid().choose(2, 3, u"Gamma");
  EXPECT_EQ(Value(2, 3), u"Gamma");
  EXPECT_EQ(dialog_.calls, (Texts{"OnParameterChange(2, 3)"}));
  dialog_.calls.clear();
  // Opens the list and reports a modification directly, as browsing would. The same call with the
  // list closed is not swallowed this way, so the open state has to be set first.
  grid_.GetComboBoxCell()->ShowDropDown(TRUE);
  grid_.OnModifyCell(2, 3);
  EXPECT_TRUE(dialog_.calls.empty());
  grid_.GetComboBoxCell()->ShowDropDown(FALSE);

  // The ellipsis button.
  Grid().click(3, 4);
  EXPECT_EQ(dialog_.calls, (Texts{"OnGridClickedButton(3, 4)"}));

  // Without owner nothing is told.
  dialog_.calls.clear();
  // The owner is optional: values are still stored and the button can still be clicked, only the
  // notifications fall away.
  grid_.SetOwnerDialog(nullptr);
  Grid().type(1, 1, u"5");
  Grid().commit();
  Grid().choose(2, 1, u"Alpha");
  Grid().click(3, 1);
  EXPECT_EQ(Value(1, 1), u"5");
  EXPECT_TRUE(dialog_.calls.empty());
}

TEST_F(ModDataGridTest, TabWalksTheCellsTheUserCanWorkAndLeavesTheGridAtEitherEnd) {
  // This and the next two lines make three kinds of cell that the walk has to pass over: a
  // disabled one, a hidden column and a cell covered by its neighbour.
  grid_.SetStyleRange(CGXRange(1, 2), CGXStyle().SetEnabled(FALSE));
  grid_.HideCols(3, 3);
  grid_.SetCoveredCellsRowCol(2, 1, 2, 2);
  Grid().click(1, 1);
  // From 1,1 the walk skips 1,2 (disabled) and 1,3 (hidden) to 1,4, then wraps to 2,1. That cell
  // covers 2,2, and 2,3 is hidden, so 2,4 comes next. Shift+Tab takes the same cells in reverse.
  const std::pair<bool, std::string> steps[] = {
      {false, "1,4"}, {false, "2,1"}, {false, "2,4"}, {true, "2,1"}, {true, "1,4"}, {true, "1,1"},
  };
  for (const auto& [shift, expected] : steps) {
    Grid().key(VK_TAB, shift);
    EXPECT_EQ(Current(), expected) << (shift ? "Shift+Tab" : "Tab");
  }
  // The walk is back at 1,1 with no cell before it, so Shift+Tab leaves the grid instead of
  // wrapping to the last cell.
  Grid().key(VK_TAB, true);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kEditBeforeGrid) << "the control before the grid";

  Grid().click(3, 4);
  dialog_.calls.clear();
  // 3,4 is the last cell, so Tab goes on to the next control of the dialog.
  Grid().key(VK_TAB);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kButtonAfterGrid);
}

TEST_F(ModDataGridTest, TypedLettersSearchTheListFromTheItemShown) {
  Grid().click(2, 1);
  Grid().key('G');
  EXPECT_EQ(Text(2, 1), u"Gamma");
  // After 300 ms the next letter still extends the search text; after the 1200 ms below it starts
  // a new one.
  kpl::test::Clock::advance(300);
  Grid().key('A');  // "GA" still starts Gamma
  EXPECT_EQ(Text(2, 1), u"Gamma");
  kpl::test::Clock::advance(1200);
  Grid().key('A');  // a new search from Gamma on, wrapping: Alpha
  EXPECT_EQ(Text(2, 1), u"Alpha");
  EXPECT_EQ(Value(2, 1), u"Beta") << "not stored yet";
  Grid().key('Q');  // in no item: nothing changes
  EXPECT_EQ(Text(2, 1), u"Alpha");
  // Only the commit turns the text found by the search into the cell's value.
  Grid().commit();
  EXPECT_EQ(Value(2, 1), u"Alpha");

  // Escape keeps the value from before the edit.
  Grid().click(2, 2);
  Grid().key('G');
  EXPECT_EQ(Text(2, 2), u"Gamma");
  Grid().escape();
  EXPECT_EQ(Value(2, 2), u"Beta");

  // Leaving the cell starts a new search in the next one, however soon.
  Grid().click(2, 3);
  Grid().key('G');
  Grid().click(2, 4);
  // The clock has not moved since the G. If the search text had survived the change of cell, "GA"
  // would find Gamma, so Alpha proves that it was dropped.
  Grid().key('A');
  EXPECT_EQ(Text(2, 4), u"Alpha");
}

// The families look the cell's text up as written: the item found keeps its own case.
TEST_F(ModDataGridTest, TheItemFoundKeepsItsOwnText) {
  // Two items begin with "un" in different case, so the test covers both a match that ignores case
  // and the text that is kept.
  grid_.SetStyleRange(CGXRange(2, 1), CGXStyle().SetChoiceList(u"P 1\nUndefined_A1\nunits_b2").SetValue(u"P 1"));
  Grid().click(2, 1);
  Grid().key('U');
  EXPECT_EQ(Text(2, 1), u"Undefined_A1");
  Grid().commit();
  EXPECT_EQ(Value(2, 1), u"Undefined_A1");
  // Long enough to end the first search, so the letters below are read as "UNI" and not joined to
  // the earlier U.
  kpl::test::Clock::advance(2000);
  Grid().key('U');
  Grid().key('N');
  // The first letter that tells the two items apart: "UN" fits both, "UNI" only units_b2.
  Grid().key('I');
  EXPECT_EQ(Text(2, 1), u"units_b2");
}

TEST_F(ModDataGridTest, TheEllipsisCellLeavesRoomForItsButton) {
  auto* cell = static_cast<CIndirectStatic*>(grid_.GetRegisteredControl(kIndirectStaticId));
  struct Case {
    CRect cell;
    CRect text;
    CRect button;
  };
  // The button is as wide as the cell is high and ends 2 short of the right edge; the text ends 1
  // before the button. In the first case that gives 100 - 2 = 98, 98 - 20 = 78 and 77 for the
  // text. The second has height 30: 58, 28 and 27. In the third, 8 - 20 would be -12, so button
  // and text both stop at the cell's left edge, 0.
  const Case cases[] = {
      {CRect(0, 0, 100, 20), CRect(0, 0, 77, 20), CRect(78, 1, 98, 18)},
      {CRect(10, 40, 60, 70), CRect(10, 40, 27, 70), CRect(28, 41, 58, 68)},
      {CRect(0, 0, 10, 20), CRect(0, 0, 0, 20), CRect(0, 1, 8, 18)},
  };
  for (const Case& c : cases) {
    CRect item = c.cell;
    EXPECT_EQ(cell->GetCellRect(3, 1, &item), c.text);
    // Places the button, so it has to run before GetRect is read.
    cell->OnInitChildren(3, 1, c.cell);
    EXPECT_EQ(cell->GetButton()->GetRect(), c.button);
  }
}

TEST_F(ModDataGridTest, TheButtonShowsItsPressedFaceWhilePressed) {
  // Draws the button released, then pressed, and returns each recorded operation as text:
  // operation, picture, position, size and transparent colour. The journal is cleared before each
  // state, so a result of two entries is the normal face followed by the pressed one.
  auto faces = [&](PressableButtonChild& button) {
    std::vector<std::string> drawn;
    CClientDC dc(&grid_);
    for (BOOL pressed : {FALSE, TRUE}) {
      kpl::test::clearDrawJournal();
      button.SetPressed(pressed);
      button.Draw(&dc);
      for (const kpl::test::DrawRecord& record : kpl::test::drawJournal()) {
        drawn.push_back(record.operation + " " + kpl::Utf8FromUtf16(record.picture) + " " +
                        std::to_string(record.dest.left) + "," + std::to_string(record.dest.top) + " " +
                        std::to_string(record.dest.right - record.dest.left) + "x" +
                        std::to_string(record.dest.bottom - record.dest.top) + " " +
                        (record.transparent ? std::to_string(*record.transparent) : "opaque"));
      }
    }
    return drawn;
  };
  // The plug-in's resources stand in for the language resources.
  const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Quenmoor";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / "Quenmoor.dll", folder / "Quenmoor.dll");
  // Loaded as a data file: its resources can be read, but none of its code runs.
  HMODULE plugIn = LoadLibraryExW(u"C:\\Program Files\\Quenmoor\\Quenmoor.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(plugIn, nullptr);
  const HINSTANCE ownResources = AfxGetResourceHandle();
  // Has to come before the cells are made, because their buttons load the bitmaps during
  // construction.
  AfxSetResourceHandle(plugIn);

  CIndirectStatic cell(&grid_);
  PressableButtonChild& button = *cell.GetButton();
  // OnInitChildren has not run yet, so the button has no place to draw in.
  EXPECT_TRUE(faces(button).empty()) << "nothing without a rectangle";
  cell.OnInitChildren(3, 1, CRect(0, 0, 100, 20));
  const std::string magenta = std::to_string(RGB(255, 0, 255));
  // Both faces start at the button's top left corner, 78,1 for this cell, as in the first case of
  // the layout test, and are drawn at 16x15 and 17x15 rather than stretched to the button's 20x17.
  EXPECT_EQ(faces(button), (Texts{"TransparentBlt 204 78,1 16x15 " + magenta,
                                  "TransparentBlt 206 78,1 17x15 " + magenta}));

  // Without its pressed face the button shows the normal one in both states.
  kpl::test::faults().failNext("LoadBitmapW", 2, E_FAIL);
  // The failing load is met in this constructor, and it is the pressed face that is lost.
  CIndirectStatic plain(&grid_);
  // The bitmaps are already loaded, so the handle can go back before the button is drawn.
  AfxSetResourceHandle(ownResources);
  EXPECT_FALSE(plain.GetButton()->HasPressedFace());
  plain.OnInitChildren(3, 1, CRect(0, 0, 100, 20));
  EXPECT_EQ(faces(*plain.GetButton()), (Texts{"TransparentBlt 204 78,1 16x15 " + magenta,
                                              "TransparentBlt 204 78,1 16x15 " + magenta}));
  FreeLibrary(plugIn);
}

TEST_F(ModDataGridTest, TheComboBoxIsPlacedOverTheCurrentCellWhenDrawn) {
  CModDataComboBox* combo = grid_.GetComboBoxCell();
  CClientDC dc(&grid_);
  const CRect rect = grid_.CalcRectFromRowCol(2, 2);
  CGXStyle style;
  grid_.GetStyleRowCol(2, 2, style);
  // Gives the grid the focus first, since the test also checks that it passes to the combo box.
  grid_.SetFocus();
  // Makes 2,2 the current cell; the combo box follows only that one, as the last check shows.
  Grid().click(2, 2);
  combo->Draw(&dc, rect, 2, 2, style, nullptr);
  CRect placed;
  combo->GetWindowRect(&placed);
  // GetWindowRect answers in screen coordinates, while the cell's rectangle is relative to the
  // grid.
  grid_.ScreenToClient(&placed);
  EXPECT_EQ(placed, rect);
  // One row for each of the three choices; the ten choices below stop at 8.
  EXPECT_EQ(combo->m_nMaxDropRows, 3);
  EXPECT_EQ(GetFocus(), combo->m_hWnd) << "the grid had the focus";

  grid_.SetStyleRange(CGXRange(2, 3), CGXStyle().SetChoiceList(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
  Grid().click(2, 3);
  // Read again because the copy taken from 2,2 still carries the three choices.
  grid_.GetStyleRowCol(2, 3, style);
  combo->Draw(&dc, grid_.CalcRectFromRowCol(2, 3), 2, 3, style, nullptr);
  EXPECT_EQ(combo->m_nMaxDropRows, 8);
  // Another cell is not the combo box's: drawing it leaves the box where it is.
  combo->Draw(&dc, grid_.CalcRectFromRowCol(2, 1), 2, 1, style, nullptr);
  combo->GetWindowRect(&placed);
  grid_.ScreenToClient(&placed);
  EXPECT_EQ(placed, grid_.CalcRectFromRowCol(2, 3));
}

}  // namespace
}  // namespace controls_test
