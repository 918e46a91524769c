// The dialog base and the dialog managers: registration of open dialogs with the plug-in's own manager and,
// through the lock manager, with the host's; the modal count and the closing of boxes on a revert.
#include <vector>

#include "ModDefCore/PVDialog.h"
#include "ModDefCore/PVDlgManager.h"
#include "ModDefCore/PVModDefDlgManager.h"
#include "ModDefCore/WindowHandleValue.h"
#include "host_dialog_fixture.h"
#include "kpl/res/dlgtemplate.h"

namespace moddef_test {
namespace {

// A dialog that has no manager writes this text; one run of such a dialog is expected to produce
// it twice.
constexpr char16_t kNotInitialized[] = u"CPVDialog has not been initialized.";
constexpr char16_t kNotCounted[] =
    u"ERROR! CPVDlgManager and its derived classes should not be reference counted.  See KPL SDK documentation "
    u"for CPVDlgManager for more information.";

// A small dialog with an OK button, as template bytes.
std::vector<uint8_t> OkDialogTemplate() {
  kpl::res::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  dialog.cx = 120;
  dialog.cy = 60;
  dialog.title = u"Test dialog";
  kpl::res::DialogItem ok;
  ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
  // The button is centred across the dialog: 35 units on the left plus a width of 50 leaves 35 of
  // the 120 on the right.
  ok.x = 35;
  ok.y = 35;
  ok.cx = 50;
  ok.cy = 14;
  ok.id = IDOK;
  ok.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kButtonClass);
  ok.title = kpl::res::SzOrOrd::Text(u"OK");
  dialog.items.push_back(ok);
  return kpl::res::BuildDialogTemplate(dialog);
}

// Runs `dialog` modally from the template; `whileOpen` sees its window before it is answered with OK.
INT_PTR RunDialog(CPVDialog& dialog, const std::vector<uint8_t>& bytes, const std::function<void(HWND)>& whileOpen) {
  // Only the pointer is handed over, so the template bytes must outlive DoModal; the caller's
  // vector does.
  dialog.InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()));
  // The handler has to be installed before DoModal, which does not return until the dialog has
  // been answered. Capturing by reference works because whileOpen lives until this function
  // returns.
  kpl::test::driver().install([&](kpl::test::Session& session) {
    whileOpen(session.hwnd());
    session.answer(IDOK);
  });
  return dialog.DoModal();
}

