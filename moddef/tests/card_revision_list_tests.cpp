// The safety card's revision list: every second field is a revision "major.minor"; too long or malformed fields
// are skipped, revisions beyond the capacity counted.
#include <gtest/gtest.h>

#include "families/CardRevisionList.h"

namespace {

using Revisions = std::vector<std::pair<int, int>>;

TEST(CardRevisionListTest, EverySecondFieldIsARevision) {
  struct Case {
    const char16_t* text;
    Revisions revisions;
    int skipped;
  };
  const Case cases[] = {
      {u"x;1.1;y;1.2;z;2.1;", {{1, 1}, {1, 2}, {2, 1}}, 0},
      {u"x;1.1;y;1.2", {{1, 1}}, 0},  // a last field without its ";" is no field: the list was cut
      {u"x;1234.56;y;3.4;", {{3, 4}}, 1},      // longer than six characters
      {u"x;1a.1;y;.2;z;3.;w;4;", {}, 4},
      {u"", {}, 0},
      {u";;;;", {}, 2},
  };
  for (const Case& c : cases) {
    const safety_card::CardRevisions read = safety_card::ReadCardRevisionList(c.text, 50, 6);
    std::u16string_view text(c.text);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(read.revisions, c.revisions);
    EXPECT_EQ(read.skippedFields, c.skipped);
    EXPECT_EQ(read.ignoredRevisions, 0);
    EXPECT_FALSE(read.bRefused);
  }
}

TEST(CardRevisionListTest, AListTheSharedReaderRefusesIsNotReadAtAll) {
  std::u16string longList;
  while (longList.size() <= 2048) longList += u"x;1.1;";
  for (const std::u16string& text : {longList, std::u16string(u"x;1.1;y;") + std::u16string(40, u'1') + u";"}) {
    const safety_card::CardRevisions read = safety_card::ReadCardRevisionList(text, 50, 6);
    EXPECT_TRUE(read.bRefused);
    EXPECT_TRUE(read.revisions.empty());
  }
}

TEST(CardRevisionListTest, RevisionsBeyondTheCapacityAreCounted) {
  std::u16string text;
  for (int i = 1; i <= 52; ++i) text += u"x;1." + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u";";
  const safety_card::CardRevisions read = safety_card::ReadCardRevisionList(text, 50, 6);
  EXPECT_EQ(read.revisions.size(), 50u);
  EXPECT_EQ(read.ignoredRevisions, 2);
}

}  // namespace
