// The drive tools the page opens on the selected device: which tool each command opens with which arguments
// (the drive database stand-in's call log), the blocks of the drive status alert, the kept tools and their
// status message, and the notices the tools' windows post back.
#include "popup_menu_support.h"

namespace tarnwick_test::launcher_tests {
namespace {

using namespace drivepage;

constexpr char16_t kProjectPath[] = u"C:\\Projects\\Default.xml";

class LauncherTest : public PopUpMenuTest {
 protected:
  void ScriptTools(OpenedPage& page) const {
    Script(page);
    page.model_.Answer("GetModuleTextAttribute(1, 112, 0)", S_OK, {}, kProjectPath);
    page.model_.Answer("GetModuleTextAttribute(2, 106, 0)", S_OK, {}, u"Drive1");
    page.model_.Answer("GetModuleTextAttribute(2, 105, 0)", S_OK, {}, u"Running");
    for (const char* tree : {"1", "2"})
      page.model_.Answer(std::string("GetModuleAttribute(") + tree + ", 103, " + std::to_string(adapter_) + ")", S_OK, {5});
  }
  // The inputs of the server's calls of `operation` since the last ClearCalls, one text each ("a, b, c").
  std::vector<std::string> CallsOf(const char* operation) const {
    std::vector<std::string> out;
    for (const drivedb::test::CallRecord& call : (*server_)->Calls(operation)) {
      std::string line;
      for (const std::string& input : call.inputs) line += (line.empty() ? "" : ", ") + input;
      out.push_back(line);
    }
    return out;
  }
  static std::string Id(HWND window) { return std::to_string(static_cast<LONG>(reinterpret_cast<intptr_t>(window))); }
  static std::string MainId() {
    CWnd* main = AfxGetMainWnd();
    return Id(main != nullptr ? main->GetSafeHwnd() : nullptr);
  }
};

TEST_F(LauncherTest, EachCommandOpensItsToolOnTheSelectedDevice) {
  struct Case {
    const char16_t* label;
    UINT command;
    bool embeddedControllerDrive;
    const char* operation;
    std::string inputs;  // with "%page" and "%main" for the window ids
  };
  const std::string drive = std::to_string(drive_), adapter = std::to_string(adapter_);
  const std::string path = kpl::Utf8FromUtf16(kProjectPath);
  const Case cases[] = {
      // Port 0's parameter list item carries file -2; a device's own item -1.
      {u"Parameters", 32045, false, "OpenParameterList", drive + ", 0, -2, -1, 1, Drive1, " + path + ", 1, %page"},
      {u"5 Ethernet Adapter", 32016, false, "OpenParameterList", adapter + ", 0, -1, -1, 1, Drive1, " + path + ", 1, %page"},
      {u"5 Ethernet Adapter", 32019, false, "OpenDiagnosticItems", adapter + ", 0, Drive1, " + path + ", 1, %page"},
      {u"Parameters", 32114, false, "OpenParameterDialog", drive + ", 0, %page"},
      {u"0 Drive 20", 32020, true, "TxqTitleOpenFennickSetupDlg", drive + ", 0, %main, Drive1, <pointer>"},
      {u"0 Drive 20", 32022, true, "TxqOpenVeltraneSetupDlg", drive + ", 0, %main, <pointer>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    OpenedPage page(window_);
    ScriptTools(page);
    if (c.embeddedControllerDrive) page.model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {1});
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().ClearCalls();
    ASSERT_TRUE(RightClick(page, c.label, c.command).has_value());
    std::string expected = c.inputs;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"%page", Id(page.Window())},
                                     std::pair<std::string, std::string>{"%main", MainId()}})
      if (const size_t at = expected.find(key); at != std::string::npos) expected.replace(at, key.size(), value);
    const std::vector<std::string> calls = CallsOf(c.operation);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], expected);
  }
}

TEST_F(LauncherTest, FaultsOfTheDriveAreItsAlarmsAndOfAPortItsEvents) {
  OpenedPage page(window_);
  ScriptTools(page);
  page.model_.Answer("GetModuleAttribute(1, 103, " + std::to_string(drive_) + ")", S_OK, {0});
  ASSERT_EQ(page.OpenActive(), S_OK);
  Server().ClearCalls();
  page.Command(kCmdFaultEventAlarm);  // port 0's parameter list is selected
  EXPECT_EQ(CallsOf("OpenAlarmDlg"), std::vector<std::string>{std::to_string(drive_) + ", 0, Drive1, <pointer>"});
  kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
  tree.click(tree.find(u"5 Ethernet Adapter"));
  page.Command(kCmdFaultEventAlarm);
  EXPECT_EQ(CallsOf("OpenEventDlg"), std::vector<std::string>{std::to_string(drive_) + ", 0, Drive1, 5, <pointer>"});
  // A tool that fails to open: traced, nothing else.
  drivedb::test::FaultRule rule;
  rule.operation = "OpenEventDlg";
  rule.hr = E_FAIL;
  Server().AddFault(rule);
  const int before = TraceCount("ERROR: calling OpenEventDlg: 80004005");
  page.Command(kCmdFaultEventAlarm);
  EXPECT_EQ(TraceCount("ERROR: calling OpenEventDlg: 80004005"), before + 1);
}

