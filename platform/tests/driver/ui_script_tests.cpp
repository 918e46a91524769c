// Scripted sessions: the script text's parser (malformed text refused with the line and the reason) and the
// runner driving modal dialogs, boxes and menus end to end, with the steps between them and the grid hook.
#include <filesystem>
#include <fstream>

#include "driver_support.h"

namespace {

using drivertest::DriverTest;
using kpl::test::parseUiScript;
using kpl::test::ScriptArg;
using kpl::test::UiScriptRunner;

TEST(UiScriptParser, MalformedScriptsAreRefusedWithTheLineAndTheReason) {
  // The scripts are std::string because one of them carries a NUL. The explicit length of 14 in
  // that row takes in the five characters of the first line, the eight of " dump 1 " and the NUL
  // itself; built from the literal alone, the string would stop before the NUL and the row would
  // test nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"dialg 153 { press 1 }", "line 1: unknown step 'dialg'"},
      {"dialog 153", "line 1: 'dialog' needs a block { ... }"},
      {"dialog 153 { press 1 ", "line 1: a block without its closing '}'"},
      {"dialog 153 { press 1 } press 2", "line 1: unexpected text after the step"},
      {"dialog any { press }", "line 1: 'press' needs one id (0-65535)"},
      {"dialog 70000 { press 1 }", "line 1: 'dialog' needs a template id (1-65535) or 'any'"},
      {"dialog 1 { fly 3 }", "line 1: unknown action 'fly' in a dialog step"},
      {"dialog 1 { type 5 7 }", "line 1: 'type' needs a control id and a text"},
      {"dialog 1 { grid 2 { grid 3 { click 1 1 } } }", "line 1: blocks nested too deep"},
      {"dialog 1 { grid 2 { click 1 } press 2 }", "line 1: ';' or '}' expected"},
      {"msgbox text~\"Data { answer 6 }", "line 1: text without its closing quote"},
      {"msgbox text~ { answer 6 }", "line 1: 'text~' needs a value"},
      {"msgbox style=\"x\" { default }", "line 1: 'style=' needs a number"},
      {"msgbox colour~\"x\" { default }", "line 1: unknown condition 'colour~'"},
      {"msgbox { default }", "line 1: 'msgbox' needs 'any' or conditions"},
      {"menu { pick 0 }", "line 1: 'pick' needs a command (1-65535)"},
      {"file-open { choose 5 }", "line 1: 'choose' needs a path and an optional filter index"},
      {"advance 99999999999999", "line 1: number out of range"},
      {"advance 12abc", "line 1: malformed number"},
      {"pump now", "line 1: 'pump' takes no arguments"},
      {"pump { }", "line 1: 'pump' takes no block"},
      {"# comment\n\n  dump 0", "line 3: 'dump' needs a template id (1-65535)"},
      {"expect-journal msgbox", "line 1: 'expect-journal' needs a category and a string id or a text"},
      {"@", "line 1: unexpected character '@'"},
      {"dialog 1 { type 5 \"\xC3\" }", "line 1: text that is not valid UTF-8"},
      {std::string("pump\n dump 1 \0", 14), "line 2: a NUL character"},
      {"dump 1\n" + std::string(kpl::test::kMaxScriptLine + 1, ' '), "line 2: line too long"},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    EXPECT_FALSE(parseUiScript(text, &error)) << text;
    EXPECT_EQ(error, expected) << text;
  }
}

