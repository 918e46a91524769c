// Dialog layout through the font model: a template's font gives the dialog its base units (8 pt: characters
// 11 pixels high and 6 wide), a template without a font the system's 8 x 16, and the font goes with the dialog.
#include "driver_support.h"

namespace {

using drivertest::DriverTest;
using kpl::test::driver;
using kpl::test::Session;

class DialogLayout : public DriverTest {};

RECT RectOf(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(DialogLayout, ATemplatesFontGivesTheBaseUnitsAndGoesWithTheDialog) {
  HFONT font = nullptr;
  SIZE units{};
  RECT edit{}, mapped{50, 7, 150, 19}, client{};
  driver().install([&](Session& s) {
    font = reinterpret_cast<HFONT>(SendMessageW(s.hwnd(), WM_GETFONT, 0, 0));
    units = kpl::gfx::DialogBaseUnits(font);
    edit = RectOf(s.hwnd(), 1001);  // 50 7 100 12 in dialog units
    MapDialogRect(s.hwnd(), &mapped);
    GetClientRect(s.hwnd(), &client);  // 200 x 120 dialog units
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(s.hwnd(), 1001, WM_GETFONT, 0, 0)), font);
    s.answer(IDOK);
  });
  CDialog settings(101);
  EXPECT_EQ(settings.DoModal(), IDOK);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(units.cx, 6);
  EXPECT_EQ(units.cy, 11);
  EXPECT_EQ(edit.left, 75);  // 50 * 6 / 4
  EXPECT_EQ(edit.top, 10);   // 7 * 11 / 8, rounded
  EXPECT_EQ(edit.right - edit.left, 150);
  EXPECT_EQ(edit.bottom - edit.top, 17);  // 12 * 11 / 8, rounded
  EXPECT_EQ(mapped.left, edit.left);
  EXPECT_EQ(mapped.top, edit.top);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 165);
  LOGFONTW gone{};
  EXPECT_EQ(GetObjectW(font, sizeof gone, &gone), 0);  // released with the dialog
}

TEST_F(DialogLayout, ATemplateWithoutAFontUsesTheSystemUnits) {
  RECT edit{};
  driver().install([&](Session& s) {
    EXPECT_EQ(SendMessageW(s.hwnd(), WM_GETFONT, 0, 0), 0);
    edit = RectOf(s.hwnd(), 2001);  // 7 7 100 12
    s.answer(IDCANCEL);
  });
  CDialog more(102);
  EXPECT_EQ(more.DoModal(), IDCANCEL);
  EXPECT_EQ(edit.left, 14);
  EXPECT_EQ(edit.top, 14);
  EXPECT_EQ(edit.right - edit.left, 200);
  EXPECT_EQ(edit.bottom - edit.top, 24);
}

}  // namespace
