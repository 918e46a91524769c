// The driver's views of the richer controls: up-down positions and held arrows, IP address fields, icon
// statics, colours, fonts and tool tips, each read and worked as a user would.
#include "driver_support.h"

namespace {

using drivertest::DriverTest;
using kpl::test::driver;

// Puts one control of each kind on a page and checks that the driver reads and works them as they
// appear to a user. SetUp creates the page, then its children, and installs the page's dialog
// procedure last, so notifications from the setup are not recorded. That procedure is a plain
// function without access to the fixture, which is why the recorded notes and the label's brush
// are static; SetUp renews both for each test.
class ControlViews : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    s_notes.clear();
    page_ = CreateWindowExW(0, u"#32770", u"Page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    Make(u"EDIT", 0, 20, u"", RECT{10, 10, 60, 30});
    // UDS_AUTOBUDDY takes the window created just before as the buddy, so the edit field has to
    // come first. UDS_SETBUDDYINT then writes the position into it as text.
    Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS, 21, u"", RECT{60, 10, 76, 30});
    Make(WC_IPADDRESSW, 0, 22, u"", RECT{10, 40, 150, 60});
    // A title that starts with 0xFFFF names a resource by number, here icon 32515, and is not
    // shown as text.
    const char16_t iconTitle[] = {0xFFFF, 32515, 0};
    Make(u"STATIC", SS_ICON, 23, iconTitle, RECT{10, 70, 42, 102});
    Make(u"STATIC", 0, 24, u"Label", RECT{10, 110, 110, 130});
    SendDlgItemMessageW(page_, 21, UDM_SETRANGE32, 0, 500);
    SendDlgItemMessageW(page_, 21, UDM_SETPOS32, 0, 100);
    // The page records the notifications it gets and colours its label.
    s_brush = CreateSolidBrush(RGB(1, 2, 3));
    SetWindowLongPtrW(page_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(+[](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
      if (m == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(l);
        // Notification codes are unsigned but defined as negative numbers; the cast gives the same
        // text here as in the expected strings of the tests.
        std::string note = std::to_string(header->idFrom) + ":" + std::to_string(static_cast<int>(header->code));
        if (header->code == IPN_FIELDCHANGED) {
          const auto* ip = reinterpret_cast<const NMIPADDRESS*>(l);
          note += " field " + std::to_string(ip->iField) + "=" + std::to_string(ip->iValue);
        }
        s_notes.push_back(note);
      }
      if (m == WM_CTLCOLORSTATIC && GetDlgCtrlID(reinterpret_cast<HWND>(l)) == 24) {
        SetTextColor(reinterpret_cast<HDC>(w), RGB(200, 0, 0));
        SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        // For colour messages a dialog procedure returns the brush directly. The other controls
        // get FALSE and so keep their default colours.
        return reinterpret_cast<INT_PTR>(s_brush);
      }
      return FALSE;
    }));
  }
  void TearDown() override {
    // The window goes before the brush it paints with. The clock is shared, so it is set back to
    // real time for tests that follow.
    DestroyWindow(page_);
    DeleteObject(s_brush);
    kpl::test::Clock::useReal();
    DriverTest::TearDown();
  }
  // Takes the rectangle as edges and passes on width and height: 10, 10, 60, 30 becomes 50 x 20.
  // The page must already exist.
  HWND Make(LPCWSTR cls, DWORD style, int id, LPCWSTR text, RECT r) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, page_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                           nullptr);
  }
  HWND page_ = nullptr;
  static inline std::vector<std::string> s_notes;
  static inline HBRUSH s_brush = nullptr;
};

