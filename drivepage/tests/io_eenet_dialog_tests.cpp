// The embedded-EtherNet drive's I/O differences dialog over data/embedded_ethernet.xml: the project an offline
// tree of the drive's identity with its dual-port adapter, the drive online. The sixteen datalinks per
// direction, the virtual parameter object, the offline clearing of links that no longer fit, the names, the
// checks, the instruction and the transfers.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comparison/IOEEnetDriveConfigDiffDlg.h"
#include "common/CorrelationMessages.h"
#include "support/IoDialogBed.h"
#include "ScriptedListPeer.h"

namespace compare_test {
namespace {

using kpl::test::GridView;
using kpl::test::Session;

// Checks the embedded-EtherNet differences dialog against two device trees, an offline project and
// the online drive, each with an adapter that holds the datalinks as parameters. Tests set links
// on either side through the virtual parameter object, then run the dialog with a scripted session
// or call its load, check and transfer steps without a window. Results are read from the grid, the
// recorded server calls, the message boxes and the parameters themselves. For windowless loading
// the interfaces come first, then the port instances and the dual-port flag, and only then the
// links.
constexpr char kEEnetPath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 38 30";
// The adapter's datalink parameters (virtual): inputs 17-32 (list 51), outputs 1-16 (list 50).
constexpr LONG kIn1 = 17;
constexpr LONG kOut1 = 1;

// Opens up the dialog's protected steps and state so that tests can drive them without a window.
// The setters write the members directly and run none of the dialog's own logic.
class TestEEnetDialog : public CIOEEnetDriveConfigDiffDlg {
 public:
  using CIOEEnetDriveConfigDiffDlg::CIOEEnetDriveConfigDiffDlg;
  using CIOConfigDifferencesDlg::CreateDriveDBInterfaces;
  using CIOConfigDifferencesDlg::ReadCommPortInstances;
  void UsePeer(IQXDrivePeerCommunication01* peer) { m_pIQXDrivePeerCommunication01 = peer; }
  void SetDualPort(BOOL dual) { m_bIsDualPort = dual; }
  // Sets all seven inputs of the instruction text at once, so nothing is left over from an earlier
  // call.
  void SetState(BOOL online, BOOL down, BOOL up, BOOL linksDiffer, BOOL informationOnly, BOOL bit18, BOOL bit1) {
    m_bOnlineCorrelation = online;
    m_bDownloadAllowed = down;
    m_bUploadAllowed = up;
    m_bLinksDiffer = linksDiffer;
    m_bInformationOnly = informationOnly;
    m_bStatusBit18 = bit18;
    m_bStatusBit1 = bit1;
  }
};

// Binary mode keeps the bytes unchanged for the UTF-8 conversion. A file that cannot be opened
// gives an empty string here rather than an error.
std::u16string ReadEEnetNetwork() {
  std::ifstream file(std::string(DRIVEPAGE_TEST_DATA) + "/embedded_ethernet.xml", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return kpl::Utf16FromUtf8(text.str());
}

class EEnetDialog : public IoDialogBed {
 protected:
  // Set in the constructor so that it is already in place when IoDialogBed::SetUp runs.
  EEnetDialog() { useDrive1_ = false; }
  void SetUp() override {
    IoDialogBed::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(ReadEEnetNetwork(), &error)) << error;
    ASSERT_EQ(virtual_.CoCreateInstance(CLSID_QXDriveVirtualParameter), S_OK);
    cacheSI_ = Create(20, 1, 3, 1);
    // The adapter is created with the drive as its host, so the drive's instance must exist first.
    cacheAdapter_ = Create(160, 128, 1, 1, cacheSI_);
    onlineSI_ = OnlineDrive(kEEnetPath);
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(onlineSI_, kAdapterPort, &onlineAdapter_), S_OK);
    ASSERT_GT(onlineAdapter_, 0);
    ScriptModel(20);
    // Working tree and online tree both report configuration 128 at port 5, so by default the
    // adapters agree. The clearing test overrides the first answer with 129.
    model_.Answer("GetModuleAttribute(1, 107, 5)", S_OK, {128});
    model_.Answer("GetModuleAttribute(2, 107, 5)", S_OK, {128});
  }
  void TearDown() override {
    // The interface is let go before the base fixture takes down what it set up.
    virtual_.Release();
    IoDialogBed::TearDown();
  }

