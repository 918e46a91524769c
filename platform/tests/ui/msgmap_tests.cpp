// CWnd and message maps: window-message entries, commands and their routing, notifications, reflection,
// registered messages, the command-update pass, and the ties between objects and windows.
#include "window_support.h"

namespace {

// Handlers append a line here as they run, so a test can compare which ones ran and in what order.
// The vector is shared by every window in these tests, so they clear it between steps.
std::vector<std::string> g_calls;

// The number is assigned at run time, so the map entry and the test both go through this variable
// instead of a constant.
static const UINT kRegistered = RegisterWindowMessageW(u"KplMapTestRegistered");

class CBaseWnd : public CWnd {
 public:
  afx_msg void OnShared() { g_calls.push_back("base shared"); }
  afx_msg void OnBaseOnly() { g_calls.push_back("base only"); }
  DECLARE_MESSAGE_MAP()
};

// 100 has an entry here and another in the derived map, while 101 has one only here. Together they
// show a derived entry winning and a missing one being looked up in the base.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
  ON_COMMAND(100, &CBaseWnd::OnShared)
  ON_COMMAND(101, &CBaseWnd::OnBaseOnly)
END_MESSAGE_MAP()

class CProbeWnd : public CBaseWnd {
 public:
  afx_msg void OnShared() { g_calls.push_back("derived shared"); }
  afx_msg void OnRange(UINT id) { g_calls.push_back("range " + std::to_string(id)); }
  afx_msg void OnButton() { g_calls.push_back("button clicked"); }
  afx_msg void OnSize(UINT type, int cx, int cy) {
    g_calls.push_back("size " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
  }
  // Records first, then lets the base class do its own work for the message.
  afx_msg void OnDestroy() {
    g_calls.push_back("destroy");
    CWnd::OnDestroy();
  }
  afx_msg void OnTimer(UINT_PTR id) { g_calls.push_back("timer " + std::to_string(id)); }
  afx_msg void OnLButtonDown(UINT flags, CPoint point) {
    g_calls.push_back("lbutton " + std::to_string(flags) + " " + std::to_string(point.x) + "," +
                      std::to_string(point.y));
  }
  afx_msg void OnSetFocus(CWnd* old) { g_calls.push_back(old == nullptr ? "focus from none" : "focus from window"); }
  // Packs both parameters into the answer, so the sender can check them without a log entry: 2 and
  // 3 give 5.
  afx_msg LRESULT OnPrivate(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); }
  afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 10); }
  // The value stored through result becomes the answer to WM_NOTIFY, so the sender sees 5.
  afx_msg void OnNotifyClick(NMHDR* header, LRESULT* result) {
    g_calls.push_back("notify from " + std::to_string(header->idFrom));
    *result = 5;
  }
  // Disabling is the visible effect: an item starts enabled, so a disabled one after the pass
  // shows that this ran.
  afx_msg void OnUpdate(CCmdUI* ui) { ui->Enable(FALSE); }
  // Only records. The objects here are fixture members or locals, so a delete this, common in such
  // overrides, would free them twice.
  void PostNcDestroy() override { g_calls.push_back("post nc destroy"); }
  DECLARE_MESSAGE_MAP()
};

// Naming CBaseWnd as the base chains the two maps, which is how command 101 is still found. The
// range includes both ends, 200 and 210.
BEGIN_MESSAGE_MAP(CProbeWnd, CBaseWnd)
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_SETFOCUS()
  ON_COMMAND(100, &CProbeWnd::OnShared)
  ON_COMMAND_RANGE(200, 210, &CProbeWnd::OnRange)
  ON_BN_CLICKED(300, &CProbeWnd::OnButton)
  ON_MESSAGE(WM_APP + 5, &CProbeWnd::OnPrivate)
  ON_REGISTERED_MESSAGE(kRegistered, &CProbeWnd::OnRegistered)
  ON_NOTIFY(NM_CLICK, 400, &CProbeWnd::OnNotifyClick)
  ON_UPDATE_COMMAND_UI(500, &CProbeWnd::OnUpdate)
END_MESSAGE_MAP()

