// The device tree's pop-up menu: the kind each item opens, the greying rules per kind and page state, the
// Veltrane entry, and the dispatcher of the chosen command.
#include "comparison_fakes.h"
#include "popup_menu_support.h"

namespace tarnwick_test::popup_menu_tests {
namespace {

using namespace drivepage;

// Each case opens a page of its own over the shared host window, so answers scripted for one case
// do not leak into the next. RightClick gets no pick and cancels the menu, so no command runs
// here.
TEST_F(PopUpMenuTest, EachItemOpensTheMenuOfItsKind) {
  struct Case {
    const char16_t* label;
    bool embeddedControllerDrive;
    const char* firstCommands;  // the first commands of the menu, "" for no menu
  };
  // The two host rows differ in flag 116 alone: with it 32022 stands between 32017 and 32024,
  // which pushes 32027 out of the compared part.
  const Case cases[] = {
      {u"Drive1", false, "32000 32036 32033 32106"},          // the module
      {u"0 Drive 20", false, "32021 32043 32017 32024 32027"},  // the host
      {u"0 Drive 20", true, "32021 32043 32017 32022 32024"},   // the embedded-controller host
      {u"5 Ethernet Adapter", false, "32016 32019 32044"},     // a peripheral
      {u"Parameters", false, "32045 32114"},                    // port 0's parameter list
      {u"Diagrams", false, "32121 32042"},
      {u"Peripheral parameters", false, "32122"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.label) + (c.embeddedControllerDrive ? " 125" : ""));
    OpenedPage page(window_);
    Script(page);
    // Answered before the page opens and after Script, so it is in place whenever the page asks.
    // Without it the model's general answer for flags, 0, holds.
    if (c.embeddedControllerDrive) page.model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {1});
    ASSERT_EQ(page.OpenActive(), S_OK);
    const auto menu = RightClick(page, c.label);
    ASSERT_TRUE(menu.has_value());
    // Compares a prefix: "32000 32036 32033 32106" has 23 characters, so the first 23 of the
    // menu's list must equal it and later items may change freely. A menu that is too short fails
    // here without throwing, and the message shows the whole list.
    EXPECT_EQ(Ids(*menu).substr(0, std::string(c.firstCommands).size()), c.firstCommands) << Ids(*menu);
    // The right click selected the item.
    kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
    // The item is looked up by its text. RightClick has already failed the test if no item bears
    // the label, so this loop need not check that it found one.
    for (const kpl::test::TreeItemView& item : tree.items())
      if (item.text == c.label) { EXPECT_TRUE(item.selected); }
  }
}

// The page's state for one greying case.
struct PageState {
  // Passed to OpenActive as controller mode 1; false gives mode 0.
  bool online = false;
  // Raised after the page has opened, through a status update message, and not by ApplyState.
  bool alert = false;
  bool embedded = false;
  // The answer to attribute 114. The greying cases show 1, 3 and 5 as a running comparison, 8 and
  // 9 as an ended one, and 0 as none.
  int state = 0;
  // The port list as the model returns it, with a comma after each number; the empty text means no
  // port is free. This default and that of portValidation repeat what Script answers, so a case
  // written {} is the plain offline drive.
  const char16_t* freePorts = u"1,2,3,";
  int portValidation = 1;
  bool newModule = false;
  // Makes the comm module's port 5, the port at which SetUp attached the adapter; otherwise
  // Script's -1 stands.
  bool commPort = false;
};

// The expected ids are written just as Enabled prints them: in menu order, one blank between them,
// greyed items and separators left out. A new menu item that is enabled therefore has to be added
// to the rows where it shows.
struct GreyCase {
  const char* name;
  PageState page;
  const char* enabled;
};

