// The sync to drive button pressed in the probe drive dialog: the question, the drive path browser of the drive
// database stand-in, the choice of procedure (a recording button stands in for the procedures, which
// sync_procedures_tests.cpp runs over the real drive model), the language put back afterwards and the reports; the online tree, the communication module
// checks and the full or partial question on their own.
#include <map>

#include "devicesim/Network.h"

#include "drivedb/DriveDbIds.h"
#include "probe_dialog_fixture.h"
#include "sync/FullPartialMatchDlg.h"

namespace quenmoor_test {
namespace {

// A sync button whose procedures record that they ran and answer the test's result.
class RecordingSyncButton : public CSyncToDriveButton {
 public:
  std::vector<std::string> procedures;
  // Returned by whichever procedure runs: 1 for success, 0 to play a procedure that failed without
  // setting a message.
  int result = 1;
  using CSyncToDriveButton::GetNewConnectedCommModulePort;

 protected:
  int FullSync() override { return Ran("full"); }
  int PartialSync() override { return Ran("partial"); }
  int MultiDriveSync() override { return Ran("multi-drive"); }
  int FennickSync(BOOL full) override { return Ran(full ? "fennick full" : "fennick partial"); }

 private:
  // Names are appended, not overwritten, so a second procedure run in the same press would show up
  // in the comparison with a one-element list.
  int Ran(const char* name) {
    procedures.emplace_back(name);
    return result;
  }
};

// What the question showed and how it was answered.
struct QuestionSeen {
  int shown = 0;
  // Both flags start as true and stay so when no question appears. A test that expects true
  // therefore also has to look at `shown` or at the explanation, which would be empty.
  bool partialEnabled = true;
  bool datalinksVisible = true;
  std::u16string explanation;
};

class SyncButtonTest : public ProbeDialogTest {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE so that they stop too.
  void OpenWithButton() {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    // The interfaces have to exist before Bind, which hands the dialog's schema manager to the
    // button. The calls made while creating them are then cleared from the log, so the tests count
    // their own.
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    Server().ClearCalls();
    // Default answers that let a press succeed: a host for tree 3, another for tree 5, and a
    // language change that is accepted. The cases override them one at a time.
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {40});
    model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {41});
    model_.Answer("ChangeLanguageDrive", S_OK, {0});
    ASSERT_TRUE(button_.Create(u"Sync", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &*dialog_, 9277));
  }
  void Bind() {
    // Initialize reads the module's kind from the model, so answers about it have to be scripted
    // before this call, and Bind has to run again whenever they change.
    button_.Initialize(&model_, dialog_->m_pIQXDriveSchemaManager, nullptr, nullptr, nullptr, nullptr, &*dialog_);
  }
  // Answers the question with `action` (a button id, -297 to uncheck 297 before pressing full, -296 to uncheck
  // it before pressing partial, or IDCANCEL) and every box with OK, recording both.
  void Answering(int action) {
    seen_ = {};
    boxes_.clear();
    // The handler has to be in place before the press, because the press does not return until its
    // modal windows are answered. It stays installed afterwards, so a later press without a new
    // Answering gets the same action.
    kpl::test::driver().install([this, action](kpl::test::Session& s) {
      if (s.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes_.push_back(s.info());
        s.answer(IDOK);
        return;
      }
      if (s.info().templateId != 210) return s.cancel();
      ++seen_.shown;
      // The state of the controls is noted before anything is clicked, so it is what the user
      // would first see.
      seen_.partialEnabled = s.control(296).enabled();
      seen_.datalinksVisible = s.control(297).visible();
      seen_.explanation = s.control(295).text();
      if (action == IDCANCEL) return s.cancel();
      // A negative action clicks 297 first and is then mapped to its button: -297 presses 293 and
      // -296 presses 296. A positive action is the button id itself.
      if (action < 0) s.control(297).click();
      const int pressed = action == -297 ? 293 : action == -296 ? 296 : action;
      // A user cannot press a disabled button: the question is then cancelled.
      if (!s.control(pressed).enabled()) return s.cancel();
      s.press(pressed);
    });
  }
  void Press() { button_.SyncAndReport(); }

