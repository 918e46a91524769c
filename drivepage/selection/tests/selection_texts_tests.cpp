// The texts the selection dialogs read: list items kept and skipped, the list limits, revisions split, the
// library file name's version and the typed password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeripheralSelectionTexts.h"

namespace {

using peripheral_selection::ListedItem;
using peripheral_selection::ListReadResult;

// A list is number and text in turn, each closed by a semicolon, and a pair counts only once its
// text is closed. In "x1;Bad;7;Good;" the pair x1 is skipped and reading goes on with 7. Signs and
// leading blanks make a number unreadable, hence three skips in the third list with pairs.
TEST(SelectionTexts, ConfigCodeItemsKeepReadableCodesOnly) {
  struct Case {
    const char16_t* list;
    std::vector<std::pair<int, std::u16string>> items;
    // Counts closed pairs with an unreadable number; an unfinished tail such as "9;" or "tail" is
    // neither an item nor a skip.
    int skipped;
  } cases[] = {
      {u"", {}, 0},
      {u"3;Adapter;33;Converter;", {{3, u"Adapter"}, {33, u"Converter"}}, 0},
      {u"x1;Bad;7;Good;", {{7, u"Good"}}, 1},
      {u"-5;Negative;+5;Signed; 5;Blank;", {}, 3},
      {u"9;Open text", {}, 0},          // the text never closes: no item
      {u"9;", {}, 0},
      {u"12;Twelve;tail", {{12, u"Twelve"}}, 0},
      {u"999999;Six digits;", {{999999, u"Six digits"}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<ListedItem> items;
    const ListReadResult result = peripheral_selection::ReadConfigCodeItems(c.list, items);
    EXPECT_TRUE(result.bAccepted);
    // A failure shows the list's length in characters; two lists share the length 14, so there the
    // counts must tell them apart.
    EXPECT_EQ(result.nSkipped, c.skipped) << std::string(c.list, c.list + std::char_traits<char16_t>::length(c.list)).size();
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the same i.
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].nNumber, c.items[i].first);
      EXPECT_EQ(items[i].text, c.items[i].second);
    }
  }
}

TEST(SelectionTexts, RevisionItemsKeepTwoNumbersAroundOneDot) {
  std::vector<ListedItem> items;
  // Kept are 1.1, 2.10 and 10.20. The five skipped pairs are 3 (no dot), a.1 (a letter), 1.2.3
  // (two dots), .5 (no major number) and 4.4, whose own number is x.
  const ListReadResult result =
      peripheral_selection::ReadRevisionItems(u"1;1.1;2;2.10;3;3;4;a.1;5;1.2.3;6;.5;x;4.4;8;10.20;", items);
  ASSERT_TRUE(result.bAccepted);
  EXPECT_EQ(result.nSkipped, 5);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, u"1.1");
  EXPECT_EQ(items[1].nNumber, 2);
  // The text stays as written, so 2.10 does not shrink to 2.1.
  EXPECT_EQ(items[1].text, u"2.10");
  EXPECT_EQ(items[2].nNumber, 8);
}

// A number field may have 6 characters and a text 32. One field too long refuses the whole list,
// unlike an unreadable number, which costs only its own pair.
TEST(SelectionTexts, ListsAtTheLimitsAreReadAndBeyondThemRefused) {
  const std::u16string longestText(32, u'T');
  std::vector<ListedItem> items;
  EXPECT_TRUE(peripheral_selection::ReadConfigCodeItems(u"123456;" + longestText + u";", items).bAccepted);
  EXPECT_EQ(items.size(), 1u);
  ListReadResult result = peripheral_selection::ReadConfigCodeItems(u"1234567;Code;", items);
  EXPECT_FALSE(result.bAccepted);
  EXPECT_EQ(result.refusal.kind, drive_model::ListRefusal::kFieldTooLong);
  // The vector still held the item of the accepted read above, so a refused read has to empty it.
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(peripheral_selection::ReadConfigCodeItems(u"1;" + longestText + u"T;", items).bAccepted);
  // 2048 characters in all are read, 2049 refused.
  std::u16string list;
  while (list.size() < 2048) list += u"1;" + std::u16string(29, u'D') + u";";  // 32 characters an item
  // 64 items of 2 + 29 + 1 characters make exactly 2048; the loop would overshoot if an item's
  // length did not divide the limit.
  ASSERT_EQ(list.size(), 2048u);
  EXPECT_TRUE(peripheral_selection::ReadConfigCodeItems(list, items).bAccepted);
  // The added semicolon closes only an empty field, so no field is too long and the total length
  // alone causes the refusal.
  result = peripheral_selection::ReadConfigCodeItems(list + u";", items);
  EXPECT_FALSE(result.bAccepted);
  EXPECT_EQ(result.refusal.kind, drive_model::ListRefusal::kListTooLong);
  EXPECT_EQ(result.refusal.nLength, 2049);
}