TEST_F(LauncherTest, TheKeptToolsShowTheStatusMessageUntilTheirWindowReports) {
  OpenedPage page(window_);
  ScriptTools(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  const HWND topLevel = GetAncestor(page.Window(), GA_ROOT);
  ASSERT_TRUE(RightClick(page, u"Parameters", 32045).has_value());
  EXPECT_EQ(page.Hint(), u"A drive tool is open. Close it to go on here.");
  EXPECT_FALSE(IsWindowEnabled(topLevel));
  // The diagrams' notice does not end another tool's message; the tool window's notice does.
  SendMessageW(page.Window(), kMsgDiagramClosed, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(topLevel));
  SendMessageW(page.Window(), kMsgToolWindowUpdate, 0, 0);
  EXPECT_TRUE(IsWindowEnabled(topLevel));
  EXPECT_EQ(page.Hint(), u"");
  // The page keeps the tool; a second list releases the first tool before it makes its own.
  EXPECT_EQ(Server().LiveObjects("IQXDriveParmProperties"), 1);
  ASSERT_TRUE(RightClick(page, u"5 Ethernet Adapter", 32016).has_value());
  EXPECT_EQ(Server().LiveObjects("IQXDriveParmProperties"), 1);
  // The tool's own report, posted to the window the page gave it, ends the message too.
  EXPECT_FALSE(IsWindowEnabled(topLevel));
  ASSERT_TRUE(Server().FireToolEvent(drivedb::test::ToolEvent::Close));
  for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
  EXPECT_TRUE(IsWindowEnabled(topLevel));
  // Without a message the notice does nothing.
  page.model_.ClearCalls();
  SendMessageW(page.Window(), kMsgToolWindowUpdate, 0, 0);
  EXPECT_TRUE(page.model_.CallsOf("GetModuleAttributeFlag(1, 131").empty());
}

// Online, while a kept tool's status message shows, a drive status update only empties and hides the status
// and alert texts (1012, 1007), whatever the drive reports; the rest of the device view stays. Once the tool
// reports, they show again.
TEST_F(LauncherTest, WhileTheStatusMessageShowsAStatusUpdateOnlyHidesTheStatusTexts) {
  OpenedPage page(window_);
  ScriptTools(page);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  const HWND topLevel = GetAncestor(page.Window(), GA_ROOT);
  ASSERT_TRUE(RightClick(page, u"Parameters", 32045).has_value());
  ASSERT_FALSE(IsWindowEnabled(topLevel));
  const std::u16string port = page.Control(1027).text(), kind = page.Control(1028).text();
  for (const int status : {0, 0x10000}) {
    SCOPED_TRACE(status);
    page.model_.Answer("GetModuleAttribute(0, 113, 0)", S_OK, {status});
    SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0);
    for (const int id : {1007, 1012}) {
      EXPECT_FALSE(page.Control(id).visible()) << id;
      EXPECT_EQ(page.Control(id).text(), u"") << id;
    }
    EXPECT_EQ(page.Control(1027).text(), port);
    EXPECT_EQ(page.Control(1028).text(), kind);
    EXPECT_EQ(page.Hint(), u"A drive tool is open. Close it to go on here.");
  }
  page.model_.Answer("GetModuleAttribute(0, 113, 0)", S_OK, {0});
  SendMessageW(page.Window(), kMsgToolWindowUpdate, 0, 0);
  EXPECT_TRUE(IsWindowEnabled(topLevel));
  SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0);
  EXPECT_TRUE(page.Control(1007).visible());
  EXPECT_TRUE(page.Control(1012).visible());
}