  RecordingSyncButton button_;
  QuestionSeen seen_;
  std::vector<kpl::test::ModalInfo> boxes_;
};

// The failed read of attribute 129 must not stop Initialize from picking up the multi-drive flag.
// The handler is set to cancel, so a question shown by mistake would end the press without the
// procedure and fail the test.
TEST_F(SyncButtonTest, InitializeReadsTheModuleKindAndAFailedReadLeavesItZero) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  model_.Answer("GetModuleAttributeFlag(3, 130, 0, 0)", S_OK, {1});
  model_.Answer("GetModuleAttribute(1, 129, 0)", E_FAIL);
  model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {136});
  Bind();
  Answering(IDCANCEL);
  Press();
  // Multi-drive: no question, the multi-drive procedure.
  EXPECT_EQ(seen_.shown, 0);
  EXPECT_EQ(button_.procedures, std::vector<std::string>{"multi-drive"});
  EXPECT_EQ(button_.WasSynced(), 1);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SyncButtonTest, TheQuestionsAnswersChooseTheProcedureAndTheDatalinks) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  Bind();
  struct Case {
    int action;
    const char* procedure;
    BOOL full;
    BOOL keep;
  };
  // Two independent choices are crossed here: the button decides full or partial, and unchecking
  // 297 decides whether the project's datalinks are kept.
  for (const Case& c : {Case{293, "full", 1, 0}, Case{296, "partial", 0, 0}, Case{-297, "full", 1, 1},
                        Case{-296, "partial", 0, 1}}) {
    SCOPED_TRACE(c.action);
    // The button is shared by the cases and its list grows with each run, so it is emptied before
    // the next press.
    button_.procedures.clear();
    Answering(c.action);
    Press();
    EXPECT_EQ(seen_.shown, 1);
    EXPECT_TRUE(seen_.partialEnabled);
    EXPECT_TRUE(seen_.datalinksVisible);
    EXPECT_EQ(button_.procedures, std::vector<std::string>{c.procedure});
    EXPECT_EQ(button_.IsFullSync(), c.full);
    EXPECT_EQ(button_.KeepsProjectDatalinks(), c.keep);
    EXPECT_EQ(button_.WasSynced(), 1);
    EXPECT_TRUE(boxes_.empty());
  }
  // The browser was asked each time, inside the dialog's long-operation bracket, with the button's window.
  const auto browses = Server().Calls("GetCompletePathToTargetHWND");
  // The server's log is not cleared inside the loop, so it holds one browse for each of the four
  // cases.
  ASSERT_EQ(browses.size(), 4u);
  EXPECT_EQ(browses[0].bracketDepth, 1);
  EXPECT_EQ(browses[0].inputs[0], std::to_string(reinterpret_cast<intptr_t>(button_.m_hWnd)));
}

TEST_F(SyncButtonTest, TheQuestionOffersWhatTheModuleAllows) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  struct Case {
    const char* name;
    std::map<std::string, int> attributes;  // GetModuleAttribute(...) answers
    int fennick;
    int cacheHost;
    bool partialEnabled;
    bool datalinksVisible;
  };
  // Two separate rules are covered. Product codes 2192 and 6544 and the embedded controller
  // disable the partial button but leave the datalinks option visible; product types 136 and 127
  // and a cache host of 0 hide the option but leave the button enabled.
  const Case cases[] = {
      {"product code 2192", {{"GetModuleAttribute(1, 129, 0)", 2192}}, 0, 40, false, true},
      {"product code 6544", {{"GetModuleAttribute(1, 129, 0)", 6544}}, 0, 40, false, true},
      {"embedded controller", {}, 1, 40, false, true},
      {"product type 136", {{"GetModuleAttribute(1, 128, 0)", 136}}, 0, 40, true, false},
      {"product type 127", {{"GetModuleAttribute(1, 128, 0)", 127}}, 0, 40, true, false},
      {"no cache host", {}, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ordinary values are set first and the case's own after them, since a later answer replaces
    // an earlier one. Without the reset, the 2192 of the first case would still be in force in the
    // fourth.
    model_.Answer("GetModuleAttribute(1, 129, 0)", S_OK, {7});
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {123});
    for (const auto& [call, value] : c.attributes) model_.Answer(call, S_OK, {value});
    model_.Answer("GetModuleAttributeFlag(3, 116, 0, 0)", S_OK, {c.fennick});
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {c.cacheHost});
    Bind();
    // With the option hidden the full button gives 101 whatever the hidden box holds.
    for (int action : {293, 296}) {
      button_.procedures.clear();
      Answering(action);
      Press();
      EXPECT_EQ(seen_.partialEnabled, c.partialEnabled);
      EXPECT_EQ(seen_.datalinksVisible, c.datalinksVisible);
      // The explanation changes together with the button: the ordinary text while partial is
      // possible, Text 124 once it is not.
      EXPECT_EQ(seen_.explanation, c.partialEnabled ? u"Explanation" : u"Text 124");
      EXPECT_EQ(button_.KeepsProjectDatalinks(), 0);
      // Answering cancels when the wanted button is disabled, so a press for partial then runs no
      // procedure at all.
      if (action == 296 && !c.partialEnabled) {
        EXPECT_TRUE(button_.procedures.empty());
      } else {
        const bool full = action == 293;
        const std::string expected = c.fennick ? (full ? "fennick full" : "fennick partial") : (full ? "full" : "partial");
        EXPECT_EQ(button_.procedures, std::vector<std::string>{expected});
      }
    }
  }
}

