// OK and Cancel of the drive definition dialog through the probe family dialog: the question that lists the
// pending changes, the copy of the cache tree with its dirty kinds, the failures that keep the dialog open, and
// the cancel that throws the cache tree away.
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// Runs OK and Cancel and judges them by the commands sent to the drive model, the questions logged
// by the host, the commit switches and whether the dialog has ended. OpenForOK() must come first
// in each test, as it sets the answers and clears the records.
class OKTest : public ProbeDialogTest {
 protected:
  // A drive at 3.1 with configuration 0 in both trees, and a drive model that carries out every command.
  void OpenForOK() {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    dialog_->m_nCachedSchemaInstance = 40;
    dialog_->m_nMajorRevision = 3;
    // Tree 1 is the working tree and tree 3 the cache tree. Equal answers for both mean that OK
    // finds no difference until a test makes one.
    for (int tree : {1, 3}) {
      model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 108, 0)", S_OK, {3});
      model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 109, 0)", S_OK, {1});
      model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 107, 0)", S_OK, {0});
    }
    model_.Answer("DoCommand", S_OK, {0});
    // These commands are answered by their full text as well, because tests make exactly these
    // fail. Opening again sets them back to success for the next case.
    for (const char* command : {"DoCommand(1, 105, 0, 0)", "DoCommand(1, 139, 0, 0)", "DoCommand(1, 159, 0, 0)"})
      model_.Answer(command, S_OK, {0});
    model_.Answer("SetAllowCompositeModuleCommit", S_OK);
    // Tracking starts only once the dialog is set up, and the records are cleared afterwards, so a
    // test begins with a clean dialog and sees only its own calls.
    dialog_->EnableDirtyTracking();
    model_.ClearCalls();
    host::Runtime().log.Clear();
  }
  void AnswerQuestion(LONG button) { Answer("IPVModDefParent", "MessageBox", S_OK, {std::to_string(button)}); }
  // The questions asked through the host, as their texts.
  static std::vector<std::string> Questions() {
    std::vector<std::string> questions;
    for (const std::string& step : host::panels::LoggedSteps("call", "session Drive1", false))
      if (step.rfind("IPVModDefParent.MessageBox(", 0) == 0) {
        const size_t open = step.find('"'), close = step.rfind('"');
        questions.push_back(step.substr(open + 1, close - open - 1));
      }
    return questions;
  }
  // Returns the commands in the order they were sent, without their results. Tests compare the
  // whole list, so an extra or misplaced command fails too.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& call : model_.CallsOf("DoCommand")) commands.push_back(call.substr(0, call.find(" ->")));
    return commands;
  }
  std::vector<std::string> CommitSwitches() const {
    std::vector<std::string> switches;
    for (const std::string& call : model_.CallsOf("SetAllowCompositeModuleCommit"))
      switches.push_back(call.substr(0, call.find(" ->")));
    return switches;
  }
  bool Open() const { return ::IsWindowVisible(dialog_->m_hWnd) != FALSE; }
};

TEST_F(OKTest, NothingChangedDeletesTheCacheTreeAndAsksNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenForOK());
  dialog_->OnOK();
  EXPECT_TRUE(Questions().empty());
  // Without changes the single command goes to the cache tree: nothing is copied to the working
  // tree or saved, yet the dialog still ends with IDOK.
  EXPECT_EQ(Commands(), std::vector<std::string>{"DoCommand(3, 106, 0, 0)"});
  EXPECT_EQ(dialog_->endedWith, IDOK);
  EXPECT_FALSE(dialog_->IsDirty());
  EXPECT_EQ(CommitSwitches(), std::vector<std::string>{"SetAllowCompositeModuleCommit(0)"});
}

