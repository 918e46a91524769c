// The verdict of drivehost compare with either engine for drives other than the default network's plain one: a
// standard drive with a datalink enabled, the rating-coded drive with its adapter at port 2 (whose configuration
// code is part of its type), and values the report shows as their data type reads them. Each network is the
// default one changed, or the rating-coded drive put first; every run is a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "drivehost_fixture.h"

namespace {

using Changes = std::vector<std::pair<std::string, std::string>>;

// The rating-coded drive (family 144, "Frame A", rating 11) at 192.168.1.21 with its Ethernet adapter at port 2:
// the adapter's configured address (parameters 3-6) and the address in use (15-18) are the drive's own.
const char kRatingCodedDrive[] = R"(  <Drive name="Drive2" network="2" address="192.168.1.21" template="RAT144" family="144"
         config="4" rev="3.1" rating="11" lang="0" languages="0 4" vendor="1" deviceType="123" productCode="1168"
         serial="0x00A20002" productName="Drive 144" status="0x0">
    <Text id="16" value="Stopped"/>
    <Text id="24" value="English"/>
    <Attr id="202" value="2"/>
    <Cip class="0xF5" instance="1" attribute="5" bytes="15 01 a8 c0 00 ff ff ff 01 01 a8 c0"/>
    <Port n="2" template="ADP0-9" family="0" config="9" rev="2.2" lang="0" languages="0 4" vendor="1"
          deviceType="12" productCode="8192" serial="0x00A20006" productName="Ethernet adapter">
      <Enables configured="0x01" active="0x01"/>
      <Param n="3" value="192"/><Param n="4" value="168"/><Param n="5" value="1"/><Param n="6" value="21"/>
      <Param n="15" value="192"/><Param n="16" value="168"/><Param n="17" value="1"/><Param n="18" value="21"/>
    </Port>
  </Drive>
)";

class DriveHostCompareVerdict : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  }
  std::string Write(const std::string& file, const std::string& text) {
    std::ofstream(folder_ / file) << text;
    return (folder_ / file).string();
  }
  // The default network with each change made in turn.
  std::string Network(const Changes& changes, const std::string& file = "network.xml") {
    std::string text = DefaultNetworkText();
    for (const auto& [from, to] : changes) Replace(text, from, to);
    return Write(file, text);
  }
  // The rating-coded drive, changed as given, as the network's first drive.
  std::string RatingCodedNetwork(const Changes& changes, const std::string& file) {
    std::string drive = kRatingCodedDrive;
    for (const auto& [from, to] : changes) Replace(drive, from, to);
    std::string text = DefaultNetworkText();
    const size_t first = text.find("  <!-- The standard drive");
    EXPECT_NE(first, std::string::npos);
    text.insert(first, drive);
    return Write(file, text);
  }
  // compare of `module` on the network with an engine: its exit code; the output in out_.
  int Compare(const std::string& network, const std::string& module, const std::string& engine) {
    return Run("--network '" + network + "' compare p.xml " + module + " --engine " + engine, &out_);
  }
  std::string StepLine(const std::string& module) const {
    const size_t step = out_.find("] compare: " + module + ": ");
    return step == std::string::npos ? std::string() : out_.substr(step, out_.find('\n', step) - step);
  }
  static bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

  std::string out_;
};

// A standard drive defined with "Configuration 10" and datalink A ticked (beside the command and status word, on
// as the database gives the adapter), against a drive whose adapter has exactly those enables configured and active: both
// engines find it in sync. A drive whose adapter has datalink A alone, or none, differs for both.
TEST_F(DriveHostCompareVerdict, AStandardDriveWithADatalinkEnabledIsInSyncWithAnAdapterOfTheSameEnables) {
  Write("datalink.txt",
        "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; grid 221 { click 4 1 }; press 1 }\n"
        "msgbox any { answer 6 }\n");
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --ui datalink.txt", &out_), 0)
      << out_;
  struct Case {
    const char* what;
    const char* enables;
    int exitCode;
  };
  const Case cases[] = {{"the same enables", "<Enables configured=\"0x03\" active=\"0x03\"/>", 0},
                        {"datalink A alone", "<Enables configured=\"0x02\" active=\"0x02\"/>", 1},
                        {"no enable configured", "<Enables configured=\"0x00\" active=\"0x00\"/>", 1}};
  for (const Case& c : cases) {
    const std::string network = Network({{"<Enables configured=\"0x01\" active=\"0x01\"/>", c.enables}});
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + engine + " engine");
      EXPECT_EQ(Compare(network, "Drive1", engine), c.exitCode) << out_;
      EXPECT_EQ(Has(StepLine("Drive1"), "in sync"), c.exitCode == 0) << out_;
      EXPECT_FALSE(Has(out_, "compare report: no difference listed")) << out_;
    }
  }
}

