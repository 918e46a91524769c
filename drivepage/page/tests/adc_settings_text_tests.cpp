// The settings text of the automatic device configuration auditor: what the page hands out and which returned
// texts it accepts.
#include <gtest/gtest.h>

#include "AdcSettingsText.h"

namespace {

using drivepage::AdcPortSetting;
using drivepage::AdcSettingsFault;
using drivepage::FormatAdcSettings;
using drivepage::ParseAdcSettings;

TEST(AdcSettingsText, FormatsOneEntryPerPortWithTheUnsignedPassword) {
  const std::vector<AdcPortSetting> settings = {{0, 1, 1, 0}, {5, 0, 1, 2147483647u}};
  EXPECT_EQ(FormatAdcSettings(settings), CString(u"0,1,1,0;5,0,1,2147483647;"));
  EXPECT_EQ(FormatAdcSettings({}), CString(u""));
}

TEST(AdcSettingsText, AcceptsWhatItFormatted) {
  const std::vector<AdcPortSetting> sent = {{0, 1, 1, 0}, {3, 0, 0, 17}, {5, 1, 0, 2147483647u}};
  std::vector<AdcPortSetting> read;
  ASSERT_EQ(ParseAdcSettings(FormatAdcSettings(sent), {0, 3, 5}, read), AdcSettingsFault::None);
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(read[i].port, sent[i].port);
    EXPECT_EQ(read[i].enabled, sent[i].enabled);
    EXPECT_EQ(read[i].shutDownParentOnFault, sent[i].shutDownParentOnFault);
    EXPECT_EQ(read[i].safetyPassword, sent[i].safetyPassword);
  }
  EXPECT_EQ(ParseAdcSettings(u"", {0}, read), AdcSettingsFault::None);
  EXPECT_TRUE(read.empty());
}

TEST(AdcSettingsText, RefusesAWholeTextForOneBadEntry) {
  struct Case {
    const char16_t* text;
    AdcSettingsFault fault;
  };
  const Case cases[] = {
      {u"0,1,1,0;5,1,1;", AdcSettingsFault::NotFourFields},          // short entry
      {u"0,1,1,0;5,1,1,0,9;", AdcSettingsFault::NotFourFields},      // a fifth field
      {u"0,1,1,0", AdcSettingsFault::NotFourFields},                 // the last entry not ended
      {u"0,1,1,0;;", AdcSettingsFault::NotFourFields},               // an empty entry
      {u"0,1,1,0;7,1,1,0;", AdcSettingsFault::PortNotSent},          // port 7 was not sent
      {u"0,1,1,0;0,0,0,0;", AdcSettingsFault::PortNotSent},          // port 0 twice
      {u"0,2,1,0;", AdcSettingsFault::FlagNotBoolean},               // enabled 2
      {u"0,1,-1,0;", AdcSettingsFault::NotANumber},                  // a sign
      {u"5,1,1,12abc;", AdcSettingsFault::NotANumber},               // trailing junk in the password
      {u"5,1,1, 12;", AdcSettingsFault::NotANumber},                 // a blank
      {u"5,1,1,;", AdcSettingsFault::NotANumber},                    // an empty password
      {u"5,1,1,2147483648;", AdcSettingsFault::PasswordOutOfRange},  // above the long range
      {u"5,1,1,99999999999;", AdcSettingsFault::NotANumber},         // above 32 bits
      {u"99999999999,1,1,0;", AdcSettingsFault::NotANumber},
  };
  for (const Case& c : cases) {
    std::vector<AdcPortSetting> read = {{1, 1, 1, 1}};
    EXPECT_EQ(ParseAdcSettings(c.text, {0, 5}, read), c.fault) << kpl::Utf8FromUtf16(c.text);
    EXPECT_TRUE(read.empty()) << kpl::Utf8FromUtf16(c.text);
  }
}

}  // namespace
