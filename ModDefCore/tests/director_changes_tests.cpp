// The director's record of changes: the caption's "*", the confirmation question, applying the changes to the
// host module, and reverting the edited definition.
#include <functional>

#include "director_fixture.h"

namespace moddef_test {
namespace {

using kpl::test::Session;
using ChangesTest = DirectorTest;

// The caption mark and the two change flags are checked side by side. Marking needs tracking to be
// on, adds one "*" however often it is repeated, and sets the flags named by its arguments.
TEST_F(ChangesTest, ChangesAreRecordedAndMarkedOnlyWhileTrackingIsOn) {
  struct Case {
    const char* name;
    const char16_t* caption;
    bool tracking;
    // The arguments of successive MarkChanged calls, the property change first and the definition
    // change second.
    std::vector<std::pair<BOOL, BOOL>> marks;
    bool clear;
    const char16_t* captionAfter;
    bool other, definition;
  };
  // A call that names no change still marks the caption, although both flags stay off and the
  // dialog is not dirty. Clearing removes at most one "*", so "Def**" becomes "Def*", and a
  // caption that is empty or unmarked stays as it is.
  const std::vector<Case> cases = {
      {"tracking off", u"Def", false, {{TRUE, FALSE}}, false, u"Def", false, false},
      {"property change twice", u"Def", true, {{TRUE, FALSE}, {TRUE, FALSE}}, false, u"Def*", true, false},
      {"definition change", u"Def", true, {{FALSE, TRUE}}, false, u"Def*", false, true},
      {"no change named", u"Def", true, {{FALSE, FALSE}}, false, u"Def*", false, false},
      {"both, then cleared", u"Def", true, {{TRUE, TRUE}}, true, u"Def", false, false},
      {"cleared with two marks", u"Def**", true, {}, true, u"Def*", false, false},
      {"cleared, empty caption", u"", true, {}, true, u"", false, false},
      {"cleared, no mark", u"Def", true, {}, true, u"Def", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDefinitionDialog dialog;
    ASSERT_TRUE(dialog.Open(c.caption));
    // Opening the dialog may log something of its own; the check for an empty log is meant for
    // marking and clearing alone.
    kpl::test::clearKplLog();
    if (c.tracking) dialog.EnableDirtyTracking();
    for (auto [other, definition] : c.marks) dialog.MarkChanged(other, definition);
    if (c.clear) dialog.ClearDirty();
    EXPECT_EQ(dialog.Caption(), CString(c.captionAfter));
    EXPECT_EQ(dialog.HasOtherChanges(), c.other);
    EXPECT_EQ(dialog.HasModuleDefinitionChanges(), c.definition);
    EXPECT_EQ(dialog.IsDirty(), c.other || c.definition ? TRUE : FALSE);
    EXPECT_TRUE(TraceMessages().empty());
    dialog.DestroyWindow();
  }
}

// The changes are made while tracking is on, and tracking is switched off afterwards. This is how
// the dialog comes to be dirty without tracking when it is cleared.
TEST_F(ChangesTest, ClearingWithoutTrackingIsLoggedAndStillClears) {
  TestDefinitionDialog dialog;
  ASSERT_TRUE(dialog.Open());
  dialog.EnableDirtyTracking();
  dialog.MarkChanged(TRUE, TRUE);
  dialog.DisableDirtyTracking();
  kpl::test::clearKplLog();
  dialog.ClearDirty();
  EXPECT_FALSE(dialog.IsDirty());
  EXPECT_EQ(dialog.Caption(), CString(u"Def"));
  EXPECT_EQ(TraceMessages(),
            std::vector<std::u16string>{u"ClearDirty() should only be called when dirty tracking is enabled"});
  dialog.DestroyWindow();
}

constexpr UINT kPrompt = 2;  // "Changing the module definition may delete data ..."

// The results told apart here are 1 when no definition change is pending, 0 when the question
// cannot be put, 4 for Yes and 2 for No. The test after this one covers 3.
TEST_F(ChangesTest, OnlyAPendingDefinitionIsConfirmed) {
  struct Case {
    const char* name;
    bool definition;
    bool noStringServer;
    UINT prompt;
    int answer;  // 0: the driver must not see a box
    int result;
    const char16_t* logged;
  };
  const std::vector<Case> cases = {
      {"properties only", false, false, kPrompt, 0, 1, nullptr},
      {"no string server", true, true, kPrompt, 0, 0, u"Error: Invalid pointer to the string server"},
      {"empty prompt", true, false, 999, 0, 0, u"Error reading prompt message from string server"},
      {"Yes", true, false, kPrompt, IDYES, 4, nullptr},
      {"No", true, false, kPrompt, IDNO, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Armed before the dialog is built and initialised, so the string server cannot already have
    // been created when the failure is due.
    if (c.noStringServer) kpl::test::failNextCreate(CLSID_ModuleDefinitionStrings, REGDB_E_CLASSNOTREG);
    TestDefinitionDialog dialog;
    InitDialog(dialog);
    ASSERT_TRUE(dialog.Open());
    dialog.EnableDirtyTracking();
    // A property change is pending in each row, so the definition flag alone decides whether the
    // question appears.
    dialog.MarkChanged(TRUE, c.definition);
    kpl::test::clearKplLog();
    int boxes = 0;
    // The handler refers to locals of this pass, so each pass installs its own before it asks for
    // confirmation. It also counts boxes in the rows that expect none, where one box would break
    // the comparison with 0.
    kpl::test::driver().install([&](Session& box) {
      ++boxes;
      EXPECT_EQ(box.info().text,
                u"Changing the module definition may delete data of this module. Do you want to apply the changes?");
      EXPECT_EQ(box.info().style, 0x34u);
      EXPECT_EQ(box.info().owner, dialog.m_hWnd);
      box.answer(c.answer);
    });
    EXPECT_EQ(dialog.ConfirmChanges(c.prompt), c.result);
    EXPECT_EQ(boxes, c.answer != 0 ? 1 : 0);
    // The total and the count of the expected text belong together: they show that the message was
    // logged and that nothing else was.
    EXPECT_EQ(TraceMessages().size(), c.logged != nullptr ? 1u : 0u);
    if (c.logged != nullptr) {
      EXPECT_EQ(TraceCount(c.logged), 1u);
    }
    // The count of open modal boxes must be back at zero on each path, including those that give
    // up before showing a box.
    EXPECT_EQ(dialog.LockManager().ModalCount(), 0);
    dialog.DestroyWindow();
  }
}

// The handler does not answer the box. It reverts the definition while the question is open, and
// that alone has to end the question, with a result of its own instead of Yes or No.
TEST_F(ChangesTest, AQuestionClosedByARevertAnswersThree) {
  TestDefinitionDialog dialog;
  InitDialog(dialog);
  ASSERT_TRUE(dialog.Open());
  dialog.EnableDirtyTracking();
  dialog.MarkChanged(FALSE, TRUE);
  kpl::test::driver().install([&](Session&) { EXPECT_EQ(dialog.RevertTypeDefinition(), S_OK); });
  EXPECT_EQ(dialog.ConfirmChanges(kPrompt), 3);
  // The revert fetched a fresh copy from the host (its address may be the released one's, reused).
  EXPECT_EQ(host::Runtime().log.Count("IModule.GetEditableTypeDefinition"), 1u) << "a fresh copy";
  // The revert refreshes the controls once and clears both the change flags and the caption mark,
  // so nothing is left to confirm.
  EXPECT_EQ(dialog.calls, std::vector<std::string>{"UpdateControls"});
  EXPECT_FALSE(dialog.IsDirty());
  EXPECT_EQ(dialog.Caption(), CString(u"Def"));
  EXPECT_FALSE(dialog.LockManager().IsClosedByRevert()) << "cleared once the question has ended";
  dialog.DestroyWindow();
}

// A revert has two steps that can fail, fetching a fresh definition and updating the controls.
// Each failure returns its own code and leaves the flags and the "*" in place, because the user's
// changes have not been replaced on screen.
TEST_F(ChangesTest, ARevertThatCannotRefreshKeepsTheChanges) {
  TestDefinitionDialog dialog;
  InitDialog(dialog);
  ASSERT_TRUE(dialog.Open());
  dialog.EnableDirtyTracking();
  dialog.MarkChanged(FALSE, TRUE);
  FailNext("IModule", "GetEditableTypeDefinition", E_ACCESSDENIED);
  EXPECT_EQ(dialog.RevertTypeDefinition(), E_ACCESSDENIED);
  EXPECT_EQ(TraceCount(u"Error: Invalid pointer to the ITypeDefinition interface"), 1u);
  // The host's refusal applied to one call, so the second revert gets its definition and fails at
  // the next step instead.
  dialog.updateControlsResult = E_UNEXPECTED;
  EXPECT_EQ(dialog.RevertTypeDefinition(), E_UNEXPECTED);
  EXPECT_EQ(TraceCount(u"Error update controls on the Module Definition dialog"), 1u);
  EXPECT_TRUE(dialog.IsDirty());
  EXPECT_EQ(dialog.Caption(), CString(u"Def*"));
  dialog.DestroyWindow();
}

// Each row checks the calls that reach the module, their order, and what is left behind in the
// module, the cache and the flags.
TEST_F(ChangesTest, PropertiesAreAppliedBeforeTheDefinitionAndAFailureStopsThere) {
  struct Case {
    const char* name;
    bool other, definition;
    // The IModule method made to refuse its next call; null lets everything succeed.
    const char* failing;
    HRESULT result;
    std::vector<std::string> calls;
    BOOL redefined;
    const char16_t* logged;
  };
  const std::vector<Case> cases = {
      {"nothing pending", false, false, nullptr, S_OK, {}, FALSE, nullptr},
      {"properties only", true, false, nullptr, S_OK, {"IModule.put_KeyingID"}, FALSE, nullptr},
      {"both", true, true, nullptr, S_OK, {"IModule.put_KeyingID", "IModule.SetEditedTypeDefinition"}, TRUE, nullptr},
      {"property apply fails", true, true, "put_KeyingID", E_ACCESSDENIED, {"IModule.put_KeyingID"}, FALSE,
       u"Error applying changes that are not Module Definition changes"},
      {"hand-back fails", false, true, "SetEditedTypeDefinition", E_ACCESSDENIED,
       {"IModule.SetEditedTypeDefinition"}, FALSE, u"Error applying Module Definition changes"},
      // The keying written before a refused definition is put back, so that the refused OK changes nothing.
      {"hand-back fails after the keying", true, true, "SetEditedTypeDefinition", E_ACCESSDENIED,
       {"IModule.put_KeyingID", "IModule.SetEditedTypeDefinition", "IModule.put_KeyingID"}, FALSE,
       u"Error applying Module Definition changes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults live in the shared host runtime and not in the dialog, so they are cleared before
    // each row.
    host::Runtime().faults.Clear();
    TestDefinitionDialog dialog;
    InitDialog(dialog);
    dialog.EnableDirtyTracking();
    LONG keyingAtStart = 0;
    ASSERT_EQ(dialog.GetModule()->get_KeyingID(&keyingAtStart), S_OK);
    // The choice has to differ from the module's own value to be a real change: 1 leads to 2, and
    // anything else leads to 1.
    const LONG keyingChosen = keyingAtStart == 1 ? 2 : 1;
    // A pending property has two halves, the value in the cache and the flag on the director, and
    // both have to be set up.
    if (c.other) {
      ASSERT_EQ(dialog.GetIModulePropertyCache()->put_KeyingID(keyingChosen), S_OK);
      dialog.MarkChanged(TRUE, FALSE);
    }
    if (c.definition) dialog.MarkChanged(FALSE, TRUE);
    // Armed after the setup, which reads the module, and before the log is cleared, so both the
    // fault and the log belong to ApplyChanges.
    if (c.failing != nullptr) FailNext("IModule", c.failing, E_ACCESSDENIED);
    host::Runtime().log.Clear();
    EXPECT_EQ(dialog.ApplyChanges(), c.result);
    std::vector<std::string> calls;
    // The filter keeps the two calls that write and preserves their order; reads made in between
    // do not matter here.
    for (const std::string& name : host::Runtime().log.Names())
      if (name == "IModule.put_KeyingID" || name == "IModule.SetEditedTypeDefinition") calls.push_back(name);
    EXPECT_EQ(calls, c.calls);
    // The state is 1 in each row, even where applying fails or has nothing to do, so it does not
    // tell success from failure. The returned result does.
    EXPECT_EQ(dialog.ApplyState(), 1);
    EXPECT_EQ(dialog.IsModuleRedefined(), c.redefined);
    EXPECT_EQ(dialog.IsDirty(), c.other || c.definition ? TRUE : FALSE) << "applying keeps the flags";
    if (c.logged != nullptr) {
      EXPECT_EQ(TraceCount(c.logged), 1u);
    }
    // What the module holds afterwards: the keying chosen only where everything was applied.
    LONG held = 0, pending = 0;
    ASSERT_EQ(dialog.GetModule()->get_KeyingID(&held), S_OK);
    // Suppose the module starts at 1 and 2 is chosen. It ends at 2 when both steps succeed, but
    // when the definition is refused 2 is written and then 1 again, so it ends at 1.
    EXPECT_EQ(held, c.other && c.result == S_OK ? keyingChosen : keyingAtStart) << "the module's keying";
    ASSERT_EQ(dialog.GetIModulePropertyCache()->get_KeyingID(&pending), S_OK);
    if (c.other && c.result != S_OK) EXPECT_EQ(pending, keyingChosen) << "the choice stays pending for the next OK";
  }
}

// A choice taken back is no change: a property pending at the module's own value, or a definition that chooses
// what the module's chooses, is dropped at settling; a value that differs, a change the family dialog still has
// pending, or a definition that cannot be read back stays.
TEST_F(ChangesTest, SettlingDropsWhatHoldsTheModulesOwnValues) {
  struct Case {
    const char* name;
    // Receives the module's own values, read just before, so that a row can choose relative to
    // them without knowing what the host holds.
    std::function<void(TestDefinitionDialog&, LONG keying, LONG minor, LONG config)> choose;
    // Passed to SettleChanges to say that a property change is pending outside this director's own
    // cache.
    BOOL otherPending;
    const char* failing;  // an IModule method that fails while settling
    bool other, definition;
  };
  const std::vector<Case> cases = {
      {"keying away and back",
       [](TestDefinitionDialog& d, LONG keying, LONG, LONG) {
         // Writing a different value first leaves a real change in the cache. Settling has to
         // judge by the final value and not by whether anything was written.
         d.GetIModulePropertyCache()->put_KeyingID(keying + 1);
         d.GetIModulePropertyCache()->put_KeyingID(keying);
         d.MarkChanged(TRUE, FALSE);
       },
       FALSE, nullptr, false, false},
      {"another keying",
       [](TestDefinitionDialog& d, LONG keying, LONG, LONG) {
         d.GetIModulePropertyCache()->put_KeyingID(keying + 1);
         d.MarkChanged(TRUE, FALSE);
       },
       FALSE, nullptr, true, false},
      {"minor revision back, the family dialog with a change of its own",
       [](TestDefinitionDialog& d, LONG, LONG minor, LONG) {
         // The cached value equals the module's and is dropped, yet the property flag must stay
         // because of the other dialog's change.
         d.GetIModulePropertyCache()->put_MinorRevision(minor);
         d.MarkChanged(TRUE, FALSE);
       },
       TRUE, nullptr, true, false},
      {"configuration away and back",
       [](TestDefinitionDialog& d, LONG, LONG, LONG config) {
         d.GetTypeDefinition()->put_ConfigID(config + 3);
         d.GetTypeDefinition()->put_ConfigID(config);
         d.MarkChanged(FALSE, TRUE);
       },
       FALSE, nullptr, false, false},
      {"another configuration",
       [](TestDefinitionDialog& d, LONG, LONG, LONG config) {
         d.GetTypeDefinition()->put_ConfigID(config + 3);
         d.MarkChanged(FALSE, TRUE);
       },
       FALSE, nullptr, false, true},
      {"the module's definition cannot be read",
       [](TestDefinitionDialog& d, LONG, LONG, LONG) { d.MarkChanged(FALSE, TRUE); }, FALSE,
       "get_TypeDefinitionInterface", false, true},
      {"the module's keying cannot be read",
       [](TestDefinitionDialog& d, LONG keying, LONG, LONG) {
         // The pending value equals the module's, but with the read failing that cannot be
         // established, so it is kept as a change.
         d.GetIModulePropertyCache()->put_KeyingID(keying);
         d.MarkChanged(TRUE, FALSE);
       },
       FALSE, "get_KeyingID", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Runtime().faults.Clear();
    TestDefinitionDialog dialog;
    InitDialog(dialog);
    ASSERT_TRUE(dialog.Open());
    dialog.EnableDirtyTracking();
    LONG keying = 0, minor = 0, config = 0;
    ASSERT_EQ(dialog.GetModule()->get_KeyingID(&keying), S_OK);
    ASSERT_EQ(dialog.GetModule()->get_MinorRevision(&minor), S_OK);
    ASSERT_EQ(dialog.GetTypeDefinition()->get_ConfigID(&config), S_OK);
    c.choose(dialog, keying, minor, config);
    // Armed after the reads and the choice above, so that they cannot use up the failure intended
    // for settling.
    if (c.failing != nullptr) FailNext("IModule", c.failing, E_ACCESSDENIED);
    dialog.SettleChanges(c.otherPending);
    EXPECT_EQ(dialog.HasOtherChanges(), c.other);
    EXPECT_EQ(dialog.HasModuleDefinitionChanges(), c.definition);
    // The cache and the flag can differ. In the row with the family dialog the flag stays on while
    // the cache is empty, so the cache is expected to hold something only when the change is this
    // dialog's own.
    EXPECT_EQ(dialog.GetIModulePropertyCache()->CachedChangesExist(), c.other && !c.otherPending ? TRUE : FALSE);
    dialog.DestroyWindow();
  }
}

TEST_F(ChangesTest, MessageBoxesAreOwnedByTheDialogAndCarryTheProductCaption) {
  TestDefinitionDialog dialog;
  InitDialog(dialog);
  ASSERT_TRUE(dialog.Open());
  std::vector<UINT> styles;
  kpl::test::driver().install([&](Session& box) {
    EXPECT_EQ(box.info().caption, u"Marrowgate Tessar Designer");
    EXPECT_EQ(box.info().owner, dialog.m_hWnd);
    styles.push_back(box.info().style);
    box.answer(IDOK);
  });
  EXPECT_EQ(dialog.MessageDlg(u"Note", MB_OKCANCEL, 0x30001, nullptr), IDOK);
  EXPECT_EQ(dialog.ErrorDlg(u"Failed", nullptr, 0x30000), S_OK);
  // MB_OKCANCEL is 1, so 0x4001 shows that MessageDlg adds to the caller's style. The list is
  // compared before the next call, whose box could add another entry.
  EXPECT_EQ(styles, (std::vector<UINT>{0x4001, 0x40}));
  // The handler answers IDOK here too, but the caller gets -1 and the log gets an error, so an
  // unexpected result is not passed on as a valid choice.
  EXPECT_EQ(dialog.MessageDlg(u"Note", 0x26, 0, nullptr), -1);
  EXPECT_EQ(TraceCount(u"Error: Invalid result value returned from message dialog"), 1u);
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace moddef_test
