// The driver's grid view: reading cells, clicking a cell's child button where the grid lays it out, the
// ui-script step, and what a user cannot do.
#include "grid_support.h"
#include "kpl/res/dlgtemplate.h"

namespace {

constexpr WORD kIndirectId = 10;

// A static cell with a small button at its right edge.
class ButtonCell : public CGXStatic {
  GX_DECLARE_CONTROL(ButtonCell)

 public:
  // The child list in the base class keeps a pointer to button_, a member of this object, so the
  // constructor adds it and the destructor takes it out again.
  explicit ButtonCell(CGXGridCore* grid) : CGXStatic(grid), button_(this) { AddChild(&button_); }
  // Members are destroyed before the base class destructor runs, so without this call the base
  // would still list a button that no longer exists.
  ~ButtonCell() override { RemoveChild(&button_); }
  // Narrows the cell's text area to leave room for the button. The strip taken off is the item's
  // height plus 3, so an item of 0,20 to 64,40 loses 23 and its right edge becomes 41, as the
  // click test checks. The max keeps the right edge from passing the left one in a narrow cell,
  // and a null rectItem leaves the base result as it is.
  CRect GetCellRect(ROWCOL row, ROWCOL col, LPRECT rectItem, const CGXStyle* style) override {
    CRect rect = CGXStatic::GetCellRect(row, col, rectItem, style);
    if (rectItem != nullptr) rect.right = std::max(rect.left, rect.right - (rectItem->bottom - rectItem->top) - 3);
    return rect;
  }
  // Lays the button out against the right edge of the cell, inside the strip that GetCellRect
  // keeps free of text. For a cell from 64,20 to 128,40 the height is 20, which gives 106,21 to
  // 126,38.
  void OnInitChildren(ROWCOL, ROWCOL, const CRect& rect) override {
    const int h = rect.Height();
    CRect square(rect.right - h - 2, rect.top + 1, rect.right - 2, rect.bottom - 2);
    // In a cell narrower than its height the computed left edge would fall outside the cell; the
    // intersection cuts the button back to the cell's own area.
    square.IntersectRect(square, rect);
    button_.SetRect(square);
  }
  CGXBitmapButtonChild button_;
};
GX_IMPLEMENT_CONTROL(ButtonCell, CGXStatic)

class DriverGrid : public gridtest::GridPage<> {
 protected:
  // Builds the grid that the tests below share: button cells at (1,1) and (2,1), the second
  // disabled, a drop-down list at (1,2), and one cell merged over both rows of column 3.
  void SetUp() override {
    GridPage::SetUp();
    // The control has to be known under its id before the styles below refer to it. Both button
    // cells name the same id, so one ButtonCell object serves them both.
    grid_->RegisterControl(kIndirectId, new ButtonCell(grid_.get()));
    grid_->GetParam()->SetLockReadOnly(FALSE);
    grid_->SetRowCount(2);
    grid_->SetColCount(3);
    grid_->SetStyleRange(CGXRange(1, 1), CGXStyle().SetControl(kIndirectId).SetValue(u"Param 7"));
    grid_->SetStyleRange(CGXRange(2, 1), CGXStyle().SetControl(kIndirectId).SetEnabled(FALSE));
    grid_->SetStyleRange(CGXRange(1, 2), CGXStyle()
                                             .SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST)
                                             .SetChoiceList(u"Speed Ref A\nSpeed Ref B")
                                             .SetTextColor(RGB(1, 2, 3))
                                             .SetFont(CGXFont().SetBold(TRUE)));
    // The arguments are top, left, bottom, right: (1,3) spreads down over (2,3), which then reads
    // as covered.
    grid_->SetCoveredCellsRowCol(1, 3, 2, 3);
    // Drops whatever the set-up has logged, so each test compares only the notifications it causes
    // itself.
    grid_->Take();
  }
};

