#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "common/Utilities.h"

namespace {

struct ListCase {
  const char* name;
  const char16_t* text;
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
  std::vector<int> values = {42};
  EXPECT_EQ(CUtilities::ParseNumberList(c.text, c.limits, values), c.result);
  EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(Table, NumberList, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

struct LanguageCase {
  const char16_t* list;
  int language;
  BOOL held;
};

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
