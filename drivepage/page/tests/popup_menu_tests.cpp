// The device tree's pop-up menu: the kind each item opens, the greying rules per kind and page state, the
// Veltrane entry, and the dispatcher of the chosen command.
#include "popup_menu_support.h"

namespace tarnwick_test {
namespace {

using namespace drivepage;

TEST_F(PopUpMenuTest, EachItemOpensTheMenuOfItsKind) {
  struct Case {
    const char16_t* label;
    bool productCode125;
    const char* firstCommands;  // the first commands of the menu, "" for no menu
  };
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
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.label) + (c.productCode125 ? " 125" : ""));
    OpenedPage page(window_);
    Script(page);
    if (c.productCode125) page.model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {1});
    ASSERT_EQ(page.OpenActive(), S_OK);
    const auto menu = RightClick(page, c.label);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(Ids(*menu).substr(0, std::string(c.firstCommands).size()), c.firstCommands) << Ids(*menu);
    // The right click selected the item.
    kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
    for (const kpl::test::TreeItemView& item : tree.items())
      if (item.text == c.label) EXPECT_TRUE(item.selected);
  }
}

// The page's state for one greying case.
struct PageState {
  bool online = false;
  bool alert = false;
  bool embedded = false;
  int state = 0;
  const char16_t* freePorts = u"1,2,3,";
  int portValidation = 1;
  bool newModule = false;
  bool commPort = false;
};

struct GreyCase {
  const char* name;
  PageState page;
  const char* enabled;
};

void ApplyState(OpenedPage& page, const PageState& s) {
  page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {s.state});
  page.model_.Answer("GetModuleTextAttribute(1, 104, 0)", S_OK, {}, s.freePorts);
  page.model_.Answer("DoCommand(1, 175, 0, 0)", S_OK, {s.portValidation});
  page.model_.Answer("DoCommand(1, 178, 0, 0)", S_OK, {s.embedded ? 1 : 0});
  if (s.newModule) page.model_.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {1});
  if (s.commPort) {
    page.model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {5});
    page.model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {5});
  }
  page.model_.Answer("GetModuleTextAttribute(2, 105, 0)", S_OK, {}, u"Running");
}

class PopUpMenuGreyingTest : public PopUpMenuTest {
 protected:
  void Check(const char16_t* label, const std::vector<GreyCase>& cases) {
    for (const GreyCase& c : cases) {
      SCOPED_TRACE(c.name);
      OpenedPage page(window_);
      Script(page);
      ApplyState(page, c.page);
      ASSERT_EQ(page.OpenActive(c.page.online ? 1 : 0), S_OK);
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

TEST_F(PopUpMenuGreyingTest, HostMenuCarriesTheRulesOfBothHostKinds) {
  const std::string wizards = " 45031 45032 45033 45034 45035 45036 45037 45038 45039 45040";
  Check(u"0 Drive 20",
        {
            // No datalinks (device flag 1006 and classic datalinks are 0); faults and NVS only online.
            {"offline", {}, ("32021 32043 32031 32023 32054 32051 32036 32033 32000 32028 32112 32113 32032" + wizards).c_str()},
            {"no free port", {.freePorts = u""},
             ("32021 32043 32031 32023 32054 32051 32036 32033 32028 32112 32113 32032" + wizards).c_str()},
            {"comparison running", {.state = 3}, ("32021 32043 32031 32023 32033 32112 32113 32032" + wizards).c_str()},
            {"new module", {.newModule = true},
             ("32021 32043 32031 32054 32036 32033 32000 32028 32112 32113 32032" + wizards).c_str()},
            // Online "add peripheral" is never offered, whatever the port validation says.
            {"online", {.online = true},
             ("32021 32043 32024 32027 32031 32023 32054 32033 32028 32112 32113 32032" + wizards).c_str()},
            // The wizards are greyed; the browse item is not.
            {"online with alert", {.online = true, .alert = true}, "32021 32043 32033 32112 32113 32032 45040"},
            // Embedded: no browse item after the cut list.
            {"online embedded", {.online = true, .embedded = true},
             ("32021 32043 32024 32027 32023 32054 32033 32112 32113 32032" + wizards.substr(0, wizards.size() - 6)).c_str()},
        });
}

}  // namespace
}  // namespace tarnwick_test
