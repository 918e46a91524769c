// The comparison thread's uploads and downloads against the simulated drive: Drive1 online with its adapter at
// port 5, a project tree of the same drive offline, the thread started as the page starts it with its port
// phases scripted, its dialogs answered through the UI driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "PVComponents/TextUtilities.h"
#include "comparison/BaseDifferencesDlg.h"
#include "common/AdapterResetDlg.h"
#include "comparison/CorrelationDifferencesDlg.h"
#include "comparison/IOConfigDifferencesDlg.h"
#include "comparison/TransferRules.h"
#include "drivedb/DriveDbCodes.h"
#include "kpl/test/faults.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

constexpr UINT kDriveStateTemplate = 9034;
constexpr UINT kActiveConfigurationTemplate = 9037;

class TransferRuns : public ComparisonThread {
 protected:
  void SetUp() override {
    ComparisonThread::SetUp();
    if (HasFatalFailure()) return;
    threadEntries_ = JournalEntries("thread");
    formatEntries_ = JournalEntries("format");
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    ASSERT_NO_FATAL_FAILURE(PrepareDrive());
    CComBSTR source(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG existed = 0;
    ASSERT_EQ(schemaManager_->CreateSchemaInstance(3, source, &aux, 1, &onlineHost_, &existed, 0), S_OK);
    SysFreeString(aux);
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(onlineHost_, 5, &onlineAdapter_), S_OK);
    ASSERT_GT(onlineAdapter_, 0);
    ASSERT_NO_FATAL_FAILURE(MakeProject(5));
  }
  // What the drive holds before its online tree is read.
  virtual void PrepareDrive() {}
  void TearDown() override {
    // No run's thread ended by an exception, and every message's inserts fitted its text.
    EXPECT_EQ(JournalEntries("thread"), threadEntries_);
    EXPECT_EQ(JournalEntries("format"), formatEntries_);
    parameters_.Release();
    ComparisonThread::TearDown();
  }
  static size_t JournalEntries(const char* category) {
    const std::vector<kpl::test::JournalEntry> journal = kpl::test::journal();
    return static_cast<size_t>(std::count_if(journal.begin(), journal.end(),
                                             [&](const kpl::test::JournalEntry& e) { return e.category == category; }));
  }

