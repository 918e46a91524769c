// The reader of the drive database's list texts and what the model chooses from a list: its layouts, the
// closing ";" of every field, the limits of the list and of each field, numbers as _wtoi reads them; the
// default codes, the default revision under a ceiling, and the major and minor revision choices, where the
// order of the list matters (the stand-in server always lists revisions in ascending order).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kpl/kpltest.h"
#include "model/DriveDbLists.h"
#include "model/ListChoices.h"

namespace {

using drive_model::ListedRevision;
using drive_model::ListRefusal;

// The length goes along with the pointer, so the comparison covers the whole CString and not just
// the text up to a first null character.
std::string Utf8(const CString& text) { return kpl::Utf8FromUtf16(std::u16string_view(text.GetString(), text.GetLength())); }

// Turns the entries into std::pair, which brings the equality and the printing EXPECT_EQ needs;
// order and duplicates are kept, so a comparison also checks the list order.
std::vector<std::pair<int, int>> Pairs(const std::vector<ListedRevision>& revisions) {
  std::vector<std::pair<int, int>> pairs;
  for (const ListedRevision& revision : revisions) pairs.emplace_back(revision.nMajor, revision.nMinor);
  return pairs;
}

// Builds a list exactly in the order written, without sorting or removing duplicates. The choice
// tests depend on that, since they feed orders such as 19.5, 20.1, 19.7.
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
  // Fields come in twos, an entry number and then a "major.minor" text, and only the second is
  // handed out: "1;2.1;2;3.4;" splits into 1, 2.1, 2 and 3.4 and gives 2.1 and 3.4.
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
    // The 9.9 put in beforehand must be gone afterwards, even for the empty list, so the reader
    // has to replace the vector's contents and not append to them.
    std::vector<ListedRevision> revisions = Revisions({{9, 9}});
    ListRefusal refusal;
    const bool read = drive_model::ReadRevisionList(c.list, revisions, refusal);
    // Each row reads successfully: an unclosed or incomplete tail is dropped without a refusal,
    // and so is text without digits, which reads as 0.
    EXPECT_TRUE(read) << kpl::Utf8FromUtf16(c.list);
    EXPECT_EQ(Pairs(revisions), c.expected) << kpl::Utf8FromUtf16(c.list);
  }
}

// The same vector goes through all the calls without being cleared, so each expected value also
// shows that the codes of the call before were replaced.
TEST(DriveDbListReader, CodeListsKeepTheirCodesInOrder) {
  std::vector<int> codes;
  ListRefusal refusal;
  // The fields alternate between code and description, so Base and Extended are skipped. The final
  // 7 has no closing ";" and is dropped.
  ASSERT_TRUE(drive_model::ReadConfigCodeList(u"0;Base;1;Extended;7", codes, refusal));
  EXPECT_EQ(codes, (std::vector<int>{0, 1}));
  ASSERT_TRUE(drive_model::ReadConfigCodeList(u"5;", codes, refusal));  // a code without its description counts
  EXPECT_EQ(codes, (std::vector<int>{5}));
  ASSERT_TRUE(drive_model::ReadConfigCodeList(u"-1;Any;x;Text;", codes, refusal));
  EXPECT_EQ(codes, (std::vector<int>{-1, 0}));
  // A rating list has no descriptions, so each closed field is a code; 13 is not closed and does
  // not count. A code of -1 is kept like the others.
  ASSERT_TRUE(drive_model::ReadRatingCodeList(u"11;12;-1;13", codes, refusal));
  EXPECT_EQ(codes, (std::vector<int>{11, 12, -1}));
  ASSERT_TRUE(drive_model::ReadRatingCodeList(u"99999999999;", codes, refusal));  // 11 characters, saturated
  EXPECT_EQ(codes, (std::vector<int>{2147483647}));
}

