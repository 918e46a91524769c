// The page-driven comparison run to its end through the test drive page: the phases before the upload
// scripted (they leave Drive1 online and the project's drive as port 0), the last two built, over the drive
// database stand-in; the model's answers scripted, the differences question answered through the UI driver.
#include <algorithm>
#include <string>
#include <vector>

#include "support/CorrelationWorkerBed.h"
#include "worker/CorrelationPages.h"

namespace compare_test {
namespace {

class CorrelationWholeRun : public CorrelationWorkerTest {
 protected:
  void SetUp() override {
    CorrelationWorkerTest::SetUp();
    if (HasFatalFailure()) return;
    ShowWindow(drivePage_->Hwnd(), SW_SHOW);  // its question pages show as a user sees them
    CComBSTR path(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG existed = 0;
    ASSERT_EQ(schemaManager_->CreateSchemaInstance(3, path, &aux, 2, &online_, &existed, 0), S_OK);
    SysFreeString(aux);
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 20, 1, 0, 3, 1, 0, &project_), S_OK);
    script_.hooks["Process_LocateDrive"] = [this](ScriptedWorker& worker) {
      worker.m_nProjectHostSI = project_;
      worker.m_nOnlineHostSI = online_;
      CorrelationPortInfo& drive = worker.m_PortInfo[0];
      drive.m_nProjectSchemaInstance = projectDrive_;
      drive.m_nDriveSchemaInstance = online_;
      drive.m_nProjectFamilyCode = drive.m_nDriveFamilyCode = 20;
      worker.m_bPortUpload.fill(FALSE);
      worker.m_bPortUpload[0] = TRUE;  // its configuration-change value moved on
      return TRUE;
    };
    script_.hooks["UploadALL"] = [](ScriptedWorker& worker) { return worker.BuiltUploadALL(); };
    script_.hooks["Process_CorrectDiffs"] = [](ScriptedWorker& worker) { return worker.BuiltProcessCorrectDiffs(); };
  }

  // Runs the comparison; the differences question, when it shows, gets `button`. Answers the pages shown.
  int RunAnswering(int button) {
    const int before = script_.ended.load();
    drivePage_->StartWorkerCorrelation(CString());
    bool shown = false;
    EXPECT_TRUE(kpl::test::driver().pumpUntil(
        [&] {
          const kpl::test::WindowView page = kpl::test::driver().find(kTemplateDiffsFound);
          shown = page.exists() && IsWindowVisible(page.hwnd());
          return shown || script_.ended.load() > before;
        },
        20000));
    if (shown) kpl::test::driver().find(kTemplateDiffsFound).press(button);
    WaitForWorkers(before + 1);
    return shown ? 1 : 0;
  }

  LONG online_ = 0, project_ = 0, projectDrive_ = 0;
};

TEST_F(CorrelationWholeRun, InSyncTheRunFinishesWithoutAQuestionAndCommitsNothing) {
  projectDrive_ = online_;  // the same values on both sides
  model_.ClearCalls();
  EXPECT_EQ(RunAnswering(kCtrlDiffsUpload), 0);
  const std::string si = std::to_string(online_);
  EXPECT_EQ(EndingCalls(), (std::vector<std::string>{"DoCommand(2, 124, 0, 0)", "DoCommand(2, 141, " + si + ", 0)",
                                                     "DoCommand(1, 105, 0, 0)", "DoCommand(1, 147, 0, 0)",
                                                     "DoCommand(1, 108, 1, 0)", "DoCommand(3, 106, 0, 0)",
                                                     "SetAllowCompositeModuleCommit(1)"}));
  EXPECT_EQ(drivePage_->Container(), nullptr) << "WM_CORRELATION_FINISHED closes the container";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CorrelationWholeRun, ADifferingPortIsAskedUploadedAndCommitted) {
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 20, 1, 0, 3, 1, 0, &projectDrive_), S_OK);
  CComPtr<IQXDriveParameter> parameters;
  ASSERT_EQ(parameters.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
  ASSERT_EQ(parameters->SetParameterValue(projectDrive_, 1, 777), S_OK);
  model_.ClearCalls();
  EXPECT_EQ(RunAnswering(kCtrlDiffsUpload), 1);
  const std::vector<std::string> calls = EndingCalls();
  const std::vector<std::string> expected = {"DoCommand(3, 110, 2, 0)", "DoCommand(1, 105, 0, 0)",
                                             "DoCommand(1, 147, 0, 0)", "SetAllowCompositeModuleCommit(1)",
                                             "DoCommand(1, 108, 1, 1)", "DoCommand(3, 106, 0, 0)"};
  auto at = calls.begin();
  for (const std::string& call : expected) {
    at = std::find(at, calls.end(), call);
    EXPECT_NE(at, calls.end()) << call << " in order";
  }
  EXPECT_EQ(drivePage_->Container(), nullptr) << "WM_CORRELATION_FINISHED closes the container";
  EXPECT_EQ(drivePage_->archiveUpdates, 1) << "the changes applied are archived";
}

}  // namespace
}  // namespace compare_test
