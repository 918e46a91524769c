// drivehost compare as a user runs it: its exit codes with either engine (0 in sync, 1 differences left, 2 not
// compared), the report of each difference, a port's own comparison, and the network of --network reaching
// both stand-ins (a second drive found by its address, a network file read once, one size limit); a drive a
// device of which lacks what the drive model reads is named with what it lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "drivehost_fixture.h"

namespace {

class DriveHostCompare : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  }
  // The default network with each change made in turn, as a network file of the case named `file`.
  std::string Network(const std::vector<std::pair<std::string, std::string>>& changes,
                      const std::string& file = "network.xml") {
    std::string text = DefaultNetworkText();
    for (const auto& [from, to] : changes) Replace(text, from, to);
    std::ofstream(folder_ / file) << text;
    return (folder_ / file).string();
  }
  // The default network with a second drive like Drive1, named `name`, at 192.168.1.21 (changed as given).
  std::string TwoDriveNetwork(const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& secondChanges = {}) {
    std::string text = DefaultNetworkText();
    const size_t begin = text.find("  <Drive name=\"Drive1\"");
    const size_t end = text.find("</Drive>", begin);
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    std::string second = text.substr(begin, end + 8 - begin);
    Replace(second, "name=\"Drive1\"", "name=\"" + name + "\"");
    Replace(second, "address=\"192.168.1.20\"", "address=\"192.168.1.21\"");
    Replace(second, "serial=\"0x00A20001\"", "serial=\"0x00A20011\"");
    Replace(second, "serial=\"0x00A20005\"", "serial=\"0x00A20015\"");
    Replace(second, "bytes=\"14 01 a8 c0", "bytes=\"15 01 a8 c0");
    // The adapter's configured address and the address in use are the second drive's own.
    Replace(second, "<Param n=\"7\" value=\"20\"/>", "<Param n=\"7\" value=\"21\"/>");
    Replace(second, "<Diag item=\"40\" value=\"20\"/>", "<Diag item=\"40\" value=\"21\"/>");
    for (const auto& [from, to] : secondChanges) Replace(second, from, to);
    text.insert(end + 8, "\n" + second);
    std::ofstream(folder_ / "two-drives.xml") << text;
    return (folder_ / "two-drives.xml").string();
  }
  static bool Has(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }
};

// Parameter 1 changed on the drive (which notes the change in its configuration-change value, attribute 24).
const std::pair<std::string, std::string> kParameterOneDiffers{"<Param n=\"1\" value=\"0\"/>",
                                                               "<Param n=\"1\" value=\"500\"/><Attr id=\"24\" value=\"25\"/>"};

