/*
 * Checks the conversions between UTF-16 and the two supported code pages, Windows-1252 as CP_ACP
 * and UTF-8, together with the helper classes built for use in expressions. FromAcp and ToAcp
 * first ask for the size and then convert into a string of that length, while the other tests call
 * the API directly to reach its flags, limits and errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "kpl/win32.h"

namespace {

// The explicit length means that no terminator is counted or written. Empty input makes both calls
// return 0, which still gives an empty string.
std::u16string FromAcp(const std::string& bytes) {
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

std::string ToAcp(const std::u16string& text, BOOL* usedDefault = nullptr) {
  // The size query passes no flag pointer, so usedDefault is written by the converting call alone.
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                usedDefault),
            n);
  return out;
}

TEST(CodePage, AnsiIsWindows1252AndEveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  // Byte 0 is left out, so byte b lands at index b - 1.
  std::u16string wide = FromAcp(all);
  ASSERT_EQ(wide.size(), 255u);
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
  EXPECT_EQ(wide[0x8A - 1], u'\u0160');
  EXPECT_EQ(wide[0x92 - 1], u'\u2019');
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(wide[0xE9 - 1], u'\u00E9');
  // These five bytes have no character in Windows-1252 and pass through as the control codes of
  // the same number, which keeps the round trip complete.
  for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(wide[undefined - 1], undefined);
  BOOL usedDefault = TRUE;
  EXPECT_EQ(ToAcp(wide, &usedDefault), all);
  EXPECT_FALSE(usedDefault);
}

TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter) {
  BOOL usedDefault = FALSE;
  // U+0101 becomes '?' too; it is not replaced by the similar letter a.
  EXPECT_EQ(ToAcp(u"a\u4E2Db\u0101", &usedDefault), "a?b?");
  EXPECT_TRUE(usedDefault);
  char out[8];
  char star = '*';
  // Length -1 includes the terminator, so the star and the zero make 2.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", -1, out, 8, &star, nullptr), 2);
  EXPECT_STREQ(out, "*");
}

TEST(CodePage, Utf8IsStrictWhenAsked) {
  const char* text = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";
  char16_t out[16];
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, 16);
  // Four letters, two spaces, the euro sign and a surrogate pair make 9 units, plus the
  // terminator. In UTF-8 the same text takes 2 + 4 + 1 + 3 + 1 + 4 + 1 = 16 bytes.
  ASSERT_EQ(n, 10);  // with the terminator
  EXPECT_EQ(std::u16string(out), u"gr\u00FC\u00DF \u20AC \U0001F600");
  char back[32];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, out, -1, back, 32, nullptr, nullptr), 16);
  EXPECT_STREQ(back, text);

  SetLastError(0);
  // 0xC3 opens a two-byte sequence that the given length cuts off.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, out, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3", 2, out, 16), 2);  // lenient: U+FFFD
  EXPECT_EQ(out[1], u'\uFFFD');
  const char16_t lone[] = {u'a', 0xDC00};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, back, 32, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  BOOL used;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, back, 32, nullptr, &used), 0);  // no default char in UTF-8
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, SizesAndArgumentErrors) {
  struct Case { UINT codePage; const char* text; int length; int outSize; int result; DWORD error; } cases[] = {
      {CP_UTF8, "abc", -1, 0, 4, 0},                            // size query, with terminator
      {CP_UTF8, "abc", 3, 0, 3, 0},                             // explicit length: no terminator
      {CP_ACP, "abc", -1, 3, 0, ERROR_INSUFFICIENT_BUFFER},
      {CP_ACP, "abc", -1, 4, 4, 0},
      {CP_ACP, "abc", 0, 4, 0, ERROR_INVALID_PARAMETER},
      {CP_ACP, nullptr, -1, 4, 0, ERROR_INVALID_PARAMETER},
      {CP_ACP, "abc", -2, 4, 0, ERROR_INVALID_PARAMETER},
      {932, "abc", -1, 4, 0, ERROR_INVALID_PARAMETER},          // no other code page
  };
  for (const Case& c : cases) {
    SetLastError(0);
    char16_t out[8] = {};
    // An outSize of 0 turns the call into a size query, with no buffer passed.
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.text, c.length, c.outSize ? out : nullptr, c.outSize), c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(CodePage, ConversionHelpersWorkAsTemporaries) {
  EXPECT_STREQ(CW2A(u"caf\u00E9"), "caf\xE9");
  EXPECT_STREQ(CT2A(CString(u"x\u4E2D")), "x?");
  EXPECT_STREQ(CW2A(u"\u00E9", CP_UTF8), "\xC3\xA9");
  // The literal is split because "\x805" would be read as one hex escape.
  EXPECT_EQ(std::u16string(CA2W("\x80" "5")), u"\u20AC" u"5");
  EXPECT_EQ(std::u16string(CA2T("\xC3\xA9", CP_UTF8)), u"\u00E9");
  EXPECT_EQ(std::u16string(CW2T(u"same")), u"same");
  EXPECT_EQ(std::u16string(CT2W(u"same")), u"same");
  EXPECT_EQ(static_cast<LPSTR>(CW2A(nullptr)), nullptr);
}

}  // namespace
