// The drive tools' wizards on the page: their items in the tool bar's drop-down and the device menus, the
// launch after the confirmation with the server's own boxes switched off around it, and the browser.
#include "popup_menu_support.h"

namespace tarnwick_test::wizard_tests {
namespace {

using namespace drivepage;

// A wizard list text with '|' for the separator.
std::u16string WizardList(const char* readable) {
  std::u16string text;
  for (const char* c = readable; *c != 0; ++c) text += *c == '|' ? u'\x1F' : static_cast<char16_t>(*c);
  return text;
}

class WizardTest : public PopUpMenuTest {
 protected:
  // Opens the tool bar's wizard drop-down and answers it with `pick` (0 cancels): the menu's items.
  std::vector<kpl::test::MenuItemView> DropDown(OpenedPage& page, UINT pick = 0) {
    std::vector<kpl::test::MenuItemView> shown;
    kpl::test::driver().install([&](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::PopupMenu && shown.empty()) {
        shown = open.info().menu;
        if (pick != 0) return open.pick(pick);
      }
      open.cancel();
    });
    page.ToolBar().pressDropDown(kCmdWizardBrowser);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    kpl::test::driver().clear();
    return shown;
  }
  // The server calls of the UI settings and the launch, in order, as "get 1042", "set 1041=1", "launch 1/1"
  // (the launch with the 1041 and 1043 values it saw).
  std::vector<std::string> BracketCalls() const {
    std::vector<std::string> out;
    for (const drivedb::test::CallRecord& call : (*server_)->Calls()) {
      const std::string failed = SUCCEEDED(call.hr) ? "" : " failed";
      if (call.operation == "GetGenericData" && call.inputs.at(0) == "0")
        out.push_back("get " + call.inputs.at(1) + failed);
      else if (call.operation == "SetGenericData" && call.inputs.at(0) == "0")
        out.push_back("set " + call.inputs.at(1) + "=" + call.inputs.at(3) + failed);
      else if (call.operation == "LaunchWizardHWND")
        out.push_back("launch " + std::to_string(call.suppressErrors) + "/" + std::to_string(call.assumeDefault) + failed);
    }
    return out;
  }
  // Answers the confirmation with `button` and keeps the text it showed.
  static kpl::test::Handler AnswerConfirmation(int button, std::u16string* text = nullptr) {
    return [button, text](kpl::test::Session& open) {
      if (open.info().kind == kpl::test::ModalKind::Dialog && open.info().templateId == kWizardConfirmTemplate) {
        if (text != nullptr) *text = kpl::test::ControlView(open.info().hwnd, kWizardConfirmText).text();
        open.answer(button);
        return;
      }
      open.cancel();
    };
  }
};

TEST_F(WizardTest, TheDropDownListsTheWizardsOfTheDriveAndItsPorts) {
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  Server().QueueUiAnswer(drivedb::test::kUiWizardList, {S_OK, 0, WizardList("1|1|D.dll|D.Start|Start Up|run|")});
  const auto menu = DropDown(page);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].id, 45031u);
  EXPECT_EQ(menu[0].text, u"Wizard for 0 Drive 20  Start Up");
  EXPECT_EQ(menu[1].text, u"Wizard for 5 Ethernet Adapter  X38 Startup Wizard");
  EXPECT_EQ(menu[2].id, 45033u);
  // A single device's menu shows the bare descriptions.
  const auto adapter = RightClick(page, u"5 Ethernet Adapter");
  ASSERT_TRUE(adapter.has_value());
  const kpl::test::MenuItemView* first = Find(*adapter, 45031);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, u"X38 Startup Wizard");
}

TEST_F(WizardTest, NineItemsAtMostAndTheBrowseItemOnce) {
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  // The drive lists twelve and the adapter two more: both lists are cut, the browse item comes once.
  const auto menu = DropDown(page);
  EXPECT_EQ(Ids(menu), "45031 45032 45033 45034 45035 45036 45037 45038 45039 45040");
}

TEST_F(WizardTest, AListThatCannotBeReadEndsTheMenu) {
  struct Case {
    const char* list;
    const char* trace;
  };
  const Case cases[] = {
      {"", "ERROR: delimiter not found"},
      {"2|1|f|c|d|o|", "ERROR: Only know how to interpret Encoded List of Wizards V1."},
      {"1|-1|", "ERROR: Failed to decode number of wizards"},
      {"1|2|f|c|d|o|f2|c2|", "ERROR: Failed to get 3rd item describing a wizard from Encoded List Of Wizards!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().QueueUiAnswer(drivedb::test::kUiWizardList, {S_OK, 0, WizardList(c.list)});
    const int before = TraceCount(c.trace);
    const auto menu = DropDown(page);
    EXPECT_EQ(TraceCount(c.trace), before + 1);
    // Only the items read before the fault stay; an empty menu says that there are none.
    const bool partial = std::string(c.list).rfind("1|2|", 0) == 0;
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0].id, partial ? 45031u : 0u);
    EXPECT_EQ(menu.size(), 1u);
  }
}