// The rating-coded drive with its adapter at port 2, neither of which names a configuration-change value in the
// network file: in sync with both engines, the adapter's address in use (a value the adapter reports about its
// own state) taking no part in the comparison. A drive of another configuration code is of another type for
// both engines: the code is part of the type for families 144 to 253. A drive of the project's rating with other
// rating options differs for both engines, and so does a drive of another rating code whose texts read as the
// project's (22 and 23), whose message names both codes.
TEST_F(DriveHostCompareVerdict, TheRatingCodedDriveIsInSyncAndAnotherConfigurationIsAnotherType) {
  ASSERT_EQ(Run("--network '" + RatingCodedNetwork({}, "rating.xml") +
                    "' add p.xml --type 128 --name Drive2 --address 192.168.1.21",
                &out_),
            0)
      << out_;
  struct Case {
    const char* what;
    Changes changes;
    int exitCode;
    const char* worker;   // in the worker's step line
    const char* dialogs;  // in the dialogs engine's step line
    int projectRating = 11;  // the rating code the project file holds, of options 0
  };
  const Case cases[] = {
      {"the project's drive", {}, 0, "in sync", "in sync"},
      {"configuration 8", {{"config=\"4\"", "config=\"8\""}}, 1,
       "Drive2: The drive found online is not the project's: it is of another type",
       "dialog 9029 \"Drive Type Mismatch\""},
      {"its rating options 0", {{"rating=\"11\"", "rating=\"11\" ratingOptions=\"0\""}}, 0, "in sync", "in sync"},
      {"rating options 1", {{"rating=\"11\"", "rating=\"11\" ratingOptions=\"1\""}}, 1,
       "Drive2: The project holds 400V ND 2.1A (options 0), but the drive holds 400V ND 2.1A (options 1). (rating "
       "options 0 in the project, 1 in the drive)",
       "dialog 9035 \"Configuration Mismatch\""},
      {"rating 23 against the project's 22", {{"rating=\"11\"", "rating=\"23\" ratingOptions=\"0\""}}, 1,
       "Drive2: The project holds 480V ND STO 1.8A (rating 22, options 0), but the drive holds 480V ND STO 1.8A "
       "(rating 23, options 0).",
       "dialog 9035 \"Configuration Mismatch\"", 22},
  };
  std::string project;
  {
    std::ifstream file(folder_ / "p.xml");
    project.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // The project's rating is held twice: as the drive's rating code and at the end of its device definition (the
  // code, then the options, each as eight hexadecimal digits).
  const auto held = [](int rating) {
    char key[17];
    std::snprintf(key, sizeof key, "%08X00000000", static_cast<unsigned>(rating));
    return std::pair<std::string, std::string>{"<DriveRatingCode>" + std::to_string(rating) + "</DriveRatingCode>",
                                               std::string(key) + "</Port0DeviceDefinition>"};
  };
  for (const Case& c : cases) {
    std::string edited = project;
    Replace(edited, held(11).first, held(c.projectRating).first);
    Replace(edited, held(11).second, held(c.projectRating).second);
    Write("p.xml", edited);
    const std::string network = RatingCodedNetwork(c.changes, "case.xml");
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + engine + " engine");
      EXPECT_EQ(Compare(network, "Drive2", engine), c.exitCode) << out_;
      EXPECT_TRUE(Has(StepLine("Drive2"), std::string(engine) == "worker" ? c.worker : c.dialogs)) << out_;
      EXPECT_FALSE(Has(out_, "configuration-change value")) << out_;
    }
  }
}

// The configuration-change value the rating-coded drive's adapter lacks by the network file's word is still
// named as what the drive model cannot read.
TEST_F(DriveHostCompareVerdict, AnAdapterThatLacksItsConfigurationChangeValueIsNamed) {
  ASSERT_EQ(Run("--network '" + RatingCodedNetwork({}, "rating.xml") +
                    "' add p.xml --type 128 --name Drive2 --address 192.168.1.21",
                &out_),
            0)
      << out_;
  const std::string network = RatingCodedNetwork(
      {{"<Enables configured=\"0x01\" active=\"0x01\"/>", "<Enables configured=\"0x01\" active=\"0x01\"/><Lacks attr=\"23\"/>"}},
      "lacking.xml");
  EXPECT_EQ(Compare(network, "Drive2", "worker"), 2) << out_;
  EXPECT_TRUE(Has(StepLine("Drive2"), " at port 2 does not report its configuration-change value (device attribute 23)"))
      << out_;
}

// An unsigned 32-bit parameter above the signed range is reported with its own value by either engine (the
// comparison thread's in the report its detailed upload and download show for the port).
TEST_F(DriveHostCompareVerdict, AnUnsignedValueAboveTheSignedRangeIsReportedAsItIs) {
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out_), 0) << out_;
  const std::string network =
      Network({{"<Param n=\"1\" value=\"0\"/>",
                "<Param n=\"1\" value=\"0\"/><Param n=\"396\" value=\"4000000000\"/><Attr id=\"24\" value=\"25\"/>"}});
  for (const char* engine : {"worker", "dialogs", "dialogs --download"}) {
    SCOPED_TRACE(engine);
    EXPECT_EQ(Compare(network, "Drive1", engine), 1) << out_;
    EXPECT_TRUE(Has(out_, "compare report: port 0: Run Hours: project 0, drive 4000000000\n")) << out_;
  }
}

