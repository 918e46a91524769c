// Dialogs from compiled templates, run modally and driven through the UI driver: data exchange, default
// answers, nested loops, WM_QUIT, keyboard navigation, help routing, in-memory templates, child dialogs.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver_support.h"
#include "kpl/test/files.h"

namespace {

using drivertest::DriverTest;
using kpl::test::driver;
using kpl::test::ModalInfo;
using kpl::test::ModalKind;
using kpl::test::Session;

// A dialog here is run with DoModal while a handler given to the driver plays the user from inside
// its modal loop. The handler gets a Session, works the controls through it and stores what it
// sees in locals, which the test checks once DoModal has returned. install sets one handler for
// what opens; expect queues a handler with a condition and a label, for tests where several
// dialogs or boxes open in a known order. The dialog classes record messages and results in public
// members that outlive their windows. The modeless panels run no loop and are found by template
// instead.
constexpr int kName = 1001, kType = 1002, kEnabled = 1003, kCount = 1004, kMore = 1005, kMoreText = 2001;

// Dialog 101 as a recorder: the first four fields are exchanged with the controls, and the others
// note what happened while the window lived, so that a test can read them after DoModal.
class CSettingsDlg : public CDialog {
 public:
  explicit CSettingsDlg(CWnd* parent = nullptr) : CDialog(101, parent) {}

  CString m_name = u"initial";
  int m_type = 1;
  int m_enabled = 0;
  int m_count = 5;
  CWnd m_nameEdit;
  int m_nameChanges = 0;
  std::vector<LPARAM> m_kicks;
  std::vector<INT_PTR> m_nested;
  HWND m_seenOwner = nullptr;

