// Whole comparison runs against the services plug-in's own drive model and the simulated drive: every phase
// as built, the thread started as the page starts it, its dialogs answered through the UI driver. Each run
// checks the model afterwards through IDriveModule, the drive, and that nothing of the run outlives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "comparison/BaseDifferencesDlg.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

using namespace drive_module;

class RealModelRuns : public ComparisonThread {
 protected:
  RealModelRuns() { withProject_ = true; }
  void SetUp() override {
    ComparisonThread::SetUp();
    if (HasFatalFailure()) return;
    model_.ForgetAnswers();  // the module's own model answers every call
    threadEntries_ = ThreadJournalEntries();
  }
  void TearDown() override {
    EXPECT_EQ(ThreadJournalEntries(), threadEntries_) << "a run's thread ended by an exception";
    ComparisonThread::TearDown();
  }
  static size_t ThreadJournalEntries() {
    size_t count = 0;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal()) count += entry.category == "thread" ? 1 : 0;
    return count;
  }

  // A run with every phase as built; the server's objects of the run are all released afterwards.
  void RunBuilt(BOOL online, int mode, int port = -1) {
    script_.realTrees = true;
    script_.real = {"VerifyDriveMatches", "VerifyDriveState", "VerifyDriveLanguage", "VerifyCommModuleMatches",
                    "VerifyConnectedCommModule", "VerifyIOConnectionData", "VerifyPortDevices",
                    "UpdateAllPortsCCVData", "ComparePortFamilies", "GetStaticAssemblyDifferences",
                    "GetSAIOConfigDifferences", "UploadALL", "DownloadALL", "UploadAllDetailed",
                    "DownloadALLDetailed"};
    const long liveBefore = control().LiveObjects();
    model_.ClearCalls();
    control().ClearCalls();
    Run(script_, online, mode, port);
    EXPECT_EQ(control().LiveObjects(), liveBefore) << "server objects of the run left unreleased";
    // Nothing of the run would keep the module from unloading.
    EXPECT_TRUE(kpl::ui::RunningThreadsOf(AfxGetModuleState()).empty());
  }
  // An attribute of the working tree's device at `port` as the model answers it.
  int WorkingAttribute(int attribute, int port) {
    int value = -1;
    EXPECT_EQ(realModel_->GetModuleAttribute(kModuleWorking, attribute, port, &value), S_OK);
    return value;
  }
  std::string AdapterPath() const { return std::string(kDrivePath) + "#5"; }
  std::vector<UINT> Templates() {
    std::vector<UINT> templates;
    for (const kpl::test::ModalInfo& box : Boxes()) templates.push_back(box.templateId);
    return templates;
  }

  RunScript script_;
  size_t threadEntries_ = 0;
};

size_t CountOf(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                           [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

// A drive in step with the project, online: every phase runs, no dialog shows, and the model goes online
// unchanged without a composite commit; the cache tree is dropped, the online tree kept.
TEST_F(RealModelRuns, ADriveInStepWithTheProjectEndsOnlineUnchanged) {
  RunBuilt(TRUE, kModeUploadAll);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(CountOf(commands, "DoCommand(1, 108, 1, 0)"), 1u);
  EXPECT_EQ(CountOf(commands, "CompositeModuleCommit"), 0u);
  EXPECT_EQ(CountOf(commands, "DoCommand(3, 106,"), 1u);
  EXPECT_EQ(CountOf(commands, "DoCommand(2, 111,"), 0u);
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
  EXPECT_EQ(CountOf(commands, "DoCommand(3, 110, 2, 5)"), 1u);
  EXPECT_EQ(CountOf(commands, "DoCommand(1, 120, 0, 0)"), 1u);
  EXPECT_EQ(CountOf(commands, "DoCommand(3, 106,"), 1u);
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

// A human interface module (0/19) on the drive's port 3 where the project has none: the detailed upload adds
// it to the project, which is committed at once offline.
TEST_F(RealModelRuns, TheDetailedUploadAddsTheDrivesPortDeviceToTheProject) {
  ASSERT_EQ(network().Modify(kDrivePath,
                             [](devicesim::Device& drive) {
                               auto him = std::make_unique<devicesim::Device>();
                               him->kind = devicesim::DeviceKind::Peripheral;
                               him->identity.templateId = "HIM0-19";
                               him->identity.config = 19;
                               him->identity.productCode = 19 * 256;
                               drive.ports[3] = std::move(him);
                             }),
            devicesim::Status::Ok);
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
  EXPECT_EQ(CountOf(commands, "DoCommand(3, 110, 2, 3)"), 1u);
  EXPECT_EQ(CountOf(commands, "DoCommand(1, 120, 0, 0)"), 1u);
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

}  // namespace
}  // namespace compare_test
