// The reader of the drive database's list texts: its layouts, the closing ";" of every field, the limits of the
// list and of each field, numbers as _wtoi reads them, and the texts the definition dialogs show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PVComponents/DriveDbLists.h"
#include "kpl/kpltest.h"

namespace {

using drive_model::ListedRevision;
using drive_model::ListRefusal;

std::vector<std::pair<int, int>> Pairs(const std::vector<ListedRevision>& revisions) {
  std::vector<std::pair<int, int>> pairs;
  for (const ListedRevision& revision : revisions) pairs.emplace_back(revision.nMajor, revision.nMinor);
  return pairs;
}

std::vector<ListedRevision> Revisions(std::initializer_list<std::pair<int, int>> pairs) {
  std::vector<ListedRevision> revisions;
  for (const auto& [major, minor] : pairs) revisions.push_back({major, minor});
  return revisions;
}

TEST(DriveDbListReader, RevisionListsTakeOnlyClosedFields) {
  struct Case {
    std::u16string list;
    std::vector<std::pair<int, int>> expected;
  };
  const Case cases[] = {
      {u"1;2.1;2;3.4;", {{2, 1}, {3, 4}}},
      {u"1;2.1;2;3.4", {{2, 1}}},       // the last revision has no closing ";"
      {u"1;2.1;2;", {{2, 1}}},          // a number without its revision
      {u"", {}},
      {u"1;3.10;2;3.2;", {{3, 10}, {3, 2}}},  // list order, numbers not text
      {u"1;7;2;x.5;3;4.y;", {{7, 0}, {0, 5}, {4, 0}}},  // no "." reads minor 0; no digits reads 0
      {u"1; +4.-2;2;1.2.3;", {{4, -2}, {1, 2}}},       // _wtoi: blanks and a sign; split at the first "."
  };
  for (const Case& c : cases) {
    std::vector<ListedRevision> revisions = Revisions({{9, 9}});
    ListRefusal refusal;
    const bool read = drive_model::ReadRevisionList(c.list, revisions, refusal);
    EXPECT_TRUE(read) << kpl::Utf8FromUtf16(c.list);
    EXPECT_EQ(Pairs(revisions), c.expected) << kpl::Utf8FromUtf16(c.list);
  }
}

TEST(DriveDbListReader, CodeListsKeepTheirCodesInOrder) {
  std::vector<int> codes;
  ListRefusal refusal;
  ASSERT_TRUE(drive_model::ReadConfigCodeList(u"0;Base;1;Extended;7", codes, refusal));
  EXPECT_EQ(codes, (std::vector<int>{0, 1}));
  ASSERT_TRUE(drive_model::ReadConfigCodeList(u"5;", codes, refusal));  // a code without its description counts
  EXPECT_EQ(codes, (std::vector<int>{5}));
  ASSERT_TRUE(drive_model::ReadConfigCodeList(u"-1;Any;x;Text;", codes, refusal));
  EXPECT_EQ(codes, (std::vector<int>{-1, 0}));
  ASSERT_TRUE(drive_model::ReadRatingCodeList(u"11;12;-1;13", codes, refusal));
  EXPECT_EQ(codes, (std::vector<int>{11, 12, -1}));
  ASSERT_TRUE(drive_model::ReadRatingCodeList(u"99999999999;", codes, refusal));  // 11 characters, saturated
  EXPECT_EQ(codes, (std::vector<int>{2147483647}));
}

TEST(DriveDbListReader, AListOrAFieldOverItsLimitRefusesTheWholeList) {
  const std::u16string limitList = u"1;" + std::u16string(2046, u'0');  // 2048 characters, no closed field
  const std::u16string overList = limitList + u"0";
  struct Case {
    const char* what;
    int layout;  // 0 revisions, 1 configuration codes, 2 rating codes
    std::u16string list;
    ListRefusal::Kind kind;
    const char* field;
    int length;
  };
  const std::u16string text32(32, u'x');
  const Case cases[] = {
      {"2048 characters", 0, limitList, ListRefusal::kNone, "", 0},
      {"2048 characters", 1, limitList, ListRefusal::kNone, "", 0},
      {"2048 characters", 2, limitList, ListRefusal::kNone, "", 0},
      {"2049 characters", 0, overList, ListRefusal::kListTooLong, "", 2049},
      {"2049 characters", 1, overList, ListRefusal::kListTooLong, "", 2049},
      {"2049 characters", 2, overList, ListRefusal::kListTooLong, "", 2049},
      {"entry number of 7", 0, u"1;2.1;1234567;3.4;", ListRefusal::kFieldTooLong, "entry number", 7},
      {"revision text of 33", 0, u"1;2.1;2;" + text32 + u"x;", ListRefusal::kFieldTooLong, "revision text", 33},
      {"major of 7", 0, u"1;1234567.1;", ListRefusal::kFieldTooLong, "major revision", 7},
      {"minor of 7", 0, u"1;1.1234567;", ListRefusal::kFieldTooLong, "minor revision", 7},
      {"major and minor of 6", 0, u"123456;123456.123456;", ListRefusal::kNone, "", 0},
      {"code of 7", 1, u"0;Base;1234567;Big;", ListRefusal::kFieldTooLong, "configuration code", 7},
      {"description of 33", 1, u"0;" + text32 + u"x;", ListRefusal::kFieldTooLong, "configuration description", 33},
      {"description of 32", 1, u"-12345;" + text32 + u";", ListRefusal::kNone, "", 0},
      {"rating code of 16", 2, u"11;1234567890123456;", ListRefusal::kFieldTooLong, "rating code", 16},
      {"rating code of 15", 2, u"123456789012345;", ListRefusal::kNone, "", 0},
      {"unclosed text of any length", 2, u"11;" + std::u16string(100, u'1'), ListRefusal::kNone, "", 0},
  };
  for (const Case& c : cases) {
    ListRefusal refusal;
    std::vector<ListedRevision> revisions = Revisions({{9, 9}});
    std::vector<int> codes = {9};
    const bool read = c.layout == 0   ? drive_model::ReadRevisionList(c.list, revisions, refusal)
                      : c.layout == 1 ? drive_model::ReadConfigCodeList(c.list, codes, refusal)
                                      : drive_model::ReadRatingCodeList(c.list, codes, refusal);
    EXPECT_EQ(read, c.kind == ListRefusal::kNone) << c.what << " " << c.layout;
    EXPECT_EQ(refusal.kind, c.kind) << c.what;
    if (c.kind == ListRefusal::kNone) continue;
    EXPECT_EQ(refusal.nLength, c.length) << c.what;
    EXPECT_STREQ(refusal.pszField, c.field) << c.what;
    // Nothing of a refused list is handed out, not even the entries before the long field.
    EXPECT_TRUE(c.layout == 0 ? revisions.empty() : codes.empty()) << c.what;
  }
}

TEST(DriveDbListReader, EntriesKeepTheListedTextsAndDescriptions) {
  std::vector<drive_model::ListedRevisionEntry> revisions;
  ListRefusal refusal;
  ASSERT_TRUE(drive_model::ReadRevisionEntries(u"11;7.1;x2;7.0;3;8;4;9.2", revisions, refusal));
  ASSERT_EQ(revisions.size(), 3u);
  EXPECT_EQ(revisions[0].text, u"7.1");
  // The entry numbers, read and as listed, for callers that find a revision by its entry.
  EXPECT_EQ(revisions[0].nEntry, 11);
  EXPECT_EQ(revisions[1].nEntry, 0);
  EXPECT_EQ(revisions[1].entryText, u"x2");
  EXPECT_EQ(revisions[2].nEntry, 3);
  EXPECT_EQ(revisions[1].text, u"7.0");
  EXPECT_EQ(revisions[2].text, u"8");
  EXPECT_EQ(revisions[2].revision.nMajor, 8);
  EXPECT_EQ(revisions[2].revision.nMinor, 0);

  // Fields that are no plain numbers still make entries, read as _wtoi reads them; a revision without "." is
  // its major revision.
  ASSERT_TRUE(drive_model::ReadRevisionEntries(u"7;3.1;8;3.02;bad;1.1;9;4;10;5.x;11;6.4;", revisions, refusal));
  ASSERT_EQ(revisions.size(), 6u);
  EXPECT_EQ(revisions[1].text, u"3.02");
  EXPECT_EQ(revisions[1].revision.nMinor, 2);
  EXPECT_EQ(revisions[2].nEntry, 0);
  EXPECT_EQ(revisions[2].revision.nMajor, 1);
  EXPECT_EQ(revisions[3].revision.nMajor, 4);
  EXPECT_EQ(revisions[3].revision.nMinor, 0);
  EXPECT_EQ(revisions[4].revision.nMinor, 0);
  EXPECT_EQ(revisions[5].nEntry, 11);

  std::vector<drive_model::ListedConfigCode> codes;
  ASSERT_TRUE(drive_model::ReadConfigCodeEntries(u"0;Base;12;Extended;7;", codes, refusal));
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0].nCode, 0);
  EXPECT_EQ(codes[0].description, u"Base");
  EXPECT_EQ(codes[1].nCode, 12);
  EXPECT_EQ(codes[1].description, u"Extended");
  EXPECT_EQ(codes[2].nCode, 7);
  EXPECT_EQ(codes[2].description, u"") << "the list ends before the description";
  // The code's field as listed, for callers that read codes strictly.
  ASSERT_TRUE(drive_model::ReadConfigCodeEntries(u"x7;Letter;", codes, refusal));
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].nCode, 0);
  EXPECT_EQ(codes[0].codeText, u"x7");

  // A refused list hands out nothing, as the numbers-only readers do.
  codes = {{1, u"x", u"1"}};
  EXPECT_FALSE(drive_model::ReadConfigCodeEntries(u"0;Base;1;" + std::u16string(33, u'x') + u";", codes, refusal));
  EXPECT_TRUE(codes.empty());
  revisions = {{u"x", {1, 1}, 1, u"1"}};
  EXPECT_FALSE(drive_model::ReadRevisionEntries(std::u16string(2049, u'1'), revisions, refusal));
  EXPECT_TRUE(revisions.empty());
}

}  // namespace
