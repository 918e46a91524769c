// Whole comparison runs of the drive with an embedded controller against the services plug-in's own model: the
// project's module of product type 125 and the drive of data/embedded_controller.xml (static assembly 17).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comparison/BaseDifferencesDlg.h"
#include "comparison/CorrelateMsgDlg.h"
#include "support/RealModelRunBed.h"

namespace compare_test::comparison_embedded_controller_runs_tests {
namespace {

using namespace drive_module;

// The static-assembly difference dialog (CStaticAssyDiffDlg).
constexpr UINT kEmbeddedRunAssemblyTemplate = 9028;
constexpr char kEmbeddedRunDrivePath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 36 30";

std::u16string EmbeddedRunNetworkText() {
  std::ifstream file(std::string(DRIVEPAGE_TEST_DATA) + "/embedded_controller.xml", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return kpl::Utf16FromUtf8(text.str());
}

// The project's drive with an embedded controller at static assembly 16 (configuration id 105).
class EmbeddedControllerRuns : public RealModelRuns {
 protected:
  EmbeddedControllerRuns() {
    drive_ = {.productType = 125, .productCode = 60, .name = u"Drive60", .address = u"192.168.1.60",
              .configId = 105, .define = false};
  }
  void SetUp() override {
    RealModelRuns::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(EmbeddedRunNetworkText(), &error)) << error;
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
  }
  void TearDown() override {
    peer_.Release();
    RealModelRuns::TearDown();
  }
  LONG WorkingNumber() {
    LONG number = -1;
    EXPECT_EQ(peer_->GetActiveSANumber(WorkingAttribute(kAttrDriveSchemaInstance, 0), &number), S_OK);
    return number;
  }
  int DriveNumber() {
    devicesim::StaticAssembly assembly;
    EXPECT_EQ(network().ReadStaticAssembly(kEmbeddedRunDrivePath, assembly), devicesim::Status::Ok);
    return assembly.active;
  }

  CComPtr<IQXDrivePeerCommunication01> peer_;
};

// The drive runs static assembly 17 where the project has 16: the difference dialog comes first, the detailed
// upload after it is closed without a transfer. Answered with the upload, the project takes 17; answered with
// the download, the drive takes 16. The drive's other values are the project's, so nothing else differs.
TEST_F(EmbeddedControllerRuns, TheStaticAssemblyDifferenceIsSettledInTheDirectionChosen) {
  const struct {
    const char* name;
    int answer;
    LONG project;  // the working tree's number afterwards
    int drive;     // the drive's
  } cases[] = {{"download", kStaticAssyDownload, 16, 16}, {"upload", kStaticAssyUpload, 17, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(network().Modify(kEmbeddedRunDrivePath, [](devicesim::Device& drive) { drive.staticAssembly.active = 17; }),
              devicesim::Status::Ok);
    ASSERT_EQ(WorkingNumber(), 16);
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    duringDialog_ = [&](kpl::test::Session& session) {
      dialogAnswer_ = session.info().templateId == kEmbeddedRunAssemblyTemplate ? c.answer : IDOK;
    };
    RunBuilt(FALSE, kModeUploadAll);

    EXPECT_EQ(Templates(), (std::vector<UINT>{kEmbeddedRunAssemblyTemplate, kUploadDetailTemplate}));
    EXPECT_EQ(WorkingNumber(), c.project);
    EXPECT_EQ(DriveNumber(), c.drive);
    const std::vector<std::string> commands = Commands();
    // The cache's host is marked changed before it becomes the working tree.
    EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 119, 1, 0)"), 1u);
    EXPECT_EQ(CountOfCallsStartingWith(commands, "DoCommand(3, 106,"), 1u);
    EXPECT_EQ(States().back(), kCorrelationCompleted);
  }
}

}  // namespace
}  // namespace compare_test::comparison_embedded_controller_runs_tests
