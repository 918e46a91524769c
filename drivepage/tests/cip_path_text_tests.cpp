/*
 * Runs CUtilities::DecodeCIPPath over a table of encoded paths, each a prefix, a root name and hex
 * bytes. The bytes form hops of a port and an address, which become the readable route. One
 * unreadable hop fails the whole path, and the hops before it are dropped too.
 */
#include <gtest/gtest.h>

#include "common/Utilities.h"

namespace {

struct PathCase {
  const char* name;
  const char16_t* encoded;
  BOOL result;
  const char16_t* readable;
};

// In the first case 01 00 is port 1, address 0, and the leading Backplane is left out. In 12 03 58
// 59 5A 00, 12 means port 2 (A) with a text address, 03 is its length, and 00 pads the odd length.
// Tokens are read every three characters, so "1 2 3 " yields only 1 and 3.
const PathCase kCases[] = {
    {"ExampleWithExtendedAddress", u"!!CIPPATH!!!R1!01 00 12 03 58 59 5A 00 02 07", TRUE, u"R1\\0\\A\\XYZ\\A\\7"},
    {"DefaultNetworkDrive", u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30", TRUE,
     u"TCP-1\\A\\192.168.1.20"},
    {"ControllerRouteThenDrive", u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00 12 0c 31 39 32 "
     u"2e 31 36 38 2e 31 2e 32 30", TRUE, u"TCP-1\\A\\192.168.1.10\\Backplane\\0\\A\\192.168.1.20"},
    {"EmptyByteList", u"!!CIPPATH!!!Root!", TRUE, u"Root"},
    {"EmptyRootAndList", u"!!CIPPATH!!!!", TRUE, u""},
    {"NoSeparatorAfterRoot", u"!!CIPPATH!!!R1", TRUE, u""},
    {"TrailingBlank", u"!!CIPPATH!!!R!01 04 ", TRUE, u"R\\4"},
    {"WithoutTrailingBlank", u"!!CIPPATH!!!R!01 04", TRUE, u"R\\4"},
    {"LowerCaseHex", u"!!CIPPATH!!!R!02 ff", TRUE, u"R\\A\\255"},
    {"OneDigitTokensBreakTheGrid", u"!!CIPPATH!!!R!1 2 3 ", TRUE, u"R\\3"},
    {"FirstBackplaneHopDropped", u"!!CIPPATH!!!R!01 04 01 05", TRUE, u"R\\4\\Backplane\\5"},
    {"Port14IsM", u"!!CIPPATH!!!R!0E 09", TRUE, u"R\\M\\9"},
    {"Port0", u"!!CIPPATH!!!R!00 2A", TRUE, u"R\\42"},
    {"OddAddressSkipsPad", u"!!CIPPATH!!!R!12 01 41 00 03 07", TRUE, u"R\\A\\A\\B\\7"},
    {"EvenAddressNoPad", u"!!CIPPATH!!!R!12 02 41 42 03 07", TRUE, u"R\\A\\AB\\B\\7"},
    {"OddAddressLastWithoutPad", u"!!CIPPATH!!!R!12 01 41", TRUE, u"R\\A\\A"},
    {"WrongPrefix", u"!!CIPPATH!!R!01 00", FALSE, u""},
    {"PrefixCaseMatters", u"!!cippath!!!R!01 00", FALSE, u""},
    {"ShorterThanPrefix", u"!!CIPPATH", FALSE, u""},
    {"Empty", u"", FALSE, u""},
    {"FourBangsIsNoPrefix", u"!!!!CIPPATH!!!R!01 00", FALSE, u""},
    {"LogicalSegmentAfterGoodOnes", u"!!CIPPATH!!!R!01 00 02 07 20 06", FALSE, u""},
    {"NetworkSegment", u"!!CIPPATH!!!R!43 01", FALSE, u""},
    {"Port15", u"!!CIPPATH!!!R!01 00 0F 01 00", FALSE, u""},
    {"TruncatedAddressByte", u"!!CIPPATH!!!R!01 00 02", FALSE, u""},
    {"TruncatedLengthByte", u"!!CIPPATH!!!R!12", FALSE, u""},
    {"TruncatedExtendedAddress", u"!!CIPPATH!!!R!12 05 41 42", FALSE, u""},
    {"NonHexToken", u"!!CIPPATH!!!R!01 zz", FALSE, u""},
    {"SignIsNoHexDigit", u"!!CIPPATH!!!R!01 -1", FALSE, u""},
    {"BlankToken", u"!!CIPPATH!!!R!01 00    ", FALSE, u""},
};

class DecodeCipPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DecodeCipPath, GivesTheReadableRouteOrFailsEmpty) {
  const PathCase& c = GetParam();
  // Filled beforehand so that a refused path has to clear the text, not merely leave it alone.
  CString readable = u"left over";
  EXPECT_EQ(CUtilities::DecodeCIPPath(c.encoded, readable), c.result);
  EXPECT_EQ(std::u16string(readable.GetString()), std::u16string(c.readable));
}

// The case name becomes part of the test name, so it must be unique in the table and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, DecodeCipPath, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
