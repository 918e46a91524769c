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

}  // namespace
