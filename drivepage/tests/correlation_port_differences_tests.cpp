// The text that ends a run whose port devices differ, built by the worker from its port records (set here as
// the configuration check leaves them) and the device texts the drive database stand-in answers.
#include <algorithm>
#include <string>
#include <vector>

#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "kpl/base/utf.h"
#include "support/IOCheckWorkerBed.h"
#include "support/RatingCases.h"

namespace compare_test {
namespace {

namespace codes = drivedb_codes;

class CorrelationPortDifferences : public IOCheckTest {
 protected:
  // The text is copied before the BSTR is freed, and a null BSTR counts as empty. A failed read is
  // reported but does not stop the test.
  std::u16string DeviceText(LONG si, LONG text) {
    BSTR read = nullptr;
    EXPECT_EQ(schemaManager_->GetDeviceTextAttribute(si, text, &read), S_OK);
    std::u16string value = read != nullptr ? read : u"";
    SysFreeString(read);
    return value;
  }
  // Runs the report over `ports` (each record's port number is its index).
  void Report(const std::vector<CorrelationPortInfo>& ports) {
    // The records are captured by value, so the check holds its own copies while it runs. They are
    // placed by m_nPort, not by position in the vector: a record for port 5 given first lands in
    // slot 5, and of two records for one port the later one stays.
    RunCheck([ports](IOCheckWorker& worker) {
      for (const CorrelationPortInfo& port : ports) worker.m_PortInfo[port.m_nPort] = port;
      return worker.ShowPortDifferencesMessage();
    });
  }
  // Zero as a schema instance stands for no device on that side. The difference bits are taken as
  // given, not worked out from the codes, so a test can also pass bits that its codes do not bear
  // out.
  static CorrelationPortInfo Port(int port, int differences, LONG drive, LONG project) {
    CorrelationPortInfo info;
    info.m_nPort = port;
    info.m_nPortDifferences = differences;
    info.m_nDriveSchemaInstance = drive;
    info.m_nProjectSchemaInstance = project;
    // A real device on each side: family 20 is no temporary peripheral.
    info.m_nDriveFamilyCode = info.m_nProjectFamilyCode = 20;
    return info;
  }
  // The drive's list comes before the project's. The caller ends each line with its own line
  // break, and a side without lines is an empty text.
  static std::u16string Expected(const std::u16string& driveLines, const std::u16string& projectLines) {
    return std::u16string(
        FormatCorrelationMessage(kMsgPortDifferences, CString(driveLines.c_str()), CString(projectLines.c_str()))
            .GetString());
  }
  static std::u16string Line(UINT message, int port, const std::u16string& type, const std::u16string& text) {
    return std::u16string(
        FormatCorrelationMessage(message, port, CString(type.c_str()), CString(text.c_str())).GetString());
  }
};

TEST_F(CorrelationPortDifferences, APortOnlyOnlineShowsBlanksAndNoDeviceForTheProject) {
  const LONG adapter = Create(0, 32, 1, 1, Create(20, 1, 3, 1));
  Report({Port(5, 2, adapter, 0)});
  EXPECT_EQ(Result(), TRUE);
  const std::u16string type = DeviceText(adapter, codes::kDevTextTypeName);
  const std::u16string blanks(16, u' ');
  // After the type column both sides have a tab. Nothing follows it for the drive, while the
  // project, whose instance is 0, shows 16 blanks as its type and then the no-device text.
  EXPECT_EQ(Reason(), Expected(Line(kMsgPortStatusLine, 5, type, u"\t") + u"\n",
                               Line(kMsgPortStatusLine, 5, blanks, u"\t" + Text(kMsgNoDeviceAtPort)) + u"\n"));
}

TEST_F(CorrelationPortDifferences, TypeTextsArePaddedToSixteen) {
  struct Case {
    const char* type;
    std::u16string shown;
  };
  // The first name has 5 characters and gets 11 blanks; the second has 20 and must come through
  // whole, since sixteen is a least width and not a limit.
  const Case cases[] = {{"Drv20", u"Drv20           "}, {"Drive 20 Extended Ed", u"Drive 20 Extended Ed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The drives are loaded with the changed type text before the two instances are created. The
    // macro is needed because a fatal failure inside a helper returns from the helper alone and
    // would let this test go on.
    ASSERT_NO_FATAL_FAILURE(
        LoadDrivesWith("<Text id=\"15\" value=\"Drive 20\"/>", std::string("<Text id=\"15\" value=\"") + c.type + "\"/>"));
    const LONG drive = Create(20, 1, 2, 3), project = Create(20, 1, 3, 1);
    CorrelationPortInfo info = Port(0, 8, drive, project);
    // A revision is the major number times 1000 plus the minor: 2 and 3 give 2003, 3 and 1 give
    // 3001, matching the instances created above.
    info.m_nDriveRevision = 2003;
    info.m_nProjectRevision = 3001;
    Report({info});
    EXPECT_EQ(Reason(),
              Expected(Line(kMsgPortRevisionLine, 0, c.shown, DeviceText(drive, codes::kDevTextRevision)) + u"\n",
                       Line(kMsgPortRevisionLine, 0, c.shown, DeviceText(project, codes::kDevTextRevision)) + u"\n"));
  }
}

TEST_F(CorrelationPortDifferences, TheFirstDifferenceDecidesTheLine) {
  const LONG drive = Create(20, 0, 3, 1), project = Create(20, 1, 3, 1);
  // The configuration codes differ.
  CorrelationPortInfo configuration = Port(0, 4, drive, project);
  // These repeat the second argument of the two Create calls, the one value in which the instances
  // differ.
  configuration.m_nDriveConfigCode = 0;
  configuration.m_nProjectConfigCode = 1;
  Report({configuration});
  // A configuration line has the port and the text but no type column. The line break is a
  // std::u16string because GetString gives a pointer, which cannot be added to a plain literal.
  EXPECT_EQ(Reason(),
            Expected(FormatCorrelationMessage(kMsgPortConfigLine, 0, CString(DeviceText(drive, 4).c_str())).GetString() +
                         std::u16string(u"\n"),
                     FormatCorrelationMessage(kMsgPortConfigLine, 0, CString(DeviceText(project, 4).c_str())).GetString() +
                         std::u16string(u"\n")));
  // Only the ratings differ: a line of three rating parts each, or of four when the three read equal.
  const auto rated = [this](LONG code) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, code, 0, 0, 2, 1, &si), S_OK);
    return si;
  };
  const LONG rated11 = rated(11), rated12 = rated(12);
  // The type name has 9 characters, so 7 blanks bring it to the column's 16.
  const std::u16string ratedType = DeviceText(rated11, codes::kDevTextTypeName) + std::u16string(16 - 9, u' ');
  const auto parts = [this](LONG si, std::vector<LONG> texts) {
    std::u16string joined;
    for (LONG text : texts) joined += (joined.empty() ? u"" : u" ") + DeviceText(si, text);
    return joined;
  };
  // The three-part line is expected only while codes 11 and 12 read differently in these parts. If
  // they read the same, the four-part form would apply and the next check would test the wrong
  // case.
  ASSERT_NE(parts(rated11, {31, 37, 33}), parts(rated12, {31, 37, 33}));
  CorrelationPortInfo rating = Port(0, 4, rated11, rated12);
  rating.m_nDriveRatingCode = 11;
  rating.m_nProjectRatingCode = 12;
  Report({rating});
  EXPECT_EQ(Reason(), Expected(Line(kMsgPortRatingLine, 0, ratedType, parts(rated11, {31, 37, 33})) + u"\n",
                               Line(kMsgPortRatingLine, 0, ratedType, parts(rated12, {31, 37, 33})) + u"\n"));
  // The four parts read the same: each side names its options.
  rating = Port(0, 4, rated11, rated11);
  // The fresh record has the same instance on both sides and equal rating codes, so options 1
  // against 0 are the sole difference. As the texts cannot tell the sides apart, the options are
  // appended to each.
  rating.m_nDriveRatingOptions = 1;
  Report({rating});
  EXPECT_EQ(Reason(),
            Expected(Line(kMsgPortRatingLine, 0, ratedType, parts(rated11, {31, 37, 36, 33}) + u" (options 1)") + u"\n",
                     Line(kMsgPortRatingLine, 0, ratedType, parts(rated11, {31, 37, 36, 33}) + u" (options 0)") +
                         u"\n"));
  // Equal revisions, codes and ratings give no line for the port.
  Report({Port(0, 4, drive, drive)});
  // The difference bit 4 is set, yet nothing in the record differs: both lists are empty and the
  // message is still formed around them.
  EXPECT_EQ(Reason(), Expected(u"", u""));
}