  // The project's drive with its adapter at `adapterPort`, both trees answered by the model, and the records
  // the scripted port phases leave (nothing different until the test says so).
  void MakeProject(int adapterPort) {
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &projectHost_), S_OK);
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, projectHost_, &projectAdapter_),
              S_OK);
    ASSERT_EQ(schemaManager_->AddAdapterPort(projectHost_, adapterPort, projectAdapter_, nullptr), S_OK);
    ScriptTree(3, projectHost_, adapterPort, projectAdapter_);
    ScriptTree(2, onlineHost_, 5, onlineAdapter_);
    script_.portsScripted = true;
    script_.cacheSI = static_cast<int>(projectHost_);
    script_.onlineSI = static_cast<int>(onlineHost_);
    script_.commModulePort = 5;
    for (int port = 0; port < kCorrelationPortCount; ++port) script_.ports[static_cast<size_t>(port)].m_nPort = port;
    Record(0, projectHost_, onlineHost_, 20, 1);
    Record(adapterPort, projectAdapter_, adapterPort == 5 ? onlineAdapter_ : 0, 0, 32);
    if (adapterPort != 5) Record(5, 0, onlineAdapter_, 0, 32);
  }
  void ScriptTree(int tree, LONG host, int port, LONG device) {
    const std::string t = std::to_string(tree);
    model_.Answer("GetModuleAttribute(" + t + ", 101, 0)", S_OK, {static_cast<int>(host)});
    for (int p = 0; p < kCorrelationPortCount; ++p)
      model_.Answer("GetModuleAttribute(" + t + ", 102, " + std::to_string(p) + ")", S_OK,
                    {static_cast<int>(p == 0 ? host : p == port ? device : 0)});
  }
  void Record(int port, LONG project, LONG drive, int family, int config) {
    CorrelationPortInfo& record = script_.ports[static_cast<size_t>(port)];
    record.m_nProjectSchemaInstance = static_cast<int>(project);
    record.m_nDriveSchemaInstance = static_cast<int>(drive);
    record.m_nDevicePresent = project > 0 ? 1 : 0;
    record.m_nProjectFamilyCode = project > 0 ? family : -1;
    record.m_nProjectConfigCode = project > 0 ? config : -1;
    record.m_nDriveFamilyCode = drive > 0 ? family : -1;
    record.m_nDriveConfigCode = drive > 0 ? config : -1;
  }

  // A comparison run (mode 2) whose differences dialog answers `button` with the detail box clear, after
  // `whileAsked` ran in it.
  void RunCompare(int button, BOOL online = TRUE, std::function<void()> whileAsked = nullptr) {
    duringDialog_ = [button, whileAsked](kpl::test::Session& session) {
      if (session.info().templateId != kDifferencesTemplate) return;
      if (whileAsked) whileAsked();
      session.press(button);
    };
    control().ClearCalls();
    Run(script_, online, kModeCompare);
  }
  std::vector<std::string> ServerCalls(const std::string& operation) {
    std::vector<std::string> calls;
    for (const drivedb::test::CallRecord& call : control().Calls(operation)) {
      std::string line = call.operation;
      for (const std::string& input : call.inputs) line += " " + input;
      calls.push_back(line);
    }
    return calls;
  }
  size_t IndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return i;
    ADD_FAILURE() << "no call " << prefix;
    return calls.size();
  }
  std::vector<UINT> Templates() {
    std::vector<UINT> templates;
    for (const kpl::test::ModalInfo& box : Boxes()) templates.push_back(box.templateId);
    return templates;
  }
  int32_t DeviceValue(const std::string& path, int parameter) {
    int32_t value = -99;
    EXPECT_EQ(network().ReadParameter(path, parameter, value), devicesim::Status::Ok);
    return value;
  }
  std::string AdapterPath() const { return std::string(kDrivePath) + "#5"; }

  RunScript script_;
  size_t threadEntries_ = 0, formatEntries_ = 0;
  CComPtr<IQXDriveParameter> parameters_;
  LONG onlineHost_ = 0, onlineAdapter_ = 0, projectHost_ = 0, projectAdapter_ = 0;
};

