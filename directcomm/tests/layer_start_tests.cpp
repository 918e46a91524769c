// The layer's start and stop as a whole: the edition chosen by the record's mode, an early end that leaves
// nothing behind, the settings read at the start, and a stop that leaves nothing counted behind.
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kpl/win32.h"
#include "DtlBindingFixture.h"
#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "cip/ConfigRegistry.h"
#include "cip/DebugStop.h"
#include "commserver/CommServerControl.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/ResultCodes.h"
#include "cip/CountedMemory.h"
#include "cip/LibraryStart.h"
#include "cip/Locks.h"
#include "kpl/sys/tls.h"
#include "kpl/test/process.h"
#include "directcomm/SplicePaths.h"
#include "messaging/LayerStart.h"
#include "messaging/SplicePaths.h"
#include "transport/CachedTargets.h"
#include "transport/ChannelLocks.h"
#include "transport/ScoutlistOwnerRequests.h"
#include "transport/DtsaAccess.h"
#include "transport/EditionDetection.h"
#include "transport/EditionState.h"
#include "transport/OpenDrivers.h"

namespace dtl_binding_test {
namespace {

// Each test installs an edition where it needs one, starts the layer, looks at the state the start
// built up and stops it again. The record is passed to the start by address and may be written to,
// so each test begins with a freshly filled one.
class LayerStartTest : public DtlBindingTest {
 protected:
  void SetUp() override {
    DtlBindingTest::SetUp();
    // Fields that a test does not set stay zero, among them the pointer to the options.
    std::memset(&record_, 0, sizeof record_);
    // The size tells the layer which fields the record holds; one test shortens it to leave the
    // mode out.
    record_.size = sizeof record_;
    // Also names the packet log, which one of the tests below reads back as this name with ".Log".
    record_.applicationName = "TzOnlineServicesUnitTestManager";
    record_.editionMode = kEditionAutomatic;
  }
  // The starts are counted, so a test that ended early is brought back to zero here. The priority
  // class belongs to the process and would otherwise carry over into the next test.
  void TearDown() override {
    while (GetTzOnlineStartCount() != 0) UninitializeTzOnline();
    kpl::test::setPriorityClass(NORMAL_PRIORITY_CLASS);
    DtlBindingTest::TearDown();
  }
  // A switch of the layer: the default text of its subkey under the layer's keys.
  static void SetSwitch(const std::string& name, const char* text) {
    HKEY key = nullptr;
    const std::string path = std::string("SOFTWARE\\Corvane Software\\Brantel 5000.1\\Communications\\") + name;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The null name addresses the key's default value, and the length includes the terminator, as
    // REG_SZ expects.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Used after a normal stop, after a refused start and after work done without any start: all of
  // them have to leave the same empty state.
  static void ExpectNothingSetUp() {
    EXPECT_EQ(GetTzOnlineStartCount(), 0);
    EXPECT_FALSE(as_GetAsCsState().created);
    EXPECT_FALSE(AreChannelLocksReady());
    EXPECT_EQ(GetMessageEventSlot(), TLS_OUT_OF_INDEXES);
    EXPECT_EQ(GetDriverInfo()->entries, nullptr);
    EXPECT_EQ(as_GetAttributeLibraryCount(), 0);
    // Held while the binding is looked at, and released on return. The calling thread must not
    // hold this lock already, since a shared_mutex may not be locked twice by one thread.
    std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
    EXPECT_EQ(ExistingDtlWrapperManager(), nullptr) << "no client library left bound";
  }

  TzOnlineInitInfo record_;
  TraceCapture trace_;
};

TEST_F(LayerStartTest, StartAndStopLeaveNothingBehind) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  // Taken after the edition was detected and before the start, so the comparison at the end covers
  // just the start, the cached target and the stop.
  const AsMemoryCounters before = as_GetMemoryCounters();
  InitializeTzOnline("DrivesKPL", &record_, nullptr);
  ASSERT_EQ(GetTzOnlineStartCount(), 1);
  EXPECT_TRUE(as_GetAsCsState().created);
  EXPECT_TRUE(AreChannelLocksReady());
  // Room for 16 drivers at first; the packet log test below adds a seventeenth to make the table
  // grow.
  EXPECT_EQ(GetDriverInfo()->capacity, 16u);
  EXPECT_NE(GetMessageEventSlot(), TLS_OUT_OF_INDEXES);
  // Copied out first because the expectation takes its arguments by reference, and a reference
  // cannot be bound to a packed field.
  const DWORD written = record_.editionMode;  // a field of the packed record
  EXPECT_EQ(written, kEditionClassic) << "the automatic mode writes the chosen edition back";
  EXPECT_TRUE(IsClassicEdition());
  const BYTE target[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  UpdateCachedTarget(target, sizeof target, "WS!TCP-1\\10.1.1.1");
  // Proves that there is a cache for the stop to empty. Without the entry above, the later check
  // could pass without showing anything.
  ASSERT_TRUE(IsCachedTargetManagerAlive());
  UninitializeTzOnline();
  ExpectNothingSetUp();
  EXPECT_FALSE(IsCachedTargetManagerAlive()) << "the stop empties the browse target cache";
  EXPECT_EQ(as_GetMemoryCounters().amount, before.amount);
  EXPECT_EQ(BrowseCancelThreadsRunning(), 0u);
}

struct ModeCase {
  DWORD mode;
  bool started;
};

TEST_F(LayerStartTest, EditionModesAndAnEarlyEndThatUndoesItself) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  CreateDirectoryW(u"C:\\ProgramData", nullptr);
  // Four modes start the layer and three are refused. Refused modes stand at the end, so they also
  // run after starts and stops that worked.
  const ModeCase cases[] = {{1, true}, {2, true}, {5, true}, {6, true}, {7, false}, {0, false}, {3, false}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    record_.editionMode = c.mode;
    TraceCapture capture;  // the last stop drops the trace sink
    InitializeTzOnline("DrivesKPL", &record_, nullptr);
    // A refused start is not counted, so it needs no stop, and the branch below calls one only
    // after a real start.
    EXPECT_EQ(GetTzOnlineStartCount(), c.started ? 1 : 0);
    if (c.started) {
      EXPECT_TRUE(IsClassicEdition()) << "Classic is the one installed";
      UninitializeTzOnline();
    } else {
      EXPECT_TRUE(capture.Contains("InitializeTzOnline() - the layer is not started: ")) << capture.text();
    }
    // Outside the branches on purpose: a refused start has to undo its work as completely as a
    // stop does.
    ExpectNothingSetUp();
  }
}

TEST_F(LayerStartTest, TheEditionIsWrittenBackOnlyIntoARecordThatHoldsIt) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  record_.editionMode = kEditionAutomatic;
  // One byte short of holding the whole mode: the field begins at 58 and takes 4 bytes, so 62
  // would be enough and 61 is not.
  record_.size = offsetof(TzOnlineInitInfo, editionMode) + sizeof(DWORD) - 1;
  InitializeTzOnline("DrivesKPL", &record_, nullptr);
  // Still the automatic mode, although the record starts with the same value as in the first test,
  // where the chosen edition was written over it.
  const DWORD kept = record_.editionMode;
  EXPECT_EQ(kept, kEditionAutomatic) << "61 bytes: the mode is not the record's";
  UninitializeTzOnline();
}

TEST_F(LayerStartTest, RealTimeProcessesOptimiseThreads) {
  // Set before the start, which is when the layer looks at the priority class.
  kpl::test::setPriorityClass(REALTIME_PRIORITY_CLASS);
  // No record is passed: the start works without one.
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_TRUE(IsTzOnlineRealTime());
  EXPECT_TRUE(IsThreadOptimizationOn());
  UninitializeTzOnline();
  kpl::test::setPriorityClass(NORMAL_PRIORITY_CLASS);
  // A second start in the same process has to look at the priority again and not keep the answer
  // of the first.
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_FALSE(IsTzOnlineRealTime());
  UninitializeTzOnline();
}

TEST_F(LayerStartTest, InitialisingTheClientLibrary) {
  // Asked before any start, when no client library is bound.
  EXPECT_EQ(InitializeDtl(1, false, false), TzE_NOTINITIALIZED);
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  ASSERT_EQ(GetTzOnlineStartCount(), 1);
  HMODULE module = nullptr;
  {
    // The lock covers only the look at the binding and is released before the calls below. The
    // module handle stays usable because the layer is not stopped until the end of the test.
    std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
    ASSERT_NE(ExistingDtlWrapperManager(), nullptr);
    module = ExistingDtlWrapperManager()->Module();
  }
  ASSERT_NE(module, nullptr);
  // The installed client library is a test double with control functions of its own. They are
  // fetched by name from the very module the layer has bound, so they steer and count the calls
  // the layer makes.
  auto setInitAnswer = reinterpret_cast<CsCtl_SetInitAnswer_Fn>(GetProcAddress(module, "CsCtl_SetInitAnswer"));
  auto getCounters = reinterpret_cast<CsCtl_GetCounters_Fn>(GetProcAddress(module, "CsCtl_GetCounters"));
  ASSERT_NE(setInitAnswer, nullptr);
  ASSERT_NE(getCounters, nullptr);
  CreateDirectoryW(u"C:\\Logs", nullptr);
  OpenDtlDiagnostics("C:\\Logs", "Probe", 2);
  ASSERT_TRUE(GetDtlDiagnosticsFile()->HasFile());
  // Fetches the counters anew at each use, so the values before and after a call can be compared.
  auto initCalls = [&] {
    CsCounters counters{};
    getCounters(&counters);
    return counters.initCalls;
  };

  EXPECT_FALSE(IsDtlInitialized());
  EXPECT_EQ(InitializeDtl(1, false, false), S_OK);
  EXPECT_TRUE(IsDtlInitialized());
  const uint32_t calls = initCalls();
  EXPECT_EQ(InitializeDtl(1, false, false), S_OK);
  EXPECT_EQ(initCalls(), calls) << "an initialised library is not asked again";
  // Remembered for the log check at the end, because this mode decides which flags the call with a
  // true second argument uses.
  const bool spliceMode = as_IsSpliceMode() != 0;
  // A true second argument asks the library again although it is initialised, which the call
  // counter confirms.
  EXPECT_EQ(InitializeDtl(1, true, false), S_OK) << "39: already initialised counts as success";
  EXPECT_EQ(initCalls(), calls + 1);
  struct AnswerCase {
    uint32_t answer;
    HRESULT result;
  };
  // The third argument asks again as well. Answer 0 is success, 185 has a result of its own and 7
  // stands for the other failures. Unlike the 39 above, 185 is handed on to the caller.
  for (const AnswerCase& c : {AnswerCase{0, S_OK}, AnswerCase{185, TzE_DTL_ALREADYINIT}, AnswerCase{7, TzE_DTL_INITFAILED}}) {
    setInitAnswer(c.answer);
    EXPECT_EQ(InitializeDtl(1, false, true), c.result) << c.answer;
  }
  // Answers stay set inside the library, so the usual one is restored before the stop.
  setInitAnswer(0);
  // Closed before the file is read, so that everything logged is in it.
  CloseDtlDiagnostics();
  std::ifstream file(kpl::fs::MapPath(u"C:\\Logs\\Probe_NetwickDTLDiagnostics.Log").posix);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("DTL_INIT_KMO_EX(MaxDefines=1, Flags=0x00020002)"), std::string::npos) << log;
  // Outside splice mode the second kind of call carries one more flag, 0x00010000, which turns
  // 0x00020002 into 0x00030002. In splice mode both kinds are logged alike, and the check repeats
  // the one above.
  EXPECT_NE(log.find(spliceMode ? "Flags=0x00020002" : "DTL_INIT_KMO_EX(MaxDefines=1, Flags=0x00030002)"), std::string::npos)
      << log;
  UninitializeTzOnline();
  EXPECT_FALSE(IsDtlInitialized()) << "the stop uninitialised the library";
}

