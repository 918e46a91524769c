// The worker's communication module and I/O connection checks over the drive database stand-in: the multi-drive
// network of data/multi_drive.xml (drives of family 9 at ports 0 to 4, the adapter 0/133 at 2.2 at port 5) or
// Drive1 of the default network, the project offline instances, the model's answers scripted; the I/O
// differences page answered through the UI driver.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "support/IOCheckWorkerBed.h"
#include "worker/CorrelationWorkerIds.h"

namespace compare_test {
namespace {

// Drives the correlation worker's checks of the communication module, the data configuration and
// the I/O connection against simulated drives. Each fixture builds online and project instances,
// scripts the model so that it reports them at their ports, and wraps a check in a function that
// fills the worker's fields before calling it. RunCheck runs that function, with an answer for the
// I/O page where one is shown. Tests then compare the result, the reason text, the worker's
// records, and the calls and values that reached the server or the drive.
constexpr char kCorrelationCommModuleMultiDrivePath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 37 30";
constexpr int kAdapterPort = 5;

// Holds the instances the checks compare: the two hosts and the communication module of either
// side. Zero stands for no instance, and tests change these members between runs, because Check
// reads them only when the worker runs.
class CommModuleTest : public IOCheckTest {
 protected:
  void SetUp() override {
    IOCheckTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
  }
  void TearDown() override {
    // Released here because the member destructors would run only after the base TearDown.
    parameters_.Release();
    peer_.Release();
    IOCheckTest::TearDown();
  }
  // Leaves projectAdapter_ at 0, so each test creates the project's module in the revision it
  // needs. The ASSERTs return only from this function, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void LoadMultiDrive() {
    // Binary mode hands the bytes to the UTF-8 conversion as they are stored.
    std::ifstream file(std::string(DRIVEPAGE_TEST_DATA) + "/multi_drive.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(kpl::Utf16FromUtf8(text.str()), &error)) << error;
    online_ = OnlineHost(kCorrelationCommModuleMultiDrivePath);
    ASSERT_NE(online_, 0);
    onlineAdapter_ = PortOf(online_, kAdapterPort);
    project_ = Create(9, 0, 1, 1);
  }
  // A failed lookup is recorded as a test failure without ending the test, and the caller goes on
  // with the 0 set here unless the server wrote something.
  LONG PortOf(LONG host, LONG port) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->GetPortSchemaInstance(host, port, &si), S_OK);
    return si;
  }
  // Answers what the model reports at one port: tree 3 holds the project's instance, tree 2 the
  // drive's. A 0 scripts a side without a device at that port.
  void ScriptPort(int port, LONG project, LONG drive) {
    model_.Answer("GetModuleAttribute(3, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(project)});
    model_.Answer("GetModuleAttribute(2, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(drive)});
  }
  // The port of the connected module in the project's tree (3) and the drive's (2); this is
  // separate from the devices ScriptPort places at the ports.
  void ScriptModulePorts(int project, int drive) {
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {project});
    model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {drive});
  }
  std::u16string DeviceText(LONG si, LONG id) {
    BSTR text = nullptr;
    EXPECT_EQ(schemaManager_->GetDeviceTextAttribute(si, id, &text), S_OK);
    // A null text counts as empty. The string is copied before the BSTR, which the caller has to
    // free, is released.
    std::u16string taken = text != nullptr ? text : u"";
    SysFreeString(text);
    return taken;
  }
  // The worker set up for a module reached through a communication module; `ports` are checked first.
  std::function<BOOL(IOCheckWorker&)> Check(const std::function<BOOL(IOCheckWorker&)>& check,
                                           std::vector<int> ports = {}, bool usesCommModule = true) {
    // The check and the port list are captured by value, but the members are reached through this,
    // so they are read when the worker runs and not when Check is called.
    return [=, this](IOCheckWorker& worker) {
      worker.m_nProjectHostSI = project_;
      worker.m_nOnlineHostSI = online_;
      worker.m_nProjectCommModuleSI = projectAdapter_;
      worker.m_nOnlineCommModuleSI = onlineAdapter_;
      // The working module starts as the project's own instance.
      worker.m_nWorkingCommModuleSI = projectAdapter_;
      worker.m_nCommModulePort = kAdapterPort;
      worker.m_bUsesCommModule = usesCommModule ? TRUE : FALSE;
      // These port checks fill the worker's records that the check itself relies on. If one fails,
      // the check is never called, and info_ and commRecord_ keep what an earlier run left in
      // them.
      for (int port : ports)
        if (!worker.VerifyPortDevice(port)) return FALSE;
      const BOOL result = check(worker);
      // Copied out here because the tests look at the records after the run, when they no longer
      // have the worker at hand.
      info_ = worker.m_CommModuleInfo;
      commRecord_ = worker.m_PortInfo[kAdapterPort];
      return result;
    };
  }

