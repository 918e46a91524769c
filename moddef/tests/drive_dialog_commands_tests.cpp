// The commands every drive definition dialog shares, through the probe family dialog: the firmware web-update
// offer, the database creation from the drive and the command that rebuilds the dialog after it, a revision
// chosen in the revision list, the synchronisation, the import command and the labels' idle refresh.
#include "kpl/test/faults.h"
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

constexpr char16_t kWebUpdateAddress[] = u"https://www.example.com/drive-firmware-updates/";

class CommandsTest : public ProbeDialogTest {
 protected:
  void TearDown() override {
    kpl::test::driver().clear();
    ProbeDialogTest::TearDown();
  }
  // Answers every box with `button`, counting the boxes and keeping their texts.
  void AnswerBoxes(int button) {
    boxes_.clear();
    kpl::test::driver().install([this, button](kpl::test::Session& box) {
      boxes_.push_back(kpl::test::WindowView(box.hwnd()).dump());
      box.answer(button);
    });
  }
  // The plain opened probe with its drive database objects.
  void OpenWithDatabase() {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    ASSERT_NE(dialog_->m_pIQXDriveDBManager, nullptr);
    Server().ClearCalls();
    model_.ClearCalls();
  }
  static size_t ShellCalls(std::u16string_view file) {
    size_t count = 0;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      if (entry.category == "shell" && entry.api == "ShellExecuteW" && entry.text.find(file) != std::u16string::npos)
        ++count;
    return count;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& call : model_.CallsOf("DoCommand")) commands.push_back(call.substr(0, call.find(" ->")));
    return commands;
  }
  std::vector<std::u16string> boxes_;
};

TEST_F(CommandsTest, TheWebUpdateOpensTheFixedAddressOnlyOnYes) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  kpl::test::clearJournal();
  AnswerBoxes(IDNO);
  int declined = -1;
  EXPECT_EQ(dialog_->OfferWebUpdate(&declined), TRUE);
  EXPECT_EQ(declined, 1);
  EXPECT_EQ(ShellCalls(u""), 0u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find(u"Firmware Update"), std::u16string::npos) << kpl::Utf8FromUtf16(boxes_[0]);

  AnswerBoxes(IDYES);
  EXPECT_EQ(dialog_->OfferWebUpdate(&declined), TRUE);
  EXPECT_EQ(declined, 0);
  EXPECT_EQ(ShellCalls(u""), 1u);
  EXPECT_EQ(ShellCalls(kWebUpdateAddress), 1u);
  // The button's command asks the same question.
  dialog_->SendMessage(WM_COMMAND, 274, 0);
  EXPECT_EQ(ShellCalls(kWebUpdateAddress), 2u);
}

