/*
 * Pins down the behaviour of CString and CStringA: construction, slicing, searching, editing,
 * comparing, direct buffer access, tokenizing and formatting. Many checks concern the edges, where
 * positions outside the text are clipped, ignored or answered with -1 and nothing fails. Several
 * tests change one string step by step, so a line there depends on the result of those before it.
 */
#include <gtest/gtest.h>

#include "kpl/kpltest.h"
#include "kpl/afx.h"

namespace {

std::u16string U(const CString& s) { return std::u16string(s.View()); }

TEST(CString, ConstructionAndConversions) {
  EXPECT_TRUE(CString().IsEmpty());
  EXPECT_TRUE(CString(static_cast<LPCWSTR>(nullptr)).IsEmpty());
  EXPECT_EQ(CString(u"abcdef", 3), u"abc");
  EXPECT_EQ(CString(u'x', 3), u"xxx");
  EXPECT_EQ(CString("caf\xE9 \x80"), u"caf\u00E9 \u20AC");  // narrow text is CP_ACP (1252)
  CStringA narrow(CString(u"\u00FC\u4E2D"));
  EXPECT_EQ(narrow, "\xFC?");
  LPCWSTR raw = CString(u"p");  // implicit conversion
  EXPECT_NE(raw, nullptr);

  // A CString carries any code units: embedded zeros, lone surrogates.
  const char16_t units[] = {u'a', 0, 0xD800, u'b'};
  // The length is passed because the zero at index 1 would otherwise end the text.
  CString bytes(units, 4);
  ASSERT_EQ(bytes.GetLength(), 4);
  EXPECT_EQ(bytes.GetAt(2), 0xD800);
  CString copy = bytes;
  copy += u"!";
  EXPECT_EQ(copy.GetLength(), 5);
  // Mid(1, 2) holds the zero and the lone surrogate, which is therefore at index 1 of the piece.
  EXPECT_EQ(copy.Mid(1, 2).GetAt(1), 0xD800);
}

TEST(CString, PiecesClipOutOfRange) {
  CString s = u"Hello";
  // A negative start is moved to 0 without shortening the count, so Mid(-3, 2) is "He". A negative
  // count gives an empty piece.
  struct Row { CString actual; const char16_t* expected; } rows[] = {
      {s.Left(2), u"He"}, {s.Left(-1), u""}, {s.Left(99), u"Hello"},
      {s.Right(3), u"llo"}, {s.Right(-2), u""}, {s.Right(10), u"Hello"},
      {s.Mid(1), u"ello"}, {s.Mid(1, 3), u"ell"}, {s.Mid(-3, 2), u"He"}, {s.Mid(4, 10), u"o"},
      {s.Mid(5), u""}, {s.Mid(99), u""}, {s.Mid(2, -1), u""},
      {s.SpanIncluding(u"eHl"), u"Hell"}, {s.SpanExcluding(u"lo"), u"He"}, {s.SpanIncluding(u"x"), u""},
  };
  for (const Row& r : rows) EXPECT_EQ(U(r.actual), r.expected);
  EXPECT_EQ(s.GetAt(-1), 0);
  EXPECT_EQ(s.GetAt(5), 0);
  EXPECT_EQ(s[1], u'e');
  s.SetAt(0, u'J');
  s.SetAt(9, u'!');  // out of range: ignored
  EXPECT_EQ(s, u"Jello");
}

TEST(CString, Searching) {
  CString s = u"a.b.c";
  EXPECT_EQ(s.Find(u'.'), 1);
  // The third argument-free form starts at 0; with a start index the result still counts from the
  // beginning of the text.
  EXPECT_EQ(s.Find(u'.', 2), 3);
  EXPECT_EQ(s.Find(u'.', 4), -1);
  EXPECT_EQ(s.Find(u'a', 5), -1);   // from beyond the end
  EXPECT_EQ(s.Find(u'a', -1), -1);
  EXPECT_EQ(s.Find(u"b.c"), 2);
  EXPECT_EQ(s.Find(u"b", 3), -1);
  // An empty pattern is found where the search starts, up to and including the end at 5.
  EXPECT_EQ(s.Find(u"", 5), 5);
  EXPECT_EQ(s.Find(u"", 6), -1);
  EXPECT_EQ(s.ReverseFind(u'.'), 3);
  EXPECT_EQ(s.ReverseFind(u'x'), -1);
  // The earliest position in the text wins, not the order of the set: b at 2 comes before c at 4.
  EXPECT_EQ(s.FindOneOf(u"cb"), 2);
  EXPECT_EQ(s.FindOneOf(u"xyz"), -1);
}

TEST(CString, Changing) {
  CString s = u"one two one";
  EXPECT_EQ(s.Replace(u"one", u"1"), 2);
  EXPECT_EQ(s, u"1 two 1");
  EXPECT_EQ(s.Replace(u"", u"x"), 0);      // an empty pattern replaces nothing
  EXPECT_EQ(s.Replace(u" ", u""), 2);      // replacing by nothing removes
  EXPECT_EQ(s, u"1two1");
  EXPECT_EQ(s.Replace(u"1", nullptr), 2);
  EXPECT_EQ(s, u"two");
  EXPECT_EQ(s.Replace(u'o', u'0'), 1);
  EXPECT_EQ(s.Replace(u"tw", u"twtw"), 1);  // the replacement is not searched again
  EXPECT_EQ(s, u"twtw0");
  EXPECT_EQ(s.Remove(u't'), 2);
  EXPECT_EQ(s, u"ww0");
  // Insert and Delete return the new length. Positions are clipped, so -5 inserts in front and 99
  // at the end, and a Delete that starts past the end changes nothing.
  EXPECT_EQ(s.Insert(1, u'-'), 4);
  EXPECT_EQ(s.Insert(-5, u"<"), 5);
  EXPECT_EQ(s.Insert(99, u">"), 6);
  EXPECT_EQ(s, u"<w-w0>");
  EXPECT_EQ(s.Delete(1, 2), 4);
  EXPECT_EQ(s.Delete(3, 99), 3);
  EXPECT_EQ(s.Delete(7), 3);
  EXPECT_EQ(s, u"<w0");

  CString t = u"  \t x y \r\n";
  // Trimming works on a copy, so t keeps its blanks for the next lines.
  EXPECT_EQ(CString(t).TrimLeft(), u"x y \r\n");
  EXPECT_EQ(CString(t).TrimRight(), u"  \t x y");
  EXPECT_EQ(CString(t).Trim(), u"x y");
  EXPECT_EQ(CString(u"xxaxx").Trim(u'x'), u"a");
  // The argument is a set of characters, not a sequence; the "=-" between a and b stays because
  // only the ends are trimmed.
  EXPECT_EQ(CString(u"-=a=-b=-").Trim(u"=-"), u"a=-b");
  EXPECT_EQ(CString(u"-=a").TrimLeft(u"=-"), u"a");
  EXPECT_EQ(CString(u"abc").Trim(u""), u"abc");
  EXPECT_EQ(CString(u"  ").Trim(), u"");

  // The sharp s has no single capital letter and stays as it is, so the length does not change.
  EXPECT_EQ(CString(u"Stra\u00DFe \u00E9").MakeUpper(), u"STRA\u00DFE \u00C9");
  EXPECT_EQ(CString(u"\u00C4BC").MakeLower(), u"\u00E4bc");
  EXPECT_EQ(CString(u"abc").MakeReverse(), u"cba");
  EXPECT_EQ(CStringA("caf\xE9 \x9A").MakeUpper(), "CAF\xC9 \x8A");  // 1252 letters too
}

TEST(CString, Comparisons) {
  CString a = u"apple";
  EXPECT_EQ(a.Compare(u"apple"), 0);
  EXPECT_LT(a.Compare(u"apples"), 0);
  EXPECT_GT(a.Compare(u"Apple"), 0);  // code unit order
  EXPECT_EQ(a.CompareNoCase(u"APPLE"), 0);
  EXPECT_LT(a.CompareNoCase(u"Banana"), 0);
  // Compare would put "apple" after "Banana", since 'a' is 0x61 and 'B' is 0x42.
  EXPECT_LT(a.Collate(u"Banana"), 0);  // locale order: letters before case
  EXPECT_LT(a.Collate(u"Apple"), 0);   // equal but for case: lower case first
  EXPECT_EQ(a.CollateNoCase(u"APPLE"), 0);
  EXPECT_TRUE(a == u"apple");
  EXPECT_TRUE(u"apple" == a);
  EXPECT_TRUE(a != CString(u"pear"));
  EXPECT_TRUE(a < CString(u"b"));
  EXPECT_TRUE(CString(u"b") > a);
  EXPECT_EQ(CString(u"x") + u"y" + u'z' + CString(u"!"), u"xyz!");
  EXPECT_EQ(u"<" + CString(u"m") + u">", u"<m>");
  CString grow = u"a";
  grow += "b";  // narrow, converted
  grow += u'c';
  EXPECT_EQ(grow, u"abc");
}

TEST(CString, Buffers) {
  CString s = u"abc";
  LPWSTR p = s.GetBuffer(10);
  // GetBuffer(10) leaves room for 10 characters and the terminator, hence the size 11.
  wcscpy_s(p, 11, u"0123456789");
  s.ReleaseBuffer();
  EXPECT_EQ(s, u"0123456789");
  // The pointer is fetched again after each release, as the old one is no longer valid for
  // writing.
  p = s.GetBuffer();
  p[4] = 0;
  s.ReleaseBuffer();  // up to the terminator
  EXPECT_EQ(s, u"0123");
  p = s.GetBufferSetLength(6);
  p[4] = u'x';
  p[5] = u'y';
  // An explicit length replaces the search for a terminator: 5 keeps the x and drops the y.
  s.ReleaseBuffer(5);
  EXPECT_EQ(s, u"0123x");
  // Asking for less than the current length does not shorten the text.
  s.GetBuffer(2);
  s.ReleaseBuffer(99);  // never longer than the buffer
  EXPECT_EQ(s, u"0123x");
}

TEST(CString, Tokenize) {
  struct Row { const char16_t* text; const char16_t* delimiters; std::vector<std::u16string> tokens; } rows[] = {
      {u"a,b;;c", u",;", {u"a", u"b", u"c"}},
      {u",,lead,trail,,", u",", {u"lead", u"trail"}},
      {u"", u",", {}},
      {u",,,", u",", {}},
      {u"whole text", u"", {u"whole text"}},  // no delimiters: the rest is one token, then the end
  };
  for (const Row& r : rows) {
    CString s = r.text;
    std::vector<std::u16string> tokens;
    int pos = 0;
    // The end is known by pos being -1, not by an empty token. After the last token pos is still
    // valid, so that token is stored, and only the next call sets -1. Runs of delimiters are
    // skipped, so "a,b;;c" gives three tokens.
    for (CString token = s.Tokenize(r.delimiters, pos); pos != -1; token = s.Tokenize(r.delimiters, pos))
      tokens.push_back(U(token));
    EXPECT_EQ(tokens, r.tokens) << std::string(r.text, r.text + wcslen(r.text));
  }
  int beyond = 50;
  EXPECT_TRUE(CString(u"abc").Tokenize(u",", beyond).IsEmpty());
  EXPECT_EQ(beyond, -1);
  int negative = -2;
  EXPECT_TRUE(CString(u"abc").Tokenize(u",", negative).IsEmpty());
  EXPECT_EQ(negative, -1);
}

TEST(CString, FormattingMayUseTheTextItself) {
  CString s = u"ab";
  // The string is both target and argument, so its old text must stay readable until the result is
  // complete.
  s.AppendFormat(u"[%s]", s);
  EXPECT_EQ(s, u"ab[ab]");
  s.Format(u"%s%s", s, s);
  EXPECT_EQ(s, u"ab[ab]ab[ab]");
  CString format = u"<%s>";
  format.AppendFormat(format, u"x");
  EXPECT_EQ(format, u"<%s><x>");
}

TEST(CString, FormatMessageInsertsAreChecked) {
  kpl::test::clearJournal();
  CString s;
  // Inserts are chosen by number, so the second argument comes first. The part between exclamation
  // marks is a printf format: 04d turns 7 into 0007.
  s.FormatMessage(u"%2 then %1!04d!%n%% done", 7, u"first");
  EXPECT_EQ(s, u"first then 0007\r\n% done");
  s.FormatMessage(CString(u"%1 and %3"), 5, u"x");
  EXPECT_EQ(s, u"%? and %?");  // %1 wants a text; there is no third argument
  int formatEntries = 0;
  for (const auto& e : kpl::test::journal()) formatEntries += e.category == "format";
  // Both problems of the second call share one entry, and the first call adds none.
  EXPECT_EQ(formatEntries, 1);
  CStringA a;
  a.FormatMessage("%1-%2!X!", "n", 255);
  EXPECT_EQ(a, "n-FF");
}

}  // namespace
