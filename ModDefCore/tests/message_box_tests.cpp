// The plug-in's message boxes as the UI driver sees and answers them: buttons with the host's labels, default
// button and focus, icon, system menu, help, nesting, registration with the dialog managers, and the boxes that
// are not built.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ModDefCore/PVMessageBox.h"
#include "ModDefCore/PVModDefDlgManager.h"
#include "ModDefCore/PVMsgBoxDlgTemplate.h"
#include "ModDefCore/WindowHandleValue.h"
#include "host/StringServer.h"
#include "host_dialog_fixture.h"

namespace moddef_test {
namespace {

using kpl::test::ModalKind;
using kpl::test::Session;

struct Button {
  int id;
  std::u16string label;
};

// Shows boxes through a real lock manager bound to the host's parent. The driver's handler stands
// in for the user while the modal call is running.
class MessageBoxTest : public HostDialogTest {
 protected:
  void SetUp() override {
    HostDialogTest::SetUp();
    ASSERT_EQ(manager_.Initialize(ParentComponent()), S_OK);
    // A real help file under the test root lets help on Drive.chm succeed; the test for failing
    // help names a file that is not created.
    std::filesystem::create_directories(std::filesystem::path(root_.path()) / "C" / "Help");
    std::ofstream(std::filesystem::path(root_.path()) / "C" / "Help" / "Drive.chm") << "help";
    // Drops what Initialize left in the host's log, so the tests look only at what a box causes.
    host::Runtime().log.Clear();
  }
  // Shows a box through the lock manager while `handler` acts for the user.
  int Show(const std::u16string& text, UINT style, std::function<void(Session&)> handler, UINT helpId = 0,
           const char16_t* helpFile = u"C:\\Help\\Drive.chm") {
    // Installed before the call, because ShowMessageBox returns only after the handler has ended
    // the box.
    kpl::test::driver().install(std::move(handler));
    return manager_.ShowMessageBox(hostWindow_, text.c_str(), style, helpId, helpFile);
  }
  // The buttons of the box, left to right.
  static std::vector<Button> Buttons(Session& box) {
    // Probes ids 1 to 9, which leaves out the text and icon items 1001 and 1002, and sorts what it
    // finds by left edge. The result is the order on screen and not the order of ids: style 0x0213
    // gives 6, 7, 2.
    std::vector<std::pair<LONG, Button>> found;
    for (int id = 1; id <= 9; ++id) {
      if (!box.has(id)) continue;
      RECT rect;
      GetWindowRect(box.control(id).hwnd(), &rect);
      found.push_back({rect.left, {id, box.control(id).text()}});
    }
    // Compares the edges alone, since Button has no ordering.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Button> buttons;
    for (const auto& [left, button] : found) buttons.push_back(button);
    return buttons;
  }
  static bool CloseGreyed(HWND box) {
    // If the menu had no Close item, GetMenuState would answer -1, which has the MF_GRAYED bit
    // set, so that would count as greyed too.
    return (GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }

  CPVModDefDlgManager manager_;
};

// Needed to compare whole vectors of buttons in EXPECT_EQ. PrintTo below makes a mismatch
// readable; its narrowing to char is enough for the plain ASCII labels used here.
bool operator==(const Button& a, const Button& b) { return a.id == b.id && a.label == b.label; }
void PrintTo(const Button& b, std::ostream* os) { *os << b.id << ":" << std::string(b.label.begin(), b.label.end()); }

TEST_F(MessageBoxTest, EachStyleShowsItsButtonsDefaultIconAndSystemMenu) {
  struct Case {
    UINT style;
    UINT helpId;
    std::vector<Button> buttons;
    int defaultId;
    // The resource id of the icon. Zero means the box has no icon item at all.
    UINT icon;
    // True in just the rows without a Cancel button, where Close would have no button to stand
    // for.
    bool closeGreyed;
  };
  // The hex digits of a style work separately. In 0x0213 the 3 gives Yes, No, Cancel, the 1 gives
  // icon 32513 and the 2 makes the third button the default, id 2. In 0x0304 the default would be
  // the fourth of two buttons, so it falls back to the first, id 6. Help id 0x30005 adds a Help
  // button, but 0x30000 does not.
  const std::vector<Case> cases = {
      {0x24, 0, {{6, u"&Yes"}, {7, u"&No"}}, 6, 32514, true},
      {0, 0, {{1, u"OK"}}, 1, 0, true},  // MB_OK alone: the OK-only box without an icon
      {0x4021, 0x30005, {{1, u"OK"}, {2, u"Cancel"}, {9, u"&Help"}}, 1, 32514, false},
      {0x21, 0x30005, {{1, u"OK"}, {2, u"Cancel"}, {9, u"&Help"}}, 1, 32514, false},  // help id adds Help
      {0x21, 0x30000, {{1, u"OK"}, {2, u"Cancel"}}, 1, 32514, false},
      {0x0213, 0, {{6, u"&Yes"}, {7, u"&No"}, {2, u"Cancel"}}, 2, 32513, false},
      {0x0304, 0, {{6, u"&Yes"}, {7, u"&No"}}, 6, 0, true},
      {0x40, 0, {{1, u"OK"}}, 1, 32516, true},
      {0x0132, 0, {{3, u"&Abort"}, {4, u"&Retry"}, {5, u"&Ignore"}}, 4, 32515, true},
      {0x35, 0, {{4, u"&Retry"}, {2, u"Cancel"}}, 4, 32515, false},
      {0x1031, 0, {{1, u"OK"}, {2, u"Cancel"}}, 1, 32515, false},  // system modal, but no error
      {0x80, 0, {{1, u"OK"}}, 1, 32513, true},                     // other icon bits: the hand
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style << " help 0x" << c.helpId);
    kpl::test::clearKplLog();
    // The expectations sit inside the handler. Without this flag a box that never opened would
    // skip them unnoticed.
    bool seen = false;
    const int result = Show(u"Proceed?", c.style, [&](Session& box) {
      seen = true;
      EXPECT_EQ(box.info().kind, ModalKind::MessageBox);
      // Show passes no caption, so this one is supplied by the lock manager.
      EXPECT_EQ(box.info().caption, u"Marrowgate Tessar Designer");
      EXPECT_EQ(box.info().text, u"Proceed?");
      EXPECT_EQ(box.control(1001).text(), u"Proceed?");
      EXPECT_EQ(Buttons(box), c.buttons);
      EXPECT_EQ(box.info().defaultButton, c.defaultId);
      EXPECT_EQ(GetFocus(), box.control(c.defaultId).hwnd());
      EXPECT_EQ(box.has(1002), c.icon != 0);
      if (c.icon != 0) {
        EXPECT_EQ(box.control(1002).iconId(), c.icon);
      }
      EXPECT_EQ(CloseGreyed(box.hwnd()), c.closeGreyed);
      EXPECT_EQ(box.control(1001).font().face, u"Segoe UI");
      box.escape();
    }, c.helpId);
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, IDCANCEL) << "Escape answers 2, with or without a Cancel button";
    EXPECT_TRUE(TraceMessages().empty());
  }
}

TEST_F(MessageBoxTest, TheButtonPressedIsTheAnswer) {
  // Style 0x23 has all three of these buttons, so each press returns its own id.
  for (int id : {IDYES, IDNO, IDCANCEL}) {
    EXPECT_EQ(Show(u"Save?", 0x23, [&](Session& box) { box.press(id); }), id);
  }
  EXPECT_EQ(Show(u"Save?", 0x23, [&](Session& box) { box.enter(); }), IDYES) << "Enter presses the default";
}

TEST_F(MessageBoxTest, HelpOpensTheTopicAndLeavesTheBoxOpen) {
  struct Case {
    const char16_t* file;
    std::u16string opened;
  };
  // The ending .hlp is replaced by .chm in whatever case it is written; a .chm path is passed on
  // unchanged.
  const std::vector<Case> cases = {
      {u"C:\\Help\\Drive.chm", u"C:\\Help\\Drive.chm"},
      {u"C:\\Help\\Drive.HLP", u"C:\\Help\\Drive.chm"},
      {u"C:\\Help\\Drive.hLp", u"C:\\Help\\Drive.chm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opened.begin(), c.opened.end()));
    // Emptied per row so that the single help call counted below belongs to this file name.
    kpl::test::clearJournal();
    const int result = Show(u"Apply?", 0x4021, [&](Session& box) {
      box.press(IDHELP);
      // Help is the one button that does not end the box, so the handler has to answer separately.
      EXPECT_FALSE(box.ended());
      box.answer(IDOK);
    }, 0x30005, c.file);
    EXPECT_EQ(result, IDOK);
    const auto help = Journal("help", "HtmlHelpW");
    ASSERT_EQ(help.size(), 1u);
    // 196613 is the help id 0x30005 in decimal, and 0xF is HH_HELP_CONTEXT: the id is passed
    // through without any offset taken off.
    EXPECT_EQ(help[0].text, c.opened + u" command=0xF data=196613");
  }
}

TEST_F(MessageBoxTest, WithoutAHelpIdHelpOpensNothing) {
  EXPECT_EQ(PVMessageBox(hostWindow_, u"Apply?", u"Caption", 0x4021, 0, u"C:\\Help\\Drive.chm"), IDOK)
      << "without a driver the default button answers";
  // The style asks for the Help button directly, so it can be pressed although the help id is 0.
  kpl::test::driver().install([](Session& box) {
    box.press(IDHELP);
    EXPECT_FALSE(box.ended());
    box.answer(IDCANCEL);
  });
  EXPECT_EQ(PVMessageBox(hostWindow_, u"Apply?", u"Caption", 0x4021, 0, u"C:\\Help\\Drive.chm"), IDCANCEL);
  EXPECT_TRUE(Journal("help").empty());
}

TEST_F(MessageBoxTest, AFailedHelpIsLoggedAndToldInABoxOfItsOwn) {
  std::vector<std::u16string> boxes;
  // One handler serves both boxes and tells them apart by their text. The failure box opens while
  // the press on Help is still being handled, so it has to be answered before the first box can go
  // on.
  kpl::test::driver().install([&](Session& box) {
    boxes.push_back(box.info().text);
    if (box.info().text == u"Apply?") {
      box.press(IDHELP);
      box.answer(IDOK);
    } else {
      box.answer(IDOK);
    }
  });
  // Style 0x21 does not ask for Help; the button is there because 0x30010 is above 0x30000.
  EXPECT_EQ(manager_.ShowMessageBox(hostWindow_, u"Apply?", 0x21, 0x30010, u"C:\\Help\\Missing.chm"), IDOK);
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Apply?", u"Failed to launch help."}));
  EXPECT_EQ(Journal("help", "HtmlHelpW").size(), 1u);
  // The message gives the command in hex and the help id in decimal: 196624 is 0x30010.
  EXPECT_EQ(TraceCount(u"Error: Failed to display help - HtmlHelp: HelpFile = C:\\Help\\Missing.chm, "
                       u"HH_HELP_CONTEXT: = $f, HelpID: = 196624."),
            1u);
}

TEST_F(MessageBoxTest, ABoxIsCountedAndRegisteredWithBothManagersWhileItIsOpen) {
  HWND open = nullptr;
  const int result = Show(u"Continue?", 0x24, [&](Session& box) {
    open = box.hwnd();
    EXPECT_EQ(manager_.ModalCount(), 1);
    // Both lists must hold the window while it is open, the manager's own as an HWND and the
    // host's as a LONG.
    EXPECT_EQ(manager_.RegisteredDialogs(), std::list<HWND>{open});
    EXPECT_EQ(HostManager()->RegisteredDialogs(), std::vector<LONG>{WindowHandleValue(open)});
    box.answer(IDNO);
  });
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(manager_.ModalCount(), 0);
  EXPECT_TRUE(manager_.RegisteredDialogs().empty());
  EXPECT_TRUE(HostManager()->RegisteredDialogs().empty());
  // One call each way: a box that registered twice or was never taken off would show up here even
  // if the final lists were empty.
  EXPECT_EQ(HostCalls("IPVDlgManager.RegisterDialog"), 1u);
  EXPECT_EQ(HostCalls("IPVDlgManager.UnregisterDialog"), 1u);
  EXPECT_EQ(HostCalls("IPVDlgManager.ModalDialogStarted"), 0u) << "the lock manager counts the box itself";
}

TEST_F(MessageBoxTest, ErrorBoxesOfferHelpAboveTheFirstHelpId) {
  // 0x30000 is itself not a help topic: only an id above it puts 0x4000, the Help button, into the
  // style.
  for (auto [helpId, style] : {std::pair{0x30001u, 0x4040u}, std::pair{0x30000u, 0x40u}}) {
    UINT seen = 0;
    kpl::test::driver().install([&](Session& box) {
      seen = box.info().style;
      box.answer(IDOK);
    });
    // Returns S_OK for a box that was shown, not the id of the button pressed.
    EXPECT_EQ(manager_.ShowErrorBox(hostWindow_, u"It failed.", u"C:\\Help\\Drive.chm", helpId), S_OK);
    EXPECT_EQ(seen, style);
  }
}

TEST_F(MessageBoxTest, ABoxOpenedInsideABoxHandsTheOuterOneBackWhenItEnds) {
  int inner = 0;
  kpl::test::driver().install([&](Session& box) {
    if (box.info().text == u"Outer") {
      // This call blocks until the handler has run again for the inner box and answered it. The
      // outer box is the owner of the inner one.
      inner = manager_.ShowMessageBox(box.hwnd(), u"Inner", 0x24, 0, nullptr);
      // The count has dropped from 2 to 1, so the end of the inner box took off its own share and
      // left the outer box counted.
      EXPECT_EQ(manager_.ModalCount(), 1);
      box.answer(IDYES);
    } else {
      EXPECT_EQ(manager_.ModalCount(), 2);
      EXPECT_EQ(manager_.RegisteredDialogs().size(), 2u);
      box.answer(IDNO);
    }
  });
  EXPECT_EQ(manager_.ShowMessageBox(hostWindow_, u"Outer", 0x24, 0, nullptr), IDYES);
  EXPECT_EQ(inner, IDNO);
  EXPECT_TRUE(manager_.RegisteredDialogs().empty());
  EXPECT_TRUE(HostManager()->RegisteredDialogs().empty());
  EXPECT_TRUE(TraceMessages().empty());
}

// The handler opens Box 2 from Box 1 and Box 3 from Box 2, so three modal calls are nested when
// the innermost asks for the revert. No handler answers its box: every IDCANCEL comes from
// CloseAllDialogs.
TEST_F(MessageBoxTest, ARevertClosesEveryOpenBox) {
  std::vector<int> answers;
  kpl::test::driver().install([&](Session& box) {
    const std::u16string text = box.info().text;
    if (text == u"Box 1" || text == u"Box 2") {
      const std::u16string next = text == u"Box 1" ? u"Box 2" : u"Box 3";
      // The answers are stored from the inside out: Box 3's by the handler of Box 2, then Box 2's
      // by the handler of Box 1, and Box 1's after the outermost call returns.
      answers.push_back(manager_.ShowMessageBox(box.hwnd(), next.c_str(), 0x24, 0, nullptr));
      EXPECT_TRUE(manager_.IsClosedByRevert()) << "an outer box still runs";
    } else {
      EXPECT_EQ(manager_.RegisteredDialogs().size(), 3u);
      EXPECT_TRUE(manager_.CloseDialogsOnRevert());
      manager_.CloseAllDialogs();
    }
  });
  answers.push_back(manager_.ShowMessageBox(hostWindow_, u"Box 1", 0x24, 0, nullptr));
  EXPECT_EQ(answers, (std::vector<int>{IDCANCEL, IDCANCEL, IDCANCEL}));
  // The revert mark lasts until the outermost box has ended. Dropped any sooner, it would be lost
  // to the outer boxes that are still unwinding.
  EXPECT_FALSE(manager_.IsClosedByRevert());
  EXPECT_EQ(manager_.ModalCount(), 0);
  EXPECT_TRUE(manager_.RegisteredDialogs().empty());
  EXPECT_TRUE(HostManager()->RegisteredDialogs().empty());
}

TEST_F(MessageBoxTest, ASystemModalErrorBoxIsThePlatformsOwn) {
  UINT style = 0;
  kpl::test::driver().install([&](Session& box) {
    style = box.info().style;
    // Item 1001 is the text of a box built from the plug-in's own template, so its absence shows
    // that no such template was used.
    EXPECT_FALSE(box.has(1001));
    box.answer(IDOK);
  });
  // 0x1010 combines system modal with the error icon. System modal alone is not enough: style
  // 0x1031 in the table above still gets the plug-in's own box.
  EXPECT_EQ(PVMessageBox(hostWindow_, u"Stop.", u"Caption", 0x1010, 0, nullptr), IDOK);
  EXPECT_EQ(style, 0x1010u);
  EXPECT_EQ(Journal("msgbox", "MessageBoxW").size(), 1u);
}

TEST_F(MessageBoxTest, BoxesThatCannotBeBuiltAreNotShown) {
  // A text line is about 8 dialog units high, so 6000 lines come to some 48000, while a template
  // stores heights as signed 16-bit values up to 32767.
  const std::u16string tooTall = [] {
    std::u16string text;
    for (int i = 0; i < 6000; ++i) text += u"line\n";
    return text;
  }();
  struct Case {
    const char* name;
    std::u16string text;
    UINT style;
    std::u16string logged;
  };
  // Types 6 and 15 both lie above the last known type, 5, but with the 0x4000 bit set a different
  // message is logged. A leading 0xFFFF marks a resource number in a dialog template, so a text
  // starting with it could not be read back as text.
  const std::vector<Case> cases = {
      {"type 6", u"Text", 0x26, u"Error: Invalid dialog button type specified"},
      {"type 15 with help", u"Text", 0x402F, u"Error: Invalid MFC button ID specified"},
      {"too tall for 16-bit dialog units", tooTall, 0x24, u"Error: Dialog layout does not fit in a dialog template"},
      {"text that would read as a resource number", std::u16string(1, char16_t(0xFFFF)) + u"x", 0x24,
       u"Error: Adding message text to dialog"},
      {"empty text", u"", 0x24, u"Error: Invalid argument initialization"},
  };
  int interactions = 0;
  kpl::test::driver().install([&](Session& box) {
    ++interactions;
    box.cancel();
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kpl::test::clearKplLog();
    EXPECT_EQ(manager_.ShowMessageBox(hostWindow_, c.text.c_str(), c.style, 0, nullptr), -1);
    EXPECT_EQ(PVMessageBox(hostWindow_, c.text.c_str(), u"Caption", c.style, 0, nullptr), -1);
    // Each row goes through the manager and through PVMessageBox directly, and each of the two
    // logs the reason once.
    EXPECT_EQ(TraceCount(c.logged), 2u);
    // The count must return to 0 on a refusal too, or the manager would go on believing a modal
    // box is open.
    EXPECT_EQ(manager_.ModalCount(), 0);
  }
  // The driver was never called, so nothing reached the screen, not even a substitute box.
  EXPECT_EQ(interactions, 0);
}

TEST_F(MessageBoxTest, MissingArgumentsAndLabelsRefuseTheBox) {
  // Init is called directly, because ShowMessageBox fills in the caption and the manager itself
  // and could not pass these bad values.
  CPVMsgBoxDlgTemplate2 box;
  EXPECT_FALSE(box.Init(0x24, u"Text", u"", hostWindow_, 0, nullptr, &manager_));
  EXPECT_FALSE(box.Init(0x24, u"Text", u"Caption", nullptr, 0, nullptr, &manager_));
  // Two entries, one for the empty caption and one for the null owner. The null manager is checked
  // separately and has a message of its own.
  EXPECT_EQ(TraceCount(u"Error: Invalid argument initialization on base class"), 2u);
  EXPECT_FALSE(box.Init(0x24, u"Text", u"Caption", hostWindow_, 0, nullptr, nullptr));
  EXPECT_EQ(TraceCount(u"Error: Pointer to m_spIPVDlgManager is invalid"), 1u);

  kpl::test::clearKplLog();
  kpl::test::failNextCreate(CLSID_MessageBoxStrings, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(manager_.ShowMessageBox(hostWindow_, u"Text", 0x24, 0, nullptr), -1);
  // The cause is logged first and the step that gave up because of it second.
  EXPECT_EQ(TraceMessages(), (std::vector<std::u16string>{
                                 u"Error: Initializing string server used to obtain button labels",
                                 u"Error: Creating items for dialog"}));
}

TEST_F(MessageBoxTest, ALongTextGetsATemplateAsLargeAsItNeeds) {
  std::u16string text;
  for (int i = 0; i < 2000; ++i) text += u"word ";
  // 2000 times the five characters of the word and its space is 10000 already; the resize fixes
  // the length the size check below counts on.
  text.resize(10000);
  CPVMsgBoxDlgTemplate box;
  ASSERT_TRUE(box.Init(0x40, text.c_str(), u"Caption", hostWindow_, 0, nullptr));
  std::vector<BYTE> bytes;
  ASSERT_TRUE(box.BuildTemplate(bytes));
  // 10000 UTF-16 units take 20000 bytes for the text alone, so a template of fixed smaller size or
  // with a shortened text would fail here.
  EXPECT_GT(bytes.size(), 20000u);
  std::u16string shown;
  kpl::test::driver().install([&](Session& session) {
    shown = session.control(1001).text();
    session.answer(IDOK);
  });
  EXPECT_EQ(manager_.ShowMessageBox(hostWindow_, text.c_str(), 0x40, 0, nullptr), IDOK);
  // The text must also arrive whole in the control, not only in the template bytes.
  EXPECT_EQ(shown, text);
}

}  // namespace
}  // namespace moddef_test