TEST_F(OKTest, ARevisionChangeIsConfirmedCopiedAndWrittenIntoTheTypeDefinition) {
  ASSERT_NO_FATAL_FAILURE(OpenForOK());
  model_.Answer("GetModuleAttribute(3, 108, 0)", S_OK, {4});
  // The cache tree and the dialog now both say 4 while the working tree still answers 3; that
  // difference is the revision change.
  dialog_->m_nMajorRevision = 4;
  AnswerQuestion(IDYES);
  dialog_->OnOK();
  EXPECT_EQ(Questions(), std::vector<std::string>{"Text 114\\u000aText 117"});
  // The copy comes first, then the mark on the working tree, and the save with command 159 last,
  // so that the save includes both.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"DoCommand(1, 105, 0, 0)", "DoCommand(1, 139, 0, 0)",
                                                  "DoCommand(1, 115, 1, 0)", "DoCommand(1, 159, 0, 0)"}));
  // Reading the value back shows that the new revision reached the type definition and not just
  // the drive model.
  LONG major = 0;
  dialog_->GetTypeDefinition()->get_MajorRevision(&major);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(dialog_->endedWith, IDOK);
  // Success leaves composite commits disallowed.
  EXPECT_EQ(CommitSwitches(), std::vector<std::string>{"SetAllowCompositeModuleCommit(0)"});
}

TEST_F(OKTest, NoKeepsTheDialogTheCacheAndTheFlags) {
  // An answer of 0, which is no button at all, must count as No: only a clear Yes may change the
  // working tree.
  for (LONG answer : {static_cast<LONG>(IDNO), static_cast<LONG>(0)}) {
    SCOPED_TRACE(answer);
    ASSERT_NO_FATAL_FAILURE(OpenForOK());
    dialog_->m_bConfigCodeChanged = 1;
    AnswerQuestion(answer);
    dialog_->OnOK();
    EXPECT_EQ(Questions().size(), 1u);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(dialog_->m_bOKRefused, 1);
    EXPECT_EQ(dialog_->m_bConfigCodeChanged, 1);
    EXPECT_EQ(dialog_->endedWith, 0);
    // OK disallows composite commits at its start, so a refusal has to allow them again before
    // returning to the open dialog.
    EXPECT_EQ(CommitSwitches(), (std::vector<std::string>{"SetAllowCompositeModuleCommit(0)",
                                                          "SetAllowCompositeModuleCommit(1)"}));
    dialog_.reset();
  }
}

TEST_F(OKTest, TheQuestionListsEachKindOfChangeOnceInItsOrder) {
  struct Case {
    const char* name;
    std::function<void(CProbeDriveModDefDlg&)> change;
    std::string question;
  };
  const Case cases[] = {
      {"definition only", [](CProbeDriveModDefDlg& d) { d.MarkChanged(FALSE, TRUE); }, "Apply?"},
      {"definition and code",
       [](CProbeDriveModDefDlg& d) {
         d.MarkChanged(FALSE, TRUE);
         d.m_bConfigCodeChanged = 1;
       },
       "Text 113\\u000aText 118"},
      {"code and rating",
       [](CProbeDriveModDefDlg& d) {
         d.m_bConfigCodeChanged = 1;
         d.m_bRatingCodeChanged = 1;
       },
       "Text 114\\u000aText 118"},
      {"datalinks only", [](CProbeDriveModDefDlg& d) { d.m_bDatalinksChanged = 1; }, "Text 114\\u000aText 119"},
      {"every flag",
       [](CProbeDriveModDefDlg& d) {
         // Thirteen flags give eleven lines below the heading, since some kinds share a line. The
         // order is fixed by the dialog and is not the numeric order of the texts: 312 comes
         // before 199.
         for (BOOL* flag : {&d.m_bRevisionChanged, &d.m_bConfigCodeChanged, &d.m_bRatingCodeChanged,
                            &d.m_bDatatypesChanged, &d.m_bEmbeddedIOChanged, &d.m_bNetworkReferenceChanged,
                            &d.m_bNetworkStartChanged, &d.m_bSyncedToDrive, &d.m_bSafetyCardAdded, &d.m_bPortMoved,
                            &d.m_bSafetyCardChanged, &d.m_bSafetyCardKeyingChanged, &d.m_bDatalinksChanged})
           *flag = 1;
       },
       "Text 114\\u000aText 117\\u000aText 118\\u000aText 119\\u000aText 119\\u000aText 190\\u000aText 191\\u000aText 192\\u000aText 312\\u000aText "
       "199\\u000aText 200\\u000aText 317"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenForOK());
    c.change(*dialog_);
    AnswerQuestion(IDNO);
    // The method is called directly, so the test sees the question and its result without the copy
    // that OnOK() would go on to make.
    EXPECT_EQ(dialog_->ConfirmDriveChanges(), FALSE);
    EXPECT_EQ(Questions(), std::vector<std::string>{c.question});
    dialog_.reset();
  }
  ASSERT_NO_FATAL_FAILURE(OpenForOK());
  // With nothing pending the result is TRUE without a question, so a caller cannot read TRUE as
  // proof that the user agreed.
  EXPECT_EQ(dialog_->ConfirmDriveChanges(), TRUE);
  EXPECT_TRUE(Questions().empty());
}