  std::unique_ptr<TestEEnetDialog> MakeEEnetDialog(const StdDialogFacts& facts = {}) {
    return std::make_unique<TestEEnetDialog>(CWnd::FromHandle(page_), &model_, schemaManager_, facts.online,
                                             u"Line3 (EmbeddedEthernet)", kpl::Utf16FromUtf8(kEEnetPath).c_str(),
                                             static_cast<int>(cacheSI_), static_cast<int>(onlineSI_),
                                             static_cast<int>(kAdapterPort), facts.statusBit18, facts.statusBit1,
                                             nullptr, facts.listedProductCode);
  }
  // A dialog ready to load, without a window, as OnInitDialog would leave it.
  std::unique_ptr<TestEEnetDialog> PreparedDialog(const StdDialogFacts& facts = {}) {
    auto dialog = MakeEEnetDialog(facts);
    EXPECT_TRUE(dialog->CreateDriveDBInterfaces());
    EXPECT_TRUE(dialog->ReadCommPortInstances());
    dialog->SetDualPort(TRUE);
    return dialog;
  }
  // The ASSERT returns only from this helper: the test is marked as failed but goes on.
  void SetProjectLink(LONG parameter, LONG value) {
    ASSERT_EQ(virtual_->SetParameterValue(cacheAdapter_, parameter, value), S_OK);
  }
  void SetDriveLink(LONG parameter, LONG value) {
    ASSERT_EQ(virtual_->SetParameterValue(onlineAdapter_, parameter, value), S_OK);
  }
  LONG ProjectLink(LONG parameter) {
    // Starts at -1 so that a failed read cannot pass for 0, the value of an unassigned link.
    LONG value = -1;
    EXPECT_EQ(virtual_->GetParameterValue(cacheAdapter_, parameter, 0, &value), S_OK);
    return value;
  }
  // Read from the drive itself.
  LONG DriveLink(LONG parameter) {
    LONG value = -1;
    EXPECT_EQ(virtual_->GetParameterValue(onlineAdapter_, parameter, 1, &value), S_OK);
    return value;
  }

  CComPtr<IQXDriveVirtualParameter> virtual_;
};

TEST_F(EEnetDialog, SixteenLinksPerDirectionReadThroughTheVirtualObject) {
  SetProjectLink(kIn1, 5);
  // Output 16 of 16, parameter 1 + 15 = 16. The links start at grid row 4, so it shows in row 4 +
  // 15 = 19, the last one.
  SetDriveLink(kOut1 + 15, 9);
  auto dialog = MakeEEnetDialog();
  // Drops the calls made by the setup, so that the counts below cover the dialog's reads alone.
  control().ClearCalls();
  RunNotingBoxes(*dialog, [&](Session& session) {
    const GridView grid = session.control(kCtrlIoLinkGrid).grid();
    // Rows 2 and 3 hold the fixed tags and rows 4 to 19 the sixteen links. Columns 1 and 2 are the
    // inputs of project and drive, columns 3 and 4 the outputs.
    EXPECT_EQ(grid.rows(), 19u);
    EXPECT_EQ(grid.cols(), 4u);
    EXPECT_EQ(grid.cell(0, 1).value, Text(8047));
    EXPECT_EQ(grid.cell(0, 3).value, Text(8048));
    EXPECT_EQ(grid.cell(2, 1).value, u"Drive1:Tag102");
    EXPECT_EQ(grid.cell(3, 4).value, u"Drive1:Tag101");
    // Without the listed-product naming a link is named from the drive, an unassigned one by its grid row.
    EXPECT_EQ(grid.cell(4, 1).value, u"Parameter5 - 5");
    EXPECT_EQ(grid.cell(4, 2).value, u"Undefined_4");
    EXPECT_EQ(grid.cell(19, 4).value, u"Parameter9 - 9");
    // Bold marks a difference: the drive has 9 here while the project's output 16 is unassigned.
    EXPECT_TRUE(grid.cell(19, 4).bold);
    EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8175));
    EXPECT_EQ(session.control(kCtrlIoMessageIcon).iconId(), 9026u);
    session.answer(IDCANCEL);
  });
  size_t virtualReads = 0, normalReads = 0;
  for (const drivedb::test::CallRecord& call : control().Calls("GetParameterValue"))
    (call.objectClass == "IQXDriveVirtualParameter" ? virtualReads : normalReads) += 1;
  // 2 sides x 2 directions x 16 links = 64, so loading and showing the dialog reads each link
  // once.
  EXPECT_EQ(virtualReads, 64u);
  EXPECT_EQ(normalReads, 0u);
}