// Call it after Script and before the page opens. It replaces Script's answers for the free ports
// and the port validation, so in the reverse order the "no free port" and "port validation
// refuses" cases would see a drive that accepts peripherals.
void ApplyState(OpenedPage& page, const PageState& s) {
  page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {s.state});
  page.model_.Answer("GetModuleTextAttribute(1, 104, 0)", S_OK, {}, s.freePorts);
  page.model_.Answer("DoCommand(1, 175, 0, 0)", S_OK, {s.portValidation});
  // Not the same as flag 116 in the test of the menu kinds: that one changes which items the
  // host's menu holds, this one which of them are greyed.
  page.model_.Answer("DoCommand(1, 178, 0, 0)", S_OK, {s.embedded ? 1 : 0});
  if (s.newModule) page.model_.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {1});
  if (s.commPort) {
    // Both trees must name the port, because Script has answered -1 for each of them.
    page.model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {5});
    page.model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {5});
  }
  page.model_.Answer("GetModuleTextAttribute(2, 105, 0)", S_OK, {}, u"Running");
}

class PopUpMenuGreyingTest : public PopUpMenuTest {
 protected:
  // Opens a page per case, brings it into the case's state, right-clicks the item and compares the
  // complete list of enabled commands, so a missing, extra or reordered id fails. An ASSERT leaves
  // this method at once, so the cases after it do not run.
  void Check(const char16_t* label, const std::vector<GreyCase>& cases) {
    for (const GreyCase& c : cases) {
      SCOPED_TRACE(c.name);
      OpenedPage page(window_);
      Script(page);
      ApplyState(page, c.page);
      ASSERT_EQ(page.OpenActive(c.page.online ? 1 : 0), S_OK);
      // The alert comes once the page is active: the model's answer changes first, then the
      // message makes the page take it up. SendMessageW returns after the page has handled it, so
      // the right click below already meets the new state.
      if (c.page.alert) {
        page.model_.Answer("GetModuleAttribute(0, 113, 0)", S_OK, {0x10000});
        SendMessageW(page.Window(), kMsgDriveStatusUpdate, 0, 0);
      }
      const auto menu = RightClick(page, label);
      ASSERT_TRUE(menu.has_value());
      EXPECT_EQ(Enabled(*menu), c.enabled);
    }
  }
};

// 32000 needs both a free port and a port validation of 1: taking away either one gives the same
// list without it. A new module loses 32108 only, and an ended comparison greys nothing, with or
// without changes.
TEST_F(PopUpMenuGreyingTest, ModuleMenu) {
  Check(u"Drive1",
        {
            {"offline", {}, "32000 32036 32033 32106 32108 32111 32028 32032"},
            {"no free port", {.freePorts = u""}, "32036 32033 32106 32108 32111 32028 32032"},
            {"port validation refuses", {.portValidation = 0}, "32036 32033 32106 32108 32111 32028 32032"},
            {"comparison running", {.state = 5}, "32000 32033 32028 32032"},
            {"comparison ended without changes", {.state = 8}, "32000 32036 32033 32106 32108 32111 32028 32032"},
            {"comparison ended with changes", {.state = 9}, "32000 32036 32033 32106 32108 32111 32028 32032"},
            {"new module", {.newModule = true}, "32000 32036 32033 32106 32111 32028 32032"},
            {"online", {.online = true}, "32033 32106 32028 32032"},
            {"online with alert", {.online = true, .alert = true}, "32033 32028 32032"},
            {"online embedded", {.online = true, .embedded = true}, "32033 32032"},
        });
}

