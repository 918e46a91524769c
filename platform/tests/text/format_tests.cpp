#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kpl/kpltest.h"

namespace {

// ---- compile-time checking of literal formats -------------------------------------------------------------

template <size_t N>
struct Fixed {
  char16_t s[N];
  constexpr Fixed(const char16_t (&t)[N]) {
    for (size_t i = 0; i < N; ++i) s[i] = t[i];
  }
};
// Whether a wide literal format compiles for these argument types.
template <Fixed F, class... A>
concept Accepted = requires { typename std::bool_constant<(kpl::fmt::FormatText<char16_t, A...>(F.s), true)>; };

static_assert(Accepted<u"%d %s", int, CString>);
static_assert(Accepted<u"%X", HRESULT>);
static_assert(Accepted<u"%I64d %llu %zu", LONGLONG, ULONGLONG, size_t>);
static_assert(Accepted<u"%S %hs %ls", const char*, CStringA, const WCHAR*>);
static_assert(Accepted<u"%*.*f %c", int, int, double, WCHAR>);
static_assert(Accepted<u"%p %s", void*, std::nullptr_t>);
static_assert(!Accepted<u"%d", CString>);                 // a text for a number
static_assert(!Accepted<u"%s", int>);                     // a number for a text
static_assert(!Accepted<u"%s", const char*>);             // narrow text for a wide %s
static_assert(!Accepted<u"%d", LONGLONG>);                // 64 bits without ll/I64
static_assert(!Accepted<u"%lld", int>);                   // and 32 bits with it
static_assert(!Accepted<u"%f", int>);
static_assert(!Accepted<u"%d %d", int>);                  // a conversion without argument
static_assert(!Accepted<u"%n", int*>);                    // never supported
static_assert(!Accepted<u"%y", int>);                     // malformed
static_assert(!Accepted<u"100%", int>);

template <class... A>
CString Fmt(kpl::fmt::FormatText<char16_t, std::type_identity_t<A>...> format, const A&... args) {
  CString s;
  s.Format(format, args...);
  return s;
}

enum Colour { Red = 3 };

TEST(Format, ConversionsFlagsAndModifiers) {
  struct Row { CString actual; const char16_t* expected; } rows[] = {
      {Fmt(u"%d|%5d|%-5d|%05d", -42, 42, 42, -42), u"-42|   42|42   |-0042"},
      {Fmt(u"%+d|% d|%.3d|[%.0d]", 5, 5, 7, 0), u"+5| 5|007|[]"},
      {Fmt(u"%u|%x|%#x|%#X|%08X", -1, 255, 255, 0, 0xBEEF), u"4294967295|ff|0xff|0|0000BEEF"},
      {Fmt(u"%o|%#o|%hd|%hhu", 8, 8, 70000, 300), u"10|010|4464|44"},
      {Fmt(u"%I64d|%llu", INT64_MIN, UINT64_MAX), u"-9223372036854775808|18446744073709551615"},
      {Fmt(u"%I64X|%zu|%ld|%I32d", 0x123456789ABCDEFll, size_t(12), LONG(-7), 9), u"123456789ABCDEF|12|-7|9"},
      {Fmt(u"0x%X|%d|%d", E_FAIL, Red, true), u"0x80004005|3|1"},
      {Fmt(u"%c|%c|%C|%hc|%3c|%-3c|", u'\u00E9', 'A', 'x', char(0xE9), u'x', u'y'), u"\u00E9|A|x|\u00E9|  x|y  |"},
      {Fmt(u"%c", u'\u4E2D'), u"\u4E2D"},
      {Fmt(u"%s|%-5s|%5s|%.2s", u"abc", u"ab", u"ab", u"abc"), u"abc|ab   |   ab|ab"},
      {Fmt(u"%s|%S|%hs|%ls|%ws", CString(u"cs"), "n\xE9", CStringA("a"), u"w", u"v"), u"cs|n\u00E9|a|w|v"},
      {Fmt(u"%s|%s|%s", nullptr, static_cast<const WCHAR*>(nullptr), std::u16string(u"std")), u"(null)|(null)|std"},
      {Fmt(u"%f|%.3f|%e|%E", 1.5, 3.14159, 12345.678, 12345.678), u"1.500000|3.142|1.234568e+04|1.234568E+04"},
      {Fmt(u"%g|%g|%g|%G|%#g", 0.0001, 1e-5, 123456789.0, 1e-10, 1.0), u"0.0001|1e-05|1.23457e+08|1E-10|1.00000"},
      {Fmt(u"%08.2f|%+.1f|%.0f|%#.0f|%5.1f", -3.5, 2.25, 0.5, 1.0, 2.5f), u"-0003.50|+2.2|0|1.|  2.5"},
      {Fmt(u"%p|%p", reinterpret_cast<void*>(0x1234), nullptr), u"0000000000001234|0000000000000000"},
      {Fmt(u"%%|%*d|%-*d|%.*f|%*d|", 5, 42, 4, 7, 2, 3.14159, -3, 1), u"%|   42|7   |3.14|1  |"},
  };
  for (const Row& r : rows) EXPECT_EQ(std::u16string(r.actual.View()), std::u16string(r.expected));
}

TEST(Format, NarrowLiteralsAndNarrowStrings) {
  CString wide;
  wide.Format("%s=%d \u00B0C", u"t", 21);  // a narrow literal is UTF-8 text
  EXPECT_EQ(wide, u"t=21 \u00B0C");
  wide.AppendFormat(u", %d%%", 5);
  EXPECT_EQ(wide, u"t=21 \u00B0C, 5%");

  CStringA narrow;
  narrow.Format("%s %S %ls %c %lc %lc|%5.1f", "a", u"\u00E9", CString(u"w"), 'z', u'\u00FC', u'\u4E2D', 2.25);
  EXPECT_EQ(narrow, "a \xE9 w z \xFC ?|  2.2");
}

// Floating-point digits are the C library's; checked against snprintf in the C locale.
TEST(Format, FloatingPointMatchesTheCLibrary) {
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.1, 1.5, 2.5, 0.125, 1e-5, 123456.789, 9.9999995, 1e15, 1e300,
                           5e-324, 1.0 / 3, 6.02214076e23, 99999.95, 0.00001234};
  const char* formats[] = {"%f", "%.3f", "%e", "%.0e", "%g", "%.10g", "%#g", "%G", "%+.2e", "%10.4f", "%-12.3g|",
                           "%.0f", "%#.3e", "%.15g", "%#.0g", "%012.3f"};
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  for (const char* format : formats) {
    for (double v : values) {
      char expected[512];
      std::snprintf(expected, sizeof expected, format, v);
      CStringA actual;
      actual.Format(format, v);  // a run-time format
      EXPECT_EQ(std::string(actual.GetString()), std::string(expected)) << format << " " << v;
    }
  }
  // Where glibc drops the zeros that '#' must keep (a rounding that moves the exponent), the standard's form holds.
  CStringA kept;
  kept.Format("%#g", 999999.5);
  EXPECT_EQ(kept, "1.00000e+06");
}