// A rating-coded device at a port, checked and listed as a run does: the two ratings' texts differ exactly when
// the ratings do (their codes or their options), though the words of two codes or of one code with other options
// read the same; each line starts with its side's rating words.
TEST_F(CorrelationPortDifferences, ThePortsRatingTextsDifferExactlyWhenItsRatingsDo) {
  // Being constexpr, the number can be used in the captureless lambda below. The line prefix
  // searched for further down spells it out as text and has to change with it.
  constexpr int kPort = 3;
  for (const drivepage_test::PortRatingCase& c : drivepage_test::kPortRatingCases) {
    SCOPED_TRACE(c.name);
    const auto rated = [this](int code, int options) {
      LONG si = 0;
      EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, code, options, 0, 3, 1, &si), S_OK);
      return si;
    };
    const LONG drive = rated(c.driveCode, c.driveOptions), project = rated(c.projectCode, c.projectOptions);
    // The first argument picks the side: 3 answers with the project's instance, 2 with the
    // drive's. Both answers must be in place before the run asks for them.
    model_.Answer("GetModuleAttribute(3, 102, " + std::to_string(kPort) + ")", S_OK, {static_cast<int>(project)});
    model_.Answer("GetModuleAttribute(2, 102, " + std::to_string(kPort) + ")", S_OK, {static_cast<int>(drive)});
    RunCheck([](IOCheckWorker& worker) {
      // The record is filled by the worker's own check here, not by the test. If that check fails,
      // no message is built and the run gives FALSE.
      return worker.VerifyPortDevice(kPort) && worker.ShowPortDifferencesMessage() ? TRUE : FALSE;
    });
    EXPECT_EQ(Result(), TRUE);
    // The port's lines: the drive's list comes first.
    std::vector<std::u16string> lines;
    const std::u16string reason = Reason();
    // Splits the reason at line breaks. For a last line without one, find gives npos, min cuts it
    // to the size, and the next start lies past the end, which ends the loop.
    for (size_t at = 0; at < reason.size();) {
      const size_t end = std::min(reason.find(u'\n', at), reason.size());
      const std::u16string line = reason.substr(at, end - at);
      if (line.rfind(u"Port 3: ", 0) == 0) lines.push_back(line);
      at = end + 1;
    }
    const bool differ = c.driveCode != c.projectCode || c.driveOptions != c.projectOptions;
    if (!differ) {
      EXPECT_TRUE(lines.empty()) << kpl::Utf8FromUtf16(reason);
      continue;
    }
    // This has to be an ASSERT, since both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u) << kpl::Utf8FromUtf16(reason);
    EXPECT_NE(lines[0], lines[1]);
    const std::u16string type = DeviceText(drive, codes::kDevTextTypeName) + std::u16string(16 - 9, u' ');
    // Only the start of each line is compared, up to the blank after the second rating part,
    // because what follows depends on whether three parts, four parts or the options were needed.
    const auto words = [&](LONG si) {
      return Line(kMsgPortRatingLine, kPort, type,
                  DeviceText(si, codes::kDevTextRatingPart1) + u" " + DeviceText(si, codes::kDevTextRatingPart2) + u" ");
    };
    EXPECT_EQ(lines[0].rfind(words(drive), 0), 0u) << kpl::Utf8FromUtf16(lines[0]);
    EXPECT_EQ(lines[1].rfind(words(project), 0), 0u) << kpl::Utf8FromUtf16(lines[1]);
  }
}