TEST_F(LauncherTest, TheDiagramsOpenOnTheDeviceAndTheirNoticeEndsTheirMessage) {
  OpenedPage page(window_);
  ScriptTools(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  Server().ClearCalls();
  ASSERT_TRUE(RightClick(page, u"Diagrams", 32121).has_value());
  EXPECT_EQ(CallsOf("SetSchemaInstance"), std::vector<std::string>{"0"});
  EXPECT_EQ(CallsOf("SetTitle"), std::vector<std::string>{"Drive1"});
  EXPECT_EQ(CallsOf("Open"), std::vector<std::string>{Id(page.Window())});
  EXPECT_EQ(page.Hint(), u"A diagram window is open.");
  SendMessageW(page.Window(), kMsgDiagramClosed, 0, 0);
  EXPECT_EQ(page.Hint(), u"");
}

TEST_F(LauncherTest, OnlineTheAlertBlocksTheKeptTools) {
  struct Case {
    const char16_t* label;
    UINT command;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"Parameters", 32045, u"The drive reports an alert: the parameters open once it is cleared."},
      {u"0 Drive 20", 32043, u"The drive reports an alert: the diagnostic items open once it is cleared."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    OpenedPage page(window_);
    ScriptTools(page);
    ASSERT_EQ(page.OpenActive(1), S_OK);
    page.model_.Answer("GetModuleAttribute(0, 113, 0)", S_OK, {0x10000});
    SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0);
    Server().ClearCalls();
    std::u16string box, caption;
    ASSERT_TRUE(RightClick(page, c.label, c.command, [&](kpl::test::Session& open) {
                  box = open.info().text;
                  caption = open.info().caption;
                  open.cancel();
                }).has_value());
    EXPECT_EQ(box, c.text);
    EXPECT_EQ(caption, u"The drive reports an alert.");
    EXPECT_EQ(Server().LiveObjects("IQXDriveParmProperties"), 0);
  }
}

TEST_F(LauncherTest, OnlineTheParametersOfTheDriveAreReadBeforeTheListOpens) {
  OpenedPage page(window_);
  ScriptTools(page);
  page.model_.Answer("GetModuleAttributeFlag(2, 125, 0, 0)", S_OK, {1});
  ASSERT_EQ(page.OpenActive(1), S_OK);
  Server().ClearCalls();
  page.model_.ClearCalls();
  ASSERT_TRUE(RightClick(page, u"Parameters", 32045).has_value());
  const auto uploads = CallsOf("UploadHWND");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].substr(0, uploads[0].find(',', uploads[0].find(',') + 1)), std::to_string(drive_) + ", 2");
  EXPECT_EQ(page.model_.CallsOf("DoCommand(2, 124, 0, 0)").size(), 1u);
}

