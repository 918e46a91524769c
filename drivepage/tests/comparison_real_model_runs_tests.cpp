// Whole comparison runs against the services plug-in's own drive model and the simulated drive: every phase
// as built, the thread started as the page starts it, its dialogs answered through the UI driver. Each run
// checks the model afterwards through IDriveModule, the drive, and that nothing of the run outlives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "comparison/BaseDifferencesDlg.h"
#include "comparison/CorrelateMsgDlg.h"
#include "comparison/IOConfigDifferencesDlg.h"
#include "support/RealModelRunBed.h"

namespace compare_test::comparison_real_model_runs_tests {
namespace {

using namespace drive_module;

constexpr UINT kRealRunDriveStateTemplate = 9034;
constexpr UINT kRealRunTypeMismatchTemplate = 9029;

// A drive in step with the project, online: every phase runs, no dialog shows, and the model goes online
// unchanged without a composite commit; the cache tree is dropped, the online tree kept.
TEST_F(RealModelRuns, ADriveInStepWithTheProjectEndsOnlineUnchanged) {
  RunBuilt(TRUE, kModeUploadAll);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(1, 108, 1, 0)"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "CompositeModuleCommit"), 0u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 106,"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(2, 111,"), 0u);
  EXPECT_TRUE(control().Calls("ClientControlledUpload").empty());
}

// The drive's adapter at port 5 runs revision 1.1 where the project has 2.2: the detailed upload offline takes
// the drive's revision into the project, and the working tree's adapter is at 1.1 afterwards.
TEST_F(RealModelRuns, TheDetailedUploadTakesTheAdaptersRevisionFromTheDrive) {
  devicesim::Identity identity;
  ASSERT_EQ(network().ReadIdentity(AdapterPath(), identity), devicesim::Status::Ok);
  ASSERT_EQ(WorkingAttribute(kAttrMajorRevision, 5), 2);
  ASSERT_EQ(WorkingAttribute(kAttrMinorRevision, 5), 2);
  identity.majorRevision = 1;
  identity.minorRevision = 1;
  ASSERT_EQ(network().ScriptIdentity(AdapterPath(), identity), devicesim::Status::Ok);
  duringDialog_ = [](kpl::test::Session& session) {
    if (session.info().templateId == kUploadDetailTemplate) session.press(kCtrlUploadPorts);
  };
  RunBuilt(FALSE, kModeUploadAll);

  EXPECT_EQ(Templates(), std::vector<UINT>{kUploadDetailTemplate});
  EXPECT_EQ(WorkingAttribute(kAttrMajorRevision, 5), 1);
  EXPECT_EQ(WorkingAttribute(kAttrMinorRevision, 5), 1);
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 110, 2, 5)"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(1, 120, 0, 0)"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 106,"), 1u);
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

// A human interface module (0/19) on the drive's port 3 where the project has none: the detailed upload adds
// it to the project, which is committed at once offline.
TEST_F(RealModelRuns, TheDetailedUploadAddsTheDrivesPortDeviceToTheProject) {
  ASSERT_NO_FATAL_FAILURE(AddHumanInterfaceToTheDrive(3));
  ASSERT_EQ(WorkingAttribute(kAttrPortSchemaInstance, 3), 0);
  duringDialog_ = [](kpl::test::Session& session) {
    if (session.info().templateId == kUploadDetailTemplate) session.press(kCtrlUploadPorts);
  };
  RunBuilt(FALSE, kModeUploadAll);

  EXPECT_EQ(Templates(), std::vector<UINT>{kUploadDetailTemplate});
  EXPECT_GT(WorkingAttribute(kAttrPortSchemaInstance, 3), 0);
  EXPECT_EQ(WorkingAttribute(kAttrFamilyCode, 3), 0);
  EXPECT_EQ(WorkingAttribute(kAttrConfigCode, 3), 19);
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 110, 2, 3)"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(1, 120, 0, 0)"), 1u);
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

// A running drive takes no download: the single-port download stops at the drive's state with the dialog that
// says so, before any dialog of its own and without a failure box.
TEST_F(RealModelRuns, ARunningDriveStopsTheDownloadAtItsState) {
  ASSERT_EQ(network().ScriptStatusWord(kDrivePath, 0x2, devicesim::Notify::No), devicesim::Status::Ok);
  std::u16string reason;
  duringDialog_ = [&](kpl::test::Session& session) {
    if (session.info().templateId == kRealRunDriveStateTemplate) reason = session.control(kCtrlDetail2).text();
  };
  RunBuilt(FALSE, kModeDownloadPort, 5);
  const std::vector<kpl::test::ModalInfo> shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].templateId, kRealRunDriveStateTemplate);
  EXPECT_EQ(reason, std::u16string(LoadResourceText(8193).GetString()));
  EXPECT_TRUE(control().Calls("DownloadHWND").empty());
  EXPECT_EQ(States().back(), kCorrelationStopped);
}

