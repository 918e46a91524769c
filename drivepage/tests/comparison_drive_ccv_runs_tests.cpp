// Comparison runs against the services plug-in's own model when the adapter's configuration-change value
// changed on the drive since the project read it: the detailed download gives the drive the project's value
// again, the whole upload takes the drive's into the project, and a drive that starts running meanwhile takes no
// download.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comparison/BaseDifferencesDlg.h"
#include "comparison/CorrelationDifferencesDlg.h"
#include "drivedb/DriveDbCodes.h"
#include "kpl/test/tree_view.h"
#include "support/RealModelRunBed.h"

namespace compare_test::comparison_drive_ccv_runs_tests {
namespace {

using namespace drive_module;

constexpr UINT kCcvRunDriveStateTemplate = 9034;
// The configuration-change record the drive database keeps for an instance ("1,r1,s1,e1,v1,r2,s2,e2,v2,").
constexpr LONG kCcvRunStoredRecord = 3038;

// The adapter's configuration-change value as the project last read it from the drive (5), and the drive's value
// changed since (6): the adapter reports its value while its channel is enabled.
class ChangedOnTheDrive : public RealModelRuns {
 protected:
  void SetUp() override {
    RealModelRuns::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(network().ScriptFlag(AdapterPath(), kCcvChannelEnabledFlag, true, devicesim::Notify::No),
              devicesim::Status::Ok);
    ASSERT_EQ(network().ScriptAttribute(AdapterPath(), kCcvValueAttribute, 5, devicesim::Notify::No),
              devicesim::Status::Ok);
    LONG host = 0, adapter = 0;
    ASSERT_NO_FATAL_FAILURE(ReadDriveOnline(host, adapter));
    int ignored = 0;
    ASSERT_EQ(realModel_->DoCommand(kModuleWorking, kCmdReadCcvFromDrive, static_cast<int>(adapter), 5, &ignored), S_OK);
    DeleteInstance(host);
    ASSERT_EQ(network().ScriptAttribute(AdapterPath(), kCcvValueAttribute, 6), devicesim::Status::Ok);
  }
  void DeleteInstance(LONG si) {
    LONG status = 0;
    BSTR empty = SysAllocString(u"");
    schemaManager_->SetGenericData(si, drivedb_codes::kGenericDeleteInstance, empty, 0, &status);
    SysFreeString(empty);
  }
  std::u16string StoredCcvRecord(int si) {
    BSTR text = nullptr;
    LONG value = 0, status = 0;
    EXPECT_EQ(schemaManager_->GetGenericData(si, kCcvRunStoredRecord, &text, &value, &status), S_OK);
    std::u16string record(text != nullptr ? text : u"");
    SysFreeString(text);
    return record;
  }
  int32_t DriveCcvValue() {
    int32_t value = -1;
    EXPECT_EQ(network().ReadAttribute(AdapterPath(), kCcvValueAttribute, value), devicesim::Status::Ok);
    return value;
  }
  static constexpr int kCcvChannelEnabledFlag = 120;
  static constexpr int kCcvValueAttribute = 24;
};

TEST_F(ChangedOnTheDrive, TheDetailedDownloadGivesTheDriveTheProjectsValueAgain) {
  duringDialog_ = [](kpl::test::Session& session) {
    if (session.info().templateId == kDownloadDetailTemplate) session.press(kCtrlDownloadPorts);
  };
  RunBuilt(FALSE, kModeDownload);
  EXPECT_EQ(Templates(), std::vector<UINT>{kDownloadDetailTemplate});
  EXPECT_EQ(control().Calls("DownloadHWND").size(), 1u);
  EXPECT_EQ(DriveCcvValue(), 5);
  EXPECT_EQ(StoredCcvRecord(WorkingAttribute(kAttrPortSchemaInstance, 5)), u"1,1,1,1,5,0,0,0,0,");
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

// The drive itself differs too (a parameter changed on it, its value moved on): the detailed download offers its
// port 0 ticked, as the upload does, and Download writes both ports.
TEST_F(ChangedOnTheDrive, TheDetailedDownloadOffersTheDrivesOwnPortTicked) {
  ASSERT_EQ(network().ScriptParameter(kDrivePath, 1, 777, devicesim::Notify::No), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptAttribute(kDrivePath, kCcvValueAttribute, 99, devicesim::Notify::No),
            devicesim::Status::Ok);
  std::vector<std::u16string> ticked;
  duringDialog_ = [&](kpl::test::Session& session) {
    if (session.info().templateId != kDownloadDetailTemplate) return;
    const kpl::test::TreeView tree(GetDlgItem(session.info().hwnd, kCtrlOfflineTree));
    int checked = -1;
    for (const kpl::test::TreeItemView& item : tree.items())
      if (item.depth == 0) checked = item.stateImage;  // the root: every port below ticked
    for (const kpl::test::TreeItemView& item : tree.items())
      if (item.depth == 1 && item.stateImage == checked) ticked.push_back(item.text);
    session.press(kCtrlDownloadPorts);
  };
  RunBuilt(FALSE, kModeDownload);
  EXPECT_EQ(Templates(), std::vector<UINT>{kDownloadDetailTemplate});
  ASSERT_EQ(ticked.size(), 2u);
  EXPECT_EQ(ticked[0].substr(0, 2), u"0 ");
  EXPECT_EQ(control().Calls("DownloadHWND").size(), 2u);
  int32_t value = -1;
  ASSERT_EQ(network().ReadParameter(kDrivePath, 1, value), devicesim::Status::Ok);
  EXPECT_EQ(value, 0) << "the project's value";
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

// Answered upload with the detail box clear, the comparison uploads the adapter's port without a dialog of its
// own: the project keeps the drive's value from then on.
TEST_F(ChangedOnTheDrive, TheWholeUploadTakesThePortWithoutAskingPortByPort) {
  duringDialog_ = [](kpl::test::Session& session) {
    if (session.info().templateId == kDifferencesTemplate) session.press(kCtrlDifferencesUpload);
  };
  RunBuilt(TRUE, kModeCompare);
  EXPECT_EQ(Templates(), std::vector<UINT>{kDifferencesTemplate});
  const std::vector<drivedb::test::CallRecord> uploads = control().Calls("ClientControlledUpload");
  ASSERT_EQ(uploads.size(), 1u);
  // The online tree stays after a run online: its adapter is the one read.
  int onlineAdapter = 0;
  ASSERT_EQ(realModel_->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, 5, &onlineAdapter), S_OK);
  EXPECT_EQ(uploads[0].inputs.at(0), std::to_string(onlineAdapter));
  EXPECT_EQ(StoredCcvRecord(WorkingAttribute(kAttrPortSchemaInstance, 5)), u"1,1,1,1,6,0,0,0,0,");
  EXPECT_TRUE(control().Calls("DownloadHWND").empty());
  EXPECT_EQ(DriveCcvValue(), 6);
  EXPECT_EQ(CountOfCallsStartingWith(Commands(), "DoCommand(1, 108, 1, 1)"), 1u);
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

// The drive starts running while the differences dialog is open: the download answered then writes nothing,
// and the drive-state dialog says why without a failure box after it.
TEST_F(ChangedOnTheDrive, ADriveThatStartsRunningDuringTheQuestionTakesNoDownload) {
  duringDialog_ = [this](kpl::test::Session& session) {
    if (session.info().templateId != kDifferencesTemplate) return;
    ASSERT_EQ(network().ScriptStatusWord(kDrivePath, 0x2), devicesim::Status::Ok);
    session.press(kCtrlDifferencesDownload);
  };
  RunBuilt(TRUE, kModeCompare);
  EXPECT_EQ(Templates(), (std::vector<UINT>{kDifferencesTemplate, kCcvRunDriveStateTemplate}));
  EXPECT_TRUE(control().Calls("DownloadHWND").empty());
  EXPECT_EQ(DriveCcvValue(), 6);
  EXPECT_EQ(States().back(), kCorrelationStopped);
}

}  // namespace
}  // namespace compare_test::comparison_drive_ccv_runs_tests