TEST_F(DriveHostCompare, EachEngineExitsZeroInSyncOneWithDifferencesTwoWhenItCannotCompare) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> network;  // none: the default network
    const char* engine;
    int exitCode;
    const char* reported;  // a step line
    const char* result;
    const char* ui = nullptr;  // a UI script's text; none: the built-in answers
  };
  const Case cases[] = {
      {"in sync, worker", {}, "worker", 0, "[ok] compare: Drive1: in sync\n", "success (exit 0)"},
      {"in sync, dialogs", {}, "dialogs", 0, "[ok] compare: Drive1: in sync\n", "success (exit 0)"},
      {"a parameter, worker",
       {kParameterOneDiffers},
       "worker", 1, "[ok] compare: Drive1: differences found at port 0; stopped by the script, nothing written",
       "differences found (exit 1)"},
      {"a parameter, dialogs",
       {kParameterOneDiffers},
       "dialogs", 1, "[ok] compare: Drive1: differences found, dialog", "differences found (exit 1)"},
      {"the revision, dialogs", {{"rev=\"3.1\" lang=\"0\"", "rev=\"2.3\" lang=\"0\""}}, "dialogs", 1,
       "differences found, dialog 9030 \"Firmware Revision Mismatch\"", "differences found (exit 1)"},
      {"the revision, worker", {{"rev=\"3.1\" lang=\"0\"", "rev=\"2.3\" lang=\"0\""}}, "worker", 1,
       "minor revision 1 in the project, 3 in the drive", "differences found (exit 1)"},
      {"no database for the drive's revision, worker", {{"rev=\"3.1\" lang=\"0\"", "rev=\"3.5\" lang=\"0\""}}, "worker",
       2, "holds no database for its type and firmware revision", "a step failed (exit 2)"},
      // The thread tells why it stops in a box alone: its result says so too, whoever answered the box.
      {"no database for the drive's revision, dialogs, the box answered by a script",
       {{"rev=\"3.1\" lang=\"0\"", "rev=\"3.5\" lang=\"0\""}}, "dialogs", 2,
       "[failed] compare: Drive1: A drive answered at the drive path, but the drive database holds no database for its "
       "type and firmware revision. Install the drive's database and compare again. (state 8: stopped)",
       "a step failed (exit 2)", "msgbox any { answer 1 }\n"},
      {"unreachable, worker",
       {{"<Drive name=\"Drive1\" network=\"2\"", "<Drive name=\"Drive1\" reachability=\"unreachable\" network=\"2\""}},
       "worker", 2, "[failed] compare: Drive1: ", "a step failed (exit 2)"},
      {"unreachable, dialogs",
       {{"<Drive name=\"Drive1\" network=\"2\"", "<Drive name=\"Drive1\" reachability=\"unreachable\" network=\"2\""}},
       "dialogs", 2, "[failed] compare: Drive1: ", "a step failed (exit 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string network = c.network.empty() ? std::string() : "--network '" + Network(c.network) + "' ";
    if (c.ui != nullptr) std::ofstream(folder_ / "answers.txt") << c.ui;
    std::string out;
    EXPECT_EQ(Run(network + "compare p.xml Drive1 --timeout 60 --engine " + c.engine +
                      (c.ui != nullptr ? " --ui answers.txt" : ""),
                  &out),
              c.exitCode)
        << out;
    EXPECT_TRUE(Has(out, c.reported)) << c.reported << "\n" << out;
    EXPECT_TRUE(Has(out, c.result)) << c.result << "\n" << out;
    EXPECT_FALSE(Has(out, "[time-out]")) << out;
  }
}

TEST_F(DriveHostCompare, AConfiguredEnableDifferenceIsNamedWithBothValues) {
  std::string out;
  const std::string network = Network({{"<Enables configured=\"0x01\" active=\"0x01\"/>",
                                        "<Enables configured=\"0x03\" active=\"0x03\"/>"}});
  EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive1", &out), 1) << out;
  EXPECT_TRUE(Has(out, "differences found at port 5")) << out;
  EXPECT_TRUE(Has(out, "compare report: port 5: DL Enables Config: project 1, drive 3\n")) << out;
  // A parameter is named by the server's name and shown with its engineering texts, a line each.
  const std::string parameter = Network(
      {kParameterOneDiffers},
      "parameter.xml");
  EXPECT_EQ(Run("--network '" + parameter + "' compare p.xml Drive1", &out), 1) << out;
  EXPECT_TRUE(Has(out, "compare report: port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz\n")) << out;
  EXPECT_FALSE(Has(out, "compare report: 1")) << "no line of instance numbers\n" << out;
}

// The report each engine shows has its two columns titled with the plug-in's texts, above the project's values and
// the drive's: the worker's differences page when its Compare is pressed (a press that reaches the page through the
// host's thread loop), the thread's detailed upload when its Compare is pressed for a port.
TEST_F(DriveHostCompare, EachEnginesReportTitlesItsColumns) {
  const std::string parameter = Network({kParameterOneDiffers}, "parameter.xml");
  for (const char* engine : {"worker", "dialogs"}) {
    SCOPED_TRACE(engine);
    std::string out;
    EXPECT_EQ(Run("--network '" + parameter + "' compare p.xml Drive1 --engine " + engine, &out), 1) << out;
    const size_t titles = out.find("compare report columns: Project | Drive\n");
    const size_t values = out.find("compare report: port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz\n");
    EXPECT_NE(titles, std::string::npos) << out;
    EXPECT_NE(values, std::string::npos) << out;
    EXPECT_LT(titles, values) << out;
  }
}