TEST_F(EEnetDialog, ASinglePortAdapterIsReadThroughTheParameterObject) {
  // Both sides with the Ethernet adapter 0/9, whose datalink parameters 50-81 are ordinary parameters.
  cacheSI_ = Create(20, 1, 3, 1);
  cacheAdapter_ = Create(0, 9, 2, 2, cacheSI_);
  onlineSI_ = Create(20, 1, 3, 1);
  onlineAdapter_ = Create(0, 9, 2, 2, onlineSI_);
  // The dialog finds its adapters through these model answers. Without new ones it would still be
  // given the instances from SetUp.
  model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(onlineAdapter_)});
  model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(cacheAdapter_)});
  // The sixteen outputs take parameters 50-65, so input 1 is 50 + 16 = 66.
  ASSERT_EQ(parameters_->SetParameterValue(cacheAdapter_, 66, 5), S_OK);  // input datalink 1 (list 51)
  auto dialog = MakeEEnetDialog();
  ASSERT_TRUE(dialog->CreateDriveDBInterfaces());
  ASSERT_TRUE(dialog->ReadCommPortInstances());
  // PreparedDialog would set this flag to TRUE, which is why the steps are written out here.
  dialog->SetDualPort(FALSE);
  control().ClearCalls();
  ASSERT_TRUE(dialog->UpdateLinksFromDBMgr());
  // The project's value comes first in a pair, the drive's second.
  EXPECT_EQ(dialog->InputLinks()[0], (IoLinkPair{5, 0}));
  EXPECT_TRUE(dialog->LinksDiffer());
  for (const drivedb::test::CallRecord& call : control().Calls("GetParameterValue"))
    EXPECT_EQ(call.objectClass, "IQXDriveParameter");
  // Also keeps the loop above from passing on an empty call list.
  EXPECT_EQ(control().Calls("GetParameterValue").size(), 64u);
}

TEST_F(EEnetDialog, ListsOfAnyOtherLengthThanSixteenFailTheLoad) {
  struct Case {
    const char* name;
    std::u16string text;
    bool loads;
  };
  const Case cases[] = {
      {"sixteen", u"17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,", true},
      {"fifteen", u"17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,", false},
      {"seventeen", u"17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,1,", false},
      {"empty", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared ahead of the dialog, so it is destroyed after the dialog that holds a raw pointer
    // to it.
    ScriptedListPeer peer(peer_);
    peer.Script(cacheAdapter_, 51, true, c.text);
    auto dialog = MakeEEnetDialog();
    // The scripted peer is put in place before the interfaces are created and the links loaded.
    dialog->UsePeer(&peer);
    ASSERT_TRUE(dialog->CreateDriveDBInterfaces());
    ASSERT_TRUE(dialog->ReadCommPortInstances());
    dialog->SetDualPort(TRUE);
    EXPECT_EQ(dialog->UpdateLinksFromDBMgr() != FALSE, c.loads);
  }
}

struct ClearCase {
  const char* name;
  BOOL online;
  int workingConfig;  // the configuration code of the device at port 5 in the working tree (the drive's: 128)
  std::u16string warned;  // the ports the warning lists; empty: no warning
};

// A link value is port x 10000 + parameter: 30005 is parameter 5 of port 3, 50007 is parameter 7
// of port 5, and a plain 7 belongs to the drive itself. Port 5's link is cleared even when the
// configuration matches, because that parameter is not offered for links.
TEST_F(EEnetDialog, OfflineTheProjectsLinksThatNoLongerFitAreCleared) {
  const ClearCase cases[] = {
      {"no device at port 3; port 5's configuration differs", FALSE, 129, u"3,5"},
      {"no device at port 3; port 5's parameter not offered for links", FALSE, 128, u"3,5"},
      {"online nothing is cleared", TRUE, 129, u""},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttribute(1, 107, 5)", S_OK, {c.workingConfig});
    // All three links are written again for each case, since an offline case leaves the first two
    // at 0.
    SetProjectLink(kIn1, 30005);       // port 3, parameter 5
    SetProjectLink(kOut1 + 1, 50007);  // port 5, parameter 7
    SetProjectLink(kOut1 + 2, 7);      // the drive's own parameter 7: never checked
    boxes_.clear();
    auto dialog = MakeEEnetDialog({.online = c.online, .listedProductCode = TRUE});
    RunNotingBoxes(*dialog, [&](Session& session) {
      const GridView grid = session.control(kCtrlIoLinkGrid).grid();
      if (!c.online) {
        EXPECT_EQ(grid.cell(4, 1).value, u"Undefined_1");
        EXPECT_EQ(grid.cell(5, 3).value, u"Undefined_2");
      } else {
        // Kept online: port 3 holds no device whose parameter could name it.
        EXPECT_EQ(grid.cell(4, 1).value, u"");
        // Bold because the kept 30005 still differs from the drive's unassigned link, even though
        // no name can be shown.
        EXPECT_TRUE(grid.cell(4, 1).bold);
      }
      EXPECT_EQ(grid.cell(6, 3).value, u"Parameter7 - 7");
      session.answer(IDCANCEL);
    });
    // Read back from the parameters: the clearing is written into the project and is not just a
    // matter of display.
    EXPECT_EQ(ProjectLink(kIn1), c.online ? 30005 : 0);
    EXPECT_EQ(ProjectLink(kOut1 + 1), c.online ? 50007 : 0);
    EXPECT_EQ(ProjectLink(kOut1 + 2), 7);
    if (c.warned.empty()) {
      EXPECT_TRUE(boxes_.empty());
      continue;
    }
    // Both ports share a single warning, listed as "3,5".
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, std::u16string(FormatCorrelationMessage(169, CString(c.warned.c_str())).GetString()));
    EXPECT_EQ(boxes_[0].caption, Text(8252));
    EXPECT_NE(boxes_[0].style & MB_ICONWARNING, 0u);
  }
}

