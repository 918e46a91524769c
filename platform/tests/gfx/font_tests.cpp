/*
 * Checks fonts and brushes from creation to deletion. A font is created from a description, read
 * back with GetObjectW and measured by selecting it into a device context. Every way of creating
 * one ends in CreateFontIndirectW, so a fault injected there reaches them all. An object can be
 * deleted only when no context has it selected, and stock objects survive deletion. The last test
 * separates wrappers that own their handle from temporary ones that merely refer to it.
 */
#include <cstring>

#include "support.h"

namespace {

// Reads a font's description back. The 0xCC fill makes a field that GetObjectW left unwritten show
// up as garbage instead of passing as zero.
LOGFONTW DescriptionOf(HGDIOBJ font) {
  LOGFONTW description;
  std::memset(&description, 0xCC, sizeof description);
  EXPECT_EQ(GetObjectW(font, sizeof description, &description), static_cast<int>(sizeof description));
  return description;
}

TEST(Fonts, PointSizesBecomeNegativeHeightsAtNinetySixDpiAndTheCharacterHeightIsTheirSize) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  EXPECT_EQ(dpi, 96);
  // MulDiv rounds to the nearest whole number: 8 * 96 / 72 = 10.67 gives 11, 10 points give 13.33
  // and so 13, and 14 give 18.67 and so 19.
  struct Case { int points; int height; } cases[] = {{8, 11}, {10, 13}, {12, 16}, {14, 19}};
  for (const Case& c : cases) {
    // A negative height asks for the size of the characters, a positive one for that of the cell,
    // which includes internal leading.
    int lfHeight = -MulDiv(c.points, dpi, 72);
    EXPECT_EQ(lfHeight, -c.height) << c.points << " pt";
    HFONT font = CreateFontW(lfHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(DescriptionOf(font).lfHeight, -c.height);
    HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(screen, &metrics));
    EXPECT_EQ(metrics.tmHeight, c.height) << c.points << " pt";
    EXPECT_EQ(metrics.tmExternalLeading, 0);
    // Half the height, rounded up by integer division: 11 gives 6, 13 gives 7, 16 gives 8 and 19
    // gives 10.
    EXPECT_EQ(metrics.tmAveCharWidth, (c.height + 1) / 2);
    // The earlier font goes back first, as the new one could not be deleted while selected.
    SelectObject(screen, previous);
    EXPECT_TRUE(DeleteObject(font));
  }
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(Fonts, DescriptionsComeBackAsGivenWithTheFaceCutAtThirtyOneCharacters) {
  const char16_t* longFace = u"An Unusually Long Font Face Name Of Forty";  // 41 characters
  // The three flags are italic, underline and strikeout. Angles are in tenths of a degree, so 450
  // means 45 degrees.
  HFONT font = CreateFontW(-13, 0, 450, 450, FW_BOLD, TRUE, FALSE, TRUE, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, longFace);
  ASSERT_NE(font, nullptr);
  LOGFONTW description = DescriptionOf(font);
  // The face array holds 32 characters including the terminator, which leaves 31 for the name.
  EXPECT_EQ(gfxtest::FaceOf(description), std::u16string(longFace).substr(0, 31));
  EXPECT_EQ(description.lfEscapement, 450);
  EXPECT_EQ(description.lfOrientation, 450);
  EXPECT_EQ(description.lfWeight, FW_BOLD);
  EXPECT_EQ(description.lfItalic, 1);
  EXPECT_EQ(description.lfStrikeOut, 1);
  EXPECT_EQ(description.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(description.lfPitchAndFamily, FF_SWISS);
  DeleteObject(font);

  // A description whose face array has no terminator is read no further than 31 characters.
  LOGFONTW unterminated{};
  unterminated.lfHeight = -11;
  // This fills the whole array, its last place included, so nothing inside it marks the end of the
  // name.
  for (WCHAR& c : unterminated.lfFaceName) c = u'A';
  font = CreateFontIndirectW(&unterminated);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(gfxtest::FaceOf(DescriptionOf(font)), std::u16string(31, u'A'));
  DeleteObject(font);
}

TEST(Fonts, BadDescriptionsAndInjectedFailuresCreateNothing) {
  SetLastError(0);
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateFontW(-20000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma"), nullptr);

  kpl::test::clearJournal();
  // Two faults are armed: the direct call uses up the first and the wrapper's CreateFont the
  // second. The final creation therefore succeeds.
  kpl::test::faults().failNext("CreateFontIndirectW", 2, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  LOGFONTW description{};
  description.lfHeight = -11;
  EXPECT_EQ(CreateFontIndirectW(&description), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  CFont wrapper;  // the wrapper and CreateFontW go through the same call
  EXPECT_FALSE(wrapper.CreateFont(-11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma"));
  // A failed creation leaves the wrapper empty, and so it can still take a font afterwards.
  EXPECT_EQ(wrapper.GetSafeHandle(), nullptr);
  int faults = 0;
  // The journal was cleared before the faults were armed, so the count covers only this test's two
  // failures.
  for (const auto& entry : kpl::test::journal())
    if (entry.category == "fault" && entry.api == "CreateFontIndirectW") ++faults;
  EXPECT_EQ(faults, 2);
  EXPECT_TRUE(wrapper.CreateFontIndirect(&description));
}

TEST(Fonts, GetObjectCopiesAtMostTheBufferAndAnswersTheSizeWithoutOne) {
  HFONT font = CreateFontW(-11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Verdana");
  // Without a buffer the call answers the size needed, and the size argument does not matter.
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  LOGFONTW partial;
  std::memset(&partial, 0x5A, sizeof partial);
  // Eight bytes cover exactly lfHeight and lfWidth, four each. The next field, lfEscapement, must
  // still hold the fill pattern.
  EXPECT_EQ(GetObjectW(font, 8, &partial), 8);
  EXPECT_EQ(partial.lfHeight, -11);
  EXPECT_EQ(partial.lfEscapement, 0x5A5A5A5A);  // past the 8 bytes nothing was written
  // A size larger than the description is cut to the description's own, so the extra 100 bytes are
  // never touched.
  EXPECT_EQ(GetObjectW(font, sizeof(LOGFONTW) + 100, &partial), static_cast<int>(sizeof(LOGFONTW)));
  DeleteObject(font);
  EXPECT_EQ(GetObjectW(font, sizeof partial, &partial), 0);
}

TEST(Fonts, ASelectedFontIsNotDeletedAndStockObjectsStay) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
  HGDIOBJ systemFont = SelectObject(dc, font);
  EXPECT_EQ(systemFont, GetStockObject(SYSTEM_FONT));
  EXPECT_FALSE(DeleteObject(font));  // still selected: stays usable
  TEXTMETRICW metrics{};
  EXPECT_TRUE(GetTextMetricsW(dc, &metrics));
  EXPECT_EQ(metrics.tmHeight, 13);
  // Selecting the old font back answers the one it replaces and frees it for deletion.
  EXPECT_EQ(SelectObject(dc, systemFont), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font));
  EXPECT_EQ(SelectObject(dc, font), nullptr);  // a deleted font cannot be selected

  // Deleting a stock object reports success but does nothing: the handle can still be described on
  // the next line.
  EXPECT_TRUE(DeleteObject(systemFont));
  EXPECT_EQ(GetObjectW(systemFont, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  LOGFONTW gui = DescriptionOf(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(gui.lfHeight, -11);
  EXPECT_EQ(gfxtest::FaceOf(gui), u"MS Shell Dlg");
  EXPECT_EQ(GetStockObject(3), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(Brushes, SolidNullAndStockBrushesDescribeThemselves) {
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  LOGBRUSH description{};
  ASSERT_EQ(GetObjectW(brush, sizeof description, &description), static_cast<int>(sizeof description));
  EXPECT_EQ(description.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(description.lbColor, RGB(10, 20, 30));
  // A colour keeps red in its lowest byte, then green, then blue: RGB(10, 20, 30) is 0x1E140A.
  EXPECT_EQ(GetRValue(description.lbColor), 10);
  EXPECT_EQ(GetGValue(description.lbColor), 20);
  EXPECT_EQ(GetBValue(description.lbColor), 30);
  EXPECT_TRUE(DeleteObject(brush));

  HGDIOBJ hollow = GetStockObject(NULL_BRUSH);
  // The two names stand for one stock object, so the handles are equal.
  EXPECT_EQ(hollow, GetStockObject(HOLLOW_BRUSH));
  ASSERT_NE(GetObjectW(hollow, sizeof description, &description), 0);
  EXPECT_EQ(description.lbStyle, static_cast<UINT>(BS_NULL));
}

TEST(FontWrappers, OwnTheirObjectsAndTemporaryWrappersNeverDeleteTheirs) {
  HGDIOBJ made = nullptr;
  {
    CFont font;
    LOGFONTW description{};
    description.lfHeight = -16;
    ASSERT_TRUE(font.CreateFontIndirect(&description));
    EXPECT_FALSE(font.CreateFontIndirect(&description));  // holds one already
    // The bare handle is kept so that the test can still ask about the font after its owner is
    // gone.
    made = font.GetSafeHandle();
    LOGFONTW back{};
    EXPECT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -16);

    // FromHandle does not find the owning wrapper but makes a temporary one, and answers that same
    // one when asked again for the handle.
    CFont* temporary = CFont::FromHandle(font);
    EXPECT_NE(temporary, &font);
    EXPECT_EQ(CFont::FromHandle(font), temporary);
    EXPECT_EQ(static_cast<HFONT>(*temporary), static_cast<HFONT>(font));
    // Frees the temporary wrappers but not the objects behind them, which still belong to their
    // owner.
    kpl::gfx::FreeTemporaryObjects();
    EXPECT_EQ(GetObjectW(made, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));  // still alive
  }
  EXPECT_EQ(GetObjectW(made, 0, nullptr), 0);  // the owner deleted it

  CBrush brush(RGB(1, 2, 3));
  // Detach hands the handle to the caller, who must now delete it; the emptied wrapper has nothing
  // left to delete at the end.
  HGDIOBJ handle = brush.Detach();
  EXPECT_EQ(brush.GetSafeHandle(), nullptr);
  EXPECT_TRUE(DeleteObject(handle));
  EXPECT_EQ(CFont::FromHandle(nullptr), nullptr);
}

}  // namespace
