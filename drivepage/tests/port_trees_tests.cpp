// The port trees of the detailed upload and download dialogs through the UI driver: one item per port with the
// image its differences give, the ticks of the check tree with its root and the transfer button, the compare
// button and report.
#include <gtest/gtest.h>

#include "kpl/test/faults.h"
#include "support/TransferDialogBed.h"

namespace {

using compare_test::PortItemSeen;
using compare_test::TransferDialogBed;

// Positions in the dialogs' image list.
enum Image : int {
  kImgRoot = 0, kImgBootMode = 1, kImgHost = 2, kImgHim = 3, kImgCommPort = 4, kImgDevice = 5, kImgMovedChecked = 6,
  kImgDriveDiffers = 7, kImgPortDiffers = 8, kImgCommDiffers = 9, kImgDriveUnknown = 10, kImgCommUnknown = 11,
  kImgPortUnknown = 12,
};

class PortTrees : public TransferDialogBed {};

TEST_F(PortTrees, EachTreeShowsTheModuleAndOneItemPerPortWithItsDeviceImage) {
  std::map<int, PortItemSeen> offline, online;
  auto dialog = Download();
  Run(*dialog, [&](kpl::test::Session& session) {
    offline = Items(session, kCtrlOfflineTree);
    online = Items(session, kCtrlOnlineTree);
    session.press(kCtrlCloseDetail);
  });
  ASSERT_EQ(offline.size(), 3u);
  EXPECT_EQ(offline[-1].text, u"Drive1");
  EXPECT_EQ(offline[-1].image, kImgRoot);
  // The drive has flags 2003 and 2020; the adapter none of the image flags and sits at the model's comm port.
  EXPECT_EQ(offline[0].image, kImgHost);
  EXPECT_EQ(offline[5].image, kImgCommPort);
  EXPECT_EQ(offline[5].text.substr(0, 2), u"5 ");
  ASSERT_EQ(online.size(), 3u);
  EXPECT_EQ(online[5].image, kImgCommPort);
  // The ticks are on the project's tree only.
  EXPECT_EQ(online[5].state, 0);
  EXPECT_EQ(offline[5].state, kStateUnchecked);
}

TEST_F(PortTrees, ADeviceThatNamesAnotherPortIsLeftOutAndTooFewImagesStopTheSetUp) {
  // The adapter answered at port 14 names port 5: it gets no item (and the set-up stops there).
  model_.Answer("GetModuleAttribute(3, 102, 14)", S_OK, {static_cast<int>(projectAdapter_)});
  std::map<int, PortItemSeen> offline;
  auto dialog = Download();
  Run(*dialog, [&](kpl::test::Session& session) {
    offline = Items(session, kCtrlOfflineTree);
    session.press(kCtrlCloseDetail);
  });
  EXPECT_EQ(offline.count(14), 0u);
  EXPECT_EQ(offline.count(5), 1u);

  // Five bitmaps that do not load leave 13 images: the set-up stops before any tree is filled.
  kpl::test::faults().failNext("LoadBitmapW", 5, E_FAIL);
  std::map<int, PortItemSeen> shortList;
  auto again = Download();
  Run(*again, [&](kpl::test::Session& session) {
    shortList = Items(session, kCtrlOfflineTree);
    session.press(kCtrlCloseDetail);
  });
  kpl::test::faults().clear();
  EXPECT_TRUE(shortList.empty());
}

struct ImageCase {
  const char* name;
  bool upload;
  int port;
  int bits;      // port difference bits of the record
  int ccv;       // CCV comparison bits
  bool commRecord;  // the comm module record names port 5
  int present;   // device-present flag
  int image;     // of the project's item
  int state;     // of the check tree's item
};

// UpdatePortImages at the dialog's start, as a table: images on the project's tree, states on the check tree.
TEST_F(PortTrees, ThePortImagesAndTicksFollowTheDifferences) {
  const ImageCase cases[] = {
      {"download revision", false, 5, kPortRevisionDiffers, 0, false, 1, kImgPortDiffers, kStateChecked},
      {"download drive revision", false, 0, kPortRevisionDiffers, 0, false, 1, kImgDriveDiffers, kStateChecked},
      {"download codes differ", false, 5, kPortCodesDiffer, 0, false, 1, kImgCommPort, kStateDisabledUnchecked},
      {"download ccv known", false, 5, 0, 0x1, false, 1, kImgPortDiffers, kStateChecked},
      {"download ccv unknown", false, 5, 0, 0x1 | 0x8, false, 1, kImgPortUnknown, kStateChecked},
      {"download comm ccv", false, 5, 0, 0x1, true, 1, kImgCommDiffers, kStateChecked},
      {"download comm unknown", false, 5, 0, 0x1 | 0x2, true, 1, kImgCommUnknown, kStateChecked},
      {"download drive unknown", false, 0, 0, 0x1 | 0x10, false, 1, kImgDriveUnknown, kStateChecked},
      {"download matching", false, 5, 0, 0, false, 1, kImgCommPort, kStateUnchecked},
      {"download not present", false, 5, 0, 0x1, false, 0, kImgPortDiffers, kStateUnchecked},
      {"upload revision", true, 5, kPortRevisionDiffers, 0, false, 1, kImgPortDiffers, kStateChecked},
      {"upload codes, ticked", true, 5, kPortCodesDiffer, 0, false, 1, kImgMovedChecked, kStateChecked},
      {"upload only in project", true, 5, kPortOnlyInProject, 0, false, 1, kImgDevice, kStateChecked},
      {"upload ccv", true, 5, 0, 0x1, false, 1, kImgPortDiffers, kStateChecked},
      {"upload matching", true, 5, 0, 0, false, 1, kImgCommPort, kStateUnchecked},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeProject(5);
    ports_[static_cast<size_t>(c.port)].m_nPortDifferences = c.bits;
    ports_[static_cast<size_t>(c.port)].m_nDevicePresent = c.present;
    ccv_[static_cast<size_t>(c.port)] = c.ccv;
    if (c.commRecord) {
      comm_.m_nDrivePort = 5;
      comm_.m_nDriveSchemaInstance = static_cast<int>(onlineAdapter_);
    }
    std::map<int, PortItemSeen> offline, checks;
    std::unique_ptr<CBaseDifferencesDlg> dialog;
    if (c.upload) dialog = Upload();
    else dialog = Download();
    Run(*dialog, [&](kpl::test::Session& session) {
      offline = Items(session, kCtrlOfflineTree);
      checks = Items(session, c.upload ? kCtrlOnlineTree : kCtrlOfflineTree);
      session.press(kCtrlCloseDetail);
    });
    EXPECT_EQ(offline[c.port].image, c.image);
    EXPECT_EQ(checks[c.port].state, c.state);
  }
}

// A single-port run leaves only its own pair: every other item of the check tree is disabled.
TEST_F(PortTrees, ASinglePortRunDisablesEveryOtherPort) {
  for (bool upload : {false, true}) {
    SCOPED_TRACE(upload);
    MakeProject(5);
    ccv_[5] = 0x1;
    std::unique_ptr<CBaseDifferencesDlg> dialog;
    if (upload) dialog = Upload();
    else dialog = Download();
    dialog->SelectPortPair(5, 5);
    std::map<int, PortItemSeen> checks;
    int before = -1;
    bool transferEnabled = true;
    Run(*dialog, [&](kpl::test::Session& session) {
      const int tree = upload ? kCtrlOnlineTree : kCtrlOfflineTree;
      before = Items(session, tree)[5].state;
      ClickState(session, tree, -1);  // the root unticks the pair's port and leaves the others disabled
      checks = Items(session, tree);
      transferEnabled = session.control(upload ? kCtrlUploadPorts : kCtrlDownloadPorts).enabled();
      session.press(kCtrlCloseDetail);
    });
    EXPECT_EQ(before, kStateChecked);
    EXPECT_EQ(checks[0].state, kStateDisabledUnchecked);
    EXPECT_EQ(checks[5].state, kStateUnchecked);
    EXPECT_FALSE(transferEnabled);
  }
}

TEST_F(PortTrees, TheRootFollowsThePortsAndTheButtonIsUsableExactlyWhenOneIsTicked) {
  ccv_[0] = 0x1;  // the drive differs: ticked; the adapter matches: unticked
  std::vector<std::pair<int, bool>> seen;  // root state, Download enabled
  auto dialog = Download();
  Run(*dialog, [&](kpl::test::Session& session) {
    auto note = [&] {
      seen.emplace_back(Items(session, kCtrlOfflineTree)[-1].state, session.control(kCtrlDownloadPorts).enabled());
    };
    note();
    ClickState(session, kCtrlOfflineTree, -1);  // partly -> all ticked
    note();
    ClickState(session, kCtrlOfflineTree, -1);  // all unticked
    note();
    ClickState(session, kCtrlOfflineTree, 5);
    note();
    session.press(kCtrlCloseDetail);
  });
  const std::vector<std::pair<int, bool>> expected = {
      {kStatePartlyChecked, true}, {kStateChecked, true}, {kStateUnchecked, false}, {kStatePartlyChecked, true}};
  EXPECT_EQ(seen, expected);
}

TEST_F(PortTrees, DisabledPortsKeepTheirStateWhenTheRootIsClicked) {
  ports_[5].m_nPortDifferences = kPortCodesDiffer;
  ccv_[0] = 0x1;
  std::vector<int> states;
  auto dialog = Download();
  Run(*dialog, [&](kpl::test::Session& session) {
    ClickState(session, kCtrlOfflineTree, -1);
    states.push_back(Items(session, kCtrlOfflineTree)[5].state);
    ClickState(session, kCtrlOfflineTree, 5);
    states.push_back(Items(session, kCtrlOfflineTree)[5].state);
    session.press(kCtrlCloseDetail);
  });
  EXPECT_EQ(states, (std::vector<int>{kStateDisabledUnchecked, kStateDisabledUnchecked}));
}

// Compare is offered for a port both trees hold whose devices agree; a report that finds nothing left clears
// the port's CCV bits and its image at once.
TEST_F(PortTrees, TheCompareReportOfAComparablePortClearsItsDifferences) {
  ccv_[5] = 0x1;
  control().QueueUiAnswer(drivedb::test::kUiCompareReport, {.value = 0});
  bool enabledBefore = true, enabledOnPort = false;
  int imageBefore = -1, imageAfter = -1;
  auto dialog = Download();
  Run(*dialog, [&](kpl::test::Session& session) {
    kpl::test::TreeView tree = kpl::test::TreeView::of(session.info().hwnd, kCtrlOfflineTree);
    tree.click(ItemOf(session, kCtrlOfflineTree, -1));
    enabledBefore = session.control(kCtrlComparePort).enabled();
    imageBefore = Items(session, kCtrlOfflineTree)[5].image;
    tree.click(ItemOf(session, kCtrlOfflineTree, 5));
    enabledOnPort = session.control(kCtrlComparePort).enabled();
    session.press(kCtrlComparePort);
    imageAfter = Items(session, kCtrlOfflineTree)[5].image;
    session.press(kCtrlCloseDetail);
  });
  EXPECT_FALSE(enabledBefore);
  EXPECT_TRUE(enabledOnPort);
  EXPECT_EQ(imageBefore, kImgPortDiffers);
  EXPECT_EQ(imageAfter, kImgCommPort);
  const auto reports = control().Calls("ShowCompareReport");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].inputs.at(0), std::to_string(projectAdapter_));
  EXPECT_EQ(reports[0].inputs.at(1), std::to_string(onlineAdapter_));
  EXPECT_EQ(reports[0].inputs.at(9), "135168");  // 0x21000
}

TEST_F(PortTrees, CompareStaysOffForAPortWhoseDevicesDiffer) {
  for (int bits : {kPortOnlyInProject, kPortOnlyInDrive, kPortCodesDiffer}) {
    SCOPED_TRACE(bits);
    MakeProject(5);
    ports_[5].m_nPortDifferences = bits;
    bool enabled = true;
    auto dialog = Download();
    Run(*dialog, [&](kpl::test::Session& session) {
      kpl::test::TreeView::of(session.info().hwnd, kCtrlOnlineTree).click(ItemOf(session, kCtrlOnlineTree, 5));
      enabled = session.control(kCtrlComparePort).enabled();
      session.press(kCtrlCloseDetail);
    });
    EXPECT_FALSE(enabled);
  }
}

}  // namespace
