// The drive definition dialog's explanation of why its definition cannot be changed, the controller mode it
// reads, and the default tags it writes into the module data grid, through the probe family dialog.
#include <functional>

#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

using ExplanationTest = ProbeDialogTest;

// Each row holds the family the probe opens with, a change to the opened dialog and its
// surroundings, and the text expected. setUp runs after OpenProbe, so what it sets replaces what
// opening left behind.
struct ExplanationCase {
  const char* name;
  ProbeFamily family;
  std::function<void(CProbeDriveModDefDlg&, host::panels::CPropertiesSession&, RecordingDriveModule&)> setUp;
  std::u16string text;  // empty: the explanation is hidden
};

// Each row makes its own condition true and every condition of the rows above it false.
TEST_F(ExplanationTest, TheFirstConditionThatHoldsChoosesTheText) {
  using Dialog = CProbeDriveModDefDlg;
  using HostSession = host::panels::CPropertiesSession;
  // The rows stand in order of rank, highest first. A new condition belongs at the place where
  // UpdateExplanation tests it, and the rows below it must then make it false.
  const ExplanationCase cases[] = {
      {"safety-locked, whatever else holds", {},
       [](Dialog& d, HostSession& s, RecordingDriveModule&) {
         // The other three settings each lead to a different text in a later row: mode 4 to 105,
         // redundancy to 108 and an invalid revision to 150. Getting 110 here shows that the
         // safety lock outranks them.
         d.m_bIsSafetyLocked = 1;
         s.SetTessarMode(4);
         s.SetRedundancyState(1);
         d.m_bIsValidRevision = 0;
       },
       u"Text 110"},
      {"mode 4", {}, [](Dialog& d, HostSession& s, RecordingDriveModule&) { s.SetTessarMode(4); d.m_lConfigID = 0x1000074; },
       u"Text 105"},
      {"safety card configuration online", {},
       [](Dialog& d, HostSession& s, RecordingDriveModule&) {
         // Configuration 0x1000075 gives a text of its own in mode 1. A later row uses the same id
         // without setting a mode and expects the explanation to be hidden.
         s.SetTessarMode(1);
         d.m_lConfigID = 0x1000075;
       },
       u"Text 8291"},
      {"mode 8", {}, [](Dialog&, HostSession& s, RecordingDriveModule&) { s.SetTessarMode(8); }, u"Text 107"},
      {"online, module not new", {},
       [](Dialog& d, HostSession& s, RecordingDriveModule&) {
         // Mode 2 alone is not enough for Text 106. This row adds an existing module; the next two
         // keep the module new and reach the same text through the controller revision and the
         // drive.
         s.SetTessarMode(2);
         d.m_bIsNewModule = 0;
       },
       u"Text 106"},
      {"online, new module, old controller", {},
       [this](Dialog&, HostSession& s, RecordingDriveModule&) {
         // Revision 16 counts as old, while the 31 that the loop puts back does not.
         s.SetTessarMode(2);
         project_->controller.majorRevision = 16;
       },
       u"Text 106"},
      {"online, new module, drive online", {},
       [](Dialog&, HostSession& s, RecordingDriveModule& m) {
         s.SetTessarMode(2);
         m.Answer("GetModuleAttributeFlag(1, 101, 0, 0)", S_OK, {1});
       },
       u"Text 106"},
      {"redundant, new module online", {},
       [](Dialog&, HostSession& s, RecordingDriveModule&) {
         // The module is new, the controller is at revision 31 and the drive's flag is 0, so none
         // of the three ways to Text 106 applies and redundancy chooses the text.
         s.SetTessarMode(2);
         s.SetRedundancyState(1);
       },
       u"Text 108"},
      {"dirty with a hint, module not new", {},
       [](Dialog& d, HostSession& s, RecordingDriveModule&) {
         d.m_bIsNewModule = 0;
         s.SetProfileDirty(nullptr);
         s.SetDirtyHint(2);
       },
       u"Text 109"},
      {"revision invalid, empty revision list", {},
       [](Dialog& d, HostSession& s, RecordingDriveModule&) {
         // A dirty profile with hint 1 on a new module does not lead to Text 109, so the check
         // goes on to the invalid revision.
         s.SetProfileDirty(nullptr);
         s.SetDirtyHint(1);
         d.m_bIsValidRevision = 0;
       },
       u"Text 150"},
      {"revision invalid, empty revision list, multi-drive", {.multiDrive = 1},
       [](Dialog& d, HostSession&, RecordingDriveModule&) { d.m_bIsValidRevision = 0; }, u"Text 188"},
      {"revision invalid, listed revisions", {},
       [](Dialog& d, HostSession&, RecordingDriveModule&) {
         // One entry in list box 1027 turns Text 150 into 102. For a multi-drive family an empty
         // list gives 188 and a missing list box gives 187.
         d.m_bIsValidRevision = 0;
         ::SendMessageW(::GetDlgItem(d.m_hWnd, 1027), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"3.1"));
       },
       u"Text 102"},
      {"revision invalid, no revision list, multi-drive", {.multiDrive = 1, .omittedControls = {1027}},
       [](Dialog& d, HostSession&, RecordingDriveModule&) { d.m_bIsValidRevision = 0; }, u"Text 187"},
      {"configuration code invalid", {},
       [](Dialog& d, HostSession&, RecordingDriveModule&) { d.m_bIsValidConfigCode = 0; }, u"Text 103"},
      {"no communication port", {},
       [](Dialog& d, HostSession&, RecordingDriveModule&) { d.m_nCommModuleSchemaInstance = 0; }, u"Text 188"},
      {"safety card configuration offline, nothing else", {},
       [](Dialog& d, HostSession&, RecordingDriveModule&) {
         // The invalid revision, the invalid code and the missing port each have a text in the
         // rows above. With this configuration id and the mode left as opened, none of them is
         // shown.
         d.m_lConfigID = 0x1000075;
         d.m_bIsValidRevision = 0;
         d.m_bIsValidConfigCode = 0;
         d.m_nCommModuleSchemaInstance = 0;
       },
       u""},
      {"the major revision choice offers revisions, none of them the drive's", {},
       [](Dialog& d, HostSession&, RecordingDriveModule&) {
         // The combo box has an entry but its selection is cleared with -1, which is what leads to
         // Text 8294. The last row leaves the box as opened and gets no text.
         HWND major = ::GetDlgItem(d.m_hWnd, 202);
         ::SendMessageW(major, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"7"));
         ::SendMessageW(major, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
       },
       u"Text 8294"},
      {"nothing stands in the way", {}, [](Dialog&, HostSession&, RecordingDriveModule&) {}, u""},
  };
  for (const ExplanationCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenProbe(c.family));
    c.setUp(*dialog_, Session(), model_);
    // TRUE means that the conditions could be read, not that a text was found, so the rows with an
    // empty text expect it too.
    EXPECT_EQ(dialog_->UpdateExplanation(), TRUE);
    EXPECT_EQ(Explanation(), c.text);
    if (c.text.empty()) { EXPECT_EQ(StateOf(213), "hidden"); }
    EXPECT_EQ(dialog_->m_bErrorState, 0);
    // The dialog goes before the session it was opened with. The session is then replaced, so the
    // mode, redundancy and dirty state of one row cannot reach the next.
    dialog_.reset();
    // These two lines undo the rows that set revision 16 and flag 1. Left in place, either would
    // give the redundant row Text 106 instead of 108.
    project_->controller.majorRevision = 31;
    model_.Answer("GetModuleAttributeFlag(1, 101, 0, 0)", S_OK, {0});
    session_->Release();
    session_ = host::panels::CPropertiesSession::Create("Drive1", ModuleUnknown(), hostWindow_, 1033);
  }
}

