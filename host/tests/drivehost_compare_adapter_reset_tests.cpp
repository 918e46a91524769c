// drivehost compare and the worker's page of the adapter's active datalink enables (9067): its "Reset adapter" opens
// the reset dialog 9006, which runs until the drive answers again; a script lets it run. Judged by what the drive
// then runs with: the run names the reset with the enables before and after it, and the next comparison of the
// session (on the simulated drive the run reset) reads the drive as the project. The page's Cancel declines the
// reset: nothing is reset, and the enables the adapter still runs with stay named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivehost_compare_table.h"

namespace host::testing::comparetable {
namespace {

constexpr char kReset[] = "adapter reset, port 2: DL Enables Active: 0x03 -> 0x01";
constexpr char kResetNote[] =
    "the adapter's reset changed only the simulated drive of this process, not the network file";
constexpr char kRunning[] =
    "port 2: DL Enables Active: project 0x01, drive 0x03 (configured 0x01, which the adapter takes at its reset)";

// The safety-locked drive's adapter runs with datalink A as well (0x03) where it is configured with command and
// status alone (0x01), as the project; or it is configured with datalink A too, so that the worker's I/O page
// first writes the project's enables into it (a download of the adapter's port) and then asks for the reset.
TEST_F(DriveHostCompareResets, TheWorkersResetPageResetsTheAdapterAndSaysSo) {
  std::ofstream(folder_ / "active.xml") << NetworkText(Variant::ActiveEnablesOther, "Saf");
  std::ofstream(folder_ / "enables.xml") << NetworkText(Variant::EnablesOther, "Saf");
  const std::string resetLetRun = "await 9067 { press 1 }\ndialog 9006 { let-run 60000 }\n";
  struct Case {
    const char* what;
    const char* network;
    std::string script;
    int code;
    std::vector<std::string> steps;  // the first comparison's and the next one's, in order
  };
  const std::string written = "download into the drive, port 2: DL Enables Config: 0x03 -> 0x01";
  const std::string downloadNote =
      "the download changed only the simulated drive of this process, not the network file";
  const Case cases[] = {
      {"the reset let run", "active.xml", resetLetRun, 0, {"finished", kReset, kResetNote, "in sync"}},
      {"the enables written by the I/O page, then the reset let run", "enables.xml",
       "await 9065 { press 7561 }\n" + resetLetRun, 0, {"finished", written, kReset, downloadNote, "in sync"}},
      {"the reset declined", "active.xml", "await 9067 { press 7641 }\n", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ / "reset.txt") << c.script;
    std::filesystem::copy_file(folder_ / "Saf.xml", folder_ / "reset-case.xml",
                               std::filesystem::copy_options::overwrite_existing);
    std::string out;
    EXPECT_EQ(RunSession(std::string("--network ") + c.network,
                         {"compare reset-case.xml Saf --timeout 90 --ui reset.txt", "compare reset-case.xml Saf"}, &out),
              c.code)
        << out;
    const std::vector<std::string> steps = ResultSteps(out, "Saf");
    if (!c.steps.empty()) {
      EXPECT_EQ(steps, c.steps) << out;
    } else {
      // Nothing reset: the run says why it stopped, no line says it reset anything, and the enables the adapter
      // runs with are named after the run as before it.
      ASSERT_FALSE(steps.empty()) << out;
      EXPECT_TRUE(steps.front().rfind("differences found", 0) == 0) << out;
      EXPECT_NE(steps.front().find("the adapter was not reset"), std::string::npos) << out;
      for (const std::string& step : steps) EXPECT_EQ(step.rfind("adapter reset", 0), std::string::npos) << out;
    }
    const size_t running = out.find(std::string(kAccountLine) + kRunning + "\n");
    if (c.code == 0) {
      EXPECT_EQ(out.find(kAccountLine), std::string::npos) << out;
    } else {
      ASSERT_NE(running, std::string::npos) << out;
      EXPECT_NE(out.find(std::string(kAccountLine) + kRunning + "\n", running + 1), std::string::npos)
          << "the next comparison no longer names what the adapter runs with\n" << out;
    }
  }
}

}  // namespace
}  // namespace host::testing::comparetable
