/*
 * Pins the thread locale, locale queries, string comparison, numeric C locale and GUID text
 * conversion of the Win32 layer. The tests call the functions directly, without a fixture, and
 * check return values, output buffers and, after many refusals, the last error, which has to be
 * read before another call can replace it. Two settings outlive a call: the thread locale, which
 * is put back to the user default, and the numeric locale, which is saved first and restored at
 * the end. The GUID tests go from binary to text and back, then feed texts that must be refused
 * with the output left as it was.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include "kpl/kpltest.h"
#include "kpl/win32.h"

namespace {

TEST(Locale, ThreadLocaleIsPerThreadAndDefaultsToEnglishUs) {
  EXPECT_EQ(GetThreadLocale(), 1033u);
  // Changed before the other thread starts, so a thread that inherited its creator's locale would
  // report 1031 there instead of 1033.
  EXPECT_TRUE(SetThreadLocale(1031));
  LCID other = 0;
  std::thread([&] { other = GetThreadLocale(); }).join();
  EXPECT_EQ(other, 1033u);
  EXPECT_EQ(GetThreadLocale(), 1031u);
  // The placeholder is resolved when it is set: the getter then answers 1033, not the
  // placeholder's own value. This also undoes the change for later tests on this thread.
  EXPECT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
  EXPECT_EQ(GetThreadLocale(), 1033u);
  EXPECT_FALSE(SetThreadLocale(0));
  EXPECT_EQ(GetUserDefaultLCID(), 1033u);
  EXPECT_EQ(GetSystemDefaultLCID(), 1033u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
}

TEST(Locale, AbbreviationsOfTheNineLanguages) {
  struct Row { LCID lcid; const char16_t* abbreviation; } rows[] = {
      {1033, u"ENU"}, {1031, u"DEU"}, {1034, u"ESP"}, {1036, u"FRA"}, {1040, u"ITA"},
      {1041, u"JPN"}, {1042, u"KOR"}, {1046, u"PTB"}, {2052, u"CHS"}, {LOCALE_USER_DEFAULT, u"ENU"}};
  for (const Row& r : rows) {
    WCHAR buf[4] = {};
    // The count includes the terminator, so three letters give 4 and fill the buffer exactly. The
    // override flag is combined with the item and must not disturb it.
    EXPECT_EQ(GetLocaleInfoW(r.lcid, LOCALE_SABBREVLANGNAME | LOCALE_NOUSEROVERRIDE, buf, 4), 4) << r.lcid;
    EXPECT_EQ(std::u16string(buf), r.abbreviation);
  }
  WCHAR buf[4] = {u'x'};
  // Cleared so that the error checked below can only come from the refused locale.
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(1043, LOCALE_SABBREVLANGNAME, buf, 4), 0);  // Dutch: not shipped
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Locale, BufferSizesAndItems) {
  WCHAR buf[4];
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SABBREVLANGNAME, nullptr, 0), 4);  // size query
  // Three units would hold the letters but not the terminator, so the call fails instead of
  // truncating.
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SABBREVLANGNAME, buf, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A null buffer means a size query only together with size 0; with size 4 it is an invalid
  // argument.
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SABBREVLANGNAME, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 4), 2);
  EXPECT_EQ(std::u16string(buf), u".");
  EXPECT_EQ(GetLocaleInfoW(1031, LOCALE_SDECIMAL, buf, 4), 2);
  EXPECT_EQ(std::u16string(buf), u",");
  EXPECT_EQ(GetLocaleInfoW(1033, 0x1234, buf, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Locale, CompareString) {
  // Without flags letters decide before case: apple comes before Banana although 'B' (0x42) is a
  // smaller code unit than 'a' (0x61). With the same letters, lower case comes first.
  struct Row { const char16_t* a; const char16_t* b; DWORD flags; int result; } rows[] = {
      {u"apple", u"apple", 0, CSTR_EQUAL},
      {u"apple", u"Banana", 0, CSTR_LESS_THAN},
      {u"apple", u"Apple", 0, CSTR_LESS_THAN},
      {u"Apple", u"apple", 0, CSTR_GREATER_THAN},
      {u"Apple", u"apple", NORM_IGNORECASE, CSTR_EQUAL},
      {u"ab", u"abc", NORM_IGNORECASE, CSTR_LESS_THAN},
      {u"\u00C9t\u00E9", u"\u00E9T\u00C9", NORM_IGNORECASE, CSTR_EQUAL},
  };
  for (const Row& r : rows) EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, r.flags, r.a, -1, r.b, -1), r.result);
  // The explicit lengths stop after "ab", so X and Y are not compared; -1 means up to the
  // terminator.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abX", 2, u"abY", 2), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x10000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Locale, UsNumericLocaleNamesSelectC) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  std::string previous = kpl_setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"us", "English_United States", "English_United States.1252", ""}) {
    ASSERT_NE(kpl_setlocale(LC_NUMERIC, name), nullptr) << name;
    EXPECT_STREQ(kpl_setlocale(LC_NUMERIC, nullptr), "C");
    // With a comma as decimal point sscanf would still return 1 but stop at 1, so the value is
    // checked as well as the count.
    double v = 0;
    EXPECT_EQ(std::sscanf("1.5", "%lf", &v), 1);
    EXPECT_EQ(v, 1.5);
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  }
  EXPECT_EQ(kpl_setlocale(LC_NUMERIC, "no such locale"), nullptr);
  EXPECT_EQ(std::u16string(_wsetlocale(LC_NUMERIC, u"us")), u"C");
  EXPECT_NE(kpl_setlocale(LC_NUMERIC, previous.c_str()), nullptr);
}

TEST(Guid, TextRoundTrip) {
  const GUID id = {0x60BA0A52, 0xB8AF, 0x11D3, {0x94, 0x95, 0x00, 0x60, 0xB0, 0xF8, 0xE9, 0x2E}};
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39; a size
  // of 38 is refused below.
  WCHAR buf[39];
  ASSERT_EQ(StringFromGUID2(id, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}");
  EXPECT_EQ(StringFromGUID2(id, buf, 38), 0);
  GUID back{};
  EXPECT_EQ(CLSIDFromString(buf, &back), S_OK);
  EXPECT_TRUE(back == id);
  GUID lower{};
  EXPECT_EQ(IIDFromString(u"{60ba0a52-b8af-11d3-9495-0060b0f8e92e}", &lower), S_OK);
  EXPECT_TRUE(lower == id);
  ASSERT_EQ(StringFromGUID2(GUID_NULL, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{00000000-0000-0000-0000-000000000000}");
  // A null text succeeds and yields GUID_NULL. The variable still held the earlier id, so the
  // comparison shows that it was written.
  EXPECT_EQ(CLSIDFromString(nullptr, &back), S_OK);
  EXPECT_TRUE(back == GUID_NULL);
}

TEST(Guid, MalformedTextsFailWithoutReadingPastTheEnd) {
  kpl::test::useInMemoryRegistry();  // a text that is no GUID is looked up as a ProgID
  const char16_t* bad[] = {
      u"", u"{", u"{60BA0A52", u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E",  // short texts
      u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}x", u"60BA0A52-B8AF-11D3-9495-0060B0F8E92E",
      u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92G}", u"{60BA0A52+B8AF-11D3-9495-0060B0F8E92E}",
      u"{60BA0A5-2B8AF-11D3-9495-0060B0F8E92E}", u"Olbrecht.DriveModuleMdlExt"};
  for (const char16_t* text : bad) {
    // Copied into an exactly sized heap block, so that any read past the terminator is caught.
    size_t n = wcslen(text) + 1;
    auto* copy = new char16_t[n];
    for (size_t i = 0; i < n; ++i) copy[i] = text[i];
    // Non-zero start values let the check of Data1 show that neither failed call cleared the
    // output.
    GUID id = {1, 2, 3, {4}};
    EXPECT_EQ(CLSIDFromString(copy, &id), CO_E_CLASSSTRING);
    EXPECT_EQ(IIDFromString(copy, &id), E_INVALIDARG);
    EXPECT_EQ(id.Data1, 1u);
    delete[] copy;
  }
  EXPECT_EQ(CLSIDFromString(u"{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}", nullptr), E_INVALIDARG);
}

}  // namespace