// The single-state rows each show one rule: the comm module's port loses 32006, no free port loses
// 32002 but keeps 32003, and a new module loses 32051. 32044 is the reverse case, greyed offline
// and enabled online until an alert comes.
TEST_F(PopUpMenuGreyingTest, PeripheralMenu) {
  Check(u"5 Ethernet Adapter",
        {
            {"offline", {}, "32016 32019 32054 32051 32036 32033 32002 32003 32006 32048 32050 45031 45032"},
            {"the comm module's port", {.commPort = true},
             "32016 32019 32054 32051 32036 32033 32002 32003 32048 32050 45031 45032"},
            {"no free port", {.freePorts = u""}, "32016 32019 32054 32051 32036 32033 32003 32006 32048 32050 45031 45032"},
            {"comparison running", {.state = 1}, "32016 32019 32033 32048 32050 45031 45032"},
            {"new module", {.newModule = true}, "32016 32019 32054 32036 32033 32002 32003 32006 32048 32050 45031 45032"},
            {"online", {.online = true}, "32016 32019 32044 32054 32033 32048 32050 45031 45032"},
            {"online with alert", {.online = true, .alert = true}, "32016 32019 32033 32050"},
            // Embedded: the startup wizard of the X38 is greyed too.
            {"online embedded", {.online = true, .embedded = true}, "32016 32019 32044 32033 32050 45032"},
        });
}

// Mind the difference from the module's menu: there a running comparison (state 5) leaves 32000
// and 32028 enabled, here (state 3) both are greyed. A new module loses 32023 as well as 32108.
TEST_F(PopUpMenuGreyingTest, HostMenuCarriesTheRulesOfBothHostKinds) {
  // Starts with a blank so that it can be appended to a list directly. Its ten entries take 6
  // characters each, 60 in all; the embedded case keeps the first 54 and so drops " 45040".
  const std::string wizards = " 45031 45032 45033 45034 45035 45036 45037 45038 45039 45040";
  // The joined lists are temporaries and the cases keep bare pointers into them. They live until
  // the end of this whole statement, which includes the run of Check; cases stored in a variable
  // first would point to freed text.
  Check(u"0 Drive 20",
        {
            // No datalinks (device flag 1006 and classic datalinks are 0); faults and NVS only online.
            {"offline", {}, ("32021 32043 32031 32023 32106 32108 32036 32033 32000 32028 32112 32113 32032" + wizards).c_str()},
            {"no free port", {.freePorts = u""},
             ("32021 32043 32031 32023 32106 32108 32036 32033 32028 32112 32113 32032" + wizards).c_str()},
            {"comparison running", {.state = 3}, ("32021 32043 32031 32023 32033 32112 32113 32032" + wizards).c_str()},
            {"new module", {.newModule = true},
             ("32021 32043 32031 32106 32036 32033 32000 32028 32112 32113 32032" + wizards).c_str()},
            // Online "add peripheral" is never offered, whatever the port validation says.
            {"online", {.online = true},
             ("32021 32043 32024 32027 32031 32023 32106 32033 32028 32112 32113 32032" + wizards).c_str()},
            // The wizards are greyed; the browse item is not.
            {"online with alert", {.online = true, .alert = true}, "32021 32043 32033 32112 32113 32032 45040"},
            // Embedded: no browse item after the cut list.
            {"online embedded", {.online = true, .embedded = true},
             ("32021 32043 32024 32027 32023 32033 32112 32113 32032" + wizards.substr(0, wizards.size() - 6)).c_str()},
        });
}

// Hosts of families 72 to 78 whose databases hold nothing else.
std::string VeltraneFamiliesData() {
  std::string xml = "<DriveDBStandIn version=\"1\">";
  for (int family = 72; family <= 78; ++family) {
    const std::string id = "F" + std::to_string(family);
    // The template's name and its text 15 are both "Drive 72" for family 72, which gives the tree
    // label "0 Drive 72" that the test clicks.
    xml += "<Template id=\"" + id + "\" family=\"" + std::to_string(family) + "\" name=\"Drive " +
           std::to_string(family) + "\"><Flag id=\"2003\"/><Flag id=\"2020\"/>"
           "<Text id=\"3\" value=\"Drive\"/><Text id=\"4\" value=\"Base\"/><Text id=\"6\" value=\"1.1\"/>"
           "<Text id=\"9\" value=\"A\"/><Text id=\"15\" value=\"Drive " + std::to_string(family) + "\"/></Template>";
    // Config 1 and revision 1.1 are what the test asks Device for; a change here has to be made
    // there too.
    xml += "<Database template=\"" + id + "\" config=\"1\" languages=\"0\" revisions=\"1.1\"/>";
  }
  return xml + "</DriveDBStandIn>";
}

