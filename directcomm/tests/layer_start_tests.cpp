// The layer's start and stop as a whole: the edition chosen by the record's mode, an early end that leaves
// nothing behind, the settings read at the start, and a stop that leaves nothing counted behind.
#include <cstddef>
#include <cstring>

#include "DtlBindingFixture.h"
#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/LibraryStart.h"
#include "cip/Locks.h"
#include "kpl/sys/tls.h"
#include "kpl/test/process.h"
#include "messaging/LayerStart.h"
#include "transport/ChannelLocks.h"
#include "transport/EditionDetection.h"
#include "transport/EditionState.h"
#include "transport/OpenDrivers.h"

namespace dtl_binding_test {
namespace {

class LayerStartTest : public DtlBindingTest {
 protected:
  void SetUp() override {
    DtlBindingTest::SetUp();
    std::memset(&record_, 0, sizeof record_);
    record_.size = sizeof record_;
    record_.applicationName = "TzOnlineServicesUnitTestManager";
    record_.editionMode = kEditionAutomatic;
  }
  void TearDown() override {
    while (GetTzOnlineStartCount() != 0) UninitializeTzOnline();
    kpl::test::setPriorityClass(NORMAL_PRIORITY_CLASS);
    DtlBindingTest::TearDown();
  }
  static void ExpectNothingSetUp() {
    EXPECT_EQ(GetTzOnlineStartCount(), 0);
    EXPECT_FALSE(as_GetAsCsState().created);
    EXPECT_FALSE(AreChannelLocksReady());
    EXPECT_EQ(GetMessageEventSlot(), TLS_OUT_OF_INDEXES);
    EXPECT_EQ(GetDriverInfo()->entries, nullptr);
    EXPECT_EQ(as_GetAttributeLibraryCount(), 0);
    std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
    EXPECT_EQ(ExistingDtlWrapperManager(), nullptr) << "no client library left bound";
  }

  TzOnlineInitInfo record_;
  TraceCapture trace_;
};

TEST_F(LayerStartTest, StartAndStopLeaveNothingBehind) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  const AsMemoryCounters before = as_GetMemoryCounters();
  InitializeTzOnline("DrivesKPL", &record_, nullptr);
  ASSERT_EQ(GetTzOnlineStartCount(), 1);
  EXPECT_TRUE(as_GetAsCsState().created);
  EXPECT_TRUE(AreChannelLocksReady());
  EXPECT_EQ(GetDriverInfo()->capacity, 16u);
  EXPECT_NE(GetMessageEventSlot(), TLS_OUT_OF_INDEXES);
  const DWORD written = record_.editionMode;  // a field of the packed record
  EXPECT_EQ(written, kEditionClassic) << "the automatic mode writes the chosen edition back";
  EXPECT_TRUE(IsClassicEdition());
  UninitializeTzOnline();
  ExpectNothingSetUp();
  EXPECT_EQ(as_GetMemoryCounters().amount, before.amount);
  EXPECT_LT(trace_.text().find("UpdateCachedTarget()"), trace_.text().find("DumpScoutlistChannels()"))
      << "the stop's steps in order";
}

struct ModeCase {
  DWORD mode;
  bool started;
};

TEST_F(LayerStartTest, EditionModesAndAnEarlyEndThatUndoesItself) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  CreateDirectoryW(u"C:\\ProgramData", nullptr);
  const ModeCase cases[] = {{1, true}, {2, true}, {5, true}, {6, true}, {7, false}, {0, false}, {3, false}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    record_.editionMode = c.mode;
    TraceCapture capture;  // the last stop drops the trace sink
    InitializeTzOnline("DrivesKPL", &record_, nullptr);
    EXPECT_EQ(GetTzOnlineStartCount(), c.started ? 1 : 0);
    if (c.started) {
      EXPECT_TRUE(IsClassicEdition()) << "Classic is the one installed";
      UninitializeTzOnline();
    } else {
      EXPECT_TRUE(capture.Contains("InitializeTzOnline() - the layer is not started: ")) << capture.text();
    }
    ExpectNothingSetUp();
  }
}

TEST_F(LayerStartTest, TheEditionIsWrittenBackOnlyIntoARecordThatHoldsIt) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  record_.editionMode = kEditionAutomatic;
  record_.size = offsetof(TzOnlineInitInfo, editionMode) + sizeof(DWORD) - 1;
  InitializeTzOnline("DrivesKPL", &record_, nullptr);
  const DWORD kept = record_.editionMode;
  EXPECT_EQ(kept, kEditionAutomatic) << "61 bytes: the mode is not the record's";
  UninitializeTzOnline();
}

TEST_F(LayerStartTest, RealTimeProcessesOptimiseThreads) {
  kpl::test::setPriorityClass(REALTIME_PRIORITY_CLASS);
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_TRUE(IsTzOnlineRealTime());
  EXPECT_TRUE(IsThreadOptimizationOn());
  UninitializeTzOnline();
  kpl::test::setPriorityClass(NORMAL_PRIORITY_CLASS);
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_FALSE(IsTzOnlineRealTime());
  UninitializeTzOnline();
}

TEST(ChannelLocks, TheBrowseTableLockIsReentrantAndCounted) {
  LockScoutlistChannelTable();  // without the locks: nothing
  EXPECT_EQ(GetScoutlistTableLockCounts().entries, 0u);
  InitChannelLocks();
  LockScoutlistChannelTable();
  LockScoutlistChannelTable();
  UnlockScoutlistChannelTable();
  EXPECT_EQ(GetScoutlistTableLockCounts().entries, 2u);
  EXPECT_EQ(GetScoutlistTableLockCounts().leaves, 1u);
  UnlockScoutlistChannelTable();
  EnterSendContextLock();
  LeaveSendContextLock();
  DeleteChannelLocks();
  EXPECT_FALSE(AreChannelLocksReady());
}

}  // namespace
}  // namespace dtl_binding_test