TEST_F(SyncButtonTest, ACancelledQuestionEndsSilentlyBeforeAnyFurtherCall) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  Bind();
  model_.ClearCalls();
  Answering(IDCANCEL);
  Press();
  EXPECT_EQ(seen_.shown, 1);
  EXPECT_TRUE(boxes_.empty());
  // WasSynced is 0 here just as after a failure; it is the suppressed report that keeps the
  // warning box away.
  EXPECT_EQ(button_.ReportSuppressed(), 1);
  EXPECT_EQ(button_.WasSynced(), 0);
  EXPECT_TRUE(button_.procedures.empty());
  ASSERT_FALSE(model_.Calls().empty());
  // Both cache hosts are read before the question is asked, the one of tree 5 last. With that read
  // still at the end of the log, nothing more was asked of the model after the cancel.
  EXPECT_EQ(model_.Calls().back().rfind("GetModuleAttribute(5, 101, 0)", 0), 0u) << model_.Calls().back();
  EXPECT_TRUE(Server().Calls("GetCompletePathToTargetHWND").empty());
}

TEST_F(SyncButtonTest, FailuresAreReportedWithTheirMessageInAWarningBox) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  struct Case {
    const char* name;
    std::function<void()> script;
    std::u16string box;  // "" for none
    bool procedureRan;
  };
  // For a failing browser the code and its detail count together: E_FAIL with E_INVALIDARG or with
  // E_FAIL gives 8285, while E_FAIL with E_ABORT, or E_OUTOFMEMORY as the code, gives 8284.
  // Success with an empty path is a failure of its own, 8287.
  const Case cases[] = {
      {"cache host unreadable", [&] { model_.Answer("GetModuleAttribute(3, 101, 0)", E_FAIL); }, u"Text 8003", false},
      {"English cache host unreadable", [&] { model_.Answer("GetModuleAttribute(5, 101, 0)", E_FAIL); }, u"Text 8003",
       false},
      {"browser closed without a path",
       [&] { Server().ScriptPathBrowser({drivedb::test::BrowserAnswer{S_OK, u"", S_OK}}); }, u"Text 8287", false},
      {"browser cancelled",
       [&] { Server().ScriptPathBrowser({drivedb::test::BrowserAnswer{E_FAIL, u"", E_INVALIDARG}}); }, u"Text 8285",
       false},
      {"browser invalid", [&] { Server().ScriptPathBrowser({drivedb::test::BrowserAnswer{E_FAIL, u"", E_FAIL}}); },
       u"Text 8285", false},
      {"browser failed otherwise",
       [&] { Server().ScriptPathBrowser({drivedb::test::BrowserAnswer{E_OUTOFMEMORY, u"", E_FAIL}}); },
       u"Text 8284", false},
      {"browser failed with another detail",
       [&] { Server().ScriptPathBrowser({drivedb::test::BrowserAnswer{E_FAIL, u"", E_ABORT}}); }, u"Text 8284", false},
      {"browser not created", [&] { Server().FailCreation(CLSID_QXDrivePathBrowser, E_FAIL, 1); }, u"Text 8286",
       false},
      {"procedure failed without a message", [&] { button_.result = 0; }, u"Text 8003", true},
      {"both language restores fail", [&] { model_.Answer("ChangeLanguageDrive", E_FAIL); }, u"Text 8003", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every answer and the button's result go back to their working values first, so that the
    // failure one case scripts does not spill into the next. The script runs after Bind and spoils
    // just its own step.
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {40});
    model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {41});
    model_.Answer("ChangeLanguageDrive", S_OK, {0});
    button_.result = 1;
    button_.procedures.clear();
    Bind();
    c.script();
    Answering(293);
    Press();
    EXPECT_EQ(button_.WasSynced(), 0);
    EXPECT_EQ(button_.procedures.empty(), !c.procedureRan);
    if (c.box.empty()) {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(button_.ReportSuppressed(), 1);
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.box);
    EXPECT_EQ(boxes_[0].caption, u"Text 158");
    // The style also carries the bits for the box's buttons, so the icon is masked out before it
    // is compared.
    EXPECT_EQ(boxes_[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    // Owned by the button's window, that is by its dialog.
    EXPECT_EQ(boxes_[0].owner, dialog_->m_hWnd);
  }
}