TEST_F(LayerStartTest, DriverNamesThroughTheServer) {
  std::vector<std::string> names;
  EXPECT_EQ(GetDriverNameList(&names), TzE_NOTINITIALIZED);
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  // The layer is started here, so the answer concerns the null list and not the missing start.
  EXPECT_EQ(GetDriverNameList(nullptr), E_INVALIDARG);
  ASSERT_EQ(GetDriverNameList(&names), S_OK);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WORD type = 0;
    DWORD driverId = 0;
    // The name is taken apart into a type and an id, and the next line builds the network name
    // from these two again. Both ways have to agree.
    const std::string network = ParseDriverName(name.c_str(), &type, &driverId);
    EXPECT_EQ(network, GetNetworkName(type, driverId));
    // Needed beside the comparison above, which would also hold if both functions answered
    // "ERROR".
    EXPECT_NE(network, "ERROR");
    // Known to the server only without the edition's server name: found on the second pass.
    WORD prefixedType = 0;
    DWORD prefixedId = 0;
    EXPECT_EQ(ParseDriverName(("Netwick API!" + name).c_str(), &prefixedType, &prefixedId), network);
    EXPECT_EQ(prefixedType, type);
    EXPECT_EQ(prefixedId, driverId);
  }
  // Starts at a value that is not zero, so the check below shows that a failed lookup clears the
  // type.
  WORD type = 9;
  DWORD driverId = 9;
  EXPECT_EQ(ParseDriverName("NoSuchDriver-1", &type, &driverId), "ERROR");
  EXPECT_EQ(type, 0u);
  // A handle of -1 is the answer for a name the server does not know.
  EXPECT_EQ(GetDriverHandle("NoSuchDriver-1"), -1);
  UninitializeTzOnline();
}