TEST_F(DriverGrid, AClickOnAButtonCellPressesItsButton) {
  View().click(1, 1);
  EXPECT_EQ(grid_->Take(), (std::vector<std::string>{"activate", "clicked 1,1 value=Param 7"}));
  // The cast holds only because (1,1) was styled with kIndirectId, the id a ButtonCell is
  // registered under.
  auto* cell = static_cast<ButtonCell*>(grid_->GetControl(1, 1));
  EXPECT_FALSE(cell->button_.IsPressed());
  // The rectangle is the one OnInitChildren computed; the mouse positions below are chosen from
  // it, with x 116 inside the button and x 70 left of it.
  EXPECT_EQ(cell->button_.GetRect(), CRect(106, 21, 126, 38));
  CRect item(0, 20, 64, 40);
  EXPECT_EQ(cell->GetCellRect(1, 1, &item, nullptr), CRect(0, 20, 41, 40));
  // A press on the button released elsewhere is no click.
  SendMessageW(grid_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(116, 30));
  EXPECT_TRUE(cell->button_.IsPressed());
  // x 200 lies beyond the button's right edge of 126, so the release clears the pressed state but
  // must not log a click.
  SendMessageW(grid_->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(200, 30));
  EXPECT_FALSE(cell->button_.IsPressed());
  // A click on the text part makes the cell current without the button.
  SendMessageW(grid_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 30));
  SendMessageW(grid_->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(70, 30));
  // One check covers both gestures, the press released elsewhere and the click on the text,
  // because the log was last emptied after the first click.
  EXPECT_TRUE(grid_->Take().empty());
  View().click(2, 1);  // disabled
  EXPECT_TRUE(grid_->Take().empty());
}

TEST_F(DriverGrid, CellsReadAsTheGridHasThem) {
  const kpl::test::CellView list = View().cell(1, 2);
  EXPECT_EQ(list.control, GX_IDS_CTRL_CBS_DROPDOWNLIST);
  EXPECT_EQ(list.choiceList, u"Speed Ref A\nSpeed Ref B");
  EXPECT_EQ(list.textColor, RGB(1, 2, 3));
  EXPECT_TRUE(list.bold);
  EXPECT_TRUE(list.enabled);
  // (2,3) lies inside the merged range but is not its top left cell, so it reports covered
  // together with the range it belongs to.
  const kpl::test::CellView inner = View().cell(2, 3);
  EXPECT_TRUE(inner.covered);
  EXPECT_EQ(inner.coveredRange, (std::array<ROWCOL, 4>{1, 3, 2, 3}));
  EXPECT_EQ(View().rows(), 2u);
  EXPECT_EQ(View().cols(), 3u);
  View().click(1, 1);
  // The dump includes header row 0 and header column 0, which rows() and cols() leave out, so a
  // grid of 2 by 3 prints three lines of four cells. The merged cell names the last cell it
  // covers, and the covered one prints as a tilde.
  EXPECT_EQ(View().dump(),
            u"0: \"\" | \"\" | \"\" | \"\"\n"
            u"1: \"\" | \"Param 7\" current | \"\" | \"\" covers 2,3\n"
            u"2: \"\" | \"\" disabled | \"\" | ~\n");
}

TEST_F(DriverGrid, TheScriptStepChoosesAndClicks) {
  // An empty result means the step was carried out; any other text is the error.
  EXPECT_EQ(kpl::test::runGridStep(page_, gridtest::kGridId, "choose 1 2 \"Speed Ref B\""), "");
  EXPECT_EQ(grid_->GetValueRowCol(1, 2), u"Speed Ref B");
  EXPECT_EQ(kpl::test::runGridStep(page_, gridtest::kGridId, "  click 1 1  "), "");
  // The choice made before has logged entries too, so only the last one is compared.
  EXPECT_EQ(grid_->Take().back(), "clicked 1,1 value=Param 7");
  // Each entry breaks the step at a different point: the verb, the numbers, the end of the step,
  // the quotes and the encoding. 99999999999 does not fit in 32 bits and must be reported as no
  // number instead of wrapping round to some other row.
  const struct {
    const char* step;
    const char* error;
  } bad[] = {
      {"", "grid step: expected choose or click in \"\""},
      {"press 1 1", "grid step: expected choose or click in \"press 1 1\""},
      {"click 1", "grid step: expected a row and a column number"},
      {"click x 1", "grid step: expected a row and a column number"},
      {"click 99999999999 1", "grid step: expected a row and a column number"},
      {"click 1 1 2", "grid step: unexpected text after the step"},
      {"choose 1 2 Speed", "grid step: expected the item in double quotes"},
      {"choose 1 2 \"Speed", "grid step: expected the item in double quotes"},
      {"choose 1 2 \"\xff\"", "grid step: the item is not UTF-8"},
  };
  for (const auto& k : bad) EXPECT_EQ(kpl::test::runGridStep(page_, gridtest::kGridId, k.step), k.error) << k.step;
  EXPECT_EQ(kpl::test::runGridStep(page_, 999, "click 1 1"), "grid step: no grid with control id 999");
  // A quoted item may hold quotes; an item the list does not have is refused with the cell, the item and the
  // items the cell takes; a cell without a list says what it takes instead.
  EXPECT_EQ(kpl::test::runGridStep(page_, gridtest::kGridId, "choose 1 2 \"Say \\\"hi\\\"\""),
            "choose 1 2 \"Say \"hi\"\": the grid refused it (cell (1, 2) has no item \"Say \"hi\"\" (its items: "
            "\"Speed Ref A\", \"Speed Ref B\"): nothing done)");
  EXPECT_EQ(kpl::test::runGridStep(page_, gridtest::kGridId, "choose 1 1 \"x\""),
            "choose 1 1 \"x\": the grid refused it (cell (1, 1) has no list (it takes what its button opens: click "
            "it): nothing done)");
  grid_->SetStyleRange(CGXRange(2, 2), CGXStyle().SetControl(GX_IDS_CTRL_CHECKBOX));
  EXPECT_EQ(kpl::test::runGridStep(page_, gridtest::kGridId, "choose 2 2 \"x\""),
            "choose 2 2 \"x\": the grid refused it (cell (2, 2) has no list (it is a check box: click it): nothing "
            "done)");
  // The exact list also shows that the malformed steps and the unknown control id above left no
  // entry in this category; only the three refused choices did.
  EXPECT_EQ(Journaled("driver"),
            (std::vector<std::string>{
                "choose: cell (1, 2) has no item \"Say \"hi\"\" (its items: \"Speed Ref A\", \"Speed Ref B\"): "
                "nothing done",
                "choose: cell (1, 1) has no list (it takes what its button opens: click it): nothing done",
                "choose: cell (2, 2) has no list (it is a check box: click it): nothing done"}));
}