TEST(UiScriptParser, TheStepsOfTheScriptFormReadAsWritten) {
  const std::string text =
      "# a session\n"
      "dialog 153 { select 1000 \"index:2\"; check 281 1; type 309 \"12\"; press 1 }  # the definition\n"
      "msgbox text~\"Datalinks\" caption=\"Say \"\"yes\"\"\" { answer 6 }\n"
      "msgbox any { default }\n"
      "file-open { choose \"C:\\Data\\x.dno\" 2 }\n"
      "menu { pick 32033 }\n"
      "grid 221 { choose 4 2 \"Speed Ref A\"; click 4 1 }\n"
      "\r\n"
      "advance 0x1F4\n"
      "pump\n"
      "dump 101\n"
      "expect-journal msgbox 8240\n";
  // The same error string is reused by the later parses in this test, so it is only worth printing
  // next to the parse that has just failed.
  std::string error;
  auto script = parseUiScript(text, &error);
  // This has to be an ASSERT: the lines below dereference the optional and index into its steps,
  // which is undefined when the parse failed or gave fewer steps than expected.
  ASSERT_TRUE(script) << error;
  const auto& steps = script->steps;
  ASSERT_EQ(steps.size(), 10u);
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_EQ(steps[0].name, "dialog");
  ASSERT_EQ(steps[0].actions.size(), 4u);
  EXPECT_EQ(steps[0].actions[0].verb, "select");
  EXPECT_EQ(steps[0].actions[0].args[1].text, u"index:2");
  // A condition is a single argument: its word keeps the operator ("caption=") and its value sits
  // in the same entry. Inside quotes a doubled quote stands for one, so "Say ""yes""" reads as Say
  // "yes".
  EXPECT_EQ(steps[1].args[1].word, "caption=");
  EXPECT_EQ(steps[1].args[1].text, u"Say \"yes\"");
  EXPECT_EQ(steps[3].actions[0].args[0].text, u"C:\\Data\\x.dno");  // backslashes kept
  EXPECT_EQ(steps[5].name, "grid");
  EXPECT_EQ(steps[5].actions[1].verb, "click");
  EXPECT_EQ(steps[6].line, 9);
  // Numbers may be written in hexadecimal: 0x1F4 is 500.
  EXPECT_EQ(steps[6].args[0].number, 500);
  EXPECT_EQ(steps[9].args[0].word, "msgbox");
  EXPECT_EQ(steps[9].args[1].number, 8240);
  // Empty text is a valid script without steps, not an error.
  EXPECT_TRUE(parseUiScript("", &error));
  // A condition's number follows its '=' with or without a blank, as its text follows '~' or '='.
  for (const char* box : {"msgbox style=0x34 text~\"Apply\" { answer 6 }", "msgbox style= 0x34 text~\"Apply\" { answer 6 }"}) {
    auto condition = parseUiScript(box, &error);
    ASSERT_TRUE(condition) << box << ": " << error;
    // Two arguments, not three: the blank after "style=" must not split the condition into a word
    // and a loose number.
    ASSERT_EQ(condition->steps[0].args.size(), 2u) << box;
    EXPECT_EQ(condition->steps[0].args[0].word, "style=") << box;
    EXPECT_EQ(condition->steps[0].args[0].number, 0x34) << box;
    EXPECT_EQ(condition->steps[0].args[1].text, u"Apply") << box;
  }
  // Which step names the parser accepts depends on what is registered at the time of the parse, so
  // the same text is refused here and accepted after the registration below. A handler must
  // therefore be registered before the script that uses it is parsed.
  EXPECT_FALSE(parseUiScript("tree 5 { click 1 }", &error));  // not registered
  kpl::test::registerScriptStep("tree", [](const kpl::test::ScriptStep&, kpl::test::ScriptStepContext&,
                                           std::string*) { return true; });
  EXPECT_TRUE(parseUiScript("tree 5 { click 1 }", &error)) << error;
  kpl::test::registerScriptStep("tree", nullptr);
}

// The settings dialog of the test resources: More... opens dialog 102, OK asks whether to replace.
constexpr int kUiScriptName = 1001, kUiScriptType = 1002, kUiScriptEnabled = 1003, kUiScriptMore = 1005;

