// The bed of a family dialog's tests: the director's host module and properties session, a recording drive model
// as the drive's extension, and the drive database stand-in holding the test's own small drives, with its schema
// manager and peer objects. The plug-in's English texts are the executable's.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "director_fixture.h"
#include "drivedb/DriveDbTesting.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"

namespace quenmoor_test {

class StandInDialogTest : public moddef_test::DirectorTest {
 protected:
  static constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

  // The director's set-up, then the stand-in installed and registered under the test's root with `data` as its
  // drives, the plug-in's trace, the grid kit and the stand-in's two objects.
  void SetUpStandIn(const std::string& data) {
    App();
    ASSERT_NO_FATAL_FAILURE(DirectorTest::SetUp());
    appName_.emplace();
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("QuenmoorENU.dll")));
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(kpl::test::callLibraryExport(kServerPath, "DllRegisterServer"), S_OK);
    control_.emplace();
    ASSERT_TRUE(*control_);
    (*control_)->Reset();
    std::string error;
    ASSERT_TRUE((*control_)->LoadData(data, &error)) << error;
    trace_.emplace(root_.path());
    GXInit();
    drive_->extension = &model_;
    drive_->extensionAggregated = false;
    ASSERT_EQ(schema_.CoCreateInstance(CLSID_QXDriveSchemaManager), S_OK);
    ASSERT_EQ(peer_.CoCreateInstance(CLSID_QXDrivePeerCommunication01), S_OK);
  }
  // The bed taken down once the dialog is gone: every server object must have been released.
  void TearDownStandIn() {
    schema_.Release();
    peer_.Release();
    if (control_ && *control_) { EXPECT_EQ((*control_)->LiveObjects(), 0) << "server objects left unreleased"; }
    control_.reset();
    trace_.reset();
    appName_.reset();
    DirectorTest::TearDown();
  }

  // Answers every message box with `answer` and writes down its text.
  void AnswerBoxes(int answer) {
    kpl::test::driver().install([this, answer](kpl::test::Session& box) {
      boxes_.push_back(box.dump());
      box.answer(answer);
    });
  }
  bool BoxSaid(std::u16string_view text) const {
    for (const std::u16string& box : boxes_)
      if (box.find(text) != std::u16string::npos) return true;
    return false;
  }
  drivedb::test::Control& Server() { return **control_; }
  bool Traced(std::u16string_view text) const { return trace_->Has(text); }

  AFX_MAINTAIN_STATE2 moduleState_{AfxGetStaticModuleState()};
  std::optional<drivedb::test::ControlHandle> control_;
  std::optional<PluginTrace> trace_;
  host::panels::testing::RecordingDriveModule model_;
  CComPtr<IQXDriveSchemaManager> schema_;
  CComPtr<IQXDrivePeerCommunication01> peer_;
  LONG host_ = 0;
  std::vector<std::u16string> boxes_;
  std::optional<ScopedAppName> appName_;
};

}  // namespace quenmoor_test
