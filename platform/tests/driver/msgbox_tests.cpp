// Message boxes: default answers without a driver, the driver's answers, Escape, owners on other threads,
// texts from resources, and expectations that do not match.
#include <atomic>
#include <thread>

#include "driver_support.h"

namespace {

using drivertest::DriverTest;
using kpl::test::driver;
using kpl::test::ModalInfo;
using kpl::test::ModalKind;
using kpl::test::Session;

// Each test opens a box with MessageBoxW or AfxMessageBox and checks the returned button, what the
// driver saw of the box, or the journal. Without a handler the default button answers at once.
// With one, the handler runs inside the box's modal loop, on the thread that opened it, and the
// call returns when the handler has answered. The information the handler copies out is compared
// afterwards, since the box is gone by then.
class MessageBoxes : public DriverTest {};

TEST_F(MessageBoxes, WithoutADriverTheDefaultButtonAnswersAndTheBoxIsJournaled) {
  struct Case {
    UINT style;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_ICONHAND | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, IDHELP},
      {MB_SYSTEMMODAL | MB_ICONHAND, IDOK},
  };
  for (const Case& c : cases) {
    // Emptied for every case, so that the comparison below sees the entry of this box alone.
    kpl::test::clearJournal();
    EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Caption", c.style), c.answer) << std::hex << c.style;
    char expected[96];
    // For MB_YESNO with MB_DEFBUTTON2 the text ends in style=0x104 -> 7 (default), 7 being IDNO.
    snprintf(expected, sizeof expected, "MessageBoxW: msgbox \"Caption\" \"Text\" style=0x%X -> %d (default)", c.style,
             c.answer);
    EXPECT_EQ(Journaled("msgbox"), (std::vector<std::string>{expected}));
  }
  // The call fails with 0 instead of a button id and sets the last error; no box is shown for the
  // driver or the journal to deal with.
  EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Caption", 0x7), 0);  // a type no box has
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(MessageBoxes, TheDriverSeesTheBoxAndAnswersWithAButton) {
  drivertest::OwnerWindow owner;
  ModalInfo seen;
  std::u16string dump;
  bool ownerEnabled = true;
  driver().install([&](Session& s) {
    seen = s.info();
    dump = s.dump();
    // Read while the box is open, because the owner is enabled again before MessageBoxW returns.
    ownerEnabled = IsWindowEnabled(owner.hwnd()) != FALSE;
    s.answer(IDNO);
  });
  EXPECT_EQ(MessageBoxW(owner.hwnd(), u"Delete it?", u"Drive", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(seen.kind, ModalKind::MessageBox);
  EXPECT_EQ(seen.caption, u"Drive");
  EXPECT_EQ(seen.text, u"Delete it?");
  EXPECT_EQ(seen.style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_EQ(seen.defaultButton, IDNO);
  EXPECT_EQ(seen.owner, owner.hwnd());
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
  // The box is a dialog: icon, text, and the buttons with the default one marked.
  EXPECT_NE(dump.find(u"STATIC id=20 \"\" style=0x50000003"), std::u16string::npos) << kpl::Utf8FromUtf16(dump);
  EXPECT_NE(dump.find(u"STATIC id=65535 \"Delete it?\""), std::u16string::npos);
  EXPECT_NE(dump.find(u"BUTTON id=6 \"&Yes\" style=0x50030000"), std::u16string::npos);
  // The lowest style bit is the default push button mark. MB_DEFBUTTON2 puts it on No, while Yes
  // has the group bit of the first button instead.
  EXPECT_NE(dump.find(u"BUTTON id=7 \"&No\" style=0x50010001"), std::u16string::npos);
}

TEST_F(MessageBoxes, EscapeAnswersOnlyBoxesWithCancelOrJustOk) {
  struct Case {
    UINT style;
    int answer;  // 0: Escape leaves the box open, the handler then answers IDYES
  } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, 0}};
  for (const Case& c : cases) {
    driver().install([](Session& s) {
      if (!s.ended()) s.escape();
      // Reached with the box still open just for MB_YESNO, which has no Cancel. For the other
      // styles Escape has already answered, and a second answer is skipped.
      if (!s.ended()) s.answer(IDYES);
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.style), c.answer == 0 ? IDYES : c.answer) << c.style;
  }
}

TEST_F(MessageBoxes, ABoxOnAWorkerOwnedByAWindowOfAnotherThreadIsAnsweredThere) {
  drivertest::OwnerWindow owner;  // belongs to this thread
  // Atomic because the worker writes these while this thread may be pumping; done is polled before
  // the join.
  std::atomic<DWORD> handlerThread{0};
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  DWORD workerId = 0;
  driver().install([&](Session& s) {
    handlerThread = GetCurrentThreadId();
    EXPECT_EQ(s.info().owner, owner.hwnd());
    EXPECT_EQ(s.info().threadId, GetCurrentThreadId());
    s.answer(IDRETRY);
  });
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    answer = MessageBoxW(owner.hwnd(), u"Comparison failed", u"Compare", MB_RETRYCANCEL | MB_ICONEXCLAMATION);
    done = true;
  });
  // The box disables and enables its owner through this thread's window: this thread keeps pumping.
  EXPECT_TRUE(driver().pumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), IDRETRY);
  EXPECT_EQ(handlerThread.load(), workerId);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