// Every difference the worker's I/O and network address pages and the comparison thread's standard drive I/O
// dialog show is reported on a line of its own, with its port, its name and both values.
TEST_F(DriveHostCompareVerdict, EachDifferenceAQuestionOrDialogShowsIsReportedOnALine) {
  Write("datalink.txt",
        "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; grid 221 { click 4 1; choose 4 2 "
        "\"Parameter5 - 5\" }; press 1 }\nmsgbox any { answer 6 }\n");
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --ui datalink.txt", &out_), 0)
      << out_;
  ASSERT_EQ(Run("--network '" + RatingCodedNetwork({}, "rating.xml") +
                    "' add p.xml --type 128 --name Drive2 --address 192.168.1.21",
                &out_),
            0)
      << out_;
  struct Case {
    const char* what;
    const char* module;
    std::string network;
    const char* engine;
    std::vector<std::string> lines;
  };
  const std::string noEnables = Network({}, "default.xml");
  const std::string addressInUse =
      RatingCodedNetwork({{"<Param n=\"18\" value=\"21\"/>", "<Param n=\"18\" value=\"99\"/>"}}, "in-use.xml");
  const Case cases[] = {
      {"datalink and enable, I/O page", "Drive1", noEnables, "worker",
       {"port 0: Data Link 310: project Parameter 5, drive Disabled", "port 5: DL Enable 41: project 1, drive 0"}},
      {"datalink and enable, I/O dialog", "Drive1", noEnables, "dialogs",
       {"port 5: Datalink Enables A: project 1, drive 0",
        "port 0: Input Datalinks A1: project Parameter5 - 5, drive Undefined_A1"}},
      {"address in use, address page", "Drive2", addressInUse, "worker",
       {"port 2: IP address: project 192.168.1.21, drive 192.168.1.21 (in use 192.168.1.99)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.engine + " engine");
    EXPECT_EQ(Compare(c.network, c.module, c.engine), 1) << out_;
    std::vector<std::string> reported;
    for (size_t at = out_.find("compare report: "); at != std::string::npos;
         at = out_.find("compare report: ", at + 1))
      reported.push_back(out_.substr(at + 16, out_.find('\n', at) - at - 16));
    EXPECT_EQ(reported, c.lines) << out_;
  }
}

// The definition read from a drive whose adapter runs datalink A without the command and status word (its
// configuration set elsewhere) with Sync to Drive's Full Match, then OK, on the standard drive and on the
// rating-coded one (of another rating than the module's): the project holds what the drive holds, so both engines, each in a process of its own, find it
// in sync; OK does not switch command and status back on over what was read.
TEST_F(DriveHostCompareVerdict, AFullMatchThenOKHoldsTheEnablesTheDriveHolds) {
  struct Case {
    const char* module;
    const char* add;
    const char* dialog;
    const char* path;  // the drive's address as the drive browser answers it
  };
  const Case cases[] = {
      {"Drive1", "--type 123 --code 276 --address 192.168.1.20", "153", "31 39 32 2e 31 36 38 2e 31 2e 32 30"},
      {"Drive2", "--type 128 --address 192.168.1.21", "9026", "31 39 32 2e 31 36 38 2e 31 2e 32 31"},
  };
  const std::string on = "<Enables configured=\"0x01\" active=\"0x01\"/>";
  const std::string alone = "<Enables configured=\"0x02\" active=\"0x02\"/>";
  const std::string network = Network({{on, alone}}, "standard.xml");
  // The rating-coded drive holds another rating (12) than a new module's (11) as well: the project takes it too.
  const std::string rating = RatingCodedNetwork({{on, alone}, {"rating=\"11\"", "rating=\"12\""}}, "rating.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const std::string& drives = std::string(c.module) == "Drive1" ? network : rating;
    ASSERT_EQ(Run("--network '" + drives + "' add p.xml --name " + c.module + " " + c.add + " --no-define", &out_), 0)
        << out_;
    Write("full.txt", std::string("ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c ") + c.path + "\"\n" + "dialog " +
                          c.dialog + " { press 277; press 1 }\ndialog 210 { press 293 }\n"
                          "msgbox text=\"The module definition was synchronised with the drive.\" { answer 1 }\n"
                          "msgbox any { answer 6 }\n");
    ASSERT_EQ(Run("--network '" + drives + "' define p.xml " + c.module + " --ui full.txt", &out_), 0) << out_;
    EXPECT_TRUE(Has(out_, std::string("[ok] define: ") + c.module + ": S_OK, dirty")) << out_;
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE(engine);
      EXPECT_EQ(Compare(drives, c.module, engine), 0) << out_;
      EXPECT_TRUE(Has(StepLine(c.module), "in sync")) << out_;
    }
  }
}

}  // namespace
