// The type definition field grid in the directing dialog, on the drive module's edited type definition: its
// rows, a choice written and reported with the rows below filled again, the enabled state, the keyboard walk,
// the layout between its anchors, and field lists it cannot show.
#include "controls/ModDefGrid.h"
#include "controls_fixture.h"
#include "kpl/gfx/metrics.h"
#include "quenmoor_test_support.h"

namespace controls_test {
namespace {

using Texts = std::vector<std::string>;

// A type definition whose field list is a test's: names of any element type, keys, no choices.
class FieldListTypeDefinition final : public ITypeDefinition {
 public:
  // Hands out the same pointer for the three interfaces it knows and stores null for any other, so
  // a caller that ignores the result still finds no stale pointer. It takes no reference, because
  // the counts below are constants.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITypeDefinition
                  ? static_cast<ITypeDefinition*>(this)
                  : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  // The object lives on a test's stack, so the counts are fixed and no Release can delete it. The
  // values merely look like those of an object that somebody else still holds.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Builds two new vectors with lower bound 0 and the same length, and leaves their elements as
  // SafeArrayCreateVector zeroed them. Only the names take the test's element type; the keys stay
  // BSTR, so a wrong nameType is the one thing a reader can object to. With count 0 both vectors
  // exist but are empty.
  STDMETHODIMP get_Fields(SAFEARRAY** names, SAFEARRAY** keys) override {
    *names = SafeArrayCreateVector(nameType, 0, count);
    *keys = SafeArrayCreateVector(VT_BSTR, 0, count);
    return S_OK;
  }
  // Any key gets an existing but empty vector and S_OK, so a field without choices is not the same
  // as a failed call.
  STDMETHODIMP GetFieldChoices(BSTR, SAFEARRAY** texts) override {
    *texts = SafeArrayCreateVector(VT_BSTR, 0, 0);
    return S_OK;
  }
  // Choices can be neither read nor written here: this and the remaining members answer E_NOTIMPL,
  // and the failing calls leave their out parameters untouched.
  STDMETHODIMP get_FieldChoice(BSTR, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_FieldChoice(BSTR, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_MajorRevision(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_MajorRevision(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP ITypeDefinition_Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP ITypeDefinition_Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP ITypeDefinition_Reserved15() override { return E_NOTIMPL; }
  STDMETHODIMP get_ConfigID(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ConfigID(LONG) override { return E_NOTIMPL; }

  // The defaults describe a valid, empty field list. FieldListsItCannotShow first uses them as
  // they are, then sets VT_I4 and 2 for a list of the wrong type.
  VARTYPE nameType = VT_BSTR;
  ULONG count = 0;
};

// The fixture attaches the grid to its dialog control but creates no cells. Each test calls
// CreateCells itself, so it can first set the permissions or the type definition that the cells
// are to be built from.
class ModDefGridTest : public ControlsTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp would end just that function. The macro ends this one
    // too, so nothing below works on a half-built dialog.
    ASSERT_NO_FATAL_FAILURE(ControlsTest::SetUp());
    // The trace needs the path of the test's root, so it is made here and not with the fixture's
    // other members.
    trace_.emplace(root_.path());
    ASSERT_TRUE(fields_.SubclassDlgItem(kFieldGridId, &dialog_));
    fields_.Initialize();
  }
  void TearDown() override {
    // Reverse order of SetUp: the trace ends before the base fixture takes its environment down.
    trace_.reset();
    ControlsTest::TearDown();
  }
  kpl::test::GridView Fields() const { return kpl::test::GridView(dialog_.m_hWnd, kFieldGridId); }
  // Asks the type definition and not the grid, so a test sees what was really written. The result
  // code is dropped, but index starts at -1, so a call that writes nothing cannot pass for choice
  // 0.
  LONG FieldChoice(const char16_t* key) {
    LONG index = -1;
    dialog_.GetTypeDefinition()->get_FieldChoice(CComBSTR(key), &index);
    return index;
  }
  // Runs the posted messages through the dialog manager, as the dialog's message loop does.
  void PumpDialogMessages() {
    MSG msg;
    // PeekMessageW ends the loop once the queue is empty; GetMessageW would block the test there.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessageW dispatches what it handles itself. Only messages it declines are
      // translated and dispatched here, otherwise they would be delivered twice.
      if (!IsDialogMessageW(dialog_.m_hWnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }

  std::optional<quenmoor_test::PluginTrace> trace_;
  // The two control ids are the anchors of the layout: the left edge of the first places the name
  // column, the second gives the start and the width for the value column.
  CModDefGrid fields_{kFieldNameAnchor, kKeyingId};
};

TEST_F(ModDefGridTest, ShowsOneRowPerFieldWithItsChoices) {
  ASSERT_EQ(fields_.CreateCells(&dialog_), S_OK);
  EXPECT_EQ(fields_.GetFieldCount(), 2);
  EXPECT_EQ(Fields().rows(), 2u);
  // Row 0 and column 0 are hidden headers, so the fields begin at row 1, with names in column 1
  // and values in column 2. The row count of 2 leaves the header out.
  EXPECT_TRUE(fields_.IsRowHidden(0));
  EXPECT_TRUE(fields_.IsColHidden(0));
  const kpl::test::CellView name = Fields().cell(1, 1);
  EXPECT_EQ(name.value, u"Configuration:");
  EXPECT_FALSE(name.enabled);
  EXPECT_TRUE(name.readOnly);
  // The same interior that a disabled value cell has in
  // TheGridFollowsTheDirectorAndTheForcedEditFlag; an enabled value cell has 0xF9000000 instead.
  EXPECT_EQ(name.interior, 0xEF000000u);
  EXPECT_EQ(Fields().cell(2, 1).value, u"Safety:");
  const kpl::test::CellView value = Fields().cell(1, 2);
  EXPECT_EQ(value.control, GX_IDS_CTRL_CBS_DROPDOWNLIST);
  // The cell carries the key of its field, the name under which the type definition reads and
  // writes the choice. The shown name, "Configuration:", is a different text.
  EXPECT_EQ(value.userAttributes.at(kFieldKeyAttribute), u"Config");
  // A value cell stores the index of the choice as text, here "0" for "Configuration 1". The
  // choice list supplies the words.
  EXPECT_EQ(value.value, u"0");
  // rfind with position 0 can match at the start alone, so this is a prefix test. The list goes on
  // after these two, and the test does not depend on how far.
  EXPECT_TRUE(value.choiceList.rfind(u"Configuration 1\nConfiguration 2\n", 0) == 0);
  EXPECT_TRUE(value.enabled);
  EXPECT_EQ(value.interior, 0xF9000000u);
  EXPECT_EQ(Fields().cell(2, 2).choiceList, u"None\nIntegrated safety\nSafety card only");
  EXPECT_TRUE(fields_.GetParam()->IsLockReadOnly());
  auto* choice = dynamic_cast<CGXComboBoxWnd*>(fields_.GetRegisteredControl(GX_IDS_CTRL_CBS_DROPDOWNLIST));
  ASSERT_NE(choice, nullptr);
  EXPECT_TRUE(choice->m_bDispChoice);
  EXPECT_TRUE(choice->m_bWantArrowKeys);
}

// A configuration that offers no safety forces the safety field to "None"; the configuration chosen back gives the
// field back the choice the user made there (the field opened with "None" stays so), and the director hears of
// the last state once per choice: choosing back took nothing back (the card's format was lost).
TEST_F(ModDefGridTest, AChoiceTheConfigurationForcedAwayComesBackWithTheConfiguration) {
  ASSERT_EQ(fields_.CreateCells(&dialog_), S_OK);
  // Safety still has its opening choice here, so the round trip through configuration 10 must not
  // invent another one.
  Fields().choose(1, 2, u"Configuration 10");
  Fields().choose(1, 2, u"Configuration 1");
  EXPECT_EQ(FieldChoice(u"Safety"), 0) << "the field opened with None";
  Fields().choose(2, 2, u"Integrated safety");
  Fields().choose(1, 2, u"Configuration 10");
  EXPECT_EQ(FieldChoice(u"Safety"), 0);
  // Cleared so that the comparison below holds just the reports of choosing the configuration
  // back.
  dialog_.calls.clear();
  Fields().choose(1, 2, u"Configuration 1");
  // Index 1 is "Integrated safety" in the list None, Integrated safety, Safety card only. The
  // restored safety choice adds no second OnFieldChange; the one report carries the
  // configuration's index 0.
  EXPECT_EQ(FieldChoice(u"Safety"), 1);
  EXPECT_EQ(Fields().cell(2, 2).value, u"1");
  EXPECT_EQ(dialog_.calls, (Texts{"OnFieldChange(0)", "MarkChanged(FALSE, TRUE)"}));
  Fields().choose(2, 2, u"None");
  Fields().choose(1, 2, u"Configuration 10");
  Fields().choose(1, 2, u"Configuration 1");
  EXPECT_EQ(FieldChoice(u"Safety"), 0) << "None was the user's last choice there";
}

TEST_F(ModDefGridTest, AChoiceIsWrittenReportedAndRefillsTheRowsBelow) {
  ASSERT_EQ(fields_.CreateCells(&dialog_), S_OK);
  // Creating the cells has already asked for choices, so the log is cleared to let the count below
  // cover this one choice.
  host::Runtime().log.Clear();
  Fields().choose(1, 2, u"Configuration 10");
  // The index is a position in the list, not the number in the text: "Configuration 10" is the
  // fifth entry, hence 4.
  EXPECT_EQ(FieldChoice(u"Config"), 4);
  EXPECT_EQ(dialog_.calls, (Texts{"OnFieldChange(4)", "MarkChanged(FALSE, TRUE)"}));
  EXPECT_EQ(Fields().cell(2, 2).choiceList, u"None") << "the rows allow no safety with configuration 10";
  EXPECT_EQ(HostCalls("ITypeDefinition.GetFieldChoices"), 1u) << "row 2 only";

  dialog_.calls.clear();
  // The refusal is armed for the next write alone; the put_FieldChoice further down goes through
  // again.
  FailNext("ITypeDefinition", "put_FieldChoice", E_INVALIDARG);
  Fields().choose(1, 2, u"Configuration 2");
  EXPECT_TRUE(dialog_.calls.empty()) << "a refused choice reports nothing";
  EXPECT_EQ(FieldChoice(u"Config"), 4);

  // The cells are read again from the type definition.
  dialog_.GetTypeDefinition()->put_FieldChoice(CComBSTR(u"Config"), 1);
  EXPECT_EQ(fields_.UpdateCells(), S_OK);
  EXPECT_EQ(Fields().cell(1, 2).value, u"1");
  EXPECT_TRUE(fields_.RefreshValueCells());
  // Marks the definition without a choice being made, so the last report is a mark with no
  // OnFieldChange of its own after it.
  fields_.MarkDefinitionChanged();
  EXPECT_EQ(dialog_.calls.back(), "MarkChanged(FALSE, TRUE)");
}

TEST_F(ModDefGridTest, TheGridFollowsTheDirectorAndTheForcedEditFlag) {
  // Must be set before CreateCells, because the cells take their enabled state from the director
  // when they are built.
  dialog_.allowDefinition = FALSE;
  ASSERT_EQ(fields_.CreateCells(&dialog_), S_OK);
  EXPECT_FALSE(Fields().cell(1, 2).enabled);
  EXPECT_TRUE(Fields().cell(1, 2).readOnly);
  EXPECT_EQ(Fields().cell(1, 2).interior, 0xEF000000u);
  EXPECT_FALSE(fields_.IsWindowEnabled());

  fields_.SetAllowEdit(FALSE);
  // With the force flag on, the grid's own allow-edit flag decides in place of the director. The
  // director still refuses at the end of this test, yet the grid is enabled once allow edit is
  // TRUE.
  fields_.SetForceAllowEdit(TRUE);
  // The argument is a request, not an order: TRUE leaves the grid disabled while allow edit is
  // off. The state is checked after this call, which follows each change of the flags.
  fields_.EnableGrid(TRUE);
  EXPECT_FALSE(Fields().cell(2, 2).enabled) << "forced: allow edit off keeps the grid disabled";
  EXPECT_FALSE(fields_.IsWindowEnabled());
  fields_.SetAllowEdit(TRUE);
  fields_.EnableGrid(TRUE);
  EXPECT_TRUE(Fields().cell(2, 2).enabled);
  EXPECT_TRUE(fields_.IsWindowEnabled());
}

TEST_F(ModDefGridTest, TabWalksTheValueCellsThenLeavesForTheDialogsControls) {
  ASSERT_EQ(fields_.CreateCells(&dialog_), S_OK);
  // 0x81 is DLGC_WANTARROWS with DLGC_WANTCHARS. DLGC_WANTTAB is absent from it.
  EXPECT_EQ(fields_.SendMessage(WM_GETDLGCODE) & 0xFF, 0x81u);
  Fields().click(1, 2);
  ROWCOL row = 0, col = 0;
  // From row 1 the walk goes straight to row 2 of the value column; the name cell of row 2 is
  // passed over.
  Fields().key(VK_TAB);
  fields_.GetCurrentCell(row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{2}, ROWCOL{2}));
  Fields().key(VK_TAB);
  // Leaving the grid takes effect through posted messages, so the focus has not moved until they
  // have run through the dialog manager.
  PumpDialogMessages();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kSpinEditId) << "the control after the grid";

  // The focus is now outside the grid. The click brings it back to the last value cell, where the
  // backward walk starts.
  Fields().click(2, 2);
  Fields().key(VK_TAB, true);
  fields_.GetCurrentCell(row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{1}, ROWCOL{2}));
  Fields().key(VK_TAB, true);
  PumpDialogMessages();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kButtonAfterGrid) << "the control before the grid";
}

TEST_F(ModDefGridTest, LaysItselfOutBetweenItsAnchors) {
  ASSERT_EQ(fields_.CreateCells(&dialog_), S_OK);
  CRect nameAnchor, valueAnchor, grid;
  dialog_.GetDlgItem(kFieldNameAnchor)->GetWindowRect(&nameAnchor);
  dialog_.GetDlgItem(kKeyingId)->GetWindowRect(&valueAnchor);
  // GetWindowRect answers in screen coordinates, so the rectangles are brought to the dialog's
  // client area before they are compared.
  dialog_.ScreenToClient(&nameAnchor);
  dialog_.ScreenToClient(&valueAnchor);
  fields_.GetWindowRect(&grid);
  dialog_.ScreenToClient(&grid);
  // The name column spans the distance between the two left edges plus 1: edges at 10 and 110
  // would give 101. A keying box 80 wide would then give 81, and the value column would take the
  // larger 101.
  const int nameWidth = valueAnchor.left - nameAnchor.left + 1;
  EXPECT_EQ(fields_.GetColWidth(1), nameWidth);
  EXPECT_EQ(fields_.GetColWidth(2), std::max(nameWidth, valueAnchor.Width() + 1));
  EXPECT_EQ(grid.left, nameAnchor.left - 3);
  // The value column is as wide as the keying box, wider than the grid: a horizontal scroll bar is added
  // below the rows (its height taken as SM_CXHSCROLL), the width stays the grid's own.
  EXPECT_GT(fields_.GetColWidth(1) + fields_.GetColWidth(2) + 3, grid.Width());
  EXPECT_EQ(grid.Height(), fields_.GetRowHeight(1) + fields_.GetRowHeight(2) + 3 + GetSystemMetrics(SM_CXHSCROLL));
  EXPECT_EQ(fields_.GetScrollBarMode(SB_HORZ), 9);
  EXPECT_EQ(fields_.GetScrollBarMode(SB_VERT), 8);
  EXPECT_FALSE(fields_.GetStyle() & WS_BORDER);
}

TEST_F(ModDefGridTest, AnEmptyFieldKeyHidesTheGrid) {
  ASSERT_EQ(fields_.CreateCells(&dialog_), S_OK);
  EXPECT_TRUE(fields_.IsWindowVisible());
  // Keys are counted from 0 while grid rows are counted from 1, so 1 is the last of the two keys
  // and 2 already lies beyond them.
  EXPECT_EQ(fields_.SelectFieldKey(1), S_OK);
  host::Runtime().log.Clear();
  // With a real key selected, filling the cell asks for the choices exactly once; this is the
  // contrast to the empty key below.
  EXPECT_EQ(fields_.FillValueCell(2), S_OK);
  EXPECT_EQ(HostCalls("ITypeDefinition.GetFieldChoices"), 1u);
  EXPECT_EQ(fields_.SelectFieldKey(2), S_OK) << "beyond the list: the empty key";
  EXPECT_EQ(fields_.FillValueCell(2), S_OK);
  EXPECT_FALSE(fields_.IsWindowVisible());
  // The call succeeds without writing, so S_OK alone does not prove a write. That Config still
  // reads 0 does.
  EXPECT_EQ(fields_.SetFieldChoice(CComBSTR(u"Config"), 3), S_OK) << "nothing is written under the empty key";
  EXPECT_EQ(FieldChoice(u"Config"), 0);
}

TEST_F(ModDefGridTest, FieldListsItCannotShow) {
  FieldListTypeDefinition typeDefinition;
  // The dialog holds a plain pointer to a local object. It is set back to null further down,
  // before the object goes out of scope.
  dialog_.typeDefinition = &typeDefinition;
  EXPECT_EQ(fields_.CreateCells(&dialog_), S_OK) << "an empty list";
  EXPECT_EQ(Fields().rows(), 0u);

  // VT_I4 has the value 3, the number the trace reports. The grid rejects the element type with
  // its own E_FAIL.
  typeDefinition.nameType = VT_I4;
  typeDefinition.count = 2;
  EXPECT_EQ(fields_.CreateCells(&dialog_), E_FAIL);
  EXPECT_TRUE(trace_->Has(u"ERROR: Invalid datatype: 3 "));

  FailNext("ITypeDefinition", "get_Fields", E_ACCESSDENIED);
  // Without a substitute the dialog's own type definition is asked again, and it is there that the
  // armed failure strikes. Its code comes back unchanged, and the trace shows it in hexadecimal,
  // 80070005 for E_ACCESSDENIED.
  dialog_.typeDefinition = nullptr;
  EXPECT_EQ(fields_.CreateCells(&dialog_), E_ACCESSDENIED);
  EXPECT_TRUE(trace_->Has(u"ERROR: calling get_Fields: 80070005 "));
}

}  // namespace
}  // namespace controls_test