// The page a worker's run leaves when it ends offers Connect..., which browses for the drive (a press that reaches the
// page through the host's thread loop): a browse that gives no path says why in the page's reason, in the plug-in's
// words, and starts nothing.
TEST_F(DriveHostCompare, TheEndedRunsConnectSaysWhyABrowseGaveNoPath) {
  const std::string parameter = Network({kParameterOneDiffers}, "parameter.xml");
  struct Case {
    const char* browser;  // the path browser's answer
    const char* reason;
  };
  const Case cases[] = {{"cancel", "The drive was not located: No valid drive path was chosen."},
                        {"fail", "The drive was not located: The drive path could not be browsed."},
                        {"closed", "The drive was not located: No drive path was chosen."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browser);
    std::ofstream(folder_ / "connect.txt") << "await 9049 { click 7561 }\nddb-answer UI-1 " << c.browser
                                           << "\nawait 9050 { press 7553; dump }\n";
    std::string out;
    EXPECT_EQ(Run("--network '" + parameter + "' compare p.xml Drive1 --ui connect.txt --timeout 60", &out), 1) << out;
    const size_t pressed = out.find("await 9050: press");
    ASSERT_NE(pressed, std::string::npos) << out;
    EXPECT_NE(out.find(std::string("STATIC id=7638 \"") + c.reason + "\"", pressed), std::string::npos) << out;
    EXPECT_EQ(out.find("question kind", pressed), std::string::npos) << "a new run started\n" << out;
  }
}

TEST_F(DriveHostCompare, APortsOwnComparisonRunsFromItsPopUpMenu) {
  for (const char* port : {"0", "5"}) {
    SCOPED_TRACE(port);
    std::string out;
    EXPECT_EQ(Run(std::string("compare p.xml Drive1 --engine dialogs --timeout 60 --port ") + port, &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] compare: Drive1: in sync")) << out;
  }
  std::string out;
  EXPECT_EQ(Run("compare p.xml Drive1 --engine dialogs --timeout 20 --port 7", &out), 2) << out;
  EXPECT_TRUE(Has(out, "the drive page shows no port 7")) << out;
}

TEST_F(DriveHostCompare, ASecondDriveOfTheNetworkIsFoundByItsAddressSplicedAndCompared) {
  // Named otherwise in the project than on the network: the address decides.
  const std::string network = TwoDriveNetwork("Line2");
  std::string out;
  ASSERT_EQ(Run("--network '" + network + "' add p.xml --type 123 --code 276 --name Drive2 --address 192.168.1.21 "
                "--no-define",
                &out),
            0)
      << out;
  EXPECT_EQ(Run("--network '" + network + "' online p.xml", &out), 0) << out;
  EXPECT_TRUE(Has(out, " Drive1=3 ")) << out;
  EXPECT_TRUE(Has(out, " Drive2=3")) << out;
  EXPECT_EQ(Run("--network '" + network + "' path p.xml Drive2", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] path: ")) << out;
  EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive2", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] compare: Drive2: in sync\n")) << out;
  // The second drive changed: its difference, not the first drive's agreement, is reported.
  const std::string changed = TwoDriveNetwork(
      "Line2", {kParameterOneDiffers});
  EXPECT_EQ(Run("--network '" + changed + "' compare p.xml Drive2", &out), 1) << out;
  EXPECT_TRUE(Has(out, "[ok] compare: Drive2: differences found at port 0")) << out;
  EXPECT_EQ(Run("--network '" + changed + "' compare p.xml Drive1", &out), 0) << out;
}

