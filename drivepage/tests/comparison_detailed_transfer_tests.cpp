// The comparison thread's detailed uploads and downloads (the page's commands) against the simulated drive:
// the detailed dialogs, the single-port pairing, the active datalink enables and the I/O configuration stage
// of every transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "comparison/BaseDifferencesDlg.h"
#include "comparison/IOConfigDifferencesDlg.h"
#include "common/AdapterResetDlg.h"
#include "support/TransferRunBed.h"

namespace compare_test {
namespace {

constexpr UINT kActiveConfigurationTemplate = 9037;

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
      ASSERT_EQ(ServerCalls("ClientControlledUpload").size(), 1u);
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
    if (std::string(c.writtenTo) == "drive") { EXPECT_NE(DeviceValue(kDrivePath, 304), 77); }
    if (c.lastState == drive_module::kCorrelationCompleted) {
      EXPECT_EQ(script_.seen["HostConfigChanged"], c.hostConfigChanged);
    }
    // A changed host configuration is marked in the cache tree before it becomes the working tree.
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 113, 1,").size(), c.hostConfigChanged == 1 ? 1u : 0u);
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

// The detailed download (the page's download command): the ticked port's project values written into the
// drive.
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