TEST_F(SyncButtonTest, TheProjectsLanguageIsPutBackOnTheNewCache) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  // The cache host the server knows gives its language; an unknown one falls back to the working tree's, of
  // the communication module's port for a multi-drive module.
  Bind();
  CString path;
  ASSERT_TRUE(button_.GetValidSollenthPath(path, TRUE));
  LONG cacheHost = 0, unused = 0;
  BSTR source = path.AllocSysString();
  BSTR aux = SysAllocString(u"");
  // A real instance is created so that the server knows the handle and can give its language. The
  // two strings belong to the caller and are freed after the call; `aux` is passed by address, so
  // it is freed as the call leaves it.
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->CreateSchemaInstance(3, source, &aux, 2, &cacheHost, &unused, 0), S_OK);
  SysFreeString(source);
  SysFreeString(aux);
  LONG language = -1;
  // The language is read from the server and not written as a constant, so the first case follows
  // whatever the drive's database holds.
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->GetDeviceAttribute(cacheHost, 2, &language), S_OK);
  struct Case {
    const char* name;
    int cacheHost;
    int multiDrive;
    std::string expected;
  };
  const Case cases[] = {
      {"language of the cache host", static_cast<int>(cacheHost), 0,
       "ChangeLanguageDrive(3, " + std::to_string(language)},
      {"working tree's language", 99, 0, "ChangeLanguageDrive(3, 6"},
      {"comm module port's language", 99, 1, "ChangeLanguageDrive(3, 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {c.cacheHost});
    model_.Answer("GetModuleAttributeFlag(3, 130, 0, 0)", S_OK, {c.multiDrive});
    // These answers serve the two fallbacks. With host 99, a single drive takes attribute 105 at
    // port 0, which is 6. A multi-drive module first takes port 3 from attribute 110 and then
    // reads attribute 105 at that port, which is 8.
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {3});
    model_.Answer("GetModuleAttribute(1, 105, 0)", S_OK, {6});
    model_.Answer("GetModuleAttribute(1, 105, 3)", S_OK, {8});
    Bind();
    model_.ClearCalls();
    Answering(293);
    Press();
    EXPECT_EQ(button_.WasSynced(), 1);
    const auto changes = model_.CallsOf("ChangeLanguageDrive");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].rfind(c.expected, 0), 0u) << changes[0];
  }
  // A refused language falls back to language 0.
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {99});
  model_.Answer("GetModuleAttributeFlag(3, 130, 0, 0)", S_OK, {0});
  // Only language 6 is refused; the general answer for ChangeLanguageDrive still accepts language
  // 0. One refusal followed by an accepted fallback counts as success, whereas two refusals end
  // with Text 8003 in the failure test.
  model_.Answer("ChangeLanguageDrive(3, 6)", E_FAIL);
  Bind();
  model_.ClearCalls();
  // No new Answering is needed: the handler of the last case is still installed and presses the
  // full button.
  Press();
  EXPECT_EQ(button_.WasSynced(), 1);
  const auto changes = model_.CallsOf("ChangeLanguageDrive");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].rfind("ChangeLanguageDrive(3, 0", 0), 0u) << changes[1];
}

