// The standard drive's I/O configuration differences dialog, shown through the UI driver and read through its
// grid: the layout, the names and colours, the buttons and what they write into the project or the drive
// (devicesim), a move that fails half way, and the runs without a window.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "TraceFolder.h"
#include "common/CorrelationMessages.h"
#include "support/IoDialogBed.h"

namespace compare_test {
namespace {

using kpl::test::CellView;
using kpl::test::GridView;
using kpl::test::Session;

// Drive1's datalink parameters: outputs A1..D2 are 300-307 (lists 10-13), inputs A1..D2 are 310-317 (lists
// 20-23).
constexpr LONG kOutA1 = 300;
// 311 is the second word of input list 20, so a value of 8 set here appears as the second number
// of the write "20:0,8,".
constexpr LONG kInA2 = 311;
// HighlightDifferences gives this colour to a pair of equal cells and kWindowText to a pair that
// differs.
constexpr COLORREF kGrayText = 0xED000011;
constexpr COLORREF kWindowText = 0xF6000008;

// Adds nothing to the bed. It only gives these tests a suite name of their own, while the project,
// the drive, the dialog factory and the recorded message boxes come from IoDialogBed.
class StdDriveDialog : public IoDialogBed {};

// Three links are set so that each lands in a different cell: the project's output A1, the drive's
// output A1 and the drive's input A2. What is left unset must show its placeholder name or an
// unchecked box.
TEST_F(StdDriveDialog, TheGridShowsBothSidesUnderJoinedTitlesWithARuleAfterEachGroup) {
  SetProject(kOutA1, 5);
  SetDrive(kOutA1, 6);
  SetDrive(kInA2, 7);
  auto dialog = MakeDialog();
  // The checks run in a callback inside Run, so a dialog that never called it would pass them
  // silently. The flag is tested after Run to rule that out.
  bool seen = false;
  EXPECT_EQ(Run(*dialog, [&](Session& session) {
              seen = true;
              const GridView grid = session.control(kCtrlIoLinkGrid).grid();
              ASSERT_TRUE(grid.exists());
              // Row and column 0 are not counted. Row 1 holds the side titles, rows 2 and 3 the
              // connection's tags and rows 4 to 11 the eight link words.
              EXPECT_EQ(grid.rows(), 11u);
              EXPECT_EQ(grid.cols(), 6u);
              EXPECT_TRUE(grid.cell(4, 0).hidden);
              // Group titles joined over their two columns; the project's column left of the drive's.
              const struct {
                // The first of the group's two columns. The project's side is at col and the
                // drive's at col + 1, so the group at 3 covers columns 3 and 4.
                ROWCOL col;
                UINT title;
              } groups[] = {{1, 8046}, {3, 8047}, {5, 8048}};
              for (const auto& group : groups) {
                SCOPED_TRACE(group.col);
                const CellView title = grid.cell(0, group.col);
                EXPECT_EQ(title.value, Text(group.title));
                EXPECT_TRUE(title.covered);
                // The range reads top, left, bottom, right: for the group at column 5 it is {0, 5,
                // 0, 6}.
                EXPECT_EQ(title.coveredRange, (std::array<ROWCOL, 4>{0, group.col, 0, group.col + 1}));
                EXPECT_EQ(grid.cell(1, group.col).value, Text(8166));
                EXPECT_EQ(grid.cell(1, group.col + 1).value, Text(8167));
              }
              // A one-pixel black rule on the right of each group's last column, on every row; none inside.
              CGXGridWnd& wnd = dialog->Grid();
              for (ROWCOL row = 0; row <= 11; ++row) {
                for (ROWCOL col = 1; col <= 6; ++col) {
                  CGXStyle style;
                  ASSERT_TRUE(wnd.GetStyleRowCol(row, col, style));
                  // Groups start at the odd columns 1, 3 and 5, so the even columns 2, 4 and 6 are
                  // the last of their group and carry the rule.
                  const bool rule = col % 2 == 0;
                  EXPECT_EQ(style.GetIncludeBorders(gxBorderRight) != FALSE, rule) << row << "," << col;
                  if (rule) {
                    EXPECT_EQ(style.GetBorders(gxBorderRight).GetWidth(), 1u);
                    EXPECT_EQ(style.GetBorders(gxBorderRight).GetColor(), 0u);
                  }
                }
              }
              // Enables: joined over the datalink's two rows, check boxes labelled with the datalink.
              for (int k = 0; k < 4; ++k) {
                for (ROWCOL col : {1u, 2u}) {
                  // Each datalink takes two rows, one per word: k = 0 starts at row 4 and k = 3 at
                  // row 10, which covers rows 10 and 11.
                  const ROWCOL row = static_cast<ROWCOL>(4 + 2 * k);
                  const CellView enable = grid.cell(row, col);
                  EXPECT_EQ(enable.coveredRange, (std::array<ROWCOL, 4>{row, col, row + 1, col}));
                  EXPECT_EQ(enable.control, GX_IDS_CTRL_CHECKBOX);
                  // The labels have consecutive ids, so the third datalink (k = 2) takes text
                  // 8053.
                  EXPECT_EQ(enable.choiceList, Text(8051 + static_cast<UINT>(k)));
                  // No enables are set here, so the bed must start with datalink A enabled on both
                  // sides and the other three off. Other tests in this suite rely on the same
                  // start.
                  EXPECT_EQ(enable.value, k == 0 ? u"1" : u"0");
                }
              }
              // The connection's predefined tags, then the link words by name.
              EXPECT_EQ(grid.cell(2, 3).value, u"Drive1:Tag102");
              EXPECT_EQ(grid.cell(3, 4).value, u"Drive1:Tag103");
              EXPECT_EQ(grid.cell(2, 6).value, u"Drive1:Tag100");
              EXPECT_EQ(grid.cell(3, 5).value, u"Drive1:Tag101");
              const char16_t* undefined[] = {u"Undefined_A1", u"Undefined_A2", u"Undefined_B1", u"Undefined_B2",
                                             u"Undefined_C1", u"Undefined_C2", u"Undefined_D1", u"Undefined_D2"};
              // The project's inputs were never set, so each of the eight words shows its
              // Undefined name. Row 4 maps to index 0 and row 11 to index 7.
              for (ROWCOL row = 4; row <= 11; ++row) EXPECT_EQ(grid.cell(row, 3).value, undefined[row - 4]);
              // A link sits at row 4 plus its word index. Input A2 has index 1, which gives row 5,
              // and the drive's side of the inputs is column 4.
              EXPECT_EQ(grid.cell(5, 4).value, u"Parameter7 - 7");
              EXPECT_EQ(grid.cell(4, 5).value, u"Parameter5 - 5");
              EXPECT_EQ(grid.cell(4, 6).value, u"Parameter6 - 6");
              EXPECT_TRUE(grid.cell(4, 5).readOnly);
              // Run returns only after the dialog has ended, and this answer becomes its result.
              session.answer(IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_TRUE(seen);
}

// Texts are put straight into output row 6 and HighlightDifferences is called by hand, so the
// colouring is tested apart from how links are read and named.
TEST_F(StdDriveDialog, DifferencesAreColouredWhenEitherCellDiffers) {
  auto dialog = MakeDialog();
  Run(*dialog, [&](Session& session) {
    struct Case {
      const char16_t* project;
      const char16_t* drive;
      // Coloured means that the cell's own style sets a text colour. The weight and the colour
      // value are compared only in that case.
      bool coloured, bold;
    };
    const Case cases[] = {
        {u"P - 5", u"P - 5", true, false},  // equal: grey, normal weight
        {u"P - 5", u"P - 6", true, true},   // different: bold, window text
        {u"P - 5", u"", true, true},        // the drive's cell empty
        {u"", u"P - 6", true, true},        // the project's cell empty, the drive's set
        {u"", u"", false, false},           // both empty: left plain
    };
    CGXGridWnd& wnd = dialog->Grid();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kpl::Utf8FromUtf16(c.project)) + " / " + kpl::Utf8FromUtf16(c.drive));
      // The cells are read-only, so the grid would refuse the new values while the lock is on.
      wnd.GetParam()->SetLockReadOnly(FALSE);
      // The cases reuse one pair of cells. The last case expects no colour directly after a case
      // that was coloured, so nothing may carry over between them.
      wnd.ClearCells(CGXRange(6, 5, 6, 6));
      wnd.SetValueRange(CGXRange(6, 5), c.project);
      wnd.SetValueRange(CGXRange(6, 6), c.drive);
      // The lock goes back on before the highlighting, which therefore has to change styles in a
      // locked grid. The check after the loop makes sure that it leaves the lock on.
      wnd.GetParam()->SetLockReadOnly(TRUE);
      dialog->HighlightDifferences();
      const GridView grid = session.control(kCtrlIoLinkGrid).grid();
      for (ROWCOL col : {5u, 6u}) {
        CGXStyle own;
        // Reads the style stored for this cell alone, without what it inherits from row, column or
        // table. Otherwise an inherited text colour could look like one set by the highlighting.
        wnd.GetStyleRowCol(6, col, own, gxCopy, -1);
        EXPECT_EQ(own.GetIncludeTextColor() != FALSE, c.coloured);
        if (!c.coloured) continue;
        EXPECT_EQ(grid.cell(6, col).bold, c.bold);
        EXPECT_EQ(grid.cell(6, col).textColor, c.bold ? kWindowText : kGrayText);
      }
    }
    EXPECT_TRUE(wnd.GetParam()->IsLockReadOnly());
    session.answer(IDCANCEL);
  });
}

// One state of the controller, the drive and the project's link, with the buttons it must leave
// enabled. Fields left out of facts keep their defaults, which describe an offline controller and
// a drive that accepts downloads.
struct ButtonCase {
  const char* name;
  StdDialogFacts facts;
  LONG projectOutA1;  // 10 is not offered for datalinks: an invalid link while datalink A is enabled
  bool uploadEnabled, downloadEnabled;
};

// A direction is judged by its source and its target. An online controller stops the upload, a
// running or blocked drive stops the download, and an invalid link stops only the direction that
// would copy it: with 10 in the project, the upload that replaces it stays offered.
TEST_F(StdDriveDialog, TheDirectionsOfferedFollowTheStateAndTheLinks) {
  // The drive's link is valid and differs from the project's in each case, so neither an invalid
  // source nor a lack of differences can be what disables the upload.
  SetDrive(kOutA1, 6);
  const ButtonCase cases[] = {
      {"offline, both valid", {}, 5, true, true},
      {"controller online", {.online = TRUE}, 5, false, true},
      {"drive running (status bit 0x2)", {.statusBit1 = TRUE}, 5, true, false},
      {"NVS blocked (flag 2023)", {.statusBit18 = TRUE}, 5, true, false},
      {"the project's link invalid", {}, 10, true, false},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetProject(kOutA1, c.projectOutA1);
    auto dialog = MakeDialog(c.facts);
    Run(*dialog, [&](Session& session) {
      EXPECT_EQ(session.control(kCtrlIoUpload).enabled(), c.uploadEnabled);
      EXPECT_EQ(session.control(kCtrlIoDownload).enabled(), c.downloadEnabled);
      // Close stays disabled until a transfer has been made. Before that the dialog is left by
      // Cancel.
      EXPECT_FALSE(session.control(kCtrlIoClose).enabled());
      EXPECT_EQ(session.control(kCtrlIoModuleLocation).text(), u"Line3 (Drive1)");
      EXPECT_EQ(session.control(kCtrlIoDriveAddress).text(), u"TCP-1\\A\\192.168.1.20");
      EXPECT_TRUE(session.control(kCtrlIoHelp).enabled());
      session.answer(IDCANCEL);
    });
  }
}

// After an upload both sides are equal, so a second transfer in either direction would have
// nothing to move. Close then ends the dialog with IDOK, which tells the caller that something was
// done.
TEST_F(StdDriveDialog, OneTransferDisablesBothDirectionsAndOffersClose) {
  SetProject(kOutA1, 5);
  SetDrive(kOutA1, 6);
  SetDrive(kInA2, 7);
  auto dialog = MakeDialog();
  EXPECT_EQ(Run(*dialog, [&](Session& session) {
              // The press is handled before it returns, so the lines below already see the new
              // state of the buttons, the grid and the message.
              session.press(kCtrlIoUpload);
              EXPECT_FALSE(session.control(kCtrlIoUpload).enabled());
              EXPECT_FALSE(session.control(kCtrlIoDownload).enabled());
              EXPECT_TRUE(session.control(kCtrlIoClose).enabled());
              // The grid shows the project after the upload: the drive's links on both sides, in grey.
              const GridView grid = session.control(kCtrlIoLinkGrid).grid();
              EXPECT_EQ(grid.cell(4, 5).value, u"Parameter6 - 6");
              EXPECT_FALSE(grid.cell(4, 5).bold);
              EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8176));
              session.press(kCtrlIoClose);
            }),
            IDOK);
  // The project takes both of the drive's words, including input A2, which it did not have before.
  // The drive itself must stay as it was.
  EXPECT_EQ(ProjectValue(kOutA1), 6);
  EXPECT_EQ(ProjectValue(kInA2), 7);
  EXPECT_TRUE(dialog->GetLinksChanged());
  // Both sides started with the same enables, so an upload of the links must not report the
  // enables as changed.
  EXPECT_FALSE(dialog->GetEnablesChanged());
  EXPECT_EQ(DriveValue(kOutA1), 6);
}

TEST_F(StdDriveDialog, DownloadWritesEachDatalinksTwoWordsIntoTheDrive) {
  SetProject(kOutA1, 5);
  SetProject(kInA2, 8);
  SetDrive(kOutA1, 6);
  auto dialog = MakeDialog();
  // Drops the calls recorded during the setup, so that the list below holds only what the run
  // itself wrote.
  control().ClearCalls();
  Run(*dialog, [&](Session& session) {
    session.press(kCtrlIoDownload);
    session.press(kCtrlIoClose);
  });
  std::vector<std::string> writes;
  for (const drivedb::test::CallRecord& call : control().Calls("SetDataLinksList")) {
    // The inputs are the drive's schema instance, the list number, the number of words and the
    // values, each value followed by a comma. An entry such as "10:5,0," therefore means output A1
    // = 5 and A2 = 0.
    EXPECT_EQ(call.inputs.at(0), std::to_string(onlineSI_));
    EXPECT_EQ(call.inputs.at(2), "2");
    writes.push_back(call.inputs.at(1) + ":" + call.inputs.at(3));
  }
  // All eight lists are written, even those whose words are equal on both sides, with the inputs
  // before the outputs. The order is part of the check, because it decides what has reached the
  // drive when a later write fails.
  EXPECT_EQ(writes, (std::vector<std::string>{"20:0,8,", "21:0,0,", "22:0,0,", "23:0,0,", "10:5,0,", "11:0,0,",
                                              "12:0,0,", "13:0,0,"}));
  // The drive now holds the project's links.
  EXPECT_EQ(DriveValue(kOutA1), 5);
  EXPECT_EQ(DriveValue(kInA2), 8);
  EXPECT_TRUE(dialog->GetLinksChanged());
  EXPECT_TRUE(boxes_.empty());
}

// LinksChanged stands for a complete move. A move that stops after some lists were written must
// set LinksPartiallyWritten instead and tell the user which lists are missing.
TEST_F(StdDriveDialog, AMoveThatFailsHalfWayIsReportedAsPartlyWritten) {
  SetProject(kOutA1, 5);
  SetProject(kInA2, 8);
  // A value different from the project's 5, so that an output which was written after all would
  // show.
  SetDrive(kOutA1, 1);
  auto dialog = MakeDialog();
  // List 10 is the fifth write, after the input lists 20 to 23. The fault therefore strikes when
  // the inputs are done and no output is.
  control().AddFault({.operation = "SetDataLinksList", .argEquals = {{1, "10"}}, .hr = E_FAIL});
  Run(*dialog, [&](Session& session) {
    session.press(kCtrlIoDownload);
    session.press(kCtrlIoClose);
  });
  // The inputs reached the drive, the outputs did not.
  EXPECT_EQ(DriveValue(kInA2), 8);
  EXPECT_EQ(DriveValue(kOutA1), 1);
  EXPECT_FALSE(dialog->GetLinksChanged());
  EXPECT_TRUE(dialog->GetLinksPartiallyWritten());
  ASSERT_EQ(boxes_.size(), 1u);
  // Only the write of list 10 is made to fail, but the box names all four output lists, A to D.
  // Text 8048 is also the title of the grid's output group.
  const CString lists = LoadResourceText(8048) + u" A, " + LoadResourceText(8048) + u" B, " +
                        LoadResourceText(8048) + u" C, " + LoadResourceText(8048) + u" D";
  EXPECT_EQ(boxes_[0].text, std::u16string(FormatCorrelationMessage(8975, lists).GetString()));

  // A failure on the very first list writes nothing: a plain failure, nothing to report as partial.
  control().ClearFaults();
  // List 20 is the first one written, so nothing has reached the drive when it fails. The fault on
  // list 10 was cleared before, which leaves this as the only one.
  control().AddFault({.operation = "SetDataLinksList", .argEquals = {{1, "20"}}, .hr = E_FAIL});
  boxes_.clear();
  // A new dialog is needed because the first one still holds its partly written state.
  auto second = MakeDialog();
  Run(*second, [&](Session& session) {
    session.press(kCtrlIoDownload);
    session.press(kCtrlIoClose);
  });
  EXPECT_FALSE(second->GetLinksChanged());
  EXPECT_FALSE(second->GetLinksPartiallyWritten());
  EXPECT_TRUE(boxes_.empty());
}

// The callback gives no answer in the first run, so the IDCANCEL can only come from the dialog,
// which ends itself when the reset is cancelled.
TEST_F(StdDriveDialog, AResetThatEndsWithoutTheDriveClosesTheDialog) {
  auto dialog = MakeDialog();
  resetAnswer_ = IDCANCEL;
  EXPECT_EQ(Run(*dialog, [&](Session& session) { session.press(kCtrlIoResetCommModule); }), IDCANCEL);
  // A reset that brings the drive back leaves the dialog open.
  resetAnswer_ = IDOK;
  auto second = MakeDialog();
  bool stillOpen = false;
  EXPECT_EQ(Run(*second, [&](Session& session) {
              session.press(kCtrlIoResetCommModule);
              // Noted before the callback answers. After the answer the session would have ended
              // in any case, and the check would say nothing about the reset.
              stillOpen = !session.ended();
              session.answer(IDOK);
            }),
            IDOK);
  EXPECT_TRUE(stillOpen);
}

// The callback would answer IDOK, so a result of IDCANCEL shows that the dialog gave up on its own
// when the enables could not be read.
TEST_F(StdDriveDialog, EnablesThatCannotBeReadCancelTheDialogWithABox) {
  control().AddFault({.operation = "GetDataLinkEnables", .hr = E_FAIL});
  auto dialog = MakeDialog();
  EXPECT_EQ(Run(*dialog, [&](Session& session) { session.answer(IDOK); }), IDCANCEL);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, Text(8289));
  EXPECT_EQ(boxes_[0].caption, Text(8252));
  EXPECT_NE(boxes_[0].style & MB_ICONEXCLAMATION, 0u);
}