TEST_F(EEnetDialog, ListedProductsNameLinksByPortAndUnassignedOnesByPlace) {
  SetProjectLink(kIn1, 50007);      // the adapter's own parameter 7 at port 5
  SetProjectLink(kIn1 + 1, 8);      // the drive's parameter 8
  SetProjectLink(kIn1 + 2, 30000);  // parameter 0 of port 3
  auto dialog = PreparedDialog({.online = TRUE, .listedProductCode = TRUE});
  ASSERT_TRUE(dialog->UpdateLinksFromDBMgr());
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 0, 0).GetString()), u"P5_HostParameter7 - 50007");
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 0, 1).GetString()), u"Parameter8 - 8");
  // The two kinds of unnamed link count differently. Parameter 0 of a port takes the grid row,
  // index 2 + 4 = 6, while the unassigned link after it takes its place in the list, index 3 + 1 =
  // 4.
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 0, 2).GetString()), u"Undefined_6");
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(0, 0, 3).GetString()), u"Undefined_4");
  EXPECT_EQ(std::u16string(dialog->GetDatalinkName(1, 1, 0).GetString()), u"Undefined_1");
}

// A repeat blocks the direction that would copy it. With {7, 7} on the drive an upload would carry
// parameter 7 twice into the project, so only the download stays allowed. Zero means unassigned
// and may repeat.
TEST_F(EEnetDialog, AParameterCarriedTwiceOnOneSideForbidsThatDirection) {
  struct Case {
    const char* name;
    LONG project[2], drive[2];  // input datalinks 1 and 2
    bool down, up;
  };
  const Case cases[] = {
      {"all different", {5, 6}, {5, 7}, true, true},
      {"twice on the drive", {5, 6}, {7, 7}, true, false},
      {"twice in the project", {5, 5}, {5, 7}, false, true},
      {"unassigned twice", {0, 0}, {0, 0}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProjectLink(kIn1, c.project[0]);
    SetProjectLink(kIn1 + 1, c.project[1]);
    SetDriveLink(kIn1, c.drive[0]);
    SetDriveLink(kIn1 + 1, c.drive[1]);
    // A new dialog for each case, because a direction once refused stays refused in the same
    // object.
    auto dialog = PreparedDialog();
    ASSERT_TRUE(dialog->UpdateLinksFromDBMgr());
    ASSERT_TRUE(dialog->VerifyLinks());
    EXPECT_EQ(dialog->DownloadAllowed() != FALSE, c.down);
    EXPECT_EQ(dialog->UploadAllowed() != FALSE, c.up);
    // A reload does not give back a direction a repeat took away.
    ASSERT_TRUE(dialog->UpdateLinksFromDBMgr());
    SetDriveLink(kIn1 + 1, 0);
    SetProjectLink(kIn1 + 1, 0);
    ASSERT_TRUE(dialog->VerifyLinks());
    EXPECT_EQ(dialog->DownloadAllowed() != FALSE, c.down);
    EXPECT_EQ(dialog->UploadAllowed() != FALSE, c.up);
  }
}

// The checks have an order. Information-only wins even when links differ (8168), then equal links
// (8176), then a status bit, and last the directions. Online matters among the later ones: with
// only the upload allowed the text is 8141 online and 8144 offline.
TEST_F(EEnetDialog, TheInstructionFollowsTheLinksAndTheDirections) {
  struct Case {
    BOOL online, down, up, links, info, bit18, bit1;
    UINT text;
  };
  const Case cases[] = {
      {0, 1, 1, 1, 1, 0, 0, 8168}, {0, 1, 1, 0, 0, 0, 0, 8176}, {1, 1, 1, 1, 0, 1, 0, 8203},
      {0, 0, 1, 1, 0, 1, 0, 8204}, {0, 0, 0, 1, 0, 1, 0, 8033}, {1, 1, 1, 1, 0, 0, 1, 8201},
      {0, 0, 1, 1, 0, 0, 1, 8202}, {0, 0, 0, 1, 0, 0, 1, 8034}, {1, 0, 1, 1, 0, 0, 0, 8141},
      {1, 1, 0, 1, 0, 0, 0, 8174}, {0, 0, 0, 1, 0, 0, 0, 8142}, {0, 0, 1, 1, 0, 0, 0, 8144},
      {0, 1, 0, 1, 0, 0, 0, 8153}, {0, 1, 1, 1, 0, 0, 0, 8175},
  };
  auto dialog = MakeEEnetDialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dialog->SetState(c.online, c.down, c.up, c.links, c.info, c.bit18, c.bit1);
    EXPECT_EQ(dialog->MessageTextId(), c.text);
  }
}

