/*
 * Checks two text readers of CUtilities against tables of cases: one turns a comma-separated list
 * into bounded integers, the other tells whether a list holds a given code. Each table row becomes
 * a separate parameterized test. A last test refuses a list with tracing switched on, then reads
 * the trace file back to check the logged reason.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "kpl/kpltest.h"
#include "TraceFolder.h"

namespace {

struct ListCase {
  const char* name;
  const char16_t* text;
  // Greatest count of numbers, then the lowest and highest value accepted, both inclusive: {3, 0,
  // 10} takes "1,2,3," but refuses "1,2,3,4,".
  NumberListLimits limits;
  BOOL result;
  std::vector<int> values;
};

const NumberListLimits kTwentyOne{21, 0, 65535};

const ListCase kListCases[] = {
    {"Plain", u"1,2,3,", kTwentyOne, TRUE, {1, 2, 3}},
    {"WithoutLastComma", u"7,0,9", kTwentyOne, TRUE, {7, 0, 9}},
    {"BlanksAroundNumbers", u" 4 , 5 ,\t6,", kTwentyOne, TRUE, {4, 5, 6}},
    {"EmptyPiecesSkipped", u",,4,,,5,", kTwentyOne, TRUE, {4, 5}},
    {"Empty", u"", kTwentyOne, TRUE, {}},
    {"OnlyCommasAndBlanks", u" , ,", kTwentyOne, TRUE, {}},
    {"ExactlyTheMaximum", u"1,2,3,", {3, 0, 10}, TRUE, {1, 2, 3}},
    {"OverTheMaximumCount", u"1,2,3,4,", {3, 0, 10}, FALSE, {}},
    {"BelowTheRange", u"1,-1,", kTwentyOne, FALSE, {}},
    {"AboveTheRange", u"1,65536,", kTwentyOne, FALSE, {}},
    {"NegativeAllowed", u"-5,5,", {4, -10, 10}, TRUE, {-5, 5}},
    {"NotANumber", u"1,x2,", kTwentyOne, FALSE, {}},
    {"BlankInsideANumber", u"1 2,", kTwentyOne, FALSE, {}},
    {"Overflow", u"99999999999,", {4, INT_MIN, INT_MAX}, FALSE, {}},
    {"HexIsNoNumber", u"0x10,", kTwentyOne, FALSE, {}},
};

class NumberList : public ::testing::TestWithParam<ListCase> {};

TEST_P(NumberList, ReadsBoundedNumbersOrRefusesWhole) {
  const ListCase& c = GetParam();
  // The leftover 42 shows that an accepted list replaces the old contents, and that a refusal
  // empties the vector instead of keeping the numbers read before the bad piece.
  std::vector<int> values = {42};
  EXPECT_EQ(CUtilities::ParseNumberList(c.text, c.limits, values), c.result);
  EXPECT_EQ(values, c.values);
}

// The row's name becomes part of the test name, so names must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, NumberList, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

struct LanguageCase {
  const char16_t* list;
  int language;
  BOOL held;
};

// Blanks are ignored even inside a number here, so ",1 0," holds 10, whereas ParseNumberList
// refuses "1 2,". An empty piece does not count as code 0.
const LanguageCase kLanguageCases[] = {
    {u",0,4,", 4, TRUE},    {u",0,4,", 40, FALSE},  {u",0,40,", 4, FALSE},  {u",0,4,", 0, TRUE},
    {u"0,4", 0, TRUE},      {u"0,4", 4, TRUE},      {u", 0 , 4 ,", 4, TRUE}, {u",1 0,", 10, TRUE},
    {u"", 0, FALSE},        {u",,", 0, FALSE},      {u",-1,", -1, TRUE},    {u",10,", 0, FALSE},
};

class LanguageList : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageList, HoldsOnlyWholeCodes) {
  const LanguageCase& c = GetParam();
  EXPECT_EQ(CUtilities::LanguageListHas(c.list, c.language), c.held);
}

INSTANTIATE_TEST_SUITE_P(Table, LanguageList, ::testing::ValuesIn(kLanguageCases));

}  // namespace

namespace {

// A refused list leaves a level-1 line in the plug-in's trace file, tagged with the reader.
TEST(NumberListTrace, ARefusalIsTraced) {
  kpl::test::ScopedFileRoot root;
  ASSERT_FALSE(root.path().empty());
  kpl::test::useInMemoryRegistry();
  ASSERT_TRUE(test_trace::UseTraceFolder());
  g_nDebugLogLevel = 1;
  g_bDumpDebugData = 1;
  std::vector<int> values;
  // 1 passes and 70000 exceeds 65535, so the trace must quote that piece alone.
  EXPECT_FALSE(CUtilities::ParseNumberList(u"1,70000,", NumberListLimits{4, 0, 65535}, values));
  g_bDumpDebugData = 0;
  CloseTraceLogFiles();
  std::ifstream in(root.path() + "/C/Trace/Components/Dump_TarnwickTest.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string text;
  // Keeps the low byte of each little-endian UTF-16 unit whose high byte is zero; other units,
  // such as a byte order mark, drop out.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i + 1] == 0) text += bytes[i];
  EXPECT_NE(text.find(" 1   --CUtilities::ParseNumberList 01 - ERROR: number list refused at \"70000\": out of range"),
            std::string::npos)
      << text;
  kpl::test::useInMemoryRegistry();
}

}  // namespace
