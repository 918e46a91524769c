// The I/O configuration stage of the comparison thread's detailed upload chooses its dialog by the drive: the
// embedded controller's, the multi-drive module's, the embedded-EtherNet drive's or the standard drive's. Two
// of them share one template, so each run names the dialog by the class of the window's own object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comparison/CorrelationDifferencesDlg.h"
#include "comparison/IOEEnetDriveConfigDiffDlg.h"
#include "comparison/IOFennickConfigDiffDlg.h"
#include "comparison/IOMultiDriveConfigDiffDlg.h"
#include "comparison/IOStdDriveConfigDiffDlg.h"
#include "services/DriveModuleCodes.h"
#include "support/TransferRunBed.h"

namespace compare_test {
namespace {

// The kind of I/O differences dialog whose window `hwnd` is ("" for none of them).
std::string IoDialogKindOfWindow(HWND hwnd) {
  CWnd* window = CWnd::FromHandlePermanent(hwnd);
  if (dynamic_cast<CIOFennickConfigDiffDlg*>(window) != nullptr) return "embedded controller";
  if (dynamic_cast<CIOMultiDriveConfigDiffDlg*>(window) != nullptr) return "multi-drive";
  if (dynamic_cast<CIOEEnetDriveConfigDiffDlg*>(window) != nullptr) return "embedded EtherNet";
  if (dynamic_cast<CIOStdDriveConfigDiffDlg*>(window) != nullptr) return "standard";
  return "";
}

// The transfer runs, with the project made and the model answering as a drive of a case's kind whose
// comparison left the case's differences.
class IoStageRuns : public TransferRunsWithLinks {
 protected:
  template <typename Case>
  void AnswerAsDriveOfKind(const Case& c) {
    ASSERT_NO_FATAL_FAILURE(MakeProject(5));
    model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {c.embeddedControllerDrive ? 1 : 0});
    model_.Answer("GetModuleAttributeFlag(1, 130, 0, 0)", S_OK, {c.throughCommModule ? 1 : 0});
    model_.Answer("GetModuleAttribute(1, 129, 0)", S_OK, {c.listedProductCode ? 2192 : 0});
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {c.productType});
    script_.flags.clear();
    for (const std::string& flag : c.differences) script_.flags[flag] = TRUE;
  }
};

struct IoStageDialogCase {
  const char* name;
  bool embeddedControllerDrive;       // the drive's flag 116
  bool throughCommModule;    // flag 130
  bool listedProductCode;    // a product code whose links may point into other ports
  int productType;           // read only for a listed product code
  std::vector<std::string> differences;  // the difference flags the comparison left
  const char* dialog;        // the one dialog the stage shows
  int lastState;
};

TEST_F(IoStageRuns, TheIOStageShowsTheDialogOfTheDrivesKind) {
  const IoStageDialogCase cases[] = {
      {"embedded controller", true, false, false, 0, {"SAIOConfigDifferences", "DatalinkDifferences"},
       "embedded controller", drive_module::kCorrelationCompleted},
      // Drive1 has no node address mapping: after the dialog the multi-drive module's node check stops the run.
      {"multi-drive", false, true, false, 0, {"DatalinkDifferences"}, "multi-drive", drive_module::kCorrelationStopped},
      {"embedded EtherNet", false, false, true, 140, {"DatalinkDifferences", "ListedProductCode"}, "embedded EtherNet",
       drive_module::kCorrelationCompleted},
      {"listed standard drive", false, false, true, 20, {"EnableDifferences", "ListedProductCode"}, "standard",
       drive_module::kCorrelationCompleted},
      {"standard", false, false, false, 0, {"DatalinkDifferences"}, "standard", drive_module::kCorrelationCompleted},
  };
  for (const IoStageDialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(AnswerAsDriveOfKind(c));
    script_.real = {"UploadAllDetailed"};
    script_.networkPortDevice = TRUE;
    std::vector<std::string> kinds;
    duringDialog_ = [&](kpl::test::Session& session) { kinds.push_back(IoDialogKindOfWindow(session.info().hwnd)); };
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    control().ClearCalls();
    model_.ClearCalls();
    Run(script_, FALSE, kModeUploadAll);
    EXPECT_EQ(kinds, std::vector<std::string>{c.dialog});
    // Closed with OK and nothing moved: the run goes on with nothing changed by the dialog.
    EXPECT_EQ(script_.seen["StaticAssemblyChanged"], 0);
    EXPECT_EQ(script_.seen["HostConfigChanged"], 0);
    EXPECT_EQ(script_.seen["CommModuleConfigChanged"], 0);
    EXPECT_EQ(States().back(), c.lastState);
  }
}

// The whole upload of a drive online only informs: each kind's dialog shows without its transfer buttons and no
// port is uploaded. The multi-drive module's run goes on to its node addresses after the dialog (the product
// type read there; Drive1 has no node mapping, so the run stops at them), the others stop at the dialog (the
// embedded-EtherNet choice reads the product type itself).
TEST_F(IoStageRuns, TheWholeUploadOnlineOnlyInformsWithTheDialogOfTheDrivesKind) {
  const struct {
    const char* name;
    bool embeddedControllerDrive, throughCommModule, listedProductCode;
    int productType;
    std::vector<std::string> differences;
    const char* dialog;
    size_t productTypeReads;
  } cases[] = {
      {"embedded controller", true, false, false, 0, {"SAIOConfigDifferences"}, "embedded controller", 0},
      {"multi-drive", false, true, false, 0, {"DatalinkDifferences"}, "multi-drive", 1},
      {"embedded EtherNet", false, false, true, 140, {"DatalinkDifferences", "ListedProductCode"}, "embedded EtherNet",
       1},
      {"standard", false, false, false, 0, {"EnableDifferences"}, "standard", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(AnswerAsDriveOfKind(c));
    script_.real = {"UploadALL"};
    script_.ccv[5] = 0x1;
    std::vector<std::string> kinds;
    bool transfersShown = true;
    duringDialog_ = [&](kpl::test::Session& session) {
      if (session.info().templateId == kDifferencesTemplate) {
        session.press(kCtrlDifferencesUpload);
        return;
      }
      kinds.push_back(IoDialogKindOfWindow(session.info().hwnd));
      transfersShown = session.control(kCtrlIoUpload).visible() || session.control(kCtrlIoDownload).visible();
    };
    control().ClearCalls();
    model_.ClearCalls();
    Run(script_, TRUE, kModeCompare);
    EXPECT_EQ(kinds, std::vector<std::string>{c.dialog});
    EXPECT_FALSE(transfersShown);
    EXPECT_EQ(model_.CallsOf("GetModuleAttribute(1, 128, 0)").size(), c.productTypeReads);
    EXPECT_TRUE(control().Calls("ClientControlledUpload").empty());
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
  }
}

}  // namespace
}  // namespace compare_test
