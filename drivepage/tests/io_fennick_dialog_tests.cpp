// The embedded-controller drive's I/O differences dialog over data/embedded_controller.xml (static assembly 17
// active): the project an offline tree of the drive's identity, the drive online; the model's member counts of
// configuration 101 and its predefined member names scripted. Rows, names, checks, lists of the wrong length,
// the transfers and a running drive.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comparison/IOFennickConfigDiffDlg.h"
#include "common/CorrelationMessages.h"
#include "support/IoDialogBed.h"
#include "ScriptedListPeer.h"

namespace compare_test {
namespace {

using kpl::test::GridView;
using kpl::test::Session;

// Checks the embedded-controller differences dialog, whose datalinks are two lists of 21, moved as
// comma-terminated text rather than as single parameters. The fixture builds an offline project
// and an online drive, and scripts the model answers that decide how many rows are predefined,
// real or integer. Tests set lists on either side, run the dialog with a scripted session or call
// its automatic transfers, and then look at the grid, the list calls and the boxes. Input and
// output lists go by different numbers when written, when read and when member names are asked
// for.
constexpr char kIoFennickDialogControllerPath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 36 30";
constexpr LONG kHimPort = 1;

// Makes the interface creation callable and the state settable from outside, so that loading and
// the choice of instruction can be tested without a window.
class TestFennickDialog : public CIOFennickConfigDiffDlg {
 public:
  using CIOFennickConfigDiffDlg::CIOFennickConfigDiffDlg;
  using CIOConfigDifferencesDlg::CreateDriveDBInterfaces;
  void UsePeer(IQXDrivePeerCommunication01* peer) { m_pIQXDrivePeerCommunication01 = peer; }
  void SetState(BOOL online, BOOL down, BOOL up, BOOL linksDiffer, BOOL informationOnly, BOOL bit1) {
    m_bOnlineCorrelation = online;
    m_bDownloadAllowed = down;
    m_bUploadAllowed = up;
    m_bLinksDiffer = linksDiffer;
    m_bInformationOnly = informationOnly;
    m_bStatusBit1 = bit1;
  }
};

std::u16string ReadControllerNetwork() {
  std::ifstream file(std::string(DRIVEPAGE_TEST_DATA) + "/embedded_controller.xml", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return kpl::Utf16FromUtf8(text.str());
}

// 21 links as the server's list text: the given ones first, then zeros.
std::u16string FennickLinkText(std::vector<int> links) {
  // Pads a short list with zeros, and would cut a longer one. {1, 2} becomes "1,2," followed by
  // nineteen times "0,", and the last comma belongs to the format.
  links.resize(CIOFennickConfigDiffDlg::kLinksPerList, 0);
  std::string text;
  for (int link : links) text += std::to_string(link) + ",";
  return kpl::Utf16FromUtf8(text);
}

class FennickDialog : public IoDialogBed {
 protected:
  FennickDialog() { useDrive1_ = false; }
  void SetUp() override {
    IoDialogBed::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(ReadControllerNetwork(), &error)) << error;
    cacheSI_ = Create(60, 0, 2, 1);
    LONG him = 0;
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 0, 19, 0, 1, 1, cacheSI_, &him), S_OK);
    ASSERT_EQ(schemaManager_->AddAdapterPort(cacheSI_, kHimPort, him, nullptr), S_OK);
    onlineSI_ = OnlineDrive(kIoFennickDialogControllerPath);
    LONG onlineHim = 0;
    ASSERT_EQ(schemaManager_->GetPortSchemaInstance(onlineSI_, kHimPort, &onlineHim), S_OK);
    // The model has to hand out the port 1 instances of both trees, the online one under 2 and the
    // project's under 3.
    model_.Answer("GetModuleAttribute(2, 102, 1)", S_OK, {static_cast<int>(onlineHim)});
    model_.Answer("GetModuleAttribute(3, 102, 1)", S_OK, {static_cast<int>(him)});
    model_.Answer("GetModuleAttribute(3, 106, 0)", S_OK, {60});
    // Configuration 101: 8 predefined and 6 real inputs, 6 predefined and 9 real outputs.
    model_.Answer("GetModuleAttribute(3, 125, 0)", S_OK, {101});
    // The counts fix the row layout. Inputs are 8 predefined + 6 real, which leaves 7 of the 21
    // links as integers; outputs are 6 + 9, which leaves 6.
    model_.Answer("GetModuleAttribute(3, 118, 101)", S_OK, {8});
    model_.Answer("GetModuleAttribute(3, 119, 101)", S_OK, {6});
    model_.Answer("GetModuleAttribute(3, 121, 101)", S_OK, {6});
    model_.Answer("GetModuleAttribute(3, 122, 101)", S_OK, {9});
    // For member names 1 means inputs and 2 outputs, the reverse of the list numbers in SetLinks.
    for (int member = 0; member < 8; ++member)
      model_.Answer("GetPredefinedFennickTag(101, 1, " + std::to_string(member) + ")", S_OK, {},
                    u"InMember" + Number(member));
    for (int member = 0; member < 6; ++member)
      model_.Answer("GetPredefinedFennickTag(101, 2, " + std::to_string(member) + ")", S_OK, {},
                    u"OutMember" + Number(member));
    // Every test starts from a project with all 21 links of both lists unassigned.
    SetLinks(cacheSI_, {}, {});
  }

