// Buttons, statics and progress bars through their messages; colours chosen by the parent.
#include "controls_fixture.h"

// A label that chooses its own colours through the reflected colour message, as the shared colour label does.
class CColourLabel : public CStatic {
 public:
  COLORREF textColor = RGB(0, 0, 255);
  COLORREF backColor = RGB(1, 2, 3);
  bool transparent = false;
  // The brush is built once from the starting back colour; a later change of backColor does not
  // recolour it.
  CBrush background{RGB(1, 2, 3)};

 protected:
  // The text colour, mode and back colour travel in the device context, and the brush is the
  // return value. In MFC a null brush from a reflected handler passes the question on to the
  // parent, so even the transparent case returns a real handle, that of the stock hollow brush.
  afx_msg HBRUSH CtlColor(CDC* dc, UINT) {
    dc->SetTextColor(textColor);
    if (transparent) {
      dc->SetBkMode(TRANSPARENT);
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(backColor);
    return background;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColourLabel, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

namespace {

using controlstest::Command;
using controlstest::ControlsTest;
using controlstest::Notice;

class ButtonControl : public ControlsTest {};

// WS_GROUP starts a group that runs up to the next control with that style, so 7578 to 7580 belong
// together and 7581 starts another.
TEST_F(ButtonControl, AutoRadioButtonsCheckOneOfTheirGroupAndTellTheParent) {
  HWND first = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 7578);
  HWND second = Make(u"BUTTON", BS_AUTORADIOBUTTON, 7579);
  HWND third = Make(u"BUTTON", BS_AUTORADIOBUTTON, 7580);
  HWND nextGroup = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 7581);
  SendMessageW(nextGroup, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(first, BM_SETCHECK, BST_CHECKED, 0);
  // Empties the list of notices, so that the next Take shows the click alone.
  Take();
  SendMessageW(third, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(second, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(third, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(nextGroup, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
  // The first button loses its check without a notice of its own; only the clicked button sends
  // BN_CLICKED.
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(7580, BN_CLICKED)}));
  EXPECT_EQ(IsDlgButtonChecked(parent_, 7580), static_cast<UINT>(BST_CHECKED));
}

TEST_F(ButtonControl, CheckBoxesToggleOnClicksButNotWhenDisabledOrReleasedOutside) {
  HWND box = Make(u"BUTTON", BS_AUTOCHECKBOX, 7571, u"NAT", RECT{10, 10, 110, 30});
  Click(box, 5, 5);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The space bar going down and up again counts as one click.
  SendMessageW(box, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(box, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The press is inside, but x = 500 lies beyond the box's width of 100, so the release does not
  // count as a click. The two notices expected below come from the mouse click and the space bar.
  SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(500, 5));  // released outside
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(7571, BN_CLICKED), Command(7571, BN_CLICKED)}));
  EnableWindow(box, FALSE);
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(Take().empty());

  // Starting unchecked, three clicks go through checked and indeterminate back to unchecked, a
  // full cycle.
  HWND three = Make(u"BUTTON", BS_AUTO3STATE, 7572);
  std::vector<LRESULT> states;
  for (int i = 0; i < 3; ++i) {
    SendMessageW(three, BM_CLICK, 0, 0);
    states.push_back(SendMessageW(three, BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(states, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
  HWND push = Make(u"BUTTON", BS_DEFPUSHBUTTON, IDOK);
  SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);  // push buttons have no check
  EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST_F(ButtonControl, StaticsKeepIconsAndTakeTheirColoursFromTheParent) {
  HWND label = Make(u"STATIC", SS_LEFT, 7582, u"Module Address");
  HICON icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x1234));
  // STM_SETICON returns the icon it replaces, and there was none.
  EXPECT_EQ(SendMessageW(label, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(label, STM_GETICON, 0, 0)), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(label, STM_GETIMAGE, IMAGE_ICON, 0)), icon);

  std::optional<kpl::ui::ControlColors> plain = kpl::ui::ControlColorsOf(label);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(plain->brush, GetSysColor(COLOR_BTNFACE));
  EXPECT_FALSE(plain->transparent);

  HBRUSH hollow = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  // Lets the test reply in the parent's place. It returns false for other messages and other
  // controls to decline them, and true for this label, with the brush in result and the colours
  // set in the device context.
  TheAnswer() = [label, hollow](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lParam) != label) return false;
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, RGB(200, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    result = reinterpret_cast<LRESULT>(hollow);
    return true;
  };
  // The same label is asked a second time and must show the new answer, so ControlColorsOf cannot
  // hold on to the earlier colours.
  std::optional<kpl::ui::ControlColors> chosen = kpl::ui::ControlColorsOf(label);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->text, RGB(200, 0, 0));
  EXPECT_TRUE(chosen->transparent);
  EXPECT_FALSE(chosen->brush.has_value());  // a hollow brush
}

TEST_F(ButtonControl, ALabelChoosesItsColoursThroughTheReflectedColourMessage) {
  // The parent is a CWnd because MFC's own handling of the colour message in the parent is what
  // reflects it to the label.
  CWnd page;
  ASSERT_TRUE(page.CreateEx(0, u"KplControlsTestParent", u"page", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
  CColourLabel label;
  ASSERT_TRUE(label.Create(u"Status", WS_CHILD | WS_VISIBLE, CRect(5, 5, 105, 25), &page, 7581));
  std::optional<kpl::ui::ControlColors> opaque = kpl::ui::ControlColorsOf(label.m_hWnd);
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(opaque->text, RGB(0, 0, 255));
  EXPECT_EQ(opaque->background, RGB(1, 2, 3));
  EXPECT_FALSE(opaque->transparent);
  EXPECT_EQ(opaque->brush, RGB(1, 2, 3));
  // Only the member changes and the test sends no message; the next query has to reach CtlColor
  // afresh to see it.
  label.transparent = true;
  std::optional<kpl::ui::ControlColors> see = kpl::ui::ControlColorsOf(label.m_hWnd);
  ASSERT_TRUE(see.has_value());
  EXPECT_TRUE(see->transparent);
  EXPECT_FALSE(see->brush.has_value());
  label.DestroyWindow();
  page.DestroyWindow();
}

TEST_F(ButtonControl, IconStaticsOfTemplatesKeepTheirIconsResourceId) {
  // 0xFFFF says that the next unit is a number and not text; the final zero ends the string.
  const WCHAR ordinal[] = {0xFFFF, 266, 0};  // how a template names an icon by id
  HWND icon = Make(u"STATIC", SS_ICON, 7577, ordinal);
  EXPECT_EQ(kpl::ui::StaticIconResource(icon), 266u);
  EXPECT_NE(kpl::test::dumpWindow(icon).find(u"icon=266"), std::u16string::npos);
  HWND text = Make(u"STATIC", SS_LEFT, 7576, u"plain");
  EXPECT_EQ(kpl::ui::StaticIconResource(text), 0u);
}

TEST_F(ButtonControl, ProgressBarsClampTheirPositionAndStepRound) {
  HWND bar = Make(PROGRESS_CLASSW, 0, 7602);
  // The reply holds the former range, with the low limit in the low word, so this also shows the
  // default of 0 to 100.
  EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE32, 0, 100), MAKELONG(0, 100));
  // PBM_SETPOS returns the old position, 0, while 150 is clamped to the upper limit of 100.
  EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 150, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 100);
  SendMessageW(bar, PBM_SETPOS, 95, 0);
  // 95 + 10 is 105, which passes 100 by 5, so the bar wraps to 5 and does not stop at the limit.
  // The reply is the position before the step.
  EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 95);  // the default step is 10
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 5);
  PBRANGE range{};
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 100);
  EXPECT_EQ(range.iLow, 0);
  CProgressCtrl wrapper;
  ASSERT_TRUE(wrapper.Attach(bar));
  EXPECT_EQ(wrapper.SetPos(40), 5);
  EXPECT_EQ(wrapper.GetPos(), 40);
  // Detach comes before the wrapper goes out of scope, since the destructor of a CWnd that is
  // still attached destroys the window.
  wrapper.Detach();
}

}  // namespace