// A single-port upload of the project's port 3, whose human interface module the drive holds at port 4: the
// run pairs the two ports and uploads only that pair; with another device there, message 8282 ends it.
TEST_F(RealModelRuns, ASinglePortUploadPairsTheProjectsPortWithTheDrivesPortOfItsDevice) {
  LONG him = 0;
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 0, 19, 0, 1, 1,
                                                           WorkingAttribute(kAttrDriveSchemaInstance, 0), &him),
            S_OK);
  ASSERT_EQ(realModel_->AddPeripheral(kModuleWorking, 3, static_cast<int>(him)), S_OK);
  for (const bool onTheDrive : {false, true}) {
    SCOPED_TRACE(onTheDrive);
    if (onTheDrive) { ASSERT_NO_FATAL_FAILURE(AddHumanInterfaceToTheDrive(4)); }
    else ASSERT_NO_FATAL_FAILURE(AddPortDeviceToTheDrive(4, "CONV255-1", 255, 1));
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    duringDialog_ = [](kpl::test::Session& session) {
      if (session.info().templateId == kUploadDetailTemplate) session.press(kCtrlUploadPorts);
    };
    RunBuilt(FALSE, kModeUploadPort, 3);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<drivedb::test::CallRecord> uploads = control().Calls("ClientControlledUpload");
    if (!onTheDrive) {
      EXPECT_EQ(shown[0].text, std::u16string(LoadResourceText(8282).GetString()));
      EXPECT_TRUE(uploads.empty());
      EXPECT_EQ(States().back(), kCorrelationStopped);
      continue;
    }
    EXPECT_EQ(shown[0].templateId, kUploadDetailTemplate);
    int onlineHim = 0;
    ASSERT_EQ(realModel_->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, 4, &onlineHim), S_OK);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].inputs.at(0), std::to_string(onlineHim));
    // The project keeps the device at its own port.
    EXPECT_EQ(WorkingAttribute(kAttrConfigCode, 3), 19);
    EXPECT_EQ(WorkingAttribute(kAttrPortSchemaInstance, 4), 0);
    EXPECT_EQ(CountOfCallsStartingWith(Commands(), "DoCommand(1, 120, 0, 0)"), 1u);
    EXPECT_EQ(States().back(), kCorrelationCompleted);
  }
}

// A drive of family 144 where the project has a drive of family 20: the type dialog, answered OK, ends the run
// as cancelled without a failure box; both trees of the run are dropped.
TEST_F(RealModelRuns, ADriveOfAnotherFamilyEndsTheRunAtTheTypeDialog) {
  devicesim::Identity identity;
  ASSERT_EQ(network().ReadIdentity(kDrivePath, identity), devicesim::Status::Ok);
  identity.family = 144;
  identity.config = 4;
  identity.templateId = "RAT144";
  identity.productCode = 144 + 256 * 4;
  identity.rating = 11;
  ASSERT_EQ(network().ScriptIdentity(kDrivePath, identity), devicesim::Status::Ok);
  // Its database gives no configuration-change value: the drive reports its own.
  ASSERT_EQ(network().ScriptAttribute(kDrivePath, 23, 0, devicesim::Notify::No), devicesim::Status::Ok);
  RunBuilt(FALSE, kModeDownload);
  EXPECT_EQ(Templates(), std::vector<UINT>{kRealRunTypeMismatchTemplate});
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 106,"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(2, 111,"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(1, 105,"), 0u);
  EXPECT_TRUE(control().Calls("DownloadHWND").empty());
  EXPECT_EQ(States().back(), kCorrelationStopped);
}

// The project's drive with a connection whose datalinks the comparison checks (not the classic ones).
class RealModelRunsWithLinks : public RealModelRuns {
 protected:
  RealModelRunsWithLinks() { drive_.configId = 10; }
};

// Datalink list 11 of a running drive differs from the project's: the standard drive's I/O differences dialog
// shows them with both transfers disabled, and the run stops without writing anything; both trees are dropped.
TEST_F(RealModelRunsWithLinks, DifferingDatalinksOfARunningDriveAreOnlyShown) {
  ASSERT_EQ(network().ScriptParameter(kDrivePath, 302, 77, devicesim::Notify::No), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptStatusWord(kDrivePath, 0x2, devicesim::Notify::No), devicesim::Status::Ok);
  bool uploadEnabled = true, downloadEnabled = true;
  duringDialog_ = [&](kpl::test::Session& session) {
    if (session.info().templateId != kTemplateIoStandardDrive) return;
    uploadEnabled = session.control(kCtrlIoUpload).enabled();
    downloadEnabled = session.control(kCtrlIoDownload).enabled();
  };
  RunBuilt(TRUE, kModeUploadAll);
  EXPECT_EQ(Templates(), std::vector<UINT>{kTemplateIoStandardDrive});
  EXPECT_FALSE(uploadEnabled);
  EXPECT_FALSE(downloadEnabled);
  for (const char* write : {"SetDataLinksList", "DownloadHWND", "ClientControlledUpload"})
    EXPECT_TRUE(control().Calls(write).empty()) << write;
  int32_t link = 0;
  ASSERT_EQ(network().ReadParameter(kDrivePath, 302, link), devicesim::Status::Ok);
  EXPECT_EQ(link, 77);
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 106,"), 1u);
  EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(2, 111,"), 1u);
  EXPECT_EQ(States().back(), kCorrelationStopped);
}

}  // namespace
}  // namespace compare_test::comparison_real_model_runs_tests