// The dialog most of the runner tests drive. Its public members are filled in OnOK alone, so after
// a cancel they keep their initial values, and m_type stays -1. Both of its buttons of interest
// open a further modal window from inside their handler, which makes a script meet nested
// interactions.
class CScriptedDlg : public CDialog {
 public:
  CScriptedDlg() : CDialog(101) {}
  CString m_name, m_moreText;
  int m_type = -1;
  int m_enabled = 0;
  int m_replace = 0;
  BOOL OnInitDialog() override {
    // The items go in before the script can select one; "Gamma" gets index 2, the value the
    // end-to-end test expects in m_type.
    for (LPCWSTR item : {u"Alpha", u"Beta", u"Gamma"})
      SendDlgItemMessageW(m_hWnd, kUiScriptType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    return CDialog::OnInitDialog();
  }
  // The controls are read first, while the dialog still exists, and the base call that ends the
  // dialog comes last. The question in between is a modal box of its own, so a press of OK does
  // not finish until something has answered it; either answer closes the dialog and is only
  // recorded.
  void OnOK() override {
    GetDlgItemText(kUiScriptName, m_name);
    m_type = static_cast<int>(SendDlgItemMessageW(m_hWnd, kUiScriptType, CB_GETCURSEL, 0, 0));
    m_enabled = static_cast<int>(IsDlgButtonChecked(kUiScriptEnabled));
    m_replace = AfxMessageBox(8240, MB_YESNO | MB_ICONQUESTION);
    CDialog::OnOK();
  }
  afx_msg void OnMore() {
    CDialog more(102, this);
    more.DoModal();
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CScriptedDlg, CDialog)
  ON_BN_CLICKED(kUiScriptMore, &CScriptedDlg::OnMore)
END_MESSAGE_MAP()

class UiScripts : public DriverTest {
 protected:
  // Parses the text and wraps it in a runner whose output is collected in output_. A parse error
  // is reported without stopping the test, since a function that returns a value cannot use
  // ASSERT, and an empty script takes its place. The output callback captures the fixture, so a
  // runner must not outlive the test that made it.
  UiScriptRunner Runner(const std::string& text) {
    std::string error;
    auto script = parseUiScript(text, &error);
    EXPECT_TRUE(script) << error;
    return UiScriptRunner(script.value_or(kpl::test::UiScript{}), {[this](const std::string& s) { output_.push_back(s); }, {}});
  }
  std::vector<std::string> output_;
};

// Follows the nesting of a session. The block of dialog 101 presses 1005, whose handler opens
// dialog 102, and the second step answers that one while the first block is still waiting. Then
// the block presses OK, and the box it raises meets the msgbox step. Steps that are not
// interactions run between them in script order, so the first expect-journal sees dialog 102
// already journaled.
TEST_F(UiScripts, AScriptDrivesAModalDialogEndToEnd) {
  // With a manual clock only the script moves time, so the 250 of the advance step can be checked
  // exactly: 1'000'000 becomes 1'000'250.
  kpl::test::Clock::useManual(1'000'000);
  UiScriptRunner runner = Runner(
      "advance 250\n"
      "dialog 101 { type 1001 \"Drive 7\"; select 1002 \"Gamma\"; check 1003 1; press 1005; press 1 }\n"
      "dialog 102 { type 2001 \"inner\"; press 1 }\n"
      "expect-journal dialog \"dialog 102\"\n"
      "msgbox text~\"Replace\" { answer 7 }\n"
      "expect-journal msgbox 8240\n");
  runner.start();
  EXPECT_EQ(kpl::test::Clock::now(), 1'000'250);  // the step before the first interaction ran at once
  CScriptedDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // finish() comes after the dialog has returned, because the last step checks the journal for the
  // box that OK raised.
  EXPECT_TRUE(runner.finish());
  EXPECT_EQ(runner.errors(), std::vector<std::string>{});
  EXPECT_EQ(dlg.m_name, CString(u"Drive 7"));
  EXPECT_EQ(dlg.m_type, 2);
  EXPECT_EQ(dlg.m_enabled, 1);
  EXPECT_EQ(dlg.m_replace, IDNO);
  // All six steps are counted as done, those that merely check the journal included.
  EXPECT_EQ(runner.position(), 6u);
}

// A question the script leaves unanswered gets its default answer, and the failure says which: the replace
// question of a save dialog keeps the file (No), so that no file is replaced behind the script's back.
TEST_F(UiScripts, AnUnansweredReplaceQuestionKeepsTheFileAndSaysSo) {
  // Paths on drive C: resolve under this temporary root, in its folder C, so the script's
  // C:\Data\x.csv is the file written below.
  kpl::test::ScopedFileRoot root;
  std::filesystem::create_directories(root.path() + "/C/Data");
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the save dialog looks for it.
  std::ofstream(root.path() + "/C/Data/x.csv") << "stored";
  // The script chooses the path but has no step for the question that follows, so the overwrite
  // prompt arrives after the last step.
  UiScriptRunner runner = Runner("file-save { choose \"C:\\Data\\x.csv\" }\n");
  runner.start();
  WCHAR buffer[MAX_PATH] = u"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER;
  // The No given by default makes the call fail and leaves the caller's buffer empty, so a caller
  // sees no path to write to.
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(runner.finish());
  ASSERT_EQ(runner.errors().size(), 1u);
  const std::string error = runner.errors()[0];
  // The message is checked in three parts (where the script ran out, what was asked, which answer
  // was given), which leaves the wording between them free.
  EXPECT_NE(error.find("after the last step (line 1), got "), std::string::npos) << error;
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with("; default answer (No)")) << error;
}

// A runner installed before what starts an interaction runs no step yet, but the first interaction meets the
// script (the steps before it run first), never its default answer; start() then runs nothing twice.
TEST_F(UiScripts, AnInstalledScriptAnswersAnInteractionThatComesBeforeItsStart) {
  kpl::test::Clock::useManual(1'000'000);
  UiScriptRunner runner = Runner("advance 250\nmsgbox any { answer 7 }\n");
  runner.install();
  EXPECT_EQ(kpl::test::Clock::now(), 1'000'000);
  // Installing consumes nothing: position and clock are unchanged until the first interaction or
  // start().
  EXPECT_EQ(runner.position(), 0u);
  // The default of a Yes/No box without a default-button flag is Yes, so No can only have come
  // from the script.
  EXPECT_EQ(MessageBoxW(nullptr, u"Stop?", u"Box", MB_YESNO), IDNO);  // the script's answer, not Yes
  EXPECT_EQ(kpl::test::Clock::now(), 1'000'250);
  // The advance has already run on behalf of the box; were start() to run it again, the clock
  // would show 1'000'500.
  runner.start();
  EXPECT_EQ(kpl::test::Clock::now(), 1'000'250);
  EXPECT_TRUE(runner.finish());
  EXPECT_EQ(runner.errors(), std::vector<std::string>{});
}

TEST_F(UiScripts, FailuresMismatchesAndUnreachedStepsAreReported) {
  UiScriptRunner runner = Runner(
      "msgbox any { answer 7 }\n"
      "grid 1001 { click 4 1 }\n"
      "dialog 999 { press 1 }\n"
      "dump 101\n");
  runner.start();
  EXPECT_EQ(MessageBoxW(nullptr, u"Stop?", u"Box", MB_YESNO), IDNO);
  CDialog more(102);
  EXPECT_EQ(more.DoModal(), IDCANCEL);  // not the expected dialog: the default answer
  EXPECT_FALSE(runner.finish());
  EXPECT_EQ(runner.errors(),
            (std::vector<std::string>{"line 2: grid: no grid with control id 1001",
                                      "line 3: expected dialog 999 { press 1 }, got dialog 102 \"More\"; default answer",
                                      "line 3: step not reached: dialog 999 { press 1 }",
                                      "line 4: step not reached: dump 101"}));
}

// An interaction no step is left for names where the script ran out, never a line 0 the script does not have.
TEST_F(UiScripts, AnInteractionAfterTheLastStepOrWithoutStepsSaysSo) {
  const std::pair<std::string, std::string> cases[] = {
      {"# nothing but a comment\n", "the script has no steps, got dialog 102 \"More\"; default answer"},
      {"msgbox any { answer 7 }\n\npump\n",
       "after the last step (line 3), got dialog 102 \"More\"; default answer"},
  };
  for (const auto& [text, expected] : cases) {
    UiScriptRunner runner = Runner(text);
    runner.start();
    // Only the script that starts with a msgbox step gets a box to answer; rfind with position 0
    // is a test for a prefix.
    if (text.rfind("msgbox", 0) == 0) EXPECT_EQ(MessageBoxW(nullptr, u"Stop?", u"Box", MB_YESNO), IDNO);
    CDialog more(102);
    EXPECT_EQ(more.DoModal(), IDCANCEL) << text;  // nothing answers it: the default answer
    EXPECT_FALSE(runner.finish()) << text;
    EXPECT_EQ(runner.errors(), std::vector<std::string>{expected}) << text;
  }
}

// A failed action does not end its block: all three are tried and each reports its own error. The
// combo box holds three items, so "index:7" is out of range just as "Delta" is unknown. The dump
// fails because dialog 101 is already gone when it runs. Being left open by a block is a note in
// the output, not an error.
TEST_F(UiScripts, ActionsOnControlsAUserCannotReachFailAndOpenBlocksGetTheDefault) {
  UiScriptRunner runner = Runner(
      "dialog 101 { check 9999 1; select 1002 \"Delta\"; select 1002 \"index:7\" }\n"
      "dump 101\n");
  runner.start();
  CScriptedDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // left open by its block: Escape
  EXPECT_FALSE(runner.finish());
  EXPECT_EQ(runner.errors(), (std::vector<std::string>{"line 1: check: control 9999 is missing",
                                                       "line 1: select: control 1002 has no item \"Delta\"",
                                                       "line 1: select: control 1002 has no item \"index:7\"",
                                                       "line 2: no live window built from template 101"}));
  EXPECT_EQ(output_, (std::vector<std::string>{"line 1: left open by its block; default answer"}));
}

TEST_F(UiScripts, MenusAndRegisteredStepsRunInsideTheSession) {
  std::vector<std::string> gridCalls;
  kpl::test::registerScriptStep("grid", [&](const kpl::test::ScriptStep& step, kpl::test::ScriptStepContext& context,
                                            std::string* error) {
    // Inside a dialog block the context's window is that dialog, hence the caption "Settings" in
    // both recorded calls. The nested block arrives as the step's own actions.
    gridCalls.push_back(std::to_string(step.args[0].number) + " in " + kpl::Utf8FromUtf16(context.window.caption()) +
                        ": " + step.actions[0].verb);
    if (step.args[0].number == 1) {
      *error = "no grid 1";
      return false;
    }
    context.output("grid dump");
    return true;
  });
  drivertest::OwnerWindow owner;
  UiScriptRunner runner = Runner(
      "menu { pick 45031 }\n"
      "dialog 101 { grid 1001 { click 4 1 }; grid 1 { click 1 1 }; press 2 }\n"
      "dump 103\n");
  runner.start();
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 45031, u"Wizard A");
  // TPM_RETURNCMD makes the call return the picked command instead of sending it to the owner, so
  // the script's pick is visible directly.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, owner.hwnd(), nullptr), 45031);
  DestroyMenu(popup);
  CDialog panel(103);
  // The modeless panel is created before the modal dialog and destroyed only after finish(), since
  // dump needs a live window built from template 103.
  ASSERT_TRUE(panel.Create(103));
  CScriptedDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(runner.finish());
  // Must happen before the test returns: the registration is global, while gridCalls, which the
  // handler refers to, is a local.
  kpl::test::registerScriptStep("grid", nullptr);
  EXPECT_EQ(gridCalls, (std::vector<std::string>{"1001 in Settings: click", "1 in Settings: click"}));
  EXPECT_EQ(runner.errors(), (std::vector<std::string>{"line 2: grid: no grid 1"}));
  // Exactly two entries also prove that press 2 ran after the failed grid step; a dialog left open
  // would have added a note, although its result would be IDCANCEL all the same.
  ASSERT_EQ(output_.size(), 2u);
  EXPECT_EQ(output_[0], "grid dump");
  EXPECT_NE(output_[1].find("Panel text"), std::string::npos);  // the dump of the live panel
  panel.DestroyWindow();
}

}  // namespace
