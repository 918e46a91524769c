// The differences dialog that ends a comparison run with differences: its message and Download by the drive's
// state, its three answers with and without the detail box, and the thread going on by the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "PVComponents/TextUtilities.h"
#include "comparison/CorrelationDifferencesDlg.h"
#include "kpl/kpltest.h"
#include "kpl/test/driver.h"
#include "support/ComparisonThreadBed.h"

namespace {

// Opens the differences dialog in two ways: directly, with a scripted session answering it, and
// from inside a comparison run on the ComparisonThread bed. A handler has to be installed before
// DoModal, because it answers while that call is still blocking; the result, choice and detail
// flag are read from the dialog object afterwards. The fixture attaches the resource bundle the
// dialog and its texts come from, and clears the driver on both sides of a test so that no handler
// carries over.
class DifferencesDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("drivepage_testsENU.dll")));
    kpl::test::driver().clear();
  }
  void TearDown() override {
    kpl::test::driver().clear();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
  }
};

struct StateCase {
  BOOL bit18, bit1;
  UINT message;
  bool downloadEnabled;
};

// The first flag outranks the second: with both set the message is still 8197, and 8198 appears
// only when bit1 stands alone. Download is offered only in the row where both are clear.
TEST_F(DifferencesDialog, TheDrivesStateChoosesTheMessageAndWhetherDownloadIsOffered) {
  const StateCase cases[] = {{TRUE, FALSE, 8197, false}, {TRUE, TRUE, 8197, false}, {FALSE, TRUE, 8198, false},
                             {FALSE, FALSE, 8099, true}};
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.message);
    std::u16string shown;
    // Starts as the opposite of the expected value, so a handler that never ran fails the check
    // below.
    bool downloadEnabled = !c.downloadEnabled;
    kpl::test::driver().install([&](kpl::test::Session& session) {
      EXPECT_EQ(session.info().templateId, kDifferencesTemplate);
      shown = session.control(kCtrlDifferencesMessage).text();
      downloadEnabled = session.control(kCtrlDifferencesDownload).enabled();
      session.press(kCtrlDifferencesDownload);  // refused while disabled
      // An accepted press has already ended the session with IDOK. A refused one leaves the dialog
      // open, and without the Escape DoModal would not return.
      if (!session.ended()) session.escape();
    });
    CCorrelationDifferencesDlg dialog(nullptr, c.bit18, c.bit1);
    const INT_PTR result = dialog.DoModal();
    EXPECT_EQ(shown, std::u16string(LoadResourceText(c.message).GetString()));
    EXPECT_EQ(downloadEnabled, c.downloadEnabled);
    EXPECT_EQ(result, c.downloadEnabled ? IDOK : IDCANCEL);
    EXPECT_EQ(dialog.GetChoice(), c.downloadEnabled ? kChoiceDownload : kChoiceCancel);
  }
}

struct AnswerCase {
  int button;  // 0: Escape
  bool ticked;
  INT_PTR result;
  int choice;
  BOOL detailed;
};

// The Cancel button and Escape both leave kChoiceCancel but differ in the modal result, IDOK
// against IDCANCEL, so a caller has to read GetChoice to recognise a cancel. Both cancel rows tick
// the box and still expect FALSE.
TEST_F(DifferencesDialog, EachButtonGivesItsAnswerAndCancelIgnoresTheDetailBox) {
  const AnswerCase cases[] = {
      {kCtrlDifferencesUpload, false, IDOK, kChoiceUpload, FALSE},
      {kCtrlDifferencesUpload, true, IDOK, kChoiceUpload, TRUE},
      {kCtrlDifferencesDownload, true, IDOK, kChoiceDownload, TRUE},
      {kCtrlDifferencesCancel, true, IDOK, kChoiceCancel, FALSE},
      {0, true, IDCANCEL, kChoiceCancel, FALSE},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << c.ticked);
    kpl::test::driver().install([&](kpl::test::Session& session) {
      // The tick has to come first, since the button ends the dialog.
      if (c.ticked) session.control(kCtrlDifferencesDetailed).click();
      if (c.button != 0) session.press(c.button);
      else session.escape();
    });
    CCorrelationDifferencesDlg dialog(nullptr, FALSE, FALSE);
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.GetChoice(), c.choice);
    EXPECT_EQ(dialog.GetDetailed(), c.detailed);
  }
}

using compare_test::ComparisonThread;
using compare_test::RunScript;

struct ThreadCase {
  int button;
  bool detailed;
  const char* phase;  // the phase the answer leads to ("" none)
  int lastState;
};

// A comparison run (mode 2) with differences asks through the dialog and goes on by its answer: the detailed
// answers open the port-by-port transfers, a plain upload or download transfers every differing port, and
// cancel ends the run as cancelled.
TEST_F(ComparisonThread, TheDifferencesDialogsAnswerDecidesHowTheRunGoesOn) {
  const ThreadCase cases[] = {
      {kCtrlDifferencesUpload, true, "UploadAllDetailed", drive_module::kCorrelationCompleted},
      {kCtrlDifferencesDownload, true, "DownloadALLDetailed", drive_module::kCorrelationCompleted},
      {kCtrlDifferencesUpload, false, "UploadALL", drive_module::kCorrelationCompleted},
      {kCtrlDifferencesDownload, false, "DownloadALL", drive_module::kCorrelationCompleted},
      {kCtrlDifferencesCancel, false, "", drive_module::kCorrelationStopped},
  };
  for (const ThreadCase& c : cases) {
    SCOPED_TRACE(c.button);
    model_.ClearCalls();
    {
      // The inner scope releases the lock before Run starts, so it is not held while the run shows
      // its dialogs.
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    duringDialog_ = [&](kpl::test::Session& session) {
      // The hook sees whatever dialog the run opens; pressing these buttons makes sense only on
      // the differences template.
      if (session.info().templateId != kDifferencesTemplate) return;
      if (c.detailed) session.control(kCtrlDifferencesDetailed).click();
      session.press(c.button);
    };
    RunScript script;
    script.flags["PortsChanged"] = TRUE;
    Run(script, TRUE, kModeCompare);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].templateId, kDifferencesTemplate);
    // Every phase is checked in each case, so a wrong extra transfer fails too. For "UploadALL"
    // the expected counts are 0, 0, 1, 0; the empty phase of the cancel row matches none and
    // expects four zeros.
    for (const char* phase : {"UploadAllDetailed", "DownloadALLDetailed", "UploadALL", "DownloadALL"})
      EXPECT_EQ(std::count(script.phases.begin(), script.phases.end(), phase), std::string(c.phase) == phase ? 1 : 0);
    EXPECT_EQ(States().back(), c.lastState);
  }
}

}  // namespace