// Both numbers need digits, with one dot between them and nothing around them. A leading zero is
// decimal: 034 gives 34, not the octal 28. The seven digits of 1234567 are too many.
TEST(SelectionTexts, RevisionTextsSplitStrictly) {
  struct Case {
    const char16_t* text;
    bool ok;
    int major, minor;
  } cases[] = {{u"1.1", true, 1, 1},    {u"12.034", true, 12, 34}, {u"1", false, 0, 0},   {u"1.", false, 0, 0},
               {u".1", false, 0, 0},    {u"1.2.3", false, 0, 0},   {u" 1.2", false, 0, 0}, {u"1234567.1", false, 0, 0},
               {u"-1.2", false, 0, 0},  {u"", false, 0, 0}};
  for (const Case& c : cases) {
    // No valid text yields -7, so the value shows below whether a refused text left the major
    // number untouched.
    peripheral_selection::RevisionNumbers revision{-7, -7};
    EXPECT_EQ(peripheral_selection::SplitRevisionText(c.text, revision), c.ok);
    if (c.ok) {
      EXPECT_EQ(revision.nMajor, c.major);
      EXPECT_EQ(revision.nMinor, c.minor);
    } else {
      EXPECT_EQ(revision.nMajor, -7);
    }
  }
}

// The name is what follows the last backslash: the whole text when there is none, and empty when
// the path ends in one.
TEST(SelectionTexts, LibraryFileNameOfAPath) {
  EXPECT_EQ(peripheral_selection::FileNameOfPath(u"C:\\Windows\\System32\\msxml4.dll"), CString(u"msxml4.dll"));
  EXPECT_EQ(peripheral_selection::FileNameOfPath(u"msxml6.dll"), CString(u"msxml6.dll"));
  EXPECT_EQ(peripheral_selection::FileNameOfPath(u"C:\\dir\\"), CString(u""));
}

// An empty entry is accepted as 0. A leading blank is allowed here, unlike in the list numbers,
// but signs and trailing letters are not. 4294967295 is the largest 32-bit value, and one more is
// refused rather than wrapped to 0.
TEST(SelectionTexts, TypedPasswords) {
  struct Case {
    const char16_t* text;
    bool ok;
    ULONG value;
  } cases[] = {{u"", true, 0},          {u"12", true, 12},           {u"12abc", false, 0},
               {u"4294967296", false, 0}, {u"4294967295", true, 4294967295u}, {u" 7", true, 7},
               {u"-1", false, 0},       {u"+7", false, 0},           {u"0", true, 0}};
  for (const Case& c : cases) {
    // No case expects 99, so finding it afterwards proves that a refused entry did not write the
    // output.
    ULONG value = 99;
    EXPECT_EQ(peripheral_selection::ReadSafetyPassword(CString(c.text), value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 99u);
  }
}

}  // namespace

namespace {

// 0x300000 contains the bit 0x100000 yet does not offer 0 and 15 without the family flag, so the
// option bits count in combination, not singly. The flag widens the offer for 0x300000 and changes
// nothing for 0x400000.
TEST(SelectionTexts, DeviceTypesOfferedPerOption) {
  struct Case {
    int options;
    bool family255;
    std::vector<int> offered;  // of the codes 0, 15, 16, 33, 127, 128, 200
  } cases[] = {
      {0, false, {0, 15, 16, 33, 127, 128, 200}},
      {0x100000, false, {0, 15}},
      {0x300000, false, {16, 127}},
      {0x300000, true, {0, 15, 16, 33, 127}},
      {0x400000, false, {128, 200}},
      {0x400000, true, {128, 200}},
  };
  for (const Case& c : cases) {
    std::vector<int> offered;
    for (int code : {0, 15, 16, 33, 127, 128, 200})
      if (peripheral_selection::OffersDeviceType(c.options, c.family255, code)) offered.push_back(code);
    // Vectors compare in order, so the expected codes must stand in the order of the loop above.
    EXPECT_EQ(offered, c.offered) << c.options << " " << c.family255;
  }
}

}  // namespace
