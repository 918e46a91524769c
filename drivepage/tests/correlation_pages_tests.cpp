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
#include "worker/CorrelationPages.h"

namespace compare_test {
namespace {

using kpl::test::WindowView;

constexpr char16_t kDrivePathText[] = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class CorrelationPages : public CorrelationWorkerTest {
 protected:
  void SetUp() override {
    CorrelationWorkerTest::SetUp();
    if (HasFatalFailure()) return;
    // A user reaches only what is on the screen: the drive page is shown, as the host shows it.
    ShowWindow(drivePage_->Hwnd(), SW_SHOW);
  }
  // Asks `question` in the run's second phase, lets `work` act on its page once shown, and serves the run to its
  // end. Whether the worker's wait ended with an answer goes to asked_.
  void AskThroughPage(const std::shared_ptr<CorrelationRequest>& question, UINT templateId,
                      const std::function<void(WindowView)>& work) {
    boxes_.clear();
    asked_ = -1;
    script_.hooks["Process_LocateDrive"] = [this, question](ScriptedWorker& worker) {
      asked_ = worker.AskQuestion(question);
      return FALSE;
    };
    const int ended = script_.ended.load();
    drivePage_->StartWorkerCorrelation(CString());
    ASSERT_TRUE(kpl::test::driver().pumpUntil(
        [&] {
          const WindowView page = kpl::test::driver().find(templateId);
          return page.exists() && IsWindowVisible(page.hwnd());
        },
        20000));
    work(kpl::test::driver().find(templateId));
    WaitForWorkers(ended + 1);
  }
  // The text the run ended with, as its box shows it.
  std::u16string EndingReason() {
    const auto boxes = Boxes();
    if (boxes.size() != 1) return u"<" + std::u16string(boxes.empty() ? u"no box" : u"several boxes") + u">";
    const std::u16string tail = u"\n\n" + Text(kMsgOnlineTreeNotLoaded);
    const std::u16string& text = boxes[0].text;
    return text.size() >= tail.size() ? text.substr(0, text.size() - tail.size()) : text;
  }

  std::atomic<int> asked_{-1};
};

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
    EXPECT_EQ(question->nAnswer, c.answer);
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

TEST_F(CorrelationPages, DifferencesPageWithNothingAllowedLeavesOnlyTheContainersCancel) {
  auto question = std::make_shared<DiffsFoundRequest>();
  AskThroughPage(question, kTemplateDiffsFound, [&](WindowView page) {
    EXPECT_FALSE(page.control(kCtrlDiffsUpload).enabled());
    EXPECT_FALSE(page.control(kCtrlDiffsDownload).enabled());
    EXPECT_EQ(page.control(kCtrlDiffsText).text(), Text(kMsgNeitherAllowed));
    page.enter();  // the page has no default button: nothing happens
    PumpPending();
    EXPECT_EQ(asked_.load(), -1) << "the worker still waits";
    drivePage_->Container()->SendMessage(WM_COMMAND, MAKEWPARAM(kCtrlCorrelationCancel, BN_CLICKED),
                                         reinterpret_cast<LPARAM>(
                                             drivePage_->Container()->GetDlgItem(kCtrlCorrelationCancel)->GetSafeHwnd()));
  });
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
    pageWindow = page.hwnd();
    page.press(kCtrlDiffsCompare);
    EXPECT_EQ(asked_.load(), -1) << "the worker still waits";
    page.press(kCtrlDiffsUpload);
  });
  const auto reports = control().Calls("ShowCompareReportList");
  ASSERT_EQ(reports.size(), 1u);
  const std::vector<std::string> expected = {";21;22", ";31;32", "21", "1",
                                             std::to_string(static_cast<LONG>(reinterpret_cast<intptr_t>(pageWindow))),
                                             Narrow(Text(kMsgReportTitleProject)), Narrow(Text(kMsgReportTitleDrive)),
                                             "Drive1", kDrivePath, "135168"};
  EXPECT_EQ(reports[0].inputs, expected);
  EXPECT_EQ(question->nAnswer, 0);
}