TEST_F(CommandsTest, TheDatabaseIsCreatedOnlyWhenAskedAndTheServerMadeIt) {
  ASSERT_NO_FATAL_FAILURE(OpenWithDatabase());
  model_.Answer("DoCommand(-1, 128, -1, -1)", S_OK, {1031});
  struct Case {
    const char* what;
    int button;
    bool decline;
    HRESULT fault;
    BOOL result;
    int declined;
    size_t calls;
  };
  const Case cases[] = {
      {"No", IDNO, false, S_OK, TRUE, 1, 0},
      {"declined in the server", IDYES, true, S_OK, FALSE, 0, 1},
      {"a failure", IDYES, false, E_FAIL, FALSE, 0, 1},
      {"created", IDYES, false, S_OK, TRUE, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server().ClearCalls();
    Server().ClearFaults();
    Server().ScriptDatabaseCreation(c.decline, {});
    // The server's own creation is its drive chooser's work; here it answers as scripted.
    if (c.fault != S_OK) Server().AddFault({.operation = "CreateDBFromDriveHWND", .hr = c.fault});
    else if (!c.decline) Server().AddFault({.operation = "CreateDBFromDriveHWND", .hr = S_OK});
    AnswerBoxes(c.button);
    int declined = -1;
    EXPECT_EQ(dialog_->CreateDatabaseFromDrive(&declined), c.result);
    EXPECT_EQ(declined, c.declined);
    const std::vector<drivedb::test::CallRecord> calls = Server().Calls("CreateDBFromDriveHWND");
    ASSERT_EQ(calls.size(), c.calls);
    if (calls.empty()) continue;
    // The languages: English and the server locale's language (1031: 4), inside the long-operation bracket.
    EXPECT_EQ(calls[0].inputs[0], "");
    EXPECT_EQ(calls[0].inputs[2], "0,4");
    EXPECT_EQ(calls[0].inputs[3], "");
    EXPECT_EQ(calls[0].bracketDepth, 1);
  }
  EXPECT_TRUE(Traced(u"ERROR: creating CreateDBFromDriveHWND: 80004005"));
}

// The dialog's own boxes register with the host's dialog manager while they are open, and the host's revert of
// the module closes an open question unanswered: nothing acts on what the revert dropped.
TEST_F(CommandsTest, AHostRevertClosesTheOpenQuestionUnanswered) {
  ASSERT_NO_FATAL_FAILURE(OpenWithDatabase());
  Server().ScriptDatabaseCreation(false, {});
  bool registered = false, closedByRevert = false;
  kpl::test::driver().install([&](kpl::test::Session& box) {
    const std::vector<LONG>& dialogs = session_->DialogManager()->RegisteredDialogs();
    const LONG handle = static_cast<LONG>(reinterpret_cast<intptr_t>(box.hwnd()));
    registered = std::find(dialogs.begin(), dialogs.end(), handle) != dialogs.end();
    dialog_->Reverted();
    box.pumpUntilIdle();
    closedByRevert = box.ended();
    if (!box.ended()) box.answer(IDYES);
  });
  int declined = -1;
  EXPECT_EQ(dialog_->CreateDatabaseFromDrive(&declined), TRUE);
  EXPECT_TRUE(registered) << "the host's dialog manager knew the box";
  EXPECT_TRUE(closedByRevert);
  EXPECT_EQ(declined, 1) << "a question closed unanswered is no Yes";
  EXPECT_TRUE(Server().Calls("CreateDBFromDriveHWND").empty());
  EXPECT_TRUE(session_->DialogManager()->RegisteredDialogs().empty() ||
              session_->DialogManager()->RegisteredDialogs() ==
                  std::vector<LONG>{static_cast<LONG>(reinterpret_cast<intptr_t>(dialog_->m_hWnd))})
      << "the box unregistered itself";
}

TEST_F(CommandsTest, CreatingTheDatabaseRebuildsTheDialogWhenACacheTreeAppears) {
  ASSERT_NO_FATAL_FAILURE(OpenWithDatabase());
  dialog_->m_nCachedSchemaInstance = 0;
  dialog_->m_nCachedEnglishSchemaInstance = 0;
  dialog_->m_nCommModuleSchemaInstance = 0;
  model_.Answer("DoCommand", S_OK, {0});
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {40});
  model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {41});
  model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {5});
  model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {0});
  Server().AddFault({.operation = "CreateDBFromDriveHWND", .hr = S_OK});
  AnswerBoxes(IDYES);
  dialog_->SendMessage(WM_COMMAND, 275, 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"DoCommand(-1, 128, -1, -1)", "DoCommand(3, 146, 0, 0)",
                                                  "DoCommand(3, 139, 0, 0)"}));
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 40);
  EXPECT_EQ(dialog_->m_nCachedEnglishSchemaInstance, 41);
  EXPECT_EQ(dialog_->m_bDatabaseCreated, 1);
  // The rebuild starts with the cache tree's identity.
  EXPECT_FALSE(model_.CallsOf("GetModuleAttribute(3, 104, 0)").empty());

  // Declined: nothing is asked of the model.
  model_.ClearCalls();
  AnswerBoxes(IDNO);
  dialog_->OnCreateDB();
  EXPECT_TRUE(model_.Calls().empty());
}

TEST_F(CommandsTest, WithoutANewCacheTreeTheRevisionListIsReloadedAndABadPortEndsTheCommand) {
  ASSERT_NO_FATAL_FAILURE(OpenWithDatabase());
  dialog_->m_nCachedSchemaInstance = 0;
  dialog_->m_nCommModuleSchemaInstance = 0;
  model_.Answer("DoCommand", S_OK, {0});
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {0});
  model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {0});
  AnswerBoxes(IDYES);
  dialog_->OnCreateDB();
  EXPECT_EQ(dialog_->m_bDatabaseCreated, 0);
  EXPECT_TRUE(Traced(u"ERROR: Invalid connected comm module port: 0"));
  EXPECT_TRUE(Server().Calls("GetRevisionList").empty()) << "a bad port ends the command";

  // A Fennick drive has no communication module to read: the revision list is reloaded.
  dialog_->m_bIsFennick = 1;
  Server().ClearCalls();
  dialog_->OnCreateDB();
  EXPECT_EQ(dialog_->m_bDatabaseCreated, 0);
  EXPECT_FALSE(Server().Calls("GetRevisionList").empty());
}

