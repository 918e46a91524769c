// The worker's Modbus mapping check and its last two phases over the drive database stand-in: the mapping of a
// communication module and the node addresses of the drives behind it (a network of its own), the port devices
// read from Drive1 and compared, and the differences corrected by upload into the project or download into
// the simulated drive; the questions answered through the UI driver.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "support/IOCheckWorkerBed.h"
#include "worker/CorrelationWorkerIds.h"

namespace compare_test {
namespace {

// A communication module (family 20: mapping parameters 14 to 28) and drives of family 9 (node address 124)
// at positions 0 and 2; position 3 holds a family without a node address parameter.
constexpr char16_t kModbusNetwork[] =
    u"<DeviceNetwork version='1'>"
    u" <Drive name='Comm' path='sim:comm' template='DRV20' family='20' config='1' rev='3.1' lang='0'"
    u"        languages='0 4'>"
    u"  <Param n='14' value='41'/> <Param n='24' value='1'/> <Param n='25' value='9'/> <Param n='26' value='3'/>"
    u"  <Param n='27' value='4'/> <Param n='28' value='5'/>"
    u" </Drive>"
    u" <Drive name='N0' path='sim:n0' template='DRV09' family='9' config='0' rev='1.1' lang='0' languages='0'>"
    u"  <Param n='124' value='4'/>"
    u" </Drive>"
    u" <Drive name='N2' path='sim:n2' template='DRV09' family='9' config='0' rev='1.1' lang='0' languages='0'>"
    u"  <Param n='124' value='6'/>"
    u" </Drive>"
    u" <Drive name='N3' path='sim:n3' template='DRV20' family='20' config='1' rev='3.1' lang='0' languages='0 4'>"
    u"  <Param n='124' value='8'/>"
    u" </Drive>"
    u"</DeviceNetwork>";

// Tests fill the input members (trees, module instances, upload_ and settled_), call RunStep, and
// read the output members afterwards. The inputs stay set between calls, so a test that runs
// several steps changes just what differs.
class CorrelationCorrection : public IOCheckTest {
 protected:
  // One port record of the worker: its instances and family codes, its difference bits.
  struct PortSetting {
    // An instance of 0 means that this side has no device at the port. The difference bits are
    // those VerifyPortDevice would have left, for example 4 for another device.
    int port;
    LONG project, drive;
    int projectFamily, driveFamily;
    int differences = 0;
  };
  // Runs `step` on the worker's thread with the port records, the upload flags and the trees set; keeps the
  // settled flags, the changes-applied flag and the progress it left.
  void RunStep(BOOL (IOCheckWorker::*step)(), const std::vector<PortSetting>& ports,
               const std::function<void(kpl::test::WindowView)>& answer = nullptr, UINT templateId = 0) {
    // The phases take their input from the worker's records, which earlier phases would normally
    // fill, so those are written directly before the step runs. Everything kept for the test is
    // copied within the callback, while the worker is at hand.
    shown_ = RunCheck(
        [&](IOCheckWorker& worker) {
          worker.m_nOnlineHostSI = online_;
          worker.m_nProjectHostSI = project_;
          worker.m_bUsesCommModule = usesCommModule_ ? TRUE : FALSE;
          worker.m_bProductCode125 = embeddedControllerDrive_ ? TRUE : FALSE;
          worker.m_nProjectCommModuleSI = projectComm_;
          worker.m_nOnlineCommModuleSI = onlineComm_;
          // Upload flags are cleared for all ports first. A port then gets TRUE if it is both in
          // the given records and in upload_; a number in upload_ without a record has no effect.
          worker.m_bPortUpload.fill(FALSE);
          for (const PortSetting& p : ports) {
            CorrelationPortInfo& record = worker.m_PortInfo[p.port];
            record.m_nProjectSchemaInstance = p.project;
            record.m_nDriveSchemaInstance = p.drive;
            record.m_nProjectFamilyCode = p.projectFamily;
            record.m_nDriveFamilyCode = p.driveFamily;
            record.m_nPortDifferences = p.differences;
            record.m_strDriveDeviceName = u"Drive 20";
            worker.m_bPortUpload[p.port] = upload_.count(p.port) != 0 ? TRUE : FALSE;
            worker.m_bPortSettled[p.port] = settled_.count(p.port) != 0 ? TRUE : FALSE;
          }
          // The step is a pointer to a member function, so one helper serves the mapping check,
          // the upload phase and the correction phase.
          const BOOL result = (worker.*step)();
          // The list is emptied first because a test may call RunStep more than once.
          settledAfter_.clear();
          for (int port = 0; port < kCorrelationPortCount; ++port)
            if (worker.m_bPortSettled[port]) settledAfter_.push_back(port);
          changesApplied_ = worker.m_bChangesApplied;
          // Progress is taken right after the step returns, before the end of the run can change
          // it.
          percent_ = worker.m_pStatus->GetProgress().nPercent;
          return result;
        },
        answer, templateId != 0 ? templateId : kTemplateIODifferences);
  }
  // The values of one logged operation's input at `index`, in call order.
  std::vector<std::string> Input(const char* operation, size_t index) {
    // Reading with at makes a call with too few inputs throw and fail the test, instead of reading
    // past its end.
    std::vector<std::string> values;
    for (const auto& inputs : Inputs(operation)) values.push_back(inputs.at(index));
    return values;
  }
  // The model's DoCommand calls of one command, without their results.
  std::vector<std::string> ModelCommands(int command) {
    std::vector<std::string> calls;
    // The command number is searched with its separators, so 110 is found in "DoCommand(3, 110, 2,
    // 0)" but not in a longer number such as 1100. The part from the arrow on, the logged result,
    // is cut off.
    const std::string middle = ", " + std::to_string(command) + ", ";
    for (const std::string& call : model_.Calls())
      if (call.rfind("DoCommand(", 0) == 0 && call.find(middle) != std::string::npos)
        calls.push_back(call.substr(0, call.find(" ->")));
    return calls;
  }
  // SendMessage returns after the page has handled the notification. This lets a test send an
  // answer for a direction whose button is disabled and see that the worker refuses it as well.
  static void Press(kpl::test::WindowView page, int control) {
    // Sent as the button's notification: the page acts on it whether or not the button is enabled.
    SendMessageW(page.hwnd(), WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page.hwnd(), control)));
  }