TEST_F(LayerStartTest, ThreadOptimisationOffByItsRegistryValue) {
  // Written before the start, which reads it.
  SetSwitch("ThreadOptimization", "0");
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_FALSE(IsThreadOptimizationOn());
  UninitializeTzOnline();
  kpl::test::setPriorityClass(REALTIME_PRIORITY_CLASS);
  // The value "0" is still in the registry at this start, so the priority class alone accounts for
  // the different result.
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_TRUE(IsThreadOptimizationOn()) << "a real-time process optimises threads whatever the value says";
  UninitializeTzOnline();
}

TEST_F(LayerStartTest, TheDisabledWatchDogIsReportedWhileADebuggerIsAttached) {
  struct Case {
    bool debugger;
    const char* value;  // null: none
    bool reported;
  };
  // The order matters: a value once written stays in the registry for the following rounds, so the
  // two cases without a value come first.
  for (const Case& c : {Case{false, nullptr, false}, Case{true, nullptr, true}, Case{true, "0", true},
                        Case{true, "1", false}}) {
    SCOPED_TRACE(std::string(c.debugger ? "debugger" : "no debugger") + (c.value != nullptr ? c.value : " none"));
    if (c.value != nullptr) SetSwitch("ConnectionWatchDog", c.value);
    // Set before the start, which writes the report, and cleared after the stop so that later
    // tests do not run as if debugged.
    kpl::test::setDebuggerPresent(c.debugger);
    TraceCapture capture;
    InitializeTzOnline("DrivesKPL", nullptr, nullptr);
    UninitializeTzOnline();
    kpl::test::setDebuggerPresent(false);
    // Compared with the expected flag, so a report that should not appear fails as well as a
    // missing one.
    EXPECT_EQ(capture.Contains("MSVC Lockup -- ASAPacketServer Connection Watch Dog Thread is DISABLED"), c.reported);
    if (c.reported)
      EXPECT_TRUE(capture.Contains("               Set Registry Key SOFTWARE\\Corvane Software\\Brantel 5000.1\\"
                                   "Communications\\ConnectionWatchDog = 1"))
          << capture.text();
  }
}