// Builds a numeric locale with a decimal comma in a temporary folder (the system has none installed) and
// formats under it.
TEST(Format, DecimalPointIgnoresTheProcessLocale) {
  char folder[] = "/tmp/kpl_locale_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string root = folder;
  {
    std::ofstream definition(root + "/comma.def");
    definition << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
  }
  std::string command = "localedef -c -i " + root + "/comma.def -f UTF-8 " + root + "/xx_COMMA >/dev/null 2>&1";
  std::system(command.c_str());  // its warnings about the categories left out give a non-zero status
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  setenv("LOCPATH", folder, 1);
  bool active = std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
  char cLibrary[16] = {};
  CString formatted;
  double scanned = 0;
  if (active) {
    std::snprintf(cLibrary, sizeof cLibrary, "%.2f", 1.5);
    formatted.Format(u"%.2f|%g", 1.5, 0.25);
    swscanf(u"2.5", u"%lf", &scanned);
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  unsetenv("LOCPATH");
  std::system(("rm -rf " + root).c_str());
  if (!active) GTEST_SKIP() << "localedef could not build a locale";
  EXPECT_STREQ(cLibrary, "1,50");  // the locale is in effect for the C library...
  EXPECT_EQ(formatted, u"1.50|0.25");  // ...and not for the formatter
  EXPECT_EQ(scanned, 2.5);
}

// Formats that reach Format at run time (as a loaded resource text does) are checked as they format.
class RuntimeFormat : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::clearJournal(); }
  std::vector<kpl::test::JournalEntry> FormatEntries() {
    std::vector<kpl::test::JournalEntry> found;
    for (const auto& e : kpl::test::journal())
      if (e.category == "format") found.push_back(e);
    return found;
  }
};

TEST_F(RuntimeFormat, MismatchedArgumentsBecomePercentQuestionAndAreJournaledOnce) {
  CString loaded = u"Value %d of %s, %d%%";
  CString s;
  s.Format(loaded, CString(u"text"), 5, 7);
  EXPECT_EQ(s, u"Value %? of %?, 7%");
  auto entries = FormatEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].api, "CString::Format");
  EXPECT_NE(entries[0].text.find(u"Value %d of %s"), std::u16string::npos);
  EXPECT_NE(entries[0].text.find(u"conversion 1 \"%d\" does not match"), std::u16string::npos);
  EXPECT_NE(entries[0].text.find(u"conversion 2 \"%s\" does not match"), std::u16string::npos);
}

TEST_F(RuntimeFormat, ALongFormatIsJournaledShortWithItsProblems) {
  // A long resource text with one bad conversion at its end: the entry names the problem and only the start of
  // the format, so that many such texts cannot fill the journal.
  CString loaded(std::u16string(50000, u'a').c_str());
  loaded += u"%s";
  CString s;
  s.Format(loaded, 5);
  EXPECT_EQ(s.Right(2), u"%?");
  auto entries = FormatEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_LT(entries[0].text.size(), 1000u);
  EXPECT_NE(entries[0].text.find(u"(49746 more characters)"), std::u16string::npos);
  EXPECT_NE(entries[0].text.find(u"conversion 1 \"%s\" does not match"), std::u16string::npos);
  EXPECT_EQ(kpl::test::journalCutCharacters(), 0u);
}