// Check boxes that handle their own click: the first keeps it from the parent, the second passes it on.
class CReflectingButton : public CWnd {
 public:
  // A plain reflected handler returns nothing and counts as having handled the click, so the
  // parent's entry for the same id does not run.
  afx_msg void OnClicked() { g_calls.push_back("reflected click"); }
  afx_msg void OnNotifyReflect(NMHDR*, LRESULT* result) {
    g_calls.push_back("reflected notify");
    *result = 9;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingButton, CWnd)
  ON_CONTROL_REFLECT(BN_CLICKED, &CReflectingButton::OnClicked)
  ON_NOTIFY_REFLECT(NM_CLICK, &CReflectingButton::OnNotifyReflect)
END_MESSAGE_MAP()

class CPassingButton : public CWnd {
 public:
  // With the _EX form of the entry the return value decides: FALSE means not finished, so the
  // parent gets the click as well.
  afx_msg BOOL OnClicked() {
    g_calls.push_back("reflected click, passed on");
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPassingButton, CWnd)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &CPassingButton::OnClicked)
END_MESSAGE_MAP()

class MessageMaps : public uitest::WindowTest {
 protected:
  // The window class has to be registered before CreateEx can use it. The second clear drops
  // whatever the probe's handlers recorded during creation, so each test starts with an empty log.
  void SetUp() override {
    WindowTest::SetUp();
    uitest::RegisterRecordingClass();
    g_calls.clear();
    ASSERT_TRUE(wnd_.CreateEx(0, uitest::kRecordingClass, u"probe", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
    g_calls.clear();
  }
  CProbeWnd wnd_;
};

TEST_F(MessageMaps, WindowMessagesReachTheirHandlersWithParametersCracked) {
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd_.m_hWnd), &wnd_);
  wnd_.MoveWindow(0, 0, 120, 80);
  // The low word carries -3 as 0xFFFD. The handler must get it sign-extended, as -3 and not 65533,
  // because mouse coordinates can be negative.
  wnd_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 7));
  EXPECT_EQ(wnd_.SendMessage(WM_APP + 5, 2, 3), 5);
  EXPECT_EQ(wnd_.SendMessage(kRegistered, 4, 0), 40);
  wnd_.SetFocus();
  // The private and registered messages are missing from the log because their handlers only
  // return a value.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"size 0 120x80", "lbutton 1 -3,7", "focus from none"}));
  // Messages without an entry get the window's previous procedure (the class's).
  uitest::Recorder::Instance().Take();
  // The recording class answers this message with twice its wParam, so 16 for 8 shows that the
  // class procedure was reached through the object.
  EXPECT_EQ(wnd_.SendMessage(WM_APP + 1, 8, 0), 16);
  EXPECT_EQ(uitest::Recorder::Instance().Of(WM_APP + 1).size(), 1u);
}

// Sends commands as a menu would, with the id in the low word and a zero lParam, then asks the
// routing function directly.
TEST_F(MessageMaps, CommandsAreFoundDerivedFirstThenInBases) {
  wnd_.SendMessage(WM_COMMAND, 100, 0);
  wnd_.SendMessage(WM_COMMAND, 101, 0);
  wnd_.SendMessage(WM_COMMAND, 205, 0);
  wnd_.SendMessage(WM_COMMAND, 211, 0);  // outside the range: nobody
  EXPECT_EQ(g_calls, (std::vector<std::string>{"derived shared", "base only", "range 205"}));
  // When a handler info structure is passed, OnCmdMsg only looks the handler up and fills the
  // structure in; it does not run it.
  AFX_CMDHANDLERINFO info{nullptr, nullptr};
  EXPECT_TRUE(wnd_.OnCmdMsg(101, CN_COMMAND, nullptr, &info));
  // The entry for 101 sits in the base map, but the target is the object itself.
  EXPECT_EQ(info.pTarget, &wnd_);
  EXPECT_FALSE(wnd_.OnCmdMsg(211, CN_COMMAND, nullptr, &info));
}

// Covers three outcomes of the pass: an update handler decides, a command handler alone keeps the
// item enabled, and neither disables it. The TRUE argument asks for that last, automatic
// disabling.
TEST_F(MessageMaps, UpdatePassEnablesOrDisablesByHandler) {
  CCmdUI withHandler;
  withHandler.m_nID = 500;
  // DoUpdate returns whether an update handler was found, not whether the item ended up enabled.
  // Here it is TRUE although the item is now disabled.
  EXPECT_TRUE(withHandler.DoUpdate(&wnd_, TRUE));
  EXPECT_FALSE(withHandler.m_bEnabled);
  CCmdUI commandOnly;  // a handler for the command, none for its update: stays enabled
  commandOnly.m_nID = 101;
  // FALSE because 101 has no update entry; its command entry in the base map is enough to keep the
  // item enabled.
  EXPECT_FALSE(commandOnly.DoUpdate(&wnd_, TRUE));
  EXPECT_TRUE(commandOnly.m_bEnabled);
  CCmdUI nobody;
  nobody.m_nID = 999;
  nobody.DoUpdate(&wnd_, TRUE);
  EXPECT_FALSE(nobody.m_bEnabled);
}

