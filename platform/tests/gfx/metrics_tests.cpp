/*
 * Pins down the fixed desktop that drawing and layout are measured against: screen and scroll bar
 * sizes, a light colour scheme with shared brushes, the non-client metrics, and dialog base units.
 * The expected values are literals, not read from the host. Each test stands alone and sets
 * refused input beside accepted input.
 */
#include <cstring>

#include "support.h"

namespace {

TEST(SystemMetrics, TheFixedScreenAnswersItsTable) {
  struct Case { int index; int value; } cases[] = {
      {SM_CXSCREEN, 1280}, {SM_CYSCREEN, 1024}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17}, {SM_CXICON, 32},
      {SM_CYICON, 32},     {SM_CXHSCROLL, 17},  {SM_CYVSCROLL, 17}, {9999, 0},          {-1, 0},
  };
  // Unknown and negative indices answer 0; the index is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
}

TEST(SystemColours, TheLightSchemeAndItsBrushes) {
  struct Case { int index; COLORREF color; } cases[] = {
      {COLOR_WINDOW, RGB(255, 255, 255)},    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_BTNFACE, RGB(240, 240, 240)},   {COLOR_GRAYTEXT, RGB(109, 109, 109)},
      {COLOR_HIGHLIGHT, RGB(0, 120, 215)},   {COLOR_BTNTEXT, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetSysColor(c.index), c.color) << c.index;
    HBRUSH brush = GetSysColorBrush(c.index);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(GetSysColorBrush(c.index), brush);  // one brush per colour
    LOGBRUSH description{};
    ASSERT_NE(GetObjectW(brush, sizeof description, &description), 0);
    EXPECT_EQ(description.lbColor, c.color);
    EXPECT_TRUE(DeleteObject(brush));  // the system's: kept
    // With a null buffer GetObjectW only reports the size it would need, so a non-zero answer
    // shows that the brush outlived the DeleteObject call.
    EXPECT_NE(GetObjectW(brush, 0, nullptr), 0);
  }
  // A colour of 0 is also plain black, as for COLOR_WINDOWTEXT, so the null brush is what reveals
  // an index without a colour.
  EXPECT_EQ(GetSysColor(25), 0u);
  EXPECT_EQ(GetSysColorBrush(25), nullptr);
  EXPECT_EQ(GetSysColorBrush(31), nullptr);
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
}

TEST(SystemParameters, NonClientMetricsCarryTheMessageFontAndCheckTheirSize) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  EXPECT_EQ(std::u16string(metrics.lfMessageFont.lfFaceName), u"Segoe UI");
  EXPECT_EQ(metrics.lfMessageFont.lfHeight, -12);
  EXPECT_EQ(metrics.iScrollWidth, 17);
  EXPECT_EQ(metrics.cbSize, sizeof metrics);
  HFONT messageFont = CreateFontIndirectW(&metrics.lfMessageFont);
  EXPECT_NE(messageFont, nullptr);
  DeleteObject(messageFont);

  // The older, shorter record is filled without its last field.
  NONCLIENTMETRICSW shorter;
  // Fills the record with a known pattern, so that a write past the size announced in cbSize would
  // show in iPaddedBorderWidth.
  std::memset(&shorter, 0x77, sizeof shorter);
  shorter.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &shorter, 0));
  EXPECT_EQ(shorter.lfMessageFont.lfHeight, -12);
  EXPECT_EQ(shorter.iPaddedBorderWidth, 0x77777777);

  NONCLIENTMETRICSW wrong{};
  wrong.cbSize = 12;
  // Four refusals: an unknown record size, a size argument that contradicts a valid cbSize, a null
  // record, and an action that is not supported.
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 12, &wrong, 0));
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 5, &metrics, 0));
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, nullptr, 0));
  EXPECT_FALSE(SystemParametersInfoW(0x0030, 0, &metrics, 0));
}

TEST(DialogUnits, BaseUnitsComeFromTheFontAndConvertRectangles) {
  SIZE system = kpl::gfx::DialogBaseUnits(nullptr);
  EXPECT_EQ(system.cx, 8);
  EXPECT_EQ(system.cy, 16);
  // 8 points at 96 dots per inch are 8 x 96 / 72 = 10.67, which MulDiv rounds to 11; the minus
  // sign asks for character height.
  HFONT shellDlg = CreateFontW(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                               u"MS Shell Dlg");
  SIZE units = kpl::gfx::DialogBaseUnits(shellDlg);
  EXPECT_EQ(units.cx, 6);
  EXPECT_EQ(units.cy, 11);
  RECT rect{7, 7, 107, 57};
  // Converts in place, horizontal edges by cx / 4 and vertical ones by cy / 8. Each edge is
  // rounded by itself, so the width comes out as 161 - 11 = 150.
  kpl::gfx::DialogUnitsToPixels(rect, units);
  EXPECT_EQ(rect.left, 11);    // 7 x 6 / 4 = 10.5, half away from zero
  EXPECT_EQ(rect.top, 10);     // 7 x 11 / 8 = 9.625
  EXPECT_EQ(rect.right, 161);  // 107 x 6 / 4 = 160.5
  EXPECT_EQ(rect.bottom, 78);  // 57 x 11 / 8 = 78.375
  DeleteObject(shellDlg);
  EXPECT_EQ(kpl::gfx::DialogBaseUnits(shellDlg).cx, 8);  // a deleted font: the system font's units
}

}  // namespace
