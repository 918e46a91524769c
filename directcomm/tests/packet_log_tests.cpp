/*
 * Exercises the packet log as a file: how it is named and opened, what the writer puts into it,
 * when it starts over at the beginning, and how it is closed and reset. A test sets the log
 * folder, opens the file by name and, where output matters, makes the log the trace sink so that
 * the general output calls end up in it. The open log, clock and time zone are shared by the whole
 * process, so they are put back after each test. As the clock is fixed, the opening header is a
 * known text, and file contents and write counts are checked against it.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "ConfigFixture.h"
#include "cip/ProcessHelpers.h"

namespace {

namespace fs = std::filesystem;

// Each newly opened file starts with exactly this text. Its length without the terminating zero,
// sizeof kOpened - 1, is the base for the expected write counts.
constexpr char kOpened[] = "\nASA Packet Log File Opened on Fri Dec 11, 2026 at 9:05:07 am\n";

class PacketLogTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    const char* tz = std::getenv("TZ");
    savedTz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC0", 1);
    tzset();
    kpl::test::Clock::useManual(1796979907000);  // Fri 11 Dec 2026 09:05:07 UTC
    logs_ = fs::path(root_.path()) / "C" / "logs";
    fs::create_directories(logs_);
    as_SetLogFilePath(nullptr, "C:\\logs");
  }
  void TearDown() override {
    // Closes a log that a test left open, so the next test can open its own.
    as_ResetPacketLog();
    kpl::test::Clock::useReal();
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    ConfigFixture::TearDown();
  }
  std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Opens the log as the trace sink, with console echo off.
  void OpenAsSink(const char* name = "TzOnline") {
    ASSERT_EQ(as_OpenPacketLogFile(name), 0);
    as_SetPacketLogSink(0);
    as_DisableConsoleEcho();
  }

  kpl::test::ScopedFileRoot root_;
  fs::path logs_;
  std::optional<std::string> savedTz_;
};

TEST_F(PacketLogTest, OpeningReplacesTheOldFileAndWritesTheHeader) {
  std::ofstream(logs_ / "TzOnline.Log") << "old data of an earlier run";
  ASSERT_EQ(as_OpenPacketLogFile("TzOnline"), 0);
  EXPECT_EQ(as_IsPacketLogOpen(), 1);
  // The header itself counts as written, so the count does not start at 0.
  EXPECT_EQ(as_GetPacketLogWriteCount(), sizeof kOpened - 1);
  EXPECT_EQ(as_GetPacketLogLimit(), sizeof kOpened - 1);
  char name[16];
  // The size works both ways: it goes in as the buffer's capacity and comes back as the name's
  // length without the terminator, 8 here.
  size_t size = sizeof name;
  as_GetPacketLogName(name, &size);
  EXPECT_STREQ(name, "TzOnline");
  EXPECT_EQ(size, 8u);
  size = 4;
  as_GetPacketLogName(name, &size);
  EXPECT_STREQ(name, "") << "a name that does not fit empties the buffer";
  as_ClosePacketLog();
  EXPECT_EQ(as_IsPacketLogOpen(), 0);
  EXPECT_EQ(Read(logs_ / "TzOnline.Log"), kOpened);
}

TEST_F(PacketLogTest, AFileThatCannotBeDeletedGivesWayToOneWithTheProcessId) {
  std::ofstream(logs_ / "TzOnline.Log") << "held";
  // One failing delete is enough to switch names. The old file must then keep its content, and the
  // process id goes between name and extension.
  kpl::test::faults().failNext("DeleteFileW", 1, E_FAIL, ERROR_SHARING_VIOLATION);
  ASSERT_EQ(as_OpenPacketLogFile("TzOnline"), 0);
  as_ClosePacketLog();
  char processId[16];
  as_GetProcessIdText(processId, sizeof processId);
  EXPECT_EQ(Read(logs_ / ("TzOnline" + std::string(processId) + ".Log")), kOpened);
  EXPECT_EQ(Read(logs_ / "TzOnline.Log"), "held");
}

TEST_F(PacketLogTest, NoLogFileAndUnusableNamesOpenNothing) {
  // The word that disables logging is matched in any mix of cases and with one trailing backslash;
  // the checks below show that two backslashes or an overlong text do not count.
  for (const char* directory : {"NOLOGFILE", "nologfile\\", "NoLogFile"}) {
    as_SetLogFilePath(nullptr, directory);
    EXPECT_EQ(as_OpenPacketLogFile("TzOnline"), 0xFFFF) << directory;
  }
  EXPECT_EQ(as_IsNoLogFile("NOLOGFILE\\\\"), 0);
  EXPECT_EQ(as_IsNoLogFile(std::string(2048, 'N').c_str()), 0);
  as_SetLogFilePath(nullptr, "C:\\logs");
  // A name must be a plain file name: empty names, parent folders, separators and drive prefixes
  // are refused before anything is created.
  for (const char* name : {"", "..", "..\\TzOnline", "a/b", "C:x"}) {
    EXPECT_EQ(as_OpenPacketLogFile(name), 0xFFFF) << name;
  }
  EXPECT_TRUE(trace().Contains("Invalid Log File Name ..\\TzOnline!"));
  as_SetLogFilePath(nullptr, "C:\\missing");
  EXPECT_EQ(as_OpenPacketLogFile("TzOnline"), 0xFFFF);
  EXPECT_TRUE(trace().Contains("Cannot open file C:\\missing\\TzOnline.Log."));
  EXPECT_TRUE(fs::is_empty(logs_));
}

// The refusal is reported through the trace, which is the open log itself, so the message lands
// between the header and the next line.
TEST_F(PacketLogTest, ASecondOpenLeavesTheFirstFileOpen) {
  OpenAsSink();
  EXPECT_EQ(as_OpenPacketLogFile("TzOnline"), 0xFFFF);
  as_OutputLine("still written");
  as_ClosePacketLog();
  EXPECT_EQ(Read(logs_ / "TzOnline.Log"),
            std::string(kOpened) + "\nFile C:\\logs\\TzOnline.Log already opened.\nstill written")
      << "the message went into the open log, the trace sink";
}

// A line feed alone writes nothing: "\nx" gives "x". The carriage return causes the new line, and
// that comes before text already in the same piece, so "a\rb" becomes "\nab". A carriage return
// with nothing after it writes nothing. The count follows the bytes written, not those passed in.
TEST_F(PacketLogTest, TheWriterTurnsCarriageReturnsIntoLines) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"\r\nline", "\nline"},
      {"raw", "raw"},
      {"\r\n", "\n"},
      {"\n", ""},
      {"\r", ""},
      {"a\rb", "\nab"},
      {"\r\na\r\nb", "\na\nb"},
      {"\nx", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenAsSink();
    as_PacketLogWriter(c.text);
    EXPECT_EQ(as_GetPacketLogWriteCount(), sizeof kOpened - 1 + std::strlen(c.written));
    as_ClosePacketLog();
    EXPECT_EQ(Read(logs_ / "TzOnline.Log"), std::string(kOpened) + c.written);
  }
}

// Starting over needs the configured maximum and 262,145 bytes both passed, and then waits for a
// line that begins a request, so no entry is split. With a maximum of 100000 the larger fixed
// limit decides here.
TEST_F(PacketLogTest, RewindsOnlyAtARequestStartPastBothLimits) {
  as_SetLogFileMaximumSize(nullptr, "100000");
  OpenAsSink();
  const std::string block(1000, 'x');
  while (as_GetPacketLogWriteCount() + block.size() <= 262100) as_Output(block.c_str());
  // Fills up to exactly 262100, since the loop stops when a whole block no longer fits. The early
  // line adds 29 bytes with its newline, giving 262129, still below the limit.
  as_Output(std::string(262100 - as_GetPacketLogWriteCount(), 'x').c_str());
  as_OutputLine("ASA Connected Command: early");
  EXPECT_GT(as_GetPacketLogWriteCount(), 262100u) << "no rewind before 262,145 bytes";
  // Brings the count to 262229, past both limits, but inside an entry.
  as_Output(std::string(100, 'y').c_str());
  const DWORD before = as_GetPacketLogWriteCount();
  as_OutputLine("Reply data in the middle of an entry");
  EXPECT_GT(as_GetPacketLogWriteCount(), before) << "no rewind in the middle of an entry";
  as_OutputLine("ASA Connected Command: Get Attribute Single");
  // Counting begins again at the start of the file, so only the new header, the settings and the
  // entry are included.
  EXPECT_LT(as_GetPacketLogWriteCount(), 10000u) << "rewound";
  as_ClosePacketLog();

  const std::string text = Read(logs_ / "TzOnline.Log");
  EXPECT_EQ(text.rfind("\nASA Packet Log File REWOUND at position ", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find(" on Fri Dec 11, 2026 at 9:05:07 am"), std::string::npos);
  const size_t dump = text.find("\nComm Type           = DF1");
  const size_t changed = text.find("\nThese original settings may have changed!");
  const size_t entry = text.find("\nASA Connected Command: Get Attribute Single");
  const size_t marker = text.find("\n<<<End of Rewound File -- Older Data Follows>>>");
  ASSERT_NE(marker, std::string::npos);
  EXPECT_LT(dump, changed);
  EXPECT_LT(changed, entry);
  EXPECT_LT(entry, marker);
  // The marker is 48 characters long with its newline, so this looks just behind it and finds the
  // filler of the first pass.
  EXPECT_EQ(text[marker + 49], 'x') << "older data follows the marker";
  EXPECT_GT(text.size(), 262100u) << "the file is not truncated";
}

TEST_F(PacketLogTest, NoMaximumNeverRewinds) {
  // Zero means no maximum, so even a request start beyond 262,145 bytes just continues the file.
  as_SetLogFileMaximumSize(nullptr, "0");
  OpenAsSink();
  const std::string block(4096, 'x');
  while (as_GetPacketLogWriteCount() < 300000) as_Output(block.c_str());
  as_OutputLine("ASA Connected Command:");
  EXPECT_GT(as_GetPacketLogWriteCount(), 300000u);
}

TEST_F(PacketLogTest, DefaultLogFolderOfTheCommonDocuments) {
  const fs::path folder = fs::path(root_.path()) / "C" / "Users" / "Public" / "Documents" / "Corvane Zovuvorire" /
                          "Marrowgate" / "Tessar Designer" / "Logs";
  // This word stands for the shared documents folder. The directory is returned with a closing
  // backslash, ready for a file name.
  as_SetLogFilePath(nullptr, "DEFAULTLOGFILE");
  char directory[512];
  as_GetLogDirectory(directory, sizeof directory);
  EXPECT_STREQ(directory, "C:\\Users\\Public\\Documents\\Corvane Zovuvorire\\Marrowgate\\Tessar Designer\\Logs\\");
  EXPECT_EQ(as_OpenPacketLogFile("TzOnline"), 0xFFFF) << "the layer does not create the folder";
  fs::create_directories(folder);
  ASSERT_EQ(as_OpenPacketLogFile("TzOnline"), 0);
  as_ClosePacketLog();
  EXPECT_TRUE(fs::exists(folder / "TzOnline.Log"));
}

TEST_F(PacketLogTest, ResetClosesAndClearsEverything) {
  OpenAsSink();
  // Resetting the output takes the log with it: the file is closed, the sink removed, the count
  // and name cleared, and console echo is on again.
  as_ResetOutput();
  EXPECT_EQ(as_IsPacketLogOpen(), 0);
  EXPECT_EQ(as_HasOutputSink(), 0);
  EXPECT_EQ(as_GetPacketLogWriteCount(), 0u);
  EXPECT_EQ(as_IsConsoleEchoOn(), 1);
  size_t size = 8;
  char name[8];
  as_GetPacketLogName(name, &size);
  EXPECT_EQ(size, 0u);
}

TEST_F(PacketLogTest, FilesFromParts) {
  std::ofstream(logs_ / "a.Log") << "x";
  // Zero means the file exists, so the result must not be read as a truth value. Missing parts may
  // be null, and a path that is too long counts as not found.
  EXPECT_EQ(as_FileExists("C:\\logs\\", "a", ".Log"), 0);
  EXPECT_NE(as_FileExists("C:\\logs\\", "b", nullptr), 0);
  EXPECT_NE(as_FileExists(std::string(1024, 'a').c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(as_RemoveFileFromParts("C:\\logs\\", "a", as_GetLogExtension()), 0);
  EXPECT_FALSE(fs::exists(logs_ / "a.Log"));
}

}  // namespace