TEST(DriveDbListReader, AListOrAFieldOverItsLimitRefusesTheWholeList) {
  // The list limit is inclusive: 2 + 2046 = 2048 characters still read, and one more is refused.
  // The long run of zeros is never closed, so no field limit applies to it.
  const std::u16string limitList = u"1;" + std::u16string(2046, u'0');  // 2048 characters, no closed field
  const std::u16string overList = limitList + u"0";
  struct Case {
    const char* what;
    int layout;  // 0 revisions, 1 configuration codes, 2 rating codes
    std::u16string list;
    ListRefusal::Kind kind;
    const char* field;
    // For a list that is too long this is the length of the whole list, for a long field the
    // length of that field alone.
    int length;
  };
  const std::u16string text32(32, u'x');
  // The accepted rows sit on a limit and the refused ones just past it: 6 characters for a
  // configuration code, a major or a minor, 32 for a description, 15 for a rating code. An entry
  // number is held to its limit too, although its value is not handed out.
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
    // Both results start with an entry so that an empty one after a refusal proves the reader
    // cleared it. Only the one belonging to the row's layout is passed on; the other keeps its 9.
    std::vector<ListedRevision> revisions = Revisions({{9, 9}});
    std::vector<int> codes = {9};
    const bool read = c.layout == 0   ? drive_model::ReadRevisionList(c.list, revisions, refusal)
                      : c.layout == 1 ? drive_model::ReadConfigCodeList(c.list, codes, refusal)
                                      : drive_model::ReadRatingCodeList(c.list, codes, refusal);
    EXPECT_EQ(read, c.kind == ListRefusal::kNone) << c.what << " " << c.layout;
    EXPECT_EQ(refusal.kind, c.kind) << c.what;
    // After a successful read only the kind is checked, so the length and field columns of those
    // rows carry no expectation.
    if (c.kind == ListRefusal::kNone) continue;
    EXPECT_EQ(refusal.nLength, c.length) << c.what;
    EXPECT_STREQ(refusal.pszField, c.field) << c.what;
    // Nothing of a refused list is handed out, not even the entries before the long field.
    EXPECT_TRUE(c.layout == 0 ? revisions.empty() : codes.empty()) << c.what;
  }
}

// The two searches differ only in the default they offer for an unlisted code. With -1, 5, 6 and
// code 4, the first gives the first entry, -1, while the second passes over -1 and gives 5. Both
// give -1 when the list is empty or holds nothing else.
TEST(ListChoices, DefaultCodesOfTheChecksAndOfTheValidCodeOperations) {
  struct Case {
    std::vector<int> codes;
    int code;
    bool listed;
    int veryFirst;  // the checks' default
    int firstReal;  // the valid-code operations' default
  };
  const Case cases[] = {
      {{3, 9}, 9, true, 77, 77},  // a listed code leaves the default as it was
      {{3, 9}, 4, false, 3, 3},
      {{-1, 5, 6}, 4, false, -1, 5},
      {{-1, -1}, 4, false, -1, -1},
      {{}, 4, false, -1, -1},
      {{-1, 5}, -1, true, 77, 77},
  };
  for (const Case& c : cases) {
    // No list contains 77, so finding it afterwards means the search did not write its default.
    int veryFirst = 77;
    int firstReal = 77;
    EXPECT_EQ(drive_model::FindListedCode(c.codes, c.code, &veryFirst), c.listed);
    EXPECT_EQ(drive_model::FindListedCodeOrFirstReal(c.codes, c.code, &firstReal), c.listed);
    EXPECT_EQ(veryFirst, c.veryFirst) << c.code;
    EXPECT_EQ(firstReal, c.firstReal) << c.code;
  }
}

// The ceiling applies to the major alone and is exclusive: with 20, revision 20.1 drops out and
// 19.7 beats 19.5; with 29, 20.1 wins. When nothing lies below it, the result is 0.0.
TEST(ListChoices, TheDefaultRevisionIsTheHighestBelowTheCeilingInListOrder) {
  struct Case {
    std::vector<ListedRevision> revisions;
    int ceiling;
    std::pair<int, int> expected;
  };
  // The major decides before the minor, so 3.2 beats 2.99, and minors compare as numbers, so 3.10
  // beats 3.2. Both list orders are tried because the outcome must not depend on them.
  const Case cases[] = {
      {Revisions({{19, 5}, {20, 1}, {19, 7}}), 20, {19, 7}},
      {Revisions({{19, 5}, {20, 1}, {19, 7}}), 29, {20, 1}},
      {Revisions({{3, 2}, {3, 10}, {2, 99}}), 1000, {3, 10}},
      {Revisions({{2, 99}, {3, 2}, {3, 10}}), 1000, {3, 10}},
      {Revisions({{0, 4}, {0, 2}}), 1000, {0, 4}},
      {Revisions({{64, 1}, {70, 1}}), 64, {0, 0}},
      {{}, 1000, {0, 0}},
  };
  for (const Case& c : cases) {
    const ListedRevision best = drive_model::HighestRevisionBelow(c.revisions, c.ceiling);
    EXPECT_EQ(std::make_pair(best.nMajor, best.nMinor), c.expected) << c.ceiling;
  }
}