// A failed host read sets the error state and names the method in control 260. A refused safety
// interface also makes the update answer FALSE, but leaves the error state at 0.
TEST_F(ExplanationTest, AFailedReadOfTheHostIsExplainedAndAMissingSafetyInterfaceIsNot) {
  struct Failure {
    const char* iface;
    const char* method;
    const char16_t* trace;
  };
  const Failure failures[] = {
      {"IPVTessarProperties", "GetTessarMode", u"ERROR: Call to GetTessarMode(): 80004005"},
      {"IPVTessarProperties", "GetRedundancyState", u"ERROR: Call to GetRedundancyState(): 80004005"},
      {"IPVModDefParent", "GetProfileDirtyState", u"ERROR: Call to GetProfileDirtyState(): 80004005"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.method);
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    // Clearing after the dialog has opened drops the fault of the previous pass, so that just the
    // call named in this row fails.
    host::Runtime().faults.Clear();
    Answer(failure.iface, failure.method, E_FAIL);
    EXPECT_EQ(dialog_->UpdateExplanation(), FALSE);
    EXPECT_EQ(dialog_->m_bErrorState, 1);
    EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::UpdateExplanation()");
    EXPECT_TRUE(Traced(failure.trace));
    dialog_.reset();
  }

  host::Runtime().faults.Clear();
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  host::Runtime().faults.Refuse("Drive1", IID_IControllerSafetyInfo);
  EXPECT_EQ(dialog_->UpdateExplanation(), FALSE);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
  int first = 0, second = 0;
  EXPECT_EQ(dialog_->GetControllerSafetyInfo(&first, &second), FALSE);
}