TEST_F(StdDriveDialog, EnablesDownloadedWithAWindowAskForTheReset) {
  // The project now enables A and B while the drive enables only A. The links are equal, so the
  // enables are the only difference.
  ASSERT_EQ(peer_->SetDataLinkEnables(cacheAdapter_, 1, 1, 0, 0), S_OK);
  auto dialog = MakeDialog();
  // Declines the question about the adapter reset. The download itself must still count, as the
  // enables read back below show.
  boxAnswer_ = IDNO;
  Run(*dialog, [&](Session& session) {
    // Text 8173 belongs to enables that differ alone, offline, with both directions offered.
    EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8173));
    session.press(kCtrlIoDownload);
    session.press(kCtrlIoClose);
  });
  EXPECT_TRUE(dialog->GetEnablesChanged());
  LONG a = 0, b = 0, c = 0, d = 0;
  // Reads the enables back from the drive's adapter instead of relying on the dialog's own flag.
  ASSERT_EQ(peer_->GetDataLinkEnables(onlineAdapter_, &a, &b, &c, &d), S_OK);
  EXPECT_EQ(std::vector<LONG>({a, b, c, d}), std::vector<LONG>({1, 1, 0, 0}));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, Text(8181));
  EXPECT_EQ(boxes_[0].caption, Text(8108));
  EXPECT_EQ(boxes_[0].style & MB_YESNO, static_cast<UINT>(MB_YESNO));
}