TEST_F(LauncherTest, TheWebUpdateOpensTheMakersPage) {
  OpenedPage page(window_);
  ScriptTools(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  kpl::test::clearJournal();
  ASSERT_TRUE(RightClick(page, u"0 Drive 20", 32112).has_value());
  bool opened = false;
  for (const kpl::test::JournalEntry& entry : kpl::test::journal())
    opened = opened || (entry.api == "ShellExecuteW" && entry.text == u"https://www.example.com/drive-database-updates/");
  EXPECT_TRUE(opened);
}

// Online, the tool window's notice offers to upload the port when its configuration change values differ from
// the drive's; not in an embedded configuration.
TEST_F(LauncherTest, OnlineTheToolsNoticeOffersTheUploadOfAChangedPort) {
  struct Case {
    const char* name;
    bool embedded;
    int differ;
    int answer;
    bool asked;
    bool uploaded;
  };
  const Case cases[] = {
      {"differs, yes", false, 1, IDYES, true, true},
      {"differs, no", false, 1, IDNO, true, false},
      {"same", false, 0, IDYES, false, false},
      {"embedded", true, 1, IDYES, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    ScriptTools(page);
    page.model_.Answer("DoCommand(1, 178, 0, 0)", S_OK, {c.embedded ? 1 : 0});
    page.model_.Answer("GetModuleAttributeFlag(1, 131, 2, 5)", S_OK, {c.differ});
    ASSERT_EQ(page.OpenActive(1), S_OK);
    ASSERT_TRUE(RightClick(page, u"5 Ethernet Adapter", 32016).has_value());
    Server().ClearCalls();
    std::u16string asked;
    kpl::test::driver().install([&](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::MessageBox) {
        // The question first; the upload that follows may name a port this test's model does not let it write.
        if (!asked.empty()) return open.answer(IDOK);
        asked = open.info().text;
        return open.answer(c.answer);
      }
      open.cancel();
    });
    SendMessageW(page.Window(), kMsgToolWindowUpdate, 0, 0);
    kpl::test::driver().clear();
    EXPECT_EQ(!asked.empty(), c.asked);
    if (c.asked) {
      EXPECT_EQ(asked, u"The configuration of this port was changed in the drive. Upload it into the project now?");
    }
    EXPECT_EQ(!CallsOf("UploadHWND").empty(), c.uploaded);
    EXPECT_NE(page.Hint(), u"A drive tool is open. Close it to go on here.");
  }
}

// A double click on a tree item opens the tool of its kind.
TEST_F(LauncherTest, ADoubleClickOpensTheToolOfTheItem) {
  struct Case {
    const char16_t* label;
    const char* operation;
  };
  const Case cases[] = {
      {u"Parameters", "OpenParameterList"},
      {u"Peripheral parameters", "OpenParameterList"},
      {u"Diagrams", "Open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    OpenedPage page(window_);
    ScriptTools(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().ClearCalls();
    kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
    const HTREEITEM item = tree.find(c.label);
    ASSERT_NE(item, nullptr);
    SendMessageW(tree.hwnd(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    tree.doubleClick(item);
    EXPECT_EQ(CallsOf(c.operation).size(), 1u);
    SendMessageW(page.Window(), c.operation == std::string("Open") ? kMsgDiagramClosed : kMsgToolWindowUpdate, 0, 0);
  }
}

// The parameter list learns of an embedded configuration; when the model cannot say, nothing opens.
TEST_F(LauncherTest, TheParameterListFollowsTheEmbeddedConfiguration) {
  struct Case {
    const char* name;
    HRESULT hr;
    int embedded;
    size_t told;
    size_t opened;
  };
  for (const Case& c : {Case{"embedded", S_OK, 1, 1, 1}, Case{"not embedded", S_OK, 0, 0, 1},
                        Case{"the model fails", E_FAIL, 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    ScriptTools(page);
    page.model_.Answer("DoCommand(1, 178, 0, 0)", c.hr, {c.embedded});
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().ClearCalls();
    ASSERT_TRUE(RightClick(page, u"Parameters", 32045).has_value());
    EXPECT_EQ(CallsOf("SetEmbeddedConfiguration").size(), c.told);
    EXPECT_EQ(CallsOf("OpenParameterList").size(), c.opened);
    EXPECT_EQ(page.Hint().empty(), c.opened == 0);
    SendMessageW(page.Window(), kMsgToolWindowUpdate, 0, 0);
  }
}

// Online the non-volatile storage functions of the drive open over the application's main window, named by
// the online tree's module name.
TEST_F(LauncherTest, OnlineTheNonVolatileStorageOpensOnTheDrive) {
  OpenedPage page(window_);
  ScriptTools(page);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  Server().ClearCalls();
  page.model_.ClearCalls();
  ASSERT_TRUE(RightClick(page, u"0 Drive 20", 32027).has_value());
  EXPECT_EQ(CallsOf("OpenNVSDlgModalParent"),
            std::vector<std::string>{std::to_string(drive_) + ", 0, <pointer>, " + MainId() + ", Drive1"});
  EXPECT_FALSE(page.model_.CallsOf("GetModuleTextAttribute(2, 106, 0)").empty());
}

// The second data table of a device that has one (device attribute 506 with bits 0 and 1): a double click on
// its entry opens that table, the menu's command the parameter list.
TEST_F(LauncherTest, TheSecondDataTableOpensFromItsEntry) {
  const LONG embeddedAdapter = Device(160, 128, 1, 1, drive_, 6);
  struct Case {
    bool doubleClick;
    const char* opened;
  };
  for (const Case& c : {Case{true, "OpenSecondDataTable"}, Case{false, "OpenParameterList"}}) {
    SCOPED_TRACE(c.opened);
    OpenedPage page(window_);
    ScriptTools(page);
    page.model_.Answer("GetModuleAttribute(1, 102, 6)", S_OK, {static_cast<int>(embeddedAdapter)});
    ASSERT_EQ(page.OpenActive(), S_OK);
    kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
    const HTREEITEM entry = tree.find(u"Second data table");
    ASSERT_NE(entry, nullptr) << "the embedded adapter (attribute 506 = 3) shows its second data table";
    Server().ClearCalls();
    if (c.doubleClick) {
      SendMessageW(tree.hwnd(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(entry));
      tree.doubleClick(entry);
    } else {
      ASSERT_TRUE(RightClick(page, u"Second data table", 32123).has_value());
    }
    EXPECT_EQ(CallsOf(c.opened).size(), 1u);
    EXPECT_EQ(CallsOf(c.doubleClick ? "OpenParameterList" : "OpenSecondDataTable").size(), 0u);
    SendMessageW(page.Window(), kMsgToolWindowUpdate, 0, 0);
  }
}

}  // namespace
}  // namespace tarnwick_test::launcher_tests
