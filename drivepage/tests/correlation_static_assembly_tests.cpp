// The worker's static-assembly check on the drive with an embedded controller of data/embedded_controller.xml
// (assembly 17 active, outputs 10,11,12, inputs 20,21): the project an offline instance of the drive database
// stand-in, the drive its online instance; the I/O differences page answered through the UI driver.
#include <fstream>
#include <sstream>
#include <string>

#include "comparison/ComparisonIds.h"
#include "support/IOCheckWorkerBed.h"

namespace compare_test {
namespace {

// The same path opens the online instance and picks the simulated device in the network, so what a
// test changes or reads there is the drive that the worker sees.
constexpr char kControllerPath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 36 30";

// A test creates the offline side with Project, sometimes alters the simulated drive, and runs
// Check, which points the worker at both instances. The outcome is then judged from three places:
// the page as it was shown, the calls recorded during the run, and the assembly read back from the
// device.
class CorrelationStaticAssembly : public IOCheckTest {
 protected:
  void SetUp() override {
    IOCheckTest::SetUp();
    // A fatal failure in the base's SetUp returns from that function alone, so it has to be asked
    // for here before its objects are used.
    if (HasFatalFailure()) return;
    std::ifstream file(std::string(DRIVEPAGE_TEST_DATA) + "/embedded_controller.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    // The network must be loaded before OnlineHost below can open the drive in it.
    ASSERT_TRUE(control().LoadNetworkText(kpl::Utf16FromUtf8(text.str()), &error)) << error;
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    online_ = OnlineHost(kControllerPath);
    ASSERT_NE(online_, 0);
  }
  void TearDown() override {
    // The interfaces are let go before the base takes its environment down. Left to the members'
    // destructors, they would be released only after that. Release on an empty CComPtr does
    // nothing, so this also works after a SetUp that stopped early.
    peer_.Release();
    parameters_.Release();
    IOCheckTest::TearDown();
  }

  // The defaults repeat the drive's own links, so a test names just what should differ. In the
  // link calls 5 selects the outputs and 6 the inputs; outputCount applies to the outputs alone.
  LONG Project(LONG number, const char16_t* outputs = u"10,11,12,", const char16_t* inputs = u"20,21,",
               LONG outputCount = 21) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &si), S_OK);
    EXPECT_EQ(peer_->SetActiveSANumber(si, number), S_OK);
    CComBSTR out(outputs), in(inputs);
    EXPECT_EQ(peer_->SetSALinkList(si, 5, outputCount, out), S_OK);
    EXPECT_EQ(peer_->SetSALinkList(si, 6, 21, in), S_OK);
    return si;
  }
  // The project's instance is copied into the check, but online_ is read through the fixture when
  // the check runs, so the result must not outlive the test.
  std::function<BOOL(IOCheckWorker&)> Check(LONG project) {
    return [this, project](IOCheckWorker& worker) {
      worker.m_nProjectHostSI = project;
      worker.m_nOnlineHostSI = online_;
      return worker.CheckStaticAssemblyDifferences();
    };
  }
  // Reads from the simulated device and not through the drive database, so it shows what really
  // reached the drive.
  devicesim::StaticAssembly Device() {
    devicesim::StaticAssembly assembly;
    EXPECT_EQ(network().ReadStaticAssembly(kControllerPath, assembly), devicesim::Status::Ok);
    return assembly;
  }
  std::u16string Name(LONG si, LONG parameter) {
    BSTR name = nullptr;
    EXPECT_EQ(parameters_->GetParameterName(si, parameter, &name), S_OK);
    std::u16string text = name != nullptr ? name : u"";
    SysFreeString(name);
    return text;
  }
  // The grid's rows below the headings that hold something, each as its three cells joined by "|".
  static std::vector<std::u16string> FilledRows(kpl::test::WindowView page) {
    const kpl::test::GridView grid = page.control(kCtrlIOGrid).grid();
    std::vector<std::u16string> rows;
    // Row 0 holds the headings, so the count starts at 1 and includes rows() itself.
    for (ROWCOL row = 1; row <= grid.rows(); ++row) {
      std::u16string joined = grid.cell(row, 1).value + u"|" + grid.cell(row, 2).value + u"|" + grid.cell(row, 3).value;
      // Three empty cells join to "||"; a row with any one cell filled is kept.
      if (joined != u"||") rows.push_back(joined);
    }
    return rows;
  }