// Click and key are tried on the disabled grid, type and choose on the hidden one. The grid is
// enabled again before it is hidden, so each message has a single cause.
TEST_F(DriverGrid, AHiddenOrDisabledGridIsNotWorked) {
  grid_->EnableWindow(FALSE);
  View().click(1, 1);
  View().key(VK_TAB);
  grid_->EnableWindow(TRUE);
  grid_->ShowWindow(SW_HIDE);
  View().type(1, 1, u"x");
  View().choose(1, 2, u"Speed Ref A");
  EXPECT_TRUE(grid_->Take().empty());
  EXPECT_EQ(Journaled("driver"), (std::vector<std::string>{"click: grid 221 is disabled: nothing done",
                                                           "key: grid 221 is disabled: nothing done",
                                                           "type: grid 221 is hidden: nothing done",
                                                           "choose: grid 221 is hidden: nothing done"}));
  // The id belongs to the page's edit control: a window that is there but is not a grid gives a
  // view that does not exist.
  EXPECT_FALSE(kpl::test::GridView(page_, gridtest::kEditBefore).exists());
}

// A modal dialog (a template in memory) holding a recording grid: row 4 has a check box and a drop-down list.
class GridDialog : public CDialog {
 public:
  // Builds the template in memory, with the grid's window class given by name so that the dialog
  // creates the grid window itself. The bytes stay in a member because DoModal needs them after
  // the constructor has returned.
  GridDialog() {
    kpl::res::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    dialog.cx = 300;
    dialog.cy = 200;
    dialog.title = u"Parameters";
    kpl::res::DialogItem item;
    item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    item.id = gridtest::kGridId;
    item.x = 5;
    item.y = 5;
    item.cx = 280;
    item.cy = 150;
    item.windowClass = kpl::res::SzOrOrd::Text(GX_GRID_WINDOW_CLASS);
    dialog.items.push_back(item);
    bytes_ = kpl::res::BuildDialogTemplate(dialog);
    InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes_.data()));
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The window already exists from the template; the grid object is attached to it first and
    // initialized after that, in the same order as in the page fixture.
    grid.SubclassDlgItem(gridtest::kGridId, this);
    grid.Initialize();
    grid.GetParam()->SetLockReadOnly(FALSE);
    grid.SetRowCount(4);
    grid.SetColCount(2);
    grid.SetStyleRange(CGXRange(4, 1), CGXStyle().SetControl(GX_IDS_CTRL_CHECKBOX).SetValue(u"0"));
    grid.SetStyleRange(CGXRange(4, 2), CGXStyle()
                                           .SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST)
                                           .SetChoiceList(u"Speed Ref A\nSpeed Ref B"));
    grid.Take();
    return TRUE;
  }
  // Copies the results out while the grid still has its window and its current cell; the tests
  // read these members after DoModal has returned.
  void OnOK() override {
    chosen = grid.GetValueRowCol(4, 2);
    ticked = grid.GetValueRowCol(4, 1);
    grid.GetCurrentCell(currentRow, currentCol);
    CDialog::OnOK();
  }
  gridtest::RecordingGrid grid;
  CString chosen, ticked;
  ROWCOL currentRow = 0, currentCol = 0;

 private:
  std::vector<uint8_t> bytes_;
};