  LONG online_ = 0, project_ = 0, projectComm_ = 0, onlineComm_ = 0;
  bool usesCommModule_ = true, embeddedControllerDrive_ = false;
  // Ports to upload and ports already settled before the step; both are empty unless a test fills
  // them.
  std::set<int> upload_, settled_;
  int shown_ = 0;
  std::vector<int> settledAfter_;
  BOOL changesApplied_ = FALSE;
  int percent_ = 0;
};

// ---- the Modbus mapping

class ModbusMapping : public CorrelationCorrection {
 protected:
  // The project side is given the same values as the simulated network, so the mapping starts
  // without differences and each test adds its own.
  void SetUp() override {
    CorrelationCorrection::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(kModbusNetwork, &error)) << error;
    // This parameter object belongs to the test. It writes the project's values and reads them
    // back without going through the worker.
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    onlineComm_ = OnlineHost("sim:comm");
    projectComm_ = Create(20, 1, 3, 1);
    // Parameters 24 to 28 get the values of the network's Comm drive: 24 is 1, 25 is 9, 26 is 3,
    // 27 is 4 and 28 is 5. Parameter 14 follows with 41, for the product type that reads from
    // there.
    const int values[] = {1, 9, 3, 4, 5};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 24 + i, values[i]), S_OK);
    ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 14, 41), S_OK);
    for (int position : {0, 2}) {
      nodeProject_[position] = Create(9, 0, 1, 1);
      nodeOnline_[position] = OnlineHost(position == 0 ? "sim:n0" : "sim:n2");
      // The node addresses equal those of N0 (4) and N2 (6) in the network text; changing one side
      // alone would make the equal-values test ask a question.
      ASSERT_EQ(parameters_->SetParameterValue(nodeProject_[position], 124, position == 0 ? 4 : 6), S_OK);
    }
    // Parameter 124 is not set for position 3, although N3 holds 8. Family 20 is not asked for a
    // node address, so this must not count as a difference.
    nodeProject_[3] = Create(20, 1, 3, 1);
    nodeOnline_[3] = OnlineHost("sim:n3");
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {127});
  }
  void TearDown() override {
    // The pointer is released before the base takes down the bed; left to the member's destructor,
    // the release would come after that.
    parameters_.Release();
    CorrelationCorrection::TearDown();
  }
  // Positions 0 and 2 with drives of family 9 on both sides, 1 only in the project, 3 of family 20.
  std::vector<PortSetting> Positions() const {
    // Position 1 borrows the project instance of position 0 and has no drive, so a worker that
    // ignored the missing side would show up as additional reads.
    return {{0, nodeProject_[0], nodeOnline_[0], 9, 9},
            {1, nodeProject_[0], 0, 9, 0},
            {2, nodeProject_[2], nodeOnline_[2], 9, 9},
            {3, nodeProject_[3], nodeOnline_[3], 20, 20}};
  }
  // The parameters each read touched, as "instance:parameter".
  std::vector<std::string> ReadParameters() {
    std::vector<std::string> read;
    for (const auto& inputs : Inputs("GetParameterValue")) read.push_back(inputs.at(0) + ":" + inputs.at(1));
    return read;
  }

  CComPtr<IQXDriveParameter> parameters_;
  LONG nodeProject_[4] = {}, nodeOnline_[4] = {};
};