// Upload without the detail box: every port whose configuration data differ is read from the drive and copied
// into the cache tree, port 0 clearing the model's flag first, without a dialog per port.
TEST_F(TransferRuns, TheWholeUploadTakesEveryDifferingPortWithoutAskingPortByPort) {
  script_.real = {"UploadALL"};
  script_.ccv[0] = script_.ccv[5] = 0x1;
  RunCompare(kCtrlDifferencesUpload);

  EXPECT_EQ(Templates(), std::vector<UINT>{kDifferencesTemplate});
  const std::vector<std::string> uploads = ServerCalls("ClientControlledUpload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].rfind("ClientControlledUpload " + std::to_string(onlineHost_) + " ", 0), 0u);
  EXPECT_EQ(uploads[1].rfind("ClientControlledUpload " + std::to_string(onlineAdapter_) + " ", 0), 0u);
  const std::vector<std::string> model = model_.Calls();
  const std::string host = std::to_string(onlineHost_), adapter = std::to_string(onlineAdapter_);
  EXPECT_LT(IndexOf(model, "DoCommand(2, 124, 0, 0)"), IndexOf(model, "DoCommand(2, 141, " + host + ", 0)"));
  EXPECT_LT(IndexOf(model, "DoCommand(2, 141, " + host + ", 0)"), IndexOf(model, "DoCommand(3, 110, 2, 0)"));
  EXPECT_LT(IndexOf(model, "DoCommand(3, 110, 2, 0)"), IndexOf(model, "DoCommand(2, 141, " + adapter + ", 5)"));
  EXPECT_LT(IndexOf(model, "DoCommand(2, 141, " + adapter + ", 5)"), IndexOf(model, "DoCommand(3, 110, 2, 5)"));
  EXPECT_EQ(model_.CallsOf("DoCommand(2, 124,").size(), 1u);
  EXPECT_EQ(script_.seen["CommPortChanged"], 1);
  // Online, a transferred port makes the model go online as changed.
  EXPECT_EQ(model_.CallsOf("DoCommand(1, 108, 1, 1)").size(), 1u);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

// Download without the detail box: the project's device of each differing port is aimed at the drive's device
// and written into it; the drive then holds the project's values.
TEST_F(TransferRuns, TheWholeDownloadWritesTheProjectsValuesIntoTheDrive) {
  script_.real = {"DownloadALL"};
  script_.ccv[5] = 0x1;
  ASSERT_EQ(parameters_->SetParameterValue(projectAdapter_, 4, 77), S_OK);
  RunCompare(kCtrlDifferencesDownload, FALSE);

  EXPECT_EQ(Templates(), std::vector<UINT>{kDifferencesTemplate});
  const std::string project = std::to_string(projectAdapter_), online = std::to_string(onlineAdapter_);
  EXPECT_EQ(ServerCalls("SetPath"), std::vector<std::string>{"SetPath " + project + " 1 " + AdapterPath()});
  const std::vector<std::string> downloads = ServerCalls("DownloadHWND");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].rfind("DownloadHWND " + project + " ", 0), 0u);
  EXPECT_EQ(DeviceValue(AdapterPath(), 4), 77);
  const std::vector<std::string> model = model_.Calls();
  EXPECT_LT(IndexOf(model, "DoCommand(3, 141, " + online + ", 5)"), IndexOf(model, "DoCommand(2, 110, 3, 5)"));
  EXPECT_TRUE(model_.CallsOf("DoCommand(2, 124,").empty());
  // Offline, the transferred port is committed at once.
  EXPECT_EQ(model_.CallsOf("DoCommand(1, 120,").size(), 1u);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

struct DownloadReplyCase {
  const char* name;
  LONG firstReply;   // the server's reply to port 0's download
  int portBits5;     // port 5's difference bits
  size_t downloads;
  bool warning;
  int lastState;
};

// What each port's reply and record do to the whole download: a warning is shown and the next port follows;
// a cancel or an incomplete transfer stops the run without a failure box; a port whose devices differ in kind
// is never downloaded.
TEST_F(TransferRuns, TheWholeDownloadGoesOnOrStopsByEachPortsReply) {
  const DownloadReplyCase cases[] = {
      {"completed", drivedb_codes::kReplyCompleted, 0, 2, false, drive_module::kCorrelationCompleted},
      {"warning", drivedb_codes::kReplyCompleted | drivedb_codes::kReplyDownloadWarning, 0, 2, true,
       drive_module::kCorrelationCompleted},
      {"cancelled", drivedb_codes::kReplyCancelled, 0, 1, false, drive_module::kCorrelationStopped},
      {"incomplete", 0, 0, 1, false, drive_module::kCorrelationStopped},
      {"port 5 differs in kind", drivedb_codes::kReplyCompleted, kPortCodesDiffer, 1, false,
       drive_module::kCorrelationCompleted},
  };
  for (const DownloadReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_.real = {"DownloadALL"};
    script_.ccv[0] = script_.ccv[5] = 0x1;
    script_.ports[5].m_nPortDifferences = c.portBits5;
    control().QueueUiAnswer(drivedb::test::kUiDownload, {.value = c.firstReply});
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    RunCompare(kCtrlDifferencesDownload, FALSE);
    EXPECT_EQ(ServerCalls("DownloadHWND").size(), c.downloads);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    const auto warnings = std::count_if(shown.begin(), shown.end(), [](const kpl::test::ModalInfo& box) {
      return box.caption == std::u16string(LoadResourceText(32131).GetString());
    });
    EXPECT_EQ(warnings, c.warning ? 1 : 0);
    // Only the differences dialog and the warning: a stop after the server's answer shows no failure box.
    EXPECT_EQ(shown.size(), c.warning ? 2u : 1u);
    EXPECT_EQ(States().back(), c.lastState);
    control().ClearFaults();
  }
}

// The drive starts running while the differences dialog is open: the download writes nothing, the drive-state
// dialog says why and no failure box follows it.
TEST_F(TransferRuns, ADriveThatStartedRunningSinceTheComparisonTakesNoDownload) {
  script_.real = {"DownloadALL"};
  script_.ccv[0] = 0x1;
  const int32_t before = DeviceValue(kDrivePath, 1);
  ASSERT_EQ(parameters_->SetParameterValue(projectHost_, 1, before + 1), S_OK);
  RunCompare(kCtrlDifferencesDownload, TRUE,
             [this] { ASSERT_EQ(network().ScriptStatusWord(kDrivePath, 0x2), devicesim::Status::Ok); });

  EXPECT_TRUE(control().Calls("DownloadHWND").empty());
  EXPECT_EQ(DeviceValue(kDrivePath, 1), before);
  const std::vector<kpl::test::ModalInfo> shown = Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].templateId, kDriveStateTemplate);
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