TEST_F(ExplanationTest, ModesOneToSixAreOnline) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  // Modes 0 and 7 lie directly outside the online range, so both of its edges are checked.
  for (LONG mode = 0; mode <= 9; ++mode) {
    Session().SetTessarMode(mode);
    // The start value 2 is neither TRUE nor FALSE, so a call that leaves the output unwritten
    // fails the comparison.
    BOOL online = 2;
    EXPECT_EQ(dialog_->IsControllerOnline(&online), TRUE);
    EXPECT_EQ(online, mode >= 1 && mode <= 6 ? TRUE : FALSE) << "mode " << mode;
  }
  EXPECT_EQ(dialog_->m_bErrorState, 0);

  host::Runtime().faults.Refuse(Session().Describe(), IID_IPVTessarProperties);
  // Starting from TRUE proves that a failed read writes FALSE: a caller who looks at the output
  // alone sees an offline controller.
  BOOL online = TRUE;
  EXPECT_EQ(dialog_->IsControllerOnline(&online), FALSE);
  EXPECT_EQ(online, FALSE);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::IsControllerOnline()");
}

TEST_F(ExplanationTest, ANewModuleMayChangeItsDefinitionWhateverTheDirectorSays) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  // Redundancy state 1 refuses the change for an existing module and state 0 allows it; for a new
  // module even state 1 does not matter.
  Session().SetRedundancyState(1);
  EXPECT_EQ(dialog_->CanChangeModuleDefinition(), TRUE);
  dialog_->m_bIsNewModule = 0;
  EXPECT_EQ(dialog_->CanChangeModuleDefinition(), FALSE);
  Session().SetRedundancyState(0);
  EXPECT_EQ(dialog_->CanChangeModuleDefinition(), TRUE);
}

// ---- default tags --------------------------------------------------------------------------------------------

class DefaultTagsTest : public ProbeDialogTest {
 protected:
  // Tags 100 to 103 fill m_csDefaultTag in that order, so tag 102, "Logic Status", ends up at
  // index 2.
  void AnswerTags() {
    model_.Answer("GetPredefinedTag(100)", S_OK, {}, u"Logic Command");
    model_.Answer("GetPredefinedTag(101)", S_OK, {}, u"Reference");
    model_.Answer("GetPredefinedTag(102)", S_OK, {}, u"Logic Status");
    model_.Answer("GetPredefinedTag(103)", S_OK, {}, u"Feedback");
  }
  // FromHandlePermanent finds just the object already attached to the window, never a temporary
  // wrapper, so the cast sees the real grid class. The dialog must be open and must have control
  // 221.
  CGXGridWnd& GridObject() const {
    return *dynamic_cast<CGXGridWnd*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog_->m_hWnd, 221)));
  }
};

