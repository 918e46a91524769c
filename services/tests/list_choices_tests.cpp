// What the model chooses from the drive database's lists: the default codes, the default revision under a
// ceiling, and the major and minor revision choices, where the order of the list matters (the stand-in server
// always lists revisions in ascending order).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PVComponents/DriveDbLists.h"
#include "cstring_utf8.h"
#include "kpl/kpltest.h"
#include "model/ListChoices.h"

namespace {

using drive_model::ListedRevision;

using model_test::Utf8;

// Runs tables of short lists through the drive_model functions and compares both return values and
// output arguments. The helper below turns major/minor pairs into ListedRevision entries, keeping
// order and duplicates, since some cases depend on both. The tests share no state: each case
// starts its outputs at a known value, so a function that should leave an output alone is seen to
// do so.
std::vector<ListedRevision> Revisions(std::initializer_list<std::pair<int, int>> pairs) {
  std::vector<ListedRevision> revisions;
  for (const auto& [major, minor] : pairs) revisions.push_back({major, minor});
  return revisions;
}

// Both lookups write a default only when the code is missing. For {-1, 5, 6} and code 4,
// FindListedCode gives the very first entry, -1, while FindListedCodeOrFirstReal skips -1 and
// gives 5. With nothing but -1, or an empty list, both give -1.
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
    // 77 is in none of the lists, so finding it afterwards proves the default was not written.
    int veryFirst = 77;
    int firstReal = 77;
    EXPECT_EQ(drive_model::FindListedCode(c.codes, c.code, &veryFirst), c.listed);
    EXPECT_EQ(drive_model::FindListedCodeOrFirstReal(c.codes, c.code, &firstReal), c.listed);
    EXPECT_EQ(veryFirst, c.veryFirst) << c.code;
    EXPECT_EQ(firstReal, c.firstReal) << c.code;
  }
}

// The ceiling is exclusive and applies to the major revision: 64.1 is not below 64, which leaves
// 0.0 as the answer for "nothing fits". Minors compare as numbers, so 3.10 beats 3.2 wherever it
// stands in the list.
TEST(ListChoices, TheDefaultRevisionIsTheHighestBelowTheCeilingInListOrder) {
  struct Case {
    std::vector<ListedRevision> revisions;
    int ceiling;
    std::pair<int, int> expected;
  };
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

// Majors appear once each, and entries with major 0 or minor 0 add none: 3.0 is missing from
// "2;5;". Minors keep list order and duplicates, as in "7;2;" and "7;7;".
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
    // A refused list must leave this text as it is, whereas the minors text below keeps what was
    // appended before the bad entry.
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
    // A major outside 0 to 255 is handed back through invalid. The lowest and highest values of
    // such a case are not compared.
    if (c.range == MinorRangeResult::kInvalidMajor) {
      EXPECT_TRUE(invalid == 256 || invalid == -1);
      continue;
    }
    EXPECT_EQ(lowest, c.lowest) << c.major;
    EXPECT_EQ(highest, c.highest) << c.major;
  }
}

}  // namespace
