// The comparison thread's whole uploads and downloads (the differences dialog answered without the detail
// box) against the simulated drive: every differing port transferred without asking, the replies, the drive's
// state at the write, the communication module's revision, help data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "comparison/TransferRules.h"
#include "drivedb/DriveDbCodes.h"
#include "support/TransferRunBed.h"

namespace compare_test {
namespace {

constexpr UINT kDriveStateTemplate = 9034;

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

struct CardPortCase {
  const char* name;
  bool keepsNothing;    // the module's format keeps no configuration of the card's port
  bool projectHasCard;  // else the card is the drive's alone until the run brings the devices in line
  bool cardUploaded;
};

// The safety card at port 5: where the module's format keeps no configuration of the card's port, the whole
// upload never reads it, whether the project held the card before the run or takes it from the drive; port 0
// goes as before. Where the format keeps it, the card uploads as any port.
TEST_F(TransferRuns, TheWholeUploadLeavesOutTheCardsPortWhereTheProjectKeepsNothingOfIt) {
  const CardPortCase cases[] = {
      {"the project's card, its port keeping nothing", true, true, false},
      {"the drive's card alone, its port keeping nothing", true, false, false},
      {"the project's card, its port keeping its configuration", false, true, true},
  };
  for (const CardPortCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_.real = {"UploadALL"};
    script_.ccv[0] = script_.ccv[5] = 0x1;
    script_.cardPortKeepsNothing = c.keepsNothing;
    Record(5, c.projectHasCard ? projectAdapter_ : 0, onlineAdapter_, 160, 66);
    model_.ClearCalls();
    RunCompare(kCtrlDifferencesUpload);

    const std::vector<std::string> uploads = ServerCalls("ClientControlledUpload");
    ASSERT_EQ(uploads.size(), c.cardUploaded ? 2u : 1u);
    EXPECT_EQ(uploads[0].rfind("ClientControlledUpload " + std::to_string(onlineHost_) + " ", 0), 0u);
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 110, 2, 0)").size(), 1u);
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 110, 2, 5)").size(), c.cardUploaded ? 1u : 0u);
    EXPECT_TRUE(model_.CallsOf("DoCommand(2, 141, " + std::to_string(onlineAdapter_) + ", 5)").empty() !=
                c.cardUploaded);
    EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
  }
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
    if (c.lastState == drive_module::kCorrelationCompleted) { EXPECT_EQ(script_.seen["PeripheralRevisionChanged"], 1); }
    EXPECT_EQ(States().back(), c.lastState);
  }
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
    if (c.copies == 1) { EXPECT_EQ(stored[0].rfind("SetDeviceFNKHLPData " + std::to_string(c.to) + " ", 0), 0u); }
  }
  // Any of its calls failing is a failed transfer, and nothing is stored after a flag or a read that failed.
  const struct {
    const char* operation;
    size_t stores;
  } failures[] = {{"GetDeviceAttributeFlag", 0}, {"GetDeviceHLPData", 0}, {"SetDeviceFNKHLPData", 1}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.operation);
    control().ClearCalls();
    control().AddFault({.operation = f.operation, .nth = 1});
    EXPECT_FALSE(transfer_rules::CopyHelpData(schemaManager_, controllerDrive, controllerDrive, projectHost_));
    EXPECT_EQ(ServerCalls("SetDeviceFNKHLPData").size(), f.stores);
    control().ClearFaults();
  }
}

}  // namespace
}  // namespace compare_test