  std::unique_ptr<TestFennickDialog> MakeFennickDialog(const StdDialogFacts& facts = {}) {
    return std::make_unique<TestFennickDialog>(CWnd::FromHandle(page_), &model_, schemaManager_, facts.online,
                                               u"Line3 (EmbeddedController)",
                                               kpl::Utf16FromUtf8(kIoFennickDialogControllerPath).c_str(), static_cast<int>(cacheSI_),
                                               static_cast<int>(onlineSI_), static_cast<int>(kHimPort),
                                               facts.statusBit18, facts.statusBit1, nullptr);
  }
  void SetLinks(LONG si, const std::vector<int>& inputs, const std::vector<int>& outputs) {
    // Written as list 2, the inputs are read back as list 6; the outputs are written as list 1 and
    // read as list 5.
    ASSERT_EQ(peer_->SetSALinkList(si, 2, 21, CComBSTR(FennickLinkText(inputs).c_str())), S_OK);
    ASSERT_EQ(peer_->SetSALinkList(si, 1, 21, CComBSTR(FennickLinkText(outputs).c_str())), S_OK);
  }
  std::u16string Links(LONG si, LONG list) {
    LONG count = 0;
    CComBSTR text;
    EXPECT_EQ(peer_->GetSALinkList(si, list, &count, &text), S_OK);
    // A null BSTR has to be caught here, since building a string from a null pointer is undefined.
    return text.m_str != nullptr ? std::u16string(text.m_str) : std::u16string();
  }
};

TEST_F(FennickDialog, RowsFollowTheConfigurationsMemberCounts) {
  // The 5 is the twelfth input, index 11, and links start at row 2, so it lands in row 13.
  SetLinks(cacheSI_, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, {});
  auto dialog = MakeFennickDialog();
  RunNotingBoxes(*dialog, [&](Session& session) {
    const GridView grid = session.control(kCtrlIoLinkGrid).grid();
    EXPECT_EQ(grid.rows(), 22u);
    EXPECT_EQ(grid.cols(), 4u);
    // Each kind of row counts from 0 again. Input row 10 is UndefinedReal[00] and row 16 is
    // UndefinedInteger[00]; for outputs those kinds start at rows 8 and 17. No index goes above 8,
    // so the fixed leading "0" always gives two digits.
    for (ROWCOL row = 2; row <= 22; ++row) {
      SCOPED_TRACE(row);
      std::u16string input, output;
      if (row <= 9) input = u"InMember" + Number(static_cast<int>(row) - 2);
      else if (row <= 15) input = kpl::Utf16FromUtf8("UndefinedReal[0" + std::to_string(row - 10) + "]");
      else input = kpl::Utf16FromUtf8("UndefinedInteger[0" + std::to_string(row - 16) + "]");
      if (row <= 7) output = u"OutMember" + Number(static_cast<int>(row) - 2);
      else if (row <= 16) output = kpl::Utf16FromUtf8("UndefinedReal[0" + std::to_string(row - 8) + "]");
      else output = kpl::Utf16FromUtf8("UndefinedInteger[0" + std::to_string(row - 17) + "]");
      // Row 13 holds the project's link to parameter 5.
      EXPECT_EQ(grid.cell(row, 1).value, row == 13 ? u"Parameter5 - 5" : input);
      EXPECT_EQ(grid.cell(row, 3).value, output);
      // No output is linked on either side, so both columns show the same placeholder names.
      EXPECT_EQ(grid.cell(row, 4).value, output);
    }
    session.answer(IDCANCEL);
  });
}