TEST_F(CorrelationPortDifferences, AnUnreadableTextStopsTheRunWithItsReason) {
  struct Case {
    const char* text;
    UINT reason;
    int revision, config, rating;  // which difference the record holds
  };
  // Each row makes one project value 1 while the drive's stays 0, so the run needs the texts of
  // that kind of difference and meets the one that cannot be read.
  const Case cases[] = {{"6", kMsgDriveRevisionUnreadable, 1, 0, 0},
                        {"4", kMsgProjectConfigTextUnreadable, 0, 1, 0},
                        {"31", kMsgDriveRatingText1Unreadable, 0, 0, 1},
                        {"37", kMsgRatingTextUnreadable, 0, 0, 1},
                        {"33", kMsgRatingTextUnreadable, 0, 0, 1}};
  LONG drive = 0;
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, 11, 0, 0, 2, 1, &drive), S_OK);
  // One instance serves both sides: the differences come from the record's codes alone.
  const LONG project = drive;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this the text failed in the case before would still fail, and the run for 37 could
    // stop at 31 with the other reason.
    control().ClearFaults();
    // The match is on the text number alone, not on the instance, so reading that text fails for
    // either side while other texts stay readable.
    control().AddFault({.operation = "GetDeviceTextAttribute", .argEquals = {{1, c.text}}, .hr = E_FAIL});
    CorrelationPortInfo info = Port(1, 4, drive, project);
    info.m_nProjectRevision = c.revision;
    info.m_nProjectConfigCode = c.config;
    info.m_nProjectRatingCode = c.rating;
    Report({info});
    EXPECT_EQ(Result(), FALSE);
    EXPECT_EQ(Reason(), Text(c.reason));
  }
  control().ClearFaults();
}

}  // namespace
}  // namespace compare_test