TEST_F(DriveHostCompare, EachProcessKeepsTheNetworkItReadAndNoneIsLeftInTheRoot) {
  const std::string differing = Network(
      {kParameterOneDiffers});
  // Commands without the option running beside it change nothing of its network.
  auto comparing = std::async(std::launch::async, [&] {
    std::string out;
    const int code = Run("--network '" + differing + "' compare p.xml Drive1", &out);
    return std::make_pair(code, out);
  });
  for (int i = 0; i < 4; ++i) {
    std::string out;
    EXPECT_EQ(Run("show p.xml", &out), 0) << out;
  }
  const auto [code, out] = comparing.get();
  EXPECT_EQ(code, 1) << out;
  EXPECT_TRUE(Has(out, "differences found at port 0")) << out;
  std::error_code error;
  EXPECT_FALSE(std::filesystem::exists(
      folder_ / "root" / "C" / "Program Files" / "DriveDB" / "DriveDBData" / "Network" / "Network.xml", error));
}

TEST_F(DriveHostCompare, ANetworkFileOverTheLoadersLimitIsRefusedWhereItIsRead) {
  std::string text = DefaultNetworkText();
  const size_t close = text.rfind("</DeviceNetwork>");
  ASSERT_NE(close, std::string::npos);
  text.insert(close, "<!--" + std::string(size_t{5} << 20, 'x') + "-->\n");
  std::ofstream(folder_ / "large.xml") << text;
  std::string out;
  EXPECT_EQ(Run("--network large.xml new q.xml", &out), 2) << out;
  EXPECT_TRUE(Has(out, "network large.xml: ")) << out;
  EXPECT_TRUE(Has(out, "more than the 4 MiB a network file may hold")) << out;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "q.xml"));
}

// A drive page that opened but shows no device says why on one line, as a step that ran: "[n/a]" is kept for a
// plug-in this tree does not build.
TEST_F(DriveHostCompare, APageWithoutADeviceSaysWhyOnOneLine) {
  std::string out;
  ASSERT_EQ(Run("add p.xml --type 113 --name Other --address 192.168.1.30 --no-define", &out), 0) << out;
  EXPECT_EQ(Run("page p.xml Other", &out), 0) << out;
  const size_t step = out.find("] page: Other: ");
  ASSERT_NE(step, std::string::npos) << out;
  const std::string line = out.substr(step, out.find('\n', step) - step);
  EXPECT_EQ(out.find("[n/a] page"), std::string::npos) << out;
  EXPECT_EQ(line.find("  "), std::string::npos) << line;
}

// The adapter at port 5 is the only device of the default network that reports its configuration-change value
// itself (the drive's comes from its database): a device that lacks it, or is enabled without the enabled value,
// leaves the drive model unable to read the drive, and the reason names the adapter's port and the attribute.
TEST_F(DriveHostCompare, ADeviceWithoutItsConfigurationChangeValueIsNamedWithWhatItLacks) {
  struct Case {
    const char* name;
    const char* replacement;  // of the adapter's value (attribute 23)
    int attribute;            // the one the reason must name
  };
  const Case cases[] = {{"no value", "<Lacks attr=\"23\"/>", 23},
                        {"enabled without the enabled value", "<Flag id=\"120\" value=\"1\"/>", 24}};
  for (const Case& c : cases) {
    const std::string network = Network({{"<Attr id=\"23\" value=\"0\"/>", c.replacement}});
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + engine + " engine");
      std::string out;
      EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive1 --engine " + engine, &out), 2) << out;
      const size_t step = out.find("] compare: Drive1: ");
      const std::string line =
          step == std::string::npos ? std::string() : out.substr(step, out.find('\n', step) - step);
      EXPECT_EQ(line.rfind("] compare: Drive1: The drive answered at the drive path, but its ", 0), 0u) << out;
      EXPECT_NE(line.find(" at port 5 does not report its configuration-change value (device attribute " +
                          std::to_string(c.attribute) + ")"),
                std::string::npos)
          << out;
      EXPECT_NE(line.find("Nothing was compared."), std::string::npos) << out;
      EXPECT_EQ(out.find("Close the properties and open them again"), std::string::npos) << out;
    }
  }
  // With the value the same run goes through.
  std::string out;
  EXPECT_EQ(Run("--network '" + Network({}) + "' compare p.xml Drive1", &out), 0) << out;
}

}  // namespace