TEST_F(FennickDialog, ALinkTwiceOnOneSideForbidsItsDirectionOnly) {
  struct Case {
    const char* name;
    std::vector<int> projectOutputs, driveOutputs;
    bool up, down;
  };
  // The outputs differ in every row, so a disabled button comes from the repeat and not from equal
  // links. In the last row parameter 20 is both an input and an output on each side; the two lists
  // are checked apart, so that is no repeat.
  const Case cases[] = {
      {"the drive's outputs twice", {1, 2, 3}, {7, 7, 3}, false, true},
      {"the project's outputs twice", {1, 1, 3}, {7, 8, 3}, true, false},
      {"unassigned links twice", {0, 0, 3}, {0, 0, 4}, true, true},
      {"one parameter among inputs and outputs", {20, 2, 3}, {20, 2, 4}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLinks(cacheSI_, {20}, c.projectOutputs);
    SetLinks(onlineSI_, {20}, c.driveOutputs);
    auto dialog = MakeFennickDialog();
    RunNotingBoxes(*dialog, [&](Session& session) {
      EXPECT_EQ(session.control(kCtrlIoUpload).enabled(), c.up);
      EXPECT_EQ(session.control(kCtrlIoDownload).enabled(), c.down);
      session.answer(IDCANCEL);
    });
    // The first dialog was cancelled and changed nothing, so the automatic upload meets the same
    // lists. When it succeeds it overwrites the project, which is why each case sets all the lists
    // anew.
    auto automatic = MakeFennickDialog();
    EXPECT_EQ(automatic->AutoUpload() != FALSE, c.up);
  }
}

TEST_F(FennickDialog, ListsOfAnyOtherLengthFailTheLoad) {
  struct Case {
    const char* name;
    std::u16string text;
    bool loads;
  };
  // Built from the valid text: adding "9," makes 22 links, and cutting the last two characters,
  // "0,", makes 20.
  const Case cases[] = {
      {"21 links", FennickLinkText({1, 2}), true},
      {"22 links", FennickLinkText({1, 2}) + u"9,", false},
      {"20 links", FennickLinkText({1, 2}).substr(0, FennickLinkText({1, 2}).size() - 2), false},
      {"empty", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedListPeer peer(peer_);
    // The script replaces the project's input list under its read number, 6.
    peer.Script(cacheSI_, 6, false, c.text);
    auto dialog = MakeFennickDialog();
    dialog->UsePeer(&peer);
    ASSERT_TRUE(dialog->CreateDriveDBInterfaces());
    EXPECT_EQ(dialog->UpdateLinksFromDBMgr() != FALSE, c.loads);
    // Second link, project side: the 2 of {1, 2}.
    if (c.loads) { EXPECT_EQ(dialog->InputLinks()[1][0], 2); }
  }
}

TEST_F(FennickDialog, ADownloadWritesBothListsEndingWithAComma) {
  SetLinks(cacheSI_, {20, 21, 22}, {10, 11, 12, 13});
  auto dialog = MakeFennickDialog();
  // SetLinks uses the same server call, so its records must go before the dialog's writes are
  // counted.
  control().ClearCalls();
  RunNotingBoxes(*dialog, [&](Session& session) {
    EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8179));
    session.press(kCtrlIoDownload);
    session.press(kCtrlIoClose);
  });
  EXPECT_TRUE(dialog->GetLinksChanged());
  const std::vector<drivedb::test::CallRecord> writes = control().Calls("SetSALinkList");
  // One write for each list, inputs before outputs. In a record, input 1 is the list number, 2 the
  // count and 3 the text.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].inputs.at(1), "2");
  EXPECT_EQ(writes[0].inputs.at(2), "21");
  EXPECT_EQ(kpl::Utf16FromUtf8(writes[0].inputs.at(3)), FennickLinkText({20, 21, 22}));
  EXPECT_EQ(writes[1].inputs.at(1), "1");
  EXPECT_EQ(kpl::Utf16FromUtf8(writes[1].inputs.at(3)), FennickLinkText({10, 11, 12, 13}));
  // The drive reads the project's 21 links back.
  EXPECT_EQ(Links(onlineSI_, 6), FennickLinkText({20, 21, 22}));
  EXPECT_EQ(Links(onlineSI_, 5), FennickLinkText({10, 11, 12, 13}));
}