// The product type selects where the five mapping parameters begin: 127 reads 24 to 28 and 136
// reads 14 to 18. An unknown type fails without reading anything, whereas a missing communication
// module is a success with nothing to do.
TEST_F(ModbusMapping, OnlyAKnownProductTypeWithACommunicationModuleIsRead) {
  struct Case {
    const char* name;
    bool usesCommModule;
    int productType;
    BOOL result;
    int firstParameter;  // 0: nothing is read
  };
  const Case cases[] = {{"no communication module", false, 127, TRUE, 0},
                        {"product type 127", true, 127, TRUE, 24},
                        {"product type 136", true, 136, TRUE, 14},
                        {"another product type", true, 130, FALSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usesCommModule_ = c.usesCommModule;
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {c.productType});
    // No question is expected. The escape ends one that appears against expectation, and shown_
    // then reports it.
    RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions(), [](kpl::test::WindowView page) { page.escape(); }, kTemplateModbusMapping);
    EXPECT_EQ(shown_, 0);
    EXPECT_EQ(Result(), c.result);
    const std::vector<std::string> read = ReadParameters();
    if (c.firstParameter == 0) {
      EXPECT_TRUE(read.empty());
      continue;
    }
    // Five parameters on two sides make ten reads. The ASSERT guards the indexing below.
    ASSERT_GE(read.size(), 10u);
    for (int i = 0; i < 5; ++i) {
      // Reads alternate between project and drive for the same parameter: for type 127, entries 0
      // and 1 are parameter 24 of both sides, and entries 8 and 9 are parameter 28.
      EXPECT_EQ(read[2 * i], std::to_string(projectComm_) + ":" + std::to_string(c.firstParameter + i));
      EXPECT_EQ(read[2 * i + 1], std::to_string(onlineComm_) + ":" + std::to_string(c.firstParameter + i));
    }
    EXPECT_TRUE(Inputs("SetParameterValue").empty());
  }
}

TEST_F(ModbusMapping, EqualValuesAskNothingAndPositionsWithoutANodeParameterAreNotRead) {
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions());
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(shown_, 0);
  EXPECT_EQ(changesApplied_, FALSE);
  const std::vector<std::string> read = ReadParameters();
  // The first ten reads are the mapping parameters, so the node addresses start at entry 10.
  // Position 1 lacks a drive and position 3 has family 20, which leaves positions 0 and 2 with two
  // reads apiece.
  const std::vector<std::string> nodes(read.begin() + 10, read.end());
  EXPECT_EQ(nodes, (std::vector<std::string>{std::to_string(nodeProject_[0]) + ":124",
                                             std::to_string(nodeOnline_[0]) + ":124",
                                             std::to_string(nodeProject_[2]) + ":124",
                                             std::to_string(nodeOnline_[2]) + ":124"}));
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
}