TEST_F(MessageMaps, ControlNotificationsAreReflectedBeforeTheParentSeesThem) {
  // Created through the plain API, so no CWnd of its own stands behind it and there is nothing to
  // reflect to. The click goes straight to the parent's entry for 300.
  HWND plain = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, wnd_.m_hWnd,
                               reinterpret_cast<HMENU>(300), nullptr, nullptr);
  SendMessageW(plain, BM_CLICK, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"button clicked"}));
  EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_CHECKED);  // the control kept its behaviour

  // The next controls reuse id 300, so this one goes first.
  DestroyWindow(plain);
  g_calls.clear();
  CReflectingButton button;
  ASSERT_TRUE(button.Create(u"BUTTON", u"", BS_AUTOCHECKBOX, CRect(0, 0, 10, 10), &wnd_, 300));
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reflected click"}));
  // The reflected handler took the notification, not the click itself, so the box still toggled.
  EXPECT_EQ(button.SendMessage(BM_GETCHECK), BST_CHECKED);
  g_calls.clear();
  CPassingButton passing;
  ASSERT_TRUE(passing.Create(u"BUTTON", u"", BS_PUSHBUTTON, CRect(0, 0, 10, 10), &wnd_, 300));
  passing.SendMessage(BM_CLICK);
  // The order matters as much as the content: the control's own handler runs before the parent's.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reflected click, passed on", "button clicked"}));

  g_calls.clear();
  // The notification is built by hand with the reflecting button as its source. The answer 9 comes
  // from the button's handler; the parent has no NM_CLICK entry for 300.
  NMHDR header{button.m_hWnd, 300, NM_CLICK};
  EXPECT_EQ(wnd_.SendMessage(WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&header)), 9);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reflected notify"}));
  g_calls.clear();
  // A static control without an object of its own, so the parent's entry for 400 answers with 5.
  HWND other = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 1, 1, wnd_.m_hWnd, reinterpret_cast<HMENU>(400),
                               nullptr, nullptr);
  NMHDR fromOther{other, 400, NM_CLICK};
  EXPECT_EQ(wnd_.SendMessage(WM_NOTIFY, 400, reinterpret_cast<LPARAM>(&fromOther)), 5);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"notify from 400"}));
}

