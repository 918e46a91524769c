/*
 * Exercises the converters between ANSI, UTF-16 and UTF-8 with fixed texts. Output sizes go in as
 * bytes, even for WCHAR buffers, while the results count characters without the terminator. A
 * failed conversion answers 0, like an empty text does, so the trace and the internal error
 * counter tell the two apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "TraceCapture.h"
#include "cip/DebugStop.h"
#include "cip/TextConversion.h"

namespace {

TEST(TextConversion, ConvertsBetweenAnsiUtf16AndUtf8) {
  WCHAR wide[16];
  EXPECT_EQ(as_AnsiToWide("caf\xe9 \x80", wide, sizeof wide), 6);
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9 \u20ac");
  EXPECT_EQ(as_Utf8ToWide("caf\xc3\xa9 \xe2\x82\xac", wide, sizeof wide), 6);
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9 \u20ac");

  char text[16];
  EXPECT_EQ(as_WideToAnsi(u"caf\u00e9 \u20ac", text, sizeof text), 6);
  EXPECT_STREQ(text, "caf\xe9 \x80");
  // Nine bytes: three plain letters, two for U+00E9, one space and three for U+20AC.
  EXPECT_EQ(as_WideToUtf8(u"caf\u00e9 \u20ac", text, sizeof text), 9);
  EXPECT_STREQ(text, "caf\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(as_AnsiToUtf8("\xe9t\xe9", text, sizeof text), 5);
  EXPECT_STREQ(text, "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(as_Utf8ToAnsi("\xc3\xa9t\xc3\xa9", text, sizeof text), 3);
  EXPECT_STREQ(text, "\xe9t\xe9");
  EXPECT_EQ(as_WideToAnsi(u"\u4e2d", text, sizeof text), 1) << "no byte for it: the default character";
  EXPECT_STREQ(text, "?");
}

TEST(TextConversion, EmptyAndNullTextsGiveNothingAndNoTrace) {
  TraceCapture trace;
  // Filled with 'x' so that a terminator found at index 0 must come from the converter.
  WCHAR wide[4] = {'x', 'x', 'x', 'x'};
  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(as_AnsiToWide("", wide, sizeof wide), 0);
  EXPECT_EQ(wide[0], 0) << "the output is cleared";
  EXPECT_EQ(as_Utf8ToWide(nullptr, wide, sizeof wide), 0);
  EXPECT_EQ(as_WideToUtf8(u"", text, sizeof text), 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(as_AnsiToUtf8(nullptr, text, sizeof text), 0);
  EXPECT_EQ(trace.text(), "");
}

TEST(TextConversion, FailuresAreTracedAndCounted) {
  TraceCapture trace;
  // The counter is read first because only its growth is checked.
  const WORD errors = as_GetInternalErrorCount();
  WCHAR wide[16];
  EXPECT_EQ(as_Utf8ToWide("ab\xff", wide, sizeof wide), 0);
  EXPECT_EQ(trace.text(),
            "\r\nERROR: MultiByteToWideChar() - 0x00000459"
            "\r\n       MultiByteStr = 3 characters - WideCharBuffer = 16 characters");
  trace.Clear();
  char text[4];
  EXPECT_EQ(as_WideToAnsi(u"abcdef", text, sizeof text), 0) << "three characters and the terminator fit";
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(trace.text(),
            "\r\nERROR: WideCharToMultiByte() - 0x0000007a"
            "\r\n       WideCharStr = 6 characters - MultiByteBuffer = 4 characters");
  EXPECT_EQ(as_WideToUtf8(u"a\xd800", text, sizeof text), 0) << "an unpaired surrogate";
  // Three failures since the first reading: the bad UTF-8 byte, the short buffer and the lone
  // surrogate. The cast keeps the comparison right if the WORD wraps.
  EXPECT_EQ(as_GetInternalErrorCount(), static_cast<WORD>(errors + 3));
  EXPECT_EQ(as_WideToAnsi(u"abc", text, sizeof text), 3);
  EXPECT_STREQ(text, "abc");
}

}  // namespace
