// The bed of the comparison runs against the services plug-in's own drive model: the project's drive module with
// the plug-in attached answers every call of the thread (the recording model only writes them down), every
// phase runs as built against the simulated drive, and each run checks that the server's objects of the run
// are released and no thread of the module outlives it.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "services/DriveModuleCodes.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {

class RealModelRuns : public ComparisonThread {
 protected:
  RealModelRuns() { withProject_ = true; }
  void SetUp() override {
    ComparisonThread::SetUp();
    if (HasFatalFailure()) return;
    model_.ForgetAnswers();  // the module's own model answers every call
    // The drive's adapter is configured with the address the module gives the project's adapter.
    const int address[] = {192, 168, 1, 20};
    for (int part = 0; part < 4; ++part)
      ASSERT_EQ(network().ScriptParameter(AdapterPath(), 4 + part, address[part], devicesim::Notify::No),
                devicesim::Status::Ok);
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
    EXPECT_EQ(realModel_->GetModuleAttribute(drive_module::kModuleWorking, attribute, port, &value), S_OK);
    return value;
  }
  std::string AdapterPath() const { return std::string(kDrivePath) + "#5"; }
  // A port device of the drive database's `templateId` (family, configuration) on the drive's `port`.
  void AddPortDeviceToTheDrive(int port, const char* templateId, int family, int config) {
    ASSERT_EQ(network().Modify(kDrivePath,
                               [&](devicesim::Device& drive) {
                                 auto device = std::make_unique<devicesim::Device>();
                                 device->kind = devicesim::DeviceKind::Peripheral;
                                 device->identity.templateId = templateId;
                                 device->identity.family = family;
                                 device->identity.config = config;
                                 device->identity.productCode = static_cast<uint16_t>(family + 256 * config);
                                 drive.ports[port] = std::move(device);
                               }),
              devicesim::Status::Ok);
  }
  // A human interface module (family 0, configuration 19) on the drive's `port`.
  void AddHumanInterfaceToTheDrive(int port) { AddPortDeviceToTheDrive(port, "HIM0-19", 0, 19); }
  std::vector<UINT> Templates() {
    std::vector<UINT> templates;
    for (const kpl::test::ModalInfo& box : Boxes()) templates.push_back(box.templateId);
    return templates;
  }

  RunScript script_;
  size_t threadEntries_ = 0;
};

inline size_t CountOfCallsStartingWith(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                           [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

}  // namespace compare_test
