// The nested start and stop of the request and attribute libraries: counters, registration, the temporary
// logs and the reports of the last stop.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ConfigFixture.h"
#include "attributes/ClassRegistry.h"
#include "cip/CountedMemory.h"
#include "cip/LibraryStart.h"
#include "cip/Locks.h"
#include "cip/ProcessHelpers.h"
#include "cip/ServiceTable.h"

namespace {

namespace fs = std::filesystem;

// Maps the drive path C:\logs to root/C/logs on the host, so the tests can look for the library's
// logs with std::filesystem while the library uses its own path form.
class LibraryStartTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    logs_ = fs::path(root_.path()) / "C" / "logs";
    fs::create_directories(logs_);
    as_SetLogFilePath(nullptr, "C:\\logs");
  }
  // An ASSERT can leave a test with starts still open, and the counts would carry over into the
  // next test. The second loop takes down request starts made without the attribute library, as
  // as_StartLibraryNested makes them.
  void TearDown() override {
    while (as_GetAttributeLibraryCount() != 0) as_ExitLibrary(nullptr);
    while (as_GetRequestLibraryCount() != 0) as_StopLibraryNested(nullptr);
    ConfigFixture::TearDown();
  }
  // A missing file reads as an empty string, so an absent log makes the text searches fail instead
  // of raising an error.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string ProcessIdText() {
    char text[16];
    as_GetProcessIdText(text, sizeof text);
    return text;
  }

  kpl::test::ScopedFileRoot root_;
  fs::path logs_;
};

TEST_F(LibraryStartTest, NestedStartsRegisterOnceAndTheLastStopClearsOnce) {
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  // The number is taken from the first start rather than written as a constant, so registering
  // another class does not break the comparisons below.
  const size_t registered = oa_CountClassRegistrations();
  EXPECT_GT(registered, 0u);
  EXPECT_TRUE(as_GetAsCsState().created);
  EXPECT_TRUE(as_GetLfCsState().created);
  EXPECT_GT(as_GetServiceTableState().rows, 0u);
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  EXPECT_EQ(as_GetAttributeLibraryCount(), 2);
  EXPECT_EQ(as_GetRequestLibraryCount(), 2);
  EXPECT_EQ(oa_CountClassRegistrations(), registered) << "a nested start registers nothing more";
  // The first of two stops takes the count from 2 to 1, so the registry and both locks must
  // survive it; the second reaches 0 and clears them.
  EXPECT_EQ(as_ExitLibrary("Test"), 0);
  EXPECT_EQ(oa_CountClassRegistrations(), registered) << "the registry stays until the last stop";
  EXPECT_TRUE(as_GetAsCsState().created);
  EXPECT_EQ(as_ExitLibrary("Test"), 0);
  EXPECT_EQ(oa_CountClassRegistrations(), 0u);
  EXPECT_FALSE(as_GetAsCsState().created);
  EXPECT_FALSE(as_GetLfCsState().created);
  // A stop too many must leave the count at 0: a negative count would also pass the != 0 test in
  // TearDown.
  EXPECT_EQ(as_ExitLibrary("Test"), 0) << "a stopped library answers 0";
  EXPECT_EQ(as_GetAttributeLibraryCount(), 0);
}

// The built-in service table stays from one start to the next (its lookups answer in between), out of the
// counted memory while the library is stopped; a table a row was added to is freed by the stop, and the next
// start builds the built-in rows again.
TEST_F(LibraryStartTest, TheBuiltInServiceTableStaysBetweenStartsOutOfTheCount) {
  // Drops any table an earlier test left, so the baseline holds no table, the first pass has to
  // build one and the second starts with the kept one.
  as_FreeServiceTable();
  const DWORD stopped = as_GetMemoryCounters().amount;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_EQ(as_InitLibrary("Test"), 0);
    EXPECT_EQ(as_GetServiceTableState().rows, 346);
    EXPECT_GT(as_GetMemoryCounters().amount, stopped) << "counted while the library runs";
    ASSERT_EQ(as_ExitLibrary("Test"), 0) << "the stop reports no memory left allocated";
    EXPECT_EQ(as_GetMemoryCounters().amount, stopped);
    EXPECT_EQ(as_GetServiceTableState().rows, 346) << "kept for the next start";
    EXPECT_STREQ(as_GetServiceName(0x6A, 0x4C), "Read");
  }

  ASSERT_EQ(as_InitLibrary("Test"), 0);
  // The added row marks the table as changed. The stop then frees it, which shows as 0 rows where
  // the passes above still had 346.
  ASSERT_EQ(as_AddServiceEntry(0x7E, "Beyond The Layer", 0x77, 1978), 0);
  ASSERT_EQ(as_ExitLibrary("Test"), 0);
  EXPECT_EQ(as_GetMemoryCounters().amount, stopped);
  EXPECT_EQ(as_GetServiceTableState().rows, 0) << "a table with an added row is not the built-in one";
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  EXPECT_EQ(as_GetServiceTableState().rows, 346);
  // The class comes first here, while as_AddServiceEntry takes the service code first: the row
  // added with 0x7E and 0x77 is looked up as 0x77, 0x7E.
  EXPECT_STREQ(as_GetServiceName(0x77, 0x7E), "<Unknown Service>");
  ASSERT_EQ(as_ExitLibrary("Test"), 0);
}

