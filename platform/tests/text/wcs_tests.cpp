/*
 * Checks the 16-bit character runtime: lengths, comparisons, searches, bounded copies, number
 * parsing, and character classes and case. Most tests are independent calls on literals, but two
 * kinds of state carry over between lines: the small buffers of the copy test, where each call
 * starts from what the last one left, and errno, which the number tests clear because a successful
 * call does not. Number parsing clamps at 32 or 64 bits and reports ERANGE through errno. Case
 * conversion runs over a table of pairs in both directions, then over characters without a
 * partner.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "kpl/win32.h"

namespace {

TEST(WideRuntime, LengthsComparisonsAndSearches) {
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(wcslen(u"abc"), 3u);
  EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
  EXPECT_GT(wcscmp(u"\u00E9", u"z"), 0);  // code unit order, unsigned
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(_wcsicmp(u"Stra\u00DFe \u00C4", u"STRA\u00DFE \u00E4"), 0);
  EXPECT_LT(_wcsicmp(u"apple", u"Banana"), 0);
  EXPECT_EQ(_wcsnicmp(u"HELLOx", u"helloy", 5), 0);
  EXPECT_EQ(lstrcmpiW(u"ABC", u"abc"), 0);
  EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);

  const char16_t* text = u"a,b,c";
  EXPECT_EQ(wcschr(text, u','), text + 1);
  EXPECT_EQ(wcsrchr(text, u','), text + 3);
  EXPECT_EQ(wcschr(text, u'x'), nullptr);
  // The terminator counts as part of the text, so searching for it gives the end, not null.
  EXPECT_EQ(wcschr(text, u'\0'), text + 5);
  EXPECT_EQ(wcsstr(text, u"b,c"), text + 2);
  EXPECT_EQ(wcsstr(text, u""), text);
  EXPECT_EQ(wcsstr(text, u"c,"), nullptr);

  char16_t* copy = _wcsdup(u"dup");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"dup");
  // The copy comes from the malloc heap, so the caller releases it with free.
  free(copy);
  EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

TEST(WideRuntime, BoundedCopiesRefuseOrTruncate) {
  // Room for three characters and the terminator. The calls without a size argument take it from
  // the array type.
  char16_t buf[4];
  EXPECT_EQ(wcscpy_s(buf, u"abc"), 0);
  EXPECT_EQ(std::u16string(buf), u"abc");
  // "abcd" needs five units. The copy is refused, not cut, and the destination is left as an empty
  // text.
  EXPECT_EQ(wcscpy_s(buf, u"abcd"), ERANGE);
  EXPECT_EQ(buf[0], 0);
  // A count below the source length is an ordinary request: two characters and a terminator are
  // written, and the result is 0.
  EXPECT_EQ(wcsncpy_s(buf, u"abcdef", 2), 0);
  EXPECT_EQ(std::u16string(buf), u"ab");
  // _TRUNCATE copies what fits, here three characters, and STRUNCATE tells the caller that
  // something was lost. A source that fits gives 0.
  EXPECT_EQ(wcsncpy_s(buf, u"abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(wcsncpy_s(buf, u"abc", _TRUNCATE), 0);
  EXPECT_EQ(wcscpy_s(buf, u"a"), 0);
  EXPECT_EQ(wcscat_s(buf, u"bc"), 0);
  EXPECT_EQ(std::u16string(buf), u"abc");
  // The buffer already holds three characters. A refused append also empties it, so the old text
  // is lost.
  EXPECT_EQ(wcscat_s(buf, u"d"), ERANGE);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(wcscpy_s(buf, 4, nullptr), EINVAL);
  EXPECT_EQ(wcscpy_s(nullptr, 4, u"x"), EINVAL);

  char narrow[3];
  EXPECT_EQ(strcpy_s(narrow, "ab"), 0);
  EXPECT_EQ(strcat_s(narrow, "c"), ERANGE);
  EXPECT_EQ(strncpy_s(narrow, "xyz", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(narrow, "xy");
  EXPECT_EQ(_stricmp("Hello", "hELLO"), 0);
  EXPECT_LT(_strnicmp("abc", "ABD", 3), 0);
  EXPECT_EQ(_strnicmp("abc", "ABD", 2), 0);
}

// One call of wcstol and its expected outcome. If no number is found, consumed is 0: the end
// pointer goes back to the start of the text, even past blanks or a sign.
struct LongCase {
  const char16_t* text;
  int base;
  // Wider than the 32-bit result, so a wrong value cannot be hidden by narrowing the expected one.
  long long value;
  int consumed;  // characters up to the end pointer
  // Whether errno must be ERANGE. Overflow clamps the value but still consumes all the digits.
  bool range;
};

TEST(WideRuntime, WcstolFollowsTheStrtolRules) {
  // Base 0 takes the base from the prefix: 0x1F is 31, 017 is 15, and 019 stops before the 9,
  // giving 1 with two characters consumed. In "  \\t+42xyz" three blanks, the sign and two digits
  // make 6.
  const LongCase cases[] = {
      {u"2147483647", 10, INT_MAX, 10, false},
      {u"2147483648", 10, INT_MAX, 10, true},
      {u"-2147483648", 10, INT_MIN, 11, false},
      {u"-2147483649", 10, INT_MIN, 11, true},
      {u"99999999999999999999999", 10, INT_MAX, 23, true},
      {u"  \t+42xyz", 10, 42, 6, false},
      {u"-0", 10, 0, 2, false},
      {u"+0", 10, 0, 2, false},
      {u"", 10, 0, 0, false},
      {u"   ", 10, 0, 0, false},
      {u"-", 10, 0, 0, false},
      {u"x1", 10, 0, 0, false},
      {u"0x1F", 0, 31, 4, false},
      {u"0x1F", 16, 31, 4, false},
      {u"1F", 16, 31, 2, false},
      {u"0xG", 0, 0, 1, false},  // "0" is the number, 'x' is left
      {u"017", 0, 15, 3, false},
      {u"019", 0, 1, 2, false},
      {u"z", 36, 35, 1, false},
      {u"101", 2, 5, 3, false},
  };
  for (const LongCase& c : cases) {
    // A successful conversion leaves errno alone, so an ERANGE from the previous row would
    // otherwise be taken for this one's.
    errno = 0;
    char16_t* end = nullptr;
    LONG v = wcstol(c.text, &end, c.base);
    EXPECT_EQ(v, c.value) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(end - c.text, c.consumed) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(errno == ERANGE, c.range) << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(WideRuntime, UnsignedAnd64BitForms) {
  errno = 0;
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295u);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295u);
  EXPECT_EQ(errno, ERANGE);
  // Reset because the overflow above left ERANGE, and -1 must not raise it.
  errno = 0;
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295u);  // negated in the unsigned type, as strtoul does
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(_wcstoi64(u"-9223372036854775808", nullptr, 10), INT64_MIN);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(_wcstoi64(u"9223372036854775808", nullptr, 10), INT64_MAX);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(_wcstoui64(u"18446744073709551615", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(_wcstoui64(u"18446744073709551616", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(_wtoi(u" -12ab"), -12);
  EXPECT_EQ(_wtoi(u"abc"), 0);
  // The forms without an end pointer clamp as well, instead of wrapping around.
  EXPECT_EQ(_wtoi(u"99999999999"), INT_MAX);
  EXPECT_EQ(_wtol(u"-99999999999"), INT_MIN);
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(WideRuntime, CharacterClassesAndCase) {
  struct Case { char16_t lower, upper; } pairs[] = {
      {u'a', u'A'}, {u'z', u'Z'}, {u'\u00E9', u'\u00C9'}, {u'\u00FE', u'\u00DE'}, {u'\u00FF', u'\u0178'},
      {u'\u0101', u'\u0100'}, {u'\u013A', u'\u0139'}, {u'\u017E', u'\u017D'}, {u'\u0161', u'\u0160'},
      {u'\u03B1', u'\u0391'}, {u'\u03AC', u'\u0386'}, {u'\u03CE', u'\u038F'}, {u'\u0436', u'\u0416'},
      {u'\u0451', u'\u0401'}};
  for (const Case& c : pairs) {
    EXPECT_EQ(towupper(c.lower), c.upper) << int(c.lower);
    EXPECT_EQ(towlower(c.upper), c.lower) << int(c.upper);
    EXPECT_TRUE(iswalpha(c.lower) && iswalpha(c.upper)) << int(c.lower);
  }
  for (char16_t same : {u'\u00DF', u'\u00F7', u'\u00D7', u'1', u'_', u'\u4E2D', u'\u0138'}) {
    EXPECT_EQ(towupper(same), same) << int(same);
    EXPECT_EQ(towlower(same), same) << int(same);
  }
  EXPECT_EQ(towupper(u'\u03C2'), u'\u03A3');  // final sigma
  EXPECT_TRUE(iswalpha(u'\u4E2D'));
  EXPECT_TRUE(iswalpha(u'\uAC00'));
  EXPECT_FALSE(iswalpha(u'1'));
  EXPECT_FALSE(iswalpha(u'\u00D7'));
  EXPECT_TRUE(iswdigit(u'7'));
  EXPECT_FALSE(iswdigit(u'\u0663'));
  EXPECT_TRUE(iswalnum(u'7') && iswalnum(u'q'));
  EXPECT_FALSE(iswalnum(u'-'));
  for (char16_t space : {u' ', u'\t', u'\n', u'\r', u'\v', u'\f', u'\u00A0', u'\u3000'}) EXPECT_TRUE(iswspace(space));
  EXPECT_FALSE(iswspace(u'x'));
  EXPECT_TRUE(IsCharAlphaNumericW(u'\u00C4'));
  EXPECT_FALSE(IsCharAlphaNumericW(u'.'));

  // An array, not a pointer to a literal, because the text is converted in place and the same
  // pointer is returned.
  char16_t text[] = u"M\u00FCnchen-\u00E9";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"M\u00DCNCHEN-\u00C9");
  CharLowerW(text);
  EXPECT_EQ(std::u16string(text), u"m\u00FCnchen-\u00E9");
  // A "pointer" below 0x10000 carries one character.
  LPWSTR single = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(u'q')));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(single), static_cast<uintptr_t>(u'Q'));
}

}  // namespace
