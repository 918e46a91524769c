// The datalink list texts of the drive database and the order of the parameter choices.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "families/DatalinkListText.h"

namespace {

using std_drive::CaseBlindLess;
using std_drive::ReadDatalinkListText;

TEST(DatalinkListText, KeepsTwoNumbersAndCountsTheRest) {
  struct Case {
    std::u16string text;
    int first, second, read, ignored;
  };
  // Each comma ends a number, and a last number needs none. An entry without leading digits counts
  // as 0, so "," reads one number and "x1,2y," gives 0 and 2. Values beyond the int range stop at
  // its limits.
  const Case cases[] = {
      {u"12,34,", 12, 34, 2, 0},     {u"12,34", 12, 34, 2, 0},   {u"7,", 7, 0, 1, 0},
      {u"", 0, 0, 0, 0},             {u",", 0, 0, 1, 0},         {u"5,6,7,8,", 5, 6, 2, 2},
      {u"x1,2y,", 0, 2, 2, 0},       {u"-3,+4,", -3, 4, 2, 0},   {u" 9,\t10,", 9, 10, 2, 0},
      {u"99999999999,1,", 2147483647, 1, 2, 0}, {u"-99999999999,1,", -2147483647 - 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const std_drive::DatalinkListWords words = ReadDatalinkListText(c.text);
    EXPECT_EQ(words.words[0], c.first);
    EXPECT_EQ(words.words[1], c.second);
    EXPECT_EQ(words.numbersRead, c.read);
    EXPECT_EQ(words.numbersIgnored, c.ignored);
  }
  // The formatter ends each number with a comma, the last one included.
  EXPECT_EQ(std_drive::FormatDatalinkListText(20, 0), u"20,0,");
  EXPECT_EQ(std_drive::FormatDatalinkListText(-1, 65535), u"-1,65535,");
}

TEST(DatalinkListText, StaticAssemblyListsKeepTwentyOneWordsAndCountTheRest) {
  struct Case {
    std::u16string text;
    int read, ignored, last;
  };
  std::u16string full, longer;
  for (int i = 1; i <= 21; ++i) full += u"1,";
  longer = full + u"7,8,";
  // The last column is word 20, the final one of the list. It stays 0 for short lists and is 1
  // once all 21 are filled, while the 7 and 8 of the longer text are only counted.
  const Case cases[] = {{u"", 0, 0, 0}, {u"4,5,", 2, 0, 0}, {full, 21, 0, 1}, {longer, 21, 2, 1}, {u"x,,", 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const std_drive::StaticAssemblyListWords words = std_drive::ReadStaticAssemblyListText(c.text);
    EXPECT_EQ(words.numbersRead, c.read);
    EXPECT_EQ(words.numbersIgnored, c.ignored);
    EXPECT_EQ(words.words[20], c.last);
  }
  std::array<int, std_drive::kStaticAssemblyWords> links{};
  links[0] = 155;
  // Setting the first and last words alone shows that the zeros between them are written out and
  // read back in place.
  links[20] = -2;
  EXPECT_EQ(std_drive::FormatStaticAssemblyListText(links), u"155,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-2,");
  EXPECT_EQ(std_drive::ReadStaticAssemblyListText(std_drive::FormatStaticAssemblyListText(links)).words, links);
}

// The order of choice texts agrees with the C library's case-blind comparison for ASCII tag names.
TEST(DatalinkChoiceOrder, AgreesWithStrcasecmpForAsciiNames) {
  // A fixed seed makes the same names come up in each run, so a failure can be repeated.
  std::mt19937 random(20261213);
  // The underscore lies between the upper-case and lower-case letters in ASCII, so folding to
  // upper case would order it differently from strcasecmp, which compares in lower case.
  const std::string alphabet = "AaBbZz_09 -Mm";
  std::vector<std::string> names = {"Parameter2 - 2", "parameter10 - 10", "PARAMETER2 - 2x", "", "_a", "Z", "a"};
  for (int i = 0; i < 300; ++i) {
    std::string name;
    // Lengths run from 0 to 7, so empty and repeated names can occur; for equal names the order
    // must answer false both ways.
    const size_t length = random() % 8;
    for (size_t j = 0; j < length; ++j) name += alphabet[random() % alphabet.size()];
    names.push_back(name);
  }
  const CaseBlindLess less;
  for (const std::string& left : names) {
    for (const std::string& right : names) {
      const std::u16string l(left.begin(), left.end()), r(right.begin(), right.end());
      const int reference = strcasecmp(left.c_str(), right.c_str());
      // Only the sign of strcasecmp has a meaning, so it is reduced to "less than" before
      // comparing.
      EXPECT_EQ(less(l, r), reference < 0) << left << " / " << right;
    }
  }
}

// The sixteen-link lists: seventeen numbers fill sixteen links and the last is counted as ignored.
TEST(DatalinkListNumbersTest, ALongListFillsTheCapacityAndCountsTheRest) {
  int numbers[16] = {};
  int ignored = -1;
  EXPECT_EQ(std_drive::ReadDatalinkListNumbers(u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,", numbers, 16, &ignored), 16);
  EXPECT_EQ(ignored, 1);
  EXPECT_EQ(numbers[15], 16);
  EXPECT_EQ(std_drive::ReadDatalinkListNumbers(u"", numbers, 16, &ignored), 0);
  EXPECT_EQ(ignored, 0);
  // The count of ignored numbers is optional and may be null. "7x,," reads as 7 followed by an
  // empty entry, which is stored as 0.
  EXPECT_EQ(std_drive::ReadDatalinkListNumbers(u"7x,,", numbers, 16, nullptr), 2);
  EXPECT_EQ(numbers[0], 7);
  EXPECT_EQ(numbers[1], 0);
}

}  // namespace