// Two differences are made that count, parameter 25 (7 against 9) and the node address at position
// 0 (3 against 4), and one that must not, at position 3.
TEST_F(ModbusMapping, DifferencesAreShownAndOnlyTheDifferingDriveValuesGoIntoTheProject) {
  ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 25, 7), S_OK);
  ASSERT_EQ(parameters_->SetParameterValue(nodeProject_[0], 124, 3), S_OK);
  ASSERT_EQ(parameters_->SetParameterValue(nodeProject_[3], 124, 2), S_OK);  // no node address: left alone
  std::vector<std::u16string> texts;
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions(), [&](kpl::test::WindowView page) {
    for (int control : {kCtrlPageText1, kCtrlPageText2, kCtrlPageText3, kCtrlPageText4})
      texts.push_back(page.control(control).text());
    page.press(IDOK);
  }, kTemplateModbusMapping);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(Result(), TRUE);
  // The texts come in the order project nodes, drive nodes, project mapping, drive mapping.
  // Position 3's address 2 is missing from "3,6" because that family is left out.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"3,6", u"4,6", u"1,7,3,4,5", u"1,9,3,4,5"}));
  const auto writes = Inputs("SetParameterValue");
  // Equal values, such as the address 6 at position 2, are not written again. The list also relies
  // on the log holding the worker's writes without the test's own writes from before the run.
  EXPECT_EQ(writes, (std::vector<std::vector<std::string>>{{std::to_string(projectComm_), "25", "9"},
                                                           {std::to_string(nodeProject_[0]), "124", "4"}}));
  EXPECT_EQ(changesApplied_, TRUE);
  LONG value = 0;
  // The value 2 set above is still there, although the drive at that position holds 8.
  ASSERT_EQ(parameters_->GetParameterValue(nodeProject_[3], 124, 0, &value), S_OK);
  EXPECT_EQ(value, 2);
}

// The project may be changed after a confirmed question and not before. Escape leaves the
// difference at parameter 25 in place, so the second half would ask again if its reads succeeded.
TEST_F(ModbusMapping, AStoppedQuestionOrAFailedReadWritesNothing) {
  ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 25, 7), S_OK);
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions(), [](kpl::test::WindowView page) { page.escape(); }, kTemplateModbusMapping);
  EXPECT_EQ(Result(), FALSE);
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
  EXPECT_EQ(changesApplied_, FALSE);

  // With the reads failing there is nothing to compare, so the phase ends before the question:
  // shown_ is 0 and no default value can reach the project.
  control().AddFault({.operation = "GetParameterValue", .hr = E_FAIL, .times = -1});
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions());
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(shown_, 0);
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
}

// ---- reading the port devices and correcting their differences, against Drive1 and its adapter at port 5

class PortCorrection : public CorrelationCorrection {
 protected:
  // The bed for the upload and correction phases: Drive1 with its adapter at port 5, and a project
  // that holds both but differs in drive parameter 1.
  void SetUp() override {
    CorrelationCorrection::SetUp();
    if (HasFatalFailure()) return;
    usesCommModule_ = false;
    online_ = OnlineHost(kDrivePath);
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(online_, 5, &onlineAdapter_), S_OK);
    project_ = Create(20, 1, 3, 1);
    // The project's adapter is attached to port 5 of the project's drive, so that each tree has
    // its own pair.
    projectAdapter_ = Create(0, 32, 2, 2, project_, 5);
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    // The project's drive differs from Drive1 in one parameter.
    ASSERT_EQ(parameters_->SetParameterValue(project_, 1, 777), S_OK);
    // The registry key is set before the first profile access, because it decides where MFC stores
    // the profile values.
    app_.SetRegistryKey(u"Corvane Software\\Tests");
    // Value 1 together with the project's family 20 gives the upload request 8192; the tests that
    // expect this number depend on it.
    AfxGetApp()->WriteProfileInt(u"Settings", u"AllowConfigObjectUpload", 1);
    // Controller mode 3 allows both directions, so tests that do not script a mode themselves can
    // upload and download.
    model_.Answer("GetModuleAttribute(0, 135, 0)", S_OK, {3});
  }
  void TearDown() override {
    // Released ahead of the base for the same reason as in the mapping fixture.
    parameters_.Release();
    CorrelationCorrection::TearDown();
  }
  std::vector<PortSetting> DriveAndAdapter() const {
    return {{0, project_, online_, 20, 20}, {5, projectAdapter_, onlineAdapter_, 0, 0}};
  }
  // Every port but those given.
  static std::vector<int> AllBut(std::set<int> left) {
    std::vector<int> ports;
    for (int port = 0; port < kCorrelationPortCount; ++port)
      if (left.count(port) == 0) ports.push_back(port);
    return ports;
  }
  std::u16string Formatted32132(int port) {
    // The expected text is built with the message formatter and the port, so a change to the
    // message's wording does not break the test.
    return std::u16string(FormatCorrelationMessage(kMsgDownloadWarningAtPort, port).GetString());
  }

  // The profile the upload flags read.
  CWinApp app_{u"Tarnwick", AfxGetModuleState()};
  LONG onlineAdapter_ = 0, projectAdapter_ = 0;
  CComPtr<IQXDriveParameter> parameters_;
};