TEST_F(PopUpMenuTest, TheVeltraneEntryStandsBeforeTheFaultEntryForItsFamilies) {
  std::string error;
  // The data must be loaded before Device is called, which creates its instances from these
  // families.
  ASSERT_TRUE(Server().LoadData(VeltraneFamiliesData(), &error)) << error;
  for (int family = 72; family <= 78; ++family) {
    SCOPED_TRACE(family);
    const LONG host = Device(family, 1, 1, 1);
    OpenedPage page(window_);
    // With a host given, Script answers for that drive instead of the fixture's and leaves out the
    // adapter at port 5.
    Script(page, host);
    ASSERT_EQ(page.OpenActive(), S_OK);
    const auto menu = RightClick(page, u"0 Drive " + kpl::Utf16FromUtf8(std::to_string(family)));
    ASSERT_TRUE(menu.has_value());
    const std::string ids = Ids(*menu);
    // The first check wants 32022 directly before 32024. For family 75 that alone would also pass
    // if 32022 stood elsewhere in the menu, so the second check rules it out altogether.
    EXPECT_EQ(ids.find("32022 32024") != std::string::npos, family != 75) << ids;
    EXPECT_EQ(ids.find("32022") != std::string::npos, family != 75) << ids;
  }
}

TEST_F(PopUpMenuTest, AFailedSupportFlagReadOpensNoMenu) {
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  // The fault is added after the page has opened, so the opening is not disturbed. It is limited
  // to reads with the argument 1000, and other flag reads still succeed.
  drivedb::test::FaultRule rule;
  rule.operation = "GetDeviceAttributeFlag";
  rule.argEquals = {{1, "1000"}};
  rule.hr = E_FAIL;
  Server().AddFault(rule);
  EXPECT_FALSE(RightClick(page, u"0 Drive 20").has_value());
  EXPECT_GT(TraceCount("ERROR: Call to GetDeviceAttributeFlag"), 0);
  Server().ClearFaults();
  // The same page opens its menu again once the fault is gone: a failed read is not remembered.
  EXPECT_TRUE(RightClick(page, u"0 Drive 20").has_value());
}

