// The module data grid's cells as the drive definition dialog writes and reads them, through the probe family
// dialog: the editing rule, the open editor, the read-only lock, and the parameter name cells.
#include "PVComponents/TextUtilities.h"
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

class GridCellsTest : public ProbeDialogTest {
 protected:
  CGXGridWnd& GridObject() const {
    return *dynamic_cast<CGXGridWnd*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog_->m_hWnd, 221)));
  }
  // All three signs must agree: disabled, read-only and the button face colour. A cell with only
  // some of them is not locked by this measure.
  static bool Locked(const kpl::test::CellView& cell) {
    return !cell.enabled && cell.readOnly && cell.interior == kGridButtonFace;
  }
};

TEST_F(GridCellsTest, TheEditingRuleDecidesTheLookOfEveryWrittenCell) {
  // An invalid revision or an error locks the cell in any case. Otherwise a new module stays
  // editable, and an existing one is locked by its parent or by the director. Row 4 shows a new
  // module left open although both refuse.
  struct Case {
    BOOL validRevision, error, isNew, parentLocks, directorAllows;
    bool locked;
  };
  const Case cases[] = {
      {1, 0, 1, 0, 1, false}, {0, 0, 1, 0, 1, true},  {1, 1, 1, 0, 1, true},  {1, 0, 1, 1, 0, false},
      {1, 0, 0, 1, 1, true},  {1, 0, 0, 0, 0, true},  {1, 0, 0, 0, 1, false}, {0, 1, 0, 1, 0, true},
  };
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  ROWCOL row = 1;
  // Each case writes its own row, so the dialog's row count and the grid's are both raised to
  // eight before the first write.
  dialog_->m_nGridRowCount = static_cast<int>(std::size(cases));
  GridObject().SetRowCount(static_cast<ROWCOL>(std::size(cases)));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    dialog_->m_bIsValidRevision = c.validRevision;
    dialog_->m_bErrorState = c.error;
    dialog_->m_bIsNewModule = c.isNew;
    dialog_->m_bParentLocksDefinition = c.parentLocks;
    Session().SetRedundancyState(c.directorAllows ? 0 : 1);
    // The log is cleared so that the count of GetRedundancyState calls below covers this case
    // alone.
    host::Runtime().log.Clear();
    EXPECT_EQ(dialog_->IsGridEditingLocked(), c.locked ? TRUE : FALSE);
    EXPECT_EQ(dialog_->SetGridCellValue(row, 2, u"value"), TRUE);
    const kpl::test::CellView cell = Grid().cell(row, 2);
    EXPECT_EQ(cell.value, u"value");
    EXPECT_EQ(Locked(cell), c.locked);
    if (!c.locked) { EXPECT_TRUE(cell.enabled && !cell.readOnly); }
    // The director is asked only for an existing module whose parent does not lock it.
    const bool asked = c.validRevision && !c.error && !c.isNew && !c.parentLocks;
    EXPECT_EQ(HostCalls("IPVTessarProperties.GetRedundancyState") > 0, asked);
    ++row;
  }
}

TEST_F(GridCellsTest, TheOpenEditorShowsAWrittenValueAndItsUncommittedTextIsRead) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  ASSERT_EQ(dialog_->SetGridCellValue(1, 2, u"stored"), TRUE);
  // Typing opens the editor on the cell without committing, so the cell's text and its stored
  // value differ until something is written.
  Grid().type(1, 2, u"typed");
  const std::u16string editor = Grid().cell(1, 2).text;
  EXPECT_NE(editor.find(u"typed"), std::u16string::npos);
  EXPECT_EQ(Grid().cell(1, 2).value, u"stored");
  // The open editor's text wins over the stored value. Cell (2, 2) has no editor and no value, so
  // it reads as empty.
  EXPECT_EQ(dialog_->GetGridCellText(1, 2), editor.c_str());
  EXPECT_EQ(dialog_->GetGridCellText(2, 2), u"");

  const int redraws = GridObject().RedrawCount();
  // Writing to the cell being edited replaces both the stored value and the typed text, and the
  // cell stays current.
  ASSERT_EQ(dialog_->SetGridCellValue(1, 2, u"written"), TRUE);
  const kpl::test::CellView cell = Grid().cell(1, 2);
  EXPECT_TRUE(cell.current);
  EXPECT_EQ(cell.value, u"written");
  EXPECT_EQ(cell.text, u"written");
  EXPECT_EQ(dialog_->GetGridCellText(1, 2), u"written");
  EXPECT_GT(GridObject().RedrawCount(), redraws);

  // Outside the grid nothing is written.
  EXPECT_EQ(dialog_->SetGridCellValue(9, 9, u"x"), FALSE);
}

TEST_F(GridCellsTest, EveryOperationLeavesTheReadOnlyLockAsItFoundIt) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  CGXGridParam& param = *GridObject().GetParam();
  // Both starting states are needed: an operation that always ended with the lock on, or always
  // off, would pass one round and fail the other.
  for (BOOL lock : {TRUE, FALSE}) {
    SCOPED_TRACE(lock ? "locked" : "unlocked");
    param.SetLockReadOnly(lock);
    EXPECT_EQ(dialog_->ApplyGridCellStyle(CGXRange(1, 1), CGXStyle().SetValue(u"a")), TRUE);
    EXPECT_EQ(param.IsLockReadOnly(), lock);
    EXPECT_EQ(dialog_->SetGridCellValue(1, 1, u"b"), TRUE);
    EXPECT_EQ(param.IsLockReadOnly(), lock);
    // This makes all four cells read-only, so the write to (2, 2) that follows meets both a
    // read-only cell and, in the first round, the grid's lock.
    EXPECT_EQ(dialog_->SetGridRangeReadOnly(CGXRange(1, 1, 2, 2)), TRUE);
    EXPECT_EQ(param.IsLockReadOnly(), lock);
    // A locked read-only cell still takes the dialog's own writes.
    EXPECT_EQ(dialog_->SetGridCellValue(2, 2, u"c"), TRUE);
    EXPECT_EQ(Grid().cell(2, 2).value, u"c");
    EXPECT_EQ(param.IsLockReadOnly(), lock);
  }
}

