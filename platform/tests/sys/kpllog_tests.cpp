/*
 * Checks the program log both in memory and in the file that KPL_LOG_FILE names. Entries are
 * written with KplLog, then read back through kplLogEntries or from the file itself. The log and
 * the environment variable are shared by the whole process, so the tests clear the log, and those
 * that set the variable unset it again before they end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "support.h"

namespace {

TEST(KplLog, RecordsEntriesFromSeveralThreadsInTheirOrder) {
  kpl::test::clearKplLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int line = 1; line <= 100; ++line)
        KplLog(0, u"Error: Interface pointer check failed!", u"PVComponentsGlobals", u"InterfaceIsValid", line);
    });
  for (auto& t : threads) t.join();
  // Logged after the joins, so it must be the last entry, at index 400 behind the 4 x 100 threaded
  // ones. It passes narrow strings, which are read back as UTF-16.
  KplLog(2, "progress", "PSEventSink", "CPSEventSink::Advise", 7);

  const auto entries = kpl::test::kplLogEntries();
  ASSERT_EQ(entries.size(), 401u);
  std::map<DWORD, int> lastLine;
  for (size_t i = 0; i < 400; ++i) {
    const auto& e = entries[i];
    EXPECT_EQ(e.level, 0);
    EXPECT_EQ(e.message, u"Error: Interface pointer check failed!");
    EXPECT_EQ(e.sourceFile, u"PVComponentsGlobals");
    EXPECT_EQ(e.function, u"InterfaceIsValid");
    EXPECT_EQ(e.line, lastLine[e.threadId] + 1);
    lastLine[e.threadId] = e.line;
  }
  EXPECT_EQ(lastLine.size(), 4u);
  EXPECT_EQ(entries[400].function, u"CPSEventSink::Advise");
  EXPECT_EQ(entries[400].level, 2);
  kpl::test::clearKplLog();
  EXPECT_TRUE(kpl::test::kplLogEntries().empty());
}

TEST(KplLog, KeepsTheNewestTenThousandEntries) {
  kpl::test::clearKplLog();
  for (int line = 1; line <= 10005; ++line) KplLog(0, u"m", u"s", u"f", line);
  const auto entries = kpl::test::kplLogEntries();
  ASSERT_EQ(entries.size(), 10000u);
  EXPECT_EQ(entries.front().line, 6);
  EXPECT_EQ(entries.back().line, 10005);
  kpl::test::clearKplLog();
}

TEST(KplLog, AppendsLinesToTheFileNamedByTheEnvironment) {
  char pattern[] = "/tmp/kpllog_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir(pattern);
  const std::string file = (dir / "log.txt").string();
  setenv("KPL_LOG_FILE", file.c_str(), 1);
  KplLog(0, u"Failed to obtain IDriveModule interface.\r\n", u"PortConfigPage", u"CPortPage::SetIModule", 12);
  KplLog(2, u"Gr\u00fc\u00dfe", u"OutputWndWriter", u"Write", 3);
  unsetenv("KPL_LOG_FILE");
  KplLog(0, u"not in the file", u"X", u"Y", 1);

  std::ifstream in(file);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  // The line break in the message is written as visible escapes, so one entry stays one line of
  // the file.
  EXPECT_EQ(first, "0\tPortConfigPage\tCPortPage::SetIModule\t12\tFailed to obtain IDriveModule interface.\\r\\n");
  // The literal is split because \x9F followed directly by e would be read as one longer hex
  // escape.
  EXPECT_EQ(second, "2\tOutputWndWriter\tWrite\t3\tGr\xC3\xBC\xC3\x9F" "e");
  EXPECT_FALSE(std::getline(in, third));
  std::filesystem::remove_all(dir);
  kpl::test::clearKplLog();
}

// A log file that would hold the writer (a named pipe nobody reads) is refused, naming it: logging goes on
// without it instead of waiting, and the caller learns why from KplLogFileOpen. A device such as /dev/null is
// taken.
TEST(KplLog, ANamedPipeAsTheLogFileIsRefusedNotWaitedOn) {
  char pattern[] = "/tmp/kpllog_fifo_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir(pattern);
  const std::string fifo = (dir / "log.pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("KPL_LOG_FILE", fifo.c_str(), 1);
  std::string problem;
  EXPECT_EQ(KplLogFileOpen(problem), -1);
  EXPECT_EQ(problem, "KPL_LOG_FILE " + fifo + ": is a named pipe (FIFO), not a regular file");
  auto logged = std::async(std::launch::async, [] { KplLog(0, u"kept in memory", u"X", u"Y", 1); });
  const bool done = logged.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The future's destructor waits for its task, so a writer left blocked would hang the test
  // instead of failing it.
  if (!done) close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // lets the waiting writer go
  EXPECT_TRUE(done) << "the log waits on the pipe";
  setenv("KPL_LOG_FILE", "/dev/null", 1);
  const int device = KplLogFileOpen(problem);
  EXPECT_GE(device, 0) << problem;
  if (device >= 0) close(device);
  unsetenv("KPL_LOG_FILE");
  std::filesystem::remove_all(dir);
  kpl::test::clearKplLog();
}

}  // namespace
