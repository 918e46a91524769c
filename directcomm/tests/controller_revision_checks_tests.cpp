// The checks of a controller's class revisions against the default network's drive scripted with the
// revisions a controller reports: the two classes of the record formats in mode 0, every listed class in mode 1,
// a time-out of a class read.
#include <gtest/gtest.h>

#include <string>

#include "AttributeReadFixture.h"
#include "cip/ClassRevisions.h"
#include "cip/PacketLog.h"
#include "messaging/ControllerRevisions.h"
#include "messaging/ResultCodes.h"

namespace packet_exchange_test {
namespace {

// The controller revision checks, with the packet log on; the class revision table back to its built-in state
// before and after.
class RevisionCheckTest : public AttributeReadTest {
 protected:
  // The base set-up leaves a server and a running layer behind. Both are taken down before the
  // edition of the test parameter is selected, then the parts are rebuilt bottom up: library, log
  // folder, layer with the packet log, drive, server.
  void SetUp() override {
    AttributeReadTest::SetUp();
    server_.reset();
    DtlUninit(0);
    StopLayer();
    ASSERT_EQ(SelectLibraryByEdition(GetParam(), false), 0u);
    ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
    CreateDirectoryW(u"C:\\Logs", nullptr);
    StartLayer(0, true, "C:\\Logs");
    AimAtTheDrive();
    // Kept now because Log() reads the file after it has stopped the layer.
    logPath_ = as_GetPacketLogPath();
    TzASAAcPacketServer* server = nullptr;
    ASSERT_EQ(CreateAcPacketServer(&server, &owner_), S_OK);
    server_.reset(server);
    ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
    // Done last, so that whatever the restart left in the table does not count in a test.
    ResetTable();
  }
  void TearDown() override {
    ResetTable();
    AttributeReadTest::TearDown();
  }
  // Two states must go back together: the revisions and the loaded mark. With the mark left set, a
  // mode 1 check would read only the two classes of the formats.
  static void ResetTable() {
    as_ResetClassRevisionTable();
    MarkRevisionTableLoaded(false);
  }
  // The value goes out low byte first, as CIP sends a 16-bit word: revision 5 becomes 05 00. A
  // failed assertion here leaves only this helper, not the calling test.
  void PutClassRevision(uint16_t classId, uint16_t revision) {
    ASSERT_EQ(Network().ScriptCipAttribute(kReadsDrivePath, devicesim::CipChannel::First,
                                           devicesim::CipAddress{classId, 0, 1},
                                           {static_cast<uint8_t>(revision), static_cast<uint8_t>(revision >> 8)}),
              devicesim::Status::Ok);
  }
  // The drive answers every listed class with the revision the layer expects, as a controller would.
  void PutEveryListedClass() {
    // Slots the listing does not fill stay 0, which the loop skips. It also skips 0xFFFF, the
    // number the mode 1 tests pass to switch the mode.
    WORD listed[kClassRevisionRows] = {};
    as_ListRevisionClasses(listed);
    for (const WORD classId : listed)
      if (classId != 0 && classId != 0xFFFF) PutClassRevision(classId, as_GetClassRevision(classId));
  }
  // Ends the server and the layer before reading the log, so a test calls it after its last
  // request.
  std::string Log() {
    server_.reset();
    StopLayer();
    return ReadWholeFile(std::u16string(logPath_.begin(), logPath_.end()));
  }

