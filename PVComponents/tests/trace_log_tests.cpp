/*
 * Drives the dump log and the time log through their global switches, then compares the written
 * files with the exact text expected. Every fixture test has its own file root, an in-memory
 * registry and a clock that moves when told, which makes headers and elapsed times predictable.
 * The message and depth of an entry reach the writers through globals, so the helpers hold
 * CTraceLogLock from filling them until the entry is written. Closing the logs makes the next
 * entry start a file afresh; the fixture does this after each test. The last test loads two
 * libraries to show that each keeps its own switches and file.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "kpl/kpltest.h"

// These definitions give the log its file names. The paths in dumpFile_ and timeLogFile_ end in
// the same names, so change them together.
const WCHAR* const g_pszDumpFileName = u"Dump_Test.txt";
const WCHAR* const g_pszTimeLogFileName = u"TimeLog_Test.txt";

namespace {

constexpr int64_t kStartMs = 1700000000000;  // Tue Nov 14 22:13:20 2023 UTC

// A root of its own, a registry in memory with the trace folder "C:\Trace", a manual clock in UTC, and
// the switches at their defaults.
class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The header shows local time, so the zone is fixed to keep 22:13:20 true on any machine.
    // tzset makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    // The in-memory registry must be in place before SetTraceFolder writes to it.
    kpl::test::useInMemoryRegistry();
    kpl::test::Clock::useManual(kStartMs);
    SetTraceFolder(u"C:\\Trace");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Trace", nullptr));
    // The log does not create this folder itself. Without it no file appears, as the test that
    // removes it shows.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Trace\\Components", nullptr));
    g_bDumpDebugData = 1;
    g_nDebugLogLevel = 1;
    g_bLogTiming = 0;
    g_nTimeLogDepth = 0;
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the files are closed while root_ still
    // exists. The next test then begins with a new header.
    CloseTraceLogFiles();
    g_bDumpDebugData = 0;
    g_bLogTiming = 0;
    kpl::test::Clock::useReal();
  }

  static void SetTraceFolder(const std::u16string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Zovuvorire\\Common", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes with the terminator: "C:\Trace" has eight characters, so (8 + 1) x 2 =
    // 18.
    ASSERT_EQ(RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The bytes of a file under the root, or nullopt when it does not exist.
  std::optional<std::string> ReadBytes(const std::string& relative) const {
    std::ifstream in(root_.path() + "/" + relative, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The text of a UTF-16LE file; fails the test when the byte count is odd.
  std::u16string ReadText(const std::string& relative) const {
    auto bytes = ReadBytes(relative);
    EXPECT_TRUE(bytes.has_value()) << relative;
    if (!bytes) return {};
    EXPECT_EQ(bytes->size() % 2, 0u);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes->size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                    (static_cast<unsigned char>((*bytes)[i + 1]) << 8));
    return text;
  }

  // Writes one entry the way a caller must: lock, fill the shared message, write. Releasing the
  // lock between the last two steps would let another thread replace the message.
  static void Trace(int level, const char16_t* tag, const char16_t* message) {
    CTraceLogLock lock;
    g_strDumpMessage = message;
    WriteDumpEntry(tag, level);
  }

  kpl::test::ScopedFileRoot root_;
  // Under the root, drive C: is a directory named C, and backslashes in the log's path become
  // ordinary directory levels.
  const std::string dumpFile_ = "C/Trace/Components/Dump_Test.txt";
  const std::string timeLogFile_ = "C/Trace/Components/TimeLog_Test.txt";
};

// The time has the form ctime gives, which ends in its own line feed. The header's CR LF comes
// after that, hence "\n\r\n".
const std::u16string kHeader = u"Create Dump File: Tue Nov 14 22:13:20 2023\n\r\n";

TEST_F(TraceLogTest, NothingIsCreatedWhileTracingIsOff) {
  g_bDumpDebugData = 0;
  // Level 4 would let the entry through, so the switch alone must be what keeps the file from
  // being made.
  g_nDebugLogLevel = 4;
  Trace(0, u"  --C::M 01", u"x");
  EXPECT_EQ(OpenDumpFile(), 0);
  EXPECT_FALSE(ReadBytes(dumpFile_).has_value());
}

TEST_F(TraceLogTest, FirstEntryCreatesTheFileWithHeaderAndTimesCountFromIt) {
  Trace(1, u"  --CDriveInterface::Load 01", u"first");
  // The first entry sets the zero point. 1500 ms later the second one shows 1.500, whatever the
  // clock's absolute value.
  kpl::test::Clock::advance(1500);
  Trace(0, u"  --CDriveInterface::Load 02", u"second");
  // The file is read without closing the log first, so an entry has to be in the file by the time
  // the write returns.
  EXPECT_EQ(ReadText(dumpFile_), kHeader +
                                     u"0.000 1   --CDriveInterface::Load 01 - first\r\n"
                                     u"1.500 0   --CDriveInterface::Load 02 - second\r\n");
  // UTF-16LE without a byte-order mark: the first byte is the 'C' of the header.
  EXPECT_EQ(ReadBytes(dumpFile_)->substr(0, 4), std::string("C\0r\0", 4));
}

TEST_F(TraceLogTest, LevelFilterWritesEntriesUpToTheConfiguredLevel) {
  // An entry is written when its level is not above the configured one. Level 0 entries thus pass
  // even at setting 0.
  struct Case { int configured; std::vector<int> written; } cases[] = {
      {1, {0, 1}}, {2, {0, 1, 2}}, {4, {0, 1, 2, 3, 4}}, {0, {0}}};
  for (const Case& c : cases) {
    // Closing restarts the file for each setting, so the expected text begins with the header
    // again and holds nothing from the previous round.
    CloseTraceLogFiles();
    g_nDebugLogLevel = c.configured;
    for (int level = 0; level <= 4; ++level) {
      CString message;
      message.Format("level %d", level);
      Trace(level, u"  --T::M 01", message);
    }
    std::u16string expected = kHeader;
    for (int level : c.written) {
      CString line;
      line.Format("0.000 %d   --T::M 01 - level %d\r\n", level, level);
      expected += static_cast<const WCHAR*>(line);
    }
    EXPECT_EQ(ReadText(dumpFile_), expected) << "configured level " << c.configured;
  }
}

TEST_F(TraceLogTest, AFileFromAnEarlierRunIsEmptiedByTheFirstEntry) {
  {
    // The 200 old bytes are more than the 152 of the new content (76 characters of two bytes).
    // Writing over them without emptying the file would leave a visible tail.
    std::ofstream old(root_.path() + "/" + dumpFile_, std::ios::binary);
    old << std::string(200, 'x');
  }
  Trace(1, u"  --T::M 01", u"new run");
  EXPECT_EQ(ReadText(dumpFile_), kHeader + u"0.000 1   --T::M 01 - new run\r\n");
}

TEST_F(TraceLogTest, WithoutTheFolderSettingFilesGoUnderComponentsOfTheCurrentDrive) {
  // Deleting the parent key removes the Path value with it. The folder then falls back to
  // \Components on the current drive, which is C: here.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Zovuvorire"), ERROR_SUCCESS);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Components", nullptr));
  Trace(1, u"  --T::M 01", u"here");
  EXPECT_TRUE(ReadBytes("C/Components/Dump_Test.txt").has_value());
}

TEST_F(TraceLogTest, AFileThatCannotBeCreatedIsTriedAgainByTheNextEntry) {
  // With the folder gone the file cannot be created. The first message is lost, not kept for
  // later, but the failure must not switch the log off: the next entry tries again and writes the
  // header.
  ASSERT_TRUE(RemoveDirectoryW(u"C:\\Trace\\Components"));
  Trace(1, u"  --T::M 01", u"lost");
  EXPECT_FALSE(ReadBytes(dumpFile_).has_value());
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Trace\\Components", nullptr));
  Trace(1, u"  --T::M 02", u"kept");
  EXPECT_EQ(ReadText(dumpFile_), kHeader + u"0.000 1   --T::M 02 - kept\r\n");
}

TEST_F(TraceLogTest, TimeLogIndentsByDepthAndResetsANegativeDepth) {
  g_bLogTiming = 1;
  // Start and end are in milliseconds and the log shows the difference in seconds: 1250 - 1000 =
  // 250 gives 0.250. The depth is the number of tabs before the entry.
  auto timed = [](int depth, const char16_t* tag, double start, double end) {
    CTraceLogLock lock;
    g_nTimeLogDepth = depth;
    g_strTimeLogMessage = u"done";
    WriteTimeLogEntry(tag, start, end);
  };
  timed(2, u"Inner 01", 1000, 1250);
  timed(1, u"Outer 00", 1000, 3000);
  // A negative depth is set back to 0 in the global itself, so later entries are indented from a
  // sound value.
  timed(-1, u"Reset 00", 0, 0);
  EXPECT_EQ(g_nTimeLogDepth, 0);
  EXPECT_EQ(ReadText(timeLogFile_), u"Create Time Log File: Tue Nov 14 22:13:20 2023\n\r\n"
                                    u"\t\t0.250 Inner 01 - done\r\n"
                                    u"\t2.000 Outer 00 - done\r\n"
                                    u"0.000 Reset 00 - done\r\n");
}

TEST_F(TraceLogTest, TimeLogHasNoLevelFilterAndStaysOffWithoutItsSwitch) {
  // Level 0 would hold back most dump entries, but the time log ignores it. Its own switch
  // decides, first off and then on.
  g_nDebugLogLevel = 0;
  WriteTimeLogEntry(u"Off 00", 0, 10);
  EXPECT_FALSE(ReadBytes(timeLogFile_).has_value());
  g_bLogTiming = 1;
  WriteTimeLogEntry(u"On 00", 0, 10);
  EXPECT_TRUE(ReadBytes(timeLogFile_).has_value());
}

TEST_F(TraceLogTest, EntriesOfSeveralThreadsNeverMix) {
  g_nDebugLogLevel = 4;
  constexpr int kThreads = 4;
  constexpr int kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) {
        CString tag;
        tag.Format("  --Worker%d::Run %02d", t, i % 100);
        // The message goes through one shared global, so formatting and writing must happen under
        // a single lock. Otherwise one thread's tag could appear with another's message, which the
        // loop below looks for.
        TRACE_DUMP(2, tag, "thread %d entry %d", t, i);
      }
    });
  }
  // All threads must have finished before the file is read, or the count at the end would vary.
  for (std::thread& th : threads) th.join();
  std::u16string text = ReadText(dumpFile_);
  size_t lines = 0;
  size_t pos = kHeader.size();
  while (pos < text.size()) {
    size_t end = text.find(u"\r\n", pos);
    ASSERT_NE(end, std::u16string::npos);
    std::u16string line = text.substr(pos, end - pos);
    // "0.000 2   --WorkerT::Run NN - thread T entry I": the tag's worker is the message's thread.
    size_t worker = line.find(u"--Worker");
    size_t thread = line.find(u"- thread ");
    ASSERT_NE(worker, std::u16string::npos) << kpl::Utf8FromUtf16(line);
    ASSERT_NE(thread, std::u16string::npos) << kpl::Utf8FromUtf16(line);
    // "--Worker" has 8 characters and "- thread " has 9, so these two positions hold the thread
    // numbers. One character is compared, which is enough while kThreads stays at 10 or less.
    EXPECT_EQ(line[worker + 8], line[thread + 9]) << kpl::Utf8FromUtf16(line);
    ++lines;
    pos = end + 2;
  }
  // 4 x 200 = 800 lines: a lost or split entry changes the count even if the lines that remain
  // look right.
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kEntries));
}

// Two deliverables in one process: each has its own switches and its own file.
TEST_F(TraceLogTest, TwoDeliverablesKeepTheirSwitchesAndFilesApart) {
  struct Probe {
    void* library;
    void (*setSwitches)(int, int, int);
    void (*trace)(int, const WCHAR*, const WCHAR*);
    int (*dumpSwitch)();
    void (*close)();
  };
  auto load = [](const char* file) {
    Probe p{};
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the second probe cannot
    // bind to globals of the first.
    p.library = dlopen((std::string(KPL_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(p.library, nullptr) << dlerror();
    if (p.library == nullptr) return p;
    p.setSwitches = reinterpret_cast<void (*)(int, int, int)>(dlsym(p.library, "ProbeSetSwitches"));
    p.trace = reinterpret_cast<void (*)(int, const WCHAR*, const WCHAR*)>(dlsym(p.library, "ProbeTrace"));
    p.dumpSwitch = reinterpret_cast<int (*)()>(dlsym(p.library, "ProbeDumpSwitch"));
    p.close = reinterpret_cast<void (*)()>(dlsym(p.library, "ProbeClose"));
    EXPECT_NE(p.setSwitches, nullptr);
    EXPECT_NE(p.trace, nullptr);
    EXPECT_NE(p.dumpSwitch, nullptr);
    EXPECT_NE(p.close, nullptr);
    // Only the probe's entry points leave it: the library's own globals stay hidden.
    EXPECT_EQ(dlsym(p.library, "g_bDumpDebugData"), nullptr);
    return p;
  };
  Probe a = load("TraceProbeA.dll");
  Probe b = load("TraceProbeB.dll");
  ASSERT_TRUE(a.library && b.library && a.setSwitches && b.setSwitches && a.trace && b.trace);

  a.setSwitches(1, 1, 0);
  // Probe B gets the higher level but its switch stays off, so its first entry must leave no file.
  b.setSwitches(0, 4, 0);
  EXPECT_EQ(a.dumpSwitch(), 1);
  EXPECT_EQ(b.dumpSwitch(), 0);
  a.trace(1, u"  --A::M 01", u"from A");
  b.trace(1, u"  --B::M 01", u"from B");
  EXPECT_TRUE(ReadBytes("C/Trace/Components/Dump_ProbeA.txt").has_value());
  EXPECT_FALSE(ReadBytes("C/Trace/Components/Dump_ProbeB.txt").has_value());

  b.setSwitches(1, 4, 0);
  // A level 3 entry passes B's limit of 4 but would be stopped by A's limit of 1, so it also shows
  // that the levels are separate.
  b.trace(3, u"  --B::M 02", u"from B");
  EXPECT_EQ(ReadText("C/Trace/Components/Dump_ProbeB.txt"), kHeader + u"0.000 3   --B::M 02 - from B\r\n");
  EXPECT_EQ(ReadText("C/Trace/Components/Dump_ProbeA.txt"), kHeader + u"0.000 1   --A::M 01 - from A\r\n");
  // This executable's own copy saw none of it.
  EXPECT_FALSE(ReadBytes(dumpFile_).has_value());

  // Each library closes its files before it is unloaded; after dlclose the function pointers in
  // the probe must not be called.
  a.close();
  b.close();
  dlclose(a.library);
  dlclose(b.library);
}

}  // namespace
