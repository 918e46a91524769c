/*
 * Fills a start record with known values and checks how it is decoded, applied by a start and
 * written to the trace. The record's size field decides which of its members count, so most tests
 * set it just before they decode or start. Starts change process-wide settings and a start count,
 * which the tests read back through the Get functions. A start must be matched by
 * UninitializeTzOnline, and the fixture's destructor makes up for those a test leaves open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "messaging/InitRecord.h"
#include "messaging/LayerStart.h"

namespace {

// Offset just past a member: the smallest record size that covers it whole. One byte less and the
// member counts as absent.
#define FIELD_END(member) (offsetof(TzOnlineInitInfo, member) + sizeof(TzOnlineInitInfo::member))

class InitRecordTest : public ::testing::Test {
 protected:
  // Gives every member a value that can be told from its default, so a field that is wrongly
  // skipped or wrongly read shows up. The record points into this fixture (revisions_, options_),
  // which therefore has to outlive each decode and start.
  InitRecordTest() {
    // Clears the record first, so members not set below, and padding, are zero and not leftovers.
    std::memset(&record_, 0, sizeof record_);
    record_.revision = 3;
    record_.testMode = 1;
    record_.cipObjectSet = 2;
    // Eight bytes: the seven characters and their terminating zero.
    std::memcpy(record_.libraryType, "TZLIB32", 8);
    record_.applicationName = "Unit Tests";
    record_.topLevelKey = "Software\\Corvane Software";
    record_.secondLevelKey = "TzOnline\\";
    record_.classRevisions = revisions_;
    record_.options = &options_;
    // Goes through uintptr_t because a handle is as wide as a pointer, while the value has 32
    // bits.
    record_.registryHive = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
    record_.consoleWindow = 1;
    record_.usePing = 1;
    record_.testDriverId = 0x0BAD0001;
    record_.editionMode = kEditionClassic;
    std::memset(&options_, 0, sizeof options_);
    options_.revision = 1;
    options_.size = sizeof options_;
    options_.entries[0] = {18, "C:\\Templates\\"};
    // The slots between the first and this one stay zero and are passed over when the options are
    // decoded.
    options_.entries[kThreadOptimizationPosition] = {kThreadOptimizationItem, "0"};
  }
  // The start count belongs to the process, so a start left open, also by a failed assertion,
  // would spoil the counts of the next test.
  ~InitRecordTest() override {
    while (GetTzOnlineStartCount() != 0) UninitializeTzOnline();
  }

  TzOnlineInitInfo record_;
  TzOnlineInitOptions options_;
  // The first word is the number of pairs that follow: 2 pairs, (106, 7) and (142, 14). Decoding
  // drops it and returns the four words after it.
  WORD revisions_[5] = {2, 106, 7, 142, 14};
};

TEST_F(InitRecordTest, FieldsAreHonouredOnlyWhenTheSizeCoversThem) {
  struct SizeCase {
    size_t size;
    bool firstGroup, options, hive, console, ping, driverId, edition;
  };
  // The sizes grow from row to row and each row adds at most one group. The members up to
  // kInitInfoFirstGroupEnd come all or none, so one byte less gives none of them; later members
  // are taken one by one, and testDriverId short of its last byte is left out.
  const SizeCase cases[] = {
      {FIELD_END(libraryType), false, false, false, false, false, false, false},
      {kInitInfoFirstGroupEnd - 1, false, false, false, false, false, false, false},
      {kInitInfoFirstGroupEnd, true, false, false, false, false, false, false},
      {FIELD_END(options), true, true, false, false, false, false, false},
      {FIELD_END(registryHive), true, true, true, false, false, false, false},
      {FIELD_END(consoleWindow), true, true, true, true, false, false, false},
      {FIELD_END(usePing), true, true, true, true, true, false, false},
      {FIELD_END(testDriverId) - 1, true, true, true, true, true, false, false},
      {FIELD_END(testDriverId), true, true, true, true, true, true, false},
      {sizeof(TzOnlineInitInfo), true, true, true, true, true, true, true},
  };
  for (const SizeCase& c : cases) {
    record_.size = static_cast<DWORD>(c.size);
    const InitInfoFields fields = DecodeInitInfo(record_);
    SCOPED_TRACE(c.size);
    EXPECT_EQ(fields.testMode.has_value(), c.firstGroup);
    EXPECT_EQ(fields.applicationName.has_value(), c.firstGroup);
    EXPECT_EQ(fields.classRevisions.has_value(), c.firstGroup);
    EXPECT_EQ(fields.options.has_value(), c.options);
    EXPECT_EQ(fields.registryHive.has_value(), c.hive);
    EXPECT_EQ(fields.consoleWindow.has_value(), c.console);
    EXPECT_EQ(fields.usePing.has_value(), c.ping);
    EXPECT_EQ(fields.testDriverId.has_value(), c.driverId);
    EXPECT_EQ(fields.editionMode.has_value(), c.edition);
  }
  // With the full size the values themselves are checked, where the loop above only asked whether
  // they were present.
  record_.size = sizeof record_;
  const InitInfoFields fields = DecodeInitInfo(record_);
  EXPECT_EQ(fields.libraryType, "TZLIB32");
  EXPECT_EQ(*fields.applicationName, "Unit Tests");
  EXPECT_EQ(*fields.classRevisions, (std::vector<WORD>{106, 7, 142, 14}));
  EXPECT_EQ(*fields.testDriverId, 0x0BAD0001u);
}

// The cut is part of decoding: 300 characters in, 127 out, which leaves room for a terminating
// zero in 128 bytes.
TEST_F(InitRecordTest, ApplicationNameIsCutAt127Characters) {
  const std::string longName(300, 'n');
  record_.applicationName = longName.c_str();
  record_.size = sizeof record_;
  EXPECT_EQ(DecodeInitInfo(record_).applicationName->size(), 127u);
}

TEST_F(InitRecordTest, OptionsAreTakenByPositionWhileTheirSizeCoversThem) {
  const auto values = DecodeInitOptions(options_);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].position, 0u);
  EXPECT_EQ(values[0].value, "C:\\Templates\\");
  EXPECT_EQ(values[1].position, kThreadOptimizationPosition);
  // A size with room for 22 slots covers positions 0 to 21. The template folder at 0 remains and
  // the thread optimization option, which lies beyond, is dropped although its slot is still
  // filled.
  options_.size = offsetof(TzOnlineInitOptions, entries) + 22 * sizeof(TzOnlineInitOption);
  EXPECT_EQ(DecodeInitOptions(options_).size(), 1u);
}

TEST_F(InitRecordTest, StartTakesTheRecordsSettings) {
  record_.size = sizeof record_;
  InitializeTzOnline("DrivesKPL", &record_, nullptr);
  EXPECT_EQ(GetTzOnlineStartCount(), 1);
  EXPECT_EQ(GetTzOnlineTestMode(), 1u);
  EXPECT_EQ(GetTzOnlineTestDriverId(), 0x0BAD0001u);
  EXPECT_EQ(GetTzOnlineApplicationName(), "Unit Tests");
  EXPECT_FALSE(IsThreadOptimizationOn()) << "the record's option switched it off";
  UninitializeTzOnline();

  // Nothing may carry over from the start before: without a record the test mode and driver id
  // return to 0 and thread optimization is on again.
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_EQ(GetTzOnlineTestMode(), 0u) << "the next start without a record has the defaults";
  EXPECT_EQ(GetTzOnlineTestDriverId(), 0u);
  EXPECT_TRUE(IsThreadOptimizationOn());
  UninitializeTzOnline();
}

TEST_F(InitRecordTest, UnknownEditionModeEndsTheStart) {
  record_.size = sizeof record_;
  // A refused start leaves the count at 0, so there is nothing to end inside this loop.
  for (DWORD mode : {0u, 3u, 4u, 7u}) {
    record_.editionMode = mode;
    InitializeTzOnline("DrivesKPL", &record_, nullptr);
    EXPECT_EQ(GetTzOnlineStartCount(), 0) << mode;
  }
  for (DWORD mode : {1u, 2u, 5u, 6u}) {
    record_.editionMode = mode;
    InitializeTzOnline("DrivesKPL", &record_, nullptr);
    EXPECT_EQ(GetTzOnlineStartCount(), 1) << mode;
    // Ends each accepted start, so the next mode is again expected to bring the count to exactly
    // 1.
    UninitializeTzOnline();
  }
  // The size stops short of editionMode, so the 7 that was refused above is not looked at and the
  // start succeeds.
  record_.size = FIELD_END(testDriverId);  // no edition field: automatic
  record_.editionMode = 7;
  InitializeTzOnline("DrivesKPL", &record_, nullptr);
  EXPECT_EQ(GetTzOnlineStartCount(), 1);
}

TEST_F(InitRecordTest, DumpAlignsTheLabels) {
  // Has to exist before the dump, since it collects the trace text the checks below search.
  TraceCapture trace;
  record_.size = sizeof record_;
  record_.testMode = 3;
  DumpInitInfo(DecodeInitInfo(record_), "", kEditionNotInstalled);
  const std::string& text = trace.text();
  EXPECT_TRUE(trace.Contains("\r\n\r\nTzOnline Initialize Information\r\n\r\n")) << text;
  // Every label is right-aligned to the widest one, "Second Level Registry Key".
  EXPECT_TRUE(trace.Contains("\r\n                     Size: ")) << text;
  EXPECT_TRUE(trace.Contains("\r\n                 TestMode: 3")) << text;
  EXPECT_TRUE(trace.Contains("\r\n                Driver Id: 0x0bad0001")) << text;
  EXPECT_TRUE(trace.Contains("\r\n              CIP Objects: DriveObjects")) << text;
  EXPECT_TRUE(trace.Contains("\r\n           Console Window: Disabled")) << text;
  EXPECT_TRUE(trace.Contains("\r\n          Netwick Edition: Classic")) << text;
  EXPECT_TRUE(trace.Contains("\r\n        Registry Key Hive: 0x80000002")) << text;
  EXPECT_TRUE(trace.Contains("\r\nSecond Level Registry Key: TzOnline\\")) << text;
  // The dump gives the pair count and, on the next line, the first word of each pair: 106 and 142
  // from the four decoded words.
  EXPECT_TRUE(trace.Contains("\r\n      Class Revision Size: 2\r\n 106 142")) << text;
  EXPECT_TRUE(trace.Contains("    ThreadOptimization        0")) << text;
  // Items by their row of the item table: switch sign and letter, registry name.
  const AsOptionItem* row = as_FindOptionItem(18);
  ASSERT_NE(row, nullptr);
  char expected[128];
  // Builds the expected line from the table row itself, so the check follows the table's switch
  // letter and name and fixes only the layout: sign, letter, two spaces, then the name padded to
  // 25 columns.
  std::snprintf(expected, sizeof expected, "\r\n%c%c  %-25s C:\\Templates\\", row->sign, row->letter, row->registryName);
  EXPECT_TRUE(trace.Contains(expected)) << text;
}

TEST_F(InitRecordTest, AnOptionItemMissingFromTheTableIsSaidSo) {
  TraceCapture trace;
  // Position 1 is free in the fixture's options, and no row of the item table has number 999.
  options_.entries[1] = {999, "7"};
  DumpInitOptions(options_);
  EXPECT_TRUE(trace.Contains("\r\n    Item Number 999 -- Not Found!")) << trace.text();
}

TEST(InitRecordNames, EditionAndApplicationTypes) {
  EXPECT_STREQ(EditionModeName(0), "Not Installed");
  EXPECT_STREQ(EditionModeName(2), "Enterprise");
  EXPECT_STREQ(EditionModeName(4), "Future B");
  EXPECT_STREQ(EditionModeName(5), "Not Specified");
  EXPECT_STREQ(EditionModeName(9), "Undefined Enumeration");
  EXPECT_STREQ(ApplicationTypeName(3), "UserDefined");
  EXPECT_STREQ(ApplicationTypeName(5), "UnSupported");
  // These four types survive the way to their name and back. A text that is no type name gives 3,
  // whose name is "UserDefined".
  for (DWORD type : {0u, 1u, 2u, 4u}) EXPECT_EQ(GetApplicationType(ApplicationTypeName(type)), type);
  EXPECT_EQ(GetApplicationType("Something else"), 3u);
}

}  // namespace
