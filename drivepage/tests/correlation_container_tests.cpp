// The page-driven comparison's container on the test drive page: the port module readiness check and the
// automatic restart once every port is ready again.
#include <string>
#include <vector>

#include "comparison/ComparisonIds.h"
#include "support/AdcDriveModule.h"
#include "support/CorrelationWorkerBed.h"

namespace compare_test {
namespace {

TEST_F(CorrelationWorkerTest, CheckModuleStatusStopsARunWhosePortsAreNotReady) {
  using Ports = std::map<int, AdcDriveModule::PortAdc>;
  struct Case {
    const char* name;
    LONG supported;
    LONG anyEnabled;
    std::vector<int> statuses;
    Ports ports;
    CorrelationState expected;
  };
  const Case cases[] = {
      {"plain: every ready status", 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, -1}, {}, kCorrelationRunning},
      {"plain: status 9", 0, 0, {0, 9}, {}, kCorrelationModuleNotReady},
      {"plain: status 11", 0, 0, {11}, {}, kCorrelationModuleNotReady},
      {"supported, enabled nowhere: plain rule", 1, 0, {0, 9}, {}, kCorrelationModuleNotReady},
      {"enabled: a port that uses it", 1, 1, {0, 9}, {{1, {S_OK, 1, 1}}}, kCorrelationModuleNotReady},
      {"enabled: a port that supports it only", 1, 1, {0, 9}, {{1, {S_OK, 1, 0}}}, kCorrelationRunning},
      {"enabled: skipped statuses", 1, 1, {4, 6, 7, -1}, {{0, {S_OK, 1, 1}}, {1, {S_OK, 1, 1}}, {2, {S_OK, 1, 1}},
                                                         {3, {S_OK, 1, 1}}},
       kCorrelationRunning},
      {"enabled: a port that cannot be asked", 1, 1, {0, 2}, {{1, {E_FAIL, 0, 0}}}, kCorrelationModuleNotReady},
  };
  AdcDriveModule adcModel;
  drivePage_->statusModel = &adcModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adcModel.supported = c.supported;
    adcModel.anyEnabled = c.anyEnabled;
    adcModel.ports = c.ports;
    drivePage_->moduleStatuses = c.statuses;
    drivePage_->ShowCorrelationContainer(TRUE);
    drivePage_->ModuleStatusChanged();
    EXPECT_EQ(drivePage_->Container()->GetStatus()->State(), c.expected);
  }
  // A model that cannot answer leaves the run alone.
  adcModel.supportedHr = E_FAIL;
  drivePage_->moduleStatuses = {9};
  drivePage_->ShowCorrelationContainer(TRUE);
  drivePage_->ModuleStatusChanged();
  EXPECT_EQ(drivePage_->Container()->GetStatus()->State(), kCorrelationRunning);
}

TEST_F(CorrelationWorkerTest, AnEmptyModuleListStopsTheRunWithTheUnknownReason) {
  drivePage_->moduleStatuses.clear();
  Run();
  EXPECT_EQ(Phases(), (std::vector<std::string>{"Process_Initialize"}));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ConnectReason(), Text(kMsgFailureUnknown));
}

TEST_F(CorrelationWorkerTest, ARunStoppedForItsModulesStartsAgainOnceWhenTheyAreReady) {
  int runs = 0;
  script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
    if (++runs == 1) {
      // A port goes down while the run is on (the page reads the list only once the run has ended).
      drivePage_->moduleStatuses = {0, 9};
      worker.m_pStatus->StopForModuleStatus();
    }
    return TRUE;
  };
  drivePage_->moduleStatuses = {0, 1};
  Run();
  ASSERT_NE(drivePage_->Container(), nullptr);
  EXPECT_TRUE(drivePage_->Container()->IsRestartArmed());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ConnectReason(), Text(kMsgModuleNotReady));

  // Still not ready: nothing starts.
  drivePage_->moduleStatuses = {0, 9};
  drivePage_->ModuleStatusChanged();
  PumpPending();
  EXPECT_EQ(drivePage_->startsHandled, 0);

  // Every port ready, reported twice: one restart, whose run finishes.
  drivePage_->moduleStatuses = {0, 1};
  const int ended = script_.ended.load();
  drivePage_->ModuleStatusChanged();
  drivePage_->ModuleStatusChanged();
  WaitForWorkers(ended + 1);
  EXPECT_EQ(drivePage_->startsHandled, 1);
  EXPECT_EQ(drivePage_->workersStarted, 2);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(drivePage_->archiveUpdates, 1);
  EXPECT_EQ(drivePage_->Container(), nullptr);
}

}  // namespace
}  // namespace compare_test