// ---- without a window

struct AutoCase {
  const char* name;
  LONG projectOutA1, driveOutA1;
  LONG projectEnableB;       // the drive enables A only
  bool upload;               // AutoUpload, else AutoDownload
  bool result;
  bool linksWritten, enablesWritten;
};

// A blocked direction fails even when there is nothing to move: with 10 on both sides the links
// are equal, yet the download returns FALSE because the project's link is invalid.
TEST_F(StdDriveDialog, AutomaticRunsMoveOnlyInAnAllowedDirection) {
  const AutoCase cases[] = {
      {"nothing differs: upload", 5, 5, 0, true, true, false, false},
      {"nothing differs: download", 5, 5, 0, false, true, false, false},
      {"links differ: upload", 5, 6, 0, true, true, true, false},
      {"links differ: download", 5, 6, 0, false, true, true, false},
      {"the drive's link invalid: no upload", 5, 10, 0, true, false, false, false},
      {"the project's link invalid: no download", 10, 5, 0, false, false, false, false},
      {"the project's link invalid, nothing to move: no download", 10, 10, 0, false, false, false, false},
      {"enables differ: upload", 5, 5, 1, true, true, false, true},
      {"enables differ: download, no question", 5, 5, 1, false, true, false, true},
  };
  for (const AutoCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetProject(kOutA1, c.projectOutA1);
    SetDrive(kOutA1, c.driveOutA1);
    // Both sides are set again for each case, because an earlier case may have copied its enables
    // or links to the other side.
    ASSERT_EQ(peer_->SetDataLinkEnables(cacheAdapter_, 1, c.projectEnableB, 0, 0), S_OK);
    ASSERT_EQ(peer_->SetDataLinkEnables(onlineAdapter_, 1, 0, 0, 0), S_OK);
    control().ClearCalls();
    auto dialog = MakeDialog();
    // Called without Run, so no window exists and nobody could answer a question. The enables must
    // therefore be downloaded without the box that the button's way shows.
    EXPECT_EQ(c.upload ? dialog->AutoUpload() : dialog->AutoDownload(), c.result ? TRUE : FALSE);
    EXPECT_EQ(dialog->GetLinksChanged() != FALSE, c.linksWritten);
    EXPECT_EQ(dialog->GetEnablesChanged() != FALSE, c.enablesWritten);
    // An upload writes the project's lists through the same operation as a download writes the
    // drive's, so either direction makes eight calls. A run that moves no links, or is refused,
    // makes none.
    EXPECT_EQ(control().Calls("SetDataLinksList").size(), c.linksWritten ? 8u : 0u);
    if (c.linksWritten) {
      // Both sides must end with the source's value: with 5 in the project and 6 in the drive, an
      // upload leaves 6 on both and a download 5.
      const LONG expected = c.upload ? c.driveOutA1 : c.projectOutA1;
      EXPECT_EQ(ProjectValue(kOutA1), expected);
      EXPECT_EQ(DriveValue(kOutA1), expected);
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

// The links and the enables both differ here, so each of the two transfers would have something to
// write if the refusal did not hold.
TEST_F(StdDriveDialog, NothingIsDownloadedToADriveThatRefusesDownloads) {
  SetProject(kOutA1, 5);
  SetDrive(kOutA1, 6);
  ASSERT_EQ(peer_->SetDataLinkEnables(cacheAdapter_, 1, 1, 0, 0), S_OK);
  struct Blocking {
    const char* name;
    uint32_t statusWord;
    bool nvsBlocked;
  };
  // Each cause is tested alone: the second pass clears the status word while it sets the flag, so
  // the running bit cannot be what stops it.
  for (const Blocking& b : {Blocking{"running", 0x2, false}, Blocking{"NVS blocked", 0x0, true}}) {
    SCOPED_TRACE(b.name);
    // The state is set in the simulated drive and not in the facts given to MakeDialog. The dialog
    // therefore still offers the download, and the refusal has to come from the check made at the
    // write.
    ASSERT_EQ(network().ScriptStatusWord(kDrivePath, b.statusWord), devicesim::Status::Ok);
    ASSERT_EQ(network().ScriptFlag(kDrivePath, 2023, b.nvsBlocked), devicesim::Status::Ok);
    control().ClearCalls();
    auto automatic = MakeDialog();
    EXPECT_FALSE(automatic->AutoDownload());
    // The button (were it enabled) and the enables' download refuse at the write as well.
    auto dialog = MakeDialog();
    Run(*dialog, [&](Session& session) {
      // TRUE stands for a call from the button, the way that could otherwise ask for the reset.
      EXPECT_FALSE(dialog->DownloadDatalinkEnables(TRUE));
      ASSERT_TRUE(session.control(kCtrlIoDownload).enabled());
      session.press(kCtrlIoDownload);
      session.press(kCtrlIoClose);
    });
    // The drive's values alone would not show a write that was tried and failed, so the recorded
    // calls must be empty too.
    EXPECT_TRUE(control().Calls("SetDataLinksList").empty());
    EXPECT_TRUE(control().Calls("SetDataLinkEnables").empty());
    EXPECT_FALSE(dialog->GetLinksChanged());
    EXPECT_EQ(DriveValue(kOutA1), 6);
  }
  EXPECT_TRUE(boxes_.empty());
}

// The enables' transfers trace the values they write (level 3, step 01), and tell a communication module whose
// instance cannot be read (step 02) from one the tree holds none of (step 03), each in a trace of its own.
TEST_F(StdDriveDialog, EnablesTransfersTraceWhatTheyWriteAndWhyTheyStop) {
  ASSERT_TRUE(test_trace::UseTraceFolder());
  ASSERT_EQ(peer_->SetDataLinkEnables(cacheAdapter_, 1, 1, 0, 0), S_OK);
  ASSERT_EQ(peer_->SetDataLinkEnables(onlineAdapter_, 1, 0, 1, 0), S_OK);
  // The level is global and is put back after the transfers, so that later tests do not trace at
  // level 3.
  const int level = g_nDebugLogLevel;
  g_nDebugLogLevel = 3;
  g_bDumpDebugData = 1;
  auto dialog = MakeDialog();
  // There is no modal run here, so the test has to create the interfaces and read the enables
  // itself before it can call the transfers.
  ASSERT_TRUE(dialog->CreateDriveDBInterfaces());
  // The transfers use the values read here and do not read them again. That is why the later
  // uploads still trace A: 1 B: 0 C: 1 D: 0 although a download has meanwhile written A and B to
  // the drive.
  dialog->UpdateDatalinkEnablesFromDBMgr();
  EXPECT_TRUE(dialog->UploadDatalinkEnables());
  EXPECT_TRUE(dialog->DownloadDatalinkEnables(FALSE));
  // The upload looks up its module in tree 3 and the download in tree 2. Each is first given a
  // failing call, for step 02, and then a successful one that returns instance 0, for step 03.
  for (const auto& [tree, operation] : {std::pair<int, const char*>{3, "Upload"}, {2, "Download"}}) {
    const std::string call = "GetModuleAttribute(" + std::to_string(tree) + ", 102, 5)";
    model_.Answer(call, E_FAIL);
    EXPECT_FALSE(operation[0] == 'U' ? dialog->UploadDatalinkEnables() : dialog->DownloadDatalinkEnables(FALSE));
    model_.Answer(call, S_OK, {0});
    EXPECT_FALSE(operation[0] == 'U' ? dialog->UploadDatalinkEnables() : dialog->DownloadDatalinkEnables(FALSE));
  }
  g_bDumpDebugData = 0;
  g_nDebugLogLevel = level;
  // The files have to be closed before reading, so that no entry is still held in a buffer.
  CloseTraceLogFiles();
  std::ifstream in(root_.path() + "/C/Trace/Components/Dump_TarnwickTest.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string text;
  // The trace is UTF-16 with the low byte first. Taking the low byte where the high byte is zero
  // leaves plain text, and a leading byte order mark falls out because its second byte is not
  // zero.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i + 1] == 0) text += bytes[i];
  std::vector<std::string> entries;  // "<level> <tag> - <text>" without the time
  for (size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    const std::string line = text.substr(begin, end - begin);
    // Keeps only the numbered steps of the two transfers and cuts the line after its first space,
    // which removes the time that differs from run to run.
    if (line.find("DatalinkEnables 0") != std::string::npos && line.find(" - ") != std::string::npos)
      entries.push_back(line.substr(line.find(' ') + 1));
  }
  // The order follows the calls above: one good upload and download, two failing uploads, two
  // failing downloads. Each failing call still traces its values in step 01 first, and 80004005 is
  // E_FAIL in hexadecimal.
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "3   --CIOStdDriveConfigDiffDlg::UploadDatalinkEnables 01 - Online Datalink Enables: A: 1 B: 0 "
                         "C: 1 D: 0",
                         "3   --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 01 - Offline Datalink Enables: A: 1 "
                         "B: 1 C: 0 D: 0",
                         "1   --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 05 - no window (from the button: 0): "
                         "the adapter reset is not asked for and not done",
                         "3   --CIOStdDriveConfigDiffDlg::UploadDatalinkEnables 01 - Online Datalink Enables: A: 1 B: 0 "
                         "C: 1 D: 0",
                         "1   --CIOStdDriveConfigDiffDlg::UploadDatalinkEnables 02 - ERROR: Call to "
                         "GetModuleAttribute(3, 102): 80004005",
                         "3   --CIOStdDriveConfigDiffDlg::UploadDatalinkEnables 01 - Online Datalink Enables: A: 1 B: 0 "
                         "C: 1 D: 0",
                         "1   --CIOStdDriveConfigDiffDlg::UploadDatalinkEnables 03 - ERROR: Invalid comm module schema "
                         "instance: 0",
                         "3   --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 01 - Offline Datalink Enables: A: 1 "
                         "B: 1 C: 0 D: 0",
                         "1   --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 02 - ERROR: Call to "
                         "GetModuleAttribute(2, 102): 80004005",
                         "3   --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 01 - Offline Datalink Enables: A: 1 "
                         "B: 1 C: 0 D: 0",
                         "1   --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 03 - ERROR: Invalid comm module "
                         "schema instance: 0",
                     }))
      << text;
}

// ---- the instruction

TEST_F(StdDriveDialog, TheInstructionFollowsTheDifferencesAndTheDirections) {
  // The first eight fields stand in the order of SetState's arguments, so a row can be passed on
  // as it is.
  struct Case {
    BOOL online, down, up, enables, links, info, bit18, bit1;
    UINT text;
  };
  // The rows go from the strongest condition to the weakest. With bit18 set, for example, the text
  // depends on online and then on the upload: 8203 online, 8204 offline with the upload and 8033
  // offline without it. The bit1 rows follow the same pattern.
  const Case cases[] = {
      {0, 1, 1, 1, 1, 1, 0, 0, 8168},  // information only wins
      {0, 1, 1, 0, 0, 0, 0, 0, 8176},  // nothing differs
      {1, 1, 1, 1, 0, 0, 1, 0, 8203}, {0, 0, 1, 1, 0, 0, 1, 0, 8204}, {0, 0, 0, 0, 1, 0, 1, 0, 8033},
      {1, 1, 1, 1, 0, 0, 0, 1, 8201}, {0, 0, 1, 0, 1, 0, 0, 1, 8202}, {0, 0, 0, 1, 1, 0, 0, 1, 8034},
      // enables and links: online without and with the download, offline neither, upload, download, both
      {1, 0, 1, 1, 1, 0, 0, 0, 8063}, {1, 1, 0, 1, 1, 0, 0, 0, 8170}, {0, 0, 0, 1, 1, 0, 0, 0, 8084},
      {0, 0, 1, 1, 1, 0, 0, 0, 8086}, {0, 1, 0, 1, 1, 0, 0, 0, 8091}, {0, 1, 1, 1, 1, 0, 0, 0, 8171},
      // enables only
      {1, 0, 0, 1, 0, 0, 0, 0, 8093}, {1, 1, 1, 1, 0, 0, 0, 0, 8172}, {0, 0, 0, 1, 0, 0, 0, 0, 8095},
      {0, 0, 1, 1, 0, 0, 0, 0, 8096}, {0, 1, 0, 1, 0, 0, 0, 0, 8098}, {0, 1, 1, 1, 0, 0, 0, 0, 8173},
      // links only
      {1, 0, 0, 0, 1, 0, 0, 0, 8141}, {1, 1, 0, 0, 1, 0, 0, 0, 8174}, {0, 0, 0, 0, 1, 0, 0, 0, 8142},
      {0, 0, 1, 0, 1, 0, 0, 0, 8144}, {0, 1, 0, 0, 1, 0, 0, 0, 8153}, {0, 1, 1, 0, 1, 0, 0, 0, 8175},
  };
  auto dialog = MakeDialog();
  Run(*dialog, [&](Session& session) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      // Each row overwrites the state of the same open dialog, so UpdateMessage must work from the
      // current state alone and leave nothing of the previous row's text.
      dialog->SetState(c.online, c.down, c.up, c.enables, c.links, c.info, c.bit18, c.bit1);
      dialog->UpdateMessage();
      EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(c.text));
      EXPECT_EQ(session.control(kCtrlIoMessageIcon).iconId(), 9026u);
    }
    session.answer(IDCANCEL);
  });
}

TEST_F(StdDriveDialog, InformationOnlyHidesBothDirections) {
  SetDrive(kOutA1, 6);
  auto dialog = MakeDialog({.online = TRUE});
  // Set before Run, so that it already holds when the dialog lays out its buttons.
  dialog->SetInformationOnly(TRUE);
  Run(*dialog, [&](Session& session) {
    // The buttons are hidden and not merely disabled, and the message is 8168 even though the
    // links differ.
    EXPECT_FALSE(session.control(kCtrlIoUpload).visible());
    EXPECT_FALSE(session.control(kCtrlIoDownload).visible());
    EXPECT_EQ(session.control(kCtrlIoMessageText).text(), Text(8168));
    session.answer(IDCANCEL);
  });
}

}  // namespace
}  // namespace compare_test