TEST_F(CommandsTest, ARevisionChosenInTheListMovesTheCacheTreeOnlyWithoutOne) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  AllowMajorRevisions(1, 9);
  dialog_->m_nMajorRevision = 3;
  dialog_->m_nMinorRevision = 1;
  const HWND list = ::GetDlgItem(dialog_->m_hWnd, 1027);
  ASSERT_NE(list, nullptr);
  for (const char16_t* revision : {u"3.1", u"7.1"})
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(revision));
  // A single-drive dialog with a cache tree keeps its revision.
  dialog_->m_nCachedSchemaInstance = 40;
  ::SendMessageW(list, LB_SETCURSEL, 1, 0);
  dialog_->OnDblclkLbRevisionList();
  EXPECT_EQ(dialog_->revisionChangeCalls, 0);

  // Without a cache tree: "7.1" is major 7 and minor 1; the model refuses the move, which ends it.
  dialog_->m_nCachedSchemaInstance = 0;
  dialog_->scriptedRevisionChange = std::make_pair(FALSE, FALSE);
  dialog_->OnDblclkLbRevisionList();
  EXPECT_EQ(dialog_->revisionChangeCalls, 1);
  EXPECT_EQ(Control(202).text(), u"7");
  EXPECT_EQ(Control(271).text(), u"1");
  EXPECT_EQ(dialog_->m_bRevisionChanged, 0);

  // No selection: the loaded revision.
  ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  dialog_->OnDblclkLbRevisionList();
  EXPECT_EQ(dialog_->revisionChangeCalls, 2);
  EXPECT_EQ(Control(202).text(), u"3");
  EXPECT_EQ(Control(271).text(), u"1");
}