TEST_F(WizardTest, ALaunchRunsInsideTheBracketOfTheServersSettings) {
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  Server().ClearCalls();
  std::u16string text;
  ASSERT_TRUE(RightClick(page, u"5 Ethernet Adapter", 45032, AnswerConfirmation(IDOK, &text)).has_value());
  EXPECT_EQ(text, u"The wizard changes the project's configuration of the device. Run it now?");
  const std::vector<std::string> expected = {"get 1042", "get 1043", "set 1041=1", "set 1043=1", "launch 1/1",
                                             "set 1041=0", "set 1043=0"};
  EXPECT_EQ(BracketCalls(), expected);
  // The launch passed the pair listed for the chosen item, and the settings waited 100 ms before going back.
  const auto launches = Server().Calls("LaunchWizardHWND");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].inputs.at(1), std::to_string(adapter_));
  EXPECT_EQ(launches[0].inputs.at(2), "Wizards\\AdapterWizards.dll");
  EXPECT_EQ(launches[0].inputs.at(3), "Adapter.IpSetup");
  const auto sets = Server().Calls("SetGenericData");
  ASSERT_FALSE(sets.empty());
  EXPECT_GE(sets.back().timeMs - launches[0].timeMs, 100);
}

TEST_F(WizardTest, EveryWayOutOfALaunchLeavesTheServersSettingsAsTheyWere) {
  struct Case {
    const char* name;
    int confirm;
    const char* faultOperation;  // the server call that fails, "" none
    const char* faultType;       // its generic data type
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"cancelled", IDCANCEL, "", "", {}},
      // A failed save launches nothing and writes nothing.
      {"save fails", IDOK, "GetGenericData", "1043", {"get 1042", "get 1043 failed"}},
      // A half-done disable is undone.
      {"disable fails", IDOK, "SetGenericData", "1043", {"get 1042", "get 1043", "set 1041=1", "set 1043=1 failed", "set 1041=0", "set 1043=0"}},
      // A failed launch still restores.
      {"launch fails", IDOK, "LaunchWizardHWND", "", {"get 1042", "get 1043", "set 1041=1", "set 1043=1", "launch 1/1 failed",
                                                      "set 1041=0", "set 1043=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().ClearCalls();
    if (*c.faultOperation != 0) {
      drivedb::test::FaultRule rule;
      rule.operation = c.faultOperation;
      if (*c.faultType != 0) rule.argEquals = {{1, c.faultType}};
      rule.nth = 1;
      rule.hr = E_FAIL;
      Server().AddFault(rule);
    }
    ASSERT_TRUE(RightClick(page, u"5 Ethernet Adapter", 45031, AnswerConfirmation(c.confirm)).has_value());
    Server().ClearFaults();
    EXPECT_EQ(BracketCalls(), c.calls);
  }
}

TEST_F(WizardTest, TheBrowserLetsTheUserPickAnyWizardOfTheSelectedDevice) {
  struct Case {
    const char* name;
    bool queued;
    drivedb::test::UiAnswer answer;
    int confirm;
    const char* trace;
    const char* launchedClass;  // "" none
  };
  const Case cases[] = {
      {"cancelled in the browser", true, {S_OK, 0, u""}, IDOK, "User Canceled call to ListWizardsHWND: 0", ""},
      {"an empty pair", true, {S_OK, 1, u"\x1F\x1F"}, IDOK, "ERROR: Invalid File Path: ", ""},
      {"cancelled confirmation", false, {}, IDCANCEL, "AssyFile: Wizards\\Drive20Wizards.dll ClassName: Drive20.Wizard01", ""},
      {"launched", false, {}, IDOK, "Operation: Startup Wizard", "Drive20.Wizard01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().ClearCalls();
    if (c.queued) Server().QueueUiAnswer(drivedb::test::kUiWizardBrowser, c.answer);
    const int before = TraceCount(c.trace);
    kpl::test::driver().install(AnswerConfirmation(c.confirm));
    page.Command(kCmdWizardBrowser);
    kpl::test::driver().clear();
    EXPECT_EQ(TraceCount(c.trace), before + 1);
    const auto launches = Server().Calls("LaunchWizardHWND");
    ASSERT_EQ(launches.size(), *c.launchedClass != 0 ? 1u : 0u);
    if (!launches.empty()) {
      EXPECT_EQ(launches[0].inputs.at(3), c.launchedClass);
      EXPECT_EQ(launches[0].suppressErrors, 1);
      EXPECT_EQ(launches[0].assumeDefault, 1);
    }
    if (launches.empty()) { EXPECT_TRUE(Server().Calls("SetGenericData").empty()); }
  }
}

TEST_F(WizardTest, OnlineWithAnAlertNoWizardStarts) {
  OpenedPage page(window_);
  Script(page);
  page.model_.Answer("GetModuleTextAttribute(2, 105, 0)", S_OK, {}, u"Running");
  ASSERT_EQ(page.OpenActive(1), S_OK);
  page.model_.Answer("GetModuleAttribute(0, 113, 0)", S_OK, {0x10000});
  SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0);
  std::u16string box;
  kpl::test::driver().install([&](kpl::test::Session& open) {
    if (open.info().kind == kpl::test::ModalKind::PopupMenu) return open.pick(kBrowseAllWizardsItem);
    if (open.info().kind == kpl::test::ModalKind::MessageBox) box = open.info().text;
    open.cancel();
  });
  kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
  tree.rightClick(tree.find(u"0 Drive 20"));
  kpl::test::driver().clear();
  EXPECT_EQ(box, u"The drive reports an alert: clear it before a wizard runs.");
  EXPECT_TRUE(Server().Calls("LaunchWizardHWND").empty());
}

}  // namespace
}  // namespace tarnwick_test::wizard_tests
