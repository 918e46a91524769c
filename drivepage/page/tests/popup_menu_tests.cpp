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
  TraceTo(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.label) + (c.productCode125 ? " 125" : ""));
    OpenedPage page(window_);
    Script(page);
    if (c.productCode125) page.model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {1});
    ASSERT_EQ(page.OpenActive(), S_OK);
    const auto menu = RightClick(page, c.label);
    ASSERT_TRUE(menu.has_value()) << TraceText();
    EXPECT_EQ(Ids(*menu).substr(0, std::string(c.firstCommands).size()), c.firstCommands) << Ids(*menu);
    // The right click selected the item.
    kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
    for (const kpl::test::TreeItemView& item : tree.items())
      if (item.text == c.label) EXPECT_TRUE(item.selected);
  }
}

}  // namespace
}  // namespace tarnwick_test