TEST_F(DefaultTagsTest, TheFourTagsGoIntoTheirCellsInEitherLayout) {
  struct Layout {
    BOOL fourRows;
    ROWCOL secondRow;
  };
  // With four rows each tag covers two rows, so the second tag of a column starts at row 3 instead
  // of row 2.
  for (const Layout layout : {Layout{0, 2}, Layout{1, 3}}) {
    SCOPED_TRACE(layout.fourRows ? "four rows" : "two rows");
    ASSERT_NO_FATAL_FAILURE(OpenProbe({.fourRowTagLayout = layout.fourRows}));
    AnswerTags();
    ASSERT_EQ(dialog_->UpdateDefaultTags(), TRUE);
    // The second call checks that the update can be repeated on cells that are already filled,
    // read-only and perhaps covered.
    ASSERT_EQ(dialog_->UpdateDefaultTags(), TRUE);
    // The pairs are row and column in tag order: command and reference go into column 2, status
    // and feedback into column 1.
    const std::pair<ROWCOL, ROWCOL> cells[] = {{1, 2}, {layout.secondRow, 2}, {1, 1}, {layout.secondRow, 1}};
    const std::u16string texts[] = {u"Logic Command", u"Reference", u"Logic Status", u"Feedback"};
    for (size_t i = 0; i < 4; ++i) {
      const kpl::test::CellView cell = Grid().cell(cells[i].first, cells[i].second);
      EXPECT_EQ(cell.value, texts[i]);
      EXPECT_TRUE(cell.enabled);
      EXPECT_TRUE(cell.readOnly);
      EXPECT_EQ(cell.interior, kGridButtonFace);
      EXPECT_EQ(dialog_->m_csDefaultTag[i], texts[i].c_str());
      EXPECT_EQ(cell.covered, layout.fourRows != 0);
      if (layout.fourRows) {
        // The range reads top, left, bottom, right. For "Reference" in the four-row layout it is
        // 3, 2, 4, 2.
        EXPECT_EQ(cell.coveredRange, (std::array<ROWCOL, 4>{cells[i].first, cells[i].second, cells[i].first + 1,
                                                            cells[i].second}));
      }
    }
    EXPECT_EQ(dialog_->m_bTagCellsCovered, layout.fourRows);
    EXPECT_TRUE(GridObject().GetParam()->IsLockReadOnly());
    dialog_.reset();
  }
}

TEST_F(DefaultTagsTest, AFennickDriveHasNoTagsAndAFailedTagIsExplained) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  AnswerTags();
  // The model could answer all four tags at this point, so the empty cell comes from the flag
  // alone, and the update still counts as a success.
  dialog_->m_bIsFennick = 1;
  EXPECT_EQ(dialog_->UpdateDefaultTags(), TRUE);
  EXPECT_TRUE(model_.CallsOf("GetPredefinedTag").empty());
  EXPECT_EQ(Grid().cell(1, 2).value, u"");

  dialog_->m_bIsFennick = 0;
  // Tag 100 still succeeds and tag 101 fails. The first cell keeps its text, as nothing is rolled
  // back, and the grid is left locked on this path as well.
  model_.Answer("GetPredefinedTag(101)", E_FAIL);
  EXPECT_EQ(dialog_->UpdateDefaultTags(), FALSE);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::UpdateDefaultTags()");
  EXPECT_TRUE(Traced(u"ERROR: Failed call to GetPredefinedTag(101): 80004005"));
  EXPECT_EQ(Grid().cell(1, 2).value, u"Logic Command");
  EXPECT_TRUE(GridObject().GetParam()->IsLockReadOnly());
}

}  // namespace
}  // namespace quenmoor_test
