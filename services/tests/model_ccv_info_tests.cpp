// The configuration-change record: its text form read and written, the item conversion beside the C library's
// own, and the override applied to a record.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "ccv_test_support.h"
#include "model/CcvInfo.h"

namespace {

CcvInfo Record(int r1, int s1, int e1, int v1, int r2, int s2, int e2, int v2) {
  CcvInfo record;
  record.m_bChannel1Read = r1;
  record.m_bChannel1Supported = s1;
  record.m_bChannel1Enabled = e1;
  record.m_nChannel1Value = v1;
  record.m_bChannel2Read = r2;
  record.m_bChannel2Supported = s2;
  record.m_bChannel2Enabled = e2;
  record.m_nChannel2Value = v2;
  return record;
}

struct ParseCase {
  const char16_t* text;
  int result;
  CcvInfo expected;
};

class CcvInfoParse : public ::testing::TestWithParam<ParseCase> {};

// Every case starts from a record full of other values: a failure must leave it cleared, a success must set
// all eight members.
TEST_P(CcvInfoParse, ReadsTheTextFormOrLeavesTheRecordCleared) {
  const ParseCase& c = GetParam();
  CcvInfo record = Record(9, 9, 9, 9, 9, 9, 9, 9);
  EXPECT_EQ(record.Parse(c.text), c.result);
  EXPECT_EQ(record, c.expected) << kpl::Utf8FromUtf16(c.text) << " gave " << kpl::Utf8FromUtf16(record.ToText().GetString());
  if (c.result == 1) {
    // What was read is written back in the one text form and reads back the same.
    CcvInfo again;
    EXPECT_EQ(again.Parse(record.ToText()), 1);
    EXPECT_EQ(again, record);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CcvInfoParse,
    ::testing::Values(ParseCase{u"1,0,0,0,0,0,0,0,0,", 1, CcvInfo()},
                      ParseCase{u"1,0,0,0,0,0,0,0,0", 1, CcvInfo()},
                      ParseCase{u",,1,,1,1,0,5,0,0,0,0,,", 1, Record(1, 1, 0, 5, 0, 0, 0, 0)},
                      ParseCase{u"2,1,1,1,1,1,1,1,1,", 0, CcvInfo()},
                      ParseCase{u"1,1,1,1,1", 0, CcvInfo()},
                      ParseCase{u"", 0, CcvInfo()},
                      ParseCase{u",,,", 0, CcvInfo()},
                      ParseCase{u"1,1,1,1,7,0,0,0,0,99,98", 1, Record(1, 1, 1, 7, 0, 0, 0, 0)},
                      ParseCase{u"1,x,1,1,1,1,1,1,1", 1, Record(0, 1, 1, 1, 1, 1, 1, 1)},
                      ParseCase{u" 1, -3,+4,5abc,-7,0,1,0,-2147483648", 1, Record(-3, 4, 5, -7, 0, 1, 0, INT32_MIN)},
                      // Items beyond the 32-bit range saturate instead of wrapping into another value.
                      ParseCase{u"1,99999999999,-99999999999,0,0,0,0,0,0", 1,
                                Record(INT32_MAX, INT32_MIN, 0, 0, 0, 0, 0, 0)}));

TEST(CcvInfoText, WritesNineItemsEachFollowedByAComma) {
  EXPECT_EQ(CcvInfo().ToText(), CString(u"1,0,0,0,0,0,0,0,0,"));
  EXPECT_EQ(Record(0, 0, 0, -1, 0, 0, 0, 0).ToText(), CString(u"1,0,0,0,-1,0,0,0,0,"));
  EXPECT_EQ(Record(1, 1, 0, 5, 1, 0, 1, -20).ToText(), CString(u"1,1,1,0,5,1,0,1,-20,"));

  CcvInfo fromText;
  fromText.InitFromText(u"1,1,1,1,1");  // unreadable: the made record is the cleared one
  EXPECT_EQ(fromText, CcvInfo());
  fromText.InitFromText(u"1,1,1,0,5,1,0,1,-20,");
  EXPECT_EQ(fromText, Record(1, 1, 0, 5, 1, 0, 1, -20));
}

// Outside check: each item reads as the C library's wcstol reads a decimal number, for items in range.
TEST(CcvInfoText, ItemsConvertAsTheCLibraryReadsDecimalNumbers) {
  const char* items[] = {"0",      "7",    " 12",   "\t-42", "+5",     "42abc",       "-0",         "00017",
                         "abc",    "- 5",  "+-3",   "1e3",   "0x1A",   "2147483647",  "-2147483648", "  \n9 8"};
  for (const char* item : items) {
    const std::string narrow(item);
    const std::wstring wide(narrow.begin(), narrow.end());
    const long expected = std::wcstol(wide.c_str(), nullptr, 10);
    std::u16string text = u"1,";
    text.append(narrow.begin(), narrow.end());
    text += u",0,0,0,0,0,0,0";
    CcvInfo record;
    ASSERT_EQ(record.Parse(text.c_str()), 1) << item;
    EXPECT_EQ(record.m_bChannel1Read, expected) << "item \"" << item << "\"";
  }
}

// The override marks a channel supported when it was read or carries a value, for the identity ccv.dat names
// only; nothing is ever cleared, and Enabled and Value are left alone.
TEST(CcvInfoOverrideApplied, SetsSupportedOnlyForAChannelReadOrWithAValue) {
  kpl::test::ScopedFileRoot root;
  kpl::test::useInMemoryRegistry();
  ccv_test::WriteCcvFile(root.path(), "1;1;11;11;0;255\n");
  ccv_test::ScopedOverride scoped;

  struct Case {
    CcvInfo before;
    CcvInfo after;
  } cases[] = {
      {Record(1, 0, 0, 0, 0, 0, 0, 0), Record(1, 1, 0, 0, 0, 0, 0, 0)},
      {Record(0, 0, 0, 0, 0, 0, 0, 0), Record(0, 0, 0, 0, 0, 0, 0, 0)},
      {Record(0, 0, 1, 5, 0, 0, 0, 0), Record(0, 1, 1, 5, 0, 0, 0, 0)},
      {Record(0, 0, 0, 0, 1, 0, 0, 0), Record(0, 0, 0, 0, 1, 1, 0, 0)},
      {Record(0, 0, 0, 0, 0, 0, 1, -3), Record(0, 0, 0, 0, 0, 1, 1, -3)},
      {Record(1, 1, 1, 7, 1, 1, 0, 2), Record(1, 1, 1, 7, 1, 1, 0, 2)},
  };
  for (const Case& c : cases) {
    CcvInfo record = c.before;
    EXPECT_TRUE(record.ApplyOverride(1, 11, 3, 2, 0));
    EXPECT_EQ(record, c.after) << kpl::Utf8FromUtf16(c.before.ToText().GetString());
    CcvInfo other = c.before;
    EXPECT_FALSE(other.ApplyOverride(1, 12, 3, 2, 0));  // a family the file does not name
    EXPECT_EQ(other, c.before);
  }
}

}  // namespace