TEST_F(CorrelationPages, LanguagePageOffersTheAllowedChoicesAndAnswers) {
  struct Case {
    int option1, option2, option3;
    UINT heading;
    bool enabled1, enabled3;
    int preselected;  // nChoice before the user touches anything
  };
  const Case cases[] = {
      {0, 0, 0, kMsgLanguageNotUsable, false, false, 2}, {0, 1, 1, kMsgLanguageNotUsable, false, true, 3},
      {1, 1, 1, kMsgLanguageDiffers, true, true, 1},     {1, 1, 0, kMsgLanguageDiffers, true, false, 2},
      {1, 0, 1, kMsgLanguageNotInDrive, false, true, 3}, {1, 0, 0, kMsgLanguageNotInDrive, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option1 << c.option2 << c.option3);
    auto question = std::make_shared<LanguageMismatchRequest>();
    question->strProjectLanguage = u"English";
    question->strDriveLanguage = u"German";
    question->nOption1 = c.option1;
    question->nOption2 = c.option2;
    question->nOption3 = c.option3;
    int preselected = -1;
    AskThroughPage(question, kTemplateLanguageMismatch, [&](WindowView page) {
      EXPECT_EQ(page.control(kCtrlLanguagePageHeading).text(), Text(c.heading));
      EXPECT_EQ(page.control(kCtrlPageText1).text(), u"English");
      EXPECT_EQ(page.control(kCtrlPageText2).text(), u"German");
      EXPECT_EQ(page.control(kCtrlLanguageChoice1).text(),
                std::u16string(FormatCorrelationMessage(kMsgUseDriveLanguage, CString(u"English")).GetString()));
      EXPECT_EQ(page.control(kCtrlLanguageChoice2).text(),
                std::u16string(FormatCorrelationMessage(kMsgChangeDriveLanguage, CString(u"German")).GetString()));
      EXPECT_EQ(page.control(kCtrlLanguageChoice1).enabled(), c.enabled1);
      EXPECT_TRUE(page.control(kCtrlLanguageChoice2).enabled());
      EXPECT_EQ(page.control(kCtrlLanguageChoice3).enabled(), c.enabled3);
      const int radios[] = {kCtrlLanguageChoice1, kCtrlLanguageChoice2, kCtrlLanguageChoice3};
      for (int index = 0; index < 3; ++index)
        EXPECT_EQ(page.control(radios[index]).checked(), index + 1 == c.preselected ? BST_CHECKED : BST_UNCHECKED);
      preselected = question->nChoice;
      page.control(kCtrlLanguageChoice2).click();
      page.press(IDOK);
    });
    EXPECT_EQ(preselected, c.preselected);
    EXPECT_EQ(question->nChoice, 2);
    EXPECT_EQ(question->bCancelled, 0);
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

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

TEST_F(CorrelationPages, EnableDifferencesPageResetsTheAdapterOrAnswersCancelled) {
  struct Case {
    const char* name;
    int button;        // on the page
    int resetAnswer;   // of the reset dialog; 0: no reset dialog
    int resetCancelled;
  };
  const Case cases[] = {{"reset, drive back", IDOK, IDOK, 0},
                        {"reset, drive not back", IDOK, IDCANCEL, 1},
                        {"cancelled", kCtrlPageCancel, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kpl::test::driver().clear();
    std::vector<kpl::test::ModalInfo> resets;
    kpl::test::driver().install([&](kpl::test::Session& session) {
      if (session.info().templateId == kAdapterResetTemplate) {
        resets.push_back(session.info());
        session.answer(c.resetAnswer);
        return;
      }
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.push_back(session.info());
      session.answer(IDOK);
    });
    auto question = std::make_shared<EnableDifferencesRequest>();
    question->strEnables1 = u"00001111";
    question->strEnables2 = u"00000011";
    question->nDriveInstance = 12;
    question->nAdapterInstance = 13;
    HWND pageWindow = nullptr;
    AskThroughPage(question, kTemplateEnableDifferences, [&](WindowView page) {
      pageWindow = page.hwnd();
      EXPECT_EQ(page.control(kCtrlPageText1).text(), u"00001111");
      EXPECT_EQ(page.control(kCtrlPageText2).text(), u"00000011");
      page.press(c.button);
    });
    ASSERT_EQ(resets.size(), c.resetAnswer != 0 ? 1u : 0u);
    // A child page owns nothing: the reset dialog is owned by the window the page sits in.
    if (!resets.empty()) EXPECT_EQ(resets[0].owner, GetAncestor(pageWindow, GA_ROOT));
    EXPECT_EQ(question->bResetCancelled, c.resetCancelled);
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

TEST_F(CorrelationPages, PeripheralPageTellsTheDifferenceByItsBitsAndGoesOn) {
  struct Case {
    int bits;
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
    CString* const values[] = {&question->strValue1, &question->strValue2,  &question->strValue3,
                               &question->strValue4, &question->strValue5,  &question->strValue6,
                               &question->strValue7, &question->strValue8,  &question->strValue9,
                               &question->strValue10, &question->strValue11, &question->strValue12};
    for (int index = 0; index < 12; ++index) values[index]->Format(u"value %d", index + 1);
    question->bDiffers1 = c.differs1;
    question->bDiffers2 = c.differs2;
    question->bDiffers3 = c.differs3;
    AskThroughPage(question, kTemplateIPDifferences, [&](WindowView page) {
      std::u16string expected;
      for (UINT line : c.lines) expected += (expected.empty() ? u"" : u"\n") + Text(line);
      EXPECT_EQ(page.control(kCtrlAddressDifferences).text(), expected);
      for (int index = 0; index < 11; ++index)
        EXPECT_EQ(page.control(kCtrlAddressValue1 + index).text(), u"value " + std::u16string(
                                                                       CString(std::to_string(index + 1).c_str())));
      EXPECT_TRUE(page.control(kCtrlPageIcon).visible());
      page.press(kCtrlAddressContinue);
    });
    EXPECT_EQ(asked_.load(), TRUE);
  }
}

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
  std::function<std::shared_ptr<CorrelationRequest>()> make;
};

std::vector<PageCase> EveryPage() {
  return {
      {"differences", kTemplateDiffsFound, [] { return std::make_shared<DiffsFoundRequest>(); }},
      {"language", kTemplateLanguageMismatch,
       [] {
         auto request = std::make_shared<LanguageMismatchRequest>();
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

TEST_F(CorrelationPages, EnterPressesTheDefaultButton) {
  for (const PageCase& c : EveryPage()) {
    SCOPED_TRACE(c.name);
    if (c.templateId == kTemplateDiffsFound) continue;  // no default button: see its own test
    const auto question = c.make();
    AskThroughPage(question, c.templateId, [](WindowView page) { page.enter(); });
    EXPECT_EQ(asked_.load(), TRUE);
    if (question->nKind == kPageTempPeripheral) EXPECT_EQ(static_cast<TempPeripheralRequest&>(*question).nAnswer, 5);
    if (question->nKind == kPageLanguageMismatch)
      EXPECT_EQ(static_cast<LanguageMismatchRequest&>(*question).bCancelled, 0);
  }
}

TEST_F(CorrelationPages, EscapeActsAsTheContainersCancel) {
  for (const PageCase& c : EveryPage()) {
    SCOPED_TRACE(c.name);
    const auto question = c.make();
    AskThroughPage(question, c.templateId, [](WindowView page) { page.escape(); });
    EXPECT_EQ(asked_.load(), FALSE);
    EXPECT_EQ(EndingReason(), Text(kMsgUserCancelled));
    EXPECT_EQ(correlation_intake::PendingParcels(), 0);
  }
}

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