  std::string logPath_;
};

// Revision 5 of both classes settles the formats with two reads. File manager revision 3 is
// ambiguous and costs a third request for the hardware revision.
TEST_P(RevisionCheckTest, ModeZeroReadsOnlyTheChangeLogAndFileManagerClassesAndTheFirmwareDecidesRevisionThree) {
  struct Case {
    const char* name;
    uint16_t changeLog;
    uint16_t fileManager;
    BOOL newChangeLog;
    BOOL newFiles;
    uint32_t requests;
    WORD effectiveChangeLog;
  } cases[] = {
      {"the revisions the layer expects", 5, 5, TRUE, TRUE, 2, 5},
      {"an older controller (its hardware revision asked)", 2, 3, FALSE, FALSE, 3, 2},
  };
  ASSERT_EQ(server_->StartCommunicating(false, nullptr), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the revision recorded in the first round would still stand in the second.
    ResetTable();
    PutClassRevision(172, c.changeLog);
    PutClassRevision(794, c.fileManager);
    // Makes the request count and the indexes 0 and 1 below start with this check.
    Control<CsCtl_ClearRequestLog_Fn>("CsCtl_ClearRequestLog")();
    // 2 is neither TRUE nor FALSE, so an output the check leaves unwritten fails the comparison.
    BOOL newChangeLog = 2, newFiles = 2;
    EXPECT_EQ(server_->CheckControllerRevisions(&newChangeLog, &newFiles), S_OK);
    EXPECT_EQ(newChangeLog, c.newChangeLog);
    EXPECT_EQ(newFiles, c.newFiles);
    EXPECT_EQ(server_->NewChangeLogFormat(), c.newChangeLog == TRUE);
    ASSERT_EQ(RequestCount(), c.requests);
    EXPECT_EQ(LoggedPart(0, kCsPartPath), (Bytes{0x20, 0xAC, 0x24, 0x00}));
    // Class 794 is 0x031A and does not fit one byte, so its path takes the 16-bit class segment;
    // 172 is 0xAC and takes the short one.
    EXPECT_EQ(LoggedPart(1, kCsPartPath), (Bytes{0x21, 0x00, 0x1A, 0x03, 0x24, 0x00}));
    EXPECT_EQ(as_GetClassRevision(172), c.effectiveChangeLog) << "a revision read that differs is recorded";
  }
  const std::string log = Log();
  EXPECT_NE(log.find("Using new change log record format for V16 and later. Software CIP Object Revision is 5"),
            std::string::npos);
  EXPECT_NE(log.find("Using old file manager system for V15 and prior. Software CIP Object Revision is 3 but "
                     "firmware revision is R"),
            std::string::npos);
  EXPECT_NE(log.find("Hardware Device Information not available!"), std::string::npos);
}

TEST_P(RevisionCheckTest, ModeOneReadsEveryListedClassOnceAndNamesTheClassesWithoutTemplate) {
  PutEveryListedClass();
  // This switches to mode 1. The drive was scripted beforehand, from the table as the reset left
  // it.
  as_SetLayerClassRevision(0xFFFF, 1);
  ASSERT_EQ(server_->StartCommunicating(false, nullptr), S_OK);
  Control<CsCtl_ClearRequestLog_Fn>("CsCtl_ClearRequestLog")();
  EXPECT_EQ(server_->CheckControllerRevisions(nullptr, nullptr), S_OK);
  const uint32_t firstCheck = RequestCount();
  EXPECT_GT(firstCheck, 2u) << "the listed classes were read";
  EXPECT_TRUE(IsRevisionTableLoaded());
  EXPECT_EQ(server_->CheckControllerRevisions(nullptr, nullptr), S_OK);
  EXPECT_EQ(RequestCount(), firstCheck + 2) << "once loaded, only the two classes of the formats";
  const std::string log = Log();
  EXPECT_NE(log.find("missing ADF Template!"), std::string::npos);
}

TEST_P(RevisionCheckTest, ATimeOutOfAClassReadEndsTheCheckAndIsAnswered) {
  PutEveryListedClass();
  as_SetLayerClassRevision(0xFFFF, 1);
  ASSERT_EQ(server_->StartCommunicating(false, nullptr), S_OK);
  Fault(4, kCsFaultCompletionStatus, 18);  // after the path check and the two classes of the formats
  EXPECT_EQ(server_->CheckControllerRevisions(nullptr, nullptr), TzE_COMM_TIMEOUT);
  // The table stays unmarked after a broken check, so a partial read does not pass for a complete
  // one.
  EXPECT_FALSE(IsRevisionTableLoaded());
  WORD revision = 0;
  Fault(0, kCsFaultCompletionStatus, 18);
  EXPECT_EQ(server_->CheckClassRevision(172, &revision), TzE_COMM_TIMEOUT) << "a time-out is never a good revision";
  EXPECT_EQ(revision, 0);
  EXPECT_EQ(server_->CheckClassRevision(0x7FF0, &revision), TzE_NOTEMPLATE);
}

INSTANTIATE_TEST_SUITE_P(Editions, RevisionCheckTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