// The drive online: the path the browser picks by default (the default network's drive), read into the online
// tree of the model.
TEST_F(SyncButtonTest, LoadOnlineTreeReadsTheDriveAndStopsAtARefusal) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  Bind();
  CString path;
  ASSERT_TRUE(button_.GetValidSollenthPath(path, TRUE));
  struct Case {
    const char* name;
    bool refuses;
    HRESULT loadTree;
    int onlineHost;
    BOOL result;
  };
  // The three failures lie at successive steps: the drive refuses the read, the model cannot load
  // the tree, or the loaded tree has no host. Each has to give 0 although the steps before it went
  // well.
  const Case cases[] = {
      {"read", false, S_OK, 77, 1},
      {"refused by the drive", true, S_OK, 77, 0},
      {"tree not loaded", false, E_FAIL, 77, 0},
      {"no host", false, S_OK, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal is switched on the simulated device itself and set anew in each round, so the
    // cases after the refusing one find the drive willing again.
    ASSERT_EQ(Server().SimulatedNetwork().Modify(std::string(CStringA(path).GetString()),
                                                 [&](devicesim::Device& d) { d.flags[3] = c.refuses; }),
              devicesim::Status::Ok);
    model_.Answer("LoadObjectTree", c.loadTree);
    model_.Answer("GetModuleAttribute(2, 101, 0)", S_OK, {c.onlineHost});
    Server().ClearCalls();
    model_.ClearCalls();
    EXPECT_EQ(button_.LoadOnlineTree(path, 0), c.result);
    const auto creations = Server().Calls("CreateSchemaInstance");
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].inputs[0], "3");
    EXPECT_EQ(creations[0].inputs[3], "2") << "the synchronisation reads the drive in mode 2";
    EXPECT_EQ(creations[0].bracketDepth, 1);
    // The button is not bound anew between the cases, so the mark left by a refusal has to be
    // taken back by the next LoadOnlineTree.
    EXPECT_EQ(button_.OnlineDeviceRefused(), c.refuses);
    // A refusal ends before the model is asked to load anything. In the other failures the load
    // was tried once.
    EXPECT_EQ(model_.CallsOf("LoadObjectTree").size(), c.refuses ? 0u : 1u);
    if (c.result) { EXPECT_EQ(button_.OnlineHost(), c.onlineHost); }
  }
}

TEST_F(SyncButtonTest, TheConnectedCommModuleMustBeTheProjects) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  struct Case {
    const char* name;
    int fennick;
    HRESULT familyRead;
    HRESULT configRead;
    int family;
    int config;
    BOOL result;
    std::u16string message;
  };
  // The first case lets both reads fail and still expects a match, so an embedded drive has to be
  // accepted before its module codes matter. The others separate a code that cannot be read, 8008,
  // from one that is read and differs, 8011, each for family and configuration.
  const Case cases[] = {
      {"embedded drive", 1, E_FAIL, E_FAIL, 0, 0, 1, u""},
      {"same module", 0, S_OK, S_OK, 20, 3, 1, u""},
      {"family unreadable", 0, E_FAIL, S_OK, 20, 3, 0, u"Text 8008"},
      {"configuration unreadable", 0, S_OK, E_FAIL, 20, 3, 0, u"Text 8008"},
      {"another family", 0, S_OK, S_OK, 21, 3, 0, u"Text 8011"},
      {"another configuration", 0, S_OK, S_OK, 20, 4, 0, u"Text 8011"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttributeFlag(3, 116, 0, 0)", S_OK, {c.fennick});
    Bind();
    model_.Answer("GetModuleAttribute(3, 130, 0)", c.familyRead, {c.family});
    model_.Answer("GetModuleAttribute(3, 131, 0)", c.configRead, {c.config});
    EXPECT_EQ(button_.ConnectedCommModuleMatches(20, 3), c.result);
    EXPECT_EQ(std::u16string(button_.FailureMessage().GetString()), c.message);
  }
}