// The whole transfers settle the port differences first and end there when no configuration data differ.
TEST_F(TransferRuns, WithoutConfigurationDifferencesTheWholeTransfersMoveNoPort) {
  for (int button : {kCtrlDifferencesUpload, kCtrlDifferencesDownload}) {
    SCOPED_TRACE(button);
    script_.real = {"UploadALL", "DownloadALL"};
    script_.flags["PortsChanged"] = TRUE;
    RunCompare(button, FALSE);
    EXPECT_TRUE(control().Calls("ClientControlledUpload").empty());
    EXPECT_TRUE(control().Calls("DownloadHWND").empty());
    EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
  }
}

// A single-port upload of port 3 whose device the drive holds at port 5: the detailed dialog offers only that
// pair and the upload reads port 5 into the project's port 3; with no port of the drive holding such a
// device, message 8282 ends the run.
TEST_F(TransferRuns, ASinglePortUploadPairsThePortWithTheDrivesPortHoldingItsDevice) {
  for (const bool found : {true, false}) {
    SCOPED_TRACE(found);
    ASSERT_NO_FATAL_FAILURE(MakeProject(3));
    script_.real = {"UploadAllDetailed"};
    script_.ports[3].m_nPortDifferences = kPortOnlyInProject;
    script_.ports[5].m_nPortDifferences = kPortOnlyInDrive;
    if (!found) script_.ports[5].m_nDriveConfigCode = 99;
    script_.ccv[3] = 0x1;
    duringDialog_ = [&](kpl::test::Session& session) {
      if (session.info().templateId != kUploadDetailTemplate) return;
      session.press(kCtrlUploadPorts);
    };
    control().ClearCalls();
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    Run(script_, FALSE, kModeUploadPort, 3);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    if (found) {
      EXPECT_EQ(shown[0].templateId, kUploadDetailTemplate);
      EXPECT_EQ(ServerCalls("ClientControlledUpload").size(), 1u);
      EXPECT_EQ(ServerCalls("ClientControlledUpload")[0].rfind(
                    "ClientControlledUpload " + std::to_string(onlineAdapter_) + " ", 0),
                0u);
      EXPECT_EQ(script_.seen["CommPortChanged"], 1);
      EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
    } else {
      EXPECT_EQ(shown[0].text, std::u16string(LoadResourceText(8282).GetString()));
      EXPECT_TRUE(control().Calls("ClientControlledUpload").empty());
      EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
    }
  }
}

// A download whose drive runs other datalink enables than configured shows them before its dialog: OK resets
// the adapter first, Cancel leaves it as it is; the download goes on to its dialog either way.
TEST_F(TransferRuns, TheActiveEnablesAreShownBeforeTheDetailedDownload) {
  for (const int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    script_.real = {"DownloadALLDetailed"};
    script_.flags["ActiveEnableDifferences"] = TRUE;
    script_.enableParameter = 41;
    script_.activeEnableParameter = 40;
    script_.ccv[5] = 0x1;
    std::u16string names, values;
    dialogAnswer_ = answer;
    duringDialog_ = [&](kpl::test::Session& session) {
      if (session.info().templateId != kActiveConfigurationTemplate) return;
      names = session.control(7570).text();
      values = session.control(7580).text();
    };
    control().ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    Run(script_, FALSE, kModeDownload);
    const std::vector<UINT> expected =
        answer == IDOK ? std::vector<UINT>{kActiveConfigurationTemplate, kAdapterResetTemplate, kDownloadDetailTemplate}
                       : std::vector<UINT>{kActiveConfigurationTemplate, kDownloadDetailTemplate};
    EXPECT_EQ(Templates(), expected);
    EXPECT_EQ(names.rfind(u"41 - ", 0), 0u);
    EXPECT_EQ(values.size(), 8u);
    EXPECT_EQ(values.find_first_not_of(u"01"), std::u16string::npos);
    // The download dialog ends as answered; nothing was ticked for writing.
    EXPECT_TRUE(control().Calls("DownloadHWND").empty());
    EXPECT_EQ(States().back(),
              answer == IDOK ? drive_module::kCorrelationCompleted : drive_module::kCorrelationStopped);
  }
}