TEST_F(EEnetDialog, TransfersWriteTheOtherSidesDatalinkParameters) {
  SetProjectLink(kIn1, 5);
  SetProjectLink(kOut1 + 3, 6);
  SetDriveLink(kIn1, 9);
  auto download = MakeEEnetDialog();
  RunNotingBoxes(*download, [&](Session& session) {
    // A transfer leaves the dialog open, so the handler must press Close itself to end the modal
    // loop.
    session.press(kCtrlIoDownload);
    EXPECT_TRUE(session.control(kCtrlIoClose).enabled());
    session.press(kCtrlIoClose);
  });
  EXPECT_TRUE(download->GetLinksChanged());
  EXPECT_EQ(DriveLink(kIn1), 5);
  EXPECT_EQ(DriveLink(kOut1 + 3), 6);

  // Without a window: the drive's links into the project.
  SetDriveLink(kIn1, 11);
  auto upload = MakeEEnetDialog();
  // Called on a dialog with no preparation at all: the automatic path sets up what it needs by
  // itself.
  EXPECT_TRUE(upload->AutoUpload());
  EXPECT_TRUE(upload->GetLinksChanged());
  EXPECT_EQ(ProjectLink(kIn1), 11);
}

TEST_F(EEnetDialog, AMoveThatFailsHalfWayIsReportedAndARunningDriveIsNotWritten) {
  SetProjectLink(kIn1, 5);
  SetProjectLink(kOut1, 6);
  // The fourth write of the download fails: three of the inputs are in the drive.
  control().AddFault({.operation = "SetParameterValue", .nth = 4, .hr = E_FAIL});
  auto dialog = MakeEEnetDialog();
  RunNotingBoxes(*dialog, [&](Session& session) {
    session.press(kCtrlIoDownload);
    session.press(kCtrlIoClose);
  });
  // A broken-off transfer does not count as a change; it is reported by the separate partial flag.
  // What was written stays in the drive, as input 1 shows.
  EXPECT_FALSE(dialog->GetLinksChanged());
  EXPECT_TRUE(dialog->GetLinksPartiallyWritten());
  EXPECT_EQ(DriveLink(kIn1), 5);
  EXPECT_EQ(DriveLink(kOut1), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  // The box names what was not written. Inputs go first, so after inputs 1, 2 and 3 the failing
  // fourth write leaves inputs 4-16 and all outputs 1-16.
  const CString lists = LoadResourceText(8047) + u" 4-16, " + LoadResourceText(8048) + u" 1-16";
  EXPECT_EQ(boxes_[0].text, std::u16string(FormatCorrelationMessage(8975, lists).GetString()));

  // With the fault gone, only the scripted status word can hold the download back. The project
  // still differs from the drive, so there would be something to write.
  control().ClearFaults();
  ASSERT_EQ(network().ScriptStatusWord(kEEnetPath, 0x2), devicesim::Status::Ok);
  control().ClearCalls();
  auto automatic = MakeEEnetDialog();
  EXPECT_FALSE(automatic->AutoDownload());
  // An empty call list shows that the refusal comes before the first write, not from a write that
  // failed.
  EXPECT_TRUE(control().Calls("SetParameterValue").empty());
  EXPECT_EQ(DriveLink(kOut1), 0);
}

}  // namespace
}  // namespace compare_test
