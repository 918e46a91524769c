// A comparison run against the services plug-in's own model when the drive's adapter runs other datalink
// enables than it is configured with (the adapter was not reset since they were set): the detailed download
// shows both, and the adapter reset it offers runs on the platform's manual clock until the drive is back.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comparison/BaseDifferencesDlg.h"
#include "common/AdapterResetDlg.h"
#include "kpl/test/clock.h"
#include "support/RealModelRunBed.h"

namespace compare_test::comparison_active_enables_runs_tests {
namespace {

using namespace drive_module;

// The active configuration mismatch dialog (CActiveConfigurationMismatchDlg).
constexpr UINT kEnablesRunMismatchTemplate = 9037;

// The project's drive with a connection whose datalinks and enables the comparison checks; its adapter and the
// drive's are configured with the command/reference and datalink A enabled (0x03).
class ActiveEnablesRuns : public RealModelRuns {
 protected:
  ActiveEnablesRuns() { drive_.configId = 10; }
  void SetUp() override {
    RealModelRuns::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
    const LONG adapter = WorkingAttribute(kAttrPortSchemaInstance, 5);
    ASSERT_EQ(peer_->SetDataLinkEnables(adapter, 1, 0, 0, 0), S_OK);
    ASSERT_EQ(peer_->SetDataLinkEnableItem(adapter, 100, 1), S_OK);
  }
  void TearDown() override {
    kpl::test::Clock::useReal();
    peer_.Release();
    RealModelRuns::TearDown();
  }
  // Drives the run's dialogs: records each window's template once, in the order shown, lets the adapter reset
  // dialog run on the manual clock until the drive is back (one that never ends is cancelled after 1000 ticks, so
  // the test fails rather than the run hanging) and answers every other window as `answer` says.
  void DriveDialogs(std::function<void(kpl::test::Session&, UINT)> answer) {
    kpl::test::Clock::useManual(1'000'000);
    kpl::test::driver().clear();
    kpl::test::driver().install([this, answer](kpl::test::Session& session) {
      const UINT shownTemplate = session.info().templateId;
      if (seen_.insert(session.info().hwnd).second) shown_.push_back(shownTemplate);
      if (shownTemplate != kAdapterResetTemplate) answer(session, shownTemplate);
      else if (++resetTicks_ > 1000) session.answer(IDCANCEL);
      else kpl::test::Clock::advance(kAdapterResetTickMs);
    });
  }
  devicesim::DatalinkEnables DriveEnables() {
    devicesim::DatalinkEnables enables;
    EXPECT_EQ(network().ReadEnables(AdapterPath(), enables), devicesim::Status::Ok);
    return enables;
  }

  CComPtr<IQXDrivePeerCommunication01> peer_;
  std::vector<UINT> shown_;
  std::set<HWND> seen_;
  int resetTicks_ = 0;
};

// The adapter runs 0x01 where it is configured with 0x03: the mismatch dialog of the detailed download,
// answered OK, resets the adapter (its dialog runs until the drive is back); the enables it runs with are its own
// state, which no download sets, so no download is offered for them; the adapter runs 0x03 afterwards and nothing
// was written.
TEST_F(ActiveEnablesRuns, TheResetOfferedBeforeTheDetailedDownloadActivatesTheConfiguredEnables) {
  ASSERT_EQ(network().ScriptEnables(AdapterPath(), devicesim::DatalinkEnables{0x03, 0x01}, devicesim::Notify::No),
            devicesim::Status::Ok);
  DriveDialogs([](kpl::test::Session& session, UINT) { session.answer(IDOK); });
  RunBuilt(FALSE, kModeDownload);

  EXPECT_EQ(shown_, (std::vector<UINT>{kEnablesRunMismatchTemplate, kAdapterResetTemplate}));
  EXPECT_LE(resetTicks_, 1000);
  const devicesim::DatalinkEnables enables = DriveEnables();
  EXPECT_EQ(enables.configured, 0x03);
  EXPECT_EQ(enables.active, 0x03);
  // One order reset the adapter; nothing was written otherwise.
  size_t orders = 0;
  for (const drivedb::test::CallRecord& call : control().Calls("SetGenericData"))
    orders += call.objectClass == "IQXDrivePeerCommunication01";
  EXPECT_EQ(orders, 1u);
  for (const char* write : {"DownloadHWND", "SetDataLinksList", "SetDataLinkEnables", "ClientControlledUpload"})
    EXPECT_TRUE(control().Calls(write).empty()) << write;
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

// A download of the adapter's port alone, where the drive's adapter is configured with and runs 0x01: the run of
// one port does not look at the I/O configuration beforehand, and the download writes the project's 0x03 into the
// adapter, which takes them over only at its reset. The same mismatch dialog as before a whole download follows
// the download; OK resets the adapter, which runs 0x03 afterwards; Cancel leaves it running 0x01 and the run
// still goes through. (Each answer in a run of its own: a download leaves the project's record of the drive's
// change values as the drive's, and the drive would then seem in sync.)
class AdapterPortDownloads : public ActiveEnablesRuns,
                             public ::testing::WithParamInterface<std::pair<UINT, uint8_t>> {};

TEST_P(AdapterPortDownloads, OfferTheResetThatActivatesTheEnablesTheyWrote) {
  const UINT mismatchAnswer = GetParam().first;
  const uint8_t activeAfter = GetParam().second;
  ASSERT_EQ(network().ScriptEnables(AdapterPath(), devicesim::DatalinkEnables{0x01, 0x01}, devicesim::Notify::No),
            devicesim::Status::Ok);
  DriveDialogs([mismatchAnswer](kpl::test::Session& session, UINT shownTemplate) {
    if (shownTemplate == kDownloadDetailTemplate) session.press(kCtrlDownloadPorts);
    else if (shownTemplate == kEnablesRunMismatchTemplate) session.answer(static_cast<int>(mismatchAnswer));
    else session.answer(IDOK);
  });
  RunBuilt(FALSE, kModeDownloadPort, 5);

  std::vector<UINT> expected{kDownloadDetailTemplate, kEnablesRunMismatchTemplate};
  if (mismatchAnswer == IDOK) expected.push_back(kAdapterResetTemplate);
  EXPECT_EQ(shown_, expected);
  EXPECT_LE(resetTicks_, 1000);
  EXPECT_EQ(control().Calls("DownloadHWND").size(), 1u);
  const devicesim::DatalinkEnables enables = DriveEnables();
  EXPECT_EQ(enables.configured, 0x03);
  EXPECT_EQ(enables.active, activeAfter);
  EXPECT_EQ(States().back(), kCorrelationCompleted);
}

INSTANTIATE_TEST_SUITE_P(ActiveEnablesRuns, AdapterPortDownloads,
                         ::testing::Values(std::pair<UINT, uint8_t>{IDOK, 0x03}, std::pair<UINT, uint8_t>{IDCANCEL, 0x01}));

}  // namespace
}  // namespace compare_test::comparison_active_enables_runs_tests