struct IoStageCase {
  const char* name;
  int mode;
  int button;       // the differences dialog's answer in mode 2
  BOOL online;
  int dialogAnswer; // of the I/O dialog when shown
  bool dialogShown;
  const char* writtenTo;  // "cache", "drive" or "" : where the links went
  int hostConfigChanged;
  int lastState;
};

class TransferRunsWithLinks : public TransferRuns {
 protected:
  // Output C1 of the drive differs from the project's.
  void PrepareDrive() override { ASSERT_EQ(network().ScriptParameter(kDrivePath, 304, 77), devicesim::Status::Ok); }
};

// The I/O configuration differences stage of each transfer: the whole upload online only shows the dialog and
// stops; the whole transfers offline move the links without a window; the detailed transfers show the dialog
// and go on unless it is cancelled.
TEST_F(TransferRunsWithLinks, TheIOStageShowsTriesOrInformsByTheTransfer) {
  const IoStageCase cases[] = {
      {"upload online", kModeCompare, kCtrlDifferencesUpload, TRUE, IDOK, true, "", 0, 8},
      {"upload offline", kModeCompare, kCtrlDifferencesUpload, FALSE, IDOK, false, "cache", 1, 9},
      {"detailed upload", kModeUploadAll, 0, FALSE, IDOK, true, "", 0, 9},
      {"detailed upload cancelled", kModeUploadAll, 0, FALSE, IDCANCEL, true, "", 0, 8},
      // Last: it changes the drive.
      {"download offline", kModeCompare, kCtrlDifferencesDownload, FALSE, IDOK, false, "drive", 1, 9},
  };
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  model_.Answer("GetModuleAttribute(3, 106, 0)", S_OK, {20});
  model_.Answer("GetModuleAttribute(3, 111, 0)", S_OK, {1});
  for (const IoStageCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakeProject(5));  // the project's links as made, whatever the last case moved
    script_.real = {"UploadALL", "DownloadALL", "UploadAllDetailed"};
    script_.flags["DatalinkDifferences"] = TRUE;
    script_.networkPortDevice = TRUE;
    dialogAnswer_ = c.dialogAnswer;
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    if (c.mode == kModeCompare) {
      RunCompare(c.button, c.online);
    } else {
      control().ClearCalls();
      Run(script_, c.online, c.mode);
    }
    const std::vector<UINT> templates = Templates();
    EXPECT_EQ(std::count(templates.begin(), templates.end(), kTemplateIoStandardDrive), c.dialogShown ? 1 : 0);
    const std::vector<std::string> writes = ServerCalls("SetDataLinksList");
    const std::string target = std::string(c.writtenTo) == "cache"   ? std::to_string(projectHost_)
                               : std::string(c.writtenTo) == "drive" ? std::to_string(onlineHost_)
                                                                     : "";
    if (target.empty()) {
      EXPECT_TRUE(writes.empty());
    } else {
      EXPECT_FALSE(writes.empty());
      for (const std::string& write : writes) EXPECT_EQ(write.rfind("SetDataLinksList " + target + " ", 0), 0u) << write;
    }
    if (std::string(c.writtenTo) == "drive") EXPECT_NE(DeviceValue(kDrivePath, 304), 77);
    if (c.lastState == drive_module::kCorrelationCompleted) EXPECT_EQ(script_.seen["HostConfigChanged"], c.hostConfigChanged);
    // A changed host configuration is marked in the cache tree before it becomes the working tree.
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 113, 1,").size(), c.hostConfigChanged == 1 ? 1u : 0u);
    EXPECT_EQ(States().back(), c.lastState);
  }
}