// One upload is expected for three records. Port 0 is read and stays open because parameter 1
// differs, port 1 is left out for its difference bit 4, and port 5 is settled without a read since
// its upload flag is off. Ports without a device are settled too.
TEST_F(PortCorrection, UploadAllReadsOnlyPortsToUploadAndSettlesThoseThatCompareEqual) {
  // Port 0 differs from the drive, port 1's devices differ (left out), port 5 matches already.
  upload_ = {0, 1};
  std::vector<PortSetting> ports = DriveAndAdapter();
  ports.push_back({1, projectAdapter_, onlineAdapter_, 0, 0, 0x4});
  RunStep(&IOCheckWorker::BuiltUploadALL, ports);
  EXPECT_EQ(Result(), TRUE);
  const auto uploads = Inputs("ClientControlledUpload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].at(0), std::to_string(online_));
  EXPECT_EQ(uploads[0].at(1), "8192");
  EXPECT_EQ(uploads[0].at(2), "15");
  // The comparison takes the drive's instance first and the project's second, once, for the port
  // that was read.
  EXPECT_EQ(Input("CompareDevices", 0), std::vector<std::string>{std::to_string(online_)});
  EXPECT_EQ(Input("CompareDevices", 1), std::vector<std::string>{std::to_string(project_)});
  EXPECT_EQ(ModelCommands(124), std::vector<std::string>{"DoCommand(2, 124, 0, 0)"});
  EXPECT_EQ(ModelCommands(141), std::vector<std::string>{"DoCommand(2, 141, " + std::to_string(online_) + ", 0)"});
  EXPECT_EQ(settledAfter_, AllBut({0, 1}));

  // The same device on both sides compares equal: the port is settled.
  ports[0].project = online_;
  // Port 0 now has the online instance on both sides, so its comparison finds nothing and it joins
  // the settled ports. Port 1 still stays open, as its devices differ.
  RunStep(&IOCheckWorker::BuiltUploadALL, ports);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(settledAfter_, AllBut({1}));
}

// The request is 8192 when the profile value is exactly 1 and the family is none of 105, 57 and
// 115; otherwise it is 7. So family 20 with profile 2 gives 7. The family that counts is the
// project's, as the drive's is 20 throughout.
TEST_F(PortCorrection, UploadRequestFlagsFollowTheFamilyAndTheProfileReadAtEachCall) {
  struct Case {
    int family;
    int profile;
    const char* flags;
  };
  const Case cases[] = {{20, 1, "8192"}, {105, 1, "7"}, {57, 1, "7"}, {115, 1, "7"},
                        {20, 0, "7"},    {20, 2, "7"},  {0, 1, "8192"}};
  upload_ = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << " " << c.profile);
    // The value changes between runs within one application, so a worker that kept the first value
    // it read would fail here.
    AfxGetApp()->WriteProfileInt(u"Settings", u"AllowConfigObjectUpload", c.profile);
    RunStep(&IOCheckWorker::BuiltUploadALL, {{0, project_, online_, c.family, 20}});
    EXPECT_EQ(Result(), TRUE);
    EXPECT_EQ(Input("ClientControlledUpload", 1), std::vector<std::string>{c.flags});
    // The worker must read the setting without storing anything back.
    EXPECT_EQ(static_cast<int>(AfxGetApp()->GetProfileInt(u"Settings", u"AllowConfigObjectUpload", -1)), c.profile);
  }
}