TEST_F(OKTest, DatalinkEditsReachTheWorkingTree) {
  ASSERT_NO_FATAL_FAILURE(OpenForOK());
  dialog_->m_bDatalinksChanged = 1;
  AnswerQuestion(IDYES);
  dialog_->OnOK();
  // The cache tree is marked with command 123 before the copy is made; the other commands follow
  // as in a normal OK.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"DoCommand(3, 123, 1, 1)", "DoCommand(1, 105, 0, 0)",
                                                  "DoCommand(1, 139, 0, 0)", "DoCommand(1, 159, 0, 0)"}));
  EXPECT_EQ(dialog_->endedWith, IDOK);
}

TEST_F(OKTest, TheCopyMarksTheDirtyKindsAndWritesOnlyAChosenConfigurationId) {
  ASSERT_NO_FATAL_FAILURE(OpenForOK());
  // A known id of 10 makes it visible whether the copy overwrites the id when none was chosen.
  ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(10), S_OK);
  dialog_->MarkChanged(FALSE, TRUE);
  dialog_->m_bDatatypesChanged = 1;
  dialog_->m_bEmbeddedIOChanged = 1;
  dialog_->m_bSafetyCardAdded = 1;
  dialog_->m_bRatingCodeChanged = 1;
  ASSERT_EQ(dialog_->UpdateWorkingFromCache(), TRUE);
  // Marks are sent on both sides of the copy: 113 and 119 to the cache tree before it, 114 to 117
  // to the working tree after it. No save appears, because command 159 belongs to OnOK() and not
  // to this method.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"DoCommand(3, 113, 1, 1)", "DoCommand(3, 119, 1, 1)",
                                                  "DoCommand(1, 105, 0, 0)", "DoCommand(1, 139, 0, 0)",
                                                  "DoCommand(1, 114, 1, 0)", "DoCommand(1, 115, 1, 0)",
                                                  "DoCommand(1, 116, 1, 0)", "DoCommand(1, 117, 1, 0)"}));
  LONG id = 0;
  dialog_->GetTypeDefinition()->get_ConfigID(&id);
  EXPECT_EQ(id, 10) << "no configuration id was chosen";
  // Once an id is chosen, the same call replaces 10 with 12 in the type definition.
  dialog_->m_lSelectedConfigID = 12;
  ASSERT_EQ(dialog_->UpdateWorkingFromCache(), TRUE);
  dialog_->GetTypeDefinition()->get_ConfigID(&id);
  EXPECT_EQ(id, 12);

  // A mark of the cache tree that fails is traced only; the copy that fails is explained.
  model_.Answer("DoCommand(3, 113, 1, 1)", E_FAIL);
  model_.Answer("DoCommand(1, 105, 0, 0)", E_FAIL);
  EXPECT_EQ(dialog_->UpdateWorkingFromCache(), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: Call to DoCommand(3, 113): 80004005"));
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nCBaseDriveModDefDlg::UpdateWorkingFromCache()");
}

