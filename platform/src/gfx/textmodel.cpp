/*
 * Computes text sizes from a fixed model instead of real font files: a character's advance depends
 * only on the font's pixel height and on whether the character is narrow, upper case or anything
 * else. LayoutText first removes prefix marks, then splits the text into paragraphs and, if asked,
 * fills these word by word. Widths and line counts are summed in 64 bits and cut to int only in
 * the results. The face name and weight do not affect the widths.
 */
#include "gfx/textmodel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kpl/text/wcs.h"

namespace kpl::gfx {
namespace {

constexpr int kDefaultHeight = 16;

// Ceiling of height x weight / 16 for non-negative operands.
int Scaled(int height, int weight) { return (height * weight + 15) / 16; }

// The weight is the advance in sixteenths of the font height. At height 16 an 'i' is 4 pixels
// wide, an 'a' 8 and a 'W' 11.
int ClassWeight(char16_t c) {
  switch (c) {
    case u'i': case u'l': case u'.': case u',': case u'\'': case u':':
      return 4;
    default:
      break;
  }
  // A character counts as upper case when lowering changes it, so letters without case fall
  // through to 8.
  if (towlower(c) != c) return 11;  // upper case
  return 8;                         // digits and everything else
}

// The text as DrawTextW measures it: without DT_NOPREFIX, "&&" is one '&' and other '&' are left out.
std::u16string WithoutPrefixes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      out.push_back(u'&');
      // Skips the second '&' of the pair, which would otherwise start a new prefix: "a&&b" becomes
      // "a&b", "&File" becomes "File", and a single '&' at the end disappears.
      ++i;
    }
  }
  return out;
}

// The pieces are views into the caller's text, which must outlive them.
std::vector<std::u16string_view> Paragraphs(std::u16string_view text) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      out.push_back(text.substr(start, i - start));
      // A carriage return with a line feed is one break; either alone is one as well.
      i += (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // A break at the very end opens no further paragraph, so "a\n" gives one, while "a\n\nb" keeps
  // its empty middle one. Empty text still gives one empty paragraph and so one line.
  if (start < text.size() || out.empty()) out.push_back(text.substr(start));
  return out;
}

int64_t Width64(int height, std::u16string_view text) {
  int64_t width = 0;
  for (char16_t c : text) width += CharAdvance(height, c);
  return width;
}

int Clamped(int64_t value) { return static_cast<int>(std::min<int64_t>(value, INT32_MAX)); }

struct Block64 {
  int64_t width = 0;
  int64_t lines = 0;
  void AddLine(int64_t lineWidth) {
    width = std::max(width, lineWidth);
    ++lines;
  }
};

// Fills one paragraph word by word into lines of at most `maxWidth` pixels where the words allow it.
void FillParagraph(int height, std::u16string_view paragraph, int maxWidth, Block64& block) {
  int64_t lineWidth = 0;  // up to the end of the last word on the line
  bool lineHasWord = false;
  size_t i = 0;
  while (i < paragraph.size()) {
    size_t blankStart = i;
    while (i < paragraph.size() && paragraph[i] == u' ') ++i;
    int64_t blanks = Width64(height, paragraph.substr(blankStart, i - blankStart));
    if (i == paragraph.size()) break;  // blanks ending the paragraph are not counted
    size_t wordStart = i;
    while (i < paragraph.size() && paragraph[i] != u' ') ++i;
    int64_t word = Width64(height, paragraph.substr(wordStart, i - wordStart));
    // A first word is taken whatever its width, and words are never split, so a line can be wider
    // than maxWidth.
    if (!lineHasWord) {
      lineWidth += blanks + word;  // blanks before the first word stay on the first line
      lineHasWord = true;
    } else if (lineWidth + blanks + word <= maxWidth) {
      lineWidth += blanks + word;
    } else {
      // The blanks at the break belong to neither line. At height 16 and maxWidth 40, "aa bb cc"
      // fills 16 + 8 + 16 = 40 with two words; the third would need 64 and starts a line of 16.
      block.AddLine(lineWidth);
      lineWidth = word;
    }
  }
  // Runs for an empty or blank paragraph too, which therefore counts as one line of width 0.
  block.AddLine(lineWidth);
}

}  // namespace

int FontPixelHeight(const LOGFONTW& font) {
  if (font.lfHeight == 0) return kDefaultHeight;
  return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
}

// Rounded up, so a character on a small font never gets width 0: at height 12 an 'A' is 132 / 16 =
// 8.25 and advances 9.
int CharAdvance(int height, char16_t c) { return Scaled(height, ClassWeight(c)); }

int TextWidth(int height, std::u16string_view text) { return Clamped(Width64(height, text)); }

TEXTMETRICW TextMetricsOf(const LOGFONTW& font) {
  int h = FontPixelHeight(font);
  TEXTMETRICW tm{};
  tm.tmHeight = h;
  tm.tmDescent = h / 5;
  // Taken as the remainder so that ascent and descent add up to the height: 16 splits into 13 and
  // 3.
  tm.tmAscent = h - tm.tmDescent;
  tm.tmInternalLeading = 0;
  tm.tmExternalLeading = 0;
  // 8 and 11 are the common and the widest weight of ClassWeight and must change along with it.
  tm.tmAveCharWidth = Scaled(h, 8);
  tm.tmMaxCharWidth = Scaled(h, 11);
  tm.tmWeight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : font.lfWeight;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = u' ';
  tm.tmLastChar = u'\xFFFC';
  tm.tmDefaultChar = u'?';
  tm.tmBreakChar = u' ';
  tm.tmItalic = font.lfItalic;
  tm.tmUnderlined = font.lfUnderline;
  tm.tmStruckOut = font.lfStrikeOut;
  tm.tmPitchAndFamily = font.lfPitchAndFamily;
  tm.tmCharSet = font.lfCharSet;
  return tm;
}

TextBlock LayoutText(int height, std::u16string_view text, int maxWidth, UINT format) {
  // Has to stay alive through the loop below, because the paragraphs are views into it.
  std::u16string measured = (format & DT_NOPREFIX) ? std::u16string(text) : WithoutPrefixes(text);
  Block64 block;
  // Takes precedence over DT_WORDBREAK; line breaks in the text are then measured as ordinary
  // characters of weight 8.
  if (format & DT_SINGLELINE) {
    block.AddLine(Width64(height, measured));
  } else {
    for (std::u16string_view paragraph : Paragraphs(measured)) {
      if (format & DT_WORDBREAK)
        FillParagraph(height, paragraph, maxWidth, block);
      else
        block.AddLine(Width64(height, paragraph));
    }
  }
  return TextBlock{Clamped(block.width), Clamped(block.lines)};
}

}  // namespace kpl::gfx