// A transfer that does not complete ends the phase before the comparison, hence 0 compares.
// Failing to store flag 125 is tolerated, but unreadable configuration-change values are not, and
// they end the phase before comparing.
TEST_F(PortCorrection, AnUploadNotCompletedOrAFailedCallEndsThePhase) {
  struct Case {
    const char* name;
    std::function<void()> script;
    BOOL result;
    size_t compares;
  };
  const Case cases[] = {
      {"cancelled in the server's dialog",
       [&] { control().QueueUiAnswer(drivedb::test::kUiTransfer, {.value = 0x14}); }, FALSE, 0},
      {"not completed", [&] { control().QueueUiAnswer(drivedb::test::kUiTransfer, {.value = 0}); }, FALSE, 0},
      {"upload fails",
       [&] { control().QueueUiAnswer(drivedb::test::kUiTransfer, {.hr = E_FAIL}); }, FALSE, 0},
      {"comparison fails", [&] { control().AddFault({.operation = "CompareDevices"}); }, FALSE, 1},
      {"flag 125 not stored: goes on", [&] { model_.Answer("DoCommand(2, 124, 0, 0)", E_FAIL, {}); }, TRUE, 1},
      {"configuration-change values unreadable",
       [&] { model_.Answer("DoCommand(2, 141, " + std::to_string(online_) + ", 0)", E_FAIL, {}); }, FALSE, 0},
  };
  upload_ = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Command 124 and the faults are put back for each case before its script runs. The failing
    // answer for command 141 is not, so that case has to stay last.
    model_.Answer("DoCommand(2, 124, 0, 0)", S_OK, {0});
    control().ClearFaults();
    c.script();
    RunStep(&IOCheckWorker::BuiltUploadALL, DriveAndAdapter());
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(Inputs("CompareDevices").size(), c.compares);
    // Port 0 must remain open in all of these cases: either the phase ended early or the
    // comparison found the differing parameter 1.
    EXPECT_EQ(std::count(settledAfter_.begin(), settledAfter_.end(), 0), 0);
  }
}

// With both ports settled the phase sets the progress to 100 itself and does not even ask the
// model about the safety lock.
TEST_F(PortCorrection, NothingLeftToCorrectAsksNothingAndShowsTheEnd) {
  settled_ = {0, 5};
  RunStep(&IOCheckWorker::BuiltProcessCorrectDiffs, DriveAndAdapter());
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(shown_, 0);
  EXPECT_EQ(percent_, 100);
  EXPECT_TRUE(ModelCommands(177).empty());
  EXPECT_TRUE(Inputs("DownloadHWND").empty());
}