// The window is never shown, and the caller has to destroy it.
HWND PlainWindow() {
  return CreateWindowExW(0, u"STATIC", u"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

using DialogManagerTest = HostDialogTest;

// A null manager is refused without using up the single binding, and a second manager is refused
// without replacing the first. The run afterwards proves which one took effect: the first lists
// the window, the second stays empty.
TEST_F(DialogManagerTest, ADialogManagerIsBoundOnce) {
  CPVDlgManager first, second;
  CPVDialog dialog;
  EXPECT_EQ(dialog.SetDialogManager(nullptr), E_INVALIDARG);
  EXPECT_EQ(dialog.SetDialogManager(&first), S_OK);
  EXPECT_EQ(dialog.SetDialogManager(&second), E_UNEXPECTED);
  const std::vector<uint8_t> bytes = OkDialogTemplate();
  // The list is copied while the dialog is open, because it is empty again by the time DoModal has
  // returned.
  std::vector<HWND> seenByFirst;
  EXPECT_EQ(RunDialog(dialog, bytes, [&](HWND hwnd) {
              seenByFirst.assign(first.RegisteredDialogs().begin(), first.RegisteredDialogs().end());
              EXPECT_EQ(seenByFirst, std::vector<HWND>{hwnd});
            }),
            IDOK);
  EXPECT_EQ(seenByFirst.size(), 1u) << "registered with the first manager while open";
  EXPECT_TRUE(first.RegisteredDialogs().empty()) << "unregistered when the window went";
  EXPECT_TRUE(second.RegisteredDialogs().empty());
}

TEST_F(DialogManagerTest, ADialogWithoutAManagerWorksAndLogsWhenItOpensAndCloses) {
  CPVDialog dialog;
  const std::vector<uint8_t> bytes = OkDialogTemplate();
  EXPECT_EQ(RunDialog(dialog, bytes, [](HWND) {}), IDOK);
  EXPECT_EQ(TraceCount(kNotInitialized), 2u);
  // Comparing the total with the count above shows that nothing else was traced.
  EXPECT_EQ(TraceMessages().size(), 2u);
}

// The manager lives on the stack, so a reference count must never delete it. Release is called
// before AddRef on purpose: the answers 1 and 2 are constants and do not depend on the order of
// calls.
TEST_F(DialogManagerTest, ManagersAnswerTheirInterfaceWithoutCountingReferences) {
  CPVModDefDlgManager manager;
  IPVDlgManager* answered = nullptr;
  EXPECT_EQ(manager.QueryInterface(IID_IPVDlgManager, reinterpret_cast<void**>(&answered)), S_OK);
  EXPECT_EQ(answered, static_cast<IPVDlgManager*>(&manager));
  EXPECT_EQ(TraceCount(kNotCounted), 1u);
  EXPECT_EQ(TraceMessages().size(), 1u);
  EXPECT_EQ(answered->Release(), 1u);
  EXPECT_EQ(answered->AddRef(), 2u);
  IUnknown* unknown = nullptr;
  // This query fills the pointer, so the null check at the end shows that the refused query
  // cleared it.
  EXPECT_EQ(manager.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(manager.QueryInterface(IID_IPVParent, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
}

TEST_F(DialogManagerTest, TheOwnManagerListsLiveWindowsInOrderAndForgetsEveryEntryOfAWindow) {
  CPVDlgManager manager;
  HWND a = PlainWindow(), b = PlainWindow(), gone = PlainWindow();
  DestroyWindow(gone);
  // Registering the destroyed window still returns S_OK, though it is not listed. Window a goes in
  // twice, giving a, b, a; one unregistration then removes both entries and leaves b.
  for (HWND hwnd : {a, b, a, gone}) EXPECT_EQ(manager.RegisterDialog(WindowHandleValue(hwnd)), S_OK);
  EXPECT_EQ(manager.RegisteredDialogs(), (std::list<HWND>{a, b, a}));
  EXPECT_EQ(manager.UnregisterDialog(WindowHandleValue(a)), S_OK);
  EXPECT_EQ(manager.RegisteredDialogs(), (std::list<HWND>{b}));
  DestroyWindow(a);
  DestroyWindow(b);
}

// The lock manager keeps two lists in step, its own and the host's. Initialize comes first because
// it obtains the host's manager from the parent component.
TEST_F(DialogManagerTest, TheLockManagerListsLiveWindowsAndPassesEveryRegistrationToTheHost) {
  CPVModDefDlgManager manager;
  ASSERT_EQ(manager.Initialize(ParentComponent()), S_OK);
  HWND live = PlainWindow(), gone = PlainWindow();
  DestroyWindow(gone);
  EXPECT_EQ(manager.RegisterDialog(WindowHandleValue(gone)), S_OK);
  EXPECT_TRUE(manager.RegisteredDialogs().empty());
  EXPECT_EQ(TraceCount(u"Specified dialog is not a window."), 1u);
  EXPECT_EQ(HostCalls("IPVDlgManager.RegisterDialog"), 1u) << "passed on although it is no window";
  EXPECT_EQ(manager.RegisterDialog(WindowHandleValue(live)), S_OK);
  EXPECT_EQ(manager.RegisteredDialogs(), std::list<HWND>{live});
  // The dead window was passed to the host as well, yet only the live one is in the host's list.
  EXPECT_EQ(HostManager()->RegisteredDialogs(), std::vector<LONG>{WindowHandleValue(live)});
  EXPECT_EQ(manager.UnregisterDialog(WindowHandleValue(live)), S_OK);
  EXPECT_TRUE(manager.RegisteredDialogs().empty());
  EXPECT_TRUE(HostManager()->RegisteredDialogs().empty());
  DestroyWindow(live);
}

TEST_F(DialogManagerTest, LockManagerInitializationFailures) {
  CPVModDefDlgManager manager;
  EXPECT_EQ(manager.Initialize(nullptr), E_INVALIDARG);
  EXPECT_EQ(TraceCount(u"NULL parent component pointer."), 1u);

  // The injected error is E_ACCESSDENIED, not E_FAIL, so the test can tell that Initialize returns
  // the parent's own error and not a general one.
  host::FaultRule rule;
  rule.iface = "IPVModDefParent";
  rule.method = "GetDialogManager";
  rule.hr = E_ACCESSDENIED;
  host::Runtime().faults.Add(rule);
  EXPECT_EQ(manager.Initialize(ParentComponent()), E_ACCESSDENIED);
  EXPECT_EQ(TraceCount(u"Unable to get IPVDialogManager from parent."), 1u);
  EXPECT_EQ(manager.HostDialogManager(), nullptr);

  // Without the host's manager the lock manager keeps its own list and says so, instead of calling through null.
  host::Runtime().log.Clear();
  // The trace is emptied so that the two messages expected below come from the register and
  // unregister calls alone, not from the failed initialisation.
  kpl::test::clearKplLog();
  HWND live = PlainWindow();
  EXPECT_EQ(manager.RegisterDialog(WindowHandleValue(live)), S_OK);
  EXPECT_EQ(manager.RegisteredDialogs(), std::list<HWND>{live});
  EXPECT_EQ(manager.UnregisterDialog(WindowHandleValue(live)), S_OK);
  EXPECT_TRUE(manager.RegisteredDialogs().empty());
  EXPECT_EQ(HostCalls("IPVDlgManager.RegisterDialog") + HostCalls("IPVDlgManager.UnregisterDialog"), 0u);
  EXPECT_EQ(TraceMessages().size(), 2u);
  DestroyWindow(live);
}

TEST_F(DialogManagerTest, TheModalCountNeverGoesBelowZero) {
  CPVDlgManager own;
  CPVModDefDlgManager lock;
  // The cast gives both list elements the same pointer type, which the loop needs to deduce its
  // list. Clearing the trace in each round keeps the expected count at one per manager.
  for (CPVDlgManager* manager : {&own, static_cast<CPVDlgManager*>(&lock)}) {
    kpl::test::clearKplLog();
    EXPECT_EQ(manager->ModalDialogEnded(), E_UNEXPECTED);
    EXPECT_EQ(manager->ModalCount(), 0);
    EXPECT_FALSE(manager->HasModalDialogs());
    EXPECT_EQ(TraceMessages().size(), 1u);
    // This start also shows that the refused end left the count at 0: from -1 it would only have
    // come back to 0, and HasModalDialogs would be false.
    EXPECT_EQ(manager->ModalDialogStarted(), S_OK);
    EXPECT_TRUE(manager->HasModalDialogs());
    EXPECT_EQ(manager->ModalDialogEnded(), S_OK);
    EXPECT_FALSE(manager->HasModalDialogs());
  }
}

// With no modal dialog running, a revert is refused and leaves no mark. With two running the mark
// is set, survives the first end (count 1) and is cleared by the second (count 0).
TEST_F(DialogManagerTest, ARevertMarksTheBoxesClosedOnlyWhileModalDialogsRun) {
  CPVModDefDlgManager manager;
  EXPECT_FALSE(manager.CloseDialogsOnRevert());
  EXPECT_FALSE(manager.IsClosedByRevert());

  manager.ModalDialogStarted();
  manager.ModalDialogStarted();
  EXPECT_TRUE(manager.CloseDialogsOnRevert());
  EXPECT_TRUE(manager.IsClosedByRevert());
  manager.ModalDialogEnded();
  EXPECT_TRUE(manager.IsClosedByRevert()) << "one dialog still runs";
  manager.ModalDialogEnded();
  EXPECT_FALSE(manager.IsClosedByRevert());
}

// A window that records its WM_CLOSE and, for the one marked, unregisters itself from the manager meanwhile.
struct ClosingWindows {
  // The members are static because a window procedure is a plain function without an object; a
  // test must therefore set them before it closes any window.
  static inline std::vector<HWND> closed;
  static inline HWND unregistersItself = nullptr;
  static inline CPVDlgManager* manager = nullptr;
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
      closed.push_back(hwnd);
      // This calls back into the manager while CloseAllDialogs is still at work, so the list
      // changes under its loop.
      if (hwnd == unregistersItself) manager->UnregisterDialog(WindowHandleValue(hwnd));
      DestroyWindow(hwnd);
      // The message is fully handled here; passing it on to DefWindowProcW would ask for the
      // window to be destroyed again.
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

// Three windows are closed in the order 2, 1, 0. Window 1 removes its own entry during its
// WM_CLOSE, and window 0 must still be reached after that.
TEST_F(DialogManagerTest, CloseAllDialogsClosesNewestFirstAndEmptiesTheList) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ClosingWindows::Proc;
  windowClass.lpszClassName = u"ClosingWindow";
  RegisterClassW(&windowClass);
  CPVDlgManager manager;
  std::vector<HWND> windows;
  for (int i = 0; i < 3; ++i) {
    windows.push_back(CreateWindowExW(0, u"ClosingWindow", u"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                      nullptr));
    manager.RegisterDialog(WindowHandleValue(windows.back()));
  }
  HWND alreadyGone = PlainWindow();
  manager.RegisterDialog(WindowHandleValue(alreadyGone));
  // The window is destroyed after it was registered, so its stale handle is the newest entry when
  // closing begins. Being a STATIC window it could not appear in the closed list anyway; what it
  // checks is that the list still ends up empty.
  DestroyWindow(alreadyGone);
  ClosingWindows::closed.clear();
  ClosingWindows::manager = &manager;
  ClosingWindows::unregistersItself = windows[1];
  manager.CloseAllDialogs();
  EXPECT_EQ(ClosingWindows::closed, (std::vector<HWND>{windows[2], windows[1], windows[0]}));
  EXPECT_TRUE(manager.RegisteredDialogs().empty());
  for (HWND hwnd : windows) EXPECT_FALSE(IsWindow(hwnd));
  // A window class can only be unregistered once its windows are gone, which the loop above has
  // just checked.
  UnregisterClassW(u"ClosingWindow", nullptr);
}

}  // namespace
}  // namespace moddef_test
