// Menus: built in code and from templates, item states and texts, the system menu, and pop-up menus as
// modal interactions of the UI driver (greyed items refused, command update before the driver looks).
#include <gtest/gtest.h>

#include "kpl/afx.h"
#include "kpl/kpltest.h"
#include "kpl/res/menu.h"

namespace {

using kpl::res::MenuItemTemplate;
using kpl::test::driver;
using kpl::test::MenuItemView;
using kpl::test::Session;

// SetUp stores the template under this id, and the tests load it back by the same id.
constexpr UINT kMenuId = 202;

// The braces fill the template in member order: flags, id, text, children. A plain item has no
// children.
MenuItemTemplate Item(uint16_t id, std::u16string text, uint16_t flags = 0) { return {flags, id, std::move(text), {}}; }
// An all-default template: no flags, id 0 and empty text, which is why the loaded separator is
// expected to answer id 0.
MenuItemTemplate Separator() { return {}; }
// MF_POPUP is always added here, so callers pass only extra state such as MF_GRAYED. The id stays
// 0, since a pop-up is reached by position or through its items.
MenuItemTemplate Popup(std::u16string text, std::vector<MenuItemTemplate> children, uint16_t flags = 0) {
  return {static_cast<uint16_t>(MF_POPUP | flags), 0, std::move(text), std::move(children)};
}

// Each test starts with menu 202 attached to the executable, an empty journal, no faults and no
// driver handlers, because the tests compare whole journal categories and exact entry counts.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Menu 202 of the test executable: a bar of two pop-ups, the second with a greyed pop-up inside.
    const std::vector<MenuItemTemplate> items = {
        Popup(u"Drive", {Item(32020, u"&Upload"), Item(32022, u"&Download..."), Separator(), Item(32030, u"&Reset")}),
        Popup(u"Tools", {Item(32040, u"&Options"), Popup(u"&Wizards", {Item(45031, u"Wizard A")}, MF_GRAYED),
                          Item(32041, u"&Compare", MF_CHECKED)}),
    };
    kpl::res::BundleWriter writer;
    writer.Add(kpl::res::ResName(4), kpl::res::ResName(static_cast<uint16_t>(kMenuId)), 0x0409,
               kpl::res::BuildMenuTemplate(items));
    const std::vector<uint8_t> image = writer.Image();
    // The bundle hangs on the executable's own module handle, where LoadMenu(kMenuId) finds it.
    // TearDown must detach it from the same handle.
    kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::res::OpenBundleMemory(image.data(), image.size()));
    driver().clear();
    kpl::test::clearJournal();
    kpl::test::faults().clear();
    // The style leaves out WS_SYSMENU on purpose for the last test, which expects this window to
    // have no system menu.
    owner_ = CreateWindowExW(0, u"STATIC", u"Page", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(owner_);
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    // Asked before the driver is cleared, so that an expected menu that never opened fails the
    // test.
    EXPECT_TRUE(driver().allExpectationsMet());
    driver().clear();
    // Empties the thread's queue so that a message left over from one test cannot be picked up by
    // the next one's PeekMessageW.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Gives the journal entries of one category in journal order, each as "api: text", so that a
  // test can compare them as plain strings.
  static std::vector<std::string> Journaled(const std::string& category) {
    std::vector<std::string> out;
    for (const kpl::test::JournalEntry& e : kpl::test::journal())
      if (e.category == category) out.push_back(e.api + ": " + kpl::Utf8FromUtf16(e.text));
    return out;
  }
  // Owner of the pop-up menus and receiver of their WM_COMMAND; it lives from SetUp to TearDown.
  HWND owner_ = nullptr;
};