TEST_F(SyncButtonTest, TheCommModulesNewPortIsWhereTheDriveHasItOrTheFirstFreeOne) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  Bind();
  CString path;
  ASSERT_TRUE(button_.GetValidSollenthPath(path, TRUE));
  LONG host = 0, unused = 0;
  BSTR source = path.AllocSysString();
  BSTR aux = SysAllocString(u"");
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->CreateSchemaInstance(3, source, &aux, 2, &host, &unused, 0), S_OK);
  SysFreeString(source);
  SysFreeString(aux);
  // The drive's ports as the server holds them: the first occupied one (its module's codes) and the first free.
  int occupied = 0, free = 0, family = -1, config = -1;
  // The ports are taken from the server and not assumed, so the cases hold for whatever the
  // default network has. Only the first occupied and the first free port are kept; a handle of 0
  // or less means that the port is free.
  for (int port = 1; port <= 14; ++port) {
    LONG si = 0;
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, port, &si), S_OK);
    if (si > 0 && occupied == 0) {
      occupied = port;
      family = button_.GetFamilyCode(si);
      config = button_.GetConfigCode(si);
    }
    if (si <= 0 && free == 0) free = port;
  }
  ASSERT_NE(occupied, 0) << "the default network's drive has a device at a port";
  ASSERT_NE(free, 0);
  struct Case {
    const char* name;
    int multiDrive;
    int port;
    int family;
    int result;
    int add;
  };
  // A multi-drive module gets port 5 whatever was asked. Otherwise the module is looked for by its
  // codes, and family + 1000 makes a module that does not match the one found. The result 0 with
  // add 1 in the last row is a placeholder that the loop resolves.
  const Case cases[] = {
      {"multi-drive", 1, occupied, family, 5, 0},
      {"same port", 0, occupied, family, occupied, 0},
      {"found at another port", 0, free, family, occupied, 0},
      {"not found, the project's port occupied", 0, occupied, family + 1000, free, 1},
      {"not found, the project's port free", 0, 14 == free ? free : 14, family + 1000, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttributeFlag(3, 130, 0, 0)", S_OK, {c.multiDrive});
    Bind();
    LONG atPort = 0;
    // Needed for the placeholder row: if the project's port is free on the drive, that port is
    // expected, and if it is occupied, the first free one.
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, c.port, &atPort), S_OK);
    // A free port of the project is taken as it is; an occupied one sends the module to the first free port.
    const int expected = c.result != 0 || c.add == 0 ? c.result : (atPort > 0 ? free : c.port);
    // Starting at -1 shows whether the call wrote the output at all, since both 0 and 1 are valid
    // answers.
    int add = -1;
    EXPECT_EQ(button_.GetNewConnectedCommModulePort(c.port, c.family, config, static_cast<int>(host), &add), expected);
    EXPECT_EQ(add, c.add);
  }
  // A drive whose ports 1 to 14 all hold devices has no place for a module it lacks: an offline copy of the
  // drive with the port device of the network's drive at every port.
  {
    LONG atOccupied = 0;
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, occupied, &atOccupied), S_OK);
    const int brand = button_.GetBrandCode(static_cast<int>(host));
    LONG full = 0;
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(
                  brand, 0, button_.GetFamilyCode(static_cast<int>(host)), button_.GetConfigCode(static_cast<int>(host)),
                  0, button_.GetMajorRev(static_cast<int>(host)), button_.GetMinorRev(static_cast<int>(host)), &full),
              S_OK);
    // A new device instance is created for each port, so no two ports of the copy share a handle.
    // Each has the codes of the network drive's module, which lets the same host serve both the
    // search that fails and the one that succeeds.
    for (int port = 1; port <= 14; ++port) {
      LONG device = 0, value = 0;
      ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(
                    button_.GetBrandCode(static_cast<int>(atOccupied)), 0, family, config, 0,
                    button_.GetMajorRev(static_cast<int>(atOccupied)), button_.GetMinorRev(static_cast<int>(atOccupied)),
                    &device),
                S_OK);
      ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->AddAdapterPort(full, port, device, &value), S_OK) << port;
    }
    model_.Answer("GetModuleAttributeFlag(3, 130, 0, 0)", S_OK, {0});
    Bind();
    int add = -1;
    EXPECT_EQ(button_.GetNewConnectedCommModulePort(3, family + 1000, config, static_cast<int>(full), &add), 0);
    EXPECT_EQ(add, 0);
    // Full ports matter only when a module has to be added: one that the drive already has is
    // still found at the port asked for, 3.
    EXPECT_EQ(button_.GetNewConnectedCommModulePort(3, family, config, static_cast<int>(full), &add), 3);
  }
  // A port that cannot be read ends with 0 and message 8003.
  model_.Answer("GetModuleAttributeFlag(3, 130, 0, 0)", S_OK, {0});
  Bind();
  // The port asked for does hold the module, so the 0 comes from the failed read alone. The
  // message tells this 0 apart from the one for a drive without a free port.
  Server().AddFault({.operation = "GetPortSchemaInstance"});
  int add = -1;
  EXPECT_EQ(button_.GetNewConnectedCommModulePort(occupied, family, config, static_cast<int>(host), &add), 0);
  EXPECT_EQ(std::u16string(button_.FailureMessage().GetString()), u"Text 8003");
}

