// The driver's views of windows outside modal loops: finding them, reading and working their controls, and the
// refusal of what a user could not do.
#include "driver_support.h"

namespace {

using drivertest::DriverTest;
using kpl::test::driver;

// Builds a page with the list box 10, a read-only edit 11, a disabled button 12 and a number edit
// 13, and records each WM_COMMAND the page receives. The record is static because the page's
// procedure is a plain function pointer and can capture nothing.
class Views : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The page uses the system's dialog class without a template, so it has the DWLP_DLGPROC slot
    // set below and needs no modal loop.
    parent_ = CreateWindowExW(0, u"#32770", u"Page", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 100, 100, parent_,
                    reinterpret_cast<HMENU>(10), nullptr, nullptr);
    CreateWindowExW(0, u"EDIT", u"fixed", WS_CHILD | WS_VISIBLE | ES_READONLY, 0, 0, 100, 20, parent_,
                    reinterpret_cast<HMENU>(11), nullptr, nullptr);
    CreateWindowExW(0, u"BUTTON", u"Go", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, 50, 20, parent_,
                    reinterpret_cast<HMENU>(12), nullptr, nullptr);
    CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_NUMBER, 0, 0, 100, 20, parent_,
                    reinterpret_cast<HMENU>(13), nullptr, nullptr);
    for (LPCWSTR item : {u"one", u"two", u"three"})
      SendDlgItemMessageW(parent_, 10, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(parent_, 10, LB_SETITEMDATA, 2, 333);
    // The page's procedure records the notifications it gets.
    SetWindowLongPtrW(parent_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(+[](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
      // Recorded as "control id:notification code". For the list box, code 1 is a selection change
      // and 2 a double click.
      if (m == WM_COMMAND) s_commands.push_back(std::to_string(LOWORD(w)) + ":" + std::to_string(HIWORD(w)));
      return FALSE;
    }));
    // The list is shared by the tests of this class, so each starts by dropping what earlier ones
    // left.
    s_commands.clear();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    DriverTest::TearDown();
  }
  HWND parent_ = nullptr;
  static inline std::vector<std::string> s_commands;
};

// Selecting through the view notifies the page as a user's click would. Selecting "three" sends
// 10:1, the double click on item 1 sends 10:1 and then 10:2, and the refused item 7 sends nothing,
// leaving the selection at 1.
TEST_F(Views, ListBoxesAreReadAndWorkedThroughTheirMessages) {
  kpl::test::WindowView page = driver().find(parent_);
  ASSERT_TRUE(page.exists());
  EXPECT_EQ(page.caption(), u"Page");
  auto list = page.control(10);
  EXPECT_EQ(list.items(), (std::vector<std::u16string>{u"one", u"two", u"three"}));
  EXPECT_EQ(list.selection(), -1);
  list.select(u"three");
  EXPECT_EQ(list.selection(), 2);
  EXPECT_EQ(list.itemData(2), 333);
  list.doubleClick(1);
  list.select(7);  // no such item: nothing happens
  EXPECT_EQ(list.selection(), 1);
  EXPECT_EQ(s_commands, (std::vector<std::string>{"10:1", "10:1", "10:2"}));
  EXPECT_EQ(Journaled("driver"), (std::vector<std::string>{"select: control 10 has no item 7"}));
}

TEST_F(Views, WhatAUserCannotDoIsRefusedAndJournaled) {
  // A view can be made straight from a window handle as well as through the driver's find.
  kpl::test::WindowView page(parent_);
  EXPECT_TRUE(page.control(11).readOnly());
  page.control(11).type(u"xyz");  // a read-only edit ignores typing
  EXPECT_EQ(page.control(11).text(), u"fixed");
  page.control(12).click();
  page.press(12);
  // Working a missing control is harmless to the caller: it leaves a journal line and nothing
  // else.
  page.control(99).setText(u"x");
  EXPECT_FALSE(page.has(99));
  // The refused letter is dropped and typing goes on, so "4a2" leaves "42". Its one beep and the
  // three for "xyz" in the read-only edit make the four expected at the end.
  page.control(13).type(u"4a2");  // a number field refuses the letter (and beeps)
  EXPECT_EQ(page.control(13).text(), u"42");
  page.control(13).paste(u"7");
  EXPECT_EQ(page.control(13).text(), u"427");
  EXPECT_TRUE(s_commands.empty() || s_commands.back() != "12:0");
  EXPECT_EQ(Journaled("driver"), (std::vector<std::string>{"click: control 12 is disabled: nothing done",
                                                           "press: control 12 is hidden or disabled: not pressed",
                                                           "setText: control 99 is missing: nothing done"}));
  // Each character typed into the read-only edit beeps, and so does the refused letter.
  EXPECT_EQ(Journaled("msgbox"), (std::vector<std::string>(4, "MessageBeep: 0")));
}

}  // namespace