// Runs without the page fixture, so it clears the journal and calls GXInit itself. The script
// mixes one good block with an unknown grid and a block with a bad step, then presses button 1,
// which is IDOK, so the dialog closes in spite of the errors.
TEST(GridScripts, AScriptWorksTheGridOfItsDialogAndReportsWhatItCannotDo) {
  kpl::test::clearJournal();
  GXInit();
  std::string error;
  auto script = kpl::test::parseUiScript(
      "dialog any { grid 221 { choose 4 2 \"Speed Ref B\"; click 4 1 }; grid 999 { click 1 1 };"
      " grid 221 { click 1 1; type 1 1 }; press 1 }\n",
      &error);
  ASSERT_TRUE(script) << error;
  kpl::test::UiScriptRunner runner(*script);
  // DoModal does not return until the dialog is closed, so the runner must be started before it.
  runner.start();
  GridDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The script parses, yet finish reports failure: the unknown control id and the bad step only
  // come up while it runs.
  EXPECT_FALSE(runner.finish());
  EXPECT_EQ(dialog.chosen, u"Speed Ref B");
  EXPECT_TRUE(CGXCheckBox::IsTicked(dialog.ticked));
  EXPECT_EQ(runner.errors(),
            (std::vector<std::string>{
                "line 1: grid: no grid with control id 999",
                "line 1: grid: 'type': expected click <row> <col> or choose <row> <col> \"<item>\""}));
  // The malformed block did nothing: its click was not made.
  EXPECT_EQ(gridtest::Cell(dialog.currentRow, dialog.currentCol), "4,1");

  // A handler reaches the same grid through the control's view.
  kpl::test::driver().install([](kpl::test::Session& s) {
    kpl::test::GridView grid = s.control(gridtest::kGridId).grid();
    EXPECT_EQ(grid.hwnd(), GetDlgItem(s.hwnd(), gridtest::kGridId));
    EXPECT_EQ(grid.rows(), 4u);
    grid.choose(4, 2, u"Speed Ref A");
    // Nothing else closes this dialog; without the press DoModal would not return.
    s.press(IDOK);
  });
  GridDialog again;
  EXPECT_EQ(again.DoModal(), IDOK);
  // Removes the handler so that it does not act on dialogs opened by later tests.
  kpl::test::driver().clear();
  EXPECT_EQ(again.chosen, u"Speed Ref A");
}

TEST(GridScripts, ADialogsDumpListsTheCellsOfItsGrids) {
  GXInit();
  std::string error;
  auto script = kpl::test::parseUiScript("dialog any { grid 221 { click 4 1 }; dump; press 1 }\n", &error);
  ASSERT_TRUE(script) << error;
  // The output callback holds a reference to this vector, so it is declared before the runner and
  // outlives it.
  std::vector<std::string> output;
  kpl::test::UiScriptOptions options;
  options.output = [&output](const std::string& text) { output.push_back(text); };
  kpl::test::UiScriptRunner runner(*script, options);
  runner.start();
  GridDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(runner.finish());
  ASSERT_EQ(output.size(), 1u);
  // The window tree first, then the grid's rows under its control id, the ticked check box among them.
  const size_t grid = output[0].find("grid 221:\n  0: ");
  ASSERT_NE(grid, std::string::npos) << output[0];
  EXPECT_NE(output[0].find("Parameters"), std::string::npos) << output[0];
  EXPECT_LT(output[0].find("Parameters"), grid);
  // The search starts at the grid's heading, so a match in the window tree before it does not
  // count. Row 4 shows its empty header, the check box with stored value 1, and the list cell with
  // nothing chosen.
  EXPECT_NE(output[0].find("  4: \"\" | \"1\" current [x] | \"\"", grid), std::string::npos) << output[0];
  // A dump takes no arguments inside a dialog, and belongs in a dialog.
  EXPECT_FALSE(kpl::test::parseUiScript("dialog any { dump 3 }\n", &error));
  EXPECT_FALSE(kpl::test::parseUiScript("msgbox any { dump }\n", &error));
}

}  // namespace