// Each command of the menus reaches its handler (its first trace entry): those of later work trace that they
// are not available and still count as run; 32002, 32003 and a cancelled menu are invalid commands. (Delete,
// 32006, asks its question first: the peripheral tests answer it.)
TEST_F(PopUpMenuTest, TheChosenCommandReachesItsHandler) {
  struct Case {
    const char16_t* label;
    UINT command;
    const char* trace;
  };
  const Case cases[] = {
      {u"Drive1", 32000, "CPVBaseDrivePage::OnDeviceProperties 02.1"},  // of the device the model's default answer adds
      {u"Drive1", 32036, "CPVBaseDrivePage::OnImport 01"},
      {u"Drive1", 32033, "CPVBaseDrivePage::OnExport 01"},
      {u"Drive1", 32028, "CPVBaseDrivePage::OnDeviceProperties 02.1"},
      {u"5 Ethernet Adapter", 32016, "CPVBaseDrivePage::OnParameterListEditor 01"},
      {u"5 Ethernet Adapter", 32019, "CPVBaseDrivePage::OnDiagnosticItems 01"},
      {u"5 Ethernet Adapter", 32048, "CPVBaseDrivePage::OnDeviceProperties 02.1"},
      {u"0 Drive 20", 32021, "CPVBaseDrivePage::OnParameterListEditor 01"},
      {u"0 Drive 20", 32043, "CPVBaseDrivePage::OnDiagnosticItems 01"},
            {u"0 Drive 20", 32113, "CPVBaseDrivePage::OnDeviceProperties 01"},
      {u"Parameters", 32045, "CPVBaseDrivePage::OnParameterListEditor 01"},
      {u"Parameters", 32114, "CPVBaseDrivePage::OnDeviceProperties 01"},
      {u"Diagrams", 32121, "CPVBaseDrivePage::OnDiagrams 01"},
      {u"Peripheral parameters", 32122, "CPVBaseDrivePage::OnParameterListEditor 01"},
      {u"Drive1", 0, "ERROR: Invalid command selected: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    // The trace file grows through the whole test and several cases look for the same text, such
    // as "OnDeviceProperties 02.1", so the check is on the increase: exactly one more means the
    // handler ran once.
    const int before = TraceCount(c.trace);
    // No handler is given for what the command opens, so any dialog is cancelled. The last case
    // has command 0, which makes RightClick cancel the menu, and the dispatcher then traces 0 as
    // an invalid command.
    ASSERT_TRUE(RightClick(page, c.label, c.command).has_value());
    EXPECT_EQ(TraceCount(c.trace), before + 1);
  }
  // Replace and Move are carried out elsewhere: each says how, in a box, and is no invalid command.
  const std::pair<UINT, std::u16string> explained[] = {
      {32002, u"The peripheral is not replaced here: delete it (Delete Peripheral), then add the new one (Add "
              u"Peripheral)."},
      {32003, u"The peripheral is not moved here: open its properties (Peripheral Properties) and choose the port it "
              u"goes to there."}};
  for (const auto& [command, text] : explained) {
    SCOPED_TRACE(command);
    OpenedPage page(window_);
    Script(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    const int invalidBefore = TraceCount("Invalid command selected");
    std::vector<std::u16string> boxes;
    // The handler gets whatever opens after the menu. It keeps the texts of message boxes and
    // cancels everything, since a box left open would hold up the right click.
    ASSERT_TRUE(RightClick(page, u"5 Ethernet Adapter", command, [&](kpl::test::Session& open) {
                  if (open.info().kind == kpl::test::ModalKind::MessageBox) boxes.push_back(open.info().text);
                  open.cancel();
                }).has_value());
    // Exactly one box with exactly this text: a second box or none fails as well.
    EXPECT_EQ(boxes, std::vector<std::u16string>{text});
    EXPECT_EQ(TraceCount("Invalid command selected"), invalidBefore);
  }
  // 32040 and 32042 do nothing and are no invalid command.
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  const int invalid = TraceCount("Invalid command selected");
  ASSERT_TRUE(RightClick(page, u"Diagrams", 32042).has_value());
  EXPECT_EQ(TraceCount("Invalid command selected"), invalid);
}

TEST_F(PopUpMenuTest, ADeviceInBootModeOpensNoMenu) {
  // Flag 2013 is the one flag this template has beyond those of the Veltrane templates, whose
  // hosts do open a menu.
  const std::string data =
      "<DriveDBStandIn version=\"1\"><Template id=\"B20\" family=\"20\" name=\"Drive 20\">"
      "<Flag id=\"2003\"/><Flag id=\"2020\"/><Flag id=\"2013\"/><Text id=\"15\" value=\"Drive 20\"/>"
      "</Template><Database template=\"B20\" config=\"1\" languages=\"0\" revisions=\"1.1\"/></DriveDBStandIn>";
  std::string error;
  ASSERT_TRUE(Server().LoadData(data, &error)) << error;
  // Revision 1.1 belongs to the database loaded above; the fixture's own drive of family 20 was
  // created as 3.1 and is not the one shown here.
  const LONG host = Device(20, 1, 1, 1);
  OpenedPage page(window_);
  Script(page, host);
  ASSERT_EQ(page.OpenActive(), S_OK);
  // A menu that opened and was cancelled would trace an invalid command 0, so an unchanged count
  // shows that the dispatcher was not reached at all.
  const int invalid = TraceCount("Invalid command selected");
  EXPECT_FALSE(RightClick(page, u"0 Drive 20").has_value());
  // Nothing was chosen, so nothing ran either.
  EXPECT_EQ(TraceCount("Invalid command selected"), invalid);
}

// The pop-up menu over the tests' own build of the plug-in, whose comparison engines a test installs.
class PopUpMenuWithEnginesTest : public PopUpMenuTest {
 protected:
  // The folder is handed on to the base fixture, which installs the plug-in from it instead of
  // from the default build.
  PopUpMenuWithEnginesTest() : PopUpMenuTest(ComparisonSeamBuild()) {}
};

// Upload and download from a port's menu compare that port only; the tool bar's buttons and the "Upload All" and
// "Download All" of the module's and the host's menus compare all.
TEST_F(PopUpMenuWithEnginesTest, PortTransfersActOnThePortAndTheToolBarOnAll) {
  // Declared before the installation, which holds a pointer to it, so that it is destroyed after
  // it.
  FakeEngines engines;
  InstalledComparisonEngines installed(plugIn_.Module(), &engines);
  ASSERT_TRUE(installed);
  struct Case {
    UINT command;
    const char16_t* menuOf;  // the item whose menu is picked from, nullptr for the tool bar
    int mode;
    int port;
  };
  // kCmdUploadAll and kCmdDownloadAll appear twice: picked from the adapter's menu they act on
  // port 5, sent by the tool bar on all ports. The id alone does not settle the scope. Port -1
  // goes with the modes that compare all.
  const Case cases[] = {
      {kCmdUploadAll, u"5 Ethernet Adapter", kModeUploadPortComparison, 5},
      {kCmdDownloadAll, u"5 Ethernet Adapter", kModeDownloadPortComparison, 5},
      {kPopUpHostUpload, u"0 Drive 20", kModeUploadPortComparison, 0},
      {kPopUpHostDownload, u"0 Drive 20", kModeDownloadPortComparison, 0},
      {kPopUpModuleUploadAll, u"0 Drive 20", kModeUploadAllComparison, -1},
      {kPopUpModuleDownloadAll, u"0 Drive 20", kModeDownloadAllComparison, -1},
      {kPopUpModuleUploadAll, u"Drive1", kModeUploadAllComparison, -1},
      {kPopUpModuleDownloadAll, u"Drive1", kModeDownloadAllComparison, -1},
      {kCmdUploadAll, nullptr, kModeUploadAllComparison, -1},
      {kCmdDownloadAll, nullptr, kModeDownloadAllComparison, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + (c.menuOf != nullptr ? " menu of " + kpl::Utf8FromUtf16(c.menuOf) : " tool bar"));
    // Emptied for each case, so that the single thread start expected below is this case's own.
    engines.record = {};
    {
      OpenedPage page(window_);
      Script(page);
      ASSERT_EQ(page.OpenActive(), S_OK);
      if (c.menuOf != nullptr) {
        const auto menu = RightClick(page, c.menuOf, c.command);
        ASSERT_TRUE(menu.has_value());
        // The item picked is one the menu offers.
        EXPECT_NE((" " + Enabled(*menu) + " ").find(" " + std::to_string(c.command) + " "), std::string::npos)
            << Enabled(*menu);
      } else {
        page.Command(static_cast<int>(c.command));
      }
      // An ASSERT, because the lines below read the first entry.
      ASSERT_EQ(engines.record.threadStarts.size(), 1u);
      EXPECT_EQ(engines.record.threadStarts[0].mode, c.mode);
      EXPECT_EQ(engines.record.threadStarts[0].port, c.port);
    }
  }
}

}  // namespace
}  // namespace tarnwick_test::popup_menu_tests