TEST_F(LibraryStartTest, EmptyTemporaryLogsAreDeletedAndOnlyTheOnesThisStartOpened) {
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  // Checked before the stop, because it is the start itself that deletes a log holding nothing but
  // its header.
  EXPECT_FALSE(fs::exists(logs_ / "TestOA.Log")) << "nothing followed the header";
  ASSERT_EQ(as_ExitLibrary("Test"), 0);
  // The registry close errors are counted for the whole process: an earlier test's leave the stop a line.
  if (as_GetMemoryCounters().regCloseErrors == 0) { EXPECT_FALSE(fs::exists(logs_ / "TestAS.Log")); }

  // A file of the base name that cannot be replaced: the start falls back to the name with the process id,
  // deletes that one and leaves the other alone. (The last stop dropped the trace sink: a new one.)
  TraceCapture second;
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the library starts.
  std::ofstream(logs_ / "TestOA.Log") << "another process's log";
  // One failure only: it hits the attempt to replace TestOA.Log, and the later delete of the file
  // with the process id must go through.
  kpl::test::faults().failNext("DeleteFileW", 1, E_FAIL, ERROR_SHARING_VIOLATION);
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  EXPECT_FALSE(fs::exists(logs_ / ("TestOA" + ProcessIdText() + ".Log")));
  EXPECT_EQ(Read(logs_ / "TestOA.Log"), "another process's log");
  as_ExitLibrary("Test");

  TraceCapture third;
  // Without a name the log takes the base name OaDiagnostics.
  ASSERT_EQ(as_InitLibrary(nullptr), 0);
  EXPECT_FALSE(fs::exists(logs_ / "OaDiagnostics.Log"));
  as_ExitLibrary(nullptr);
}

TEST_F(LibraryStartTest, TheLastStopReportsMemoryNotFreedAndRegistryKeysNotClosed) {
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  void* leaked = as_Alloc(24);
  ASSERT_NE(leaked, nullptr);
  // The value has to exist so that the read below opens its key and reaches the RegCloseKey call
  // that is made to fail.
  SetValue("Probe", "1");
  kpl::test::faults().failNext("RegCloseKey", 1, E_FAIL, ERROR_INVALID_HANDLE);
  char buffer[16] = {};
  DWORD size = sizeof buffer;
  as_ReadRegistryValue("Probe", buffer, &size);
  // Read back instead of assumed to be 1, since the counter runs for the whole process and earlier
  // tests may have raised it.
  const DWORD closeErrors = as_GetMemoryCounters().regCloseErrors;
  ASSERT_GT(closeErrors, 0u);
  EXPECT_EQ(as_ExitLibrary("Test"), 1) << "memory was left allocated";
  const std::string log = Read(logs_ / "TestAS.Log");
  EXPECT_NE(log.find("Memory Allocation Count   (as_aloc_cnt) = "), std::string::npos) << log;
  EXPECT_NE(log.find("Memory Deallocation Count (as_free_cnt) = "), std::string::npos);
  // The amount is written in hexadecimal and decimal: the 24 bytes taken above are 0x18.
  EXPECT_NE(log.find("Amount not Deallocated    (asamount)    = 00000018  (24 bytes)"), std::string::npos) << log;
  EXPECT_NE(log.find("Maximum Amount Allocated  (asmaximum)   = "), std::string::npos);
  EXPECT_NE(log.find("Error Count from RegCloseKey()  (as_RegCloseKeyErrors) = " + std::to_string(closeErrors)),
            std::string::npos)
      << log;
  // The stop reports the block but leaves it allocated, so the test frees it, passing the size it
  // was allocated with.
  as_Free(leaked, 24);
}

TEST_F(LibraryStartTest, AStartThatCannotMakeItsLocksIsRefusedAndCountsNothing) {
  kpl::test::faults().failNext("CreateMutexW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(as_InitLibrary("Test"), 0xFFFF);
  EXPECT_EQ(as_GetAttributeLibraryCount(), 0);
  EXPECT_EQ(as_GetRequestLibraryCount(), 0);
  EXPECT_FALSE(as_GetAsCsState().created);
  EXPECT_EQ(oa_CountClassRegistrations(), 0u) << "nothing registered without locks";
  // The second lock failing takes the first one down again.
  ASSERT_EQ(as_CreateAsCs(), 0);
  // The first lock was made by hand above, so the one failing CreateMutexW call now falls on the
  // second lock.
  kpl::test::faults().failNext("CreateMutexW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(as_StartLibraryNested(), 0xFFFF);
  EXPECT_FALSE(as_GetAsCsState().created);
  EXPECT_FALSE(as_GetLfCsState().created);
  EXPECT_EQ(as_GetRequestLibraryCount(), 0);
  EXPECT_EQ(as_InitLibrary("Test"), 0) << "a later start succeeds";
}

TEST_F(LibraryStartTest, LockTracingFollowsItsRegistryValueAtTheFirstStart) {
  SetValue("Txq00028596Verbose", "1");
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  EXPECT_TRUE(as_IsLockTracing());
  // This takes the count to 0, so the next start is a first start again and reads the changed
  // value.
  as_ExitLibrary("Test");
  SetValue("Txq00028596Verbose", "0");
  TraceCapture again;
  ASSERT_EQ(as_InitLibrary("Test"), 0);
  EXPECT_FALSE(as_IsLockTracing());
  as_ExitLibrary("Test");
}

TEST_F(LibraryStartTest, TypeSizeErrorsAreWrittenAndCounted) {
  EXPECT_EQ(as_CheckTypeSizes(), 0) << "the library's own types have their sizes";
  // Each row holds a name, the actual size and the required size. The first agrees and the other
  // two differ, hence the result 2.
  const AsTypeSize rows[] = {{"TzUINT8", 1, 1}, {"TzACADDR", 8, 4}, {"TzINT", 4, 2}};
  trace().Clear();
  EXPECT_EQ(as_CheckTypeSizes(rows, 3), 2);
  EXPECT_EQ(trace().text(),
            "Error at TzACADDR - ASLIB Typedef Size is 8 but MUST be 4"
            "Error at TzINT - ASLIB Typedef Size is 4 but MUST be 2");
}

}  // namespace