// Upload depends on the project's side (mode, lock, embedded configuration) and download on the
// drive's (running, blocked storage). The project's checks stop at the first refusal: mode 4 reads
// neither lock nor embedded state, and a locked project is not asked for the embedded one.
TEST_F(PortCorrection, TheQuestionOffersOnlyTheDirectionsAllowedNow) {
  struct Case {
    const char* name;
    int mode, locked, embedded;
    uint32_t status;
    bool nvs;
    bool upload, download;
    size_t lockReads, embeddedReads;
  };
  const Case cases[] = {
      {"both", 3, 0, 0, 0, false, true, true, 1, 1},
      {"controller mode 4", 4, 0, 0, 0, false, false, true, 0, 0},
      {"safety-locked project", 3, 1, 0, 0, false, false, true, 1, 0},
      {"embedded configuration", 3, 0, 1, 0, false, false, true, 1, 1},
      {"running drive", 3, 0, 0, 0x2, false, true, false, 1, 1},
      {"blocked storage", 3, 0, 0, 0, true, true, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttribute(0, 135, 0)", S_OK, {c.mode});
    model_.Answer("DoCommand(1, 177, 0, 0)", S_OK, {c.locked});
    model_.Answer("DoCommand(1, 178, 0, 0)", S_OK, {c.embedded});
    ASSERT_EQ(network().Modify(kDrivePath,
                               [&](devicesim::Device& d) {
                                 d.statusWord = c.status;
                                 d.flags[2023] = c.nvs;
                               }),
              devicesim::Status::Ok);
    // The log is cleared after the answers are scripted, so the read counts below belong to this
    // case alone.
    model_.ClearCalls();
    bool uploadEnabled = false, downloadEnabled = false;
    RunStep(&IOCheckWorker::BuiltProcessCorrectDiffs, DriveAndAdapter(), [&](kpl::test::WindowView page) {
      // The button states are taken before the page is closed by the escape. Pressing compare in
      // between opens the report but does not answer the question, so the page is still there to
      // be cancelled.
      uploadEnabled = page.control(kCtrlDiffsUpload).enabled();
      downloadEnabled = page.control(kCtrlDiffsDownload).enabled();
      page.press(kCtrlDiffsCompare);
      page.escape();
    }, kTemplateDiffsFound);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(Result(), FALSE) << "the question was cancelled";
    EXPECT_EQ(uploadEnabled, c.upload);
    EXPECT_EQ(downloadEnabled, c.download);
    EXPECT_EQ(ModelCommands(177).size(), c.lockReads);
    EXPECT_EQ(ModelCommands(178).size(), c.embeddedReads);
    const auto report = Inputs("ShowCompareReportList");
    ASSERT_EQ(report.size(), 1u);
    // Each offered device adds a semicolon and its instance, so instances 7 and 9 would read
    // ";7;9". Project and drive lists keep the same port order so that their entries pair up.
    EXPECT_EQ(report[0].at(0), ";" + std::to_string(project_) + ";" + std::to_string(projectAdapter_));
    EXPECT_EQ(report[0].at(1), ";" + std::to_string(online_) + ";" + std::to_string(onlineAdapter_));
    EXPECT_EQ(report[0].at(2), std::to_string(project_));
    EXPECT_TRUE(ModelCommands(110).empty());
    EXPECT_TRUE(Inputs("DownloadHWND").empty());
  }
}

// Uploading here is a copy inside the model: command 110 with target 3 (project) and source 2
// (drive), once per offered port. The values were read from the drive earlier, so no transfer with
// the drive is needed.
TEST_F(PortCorrection, AnUploadTakesEveryOfferedPortIntoTheProject) {
  settled_ = {};
  RunStep(&IOCheckWorker::BuiltProcessCorrectDiffs, DriveAndAdapter(),
          [](kpl::test::WindowView page) { page.press(kCtrlDiffsUpload); }, kTemplateDiffsFound);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(Reason(), u"");
  EXPECT_EQ(ModelCommands(110), (std::vector<std::string>{"DoCommand(3, 110, 2, 0)", "DoCommand(3, 110, 2, 5)"}));
  EXPECT_EQ(changesApplied_, TRUE);
  EXPECT_EQ(settledAfter_, (std::vector<int>{0, 5}));
  EXPECT_EQ(percent_, 100);
  EXPECT_TRUE(Inputs("DownloadHWND").empty());
}

// Port 5 is settled beforehand, which leaves the drive at port 0 as the one device to write.
TEST_F(PortCorrection, ADownloadWritesTheProjectsValuesIntoTheDrive) {
  settled_ = {5};
  RunStep(&IOCheckWorker::BuiltProcessCorrectDiffs, DriveAndAdapter(),
          [](kpl::test::WindowView page) { page.press(kCtrlDiffsDownload); }, kTemplateDiffsFound);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(Reason(), u"");
  const auto downloads = Inputs("DownloadHWND");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].at(0), std::to_string(project_));
  EXPECT_EQ(downloads[0].at(2), "15");
  int32_t value = 0;
  // The value is read from the simulated drive itself, which shows that 777 arrived there and not
  // just in the server's copy.
  ASSERT_EQ(network().ReadParameter(kDrivePath, 1, value), devicesim::Status::Ok);
  EXPECT_EQ(value, 777);
  const std::string si = std::to_string(online_);
  // After the write the model is brought in line: command 141 carries 3 for the project as the
  // source, and command 110 has its sides swapped compared with an upload, target 2 and source 3.
  EXPECT_EQ(ModelCommands(141), std::vector<std::string>{"DoCommand(3, 141, " + si + ", 0)"});
  EXPECT_EQ(ModelCommands(110), std::vector<std::string>{"DoCommand(2, 110, 3, 0)"});
  EXPECT_EQ(ModelCommands(124), std::vector<std::string>{"DoCommand(2, 124, 0, 0)"});
  // The project was the source, so it has no changes to report, although port 0 is now settled.
  EXPECT_EQ(changesApplied_, FALSE);
  EXPECT_EQ(settledAfter_, (std::vector<int>{0, 5}));
}