TEST_F(SyncButtonTest, TheUploadSettingIsWrittenWhenClickedEvenWhenTheQuestionIsCancelled) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  const ScopedProfile profile;
  CWinApp* app = AfxGetApp();
  ASSERT_NE(app, nullptr);
  app->WriteProfileInt(u"Settings", u"AllowConfigObjectUpload", 1);
  int shownChecked = -1;
  kpl::test::driver().install([&](kpl::test::Session& s) {
    shownChecked = s.control(298).checked();
    s.control(298).click();
    // The default of 7 is a value that the box does not write, so an absent entry would read as 7
    // and could not pass for the 0 expected.
    EXPECT_EQ(AfxGetApp()->GetProfileInt(u"Settings", u"AllowConfigObjectUpload", 7), 0u) << "written at once";
    s.cancel();
  });
  CFullPartialMatchDlg question;
  EXPECT_EQ(question.DoModal(), IDCANCEL);
  EXPECT_EQ(shownChecked, BST_CHECKED);
  EXPECT_EQ(app->GetProfileInt(u"Settings", u"AllowConfigObjectUpload", 7), 0u);
}

// The dialog's command: a synchronisation that fails (here the drive model cannot load the drive's online
// tree) ends with the procedure's report, and the dialog's synchronised state follows the button's result.
TEST_F(SyncButtonTest, TheDialogsCommandReportsAFailedSynchronisationAndStaysUnsynchronised) {
  ASSERT_NO_FATAL_FAILURE(OpenWithButton());
  // This test uses the dialog's own button, with its real procedures, instead of the recording
  // one, since the command goes to the dialog.
  dialog_->m_btnSyncToDrive.Initialize(&model_, dialog_->m_pIQXDriveSchemaManager, nullptr, nullptr, nullptr, nullptr,
                                       &*dialog_);
  model_.Answer("GetModuleAttribute(3, 106, 0)", E_FAIL);  // the refresh afterwards stops early
  model_.Answer("LoadObjectTree", E_FAIL);
  dialog_->m_bIsFennick = 1;
  dialog_->m_bSyncedToDrive = 0;
  Answering(293);
  // SendMessage returns after the command has been handled, so the question, the report and the
  // dialog's state can be checked directly afterwards.
  dialog_->SendMessage(WM_COMMAND, 277, 0);
  EXPECT_EQ(seen_.shown, 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, u"Text 8006");
  EXPECT_EQ(dialog_->m_btnSyncToDrive.WasSynced(), 0);
  EXPECT_EQ(dialog_->m_bSyncedToDrive, 0);
  // 80004005 is E_FAIL in hexadecimal, the result scripted for LoadObjectTree.
  EXPECT_TRUE(Traced(u"ERROR: Call to LoadObjectTree(101): 80004005"));
  // The language is put back only after a procedure that succeeded, so a failed one must leave the
  // cache's language untouched.
  EXPECT_TRUE(model_.CallsOf("ChangeLanguageDrive").empty());
}

}  // namespace
}  // namespace quenmoor_test