  BOOL OnInitDialog() override {
    // The list is filled before the base OnInitDialog, because that call runs the exchange that
    // loads the controls. DDX_CBIndex then selects entry 1, which has to exist by that time.
    for (LPCWSTR item : {u"Alpha", u"Beta", u"Gamma"}) SendDlgItemMessageW(m_hWnd, kType, CB_ADDSTRING, 0,
                                                                          reinterpret_cast<LPARAM>(item));
    m_seenOwner = ::GetParent(m_hWnd);
    return CDialog::OnInitDialog();
  }
  // Runs in both directions, as dx says: from the fields to the controls at the start, and back
  // when OK is pressed. A DDX_Text into an int that meets other text breaks off the saving pass,
  // and the dialog stays open.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kName, m_nameEdit);
    DDX_Text(dx, kName, m_name);
    DDX_CBIndex(dx, kType, m_type);
    DDX_Check(dx, kEnabled, m_enabled);
    DDX_Text(dx, kCount, m_count);
  }
  // DoModal blocks here until dialog 102 ends, so whoever pressed the button gets control back
  // after that. The result is kept in m_nested, also when it is -1.
  afx_msg void OnMore() {
    CDialog more(102, this);
    m_nested.push_back(more.DoModal());
  }
  // A nonzero result asks the modal loop for another idle round. Counts 0 and 1 give TRUE and
  // count 2 gives 0, so one idle phase leaves 0, 1, 2 in m_kicks.
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM count) {
    m_kicks.push_back(count);
    return count < 2;  // asks for two more idle rounds
  }
  afx_msg void OnNameChange() { ++m_nameChanges; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
  ON_BN_CLICKED(kMore, &CSettingsDlg::OnMore)
  ON_MESSAGE(WM_KICKIDLE, &CSettingsDlg::OnKickIdle)
  ON_EN_CHANGE(kName, &CSettingsDlg::OnNameChange)
END_MESSAGE_MAP()

auto IsDialog(UINT templateId) {
  // The id is captured by value because the predicate is stored in the driver and called after
  // IsDialog has returned.
  return [templateId](const ModalInfo& info) { return info.kind == ModalKind::Dialog && info.templateId == templateId; };
}

class Dialogs : public DriverTest {};

TEST_F(Dialogs, AModalDialogIsDrivenThroughItsControlsAndExchangesItsData) {
  drivertest::OwnerWindow owner;
  CWnd ownerWnd;
  // Attach borrows the handle so that it can be passed as a CWnd parent. The window still belongs
  // to owner, hence the Detach once the dialog is over.
  ownerWnd.Attach(owner.hwnd());
  CSettingsDlg dlg(&ownerWnd);
  ModalInfo seen;
  bool ownerEnabledWhileRunning = true;
  driver().install([&](Session& s) {
    seen = s.info();
    // Has to be read inside the handler: the owner is disabled just while the modal loop runs, and
    // the check after DoModal finds it enabled again.
    ownerEnabledWhileRunning = IsWindowEnabled(owner.hwnd()) != FALSE;
    EXPECT_EQ(s.control(kName).text(), u"initial");  // DDX filled the controls before the driver came
    EXPECT_EQ(s.control(kType).items(), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    EXPECT_EQ(s.control(kType).selection(), 1);
    // Emptied first so that the typed characters make up the whole text. Both steps raise
    // EN_CHANGE, which the count further down relies on.
    s.control(kName).setText(u"");
    s.control(kName).type(u"Drive A");
    s.control(kType).select(u"Gamma");
    s.control(kEnabled).click();
    s.control(kCount).setText(u"12");
    // Pressing the button goes through OnOK and so through the saving exchange. Without that the
    // fields checked below would keep their first values.
    s.press(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ownerWnd.Detach();
  EXPECT_EQ(dlg.m_name, CString(u"Drive A"));
  EXPECT_EQ(dlg.m_type, 2);
  EXPECT_EQ(dlg.m_enabled, 1);
  EXPECT_EQ(dlg.m_count, 12);
  EXPECT_EQ(dlg.m_nameChanges, 1 + 1 + 7);  // the initial text, the clearing, and one per typed character
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_nameEdit.m_hWnd, nullptr);  // the subclassed control went with the dialog
  EXPECT_EQ(seen.templateId, 101u);
  EXPECT_EQ(seen.caption, u"Settings");
  EXPECT_EQ(seen.owner, owner.hwnd());
  EXPECT_EQ(seen.threadId, GetCurrentThreadId());
  EXPECT_EQ(seen.deliverable, "Host");  // the module whose code runs: here the executable, standing for the host
  EXPECT_EQ(dlg.m_seenOwner, owner.hwnd());
  EXPECT_FALSE(ownerEnabledWhileRunning);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
  // The entry gives the result as a number, 1 for IDOK, and in brackets who gave it: the driver
  // here, the default answer in the next test.
  EXPECT_EQ(Journaled("dialog"), (std::vector<std::string>{"DoModal: dialog 101 \"Settings\" -> 1 (driver)"}));
}

// Cancelling skips the saving exchange, so m_name keeps the text set before DoModal. The 2 in the
// journal is IDCANCEL.
TEST_F(Dialogs, WithoutADriverADialogIsCancelledAndJournaled) {
  CSettingsDlg dlg;
  dlg.m_name = u"kept";
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_name, CString(u"kept"));
  EXPECT_EQ(Journaled("dialog"), (std::vector<std::string>{"DoModal: dialog 101 \"Settings\" -> 2 (default)"}));
  // The idle rounds ran before the answer: 0, 1 and 2 (the handler asked for more until 2).
  EXPECT_EQ(dlg.m_kicks, (std::vector<LPARAM>{0, 1, 2}));
}

TEST_F(Dialogs, AHandlerActsInStepsAndNestedDialogsRunInsideTheOuterLoop) {
  CSettingsDlg dlg;
  int outerRounds = 0;
  int focusAfterNested = 0;
  bool outerDisabledDuringNested = false;
  // The handler is called again for as long as its dialog stays open, so a counter tells the
  // rounds apart: the first opens the nested dialog, the second ends the outer one.
  driver().expect(IsDialog(101), [&](Session& s) {
    if (++outerRounds == 1) {
      s.press(kMore);  // runs dialog 102 to its end inside this call
      return;          // and leaves 101 open
    }
    focusAfterNested = GetDlgCtrlID(GetFocus());  // back where it was before the nested dialog
    s.control(kName).setText(u"after nested");
    s.answer(IDOK);  // ends without OnOK: nothing is exchanged
  }, "dialog 101");
  driver().expect(IsDialog(102), [&](Session& s) {
    // Dialog 102 was made with the settings dialog as its parent. For an owned popup GetParent
    // gives the owner, so this is the window of dialog 101.
    HWND outer = GetParent(s.hwnd());
    outerDisabledDuringNested = outer != nullptr && !IsWindowEnabled(outer);
    s.control(kMoreText).type(u"x");
    s.enter();  // the default button, OK
  }, "dialog 102");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(outerRounds, 2);
  EXPECT_EQ(focusAfterNested, kName);
  EXPECT_EQ(dlg.m_nested, (std::vector<INT_PTR>{IDOK}));
  EXPECT_TRUE(outerDisabledDuringNested);
  EXPECT_EQ(dlg.m_name, CString(u"initial"));
  // Entries are written when a dialog ends, not when it opens, so the inner one comes first.
  EXPECT_EQ(Journaled("dialog"), (std::vector<std::string>{"DoModal: dialog 102 \"More\" -> 1 (driver)",
                                                           "DoModal: dialog 101 \"Settings\" -> 1 (driver)"}));
}

// The quit message passes outwards: the inner loop takes it, ends with -1 and posts it again, then
// the outer loop does the same. One WM_QUIT with the exit code 3 must be left for the test's own
// queue.
TEST_F(Dialogs, WmQuitEndsEveryModalLoopWithMinusOneAndIsPostedAgain) {
  CSettingsDlg dlg;
  // This press returns after dialog 102 has ended. The outer loop then finds the reposted WM_QUIT
  // before any handler has answered dialog 101.
  driver().expect(IsDialog(101), [](Session& s) { s.press(kMore); }, "outer");
  driver().expect(IsDialog(102), [](Session&) { PostQuitMessage(3); }, "inner");
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(dlg.m_nested, (std::vector<INT_PTR>{-1}));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  // A second look proves that the message was reposted once per loop and did not pile up. The
  // first look has removed it, so it cannot end the loop of a later test.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Dialogs, KeysMoveBetweenTabStopsAndPressTheDefaultOrCancel) {
  // Each row starts with the focus on the name field. In the second row Tab goes to the type list,
  // Tab goes one further and Shift+Tab comes back to the list. A focusedId of 0 means that the
  // keys ended the dialog.
  struct Case {
    std::vector<std::pair<UINT, bool>> keys;  // key, with Shift
    int focusedId;
    INT_PTR result;
  } cases[] = {
      {{{VK_TAB, false}}, kType, IDCANCEL},
      {{{VK_TAB, false}, {VK_TAB, false}, {VK_TAB, true}}, kType, IDCANCEL},
      {{{VK_TAB, true}}, ID_HELP, IDCANCEL},  // wraps round to the last tab stop
      {{{VK_RETURN, false}}, 0, IDOK},  // Enter in an edit presses the default button (the dialog ends: no focus)
      {{{VK_ESCAPE, false}}, 0, IDCANCEL},
  };
  for (const Case& c : cases) {
    CSettingsDlg dlg;
    int focused = 0;
    driver().install([&](Session& s) {
      HWND dialog = s.hwnd();
      BYTE keys[256] = {};
      for (auto [key, shift] : c.keys) {
        // WM_KEYDOWN does not carry the Shift state; the dialog code reads it from the thread's
        // keyboard state, where the high bit 0x80 means held down. It is therefore set before each
        // key is posted.
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        PostMessageW(GetFocus(), WM_KEYDOWN, key, 0);
        // The key must be handled before the next one is posted, because GetFocus picks the target
        // window and Tab has just moved the focus.
        s.pumpUntilIdle();
      }
      // Shift is let go again, or the state would carry over into the next case on this thread.
      keys[VK_SHIFT] = 0;
      SetKeyboardState(keys);
      if (IsWindow(dialog)) focused = GetDlgCtrlID(GetFocus());
      // Answers just the dialogs that the keys left open. After Enter or Escape the result is the
      // one the keys produced, and that is what the test compares.
      if (!s.ended()) s.answer(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(focused, c.focusedId);
    // The installed handler refers to locals of this pass of the loop, so it is dropped before
    // they go.
    driver().clear();
  }
}

TEST_F(Dialogs, AFailedExchangeTellsTheUserAndKeepsTheDialogOpen) {
  CSettingsDlg dlg;
  int rounds = 0;
  int focusedAfterFailure = 0;
  // On the first round the press runs the failing exchange and the complaint box to its end before
  // returning, so the focus can be read straight after it. The dialog is still open, and a second
  // round corrects the value.
  driver().expect(IsDialog(101), [&](Session& s) {
    if (++rounds == 1) {
      s.control(kCount).setText(u"12a");
      s.press(IDOK);
      focusedAfterFailure = GetDlgCtrlID(GetFocus());
      return;
    }
    // Spaces around the number and a minus sign are accepted: " -40 " is stored as -40.
    s.control(kCount).setText(u" -40 ");
    s.press(IDOK);
  }, "dialog 101");
  // Queued second because the box opens while the first handler is still inside its press.
  driver().expect([](const ModalInfo& info) { return info.kind == ModalKind::MessageBox; },
                  [](Session& s) {
                    EXPECT_EQ(s.info().text, u"Please enter an integer.");
                    s.answer(IDOK);
                  }, "the complaint");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(focusedAfterFailure, kCount);
  EXPECT_EQ(dlg.m_count, -40);
}

class CHelpApp : public CWinApp {
 public:
  // Help goes through HtmlHelp once enabled here. The path is a _wcsdup copy because CWinApp owns
  // this string and frees it, so a literal must not be put there.
  CHelpApp() : CWinApp(u"HelpApp") {
    EnableHtmlHelp();
    m_pszHelpFilePath = _wcsdup(u"C:\\Program Files\\X\\Help.chm");
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

TEST_F(Dialogs, TheHelpCommandAndF1ReachTheApplicationsHelpWithTheDialogsContext) {
  // Sets the module state for the rest of the test. A CWinApp registers itself in the state that
  // is current when it is constructed, so this has to come before app.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  kpl::test::ScopedFileRoot root;
  // The file root stands in for the drives: the folder C below it is C:\, so the file made here is
  // the one at the path CHelpApp holds.
  const std::string folder = root.path() + "/C/Program Files/X";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  std::ofstream(folder + "/Help.chm") << "help";
  CHelpApp app;
  CSettingsDlg dlg;
  driver().expect(IsDialog(101), [&](Session& s) {
    s.press(ID_HELP);
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_F1, 0);
    s.pumpUntilIdle();
    // Makes the next one call of HtmlHelpW fail. The press after it shows the failure box, and the
    // later press fails for another reason, the removed file.
    kpl::test::faults().failNext("HtmlHelpW", 1, E_FAIL, 0);
    s.press(ID_HELP);  // fails: the framework's message
    std::filesystem::remove(folder + "/Help.chm");
    s.press(ID_HELP);  // the file is gone: the same message
    s.cancel();
  }, "dialog 101");
  // One expectation for each of the two failures. Both boxes open inside the presses above, so
  // they are queued behind the dialog.
  for (int failure = 0; failure < 2; ++failure) {
    driver().expect([](const ModalInfo& info) { return info.kind == ModalKind::MessageBox; },
                    [](Session& s) {
                      EXPECT_EQ(s.info().caption, u"HelpApp");
                      EXPECT_EQ(s.info().text, u"Failed to launch help.");
                      s.answer(IDOK);
                    }, "the help failure");
  }
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The context is a base of 0x20000 plus the template id: 131072 + 101, written as 131173.
  const std::string context = "C:\\Program Files\\X\\Help.chm command=0xF data=" + std::to_string(0x20000 + 101);
  EXPECT_EQ(Journaled("help"), (std::vector<std::string>(3, "HtmlHelpW: " + context)));
}

// A box of the kind the module definition dialogs build in memory: a dialog procedure of its own.
INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The parameter arrives with WM_INITDIALOG alone, so it is kept for the WM_COMMAND that ends the
  // box. Being static, it serves one box at a time.
  static LPARAM s_initParam = 0;
  if (message == WM_INITDIALOG) {
    s_initParam = lParam;
    return TRUE;
  }
  if (message == WM_COMMAND) {
    // The low word of wParam is the button's id. Button 3 ends the box with the stored parameter,
    // any other command with its own id, so 7 gives 7 and Escape's IDCANCEL gives 2.
    EndDialog(dialog, LOWORD(wParam) == 3 ? static_cast<INT_PTR>(s_initParam) : LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

TEST_F(Dialogs, InMemoryTemplatesRunWithTheirOwnDialogProcedure) {
  kpl::res::DialogTemplate t;
  t.style = 0x90C80880;
  t.cx = 150;
  t.cy = 60;
  t.title = u"Question";
  for (int id : {6, 7, 3}) {
    kpl::res::DialogItem button;
    // Button 6 gets the default style, which is what makes Enter end the box with 6 below.
    button.style = 0x50010000 | (id == 6 ? BS_DEFPUSHBUTTON : 0);
    button.id = static_cast<uint32_t>(id);
    button.x = static_cast<int16_t>(10 + 45 * (id % 4));
    button.cx = 40;
    button.cy = 14;
    button.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kButtonClass);
    button.title = kpl::res::SzOrOrd::Text(u"B");
    t.items.push_back(button);
  }
  const std::vector<uint8_t> bytes = kpl::res::BuildDialogTemplate(t);
  // The block holds the template for all the runs and is freed after the last. The built bytes
  // have to fit in its 2048.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 2048);
  auto* memory = static_cast<uint8_t*>(GlobalLock(block));
  std::copy(bytes.begin(), bytes.end(), memory);
  auto run = [&] {
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(memory), nullptr, &BoxProc, 77);
  };
  // Without a driver: Escape, which this procedure ends with IDCANCEL although there is no Cancel button.
  EXPECT_EQ(run(), IDCANCEL);
  driver().install([](Session& s) {
    // A template from memory has no resource id, so the driver reports 0.
    EXPECT_EQ(s.info().templateId, 0u);
    EXPECT_EQ(s.caption(), u"Question");
    s.press(7);
  });
  EXPECT_EQ(run(), 7);
  driver().install([](Session& s) { s.enter(); });
  EXPECT_EQ(run(), 6);
  driver().install([](Session& s) { s.press(3); });
  EXPECT_EQ(run(), 77);  // the parameter reached WM_INITDIALOG
  GlobalUnlock(block);
  GlobalFree(block);
}

TEST_F(Dialogs, DialogsThatCannotBeMadeAnswerMinusOne) {
  // The three failures differ: a call made to fail, a template with a control class nobody
  // registered, and an id without a template. The first is journaled as a fault, which is why the
  // dialog entries start with the second.
  kpl::test::faults().failNext("DialogBoxIndirectParamW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  CSettingsDlg first;
  EXPECT_EQ(first.DoModal(), -1);
  CDialog unknownClass(105);
  EXPECT_EQ(unknownClass.DoModal(), -1);
  CDialog missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
  const auto journal = Journaled("dialog");
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0], "CreateDialog: item 5002 of class NoSuchControlClass could not be made");
  EXPECT_EQ(journal[1], "DoModal: dialog 105 \"Tree\" -> -1 (not made)");
  EXPECT_EQ(journal[2], "DoModal: no dialog template -> -1");
  EXPECT_EQ(kpl::test::journal().front().category, "fault");
}

class CPanel : public CDialog {
 public:
  CPanel() : CDialog(103) {}
  BOOL OnInitDialog() override {
    // Turns the popup template into a child before the base class goes on. WS_POPUP is not in the
    // removed set, so the dump below shows 0xD0000400: popup, child and visible bits with
    // DS_CONTROL.
    ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME, WS_CHILD | DS_CONTROL);
    // WS_EX_CONTROLPARENT lets Tab navigation of the host go into the panel's controls.
    ModifyStyleEx(WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME, WS_EX_CONTROLPARENT);
    return CDialog::OnInitDialog();
  }
};

TEST_F(Dialogs, APanelIsAModelessDialogMadeAChildOfItsHostWindow) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, u"STATIC", u"Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
  CPanel panel;
  ASSERT_TRUE(panel.Create(103, &host));
  EXPECT_EQ(panel.GetParent(), &host);
  EXPECT_TRUE(host.IsChild(&panel));
  kpl::test::WindowView view = driver().find(103);
  ASSERT_EQ(view.hwnd(), panel.m_hWnd);
  view.control(3002).setText(u"typed");  // refused: the panel is not shown yet
  EXPECT_EQ(view.control(3002).text(), u"");
  panel.MoveWindow(5, 5, 300, 120);
  // Showing the panel is what makes its edit accept text; the same setText before this line had no
  // effect.
  panel.ShowWindow(SW_SHOW);
  view.control(3002).setText(u"typed");
  EXPECT_EQ(kpl::test::dumpWindow(host.m_hWnd),
            u"STATIC \"Host\" style=0x90000000 (0,0 600x400)\n"
            u"  #32770 id=0 \"Panel\" style=0xD0000400 ex=0x00010000 (5,5 300x120) template=103\n"
            u"    STATIC id=3001 \"Panel text\" style=0x50000000 ex=0x00000004 (10,10 200x16)\n"
            u"    EDIT id=3002 \"typed\" style=0x50810000 ex=0x00000004 (10,40 200x24) focus\n");
  EXPECT_TRUE(panel.DestroyWindow());
  EXPECT_EQ(driver().find(103).hwnd(), nullptr);
}

// A template's window is the first made of those that live: the look-up keeps up as windows of the template come
// and go among others.
TEST_F(Dialogs, ATemplatesWindowIsTheFirstMadeOfThoseThatLive) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, u"STATIC", u"Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
  CPanel first, second, third;
  ASSERT_TRUE(first.Create(103, &host));
  // A child that comes from no template sits between the two panels, so the look-up has to pass
  // over other windows.
  CWnd between;
  ASSERT_TRUE(between.CreateEx(0, u"STATIC", u"Between", WS_CHILD, CRect(0, 0, 10, 10), &host, 7));
  ASSERT_TRUE(second.Create(103, &host));
  EXPECT_EQ(driver().find(103).hwnd(), first.m_hWnd);
  EXPECT_EQ(driver().find(104).hwnd(), nullptr) << "no window of that template";
  EXPECT_EQ(driver().find(0U).hwnd(), nullptr) << "windows not built from a template are never found by one";
  EXPECT_TRUE(first.DestroyWindow());
  EXPECT_EQ(driver().find(103).hwnd(), second.m_hWnd);
  // Made after second, so second remains the answer until it is destroyed; the look-up goes by age
  // among the living.
  ASSERT_TRUE(third.Create(103, &host));
  EXPECT_EQ(driver().find(103).hwnd(), second.m_hWnd) << "the older of the two";
  EXPECT_TRUE(second.DestroyWindow());
  EXPECT_EQ(driver().find(103).hwnd(), third.m_hWnd);
  // Destroying the host takes its child windows along, third among them, and the look-up must
  // forget it without a DestroyWindow of its own.
  EXPECT_TRUE(host.DestroyWindow());
  EXPECT_EQ(driver().find(103).hwnd(), nullptr) << "gone with its host";
}

// A dialog that ends itself when its 60-second timer fires.
class CTimedDlg : public CDialog {
 public:
  CTimedDlg() : CDialog(102) {}
  BOOL OnInitDialog() override {
    SetTimer(100, 60000, nullptr);
    return CDialog::OnInitDialog();
  }
  afx_msg void OnTimer(UINT_PTR id) {
    // A window timer repeats until it is killed, so it is stopped before the dialog is told to
    // end.
    KillTimer(id);
    EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimedDlg, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(Dialogs, AnIdleModalLoopMovesTheAutoClockToItsNextTimer) {
  // The clock starts at 1,000,000 ms and the timer is set for 60,000 later, so the idle loop has
  // to move it to at least 1,060,000. No real minute passes.
  kpl::test::Clock::useAuto(1'000'000);
  int rounds = 0;
  driver().install([&](Session&) { ++rounds; });  // waits for the dialog to end itself
  CTimedDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_GE(kpl::test::Clock::now(), 1'060'000);
  EXPECT_GE(rounds, 1);
}

TEST_F(Dialogs, WithTheManualClockOnlyAnAdvancePassesTheTimer) {
  kpl::test::Clock::useManual(1'000'000);
  int rounds = 0;
  driver().install([&](Session& s) {
    ++rounds;
    s.pumpUntilIdle();
    EXPECT_FALSE(s.ended());
    // The first round stops at 1,059,999, one millisecond short, and the second round's check
    // finds the dialog still open. The last step reaches 1,060,000 and the timer ends the dialog
    // before a third round.
    kpl::test::Clock::advance(rounds == 1 ? 59'999 : 1);  // the timer is due only after the second step
  });
  CTimedDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(rounds, 2);
}

TEST_F(Dialogs, AModalDialogRunsOnAWorkerWithAParentOfAnotherThread) {
  drivertest::OwnerWindow owner;
  CWnd parent;
  parent.Attach(owner.hwnd());
  // The one value both threads touch while the worker runs. The plain variables are written by the
  // worker and read after join, which orders the accesses.
  std::atomic<bool> done{false};
  INT_PTR result = 0;
  HWND seenOwner = nullptr;
  DWORD handlerThread = 0;
  driver().install([&](Session& s) {
    handlerThread = GetCurrentThreadId();
    s.control(kName).setText(u"from worker");
    s.press(IDOK);
  });
  CString name;
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    CSettingsDlg dlg(&parent);
    result = dlg.DoModal();
    name = dlg.m_name;
    seenOwner = dlg.m_seenOwner;
    done = true;
  });
  // The owner belongs to this thread, and disabling and enabling it from the worker needs this
  // thread to handle messages. A plain join here could wait for ever.
  EXPECT_TRUE(driver().pumpUntil([&] { return done.load(); }));
  worker.join();
  parent.Detach();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(name, CString(u"from worker"));
  EXPECT_EQ(seenOwner, owner.hwnd());
  // The handler runs on the thread whose modal loop it serves, not on the one that installed it.
  EXPECT_EQ(handlerThread, workerId);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

}  // namespace