TEST_F(LayerStartTest, ClosingBrowseTargetsToleratesTheEditionsClosedAnswer) {
  Install(commserver::Edition::Classic, kClassicBuild);
  StartWith(DetectEdition());
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  HMODULE module = nullptr;
  {
    std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
    module = ExistingDtlWrapperManager()->Module();
  }
  // Taken from the bound module, so it sets the answer that the layer's own close calls receive.
  auto setCloseAnswer = reinterpret_cast<CsCtl_SetCloseDtsaAnswer_Fn>(GetProcAddress(module, "CsCtl_SetCloseDtsaAnswer"));
  ASSERT_NE(setCloseAnswer, nullptr);
  // Taken while the layer runs. The amount has to be back at this value after three rounds, each
  // of which allocates a block that the table frees.
  const AsMemoryCounters before = as_GetMemoryCounters();
  struct Case {
    uint32_t answer;
    HRESULT result;
    DWORD failures;
  };
  // The answers 156 and 0 both count as closed, while 7 makes the whole call fail and is counted
  // as one failure.
  for (const Case& c : {Case{156, S_OK, 0}, Case{0, S_OK, 0}, Case{7, E_FAIL, 1}}) {
    SCOPED_TRACE(c.answer);
    // Allocated with the layer's own counted allocator because the table takes the block over:
    // closing the drivers frees it, and the test must not do so again.
    void* dtsa = as_Alloc(kLayerDtsaBytes);
    ASSERT_NE(dtsa, nullptr);
    SetDtsaType(dtsa, 110);
    SetDtsaDriverId(dtsa, 5);
    DWORD driverId = 0;
    ASSERT_EQ(AddBrowseTargetEntry("Netwick API", "AB_ETH-1", dtsa, &driverId), S_OK);
    EXPECT_EQ(driverId, 5u);
    setCloseAnswer(c.answer);
    // Starts at 99, so a count of 0 is seen to be written.
    DWORD failures = 99;
    EXPECT_EQ(CloseOpenDrivers(&failures), c.result);
    EXPECT_EQ(failures, c.failures);
    const DriverInfo& table = *GetDriverInfo();
    // The closed entry stays in the table as its last one, at the count less one, and only loses
    // its block. This holds in the failing round too.
    EXPECT_EQ(table.entries[table.numberOfOpenDrivers - 1]->dtsa, nullptr) << "every DTSA is freed";
  }
  // Put back before the stop, so the layer's own closing does not receive the failing answer.
  setCloseAnswer(0);
  EXPECT_EQ(as_GetMemoryCounters().amount, before.amount);
  UninitializeTzOnline();
}

