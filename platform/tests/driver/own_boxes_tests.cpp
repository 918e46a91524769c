// Message boxes that code builds itself, as dialogs from a template in memory with a procedure of its own:
// once marked, the driver, the journal and the default answer treat them as message boxes.
#include "driver_support.h"

#include "kpl/res/dlgtemplate.h"

namespace {

using drivertest::DriverTest;
using kpl::test::driver;
using kpl::test::ModalKind;
using kpl::test::Session;

constexpr UINT kStyle = MB_YESNOCANCEL | MB_ICONHAND | MB_DEFBUTTON3;  // 0x213: Cancel is the default

// The procedure of such a box: it marks itself and ends with the id of any command.
INT_PTR CALLBACK OwnBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (lParam != 0) kpl::ui::MarkDialogAsMessageBox(dialog, kStyle, u"Replace the datalinks?");
    return TRUE;
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class OwnBoxes : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    kpl::res::DialogTemplate t;
    t.style = 0x90C80880;
    t.cx = 150;
    t.cy = 60;
    t.title = u"Tessar";
    int x = 5;
    for (int id : {IDYES, IDNO, IDCANCEL}) {
      kpl::res::DialogItem button;
      button.style = 0x50010000 | (id == IDCANCEL ? BS_DEFPUSHBUTTON : 0);
      button.id = static_cast<uint32_t>(id);
      button.x = static_cast<int16_t>(x);
      x += 45;
      button.cx = 40;
      button.cy = 14;
      button.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kButtonClass);
      button.title = kpl::res::SzOrOrd::Text(u"B");
      t.items.push_back(button);
    }
    bytes_ = kpl::res::BuildDialogTemplate(t);
  }
  INT_PTR Run(bool marked) {
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes_.data()), owner_.hwnd(),
                                   &OwnBoxProc, marked ? 1 : 0);
  }
  std::vector<uint8_t> bytes_;
  drivertest::OwnerWindow owner_;
};

TEST_F(OwnBoxes, AMarkedBoxIsAMessageBoxForTheDriverAndTheJournal) {
  kpl::test::ModalInfo seen;
  driver().expect([](const kpl::test::ModalInfo& i) { return i.kind == ModalKind::MessageBox; },
                  [&](Session& s) {
                    seen = s.info();
                    s.answer(IDNO);
                  },
                  "a message box");
  EXPECT_EQ(Run(true), IDNO);
  EXPECT_EQ(seen.caption, u"Tessar");
  EXPECT_EQ(seen.text, u"Replace the datalinks?");
  EXPECT_EQ(seen.style, kStyle);
  EXPECT_EQ(seen.defaultButton, IDCANCEL);
  EXPECT_EQ(seen.owner, owner_.hwnd());
  EXPECT_EQ(Journaled("msgbox"),
            (std::vector<std::string>{"DialogBoxIndirectParamW: msgbox \"Tessar\" \"Replace the datalinks?\" "
                                      "style=0x213 -> 7 (driver)"}));
}

TEST_F(OwnBoxes, WithoutADriverAMarkedBoxAnswersItsDefaultButtonAndAnUnmarkedOneEscape) {
  EXPECT_EQ(Run(true), IDCANCEL);  // the default button (Cancel) was pressed
  driver().install([](Session& s) {
    if (s.info().kind == ModalKind::Dialog) s.press(IDYES);
  });
  EXPECT_EQ(Run(false), IDYES);
  driver().clear();
  EXPECT_EQ(Run(false), IDCANCEL);  // Escape
  EXPECT_EQ(Journaled("msgbox").size(), 1u);
  EXPECT_EQ(Journaled("dialog").size(), 2u);
  EXPECT_FALSE(kpl::ui::MarkDialogAsMessageBox(owner_.hwnd(), MB_OK, u"x"));  // not a dialog
}

// Boxes laid out from their style as a module's own box code does (buttons by type, the default button from
// bits 8-11, falling back to the first), run without and with the driver.
TEST_F(OwnBoxes, BoxesOfEveryStyleEndWithTheirDefaultOrTheDriversAnswer) {
  struct Case {
    UINT style;
    std::vector<int> buttons;
    int defaultAnswer;
  };
  const Case cases[] = {
      {0x24, {IDYES, IDNO}, IDYES},                 // Yes/No, question
      {0x4021, {IDOK, IDCANCEL, IDHELP}, IDOK},     // OK/Cancel, question, help
      {0x0213, {IDYES, IDNO, IDCANCEL}, IDCANCEL},  // third button the default
      {0x0304, {IDYES, IDNO}, IDYES},               // a fourth button it does not have: the first
  };
  static UINT s_style = 0;
  auto proc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      kpl::ui::MarkDialogAsMessageBox(dialog, s_style, u"Apply the changes?");
      return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) != IDHELP) {
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    }
    return FALSE;
  };
  for (const Case& c : cases) {
    s_style = c.style;
    const size_t defaultIndex = (c.style >> 8 & 0xF) < c.buttons.size() ? (c.style >> 8 & 0xF) : 0;
    kpl::res::DialogTemplate t;
    t.style = 0x90C80880;
    t.cx = 200;
    t.cy = 60;
    t.title = u"Tessar";
    for (size_t i = 0; i < c.buttons.size(); ++i) {
      kpl::res::DialogItem button;
      button.style = 0x50010000 | (i == defaultIndex ? BS_DEFPUSHBUTTON : 0);
      button.id = static_cast<uint32_t>(c.buttons[i]);
      button.x = static_cast<int16_t>(5 + 45 * i);
      button.cx = 40;
      button.cy = 14;
      button.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kButtonClass);
      button.title = kpl::res::SzOrOrd::Text(u"B");
      t.items.push_back(button);
    }
    const std::vector<uint8_t> bytes = kpl::res::BuildDialogTemplate(t);
    auto run = [&] {
      return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), owner_.hwnd(), proc, 0);
    };
    driver().clear();
    EXPECT_EQ(run(), c.defaultAnswer) << std::hex << c.style;
    driver().install([&](Session& s) {
      EXPECT_EQ(s.info().kind, ModalKind::MessageBox);
      EXPECT_EQ(s.info().style, c.style);
      EXPECT_EQ(s.info().defaultButton, c.defaultAnswer);
      s.press(IDHELP);  // this box procedure leaves the box open on Help
      s.answer(c.buttons.back() == IDHELP ? IDCANCEL : c.buttons.back());
    });
    EXPECT_EQ(run(), c.buttons.back() == IDHELP ? IDCANCEL : c.buttons.back()) << std::hex << c.style;
  }
}

}  // namespace