  CComPtr<IQXDriveParameter> parameters_;
  CComPtr<IQXDrivePeerCommunication01> peer_;
  LONG online_ = 0, onlineAdapter_ = 0, project_ = 0, projectAdapter_ = 0;
  ConnectedCommModuleInfo info_;
  CorrelationPortInfo commRecord_;
};

TEST_F(CommModuleTest, TheCommunicationModuleMustMatchTheProjects) {
  ASSERT_NO_FATAL_FAILURE(LoadMultiDrive());
  ScriptModulePorts(kAdapterPort, kAdapterPort);
  struct Case {
    const char* name;
    LONG config, major, minor;
    UINT message;  // 0: passes
  };
  // The drive holds module 133 at 2.2, so each failing case changes one thing, the code or the
  // revision, and must end with its own message.
  const Case cases[] = {{"the same module", 133, 2, 2, 0},
                        {"another module", 132, 2, 2, kMsgCommModuleOfAnotherType},
                        {"another revision", 133, 1, 1, kMsgModuleRevisionAutoConfig}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to precede RunCheck, as the wrapped function picks up projectAdapter_ during the run.
    projectAdapter_ = Create(0, c.config, c.major, c.minor);
    RunCheck(Check([](IOCheckWorker& worker) { return worker.VerifyCommModuleMatches(); }));
    EXPECT_EQ(Result(), c.message == 0 ? TRUE : FALSE);
    // This message carries both revisions, the project's first. They are printed with a
    // three-digit minor part: 1 and 1 give 1.001, 2 and 2 give 2.002.
    if (c.message == kMsgModuleRevisionAutoConfig)
      EXPECT_EQ(Reason(), std::u16string(FormatCorrelationMessage(c.message, CString(u"1.001"), CString(u"2.002"))));
    else
      EXPECT_EQ(Reason(), c.message == 0 ? std::u16string() : Text(c.message));
    // The record is compared only for the passing case: no difference bits, and both instances
    // with the drive's code at port 5.
    if (c.message == 0) {
      EXPECT_EQ(commRecord_.m_nPort, kAdapterPort);
      EXPECT_EQ(commRecord_.m_nProjectSchemaInstance, projectAdapter_);
      EXPECT_EQ(commRecord_.m_nDriveSchemaInstance, onlineAdapter_);
      EXPECT_EQ(commRecord_.m_nDriveConfigCode, 133);
      EXPECT_EQ(commRecord_.m_nPortDifferences, 0);
    }
  }
}