  CComPtr<IQXDrivePeerCommunication01> peer_;
  CComPtr<IQXDriveParameter> parameters_;
  LONG online_ = 0;
};

TEST_F(CorrelationStaticAssembly, EqualAssembliesAskNothing) {
  struct Case {
    const char* name;
    bool classic;
    const char16_t* outputs;
    LONG outputCount;
  };
  // The classic assembly's links are fixed: they are not even read.
  const Case cases[] = {{"classic assembly, other links", true, u"1,2,3,", 21}, {"equal links", false, u"10,11,12,", 21}};
  // The classic case passes outputs 1,2,3 against the drive's 10,11,12 and must still count as
  // equal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttributeFlag(1, 121, 0, 0)", S_OK, {c.classic ? 1 : 0});
    const LONG project = Project(17, c.outputs, u"20,21,", c.outputCount);
    // The result 0 means that no page came up; the tests that answer the page expect 1.
    EXPECT_EQ(RunCheck(Check(project)), 0);
    EXPECT_EQ(Result(), TRUE);
    EXPECT_EQ(Inputs("GetSALinkList").empty(), c.classic);
    // Project itself calls SetSALinkList, so the inputs looked at here have to be those of the run
    // alone.
    EXPECT_TRUE(Inputs("SetSALinkList").empty());
    EXPECT_TRUE(Inputs("SetActiveSANumber").empty());
    // The drive is refreshed, and takes over its assembly number, before anything is read.
    ASSERT_EQ(Inputs("ClientControlledUpload").size(), 1u);
    EXPECT_EQ(Inputs("ClientControlledUpload")[0].at(0), std::to_string(online_));
    EXPECT_EQ(Device().links[17].outputs[1], 11);
  }
}

TEST_F(CorrelationStaticAssembly, ADifferingLinkIsShownAndTheProjectsListsAreCopiedAfterContinue) {
  const LONG project = Project(17, u"10,0,12,", u"20,22,");
  // The drive's second output changes from 11 to 7 after SetUp has opened the online instance. The
  // page can show 7 only if the run reads the drive afresh.
  network().Modify(kControllerPath, [](devicesim::Device& d) { d.staticAssembly.links[17].outputs[1] = 7; });
  std::vector<std::u16string> rows;
  std::u16string heading, continueText, projectAssembly;
  EXPECT_EQ(RunCheck(Check(project),
                     [&](kpl::test::WindowView page) {
                       // The page is read before Continue is pressed, because the press lets the
                       // run go on.
                       rows = FilledRows(page);
                       continueText = page.control(kCtrlIOContinue).text();
                       projectAssembly = page.control(kCtrlIOProjectAssembly).text();
                       page.press(kCtrlIOContinue);
                     }),
            1);
  EXPECT_EQ(Result(), TRUE);
  // Link positions count from 0, so position 1 is the second link of each list, the one that
  // differs.
  LONG link5 = 0, link6 = 0;
  ASSERT_EQ(peer_->GetSAParameterNumber(project, 5, 1, &link5), S_OK);
  ASSERT_EQ(peer_->GetSAParameterNumber(project, 6, 1, &link6), S_OK);
  // The cells are the link's name, the project's parameter and the drive's. For the outputs that
  // is 0, shown as disabled, against 7; for the inputs 22 against 21. Links that agree give no
  // row.
  const std::vector<std::u16string> expected = {Name(project, link5) + u"|" + Text(kMsgLinkDisabled) + u"|" +
                                                    Name(project, 7),
                                                Name(project, link6) + u"|" + Name(project, 22) + u"|" +
                                                    Name(project, 21)};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(continueText, Text(kMsgIOContinueAssembly));
  EXPECT_EQ(projectAssembly, Text(kMsgAssemblyPositionControl));
  // Inputs first, then outputs; the number stays.
  const auto writes = Inputs("SetSALinkList");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].at(1), "6");
  EXPECT_EQ(writes[1].at(1), "5");
  EXPECT_TRUE(Inputs("SetActiveSANumber").empty());
  const devicesim::StaticAssembly device = Device();
  EXPECT_EQ(device.active, 17);
  // The project's 0 is copied like any other value and replaces the drive's 7.
  EXPECT_EQ(device.links.at(17).outputs[1], 0);
  EXPECT_EQ(device.links.at(17).inputs[1], 22);
}