TEST_F(OKTest, AFailedStepKeepsTheDialogOpenAndAllowsCompositeCommitsAgain) {
  struct Case {
    const char* name;
    std::function<void(CProbeDriveModDefDlg&, RecordingDriveModule&)> fail;
    const char16_t* trace;
    bool beforeTheCopy;  // refused before the working tree is copied or saved
  };
  // The traces end in the failing HRESULT: 80004005 is E_FAIL, and 80070057 is E_INVALIDARG for
  // the RPI that is out of range.
  const Case cases[] = {
      {"the copy", [](auto&, RecordingDriveModule& m) { m.Answer("DoCommand(1, 105, 0, 0)", E_FAIL); },
       u"ERROR: Call to DoCommand(1, 105): 80004005", false},
      {"the save", [](auto&, RecordingDriveModule& m) { m.Answer("DoCommand(1, 159, 0, 0)", E_FAIL); },
       u"ERROR: Call to DoCommand(1, 159): 80004005", false},
      {"the RPI",
       [](CProbeDriveModDefDlg& d, auto&) {
         d.m_bRPIRead = 1;
         d.m_lRPI = 7;  // outside the connection's range
       },
       u"ERROR: Failed call to put_RPI(): 80070057", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenForOK());
    // A pending change is needed to get as far as the copy and the save; with none, OK would just
    // delete the cache tree and end.
    dialog_->m_bConfigCodeChanged = 1;
    AnswerQuestion(IDYES);
    // This must follow OpenForOK(), which answers the same commands with success.
    c.fail(*dialog_, model_);
    dialog_->OnOK();
    EXPECT_EQ(dialog_->m_bOKRefused, 1);
    EXPECT_EQ(dialog_->endedWith, 0);
    EXPECT_TRUE(Open());
    EXPECT_EQ(dialog_->m_bErrorState, 1);
    EXPECT_TRUE(Traced(c.trace));
    // The last switch counts: commits were disallowed when OK began, and each failure has to undo
    // that.
    EXPECT_EQ(CommitSwitches().back(), "SetAllowCompositeModuleCommit(1)");
    // The connection settings are written before anything else: when they fail, the working tree is neither
    // copied nor saved.
    if (c.beforeTheCopy) {
      for (const std::string& command : Commands()) {
        EXPECT_EQ(command.find("DoCommand(1, 105"), std::string::npos) << command;
        EXPECT_EQ(command.find("DoCommand(1, 159"), std::string::npos) << command;
      }
    }
    dialog_.reset();
    host::Runtime().faults.Clear();
  }
}

TEST_F(OKTest, CancelAfterADatabaseCreationRereadsTheWorkingTreeFirst) {
  ASSERT_NO_FATAL_FAILURE(OpenForOK());
  dialog_->m_bDatabaseCreated = 1;
  // The reread of the working tree is made to fail. Cancel has by then already sent the command
  // that deletes the cache tree, but the dialog must stay open.
  model_.Answer("DoCommand(1, 139, 0, 0)", E_FAIL);
  dialog_->OnCancel();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"DoCommand(3, 106, 0, 0)", "DoCommand(1, 146, 0, 0)",
                                                  "DoCommand(1, 139, 0, 0)"}));
  EXPECT_TRUE(Open());

  // Once the reread succeeds, a second Cancel closes the dialog, so a failed Cancel can be
  // repeated.
  model_.Answer("DoCommand(1, 139, 0, 0)", S_OK, {0});
  dialog_->OnCancel();
  EXPECT_FALSE(Open());
}

}  // namespace
}  // namespace quenmoor_test