TEST_F(Menus, TemplatesLoadIntoMenusThatCodeReadsAndChanges) {
  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(kMenuId));
  EXPECT_EQ(bar.GetMenuItemCount(), 2);
  EXPECT_EQ(bar.GetMenuItemID(0), static_cast<UINT>(-1));  // a pop-up
  CMenu* drive = bar.GetSubMenu(0);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->GetMenuItemCount(), 4);
  EXPECT_EQ(drive->GetMenuItemID(1), 32022u);
  EXPECT_EQ(drive->GetMenuItemID(2), 0u);  // the separator
  CString text;
  // The result is the length of the text: "&Download..." is 1 + 8 + 3 = 12 characters, the
  // ampersand included.
  EXPECT_EQ(bar.GetMenuString(32022, text, MF_BYCOMMAND), 12);  // found through the sub-menus
  EXPECT_EQ(text, CString(u"&Download..."));
  EXPECT_EQ(bar.GetMenuState(32041, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  // For an item that opens a pop-up, the state carries the number of its items in the high byte
  // and the flags in the low one. "&Wizards" holds one item, hence 1 << 8.
  EXPECT_EQ(bar.GetSubMenu(1)->GetMenuState(1, MF_BYPOSITION), static_cast<UINT>((1 << 8) | MF_POPUP | MF_GRAYED));

  // Changes: insert before a command, grey by command, delete by position.
  ASSERT_TRUE(drive->InsertMenu(32030, MF_BYCOMMAND | MF_STRING, 32025, u"Copy of download"));
  // The order was 32020, 32022, separator, 32030. Inserting before 32030 puts the new item at
  // position 3 and moves 32030 to 4.
  EXPECT_EQ(drive->GetMenuItemID(3), 32025u);
  // EnableMenuItem answers the state before the change, so each call here reports what the
  // previous one left; an unknown id gives -1.
  EXPECT_EQ(drive->EnableMenuItem(32030, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
  EXPECT_EQ(drive->EnableMenuItem(32030, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(drive->EnableMenuItem(99, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
  EXPECT_TRUE(drive->DeleteMenu(0, MF_BYPOSITION));
  EXPECT_EQ(drive->GetMenuItemID(0), 32022u);
  EXPECT_FALSE(drive->DeleteMenu(99, MF_BYCOMMAND));

  // Destroying the bar destroys its sub-menus.
  HMENU sub = drive->m_hMenu;
  // The sub-menu's raw handle was copied first, so the check after this needs nothing from
  // `drive`.
  EXPECT_TRUE(bar.DestroyMenu());
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(bar.m_hMenu, nullptr);

  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(GetMenuItemCount(reinterpret_cast<HMENU>(1001)), -1);  // a control id is no menu
}

// The handler runs inside TrackPopupMenu, which returns once a pick is accepted. The first half
// takes the command as the return value, the second as a posted message.
TEST_F(Menus, APopupMenuIsPickedThroughTheDriverAndGreyedItemsAreRefused) {
  CMenu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  popup.AppendMenu(MF_STRING, 45031, u"Wizard A");
  popup.AppendMenu(MF_SEPARATOR);
  popup.AppendMenu(MF_STRING | MF_GRAYED, 8022, u"(no more wizards)");
  std::vector<MenuItemView> seen;
  driver().expect([](const kpl::test::ModalInfo& i) { return i.kind == kpl::test::ModalKind::PopupMenu; },
                  [&](Session& s) {
                    // Copied out so that the items can be checked after the menu has closed.
                    seen = s.info().menu;
                    // A refused pick leaves the session open and adds one "driver" journal entry,
                    // so these three calls account for the three refusals counted below.
                    s.pick(8022);   // greyed
                    s.pick(0);      // the separator
                    s.pick(777);    // not in the menu
                    EXPECT_FALSE(s.ended());
                    s.pick(45031);
                  },
                  "the wizard menu");
  EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, 10, 20, CWnd::FromHandle(owner_)), 45031);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].id, 45031u);
  EXPECT_EQ(seen[0].text, u"Wizard A");
  EXPECT_TRUE(seen[1].separator);
  EXPECT_TRUE(seen[2].grayed);
  EXPECT_FALSE(seen[0].grayed);
  const auto refused = Journaled("driver");
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0], "pick: command 8022 cannot be chosen in menu of 3 items (greyed, a separator or not in it): "
                        "not picked");
  EXPECT_EQ(Journaled("menu"), (std::vector<std::string>{"TrackPopupMenu: menu of 3 items -> 45031 (driver)"}));

  // Without TPM_RETURNCMD the command reaches the owner as WM_COMMAND.
  driver().install([](Session& s) { s.pick(45031); });
  EXPECT_EQ(popup.TrackPopupMenu(TPM_LEFTALIGN, 0, 0, CWnd::FromHandle(owner_)), TRUE);
  MSG msg{};
  // The filter takes WM_COMMAND only, so other messages for the owner cannot be mistaken for it.
  // The id fits the low word and the high word is 0, so wParam equals the id.
  ASSERT_TRUE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(45031));
}