// Three functions read the same list, and each refuses a major outside 0 to 255. The majors text
// names a major once and leaves out 3.0, 1.0 and 0.3, whereas the minors text repeats duplicates
// in list order.
TEST(ListChoices, MajorAndMinorRevisionChoices) {
  struct Case {
    std::vector<ListedRevision> revisions;
    int major;
    const char* majors;  // nullptr: refused
    const char* minors;  // appended to "x;"; refused lists keep what came before the bad entry
    bool minorsRead;
    drive_model::MinorRangeResult range;
    int lowest, highest;
  };
  using drive_model::MinorRangeResult;
  // A major that is not listed leaves the range at 255 and 0, lowest above highest, so these
  // values may be used only after kFound. In the row with 256, the minors stop at "x;1;" because
  // 2.3 comes after the bad entry.
  const Case cases[] = {
      {Revisions({{2, 1}, {2, 3}, {3, 0}, {5, 2}}), 2, "2;5;", "x;1;3;", true, MinorRangeResult::kFound, 1, 3},
      {Revisions({{4, 7}, {4, 2}}), 4, "4;", "x;7;2;", true, MinorRangeResult::kFound, 2, 7},
      {Revisions({{4, 7}, {4, 7}, {0, 3}}), 4, "4;", "x;7;7;", true, MinorRangeResult::kFound, 7, 7},
      {Revisions({{2, 1}, {5, 2}}), 4, "2;5;", "x;", true, MinorRangeResult::kNotListed, 255, 0},
      {{}, 1, "", "x;", true, MinorRangeResult::kNotListed, 255, 0},
      {Revisions({{2, 1}, {256, 1}, {2, 3}}), 2, nullptr, "x;1;", false, MinorRangeResult::kInvalidMajor, 0, 0},
      {Revisions({{2, 1}, {-1, 1}}), 2, nullptr, "x;1;", false, MinorRangeResult::kInvalidMajor, 0, 0},
      {Revisions({{255, 1}, {1, 0}}), 255, "255;", "x;1;", true, MinorRangeResult::kFound, 1, 1},
  };
  for (const Case& c : cases) {
    // A refusal must leave the caller's text alone, while a success replaces it, even with an
    // empty text for an empty list.
    CString majors = u"untouched";
    int invalid = 0;
    const bool majorsRead = drive_model::MajorRevisionsText(c.revisions, majors, &invalid);
    EXPECT_EQ(majorsRead, c.majors != nullptr) << c.major;
    EXPECT_EQ(Utf8(majors), c.majors != nullptr ? c.majors : "untouched");

    CString minors = u"x;";
    EXPECT_EQ(drive_model::AppendMinorRevisionsText(c.revisions, c.major, minors, &invalid), c.minorsRead);
    EXPECT_EQ(Utf8(minors), c.minors);

    int lowest = 0;
    int highest = 0;
    EXPECT_EQ(drive_model::FindMinorRevisionRange(c.revisions, c.major, &lowest, &highest, &invalid), c.range);
    // The range is not compared after a refusal; only the reported major is, which must be the bad
    // entry's own value.
    if (c.range == MinorRangeResult::kInvalidMajor) {
      EXPECT_TRUE(invalid == 256 || invalid == -1);
      continue;
    }
    EXPECT_EQ(lowest, c.lowest) << c.major;
    EXPECT_EQ(highest, c.highest) << c.major;
  }
}

}  // namespace
