// The property over generated edits of drive files (the files the drive page's and the module definition's imports
// load), drawn from the reader's grammar (GrammarEdits.h): each edit is refused naming its line and element, or
// taken with the meaning the edit must keep (the file as the server writes it again). CI runs a few hundred edits;
// KPL_DRIVE_FILE_EDITS=N runs N.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <limits>

#include "GrammarEdits.h"
#include "core/DriveFile.h"

namespace drivedb {
namespace {

using testsupport::AttributeRule;
using testsupport::ValueKind;

AttributeRule Integer(int64_t minimum, int64_t maximum, bool key = false) {
  return AttributeRule{ValueKind::Integer, minimum, maximum, key};
}

testsupport::EditGrammar DriveFileGrammar() {
  const std::map<std::string, AttributeRule> device = {
      {"brand", Integer(0, 0xFFFF)},
      {"language", Integer(0, 255)},
      {"family", Integer(0, 255)},
      {"config", Integer(0, 0xFFFF)},
      {"customCode", Integer(0, 0xFFFF)},
      {"rev", AttributeRule{ValueKind::Revision}},
      {"rating", Integer(0, std::numeric_limits<int32_t>::max())},
      {"ratingOptions", Integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())},
      {"userText", AttributeRule{ValueKind::Text}},
      {"container", AttributeRule{ValueKind::Text}}};
  std::map<std::string, AttributeRule> port = device;
  port["n"] = Integer(1, 14, true);
  return {{"DriveFile", {{"version", Integer(1, 1)}, {"drivePath", AttributeRule{ValueKind::Text}}}},
          {"Device", device},
          {"Port", port},
          {"Param", {{"n", Integer(1, 65535, true)},
                     {"value", Integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max())}}}};
}

constexpr char kDriveFile[] = R"(<DriveFile version="1" drivePath="!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30">
  <Device brand="1" language="0" family="20" config="1" customCode="0" rev="3.1" rating="12" ratingOptions="-3"
          userText="Line 1 &amp; 2">
    <Param n="1" value="500"/>
    <Param n="2" value="-5"/>
    <Param n="300" value="4294967295"/>
  </Device>
  <Port n="5" brand="1" language="0" family="0" config="32" rev="2.2">
    <Param n="4" value="192"/>
  </Port>
  <Port n="1" family="0" config="19" rev="1.10"/>
</DriveFile>
)";

std::optional<std::string> MeaningOf(const std::string& text, std::string& error) {
  DriveFileData data;
  if (!ParseDriveFile(text, data, error)) return std::nullopt;
  return FormatDriveFile(data);
}

TEST(DriveFileEditTest, EveryEditIsRefusedWhereItStandsOrTakenWithItsMeaning) {
  kpl::xml::PlainNode plain;
  kpl::xml::PlainParseFailure failure;
  ASSERT_TRUE(kpl::xml::ReadPlainDocument(std::string(kDriveFile), plain, failure)) << failure.reason;
  const testsupport::EditElement base = testsupport::FromPlain(plain);
  std::string error;
  ASSERT_TRUE(MeaningOf(testsupport::WriteDocument(base), error)) << error;
  const testsupport::EditGrammar grammar = DriveFileGrammar();
  testsupport::EditTally tally;
  for (const std::string& fault : testsupport::RunEdits({base}, grammar, MeaningOf,
                                                         testsupport::EditCount("KPL_DRIVE_FILE_EDITS", 400), tally))
    ADD_FAILURE() << fault;
  std::cout << "drive file " << tally.Text();
}

}  // namespace
}  // namespace drivedb
