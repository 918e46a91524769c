/*
 * Checks the diagnostics log byte for byte in a real file, and separately the date and time text
 * in the form its header uses. The fixture maps the log folder into a temporary root and fixes the
 * time zone and the clock, so that the header is a constant. A typical test opens the log, sends
 * records through the logging functions, closes it and reads the file back. The open log is shared
 * state behind GetDtlDiagnosticsFile, and so is the library binding that logging a target can
 * touch, so the fixture takes both down after its tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "TraceCapture.h"
#include "cip/DateTimeText.h"
#include "cip/ProcessHelpers.h"
#include "kpl/kpltest.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/LayerStart.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtlWrapperManager.h"

namespace {

namespace fs = std::filesystem;

class DtlDiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one are different settings; the optional keeps them apart for
    // TearDown.
    savedTz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC0", 1);
    // setenv alone changes only the variable; tzset makes the C library take up the new zone.
    tzset();
    kpl::test::Clock::useManual(1796979907000);  // Fri 11 Dec 2026 09:05:07 UTC
    logs_ = fs::path(root_.path()) / "C" / "Logs";
    fs::create_directories(logs_);
  }
  void TearDown() override {
    CloseDtlDiagnostics();
    // Logging a target asks the client library binding for its texts: leave no binding to later tests.
    ShutdownWrapperManager();
    ReleaseDtlLibrariesAtLayerUnload();
    kpl::test::Clock::useReal();
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string Read(const std::string& name) {
    std::ifstream in(logs_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  kpl::test::ScopedFileRoot root_;
  fs::path logs_;
  std::optional<std::string> savedTz_;
};

// What a log that was only opened and closed contains, byte for byte. The manual clock gives the
// time, and the hour has no leading zero.
const char kHeader[] = "\nNetwick DTL Diagnostics File Opened on Fri Dec 11, 2026 at 9:05:07 am\n";

TEST_F(DtlDiagnosticsTest, FileBaseNameFollowsTheClaFileName) {
  // Two names are special: this one drops the prefix, and the unit test manager gives an empty
  // name, which means no file. A later test passes the second name in mixed case with the same
  // effect.
  EXPECT_EQ(DtlDiagnosticsFile::FileBaseName("servicesonlinediagnostics"), "NetwickDTLDiagnostics");
  EXPECT_EQ(DtlDiagnosticsFile::FileBaseName("TZONLINESERVICESUNITTESTMANAGER"), "");
  EXPECT_EQ(DtlDiagnosticsFile::FileBaseName("DrivesKPL"), "DrivesKPL_NetwickDTLDiagnostics");
}

TEST_F(DtlDiagnosticsTest, RecordsCallsInItsOwnFile) {
  OpenDtlDiagnostics("C:\\Logs", "DrivesKPL", 2);
  ASSERT_NE(GetDtlDiagnosticsFile(), nullptr);
  EXPECT_EQ(GetDtlDiagnosticsFile()->FilePath(), "C:\\Logs\\DrivesKPL_NetwickDTLDiagnostics.Log");
  LogDtlCall("DTL_UNINIT(DTL_SUCCESS)", -1, -1);
  LogDtlCall("only for the packet log", -1, 1);
  // The type decides which fields are shown: 110 gives driver id and length, 111 gives driver id
  // and connection id, and another value such as 7 gives only itself.
  const DtsaSummary path{110, 0x0BAD0001, 4, 0};
  const DtsaSummary connection{111, 0x0BAD0001, 0, 0x1234};
  const DtsaSummary odd{7, 0, 0, 0};
  LogDtsa(&path, "DTL_ASA_MSG_CB(%s)", 0, 2);
  LogDtsa(&connection, "DTL_ASA_CLOSE(%s) %d %n", 0, 2);  // conversions other than the first %s stay text
  LogDtsa(&odd, "%s", 0, 2);
  TargetTexts target;
  target.serverName = "Netwick API";
  // The 600 characters are cut to 511 in the log, while the top path, not set here, is logged as
  // unknown.
  target.driverName = std::string(600, 'd');
  LogTarget(&target, "DTL_OpenDtsa()", 0, 2);
  CloseDtlDiagnostics();

  auto line = [](const std::string& text) {
    std::string padded = text;
    if (padded.size() < 68) padded.resize(68, ' ');
    return padded + "  \n";
  };
  EXPECT_EQ(Read("DrivesKPL_NetwickDTLDiagnostics.Log"),
            kHeader + line("DTL_UNINIT(DTL_SUCCESS)") + line("DTL_ASA_MSG_CB(DTSA Path DID 0x0bad0001 LEN 0x00000004)") +
                line("DTL_ASA_CLOSE(DTSA Conn DID 0x0bad0001 CID 0x00001234) %d %n") +
                line("DTSA Type Unk 0x00000007") + line("DTL_OpenDtsa()") + line("    Server Name : Netwick API") +
                line("    Driver Name : " + std::string(511, 'd')) + line("    Sollenth Path: unknown"));
}

TEST_F(DtlDiagnosticsTest, FallsBackToANameWithTheProcessId) {
  fs::create_directory(logs_ / "Probe_NetwickDTLDiagnostics.Log");  // the first name cannot be a file
  OpenDtlDiagnostics("C:\\Logs\\", "Probe", 2);
  ASSERT_TRUE(GetDtlDiagnosticsFile()->HasFile());
  char pid[16];
  as_GetProcessIdText(pid, sizeof pid);
  const std::string name = std::string("Probe_NetwickDTLDiagnostics_") + pid + ".Log";
  EXPECT_EQ(GetDtlDiagnosticsFile()->FilePath(), "C:\\Logs\\" + name);
  CloseDtlDiagnostics();
  EXPECT_EQ(Read(name), kHeader);
}

TEST_F(DtlDiagnosticsTest, NoFileWhenNotAskedForOrNotPossible) {
  OpenDtlDiagnostics("C:\\Logs", "TzOnlineServicesUnitTestManager", 3);
  // A name for which no file is wanted is no error and leaves S_OK; a folder that does not exist
  // is one and gives E_FAIL.
  EXPECT_FALSE(GetDtlDiagnosticsFile()->HasFile());
  EXPECT_EQ(GetDtlDiagnosticsFile()->Error(), S_OK);
  OpenDtlDiagnostics("C:\\Logs", "DrivesKPL", 1);
  EXPECT_FALSE(GetDtlDiagnosticsFile()->HasFile());
  OpenDtlDiagnostics("C:\\Missing", "DrivesKPL", 2);
  EXPECT_FALSE(GetDtlDiagnosticsFile()->HasFile());
  EXPECT_EQ(GetDtlDiagnosticsFile()->Error(), E_FAIL);
  // A configured name that is not a plain file name would reach outside the log directory.
  for (const char* name : {"..\\Outside", "sub\\Probe", "C:Probe"}) {
    OpenDtlDiagnostics("C:\\Logs", name, 2);
    EXPECT_FALSE(GetDtlDiagnosticsFile()->HasFile()) << name;
    EXPECT_EQ(GetDtlDiagnosticsFile()->Error(), E_FAIL) << name;
  }
  LogDtlCall("nowhere to go", 0, 3);  // fails silently
  EXPECT_TRUE(fs::is_empty(logs_));
  EXPECT_FALSE(fs::exists(logs_.parent_path() / "Outside_NetwickDTLDiagnostics.Log"));
}

TEST_F(DtlDiagnosticsTest, TheLayerStopClosesIt) {
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  OpenDtlDiagnostics("C:\\Logs", "DrivesKPL", 2);
  UninitializeTzOnline();
  EXPECT_EQ(GetDtlDiagnosticsFile(), nullptr);
}

TEST(DateTimeText, TwelveHourClockAndQuestionMarks) {
  struct Case {
    SYSTEMTIME time;
    const char* text;
  };
  // The fields run year, month, weekday, day, hour, minute, second. Hour 0 is shown as 12 am, 12
  // as 12 pm and 23 as 11 pm. In the last row the fields are out of range and become question
  // marks, yet hour 24 still counts as pm.
  const Case cases[] = {
      {{2026, 12, 5, 11, 9, 5, 7, 0}, "Fri Dec 11, 2026 at 9:05:07 am"},
      {{2026, 1, 0, 4, 0, 5, 7, 0}, "Sun Jan 4, 2026 at 12:05:07 am"},
      {{2026, 1, 0, 4, 12, 0, 0, 0}, "Sun Jan 4, 2026 at 12:00:00 pm"},
      {{2026, 1, 0, 4, 23, 59, 59, 0}, "Sun Jan 4, 2026 at 11:59:59 pm"},
      {{1899, 13, 7, 32, 24, 60, 61, 0}, "??? ??? ??, ???? at ??:??:?? pm"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTimeText(c.time), c.text);
}

}  // namespace
