#include "support.h"

namespace {

using gfxtest::ScreenWithFont;

TEST(TextModel, EachCharacterClassAdvancesByItsShareOfTheHeightRoundedUp) {
  struct Case { int height; char16_t c; int advance; } cases[] = {
      // narrow: ceil(4h/16); upper case: ceil(11h/16); digits and others: ceil(8h/16)
      {11, u'i', 3}, {11, u'l', 3}, {11, u'.', 3}, {11, u',', 3}, {11, u'\'', 3}, {11, u':', 3},
      {11, u'W', 8}, {11, u'A', 8}, {11, u'\u00C9', 8}, {11, u'7', 6}, {11, u'x', 6}, {11, u' ', 6},
      {11, u'?', 6}, {13, u'i', 4}, {13, u'W', 9}, {13, u'x', 7}, {16, u'i', 4}, {16, u'W', 11},
      {16, u'x', 8}, {12, u'W', 9}, {12, u'e', 6}, {12, u'l', 3},
  };
  for (const Case& c : cases) {
    ScreenWithFont screen(-c.height);
    EXPECT_EQ(screen.Width(std::u16string(1, c.c)), c.advance) << "height " << c.height << " char " << int(c.c);
  }
}

TEST(TextModel, ExtentsAddTheAdvancesAndKeepTheHeightForEmptyTexts) {
  ScreenWithFont screen(-11);  // 8 pt
  // The 52 letters: 26 upper case at 8, 'i' and 'l' at 3, 24 others at 6.
  EXPECT_EQ(screen.Width(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), 26 * 8 + 2 * 3 + 24 * 6);
  SIZE size{-1, -1};
  EXPECT_TRUE(GetTextExtentPoint32W(screen.dc(), u"abc", 0, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 11);
  EXPECT_FALSE(GetTextExtentPoint32W(screen.dc(), nullptr, 3, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(screen.dc(), u"abc", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(screen.dc(), u"abc", 3, nullptr));
}

// With the message font (12 pixels): 'D' 9, 'e' 't' 'h' 's' 'c' 'd' 'f' '?' and the blank 6, 'l' 'i' 3, so
// "Delete" 36, "the" 18, "selected" 45, "file?" 24.
TEST(TextModel, WordBreakFillsLinesUpToTheRectangleWidth) {
  ScreenWithFont screen(-12, u"Segoe UI");
  const std::u16string text = u"Delete the selected file?";
  struct Case { int width; int lines; int widest; } cases[] = {
      {1000, 1, 36 + 6 + 18 + 6 + 45 + 6 + 24},  // all on one line
      {60, 3, 60},  // "Delete the" fits exactly; "selected"; "file?"
      {59, 4, 45},  // one pixel less: every word on its own line
      {75, 2, 75},  // "Delete the", "selected file?" (45 + 6 + 24 = 75)
      {10, 4, 45},  // words wider than the rectangle stay whole
  };
  for (const Case& c : cases) {
    RECT rect{5, 7, 5 + c.width, 7 + 1};
    int height = DrawTextW(screen.dc(), text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(height, c.lines * 12) << "width " << c.width;
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 7);
    EXPECT_EQ(rect.right, 5 + c.widest) << "width " << c.width;
    EXPECT_EQ(rect.bottom, 7 + c.lines * 12) << "width " << c.width;
  }
}

TEST(TextModel, LineBreaksPrefixesAndBlanksFollowTheDocumentedRules) {
  ScreenWithFont screen(-16);  // 'x' 8, 'W' 11, 'i' 4, '&' 8
  struct Case { const char16_t* text; UINT format; int width; int widest; int lines; } cases[] = {
      {u"xx\r\nxxx\rx\nxx", DT_NOPREFIX, 1000, 24, 4},
      {u"xx\n", DT_NOPREFIX, 1000, 16, 1},   // a break at the end starts no line
      {u"xx\n\nx", DT_NOPREFIX, 1000, 16, 3},
      {u"", DT_NOPREFIX, 1000, 0, 1},
      {u"xx\nxxx", DT_NOPREFIX | DT_SINGLELINE, 1000, 6 * 8, 1},  // the break is an ordinary character
      {u"&Wx", 0, 1000, 19, 1},             // the prefix mark is not measured
      {u"&&Wx", 0, 1000, 27, 1},            // "&&" is one '&'
      {u"&Wx", DT_NOPREFIX, 1000, 27, 1},
      {u"  xx  xx   ", DT_WORDBREAK, 1000, 2 * 8 + 16 + 2 * 8 + 16, 1},  // leading blanks count, trailing not
      {u"xx xx", DT_WORDBREAK, 16, 16, 2},  // the blank at the break is not counted
      {u"xx   ", 0, 1000, 40, 1},           // without word break the line is measured whole
  };
  for (const Case& c : cases) {
    RECT rect{0, 0, c.width, 0};
    int height = DrawTextW(screen.dc(), c.text, -1, &rect, DT_CALCRECT | c.format);
    EXPECT_EQ(rect.right, c.widest) << '"' << std::string(c.text, c.text + std::u16string(c.text).size()) << '"';
    EXPECT_EQ(height, c.lines * 16);
    EXPECT_EQ(rect.bottom, c.lines * 16);
  }
}

TEST(TextModel, DrawTextWithoutCalcRectLeavesTheRectangleAndRefusesBadArguments) {
  ScreenWithFont screen(-11);
  RECT rect{0, 0, 29, 40};
  // "xx xx" is 30 pixels: in 29 it takes two lines; the count leaves out the third word.
  EXPECT_EQ(DrawTextW(screen.dc(), u"xx xx xx", 5, &rect, DT_WORDBREAK), 2 * 11);
  EXPECT_EQ(rect.right, 29);
  EXPECT_EQ(rect.bottom, 40);
  EXPECT_EQ(DrawTextW(screen.dc(), nullptr, 3, &rect, 0), 0);
  EXPECT_EQ(DrawTextW(screen.dc(), u"x", 1, nullptr, 0), 0);
  EXPECT_EQ(DrawTextW(nullptr, u"x", 1, &rect, 0), 0);
  RECT huge{INT32_MIN, 0, INT32_MAX, 0};  // a width beyond 32 bits is measured without overflow
  EXPECT_EQ(DrawTextW(screen.dc(), u"xx xx", -1, &huge, DT_CALCRECT | DT_WORDBREAK), 11);
}

TEST(TextModel, AMessageMeasuredInTheSquareOfAMessageBoxWrapsAtItsWidth) {
  // A message box measures its text in a square of half the screen width + 100, less 16 + the icon width.
  ScreenWithFont screen(-12, u"Segoe UI");
  int side = GetSystemMetrics(SM_CXSCREEN) / 2 + 100 - (16 + GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(side, 692);
  std::u16string word = u"xxxxxxxxxx";  // 60 pixels; with its blank 66
  std::u16string text;
  for (int i = 0; i < 25; ++i) text += (i ? u" " : u"") + word;
  RECT rect{0, 0, side, side};
  DrawTextW(screen.dc(), text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // 10 words take 60 + 9 x 66 = 654 pixels, an 11th would need 720: three lines of 10, 10 and 5 words.
  EXPECT_EQ(rect.right, 654);
  EXPECT_EQ(rect.bottom, 3 * 12);
}

}  // namespace