TEST_F(CommModuleTest, TheConnectedModuleMustSitAtTheSamePortWithTheSameDevice) {
  ASSERT_NO_FATAL_FAILURE(LoadMultiDrive());
  struct Case {
    const char* name;
    int projectPort;
    LONG config, major, minor;
    std::u16string reason;
  };
  // For the moved module the message names the drive's port first and then the project's, so 5
  // comes before 4.
  const Case cases[] = {
      {"the same module", kAdapterPort, 133, 2, 2, u""},
      {"another port", 4, 133, 2, 2,
       std::u16string(FormatCorrelationMessage(kMsgModuleMovedWithAutoConfig, kAdapterPort, 4).GetString())},
      {"another device", kAdapterPort, 132, 2, 2, Text(kMsgCommPortDeviceDiffers)},
      {"another revision", kAdapterPort, 133, 1, 1,
       std::u16string(
           FormatCorrelationMessage(kMsgModuleRevisionWithAutoConfig, CString(u"1.001"), CString(u"2.002")).GetString())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    projectAdapter_ = Create(0, c.config, c.major, c.minor);
    ScriptModulePorts(c.projectPort, kAdapterPort);
    ScriptPort(kAdapterPort, projectAdapter_, onlineAdapter_);
    // The project's module is placed at port 4 as well as at port 5. When the project's port is 4,
    // the devices still agree at both places, and only the port itself can be the difference
    // found.
    ScriptPort(4, projectAdapter_, 0);
    RunCheck(Check([](IOCheckWorker& worker) { return worker.VerifyConnectedCommModule(); }, {kAdapterPort}));
    EXPECT_EQ(Result(), c.reason.empty() ? TRUE : FALSE);
    EXPECT_EQ(Reason(), c.reason);
    // Only a passing check is held to the complete module record below.
    if (!c.reason.empty()) continue;
    EXPECT_EQ(info_.m_nProjectPort, kAdapterPort);
    EXPECT_EQ(info_.m_nDrivePort, kAdapterPort);
    EXPECT_EQ(info_.m_nProjectSchemaInstance, projectAdapter_);
    // Looked up at the drive's port, which is the same port as the project's in this case, so both
    // project instances must be equal.
    EXPECT_EQ(info_.m_nProjectInstanceAtDrivePort, projectAdapter_);
    EXPECT_EQ(info_.m_nDriveSchemaInstance, onlineAdapter_);
    EXPECT_EQ(info_.m_nDriveRevision, info_.m_nProjectRevision);
    EXPECT_EQ(std::u16string(info_.m_strDriveRevision.GetString()), u"2.002");
    EXPECT_EQ(info_.m_nDifferences, 0);
  }
}

TEST_F(CommModuleTest, AConnectedModuleOutsideTheDrivesPortsFails) {
  ASSERT_NO_FATAL_FAILURE(LoadMultiDrive());
  projectAdapter_ = Create(0, 133, 2, 2);
  // Both sides report -1, so they agree with each other. The check must still fail, which shows
  // that equal ports alone are not enough, and it leaves no reason text.
  ScriptModulePorts(-1, -1);
  RunCheck(Check([](IOCheckWorker& worker) { return worker.VerifyConnectedCommModule(); }));
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(Reason(), u"");
}

// A module reached through a communication module checks that module instead of the drive, and the drive's
// language only when both trees hold the drive.
TEST_F(CommModuleTest, TheConfigurationChecksTheModuleAndTheLanguageOnlyWithBothDrives) {
  ASSERT_NO_FATAL_FAILURE(LoadMultiDrive());
  projectAdapter_ = Create(0, 133, 2, 2);
  model_.Answer("DoCommand(1, 128, 0, 0)", S_OK, {1033});
  // The module is in order in both passes, so only the presence of the project's drive can change
  // the outcome.
  ScriptModulePorts(kAdapterPort, kAdapterPort);
  ScriptPort(kAdapterPort, projectAdapter_, onlineAdapter_);
  const LONG projectDrive = project_;
  for (const bool withProjectDrive : {true, false}) {
    SCOPED_TRACE(withProjectDrive ? "both drives" : "no project drive");
    // With 0 here the worker has no project host, and the script for port 0 below reports the same
    // to the model.
    project_ = withProjectDrive ? projectDrive : 0;
    ScriptPort(0, project_, online_);
    RunCheck(Check([](IOCheckWorker& worker) { return worker.BuiltVerifyDataConfiguration(); }));
    bool languageRead = false;
    // A read of attribute 2 counts as the language check. The first pass makes it and the second
    // expects none, so Inputs must hold the calls of the latest run only.
    for (const auto& inputs : Inputs("GetDeviceAttribute")) languageRead = languageRead || inputs.at(1) == "2";
    EXPECT_EQ(languageRead, withProjectDrive);
    EXPECT_EQ(Result(), withProjectDrive ? TRUE : FALSE);
    // Without the project's drive the run ends at the port differences.
    const std::u16string differences = Text(kMsgPortDifferences);
    // The message has placeholders, so only its text before the first percent sign is compared;
    // without one, find gives npos and the whole text is taken.
    const std::u16string start = differences.substr(0, differences.find(u'%'));
    // The reason must start with the port differences text exactly when the project has no drive.
    EXPECT_EQ(Reason().substr(0, start.size()) == start, !withProjectDrive);
  }
}

// The drive at port 3 behind the multi-drive adapter: its I/O selection parameter 122 against the project's.
class MultiDriveIOSelection : public CommModuleTest {
 protected:
  void SetUp() override {
    CommModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(LoadMultiDrive());
    projectAdapter_ = Create(0, 133, 2, 2);
    // Created under the project host at port 3, matching the online drive taken from the same port
    // of the online host.
    projectDrive_ = Create(9, 0, 1, 1, project_, 3);
    onlineDrive_ = PortOf(online_, 3);
    ScriptPort(0, project_, online_);
    ScriptPort(3, projectDrive_, onlineDrive_);
  }
  // Checks ports 0 and 3 first and then the I/O data. The number returned is 0 where no page had
  // to be answered and 1 where one page was.
  int Run(const std::function<void(kpl::test::WindowView)>& answer) {
    return RunCheck(Check([](IOCheckWorker& worker) { return worker.BuiltVerifyIOConnectionData(); }, {0, 3}), answer);
  }
  // The value the drive at port 3 holds; -1 while it keeps its database default (nothing written).
  int32_t DriveValue() {
    // Reads the simulated drive itself and not a server instance, so it shows whether a write
    // really arrived. NoValue is an expected status and leaves -1.
    int32_t value = -1;
    const devicesim::Status read = network().ReadParameter(std::string(kCorrelationCommModuleMultiDrivePath) + "#3", 122, value);
    EXPECT_TRUE(read == devicesim::Status::Ok || read == devicesim::Status::NoValue);
    return read == devicesim::Status::Ok ? value : -1;
  }
  // The tests read the project's text with mode 0 and the online drive's with mode 1, as the
  // page's two value columns show them.
  std::u16string EngText(LONG si, LONG mode) {
    BSTR text = nullptr;
    EXPECT_EQ(parameters_->GetParameterEngValue_1(si, 122, mode, &text), S_OK);
    std::u16string taken = text != nullptr ? text : u"";
    SysFreeString(text);
    return taken;
  }
  LONG projectDrive_ = 0, onlineDrive_ = 0;
};

TEST_F(MultiDriveIOSelection, EqualValuesAskNothing) {
  // Neither side's parameter 122 has been set, so both still hold the same value, and no page may
  // open for the missing answer to matter.
  EXPECT_EQ(Run(nullptr), 0);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(Inputs("GetParameterValue").size(), 4u);
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
}

TEST_F(MultiDriveIOSelection, ADifferingValueIsShownAndWrittenIntoTheDrive) {
  ASSERT_EQ(parameters_->SetParameterValue(projectDrive_, 122, 0), S_OK);
  const std::vector<std::vector<std::u16string>> expected = {
      {u"3 - Drive 9", EngText(projectDrive_, 0), EngText(onlineDrive_, 1)}};
  // Guards the comparison below: if both sides gave the same text, the row would prove nothing
  // about which column shows which side.
  EXPECT_NE(expected[0][1], expected[0][2]);
  std::vector<std::vector<std::u16string>> rows;
  EXPECT_EQ(Run([&](kpl::test::WindowView page) {
              rows = IOGridRows(page);
              page.press(kCtrlIOContinue);
            }),
            1);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(rows, expected);
  // Exactly one write, of the project's 0 into the drive's instance. The value this test set on
  // the project's instance beforehand is not in the list.
  EXPECT_EQ(Inputs("SetParameterValue"),
            (std::vector<std::vector<std::string>>{{std::to_string(onlineDrive_), "122", "0"}}));
  EXPECT_EQ(DriveValue(), 0);
}

// Either drive running is enough to refuse the write, the one at the port or the one that carries
// the module. The page is still shown and answered, and the refusal follows with its reason.
TEST_F(MultiDriveIOSelection, ARunningDriveTakesNothing) {
  struct Case {
    const char* name;
    std::string path;
  };
  for (const Case& c : {Case{"the drive at the port", std::string(kCorrelationCommModuleMultiDrivePath) + "#3"},
                        Case{"the module's drive", kCorrelationCommModuleMultiDrivePath}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(parameters_->SetParameterValue(projectDrive_, 122, 0), S_OK);
    ASSERT_EQ(network().ScriptStatusWord(c.path, 0x2), devicesim::Status::Ok);
    EXPECT_EQ(Run([](kpl::test::WindowView page) { page.press(kCtrlIOContinue); }), 1);
    EXPECT_EQ(Result(), FALSE);
    EXPECT_EQ(Reason(), Text(kMsgDownloadBlockedRunning));
    EXPECT_TRUE(Inputs("SetParameterValue").empty());
    EXPECT_EQ(DriveValue(), -1);
    // Cleared again so that the next case tests its own drive alone.
    ASSERT_EQ(network().ScriptStatusWord(c.path, 0), devicesim::Status::Ok);
  }
}

// Slot drives at ports 2 and 3, both holding another I/O selection than the drive's. A slot drive whose stored
// data the project could not load holds its database defaults in place of the project's value: its row is shown,
// the drive keeps its own value there and the box names the port; every other slot is written.
TEST_F(MultiDriveIOSelection, ASlotDriveHoldingItsDefaultsKeepsTheDrivesValue) {
  // A second slot drive, so that one can be held back while the other is written.
  const LONG projectDrive2 = Create(9, 0, 1, 1, project_, 2);
  ScriptPort(2, projectDrive2, PortOf(online_, 2));
  struct Case {
    const char* name;
    std::vector<int> holdingDefaults;
    std::vector<int> written;
    const char16_t* box;  // the start of the box's text; none where every slot is written
  };
  // The written list is always the rest of the two ports, and the box names just the ports held
  // back.
  const Case cases[] = {
      {"every slot loaded", {}, {2, 3}, nullptr},
      {"slot 3 not loaded", {3}, {2}, u"Not downloaded, the drive keeping its own values: port 3."},
      {"neither loaded", {2, 3}, {}, u"Not downloaded, the drive keeping its own values: port 2, 3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int port : {2, 3}) {
      // Set anew in each case, as an earlier case may have written 0 into this drive and the
      // difference would be gone.
      ASSERT_EQ(parameters_->SetParameterValue(PortOf(online_, port), 122, 1), S_OK);  // the drive's own value
      const bool defaults = std::find(c.holdingDefaults.begin(), c.holdingDefaults.end(), port) != c.holdingDefaults.end();
      // The flag by which the model says that the slot at this port holds defaults instead of the
      // project's stored data.
      model_.Answer("GetModuleAttributeFlag(3, 136, " + std::to_string(port) + ", 0)", S_OK, {defaults ? 1 : 0});
    }
    ASSERT_EQ(parameters_->SetParameterValue(projectDrive2, 122, 0), S_OK);
    ASSERT_EQ(parameters_->SetParameterValue(projectDrive_, 122, 0), S_OK);
    boxes_.clear();
    size_t rows = 0;
    EXPECT_EQ(RunCheck(Check([](IOCheckWorker& worker) { return worker.BuiltVerifyIOConnectionData(); }, {0, 2, 3}),
                       [&](kpl::test::WindowView page) {
                         rows = IOGridRows(page).size();
                         page.press(kCtrlIOContinue);
                       }),
              1);
    EXPECT_EQ(Result(), TRUE);
    EXPECT_EQ(rows, 2u);  // each differing slot is shown, loaded or not
    std::vector<std::vector<std::string>> writes;
    // Expected in ascending port order, each with the project's 0; with neither slot loaded the
    // list is empty and no write may happen.
    for (int port : c.written) writes.push_back({std::to_string(PortOf(online_, port)), "122", "0"});
    EXPECT_EQ(Inputs("SetParameterValue"), writes);
    for (int port : {2, 3}) {
      int32_t value = -1;
      const devicesim::Status read = network().ReadParameter(
          std::string(kCorrelationCommModuleMultiDrivePath) + "#" + std::to_string(port), 122, value);
      const bool written = std::find(c.written.begin(), c.written.end(), port) != c.written.end();
      // A written slot reads 0 and a kept one its own 1: with slot 3 not loaded, port 2 gives 0
      // and port 3 gives 1.
      EXPECT_EQ(read == devicesim::Status::Ok ? value : -1, written ? 0 : 1) << "port " << port;
    }
    const std::vector<kpl::test::ModalInfo> boxes = Boxes();
    ASSERT_EQ(boxes.size(), c.box != nullptr ? 1u : 0u);
    // Only the start of the text is compared, so whatever the box says after the ports is left
    // open.
    if (c.box != nullptr) EXPECT_EQ(boxes[0].text.substr(0, std::u16string(c.box).size()), c.box);
  }
}

// Drive1 of the default network with its Ethernet adapter: the I/O check chosen by the kind of module.
class IOConnectionChoice : public CommModuleTest {
 protected:
  void SetUp() override {
    CommModuleTest::SetUp();
    if (HasFatalFailure()) return;
    online_ = OnlineHost(kDrivePath);
    onlineAdapter_ = PortOf(online_, kAdapterPort);
    project_ = Create(20, 1, 3, 1);
    projectAdapter_ = Create(0, 32, 2, 2, project_, kAdapterPort);
    // The drive's own enables are copied to the project's module and scripted as the active ones,
    // so all three agree at the start. A failing check then comes from what the test changed, not
    // from the setup.
    LONG enables[4] = {};
    ASSERT_EQ(peer_->GetDataLinkEnables(onlineAdapter_, &enables[0], &enables[1], &enables[2], &enables[3]), S_OK);
    ASSERT_EQ(peer_->SetDataLinkEnables(projectAdapter_, enables[0], enables[1], enables[2], enables[3]), S_OK);
    model_.Answer("GetActiveDatalinkEnables", S_OK,
                  {0, static_cast<int>(enables[0]), static_cast<int>(enables[1]), static_cast<int>(enables[2]),
                   static_cast<int>(enables[3]), 0});
  }
  // Runs the I/O check for a module that is not reached through a communication module and without
  // any port checked first. The flag is set on the worker inside the function, after Check has
  // filled the other fields.
  void Run(bool embeddedControllerDrive = false) {
    RunCheck(Check(
        [embeddedControllerDrive](IOCheckWorker& worker) {
          worker.m_bProductCode125 = embeddedControllerDrive ? TRUE : FALSE;
          return worker.BuiltVerifyIOConnectionData();
        },
        {}, false));
  }
  size_t ServerCalls(const char* operation) { return control().Calls(operation).size(); }
};

TEST_F(IOConnectionChoice, EachKindOfModuleTakesItsCheck) {
  struct Case {
    const char* name;
    bool embeddedControllerDrive;
    int classicDatalinks;
    int productType;
    const char* expectedCall;  // the server operation only the chosen check makes (null: nothing is read)
  };
  // The standard drive has to stay last, because the assertions after the loop look at the state
  // its run leaves. The embedded controller flag and the classic datalinks flag each decide
  // although the product type is 123 as for the standard drive.
  const Case cases[] = {
      {"embedded controller", true, 0, 123, "ClientControlledUpload"},
      {"classic datalinks", false, 1, 123, nullptr},
      {"embedded EtherNet 140", false, 0, 140, "GetDataLinksParameterList"},
      {"embedded EtherNet 142", false, 0, 142, "GetDataLinksParameterList"},
      {"embedded EtherNet 143", false, 0, 143, "GetDataLinksParameterList"},
      {"standard drive", false, 0, 123, "GetDataLinksList"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttributeFlag(1, 110, 0, 0)", S_OK, {c.classicDatalinks});
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {c.productType});
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {kAdapterPort});
    model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {static_cast<int>(projectAdapter_)});
    // Drops the recorded calls but keeps the answers just scripted; the count after the loop then
    // covers the last case only.
    model_.ClearCalls();
    Run(c.embeddedControllerDrive);
    // Every one of the three operations is checked in each case: the expected one must occur and
    // the other two must not. A null expectation rules out all three.
    for (const char* operation : {"ClientControlledUpload", "GetDataLinksParameterList", "GetDataLinksList"})
      EXPECT_EQ(ServerCalls(operation) != 0, c.expectedCall != nullptr && std::string(operation) == c.expectedCall)
          << operation;
    // With classic datalinks the check passes without reading a single parameter value.
    if (c.expectedCall == nullptr) {
      EXPECT_EQ(Result(), TRUE);
      EXPECT_TRUE(Inputs("GetParameterValue").empty());
    }
  }
  // The standard drive in sync: the datalinks, then the active enables.
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(model_.CallsOf("GetActiveDatalinkEnables").size(), 1u);
}