TEST_F(FennickDialog, AFailedOutputListIsReportedAsPartlyWritten) {
  SetLinks(cacheSI_, {20, 21, 22}, {10, 11, 12, 13});
  // Matches only writes whose list number is 1, so the inputs get through and the outputs fail. It
  // is added after SetLinks, which has to write that list too.
  control().AddFault({.operation = "SetSALinkList", .argEquals = {{1, "1"}}, .hr = E_FAIL});
  auto dialog = MakeFennickDialog();
  RunNotingBoxes(*dialog, [&](Session& session) {
    session.press(kCtrlIoDownload);
    session.press(kCtrlIoClose);
  });
  EXPECT_FALSE(dialog->GetLinksChanged());
  EXPECT_TRUE(dialog->GetLinksPartiallyWritten());
  ASSERT_EQ(boxes_.size(), 1u);
  // A list is written whole or not at all, so the box names only the outputs, without a range of
  // links.
  EXPECT_EQ(boxes_[0].text, std::u16string(FormatCorrelationMessage(8975, LoadResourceText(8048)).GetString()));
}

TEST_F(FennickDialog, ARunningDriveOnlineGetsNothing) {
  SetLinks(cacheSI_, {20, 21, 22}, {10, 11});
  ASSERT_EQ(network().ScriptStatusWord(kIoFennickDialogControllerPath, 0x2), devicesim::Status::Ok);
  auto dialog = MakeFennickDialog({.online = TRUE, .statusBit1 = TRUE});
  RunNotingBoxes(*dialog, [&](Session& session) {
    EXPECT_FALSE(session.control(kCtrlIoUpload).enabled());
    EXPECT_FALSE(session.control(kCtrlIoDownload).enabled());
    EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8199));
    session.answer(IDCANCEL);
  });
  // Placed after the first dialog so that the empty list below speaks for the automatic download
  // alone.
  control().ClearCalls();
  auto automatic = MakeFennickDialog({.online = TRUE, .statusBit1 = TRUE});
  EXPECT_FALSE(automatic->AutoDownload());
  EXPECT_TRUE(control().Calls("SetSALinkList").empty());
}

// Information-only comes first (8177), then equal links (8180), then the directions with online
// and bit1. With both directions allowed and bit1 set the text is 8199 online and 8200 offline;
// without bit1 it is 8178 and 8179.
TEST_F(FennickDialog, TheInstructionFollowsTheLinksAndTheDirections) {
  struct Case {
    BOOL online, down, up, links, info, bit1;
    UINT text;
  };
  const Case cases[] = {
      {0, 1, 1, 1, 1, 0, 8177}, {0, 1, 1, 0, 0, 0, 8180}, {1, 0, 1, 1, 0, 0, 8028}, {1, 1, 1, 1, 0, 1, 8199},
      {1, 1, 1, 1, 0, 0, 8178}, {0, 0, 0, 1, 0, 0, 8029}, {0, 1, 0, 1, 0, 1, 8030}, {0, 1, 0, 1, 0, 0, 8031},
      {0, 1, 1, 1, 0, 1, 8200}, {0, 0, 1, 1, 0, 0, 8032}, {0, 1, 1, 1, 0, 0, 8179},
  };
  // One dialog serves all rows, because SetState overwrites each flag the table varies.
  auto dialog = MakeFennickDialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dialog->SetState(c.online, c.down, c.up, c.links, c.info, c.bit1);
    EXPECT_EQ(dialog->MessageTextId(), c.text);
  }
}

}  // namespace
}  // namespace compare_test