TEST_F(PortCorrection, ADownloadAsksForTheConfigurationObjectOnlyWhereAllowed) {
  // Port 0 is offered in both passes, although the first one already made the drive equal: the
  // phase goes by the settled flags and does not compare again.
  settled_ = {5};
  for (bool embeddedControllerDrive : {false, true}) {
    SCOPED_TRACE(embeddedControllerDrive);
    embeddedControllerDrive_ = embeddedControllerDrive;
    RunStep(&IOCheckWorker::BuiltProcessCorrectDiffs, DriveAndAdapter(),
            [](kpl::test::WindowView page) { page.press(kCtrlDiffsDownload); }, kTemplateDiffsFound);
    // The project's drive has the extra-request flag; Drive1's first channel takes configuration objects.
    EXPECT_EQ(Input("DownloadHWND", 1), std::vector<std::string>{embeddedControllerDrive ? "4103" : "12288"});
  }
}

// Each answer counts only for a direction the worker allowed, and the drive's state is read again at the write.
TEST_F(PortCorrection, NoTransferWithoutAnAllowedAnswerOrOnceTheRunStopped) {
  struct Case {
    const char* name;
    int mode;
    // Two states of the drive, because it can start running while the question is open.
    uint32_t statusAtQuestion, statusAtAnswer;
    int button;  // 0: the page wakes the worker without an answer
    std::u16string reason;
    BOOL result;
    size_t downloads;
  };
  const Case cases[] = {
      {"upload in mode 4", 4, 0, 0, kCtrlDiffsUpload, Text(kMsgNoCorrectionChosen), FALSE, 0},
      {"download to a running drive", 3, 0x2, 0x2, kCtrlDiffsDownload, Text(kMsgNoCorrectionChosen), FALSE, 0},
      {"no answer", 3, 0, 0, 0, Text(kMsgNoCorrectionChosen), FALSE, 0},
      {"drive started after the question", 3, 0, 0x2, kCtrlDiffsDownload, Text(kMsgDownloadBlockedRunning), TRUE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttribute(0, 135, 0)", S_OK, {c.mode});
    // This state applies when the worker decides which directions to offer; the callback below
    // replaces it before the answer is given.
    network().Modify(kDrivePath, [&](devicesim::Device& d) { d.statusWord = c.statusAtQuestion; });
    model_.ClearCalls();
    RunStep(&IOCheckWorker::BuiltProcessCorrectDiffs, DriveAndAdapter(), [&](kpl::test::WindowView page) {
      network().Modify(kDrivePath, [&](devicesim::Device& d) { d.statusWord = c.statusAtAnswer; });
      // Press is used since the button may be disabled here. Setting the event alone wakes the
      // worker with no answer recorded, which must end like a refused one.
      if (c.button != 0) Press(page, c.button);
      else SetEvent(drivePage_->Container()->GetStatus()->AnsweredEvent());
    }, kTemplateDiffsFound);
    // When the drive has started in the meantime the phase itself returns TRUE, yet the reason is
    // set and nothing is downloaded. The result alone does not tell whether a correction took
    // place.
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(Reason(), c.reason);
    EXPECT_EQ(Inputs("DownloadHWND").size(), c.downloads);
    EXPECT_TRUE(ModelCommands(110).empty());
    EXPECT_EQ(changesApplied_, FALSE);
  }
}

// Both ports could be written in the same way, so the warning is the one thing that can keep port
// 2 from its download. Port 1's values were sent, but the model is not updated by command 110, and
// the reason names port 1.
TEST_F(PortCorrection, ADownloadWarningStopsBeforeTheNextPort) {
  // Ports 1 and 2 hold the same pair of devices; the first download completes with a warning.
  control().QueueUiAnswer(drivedb::test::kUiDownload, {.value = 0x10000004});
  RunStep(&IOCheckWorker::BuiltProcessCorrectDiffs,
          {{1, project_, online_, 20, 20}, {2, project_, online_, 20, 20}},
          [](kpl::test::WindowView page) { page.press(kCtrlDiffsDownload); }, kTemplateDiffsFound);
  EXPECT_EQ(Reason(), Formatted32132(1));
  EXPECT_EQ(State(), kCorrelationStoppedWithReason);
  EXPECT_EQ(Inputs("DownloadHWND").size(), 1u);
  EXPECT_TRUE(ModelCommands(110).empty());
}

}  // namespace
}  // namespace compare_test