TEST_F(MessageBoxes, AfxMessageBoxTakesTextsFromTheResourcesAndTheirHelpContext) {
  ModalInfo seen;
  driver().install([&](Session& s) {
    seen = s.info();
    s.answer(s.info().defaultButton);
  });
  // With no help id given, the id of the text serves as the help context, so 8240 turns up in
  // both. The call with plain text further down passes its own, 77.
  EXPECT_EQ(AfxMessageBox(8240, MB_YESNO | MB_ICONEXCLAMATION), IDYES);
  EXPECT_EQ(seen.text, u"Replace the drive's settings?");
  EXPECT_EQ(seen.helpId, 8240u);
  EXPECT_EQ(seen.caption, u"Error");  // no application object: no application name
  EXPECT_EQ(AfxMessageBox(u"Plain", MB_OK, 77), IDOK);
  EXPECT_EQ(seen.helpId, 77u);
}

TEST_F(MessageBoxes, ExpectationsRunInOrderAndMismatchesAreReported) {
  std::vector<std::string> steps;
  // The first expectation is used up by the first box. The second waits for a dialog, so the next
  // box does not match it: its handler is not run, the box takes its default Yes, and the mismatch
  // is noted with the expectation's label.
  driver().expect([](const ModalInfo& i) { return i.kind == ModalKind::MessageBox && i.text == u"first"; },
                  [&](Session& s) {
                    steps.push_back("first");
                    s.answer(IDNO);
                  }, "box \"first\"");
  driver().expect([](const ModalInfo& i) { return i.kind == ModalKind::Dialog; },
                  [&](Session& s) {
                    steps.push_back("dialog");
                    s.cancel();
                  }, "a dialog");
  EXPECT_EQ(MessageBoxW(nullptr, u"first", u"c", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"second", u"c", MB_YESNO), IDYES);  // not the dialog: default answer
  EXPECT_EQ(steps, (std::vector<std::string>{"first"}));
  EXPECT_FALSE(driver().allExpectationsMet());
  EXPECT_EQ(driver().mismatches(),
            (std::vector<std::string>{"expected a dialog, got msgbox \"c\" \"second\" style=0x4"}));
  // The unmet expectation is intended here. It has to be dropped before TearDown, which fails a
  // test that leaves any.
  driver().clear();
}

TEST_F(MessageBoxes, TheHelpButtonAsksTheOwnerAndLeavesTheBoxOpen) {
  // Static because the window procedure below is a lambda without captures, which can reach
  // statics but not the test's locals. They are reset at the start for repeated runs.
  static int helps = 0;
  static DWORD_PTR context = 0;
  helps = 0;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpszClassName = u"KplHelpOwner";
  // The plus sign turns the lambda into the plain function pointer that the window class needs.
  wc.lpfnWndProc = +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_HELP) {
      ++helps;
      // For WM_HELP lParam points to a HELPINFO, which carries the help id given to AfxMessageBox.
      context = reinterpret_cast<const HELPINFO*>(l)->dwContextId;
      return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
  };
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, u"KplHelpOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  driver().install([](Session& s) {
    // Help sends WM_HELP to the owner and does not count as an answer, so the box has to be ended
    // separately.
    s.press(IDHELP);
    EXPECT_FALSE(s.ended());
    s.answer(IDOK);
  });
  // AfxMessageBox takes no owner argument and uses the active window, so the window that counts
  // the help requests is made active first.
  SetActiveWindow(owner);  // the box's owner
  EXPECT_EQ(AfxMessageBox(u"With help", MB_OKCANCEL | MB_HELP, 0x30005), IDOK);
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(context, 0x30005u);
  DestroyWindow(owner);
}

}  // namespace