TEST_F(Menus, ItemsInsideAGreyedPopupCannotBePickedAndAHandlerThatDoesNothingDismisses) {
  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(kMenuId));
  // Starts at 1 so that the 0 expected later can only come from TrackPopupMenu.
  UINT picked = 1;
  driver().install([&](Session& s) {
    // The view is flat: the children of a pop-up follow it as further rows, so three items and one
    // nested item make four rows.
    ASSERT_EQ(s.info().menu.size(), 4u);  // Options, Wizards, Wizard A (one deeper), Compare
    EXPECT_EQ(s.info().menu[2].depth, 1);
    s.pick(45031);  // inside the greyed pop-up: refused; the handler leaves it open and nothing else happens
  });
  picked = static_cast<UINT>(TrackPopupMenu(bar.GetSubMenu(1)->m_hMenu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(picked, 0u);
  EXPECT_EQ(Journaled("driver").back(),
            "handler: menu of 4 items: the handler left it open and nothing happened; default answer");
}

// With no handler installed the menu counts as dismissed: 0 with TPM_RETURNCMD, where the result
// is a command, and TRUE without it, where the result only tells success.
TEST_F(Menus, WithoutADriverAMenuAnswersZeroAndBadCallsFail) {
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 1, u"One");
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(popup, 0, 0, 0, 0, owner_, nullptr), TRUE);  // dismissed: nothing posted
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // The fault covers a single call, so the failure after DestroyMenu comes from the dead handle
  // and not from this.
  kpl::test::faults().failNext("TrackPopupMenu", 1, E_FAIL);
  EXPECT_EQ(TrackPopupMenu(popup, 0, 0, 0, 0, owner_, nullptr), FALSE);
  DestroyMenu(popup);
  EXPECT_EQ(TrackPopupMenu(popup, 0, 0, 0, 0, owner_, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  // Five calls were made above, and two of them are expected to leave a "menu" entry.
  EXPECT_EQ(Journaled("menu").size(), 2u);
}

// A page that greys and checks menu commands in its command-update handlers.
class CUpdatingPage : public CWnd {
 public:
  afx_msg void OnUpdateUpload(CCmdUI* ui) { ui->Enable(FALSE); }
  // Item 32041 is checked in the template, so clearing the check and replacing the text are both
  // visible changes.
  afx_msg void OnUpdateCompare(CCmdUI* ui) {
    ui->SetCheck(0);
    ui->SetText(u"Compare now");
  }
  DECLARE_MESSAGE_MAP()
};
// The map ties each handler to its command id; items without an entry, such as 32022, keep their
// state.
BEGIN_MESSAGE_MAP(CUpdatingPage, CWnd)
  ON_UPDATE_COMMAND_UI(32020, &CUpdatingPage::OnUpdateUpload)
  ON_UPDATE_COMMAND_UI(32041, &CUpdatingPage::OnUpdateCompare)
END_MESSAGE_MAP()

TEST_F(Menus, CommandUpdateHandlersSetTheItemsBeforeTheDriverSeesThem) {
  CUpdatingPage page;
  ASSERT_TRUE(page.CreateEx(0, u"STATIC", u"Page", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(kMenuId));
  std::vector<MenuItemView> drive, tools;
  // One handler serves both menus. Each shows four rows, so the id of the first row decides which
  // vector receives the copy.
  driver().install([&](Session& s) {
    (s.info().menu.size() == 4 && s.info().menu[0].id == 32020 ? drive : tools) = s.info().menu;
    s.cancel();
  });
  EXPECT_EQ(bar.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &page), 0);
  EXPECT_EQ(bar.GetSubMenu(1)->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &page), 0);
  ASSERT_EQ(drive.size(), 4u);
  EXPECT_TRUE(drive[0].grayed);   // greyed by its handler
  EXPECT_FALSE(drive[1].grayed);  // no handler: left as it was
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[3].text, u"Compare now");
  // The handlers change the menu itself and not just the driver's view: the check is still gone
  // after the pop-up has closed.
  EXPECT_EQ(bar.GetMenuState(32041, MF_BYCOMMAND), static_cast<UINT>(MF_UNCHECKED));
  // TPM_NONOTIFY leaves the menu as it is.
  bar.EnableMenuItem(32020, MF_BYCOMMAND | MF_ENABLED);
  // The first pop-up left 32020 greyed, so it was enabled again just above. Had the update handler
  // run once more, it would have greyed the item and this pick would be refused.
  driver().install([&](Session& s) { s.pick(32020); });
  EXPECT_EQ(bar.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, &page), 32020);
  page.DestroyWindow();
}

TEST_F(Menus, TheSystemMenuOfAWindowCanGreyClose) {
  HWND box = CreateWindowExW(0, u"#32770", u"Box", WS_POPUP | WS_SYSMENU | WS_CAPTION, 0, 0, 100, 50, nullptr,
                             nullptr, nullptr, nullptr);
  HMENU system = GetSystemMenu(box, FALSE);
  ASSERT_NE(system, nullptr);
  // Asking again gives the same handle, so a change made through it applies to the window's one
  // menu.
  EXPECT_EQ(GetSystemMenu(box, FALSE), system);
  EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(MF_ENABLED));
  EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetSystemMenu(owner_, FALSE), nullptr);  // no WS_SYSMENU
  DestroyWindow(box);
  EXPECT_FALSE(IsMenu(system));  // it went with its window
}

}  // namespace