TEST_F(LayerStartTest, WithThePacketLogTheTablesGrowthAndEntriesAreWritten) {
  CreateDirectoryW(u"C:\\Logs", nullptr);
  TzOnlineInitOptions options{};
  options.size = sizeof options;
  // The position in the array tells which option is meant; the other entries stay zero from the
  // initialisation.
  options.entries[2] = {0, "C:\\Logs"};  // the log file folder
  // The record keeps only a pointer, so the options have to live as long as the start may read
  // them. Here they last until the end of the test.
  record_.options = &options;
  InitializeTzOnline("DrivesKPL", &record_, nullptr);
  ASSERT_NE(GetDiagnostics(), nullptr) << "the packet log is on";
  // Seventeen entries with the numbers 0 to 16. The first 16 fill the table, and the last makes it
  // grow, which the log reports with the count 16 and the next id 17.
  for (DWORD i = 0; i < 17; ++i) ASSERT_EQ(AddDriverEntry(("AB_ETH-" + std::to_string(i)).c_str(), i, true), S_OK);
  // The part before the exclamation mark is the server name, and 64 letters do not fit its field.
  // The entry is refused with an error instead of being cut short.
  EXPECT_EQ(AddDriverEntry((std::string(64, 'S') + "!drv").c_str(), 1, true), TzE_COMM_TARGETFAILED);
  // Stopped before the file is read, because the list of open drivers checked last is written by
  // the stop.
  UninitializeTzOnline();
  std::ifstream file(kpl::fs::MapPath(u"C:\\Logs\\TzOnlineServicesUnitTestManager.Log").posix);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Netwick API!AB_ETH-0   DriverID=0x00000000 - Successful"), std::string::npos) << log;
  EXPECT_NE(log.find("pDriverInfo->numberOfOpenDrivers is 16 - Allocating More Entries!"), std::string::npos) << log;
  EXPECT_NE(log.find("pDriverInfo->OpenDriverId is        16 - Next Driver Id is 17"), std::string::npos);
  EXPECT_NE(log.find("Note: Since DTL_GetHandleByDriverName() is used, ID's are no longer 1-32!"), std::string::npos);
  EXPECT_NE(log.find("ERROR: TzDRIVERNAMES[].ServerName[] too small!"), std::string::npos);
  EXPECT_NE(log.find("Driver Not Added!"), std::string::npos);
  EXPECT_NE(log.find("Open Driver Info"), std::string::npos) << "the stop lists the table";
}