TEST_F(CommandsTest, ARevisionChosenInTheListIsLoadedWithItsCodesAndWrittenIntoTheDefinition) {
  std::string error;
  ASSERT_TRUE(Server().LoadData(
      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"20\"><Config code=\"0\" text=\"Base\"/>"
      "<Config code=\"1\" text=\"Extended\"/></Template>"
      "<Database template=\"T\" config=\"0 1\" languages=\"0\" revisions=\"3.1 7.1\"/></DriveDBStandIn>",
      &error))
      << error;
  ASSERT_NO_FATAL_FAILURE(OpenWithDatabase());
  AllowMajorRevisions(1, 9);
  dialog_->m_nCachedSchemaInstance = 0;
  dialog_->m_nMajorRevision = 3;
  dialog_->m_nMinorRevision = 1;
  dialog_->m_lConfigID = 77;
  // Without a cache tree the revision choices come from the working tree's lists; the tree moved to 7.1 holds
  // the drive of family 20, configuration 1, at 7.1.
  dialog_->scriptedRevisionChange = std::make_pair(TRUE, TRUE);
  for (const auto& [attribute, value] : {std::pair{104, 1}, {105, 0}, {106, 20}, {107, 1}, {126, 0}, {127, 0},
                                        {108, 7}, {109, 1}})
    model_.Answer("GetModuleAttribute(3, " + std::to_string(attribute) + ", 0)", S_OK, {value});
  model_.Answer("GetModuleAttributeFlag", S_OK, {1});
  model_.Answer("GetModuleTextAttribute(1, 103, 0)", S_OK, {}, u"3;7;");
  model_.Answer("GetModuleTextAttribute(1, 108, 7)", S_OK, {}, u"1;");
  const HWND list = ::GetDlgItem(dialog_->m_hWnd, 1027);
  ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"7.1"));
  ::SendMessageW(list, LB_SETCURSEL, 0, 0);
  // The list's selection change reaches the handler through the dialog's map.
  dialog_->SendMessage(WM_COMMAND, MAKEWPARAM(1027, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(dialog_->revisionChangeCalls, 1);
  EXPECT_EQ(dialog_->m_bIsValidRevision, 1);
  EXPECT_EQ(dialog_->m_nMajorRevision, 7);
  EXPECT_EQ(Control(1000).items(), (std::vector<std::u16string>{u"Base", u"Extended"}));
  EXPECT_EQ(dialog_->m_bRevisionChanged, 1);
  LONG written = 0;
  ASSERT_EQ(dialog_->GetTypeDefinition()->get_ConfigID(&written), S_OK);
  EXPECT_EQ(written, 77);
}

TEST_F(CommandsTest, TheSyncFlagIsSetOnlyWhileTheSynchronisationRuns) {
  ASSERT_NO_FATAL_FAILURE(OpenWithDatabase());
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {40});
  model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {41});
  // The identity read of the refresh fails: the command ends there, with the flag cleared.
  model_.Answer("GetModuleAttribute(3, 106, 0)", E_FAIL);
  dialog_->m_bIsFennick = 1;
  const BOOL syncedBefore = dialog_->m_bSyncedToDrive;
  // The button asks first; cancelled, it synchronises nothing and reports nothing.
  int questions = 0;
  kpl::test::driver().install([&questions](kpl::test::Session& s) {
    if (s.info().templateId == 210) ++questions;
    s.cancel();
  });
  dialog_->SendMessage(WM_COMMAND, 277, 0);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(dialog_->m_bSyncInProgress, 0);
  EXPECT_EQ(dialog_->m_bSyncedToDrive, syncedBefore);
  EXPECT_EQ(dialog_->m_btnSyncToDrive.ReportSuppressed(), 1);
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 40);
  EXPECT_EQ(dialog_->m_nCachedEnglishSchemaInstance, 41);
  // A Fennick drive has no communication module checks.
  EXPECT_TRUE(model_.CallsOf("GetModuleAttribute(3, 110").empty());

  dialog_->m_bIsFennick = 0;
  model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {0});
  dialog_->OnSync();
  EXPECT_EQ(model_.CallsOf("GetModuleAttribute(3, 110").size(), 1u);
  EXPECT_EQ(dialog_->m_bSyncInProgress, 0);
}

TEST_F(CommandsTest, TheImportCommandAsksForAFileAndCommand304DoesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenWithDatabase());
  model_.Answer("DoCommand", S_OK, {0});
  // A module with a drive (its cache tree): one without says so instead of asking for a file.
  dialog_->m_nCachedSchemaInstance = 40;
  int fileDialogs = 0;
  kpl::test::driver().install([&fileDialogs](kpl::test::Session& s) {
    if (s.info().kind == kpl::test::ModalKind::FileOpen) ++fileDialogs;
    s.cancel();
  });
  dialog_->SendMessage(WM_COMMAND, 303, 0);
  EXPECT_EQ(fileDialogs, 1);
  // Cancelled: the prompt is not repeated, and nothing is refreshed.
  EXPECT_EQ(Commands(), std::vector<std::string>{"DoCommand(0, 132, 0, 0)"});
  EXPECT_EQ(dialog_->updateControlsCalls, 0);
  model_.ClearCalls();
  Server().ClearCalls();
  dialog_->SendMessage(WM_COMMAND, 304, 0);
  EXPECT_TRUE(model_.Calls().empty());
  EXPECT_TRUE(Server().Calls().empty());
}

TEST_F(CommandsTest, TheLabelsFollowTheirControlsOnTheFirstIdleMessageOnly) {
  ASSERT_NO_FATAL_FAILURE(OpenProbe());
  dialog_->GetDlgItem(202)->ShowWindow(SW_HIDE);
  dialog_->GetDlgItem(271)->ShowWindow(SW_HIDE);
  dialog_->GetDlgItem(215)->ShowWindow(SW_SHOW);
  EXPECT_EQ(dialog_->SendMessage(WM_KICKIDLE, 1, 0), FALSE);
  EXPECT_TRUE(Control(215).visible()) << "a later idle message of the period does nothing";
  EXPECT_EQ(dialog_->SendMessage(WM_KICKIDLE, 0, 0), TRUE);
  EXPECT_FALSE(Control(215).visible());
}

}  // namespace
}  // namespace quenmoor_test