TEST_F(RuntimeFormat, EveryKindOfProblemFormatsAsPercentQuestion) {
  struct Case { const WCHAR* format; const char16_t* expected; } cases[] = {
      {u"%d and %d", u"1 and %?"},       // too few arguments
      {u"%s", u"%?"},                    // a number for a text
      {u"%d", u"1"},                     // matches
      {u"%lld", u"%?"},                  // 64-bit conversion, 32-bit argument
      {u"%n", u"%?"},                    // never writes through a pointer
      {u"%y", u"%?"},                    // unknown
      {u"50%", u"50%?"},                 // dangling
      {u"%99999999d", u"%?"},            // absurd width
      {u"%*d", u"%?"},                   // the star takes the argument, the value has none
  };
  for (const Case& c : cases) {
    kpl::test::clearJournal();
    const WCHAR* format = c.format;
    CString s;
    s.Format(format, 1);
    EXPECT_EQ(s, c.expected) << std::string(c.format, c.format + wcslen(c.format));
    bool matches = std::u16string(c.expected) == u"1";
    EXPECT_EQ(FormatEntries().size(), matches ? 0u : 1u);
  }
}

TEST_F(RuntimeFormat, WideFormatInNarrowStringAndPrintfBuffers) {
  char16_t buf[8];
  EXPECT_EQ(swprintf(buf, u"%d-%s", 12, u"ab"), 5);
  EXPECT_EQ(std::u16string(buf), u"12-ab");
  EXPECT_EQ(swprintf(buf, 4, u"%d", 123456), -1);  // cut and terminated
  EXPECT_EQ(std::u16string(buf), u"123");
  EXPECT_EQ(_snwprintf(buf, 3, u"%d", 123), 3);     // fits exactly, no terminator
  EXPECT_EQ(buf[2], u'3');
  EXPECT_EQ(_snwprintf(buf, 3, u"%d", 1234), -1);
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%d", 1234), 4);  // size query
  EXPECT_EQ(swprintf_s(buf, u"%s", u"too long text"), -1);
  EXPECT_EQ(buf[0], 0);
  const char16_t* loaded = u"%s!";
  EXPECT_EQ(swprintf_s(buf, 8, loaded, 3), 3);
  EXPECT_EQ(std::u16string(buf), u"%?!");
  ASSERT_EQ(FormatEntries().size(), 1u);
  EXPECT_EQ(FormatEntries()[0].api, "swprintf_s");
}

TEST_F(RuntimeFormat, ScanReadsNumbersAndTextsAndRefusesWrongTargets) {
  int i = 0;
  unsigned u = 0, x = 0;
  LONGLONG ll = 0;
  float f = 0;
  double d = 0, wideD = 0, tinyD = 1;
  char16_t word[16] = {};
  EXPECT_EQ(swscanf(u"  -12 34 ff 9000000000 1.5 -2.5e3 name rest", u"%d %u %x %lld %f %lf %s", &i, &u, &x, &ll, &f,
                    &d, word),
            7);
  EXPECT_EQ(i, -12);
  EXPECT_EQ(u, 34u);
  EXPECT_EQ(x, 255u);
  EXPECT_EQ(ll, 9000000000ll);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -2500.0);
  EXPECT_EQ(std::u16string(word), u"name");

  EXPECT_EQ(swscanf(u"42abc", "%d", &i), 1);   // trailing characters are left
  EXPECT_EQ(i, 42);
  EXPECT_EQ(swscanf(u"abc", u"%d", &i), 0);    // matching failure
  EXPECT_EQ(swscanf(u"   ", u"%d", &i), -1);   // input ends first
  EXPECT_EQ(swscanf(u"msxml4.0", "msxml%lf", &d), 1);
  EXPECT_EQ(d, 4.0);
  EXPECT_EQ(swscanf(u"1e999 -1e999 1e-999", u"%lf %lf %lf", &d, &wideD, &tinyD), 3);
  EXPECT_TRUE(std::isinf(d) && d > 0);
  EXPECT_TRUE(std::isinf(wideD) && wideD < 0);
  EXPECT_EQ(tinyD, 0.0);
  EXPECT_EQ(swscanf(u"12345", u"%3d%d", &i, &x), 2);
  EXPECT_EQ(i, 123);
  EXPECT_EQ(x, 45u);
  EXPECT_TRUE(FormatEntries().empty());

  double wrong = 0;
  i = 5;
  EXPECT_EQ(swscanf(u"7 8", u"%d %d", &i, &wrong), 1);  // a double for %d: stops, nothing stored
  EXPECT_EQ(i, 7);
  EXPECT_EQ(wrong, 0.0);
  long long asInt = 0;
  EXPECT_EQ(swscanf(u"7", u"%d", &asInt), 0);  // a 64-bit target for a 32-bit conversion
  EXPECT_EQ(asInt, 0);
  EXPECT_EQ(swscanf(u"7", u"%d"), 0);
  EXPECT_EQ(FormatEntries().size(), 3u);
}

}  // namespace