TEST_F(LayerStartTest, SplicesWithoutDevicesAnswerUnderEitherEdition) {
  struct Case {
    commserver::Edition edition;
    const char* build;
  };
  for (const Case& c : {Case{commserver::Edition::Classic, kClassicBuild}, Case{commserver::Edition::Enterprise, kEnterpriseBuild}}) {
    // A new file root and registry for each round, so the edition installed in the first is not
    // found by the second.
    kpl::test::ScopedFileRoot machine;
    kpl::test::useInMemoryRegistry();
    Install(c.edition, c.build);
    StartWith(DetectEdition());
    char result[SPLICEPATHS_RESULT_CAPACITY];
    // The driver name of the first path and the whole second path make up the result: TCP-1 and
    // "01 05" become "TCP-1!01 05" behind the marker. The server name "Net" and the first path's
    // own "01" do not appear in it.
    EXPECT_EQ(SplicePathsToBuffer("Net!TCP-1!!01", "01 05", result, sizeof result), TRUE);
    EXPECT_STREQ(result, "!!!CIPPATH!!!TCP-1!01 05");
    EXPECT_EQ(SplicePathsToBuffer("!ZT_DF1-1!!", "01 02", result, sizeof result), TRUE);
    EXPECT_STREQ(result, "!!!CIPPATH!!!ZT_DF1-1!01 02");
    // A path that needs the devices is not spliced yet.
    EXPECT_EQ(SplicePathsToBuffer("x!TCP-1!!01 00 12 08 31 30 2e 31 2e 31 2e 31", "01 02", result, sizeof result), FALSE);
    // A refused splice empties the buffer, so the result of the call before it is not left there
    // to be taken for the answer.
    EXPECT_STREQ(result, "");
    // Splicing these paths neither starts the layer nor leaves a client library bound.
    ExpectNothingSetUp();
    // Called in each round while the installed files of that edition still exist; the file root
    // goes at the end of the loop body.
    ReleaseDtlLibrariesAtLayerUnload();
  }
}

TEST(ChannelLocks, TheBrowseTableLockIsReentrantAndCounted) {
  LockScoutlistChannelTable();  // without the locks: nothing
  EXPECT_EQ(GetScoutlistTableLockCounts().entries, 0u);
  InitChannelLocks();
  // The same thread takes the lock twice, which would block here if it were not reentrant.
  LockScoutlistChannelTable();
  LockScoutlistChannelTable();
  UnlockScoutlistChannelTable();
  // Two and not three: the call made before the locks existed is not counted. One leave has been
  // counted so far, so the thread still holds the lock once.
  EXPECT_EQ(GetScoutlistTableLockCounts().entries, 2u);
  EXPECT_EQ(GetScoutlistTableLockCounts().leaves, 1u);
  UnlockScoutlistChannelTable();
  // Shows only that this lock can be entered and left once the locks are set up.
  EnterSendContextLock();
  LeaveSendContextLock();
  // Comes after each counted entry has been matched by a leave, so no lock is deleted while held.
  DeleteChannelLocks();
  EXPECT_FALSE(AreChannelLocksReady());
}

}  // namespace
}  // namespace dtl_binding_test
