// The question pages as the container shows them: the worker asks a record built here from its second phase,
// the page is worked through the UI driver, and what the page wrote and how the run went on are checked.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "support/CorrelationWorkerBed.h"
#include "common/AdapterResetDlg.h"
#include "kpl/test/faults.h"
#include "kpl/test/grid_view.h"
#include "worker/CorrelationPages.h"

namespace compare_test {
namespace {

using kpl::test::WindowView;

// The drive path in wide form, given to questions and to the scripted browser. The report test
// expects it back in the narrow form kDrivePath.
constexpr char16_t kDrivePathText[] = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

// Cuts each UTF-16 unit down to one char, so the result is right only for ASCII text such as paths
// and digits.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
std::u16string Number16(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Base of the page tests. A test builds a question record, hands it to AskThroughPage with the
// actions to take on the page, and then reads the record and asked_. By then the run has ended, so
// the worker no longer works on the record.
class CorrelationPages : public CorrelationWorkerTest {
 protected:
  void SetUp() override {
    CorrelationWorkerTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before drivePage_ is used.
    if (HasFatalFailure()) return;
    // A user reaches only what is on the screen: the drive page is shown, as the host shows it.
    ShowWindow(drivePage_->Hwnd(), SW_SHOW);
  }
  // Asks `question` in the run's second phase, lets `work` act on its page once shown, and serves the run to its
  // end. Whether the worker's wait ended with an answer goes to asked_.
  void AskThroughPage(const std::shared_ptr<CorrelationRequest>& question, UINT templateId,
                      const std::function<void(WindowView)>& work) {
    // Tests call this in loops, so the boxes and the result of the previous run are dropped first.
    boxes_.clear();
    asked_ = -1;
    // The hook holds its own shared pointer to the question, which keeps the record alive for the
    // worker even when the caller passed a temporary.
    script_.hooks["Process_LocateDrive"] = [this, question](ScriptedWorker& worker) {
      asked_ = worker.AskQuestion(question);
      return FALSE;
    };
    // Read before the start. If the run ended before the count was taken, waiting for one more
    // ending would wait for a run that never comes.
    const int ended = script_.ended.load();
    drivePage_->StartWorkerCorrelation(CString());
    // The page appears only while this thread handles messages, so the wait pumps them. A page can
    // exist and still be hidden, hence both conditions. On a timeout the ASSERT leaves only this
    // helper, and the caller's checks still run.
    ASSERT_TRUE(kpl::test::driver().pumpUntil(
        [&] {
          const WindowView page = kpl::test::driver().find(templateId);
          return page.exists() && IsWindowVisible(page.hwnd());
        },
        20000));
    // `work` has to end the question by an answer, a cancel or closing the container, because the
    // worker stays in AskQuestion until then and the wait below needs its end.
    work(kpl::test::driver().find(templateId));
    WaitForWorkers(ended + 1);
  }
  // The text the run ended with, as the connect page shows it.
  std::u16string EndingReason() { return ConnectReason(); }

  // It is -1 while the worker waits, then TRUE for an answered question and FALSE for one that was
  // cancelled or closed. Atomic because the worker's hook writes it while the test reads it.
  std::atomic<int> asked_{-1};
};

// A side that is not allowed has its button disabled and a text saying so; with both allowed the
// text is empty. Upload answers 0 and download answers 1, so {0, 1} leaves only the download
// button and the answer 1.
TEST_F(CorrelationPages, DifferencesPageOffersWhatIsAllowedAndAnswersByItsButton) {
  struct Case {
    int upload, download;
    UINT text;  // 0: empty
    int button;  // pressed to answer
    int answer;
  };
  const Case cases[] = {{1, 1, 0, kCtrlDiffsUpload, 0},
                        {1, 1, 0, kCtrlDiffsDownload, 1},
                        {0, 1, kMsgUploadNotAllowed, kCtrlDiffsDownload, 1},
                        {1, 0, kMsgDownloadNotAllowed, kCtrlDiffsUpload, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.upload << c.download << " " << c.button);
    auto question = std::make_shared<DiffsFoundRequest>();
    question->bUploadAllowed = c.upload;
    question->bDownloadAllowed = c.download;
    AskThroughPage(question, kTemplateDiffsFound, [&](WindowView page) {
      EXPECT_EQ(page.control(kCtrlDiffsUpload).enabled(), c.upload != 0);
      EXPECT_EQ(page.control(kCtrlDiffsDownload).enabled(), c.download != 0);
      EXPECT_EQ(page.control(kCtrlDiffsText).text(), c.text != 0 ? Text(c.text) : u"");
      page.press(c.button);
    });
    // The page writes into the very record the test holds, so the answer can be read here without
    // being passed back.
    EXPECT_EQ(question->nAnswer, c.answer);
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

// The record keeps its initial flags, which allow neither direction. Without a usable button on
// the page, the run can be ended only from around it.
TEST_F(CorrelationPages, DifferencesPageWithNothingAllowedLeavesOnlyTheContainersCancel) {
  auto question = std::make_shared<DiffsFoundRequest>();
  AskThroughPage(question, kTemplateDiffsFound, [&](WindowView page) {
    EXPECT_FALSE(page.control(kCtrlDiffsUpload).enabled());
    EXPECT_FALSE(page.control(kCtrlDiffsDownload).enabled());
    EXPECT_EQ(page.control(kCtrlDiffsText).text(), Text(kMsgNeitherAllowed));
    page.enter();  // the page has no default button: nothing happens
    // Handles whatever Enter may have posted, so that an unwanted answer would show in the next
    // check.
    PumpPending();
    EXPECT_EQ(asked_.load(), -1) << "the worker still waits";
    // The same message a real click sends to the parent: the id and BN_CLICKED in wParam, the
    // button's window in lParam.
    drivePage_->Container()->SendMessage(WM_COMMAND, MAKEWPARAM(kCtrlCorrelationCancel, BN_CLICKED),
                                         reinterpret_cast<LPARAM>(
                                             drivePage_->Container()->GetDlgItem(kCtrlCorrelationCancel)->GetSafeHwnd()));
  });
  // A cancel from the container leaves the record untouched and makes the worker's wait end with
  // FALSE, unlike a page's own cancel button, which counts as an answer.
  EXPECT_EQ(question->nAnswer, kNoAnswer);
  EXPECT_EQ(asked_.load(), FALSE);
  EXPECT_EQ(EndingReason(), Text(kMsgUserCancelled));
}

TEST_F(CorrelationPages, DifferencesPagesCompareShowsTheListReportWhileTheWorkerWaits) {
  auto question = std::make_shared<DiffsFoundRequest>();
  question->strOfflineInstances = u";21;22";
  question->strOnlineInstances = u";31;32";
  question->nFirstOfflineInstance = 21;
  question->strModuleName = u"Drive1";
  question->strDrivePath = kDrivePathText;
  question->bUploadAllowed = 1;
  HWND pageWindow = nullptr;
  AskThroughPage(question, kTemplateDiffsFound, [&](WindowView page) {
    // Kept for the expected inputs below, because the page view is only at hand inside this
    // function.
    pageWindow = page.hwnd();
    page.press(kCtrlDiffsCompare);
    // Compare is no answer: the report opens and the question stays open until Upload is pressed.
    EXPECT_EQ(asked_.load(), -1) << "the worker still waits";
    page.press(kCtrlDiffsUpload);
  });
  const auto reports = control().Calls("ShowCompareReportList");
  ASSERT_EQ(reports.size(), 1u);
  // The inputs are compared as text and in order, so numbers appear in decimal. The window handle
  // goes through LONG first because the call takes it as a 32-bit value, which may come out
  // negative.
  const std::vector<std::string> expected = {";21;22", ";31;32", "21", "1",
                                             std::to_string(static_cast<LONG>(reinterpret_cast<intptr_t>(pageWindow))),
                                             Narrow(Text(kMsgReportTitleProject)), Narrow(Text(kMsgReportTitleDrive)),
                                             "Drive1", kDrivePath, "135168"};
  EXPECT_EQ(reports[0].inputs, expected);
  EXPECT_EQ(question->nAnswer, 0);
}

// The list code selects the first heading, the text of the Continue button and whether the
// assembly fields are shown, which happens for 104 alone. The row counts cover a grid with spare
// rows and one that is exactly full.
TEST_F(CorrelationPages, IODifferencesPageShowsEveryRowAndNamesWhatContinueWrites) {
  struct Case {
    int listCode;
    int rowCount;
    UINT heading;       // of the first column
    UINT continueText;  // the button names the write it lets happen
    // The grid has at least 12 rows: 1, 2 or 3 records still give 12, while 30 records give 30.
    ROWCOL gridRows;
  };
  const Case cases[] = {{101, 3, kMsgIOHeadingParameter, kMsgIOContinueDatalinks, 12},
                        {102, 1, kMsgIOHeadingParameter, kMsgIOContinueDatalinks, 12},
                        {103, 30, kMsgIOHeadingDrive, kMsgIOContinueValues, 30},
                        {104, 2, kMsgIOHeadingParameter, kMsgIOContinueAssembly, 12}};
  // Kept outside the loop because the final check compares a page with assembly fields to one
  // without them.
  int templateGridHeight = 0, enlargedGridHeight = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listCode);
    auto question = std::make_shared<IODifferencesRequest>();
    question->nListCode = c.listCode;
    question->strModuleName = u"Drive1";
    question->strDrivePath = u"AB_ETHIP-1\\192.168.1.20";
    question->strOfflineAssembly = u"Speed Control";
    question->strOnlineAssembly = u"Position Control";
    question->nRowCount = c.rowCount;
    // Names count from P0 while grid rows count from 1 below the heading, so P1 stands in grid row
    // 2 and P29 in grid row 30.
    for (int row = 0; row < c.rowCount; ++row) question->rows.push_back({CString((u"P" + Number16(row)).c_str()), CString(u"1"), CString(u"2")});
    // A name holding a comma and cells with outer blanks stay whole; an empty cell hides nothing after it.
    question->rows[0] = {CString(u"Datalink A1, In"), CString(u"  Disabled "), CString()};
    AskThroughPage(question, kTemplateIODifferences, [&](WindowView page) {
      EXPECT_EQ(page.control(kCtrlIOModuleName).text(), u"Drive1");
      EXPECT_TRUE(page.control(kCtrlIOModuleName).readOnly());
      EXPECT_TRUE(page.control(kCtrlIODrivePath).readOnly());
      EXPECT_EQ(page.control(kCtrlIOContinue).text(), Text(c.continueText));
      const bool assembly = c.listCode == 104;
      EXPECT_EQ(page.control(kCtrlIOProjectAssembly).visible(), assembly);
      EXPECT_EQ(page.control(kCtrlIODriveAssemblyLabel).visible(), assembly);
      if (assembly) {
        EXPECT_EQ(page.control(kCtrlIOProjectAssembly).text(), u"Speed Control");
        EXPECT_EQ(page.control(kCtrlIODriveAssembly).text(), u"Position Control");
      }
      RECT placed{};
      // The two sides are measured differently on purpose: the inner height of the unchanged grid
      // is the base of the calculation, and the outer height of the enlarged grid is its result.
      // Each page without assembly fields overwrites the enlarged height, so the one for 103 is
      // compared in the end.
      if (assembly) GetClientRect(page.control(kCtrlIOGrid).hwnd(), &placed);
      else GetWindowRect(page.control(kCtrlIOGrid).hwnd(), &placed);
      (assembly ? templateGridHeight : enlargedGridHeight) = placed.bottom - placed.top;
      const kpl::test::GridView grid = page.control(kCtrlIOGrid).grid();
      ASSERT_TRUE(grid.exists());
      EXPECT_EQ(grid.rows(), c.gridRows);
      EXPECT_EQ(grid.cols(), 3u);
      EXPECT_EQ(grid.cell(0, 1).value, Text(c.heading));
      EXPECT_EQ(grid.cell(0, 2).value, Text(kMsgIOHeadingProject));
      EXPECT_EQ(grid.cell(0, 3).value, Text(kMsgIOHeadingOnline));
      EXPECT_EQ(grid.cell(1, 1).value, u"Datalink A1, In");
      // The blanks around the given cell do not appear in the value read from the grid.
      EXPECT_EQ(grid.cell(1, 2).value, u"Disabled");
      EXPECT_EQ(grid.cell(1, 3).value, u"");
      EXPECT_TRUE(grid.cell(1, 1).readOnly);
      if (c.rowCount > 1) { EXPECT_EQ(grid.cell(2, 1).value, u"P1"); }
      // Checks the last filled row. With a single record that is the special first row, whose
      // third cell is empty; otherwise it is an ordinary row with 2 in that cell.
      EXPECT_EQ(grid.cell(static_cast<ROWCOL>(c.rowCount), 3).value, c.rowCount > 1 ? u"2" : u"");
      // Checks the last row of the grid. With 3 records, row 12 is spare and empty; with 30
      // records, row 30 holds P29, so no record is lost at the end.
      EXPECT_EQ(grid.cell(c.gridRows, 1).value, c.gridRows > static_cast<ROWCOL>(c.rowCount) ? u"" : u"P29");
      // This page hides the container's Cancel while it is up, and the answer brings it back, as
      // checked after the press.
      EXPECT_FALSE(IsWindowVisible(drivePage_->Container()->GetDlgItem(kCtrlCorrelationCancel)->GetSafeHwnd()));
      page.enter();  // Continue writes to the drive: it is never the default
      PumpPending();
      EXPECT_EQ(asked_.load(), -1) << "the worker still waits";
      page.press(kCtrlIOContinue);
      EXPECT_TRUE(IsWindowVisible(drivePage_->Container()->GetDlgItem(kCtrlCorrelationCancel)->GetSafeHwnd()));
    });
    EXPECT_EQ(asked_.load(), TRUE);
  }
  // Without the assembly fields the grid takes their room: its height becomes its inner height times 1.2.
  ASSERT_GT(templateGridHeight, 0);
  // The product is cut to a whole number, not rounded: an inner height of 201 gives 241.2 and so
  // 241.
  EXPECT_EQ(enlargedGridHeight, static_cast<int>(templateGridHeight * 1.2));
}

// Choice 1 needs both option1 and option2, choice 3 needs option3, and choice 2 is open in each
// case. Without option3 the page starts on choice 2; with it, on choice 1 if that is enabled, else
// on choice 3. So {1, 1, 0} starts on 2 although choice 1 is enabled, and {1, 0, 1} starts on 3.
TEST_F(CorrelationPages, LanguagePageOffersTheAllowedChoicesAndAnswers) {
  struct Case {
    int option1, option2, option3;
    UINT heading;
    bool enabled1, enabled3;
    int preselected;  // nChoice before the user touches anything
  };
  const Case cases[] = {
      {0, 0, 0, kMsgLanguageLocked, false, false, 2}, {0, 1, 1, kMsgLanguageLocked, false, true, 3},
      {1, 1, 1, kMsgLanguageDiffers, true, true, 1},     {1, 1, 0, kMsgLanguageDiffers, true, false, 2},
      {1, 0, 1, kMsgLanguageNotInDrive, false, true, 3}, {1, 0, 0, kMsgLanguageNotInDrive, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option1 << c.option2 << c.option3);
    auto question = std::make_shared<LanguageMismatchRequest>();
    question->strWorkstationLanguage = u"English";
    question->strDriveLanguage = u"German";
    question->nOption1 = c.option1;
    question->nOption2 = c.option2;
    question->nOption3 = c.option3;
    int preselected = -1;
    AskThroughPage(question, kTemplateLanguageMismatch, [&](WindowView page) {
      EXPECT_EQ(page.control(kCtrlLanguagePageHeading).text(), Text(c.heading));
      EXPECT_EQ(page.control(kCtrlPageText1).text(), u"English");
      EXPECT_EQ(page.control(kCtrlPageText2).text(), u"German");
      // The expected label goes through the same message row as the page's, so the check covers
      // which language is inserted: the workstation's here, the drive's in the next one.
      EXPECT_EQ(page.control(kCtrlLanguageChoice1).text(),
                std::u16string(FormatCorrelationMessage(kMsgWriteLanguageToDrive, CString(u"English")).GetString()));
      EXPECT_EQ(page.control(kCtrlLanguageChoice2).text(),
                std::u16string(FormatCorrelationMessage(kMsgKeepLanguageShowIn, CString(u"German")).GetString()));
      EXPECT_EQ(page.control(kCtrlLanguageChoice1).enabled(), c.enabled1);
      EXPECT_TRUE(page.control(kCtrlLanguageChoice2).enabled());
      EXPECT_EQ(page.control(kCtrlLanguageChoice3).enabled(), c.enabled3);
      const int radios[] = {kCtrlLanguageChoice1, kCtrlLanguageChoice2, kCtrlLanguageChoice3};
      // Choices count from 1 and the array from 0, hence index + 1. Checking all three also shows
      // that no second button is selected.
      for (int index = 0; index < 3; ++index)
        EXPECT_EQ(page.control(radios[index]).checked(), index + 1 == c.preselected ? BST_CHECKED : BST_UNCHECKED);
      // Read before the click, which may change it. The page has to store its preselection in the
      // record as soon as it is shown, not only on OK.
      preselected = question->nChoice;
      // Choice 2 is enabled in each case, so one expected answer serves them all.
      page.control(kCtrlLanguageChoice2).click();
      page.press(IDOK);
    });
    EXPECT_EQ(preselected, c.preselected);
    EXPECT_EQ(question->nChoice, 2);
    EXPECT_EQ(question->bCancelled, 0);
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

// With all options set the page starts on choice 1, and cancelling leaves that choice in the
// record. A reader of the record therefore has to look at bCancelled before using nChoice.
TEST_F(CorrelationPages, LanguagePagesCancelButtonAnswersCancelled) {
  auto question = std::make_shared<LanguageMismatchRequest>();
  question->nOption1 = 1;
  question->nOption2 = 1;
  question->nOption3 = 1;
  AskThroughPage(question, kTemplateLanguageMismatch, [](WindowView page) { page.press(kCtrlPageCancel); });
  EXPECT_EQ(question->bCancelled, 1);
  EXPECT_EQ(question->nChoice, 1);
  EXPECT_EQ(asked_.load(), TRUE) << "the worker decides what a cancelled language question means";
}

// OK on the page opens the reset dialog, and the outcome goes to bResetCancelled: 0 when the
// dialog ends with OK, kResetFailed when it ends with Cancel or cannot be made, and kResetDeclined
// when the page's own cancel button is pressed. The question counts as answered in each of these
// cases.
TEST_F(CorrelationPages, EnableDifferencesPageResetsTheAdapterOrAnswersCancelled) {
  struct Case {
    const char* name;
    int button;        // on the page
    int resetAnswer;   // of the reset dialog; 0: no reset dialog
    int resetCancelled;
    bool resetNotShown = false;  // the reset dialog cannot be made: nothing was reset
  };
  const Case cases[] = {{"reset, drive back", IDOK, IDOK, 0},
                        {"reset, drive not back", IDOK, IDCANCEL, kResetFailed},
                        {"cancelled", kCtrlPageCancel, 0, kResetDeclined},
                        {"reset dialog not shown", IDOK, 0, kResetFailed, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler installed below refers to variables of one pass through the loop, so the
    // previous one has to go before the next case.
    kpl::test::driver().clear();
    kpl::test::faults().clear();
    // Makes the next creation of a modal dialog fail once, as if memory had run out.
    if (c.resetNotShown) kpl::test::faults().failNext("DialogBoxIndirectParamW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
    std::vector<kpl::test::ModalInfo> resets;
    // Reset dialogs get the answer of the case and are kept apart; other modal windows are
    // recorded in boxes_ and closed with OK, so that none of them blocks the run.
    kpl::test::driver().install([&](kpl::test::Session& session) {
      if (session.info().templateId == kAdapterResetTemplate) {
        resets.push_back(session.info());
        session.answer(c.resetAnswer);
        return;
      }
      // boxes_ is shared with the fixture, so it is changed only under its lock.
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.push_back(session.info());
      session.answer(IDOK);
    });
    auto question = std::make_shared<EnableDifferencesRequest>();
    question->strEnables1 = u"00001111";
    question->strEnables2 = u"00000011";
    question->nDriveInstance = 12;
    question->nAdapterInstance = 13;
    HWND pageRoot = nullptr;
    AskThroughPage(question, kTemplateEnableDifferences, [&](WindowView page) {
      // Taken while the page is up, since its window may be gone once the run has ended.
      pageRoot = GetAncestor(page.hwnd(), GA_ROOT);
      EXPECT_EQ(page.control(kCtrlPageText1).text(), u"00001111");
      EXPECT_EQ(page.control(kCtrlPageText2).text(), u"00000011");
      page.press(c.button);
    });
    // An answer of 0 in the table means that no reset dialog may have appeared, either because the
    // page was cancelled or because the dialog could not be made.
    ASSERT_EQ(resets.size(), c.resetAnswer != 0 ? 1u : 0u);
    // A child page owns nothing: the reset dialog is owned by the window the page sits in.
    if (!resets.empty()) { EXPECT_EQ(resets[0].owner, pageRoot); }
    EXPECT_EQ(question->bResetCancelled, c.resetCancelled);
    EXPECT_EQ(asked_.load(), TRUE);
    // A failure that was set up but not used up must not reach the next case.
    kpl::test::faults().clear();
  }
}

// Bit 1 names the project's device and bit 2 the drive's; 4, 16 and 32 share one message with both
// names, and 8 adds the revisions. The value 3, which sets bits 1 and 2 together, matches no
// message and leaves the text empty, yet Continue still answers.
TEST_F(CorrelationPages, PeripheralPageTellsTheDifferenceByItsBitsAndGoesOn) {
  struct Case {
    int bits;
    // A function, because the messages take different numbers and kinds of arguments. It refers to
    // the strings declared below, which outlive the table.
    std::function<CString()> text;
  };
  const CString project = u"Encoder", drive = u"Resolver", projectRevision = u"2.001", driveRevision = u"3.004";
  const Case cases[] = {
      {1, [&] { return FormatCorrelationMessage(kMsgPeripheralMissingInDrive, project, 4); }},
      {2, [&] { return FormatCorrelationMessage(kMsgPeripheralMissingInProject, drive, 4); }},
      {4, [&] { return FormatCorrelationMessage(kMsgPeripheralDiffers, project, 4, 4, drive); }},
      {16, [&] { return FormatCorrelationMessage(kMsgPeripheralDiffers, project, 4, 4, drive); }},
      {32, [&] { return FormatCorrelationMessage(kMsgPeripheralDiffers, project, 4, 4, drive); }},
      {8,
       [&] {
         return FormatCorrelationMessage(kMsgPeripheralRevisionDiffers, project, 4, projectRevision, 4, driveRevision);
       }},
      {3, [] { return CString(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    auto question = std::make_shared<TempPeripheralRequest>();
    // The same port fills both port places of the longer messages, which is why 4 appears twice in
    // them.
    question->portInfo.m_nPort = 4;
    question->portInfo.m_nPortDifferences = c.bits;
    question->portInfo.m_strProjectDeviceName = project;
    question->portInfo.m_strDriveDeviceName = drive;
    question->portInfo.m_strProjectRevision = projectRevision;
    question->portInfo.m_strDriveRevision = driveRevision;
    AskThroughPage(question, kTemplateTempPeripheral, [&](WindowView page) {
      EXPECT_EQ(page.control(kCtrlPeripheralText).text(), std::u16string(c.text().GetString()));
      page.press(kCtrlPeripheralContinue);
    });
    EXPECT_EQ(question->nAnswer, 5);
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

// Each flag adds its own line, in the fixed order project address, drive address, assignment. With
// no flag set the text is empty, but the page is still shown and has to be answered.
TEST_F(CorrelationPages, IPPageShowsTheDifferencesAndElevenValues) {
  struct Case {
    int differs1, differs2, differs3;
    std::vector<UINT> lines;
  };
  const Case cases[] = {{0, 0, 0, {}},
                        {1, 0, 0, {kMsgProjectAddressDiffers}},
                        {0, 1, 1, {kMsgDriveAddressPending, kMsgAssignmentDiffers}},
                        {1, 1, 1, {kMsgProjectAddressDiffers, kMsgDriveAddressPending, kMsgAssignmentDiffers}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.differs1 << c.differs2 << c.differs3);
    auto question = std::make_shared<IPDifferencesRequest>();
    // Pointers to the members let them be filled by index; their order here decides which number
    // each value carries.
    CString* const values[] = {&question->strValue1, &question->strValue2,  &question->strValue3,
                               &question->strValue4, &question->strValue5,  &question->strValue6,
                               &question->strValue7, &question->strValue8,  &question->strValue9,
                               &question->strValue10, &question->strValue11, &question->strValue12};
    // Each value gets its own text, so two swapped controls would be noticed. The twelfth is
    // filled too, although only eleven controls are read below.
    for (int index = 0; index < 12; ++index) values[index]->Format(u"value %d", index + 1);
    question->bDiffers1 = c.differs1;
    question->bDiffers2 = c.differs2;
    question->bDiffers3 = c.differs3;
    AskThroughPage(question, kTemplateIPDifferences, [&](WindowView page) {
      std::u16string expected;
      // The line break goes between lines only: two flags give two lines with one break and none
      // at the end.
      for (UINT line : c.lines) expected += (expected.empty() ? u"" : u"\n") + Text(line);
      EXPECT_EQ(page.control(kCtrlAddressDifferences).text(), expected);
      // Relies on the eleven controls having consecutive ids from kCtrlAddressValue1 on, so that
      // index 0 shows value 1 and index 10 shows value 11. Renumbering one of them breaks this.
      for (int index = 0; index < 11; ++index)
        EXPECT_EQ(page.control(kCtrlAddressValue1 + index).text(), u"value " + std::u16string(
                                                                       CString(std::to_string(index + 1).c_str())));
      EXPECT_TRUE(page.control(kCtrlPageIcon).visible());
      page.press(kCtrlAddressContinue);
    });
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

// Uses the same difference text control as the IP page, but with two flags and hence at most two
// lines.
TEST_F(CorrelationPages, NodePageShowsTheDifferencesAndTheThreeNodes) {
  struct Case {
    int differs1, differs2;
    std::vector<UINT> lines;
  };
  const Case cases[] = {{1, 0, {kMsgProjectAddressDiffers}},
                        {0, 1, {kMsgDriveAddressPending}},
                        {1, 1, {kMsgProjectAddressDiffers, kMsgDriveAddressPending}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.differs1 << c.differs2);
    auto question = std::make_shared<CNETDifferencesRequest>();
    question->nProjectAddress = 4;
    question->nDriveAddress1 = 5;
    // A negative node is shown as the plain number -1, not as an empty field.
    question->nDriveAddress2 = -1;
    question->bDiffers1 = c.differs1;
    question->bDiffers2 = c.differs2;
    AskThroughPage(question, kTemplateCNETDifferences, [&](WindowView page) {
      std::u16string expected;
      for (UINT line : c.lines) expected += (expected.empty() ? u"" : u"\n") + Text(line);
      EXPECT_EQ(page.control(kCtrlAddressDifferences).text(), expected);
      EXPECT_EQ(page.control(kCtrlProjectNode).text(), u"4");
      EXPECT_EQ(page.control(kCtrlDriveNode).text(), u"5");
      EXPECT_EQ(page.control(kCtrlDriveActualNode).text(), u"-1");
      page.press(kCtrlAddressContinue);
    });
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

TEST_F(CorrelationPages, ModbusPageShowsFourListsAndAcknowledges) {
  auto question = std::make_shared<ModbusMappingRequest>();
  question->strList1 = u"1, 2";
  question->strList2 = u"3";
  // An empty list in the middle has to leave its own field empty and not move the fourth list up.
  question->strList3 = u"";
  question->strList4 = u"a, b";
  AskThroughPage(question, kTemplateModbusMapping, [](WindowView page) {
    EXPECT_EQ(page.control(kCtrlPageText1).text(), u"1, 2");
    EXPECT_EQ(page.control(kCtrlPageText2).text(), u"3");
    EXPECT_EQ(page.control(kCtrlPageText3).text(), u"");
    EXPECT_EQ(page.control(kCtrlPageText4).text(), u"a, b");
    page.press(IDOK);
  });
  EXPECT_EQ(asked_.load(), TRUE);
}

// Each page's record, and whether Enter answers it (the page has a default button).
struct PageCase {
  const char* name;
  UINT templateId;
  // Makes a new record for each run, since a used one would still hold the answer of the run
  // before.
  std::function<std::shared_ptr<CorrelationRequest>()> make;
};

// Shared by the tests of keys and closing, which run the same steps on each page. A new page has
// to be added here to be covered by them.
std::vector<PageCase> EveryPage() {
  return {
      {"differences", kTemplateDiffsFound, [] { return std::make_shared<DiffsFoundRequest>(); }},
      {"I/O differences", kTemplateIODifferences, [] { return std::make_shared<IODifferencesRequest>(); }},
      {"language", kTemplateLanguageMismatch,
       [] {
         auto request = std::make_shared<LanguageMismatchRequest>();
         // With all options set, the three choices are enabled and the page starts on the first
         // one.
         request->nOption1 = request->nOption2 = request->nOption3 = 1;
         return request;
       }},
      {"enable differences", kTemplateEnableDifferences,
       [] { return std::make_shared<EnableDifferencesRequest>(); }},
      {"peripheral", kTemplateTempPeripheral, [] { return std::make_shared<TempPeripheralRequest>(); }},
      {"IP", kTemplateIPDifferences, [] { return std::make_shared<IPDifferencesRequest>(); }},
      {"node", kTemplateCNETDifferences, [] { return std::make_shared<CNETDifferencesRequest>(); }},
      {"Modbus", kTemplateModbusMapping, [] { return std::make_shared<ModbusMappingRequest>(); }},
  };
}

// Enter has to do what the page's confirming button does: the peripheral page gives its answer 5,
// and the language page is answered without being marked as cancelled.
TEST_F(CorrelationPages, EnterPressesTheDefaultButton) {
  for (const PageCase& c : EveryPage()) {
    SCOPED_TRACE(c.name);
    // No default button: see their own tests.
    if (c.templateId == kTemplateDiffsFound || c.templateId == kTemplateIODifferences) continue;
    const auto question = c.make();
    AskThroughPage(question, c.templateId, [](WindowView page) { page.enter(); });
    EXPECT_EQ(asked_.load(), TRUE);
    // The kind tells which record type stands behind the base pointer, so the cast below is valid
    // only after this check.
    if (question->nKind == kPageTempPeripheral) {
      EXPECT_EQ(static_cast<TempPeripheralRequest&>(*question).nAnswer, 5);
    }
    if (question->nKind == kPageLanguageMismatch)
      EXPECT_EQ(static_cast<LanguageMismatchRequest&>(*question).bCancelled, 0);
  }
}

// Escape ends the run with FALSE and the user's cancel as the reason, also on the pages that have
// a cancel button of their own, where pressing that button would give TRUE.
TEST_F(CorrelationPages, EscapeActsAsTheContainersCancel) {
  for (const PageCase& c : EveryPage()) {
    SCOPED_TRACE(c.name);
    const auto question = c.make();
    AskThroughPage(question, c.templateId, [](WindowView page) { page.escape(); });
    EXPECT_EQ(asked_.load(), FALSE);
    EXPECT_EQ(EndingReason(), Text(kMsgUserCancelled));
    // The count of pending parcels has to be back at 0 after the run; a leftover would carry over
    // into the next case.
    EXPECT_EQ(correlation_intake::PendingParcels(), 0);
  }
}

// Hides the container while the question is open. The worker must not stay in its wait: it gets
// FALSE, just as for a cancel, but here no ending is shown to the user.
TEST_F(CorrelationPages, APageThatGoesUnansweredReleasesTheWorker) {
  for (const PageCase& c : EveryPage()) {
    SCOPED_TRACE(c.name);
    AskThroughPage(c.make(), c.templateId, [this](WindowView) { drivePage_->ShowCorrelationContainer(FALSE); });
    EXPECT_EQ(asked_.load(), FALSE);
    EXPECT_TRUE(Boxes().empty()) << "the ending of a closed run is not shown";
    EXPECT_EQ(correlation_intake::PendingParcels(), 0);
  }
}

}  // namespace
}  // namespace compare_test

namespace compare_test {
namespace {

// Adds a run that ends by itself, so that the tests can start from a visible connect page.
class CorrelationConnectPage : public CorrelationPages {
 protected:
  // A run that ends with a reason, leaving the connect page up.
  kpl::test::WindowView EndedRun() {
    // Replaces the hook of an earlier run, and stays in place until a test sets another one.
    script_.hooks["Process_LocateDrive"] = [](ScriptedWorker& worker) {
      worker.m_pStatus->StopWithReason(u"The drive went away.");
      return FALSE;
    };
    Run();
    const kpl::test::WindowView page = kpl::test::driver().find(kTemplateConnect);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(page.exists() && IsWindowVisible(page.hwnd()));
    return page;
  }
};

// The detail depends on how the browse fails. E_FAIL counts as cancelled with both of the last
// values tried, E_UNEXPECTED counts as failed, and S_OK with an empty path means that no path was
// chosen. In each case the page stays up with the new reason.
TEST_F(CorrelationConnectPage, ABrowseWithoutAPathShowsWhyAndStartsNothing) {
  struct Case {
    const char* name;
    bool noBrowser;
    drivedb::test::BrowserAnswer answer;
    UINT detail;
  };
  const Case cases[] = {{"no browser", true, {}, kMsgBrowserNotCreated},
                        {"cancelled", false, {E_FAIL, u"", E_INVALIDARG}, kMsgBrowserCancelled},
                        {"invalid", false, {E_FAIL, u"", E_FAIL}, kMsgBrowserCancelled},
                        {"failed", false, {E_UNEXPECTED, u"", S_OK}, kMsgBrowserFailed},
                        {"closed", false, {S_OK, u"", S_OK}, kMsgNoDrivePath}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with a run of its own, which puts the first reason back in place of the
    // message left by the case before.
    kpl::test::WindowView page = EndedRun();
    EXPECT_EQ(page.control(kCtrlConnectReason).text(), u"The drive went away.");
    EXPECT_FALSE(page.control(kCtrlConnectStatus).visible());
    EXPECT_FALSE(page.control(kCtrlPageIcon).visible());
    // Only the next creation of the browser fails, so the cases after this one can create it
    // again.
    if (c.noBrowser) control().FailCreation(CLSID_QXDrivePathBrowser, E_OUTOFMEMORY, 1);
    else control().ScriptPathBrowser({c.answer});
    // Cleared after the run has ended, so that only calls caused by the button are counted.
    model_.ClearCalls();
    const int started = drivePage_->workersStarted;
    page.press(kCtrlConnectButton);
    PumpPending();
    // The detail is itself a resource text, inserted into the general message about a failed
    // browse.
    EXPECT_EQ(page.control(kCtrlConnectReason).text(),
              std::u16string(FormatCorrelationMessage(kMsgBrowseFailed, LoadResourceText(c.detail)).GetString()));
    EXPECT_EQ(drivePage_->workersStarted, started);
    EXPECT_TRUE(model_.CallsOf("SetModuleTextAttribute").empty());
    EXPECT_EQ(correlation_intake::PendingParcels(), 0);
  }
}

// A chosen path has to be written to the module once and handed to exactly one new worker, which
// sees it as its own drive path.
TEST_F(CorrelationConnectPage, AChosenPathIsStoredAndStartsOneNewRunWithIt) {
  kpl::test::WindowView page = EndedRun();
  control().ScriptPathBrowser({{S_OK, kDrivePathText, S_OK}});
  // The browse runs inside the page's bracket for long calls.
  control().AddFault({.operation = "GetCompletePathToTargetHWND", .outsideBracketOnly = true, .hr = E_UNEXPECTED,
                      .times = -1});
  // A value no path can equal, so that a run that never started is told apart from one that got an
  // empty path.
  std::u16string newRunPath = u"<no run>";
  // Replaces the hook that ended the first run. It refers to a local variable, which is valid
  // because the test waits for the worker before it returns.
  script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
    newRunPath = std::u16string(worker.m_strDrivePath.GetString());
    return FALSE;
  };
  model_.ClearCalls();
  const int started = drivePage_->workersStarted;
  // Taken before the press for the same reason as in AskThroughPage: the new run may end quickly.
  const int ended = script_.ended.load();
  page.press(kCtrlConnectButton);
  WaitForWorkers(ended + 1);
  EXPECT_EQ(drivePage_->workersStarted, started + 1);
  EXPECT_EQ(newRunPath, kDrivePathText);
  // Only the beginning of the call is given, up to its second argument; the path is then searched
  // for in the recorded text.
  const auto stored = model_.CallsOf("SetModuleTextAttribute(3, 101");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].find(Narrow(kDrivePathText)), std::string::npos);
  control().ClearFaults();
}

// Here the run stops to wait for module statuses, so connecting again is not offered. The status
// text and the icon go together: a text shows both, and an empty text hides both again.
TEST_F(CorrelationConnectPage, AStoppedRunWaitingForItsModulesOffersNoConnectButShowsTheirStatus) {
  script_.hooks["Process_LocateDrive"] = [](ScriptedWorker& worker) {
    worker.m_pStatus->StopForModuleStatus();
    return TRUE;
  };
  drivePage_->moduleStatuses = {0, 9};
  Run();
  const kpl::test::WindowView page = kpl::test::driver().find(kTemplateConnect);
  ASSERT_TRUE(page.exists());
  EXPECT_FALSE(page.control(kCtrlConnectButton).visible());
  EXPECT_FALSE(page.control(kCtrlConnectHint).visible());
  drivePage_->Container()->ShowConnectStatusText(u"Port 1: faulted");
  EXPECT_EQ(page.control(kCtrlConnectStatus).text(), u"Port 1: faulted");
  EXPECT_TRUE(page.control(kCtrlConnectStatus).visible());
  EXPECT_TRUE(page.control(kCtrlPageIcon).visible());
  drivePage_->Container()->ShowConnectStatusText(CString());
  EXPECT_FALSE(page.control(kCtrlConnectStatus).visible());
  EXPECT_FALSE(page.control(kCtrlPageIcon).visible());
}

}  // namespace
}  // namespace compare_test