// Runs on a manual clock, so the 100 ms timer becomes due exactly when the test advances by 100.
TEST_F(MessageMaps, DestructionUntiesTheObjectAndRunsPostNcDestroy) {
  kpl::test::Clock::useManual(1'000'000);
  wnd_.SetTimer(9, 100, nullptr);
  kpl::test::Clock::advance(100);
  uitest::PumpPending();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"timer 9"}));
  g_calls.clear();
  // Kept aside because the member is null once the window is gone, and the handle is needed for
  // the lookup below.
  HWND hwnd = wnd_.m_hWnd;
  EXPECT_TRUE(wnd_.DestroyWindow());
  // WM_DESTROY is handled while object and window are still tied; PostNcDestroy comes last, at the
  // end of the window's life.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"destroy", "post nc destroy"}));
  EXPECT_EQ(wnd_.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

// The inner block ends the object's life without an explicit DestroyWindow, so the destructor has
// to destroy the window.
TEST_F(MessageMaps, AnObjectGoingAwayTakesItsWindow) {
  HWND hwnd = nullptr;
  {
    CProbeWnd scoped;
    ASSERT_TRUE(scoped.CreateEx(0, uitest::kRecordingClass, u"", WS_OVERLAPPED, CRect(0, 0, 1, 1), nullptr, 0));
    hwnd = scoped.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(MessageMaps, TemporaryObjectsStandForWindowsWithoutOne) {
  HWND plain = Own(uitest::MakeWindow());
  // FromHandle makes a temporary object when no permanent one exists. A second call returns the
  // same object, but the permanent lookup still finds nothing.
  CWnd* temporary = CWnd::FromHandle(plain);
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(CWnd::FromHandle(plain), temporary);
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  EXPECT_EQ(temporary->GetSafeHwnd(), plain);
  CWnd attached;
  EXPECT_TRUE(attached.Attach(plain));
  // Once an object is attached, it takes precedence over the temporary one for the same handle.
  EXPECT_EQ(CWnd::FromHandle(plain), &attached);
  // A handle can belong to one permanent object at a time, so a second attach is refused.
  EXPECT_FALSE(CWnd().Attach(plain));
  // Detach unties the object and hands the handle back; the window lives on.
  EXPECT_EQ(attached.Detach(), plain);
  EXPECT_TRUE(IsWindow(plain));
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
}

TEST_F(MessageMaps, SubclassingAWindowKeepsItsProcedureBehind) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 10, 10, wnd_.m_hWnd, reinterpret_cast<HMENU>(7),
                              nullptr, nullptr);
  CWnd sub;
  // Finds the child with id 7 under the probe window and puts the object in front of its
  // procedure. A plain CWnd has no entry for WM_CHAR, so the characters still reach the edit
  // control.
  EXPECT_TRUE(sub.SubclassDlgItem(7, &wnd_));
  EXPECT_EQ(CWnd::FromHandlePermanent(edit), &sub);
  sub.SendMessage(WM_CHAR, 'o');
  sub.SendMessage(WM_CHAR, 'k');
  CString text;
  sub.GetWindowText(text);
  EXPECT_EQ(text, CString(u"ok"));
  EXPECT_EQ(sub.UnsubclassWindow(), edit);
  EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
  SendMessageW(edit, WM_CHAR, '!', 0);
  // Two characters typed through the object and one after the untying make 3, so the control's own
  // procedure is in place again.
  EXPECT_EQ(GetWindowTextLengthW(edit), 3);
}

TEST_F(MessageMaps, DialogItemHelpersConvertNumbersAndChecks) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 10, 10, wnd_.m_hWnd, reinterpret_cast<HMENU>(7),
                              nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // Each case gives a text, how to read it, and the expected value and success flag; a failed
  // conversion gives 0. Leading and trailing spaces are accepted, trailing letters are not. The
  // limits are tested on both sides: 4294967295 is the largest unsigned value and one more fails,
  // while 2147483648 is one above the largest signed value.
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  } cases[] = {
      {u" 42 ", TRUE, 42, TRUE},          {u"-17", TRUE, static_cast<UINT>(-17), TRUE},
      {u"-17", FALSE, 0, FALSE},          {u"4294967295", FALSE, 4294967295u, TRUE},
      {u"4294967296", FALSE, 0, FALSE},   {u"2147483648", TRUE, 0, FALSE},
      {u"-2147483648", TRUE, 0x80000000u, TRUE}, {u"12a", TRUE, 0, FALSE},
      {u"", TRUE, 0, FALSE},
  };
  for (const Case& c : cases) {
    wnd_.SetDlgItemText(7, c.text);
    // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails the
    // check.
    BOOL translated = !c.translated;
    EXPECT_EQ(wnd_.GetDlgItemInt(7, &translated, c.isSigned), c.value) << kpl::Utf8FromUtf16(c.text);
    EXPECT_EQ(translated, c.translated) << kpl::Utf8FromUtf16(c.text);
  }
  // The TRUE makes the bits print as signed: -5 and not 4294967291.
  wnd_.SetDlgItemInt(7, static_cast<UINT>(-5), TRUE);
  CString text;
  wnd_.GetDlgItemText(7, text);
  EXPECT_EQ(text, CString(u"-5"));
  // Only the first button starts a group, so 20 to 22 exclude one another.
  for (int id = 20; id <= 22; ++id)
    CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | BS_AUTORADIOBUTTON | (id == 20 ? WS_GROUP : 0), 0, 0, 1, 1,
                    wnd_.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  wnd_.CheckRadioButton(20, 22, 21);
  EXPECT_EQ(wnd_.GetCheckedRadioButton(20, 22), 21);
  SendMessageW(::GetDlgItem(wnd_.m_hWnd, 22), BM_CLICK, 0, 0);  // an auto radio button clears its group
  EXPECT_EQ(wnd_.IsDlgButtonChecked(21), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(wnd_.GetCheckedRadioButton(20, 22), 22);
}

}  // namespace