TEST_F(GridCellsTest, ARangeMadeReadOnlyBecomesStaticTextWithNoCellBeingEdited) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  // The click makes a cell inside the range current, so the call has to move the current cell away
  // before it changes the range.
  Grid().click(2, 2);
  ASSERT_TRUE(Grid().cell(2, 2).current);
  ASSERT_EQ(dialog_->SetGridRangeReadOnly(CGXRange(2, 1, 2, 2)), TRUE);
  // The current cell is parked in row 1 at m_nGridParkColumn, outside the range.
  EXPECT_TRUE(Grid().cell(1, dialog_->m_nGridParkColumn).current);
  for (ROWCOL column : {1u, 2u}) {
    const kpl::test::CellView cell = Grid().cell(2, column);
    EXPECT_EQ(cell.control, GX_IDS_CTRL_STATICTEXT);
    EXPECT_TRUE(Locked(cell));
  }
  EXPECT_TRUE(Grid().cell(1, 2).enabled);
}

TEST_F(GridCellsTest, AParameterCellNamesTheParameterOfTheTagInstance) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  LONG english = 0, own = 0;
  // Two instances of the same drive are made, the first with language 0 and the second with
  // language 4, so each case can show which of them supplied the name.
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 0, 0, 3, 1, &english), S_OK);
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 4, 20, 0, 0, 3, 1, &own), S_OK);
  dialog_->m_nCachedEnglishSchemaInstance = static_cast<int>(english);
  dialog_->m_nCachedSchemaInstance = static_cast<int>(own);
  CString tagName = u"Output Frequency";
  MakeValidTagName(tagName, true);
  const std::u16string tag(tagName.GetString());
  // If the conversion left the name unchanged, the cases could not tell a tag name from a plain
  // parameter name.
  ASSERT_NE(tag, u"Output Frequency");

  struct Case {
    BOOL englishTags;
    int language;
    UINT nameFirst;  // BST_CHECKED, BST_UNCHECKED, or 2: no check box 273
    std::u16string text;
  };
  // The drive's own instance names its parameters in the drive's language (German here); a drive of language
  // 0 has its own names made into tag names too.
  const Case cases[] = {
      {TRUE, 4, BST_CHECKED, tag + u" - 1"},
      {TRUE, 4, BST_UNCHECKED, u"1 - " + tag},
      {FALSE, 4, BST_CHECKED, u"Ausgangsfrequenz - 1"},
      {FALSE, 0, BST_UNCHECKED, u"1 - " + tag},
      {FALSE, 4, 2, u"Ausgangsfrequenz - 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text));
    // The check box cannot come back once destroyed, so this case has to stay last. Without the
    // box the name comes first, as when it is checked.
    if (c.nameFirst == 2) {
      ::DestroyWindow(::GetDlgItem(dialog_->m_hWnd, 273));
    } else {
      ::SendMessageW(::GetDlgItem(dialog_->m_hWnd, 273), BM_SETCHECK, c.nameFirst, 0);
    }
    dialog_->ShowEnglishTags(c.englishTags);
    dialog_->m_nDeviceLanguageCode = c.language;
    // For language 0 the drive's own instance is the English one, so its name has to be made into
    // a tag name even with English tags switched off.
    dialog_->m_nCachedSchemaInstance = static_cast<int>(c.language == 0 ? english : own);
    EXPECT_EQ(dialog_->SetParameterNameCell(1, 1, 1), TRUE);
    EXPECT_EQ(Grid().cell(1, 1).value, c.text);
  }

  // Without a tag instance the cell is left alone.
  dialog_->ShowEnglishTags(TRUE);
  // Zero stands for no instance. The call then answers FALSE, and the cell still shows the text of
  // the last case.
  dialog_->m_nCachedEnglishSchemaInstance = 0;
  EXPECT_EQ(dialog_->SetParameterNameCell(1, 1, 10), FALSE);
  EXPECT_EQ(Grid().cell(1, 1).value, u"Ausgangsfrequenz - 1");
  dialog_->ReleaseDriveDBInterfaces();
}

TEST_F(GridCellsTest, WithoutADataGridTheOperationsFailAndTraceTheMissingControl) {
  // Leaving out control 221 makes the writing calls answer FALSE, while reading a cell gives an
  // empty text instead of an error.
  ASSERT_NO_FATAL_FAILURE(OpenProbe({.omittedControls = {221}}));
  EXPECT_EQ(dialog_->SetGridCellValue(1, 1, u"x"), FALSE);
  EXPECT_EQ(dialog_->ApplyGridCellStyle(CGXRange(1, 1), CGXStyle()), FALSE);
  EXPECT_EQ(dialog_->SetGridRangeReadOnly(CGXRange(1, 1)), FALSE);
  EXPECT_EQ(dialog_->GetGridCellText(1, 1), u"");
  EXPECT_TRUE(Traced(
      u"ERROR: CBaseDriveModDefDlg::SetGridCellValue (the module data grid): the dialog has no such control"));
}

}  // namespace
}  // namespace quenmoor_test