TEST_F(ControlViews, HeldSpinArrowsStepWithTheAcceleratorsOfTheTimeHeld) {
  // With a manual clock the time held is exact, so the number of steps at each acceleration does
  // not depend on the speed of the machine.
  kpl::test::Clock::useManual(0);
  UDACCEL accel[] = {{0, 1}, {2, 5}};
  SendDlgItemMessageW(page_, 21, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel));
  auto spin = driver().find(page_).control(21);
  EXPECT_EQ(spin.position(), 100);
  spin.spin(3);  // three quick notches up: one each
  EXPECT_EQ(spin.position(), 103);
  spin.spin(-5, 4000);  // held down for 4 s, a step a second: from 2 s on each step takes 5
  // The five steps fall at 0, 1, 2, 3 and 4 seconds: 1 + 1 + 5 + 5 + 5 = 17, which leaves 86.
  EXPECT_EQ(spin.position(), 103 - 1 - 1 - 5 - 5 - 5);
  EXPECT_EQ(driver().find(page_).control(20).text(), u"86");
  const std::string deltaPos = "21:" + std::to_string(static_cast<int>(UDN_DELTAPOS));
  // Three notches and five held steps, one notification for each, whatever its size.
  EXPECT_EQ(s_notes, std::vector<std::string>(8, deltaPos));

  EnableWindow(GetDlgItem(page_, 21), FALSE);
  spin.spin(1);
  EXPECT_EQ(spin.position(), 86);
  EXPECT_EQ(Journaled("driver"), (std::vector<std::string>{"spin: control 21 is disabled: nothing done"}));
}

TEST_F(ControlViews, IpFieldsAreTypedOneAtATimeAndBlankFieldsReadZero) {
  auto ip = driver().find(page_).control(22);
  ip.setIpField(0, 192);
  ip.setIpField(3, 7);
  EXPECT_EQ(ip.ipAddress(), (std::array<int, 4>{192, 0, 0, 7}));
  ip.setIpField(4, 1);  // no such field
  const std::string changed = "22:" + std::to_string(static_cast<int>(IPN_FIELDCHANGED));
  // The refused field 4 leaves a journal entry but no notification.
  EXPECT_EQ(s_notes, (std::vector<std::string>{changed + " field 0=192", changed + " field 3=7"}));
  EXPECT_EQ(Journaled("driver"), (std::vector<std::string>{"setIpField: control 22 has no field 4"}));
}

TEST_F(ControlViews, IconsColoursFontsAndTipsAreReadAsTheyWouldShow) {
  auto page = driver().find(page_);
  EXPECT_EQ(page.control(23).iconId(), 32515u);
  EXPECT_EQ(page.control(24).iconId(), 0u);

  const kpl::test::ColorsView label = page.control(24).colors();
  EXPECT_EQ(label.text, RGB(200, 0, 0));
  EXPECT_TRUE(label.transparent);
  EXPECT_EQ(label.brush, std::optional<COLORREF>(RGB(1, 2, 3)));
  const kpl::test::ColorsView plain = page.control(23).colors();
  EXPECT_EQ(plain.text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_FALSE(plain.transparent);

  EXPECT_EQ(page.control(24).font().face, u"System");  // no font given: the system font
  LOGFONTW tahoma{};
  tahoma.lfHeight = -16;
  tahoma.lfWeight = FW_BOLD;
  // Seven characters: the six letters and the terminator.
  std::copy_n(u"Tahoma", 7, tahoma.lfFaceName);
  HFONT font = CreateFontIndirectW(&tahoma);
  SendDlgItemMessageW(page_, 24, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const kpl::test::FontView view = page.control(24).font();
  EXPECT_EQ(view.face, u"Tahoma");
  EXPECT_EQ(view.height, -16);
  EXPECT_EQ(view.weight, FW_BOLD);
  EXPECT_FALSE(view.italic);

  EXPECT_EQ(page.control(24).toolTip(), u"");
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, page_, nullptr, nullptr, nullptr);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND;
  info.hwnd = page_;
  // With TTF_IDISHWND the id is the window handle of the control the tip belongs to, which ties
  // the text to the label.
  info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(page_, 24));
  info.lpszText = const_cast<LPWSTR>(u"The drive's name");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(page.control(24).toolTip(), u"The drive's name");
  DestroyWindow(tip);
  // The label does not own its font, so it is taken off the label before the font is deleted.
  SendDlgItemMessageW(page_, 24, WM_SETFONT, 0, FALSE);
  DeleteObject(font);
}

}  // namespace
