// The sync to drive button pressed in the probe drive dialog: the question, the drive path browser of the drive
// database stand-in, the choice of procedure (a recording button stands in for the procedures, which come with
// later work), the language put back afterwards and the reports; the online tree, the communication module
// checks and the full or partial question on their own.
#include <map>

#include "drivedb/DriveDbIds.h"
#include "probe_dialog_fixture.h"
#include "sync/FullPartialMatchDlg.h"

namespace quenmoor_test {
namespace {

// A sync button whose procedures record that they ran and answer the test's result.
class RecordingSyncButton : public CSyncToDriveButton {
 public:
  std::vector<std::string> procedures;
  int result = 1;
  using CSyncToDriveButton::GetNewConnectedCommModulePort;

 protected:
  int FullSync() override { return Ran("full"); }
  int PartialSync() override { return Ran("partial"); }
  int MultiDriveSync() override { return Ran("multi-drive"); }
  int FennickSync(BOOL full) override { return Ran(full ? "fennick full" : "fennick partial"); }

 private:
  int Ran(const char* name) {
    procedures.emplace_back(name);
    return result;
  }
};

// What the question showed and how it was answered.
struct QuestionSeen {
  int shown = 0;
  bool partialEnabled = true;
  bool datalinksVisible = true;
  std::u16string explanation;
};

class SyncButtonTest : public ProbeDialogTest {
 protected:
  void OpenWithButton() {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    Server().ClearCalls();
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {40});
    model_.Answer("GetModuleAttribute(5, 101, 0)", S_OK, {41});
    model_.Answer("ChangeLanguageDrive", S_OK, {0});
    ASSERT_TRUE(button_.Create(u"Sync", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &*dialog_, 9277));
  }
  void Bind() {
    button_.Initialize(&model_, dialog_->m_pIQXDriveSchemaManager, nullptr, nullptr, nullptr, nullptr, &*dialog_);
  }
  // Answers the question with `action` (a button id, -297 to uncheck 297 before pressing full, -296 to uncheck
  // it before pressing partial, or IDCANCEL) and every box with OK, recording both.
  void Answering(int action) {
    seen_ = {};
    boxes_.clear();
    kpl::test::driver().install([this, action](kpl::test::Session& s) {
      if (s.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes_.push_back(s.info());
        s.answer(IDOK);
        return;
      }
      if (s.info().templateId != 210) return s.cancel();
      ++seen_.shown;
      seen_.partialEnabled = s.control(296).enabled();
      seen_.datalinksVisible = s.control(297).visible();
      seen_.explanation = s.control(295).text();
      if (action == IDCANCEL) return s.cancel();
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
  for (const Case& c : {Case{293, "full", 1, 0}, Case{296, "partial", 0, 0}, Case{-297, "full", 1, 1},
                        Case{-296, "partial", 0, 1}}) {
    SCOPED_TRACE(c.action);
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
      EXPECT_EQ(seen_.explanation, c.partialEnabled ? u"Explanation" : u"Text 124");
      EXPECT_EQ(button_.KeepsProjectDatalinks(), 0);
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
  EXPECT_EQ(button_.ReportSuppressed(), 1);
  EXPECT_EQ(button_.WasSynced(), 0);
  EXPECT_TRUE(button_.procedures.empty());
  ASSERT_FALSE(model_.Calls().empty());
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
  const Case cases[] = {
      {"cache host unreadable", [&] { model_.Answer("GetModuleAttribute(3, 101, 0)", E_FAIL); }, u"Text 8003", false},
      {"English cache host unreadable", [&] { model_.Answer("GetModuleAttribute(5, 101, 0)", E_FAIL); }, u"Text 8003",
       false},
      {"browser closed without a path",
       [&] { Server().ScriptPathBrowser({drivedb::test::BrowserAnswer{S_OK, u"", S_OK}}); }, u"", false},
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
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->CreateSchemaInstance(3, source, &aux, 2, &cacheHost, &unused, 0), S_OK);
  SysFreeString(source);
  SysFreeString(aux);
  LONG language = -1;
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
  model_.Answer("ChangeLanguageDrive(3, 6)", E_FAIL);
  Bind();
  model_.ClearCalls();
  Press();
  EXPECT_EQ(button_.WasSynced(), 1);
  const auto changes = model_.CallsOf("ChangeLanguageDrive");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].rfind("ChangeLanguageDrive(3, 0", 0), 0u) << changes[1];
}

}  // namespace
}  // namespace quenmoor_test