// A cause the datalink check knows is named with the side it concerns and what to do, not the bare "could not be
// compared": the communication module, whose enables are compared with the datalinks, missing in the project or
// at the drive's port, and a datalink list of either side that cannot be read (an instance the server does not
// hold).
TEST_F(IOConnectionChoice, AKnownCauseOfAFailedDatalinkCheckIsNamed) {
  // An instance number the server does not hold, so reading a list through it fails.
  constexpr LONG kNoInstance = 9999;
  struct Case {
    const char* name;
    // Applied to the worker after Check has filled it, so the fixture's members stay intact and
    // each case starts from the agreeing setup.
    std::function<void(IOCheckWorker&)> change;
    CString reason;
  };
  // A module port of 0 is reported like a missing project module. The missing drive module names
  // the port it was expected at, and the unreadable lists name their side.
  const Case cases[] = {
      {"no communication module in the project", [](IOCheckWorker& worker) { worker.m_nProjectCommModuleSI = 0; },
       LoadResourceText(kMsgIoNoProjectCommModule)},
      {"no communication module port", [](IOCheckWorker& worker) { worker.m_nCommModulePort = 0; },
       LoadResourceText(kMsgIoNoProjectCommModule)},
      {"no communication module at the drive", [](IOCheckWorker& worker) { worker.m_nOnlineCommModuleSI = 0; },
       FormatCorrelationMessage(kMsgIoNoDriveCommModule, kAdapterPort)},
      {"the project's list unreadable", [](IOCheckWorker& worker) { worker.m_nProjectHostSI = kNoInstance; },
       FormatCorrelationMessage(kMsgIoProjectListUnreadable, 10)},
      {"the drive's list unreadable", [](IOCheckWorker& worker) { worker.m_nOnlineHostSI = kNoInstance; },
       FormatCorrelationMessage(kMsgIoDriveListUnreadable, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These two answers lead to the standard drive's check, the one that reads the datalink lists
    // of both sides.
    model_.Answer("GetModuleAttributeFlag(1, 110, 0, 0)", S_OK, {0});
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {123});
    RunCheck(Check(
        [&c](IOCheckWorker& worker) {
          c.change(worker);
          return worker.BuiltVerifyIOConnectionData();
        },
        {}, false));
    EXPECT_EQ(Result(), FALSE);
    EXPECT_EQ(Reason(), std::u16string(c.reason.GetString()));
    // Keeps the case meaningful should the specific text ever become the same as the general one.
    EXPECT_NE(Reason(), std::u16string(LoadResourceText(kMsgIoDataFailed).GetString()));
  }
}

TEST_F(IOConnectionChoice, AFailedCheckEndsWithTheIOReason) {
  // The product type cannot be read, so no kind of check can be chosen, and the run ends with the
  // general reason that the named causes above avoid.
  model_.Answer("GetModuleAttribute(1, 128, 0)", E_FAIL);
  Run();
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(Reason(), Text(kMsgIoDataFailed));
}

}  // namespace
}  // namespace compare_test