TEST_F(CorrelationStaticAssembly, DifferentNumbersAreNamedAndTheProjectsIsWritten) {
  struct Case {
    LONG project;
    int drive;
    UINT projectName, driveName;
    bool classic;  // the drive's data has no links for assemblies other than 16 and 17
  };
  const Case cases[] = {{16, 17, kMsgAssemblySpeedControl, kMsgAssemblyPositionControl, false},
                        {32, 20, kMsgAssemblyUserDefined2, kMsgAssemblyUnrecognized, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    model_.Answer("GetModuleAttributeFlag(1, 121, 0, 0)", S_OK, {c.classic ? 1 : 0});
    // The active number is set anew for each case, as the run before has written the project's
    // number to the drive. Copying the links of 17 gives the chosen number an entry of its own;
    // for 17 itself it changes nothing.
    network().Modify(kControllerPath, [&](devicesim::Device& d) {
      d.staticAssembly.active = c.drive;
      d.staticAssembly.links[c.drive] = d.staticAssembly.links[17];
    });
    const LONG project = Project(c.project);
    // The placeholder row makes the later check for no rows meaningful: it passes only if the page
    // was really read.
    std::vector<std::u16string> rows = {u"not read"};
    std::u16string shownProject, shownDrive;
    EXPECT_EQ(RunCheck(Check(project),
                       [&](kpl::test::WindowView page) {
                         rows = FilledRows(page);
                         shownProject = page.control(kCtrlIOProjectAssembly).text();
                         shownDrive = page.control(kCtrlIODriveAssembly).text();
                         page.press(kCtrlIOContinue);
                       }),
              1);
    EXPECT_EQ(Result(), TRUE);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(shownProject, Text(c.projectName));
    EXPECT_EQ(shownDrive, Text(c.driveName));
    EXPECT_EQ(Device().active, c.project);
    // When the numbers differ, only the number is written and the link lists are left alone.
    EXPECT_TRUE(Inputs("SetSALinkList").empty());
  }
}

TEST_F(CorrelationStaticAssembly, NothingIsWrittenWhenTheRunStopsOrTheDriveRefuses) {
  struct Case {
    const char* name;
    uint32_t statusWord;
    bool nvsBlocked;
    bool cancel;  // the container's Cancel instead of Continue
    UINT reason;
  };
  const Case cases[] = {{"cancelled", 0, false, true, kMsgUserCancelled},
                        {"drive running", 0x2, false, false, kMsgDownloadBlockedRunning},
                        {"downloads blocked", 0, true, false, kMsgDownloadBlockedNvs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both conditions are assigned in each case, so the running state of the second case is gone
    // when the third tests the blocked downloads.
    network().Modify(kControllerPath, [&](devicesim::Device& d) {
      d.statusWord = c.statusWord;
      d.flags[2023] = c.nvsBlocked;
    });
    // Number 16 against 17 and a differing output link give the run something to write, so an
    // unchanged drive shows that the stop worked.
    const LONG project = Project(16, u"10,0,12,");
    EXPECT_EQ(RunCheck(Check(project),
                       [&](kpl::test::WindowView page) {
                         // Cancelling goes through the container's status and leaves the page's
                         // Continue button unpressed.
                         if (c.cancel) drivePage_->Container()->GetStatus()->Cancel();
                         else page.press(kCtrlIOContinue);
                       }),
              1);
    EXPECT_EQ(Result(), FALSE);
    if (!c.cancel) { EXPECT_EQ(Reason(), Text(c.reason)); }
    EXPECT_TRUE(Inputs("SetActiveSANumber").empty());
    EXPECT_TRUE(Inputs("SetSALinkList").empty());
    // This also keeps the cases independent: each one starts from assembly 17 with its output
    // links as loaded.
    EXPECT_EQ(Device().active, 17);
    EXPECT_EQ(Device().links.at(17).outputs[1], 11);
  }
}

}  // namespace
}  // namespace compare_test