struct RevisionCase {
  const char* name;
  int button;
  HRESULT change;          // ChangeFirmwareRevision's answer
  HRESULT languageChange;  // ChangeFirmwareRevisionLanguage's answer
  size_t languageCalls;
  int lastState;
};

// The whole transfers first give the cache tree's communication module the revision found online, in the
// drive's language when the plain change fails; when both fail nothing is transferred.
TEST_F(TransferRuns, TheWholeTransfersCarryTheCommModulesRevisionIntoTheCacheTree) {
  const RevisionCase cases[] = {
      {"upload", kCtrlDifferencesUpload, S_OK, S_OK, 0, drive_module::kCorrelationCompleted},
      {"download in the drive's language", kCtrlDifferencesDownload, E_FAIL, S_OK, 1,
       drive_module::kCorrelationCompleted},
      {"neither", kCtrlDifferencesUpload, E_FAIL, E_FAIL, 1, drive_module::kCorrelationStopped},
  };
  for (const RevisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_.real = {"UploadALL", "DownloadALL"};
    script_.commModule.m_nDifferences = kPortRevisionDiffers;
    script_.commModule.m_nDrivePort = 5;
    script_.commModule.m_nDriveMajorRevision = 1;
    script_.commModule.m_nDriveMinorRevision = 1;
    script_.ccv[5] = 0x1;
    model_.Answer("ChangeFirmwareRevision", c.change, {0});
    model_.Answer("ChangeFirmwareRevisionLanguage", c.languageChange, {0});
    model_.ClearCalls();
    RunCompare(c.button, FALSE);
    EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevision(3, 5, 1, 1)").size(), 1u);
    EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevisionLanguage(3, 5, 1, 1, 0)").size(), c.languageCalls);
    const size_t transfers = control().Calls("ClientControlledUpload").size() + control().Calls("DownloadHWND").size();
    EXPECT_EQ(transfers, c.lastState == drive_module::kCorrelationCompleted ? 1u : 0u);
    if (c.lastState == drive_module::kCorrelationCompleted) EXPECT_EQ(script_.seen["PeripheralRevisionChanged"], 1);
    EXPECT_EQ(States().back(), c.lastState);
  }
}

// A drive in step with the project: the run goes through without a dialog, and the model goes online
// unchanged without a composite commit.
TEST_F(TransferRuns, ADriveInStepWithTheProjectEndsWithoutADialog) {
  script_.real = {"UploadAllDetailed"};
  Run(script_, TRUE, kModeUploadAll);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_TRUE(model_.CallsOf("CompositeModuleCommit").empty());
  EXPECT_EQ(model_.CallsOf("DoCommand(1, 108, 1, 0)").size(), 1u);
  EXPECT_TRUE(control().Calls("ClientControlledUpload").empty());
}

// The detailed upload of a port whose adapter the drive holds at another revision: the cache tree's adapter
// takes the drive's revision, then its configuration is read from the drive, and the offline run commits.
TEST_F(TransferRuns, TheDetailedUploadGivesTheProjectsAdapterTheDrivesRevision) {
  script_.real = {"UploadAllDetailed"};
  script_.ports[5].m_nPortDifferences = kPortRevisionDiffers;
  script_.ports[5].m_nDriveMajorRevision = 1;
  script_.ports[5].m_nDriveMinorRevision = 1;
  script_.ccv[5] = 0x1;
  script_.flags["PortDeviceDifferences"] = TRUE;
  model_.Answer("ChangeFirmwareRevision", S_OK, {static_cast<int>(projectAdapter_)});
  duringDialog_ = [](kpl::test::Session& session) {
    if (session.info().templateId == kUploadDetailTemplate) session.press(kCtrlUploadPorts);
  };
  control().ClearCalls();
  Run(script_, FALSE, kModeUploadAll);
  EXPECT_EQ(Templates(), std::vector<UINT>{kUploadDetailTemplate});
  const std::vector<std::string> model = model_.Calls();
  EXPECT_LT(IndexOf(model, "ChangeFirmwareRevision(3, 5, 1, 1)"),
            IndexOf(model, "DoCommand(2, 141, " + std::to_string(onlineAdapter_) + ", 5)"));
  EXPECT_FALSE(ServerCalls("ClientControlledUpload").empty());
  EXPECT_EQ(script_.seen["CommPortChanged"], 1);
  EXPECT_EQ(model_.CallsOf("DoCommand(1, 120,").size(), 1u);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

// Help data go along with a transfer only for a project device that has them (flag 108), whichever way.
TEST_F(TransferRuns, HelpDataGoAlongOnlyForAProjectDeviceWithHelpData) {
  LONG controllerDrive = 0;
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &controllerDrive), S_OK);
  struct Case {
    LONG flagSi, from, to;
    size_t copies;
  };
  const Case cases[] = {
      {controllerDrive, controllerDrive, projectHost_, 1},
      {projectHost_, controllerDrive, projectHost_, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flagSi);
    control().ClearCalls();
    EXPECT_TRUE(transfer_rules::CopyHelpData(schemaManager_, c.flagSi, c.from, c.to));
    const std::vector<std::string> stored = ServerCalls("SetDeviceFNKHLPData");
    ASSERT_EQ(stored.size(), c.copies);
    EXPECT_EQ(ServerCalls("GetDeviceHLPData").size(), c.copies);
    if (c.copies == 1) EXPECT_EQ(stored[0].rfind("SetDeviceFNKHLPData " + std::to_string(c.to) + " ", 0), 0u);
  }
  // A store that fails is a failed transfer.
  control().AddFault({.operation = "SetDeviceFNKHLPData"});
  EXPECT_FALSE(transfer_rules::CopyHelpData(schemaManager_, controllerDrive, controllerDrive, projectHost_));
  control().ClearFaults();
}

// The detailed download (the page's download command): the ticked port's project values written into the
// drive, and the offline run committed.
TEST_F(TransferRuns, TheDetailedDownloadWritesTheTickedPortIntoTheDrive) {
  script_.real = {"DownloadALLDetailed"};
  script_.ccv[5] = 0x1;
  ASSERT_EQ(parameters_->SetParameterValue(projectAdapter_, 4, 77), S_OK);
  duringDialog_ = [](kpl::test::Session& session) {
    if (session.info().templateId == kDownloadDetailTemplate) session.press(kCtrlDownloadPorts);
  };
  control().ClearCalls();
  Run(script_, FALSE, kModeDownload);
  EXPECT_EQ(Templates(), std::vector<UINT>{kDownloadDetailTemplate});
  EXPECT_EQ(ServerCalls("DownloadHWND").size(), 1u);
  EXPECT_EQ(DeviceValue(AdapterPath(), 4), 77);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

// A single-port download whose device no port of the drive holds ends with message 8283 before any dialog.
TEST_F(TransferRuns, ASinglePortDownloadWithoutItsDeviceOnTheDriveEndsWithItsMessage) {
  ASSERT_NO_FATAL_FAILURE(MakeProject(3));
  script_.real = {"DownloadALLDetailed"};
  script_.ports[5].m_nDriveConfigCode = 99;
  script_.ccv[3] = 0x1;
  Run(script_, FALSE, kModeDownloadPort, 3);
  const std::vector<kpl::test::ModalInfo> shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, std::u16string(LoadResourceText(8283).GetString()));
  EXPECT_TRUE(control().Calls("DownloadHWND").empty());
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

// The I/O stage of a drive with a listed product code reads the product type to choose its dialog; when that
// read fails the run stops without a dialog or a failure box.
TEST_F(TransferRunsWithLinks, AnUnreadableProductTypeStopsTheIOStage) {
  script_.real = {"UploadAllDetailed"};
  script_.flags["DatalinkDifferences"] = TRUE;
  script_.flags["ListedProductCode"] = TRUE;
  model_.Answer("GetModuleAttribute(1, 128, 0)", E_FAIL, {0});
  Run(script_, FALSE, kModeUploadAll);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

}  // namespace
}  // namespace compare_test
