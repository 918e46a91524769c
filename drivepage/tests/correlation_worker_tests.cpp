// The page-driven comparison's worker run as the drive page runs it: set-up and its failures, the phase driver
// with the phases of later work scripted, the two endings, the retried model calls, and the questions the
// worker asks through the test drive page.
#include <string>
#include <vector>

#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbIds.h"
#include "kpl/test/clock.h"
#include "kpl/test/com.h"
#include "support/AdcDriveModule.h"
#include "support/CorrelationWorkerBed.h"

namespace compare_test {
namespace {


// Runs the worker through the test drive page and checks what it leaves behind: the phases
// reached, the model calls, the boxes, the connect page's text and the container. A hook in
// script_.hooks stands in for a phase and gets the worker itself; a FALSE result or a stopped
// status ends the run there. Tests that act in mid-run start the worker themselves, pump messages
// until it has reached the wanted point, and then wait for its end. Hooks capture locals by
// reference, so the worker must have ended before those locals go. The last tests post messages to
// the page by hand.
TEST_F(CorrelationWorkerTest, ASetUpFailureEndsWithTheSetUpBoxAndRunsNoPhase) {
  struct Case {
    const char* name;
    CLSID failing;  // a server object that cannot be made; GUID_NULL: the drive module cookie is unknown
  };
  const Case cases[] = {{"no drive module", GUID_NULL},
                        {"schema manager", CLSID_QXDriveSchemaManager},
                        {"database manager", CLSID_QXDriveDBManager},
                        {"peer communication", CLSID_QXDrivePeerCommunication01},
                        {"parameter", CLSID_QXDriveParameter},
                        {"virtual parameter", CLSID_QXDriveVirtualParameter},
                        {"compare", CLSID_QXDriveCompare}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    // The other cases need the registered cookie back, so that the object named in the row is what
    // fails.
    drivePage_->cookie = c.failing == GUID_NULL ? driveModuleCookie_ + 77 : driveModuleCookie_;
    if (c.failing != GUID_NULL) control().FailCreation(c.failing, E_OUTOFMEMORY, 1);
    Run();
    EXPECT_TRUE(Phases().empty());
    const auto boxes = Boxes();
    // An ASSERT, because the lines below read boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, Text(kMsgFailureUnknown));
    EXPECT_EQ(boxes[0].text, Text(kMsgOnlineTreeNotLoaded));
    EXPECT_NE(drivePage_->Container(), nullptr) << "the container stays for the user";
  }
}

// The product group is decided in the set-up, so the hook on an early phase can read the flag and
// end the run at once. 2193 lies right beside the member 2192 and must still be refused.
TEST_F(CorrelationWorkerTest, SetUpMarksTheServerAndKnowsTheProductGroup) {
  const std::pair<int, BOOL> codes[] = {{2192, TRUE}, {1168, TRUE}, {3216, TRUE}, {6288, TRUE},
                                        {6544, TRUE}, {2193, FALSE}, {0, FALSE}};
  std::vector<BOOL> seen;
  script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
    seen.push_back(worker.m_bProductGroup);
    return FALSE;
  };
  for (const auto& [code, inGroup] : codes) {
    model_.Answer("GetModuleAttribute(1, 129, 0)", S_OK, {code});
    Run();
  }
  std::vector<BOOL> expected;
  for (const auto& [code, inGroup] : codes) expected.push_back(inGroup);
  EXPECT_EQ(seen, expected);
  std::vector<std::string> marks;
  // Each run writes the mark twice, "1" and later "0", which makes 14 entries for the seven codes,
  // with "1" at the even places. As these runs all end early, this also shows that the mark is
  // taken back after a failed phase.
  for (const drivedb::test::CallRecord& call : control().Calls("SetGenericData"))
    if (call.inputs.size() >= 4 && call.inputs[1] == "1020") marks.push_back(call.inputs[3]);
  ASSERT_EQ(marks.size(), 2 * std::size(codes));
  for (size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i], i % 2 == 0 ? "1" : "0");
}

// The model's answer to the flag query decides whether VerifyModbusMapping runs: 0 gives seven
// phases, 1 gives eight, with the extra one right after the configuration check.
TEST_F(CorrelationWorkerTest, ProcessRunsThePhasesInOrderWithTheirProgressAndFinishes) {
  for (int usesCommModule : {0, 1}) {
    SCOPED_TRACE(usesCommModule);
    script_.phases.clear();
    script_.progress.clear();
    model_.Answer("GetModuleAttributeFlag(1, 130, 0, 0)", S_OK, {usesCommModule});
    Run();
    std::vector<std::string> expected = {"Process_Initialize", "Process_LocateDrive", "UpdateAllPortsCCVData",
                                         "Subprocess_VerifyData_Configuration"};
    if (usesCommModule != 0) expected.push_back("VerifyModbusMapping");
    for (const char* phase : {"Subprocess_VerifyIOConnectionData", "UploadALL", "Process_CorrectDiffs"})
      expected.push_back(phase);
    EXPECT_EQ(Phases(), expected);
    // Entries 1 and 2 are read below, so at least three must exist; entry 0 is not checked.
    ASSERT_GE(script_.progress.size(), 3u);
    EXPECT_EQ(script_.progress[1].nPercent, 1);
    EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(script_.progress[1].strCaption)), Text(kCaptionInitializing));
    EXPECT_EQ(script_.progress[2].nPercent, 25);
    EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(script_.progress[2].strCaption)),
              Text(kCaptionVerifyingConfiguration));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(drivePage_->Container(), nullptr) << "a finished run closes its container";
    // The page lives through both rounds and its counter is not reset: one archive update after
    // the first run, two after the second. The formula relies on the loop going 0, then 1.
    EXPECT_EQ(drivePage_->archiveUpdates, usesCommModule + 1);
    EXPECT_GE(drivePage_->progressUpdates, 2);
  }
}

// A stop can reach the phase driver in two ways: through the status while the phase itself returns
// TRUE, or through a phase that returns FALSE and leaves no reason. The second gets the general
// failure text.
TEST_F(CorrelationWorkerTest, AStopBetweenPhasesEndsWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(CCorrelationStatus&)> stop;  // null: the phase fails without a reason
    std::u16string text;
    bool restartArmed;
  };
  const Case cases[] = {
      {"reason", [](CCorrelationStatus& s) { s.StopWithReason(u"The drive went away."); }, u"The drive went away.",
       false},
      {"cancel", [](CCorrelationStatus& s) { s.Cancel(); }, Text(kMsgUserCancelled), false},
      {"module status",
       [this](CCorrelationStatus& s) {
         drivePage_->moduleStatuses = {0, 9};  // read by the page only once the run has ended
         s.StopForModuleStatus();
       },
       Text(kMsgModuleNotReady), true},
      {"failure without reason", nullptr, Text(kMsgFailureUnknown), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    script_.phases.clear();
    // The module status case changes this list from inside its hook, so it is put back for the
    // case that follows.
    drivePage_->moduleStatuses = {0};
    script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
      if (c.stop) {
        c.stop(*worker.m_pStatus);
        return TRUE;  // the driver still finds the stop
      }
      return FALSE;
    };
    Run();
    EXPECT_EQ(Phases().back(), "Process_LocateDrive");
    // Once phases have run, an ending is told on the connect page and not in a box, unlike a
    // set-up failure.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ConnectReason(), c.text);
    ASSERT_NE(drivePage_->Container(), nullptr);
    // Only the stop for the module status arms the restart; a reason, a cancel or a plain failure
    // leaves it off.
    EXPECT_EQ(drivePage_->Container()->IsRestartArmed(), c.restartArmed);
  }
}

TEST_F(CorrelationWorkerTest, OnOKCommitsWhatTheRunMadeAndChanged) {
  struct Case {
    int projectSI;
    BOOL changes;
    int adc;
    std::vector<std::string> calls;
  };
  // The last argument of command 108 follows the changes flag. CompositeModuleCommit needs both
  // changes and ADC support: the first row has ADC without changes, the second changes without
  // ADC, and neither makes the call. A project instance, 9 in the last row, adds commands 105 and
  // 147 before the commit and 106 after it.
  const Case cases[] = {
      {0, FALSE, 1, {"DoCommand(1, 108, 1, 0)", "SetAllowCompositeModuleCommit(1)"}},
      {0, TRUE, 0, {"SetAllowCompositeModuleCommit(1)", "DoCommand(1, 108, 1, 1)", "SetAllowCompositeModuleCommit(1)"}},
      {0, TRUE, 1,
       {"SetAllowCompositeModuleCommit(1)", "CompositeModuleCommit()", "DoCommand(1, 108, 1, 1)",
        "SetAllowCompositeModuleCommit(1)"}},
      {9, FALSE, 0,
       {"DoCommand(1, 105, 0, 0)", "DoCommand(1, 147, 0, 0)", "DoCommand(1, 108, 1, 0)", "DoCommand(3, 106, 0, 0)",
        "SetAllowCompositeModuleCommit(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.projectSI << " " << c.changes << " " << c.adc);
    model_.Answer("ADCSupportedTxq", S_OK, {c.adc});
    // Set in the last phase, so no later phase can alter the values before the ending reads them.
    // TRUE lets the run end as a success.
    script_.hooks["Process_CorrectDiffs"] = [&](ScriptedWorker& worker) {
      worker.m_nProjectHostSI = c.projectSI;
      worker.m_bChangesApplied = c.changes;
      return TRUE;
    };
    model_.ClearCalls();
    Run();
    EXPECT_EQ(EndingCalls(), c.calls);
  }
}

TEST_F(CorrelationWorkerTest, OnCancelDropsOnlyTheTreesTheRunMade) {
  struct Case {
    int projectSI;
    int onlineSI;
    std::vector<std::string> calls;
  };
  // 0 means that the run made no such tree. The commands don't carry the instance numbers, so 7
  // and 8 matter only by not being 0. When both exist, the project's goes first.
  const Case cases[] = {{0, 0, {}},
                        {7, 0, {"DoCommand(3, 106, 0, 0)"}},
                        {0, 8, {"DoCommand(2, 111, 0, 0)"}},
                        {7, 8, {"DoCommand(3, 106, 0, 0)", "DoCommand(2, 111, 0, 0)"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.projectSI << " " << c.onlineSI);
    // The FALSE result sends the run to its cancel ending, with the two instances already set.
    script_.hooks["UploadALL"] = [&](ScriptedWorker& worker) {
      worker.m_nProjectHostSI = c.projectSI;
      worker.m_nOnlineHostSI = c.onlineSI;
      return FALSE;
    };
    model_.ClearCalls();
    Run();
    EXPECT_EQ(EndingCalls(), c.calls);
  }
}

TEST_F(CorrelationWorkerTest, ARejectedCallIsRepeatedTenTimesAtMostOnThePlatformClock) {
  struct Case {
    int rejections;
    HRESULT result;
    int64_t pausedMs;
  };
  // With 9 rejections the call pauses after each and the tenth attempt gets through: 9 * 500 =
  // 4500 ms. With 11 it gives up after ten pauses, 5000 ms, and hands back the rejection. Without
  // a rejection there is no pause.
  const Case cases[] = {{9, S_OK, 9 * 500}, {11, RPC_E_CALL_REJECTED, 10 * 500}, {0, S_OK, 0}};
  // The manual clock doesn't move with real time, so the pauses can be compared exactly.
  kpl::test::Clock::useManual(1'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rejections);
    HRESULT hr = E_FAIL;
    // No case expects -1 or E_FAIL, so a hook that never ran would show.
    int64_t paused = -1;
    int value = 0;
    script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
      // Armed right before the call, so that the set-up's own calls on this interface don't use
      // the rejections up. The 0 after the call clears those left over, which the ending would
      // otherwise meet.
      kpl::test::rejectNextCalls(IID_IDriveModule, c.rejections);
      const int64_t start = kpl::test::Clock::now();
      hr = worker.GetModuleAttribute(1, 124, 0, &value);
      paused = kpl::test::Clock::now() - start;
      kpl::test::rejectNextCalls(IID_IDriveModule, 0);
      return FALSE;
    };
    model_.ClearCalls();
    Run();
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(paused, c.pausedMs);
    // A rejected attempt never reaches the model: nine rejections and a success are recorded as
    // one call, and giving up as none.
    EXPECT_EQ(model_.CallsOf("GetModuleAttribute(1, 124, 0)").size(), c.result == S_OK ? 1u : 0u);
  }
  // Needed for the tests that follow. An ASSERT added above would leave the test early and skip
  // it.
  kpl::test::Clock::useReal();
}

TEST_F(CorrelationWorkerTest, CompareADCSignatureClearsTheUploadFlagOnlyForEqualSignatures) {
  struct Case {
    const char* name;
    AdcDriveModule::PortAdc adc;
    const char16_t* device;
    BOOL upload;
    int reads;
  };
  // The two numbers in the braces are support and enabling. In the last two rows the signatures
  // are equal, so the flag stays TRUE because ADC is missing there and not because of a
  // difference; the signatures are not even read.
  const Case cases[] = {{"equal", {S_OK, 1, 1}, u"A1B2", FALSE, 1},
                        {"different", {S_OK, 1, 1}, u"A1B3", TRUE, 1},
                        {"not enabled", {S_OK, 1, 0}, u"A1B2", TRUE, 0},
                        {"not supported", {S_OK, 0, 1}, u"A1B2", TRUE, 0}};
  AdcDriveModule adcModel;
  DWORD cookie = 0;
  // The worker finds its drive module through the cookie, so giving the page this one puts
  // adcModel in place of the usual model.
  ASSERT_EQ(git_->RegisterInterfaceInGlobal(static_cast<IDriveModule*>(&adcModel), IID_IDriveModule, &cookie), S_OK);
  drivePage_->cookie = cookie;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adcModel.ports[2] = c.adc;
    adcModel.storedSignature = u"A1B2";
    adcModel.deviceSignature = c.device;
    adcModel.signatureReads = 0;
    BOOL result = FALSE;
    BOOL upload = FALSE;
    script_.hooks["Process_Initialize"] = [&](ScriptedWorker& worker) {
      result = worker.CompareADCSignature(2);
      upload = worker.m_bPortUpload[2];
      return FALSE;
    };
    Run();
    EXPECT_TRUE(result);
    EXPECT_EQ(upload, c.upload);
    EXPECT_EQ(adcModel.signatureReads.load(), c.reads);
  }
  // adcModel is a local object, so its registration must go before it does.
  git_->RevokeInterfaceFromGlobal(cookie);
}

// ---- questions

TEST_F(CorrelationWorkerTest, AQuestionThatNoPageShowsStopsTheRunWithItsReason) {
  // A question of a kind that has no page.
  BOOL asked = TRUE;
  // The hook returns TRUE although the question failed, so it is the stopped status and not the
  // phase's result that must end the run.
  script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
    asked = worker.AskQuestion(std::make_shared<CorrelationRequest>(kPageSetupFailed + 1));
    return TRUE;
  };
  Run();
  EXPECT_FALSE(asked);
  EXPECT_EQ(Phases().back(), "Process_LocateDrive") << "nothing after the question runs";
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ConnectReason(), Text(kMsgQuestionNotShown));
  EXPECT_EQ(correlation_intake::PendingParcels(), 0);
}

// Both ways out change the status, which sets the event the worker waits on. They differ in what
// the user sees afterwards.
TEST_F(CorrelationWorkerTest, AWaitingQuestionIsReleasedByCancelAndByClosingTheContainer) {
  for (bool closeContainer : {false, true}) {
    SCOPED_TRACE(closeContainer ? "close" : "cancel");
    boxes_.clear();
    script_.phases.clear();
    // The page takes the question but leaves it unanswered, so the worker is still waiting when
    // the test acts.
    drivePage_->holdQuestions = true;
    drivePage_->questionsHeld = 0;
    script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
      return worker.AskQuestion(std::make_shared<TempPeripheralRequest>());
    };
    // Read before the start, so that the wait below is for this run's end and not for that of an
    // earlier round.
    const int ended = script_.ended.load();
    drivePage_->StartWorkerCorrelation(CString());
    // The question arrives as a message to this thread's window, so the test has to pump; a plain
    // wait would never see it.
    ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return drivePage_->questionsHeld == 1; }, 20000));
    if (closeContainer) {
      drivePage_->ShowCorrelationContainer(FALSE);
    } else {
      CWnd* cancel = drivePage_->Container()->GetDlgItem(kCtrlCorrelationCancel);
      ASSERT_NE(cancel, nullptr);
      // Sends what a click on the button sends, so the cancel goes through the container's own
      // command handling.
      drivePage_->Container()->SendMessage(WM_COMMAND, MAKEWPARAM(kCtrlCorrelationCancel, BN_CLICKED),
                                           reinterpret_cast<LPARAM>(cancel->GetSafeHwnd()));
    }
    WaitForWorkers(ended + 1);
    EXPECT_EQ(Phases().back(), "Process_LocateDrive");
    EXPECT_TRUE(Boxes().empty());
    if (closeContainer) {
      EXPECT_EQ(ConnectReason(), u"<no connect page>") << "the ending of a closed run is not shown";
    }
    else EXPECT_EQ(ConnectReason(), Text(kMsgUserCancelled));
    EXPECT_EQ(correlation_intake::PendingParcels(), 0);
  }
}

TEST_F(CorrelationWorkerTest, AQuestionAfterTheContainerClosedNeitherWaitsNorShows) {
  // Holds the worker inside its phase until the container is closed, which fixes the order: the
  // question is certainly asked after the closing.
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> inPhase{false};
  BOOL asked = TRUE;
  script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
    inPhase = true;
    WaitForSingleObject(closed, INFINITE);
    asked = worker.AskQuestion(std::make_shared<DiffsFoundRequest>());
    return TRUE;
  };
  const int ended = script_.ended.load();
  drivePage_->StartWorkerCorrelation(CString());
  ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return inPhase.load(); }, 20000));
  drivePage_->ShowCorrelationContainer(FALSE);
  SetEvent(closed);
  WaitForWorkers(ended + 1);
  // Closed only after the worker has ended, since the worker waits on this handle.
  CloseHandle(closed);
  EXPECT_FALSE(asked);
  EXPECT_TRUE(drivePage_->questionResults.empty()) << "nothing was posted";
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(correlation_intake::PendingParcels(), 0);
}

TEST_F(CorrelationWorkerTest, AQuestionWithoutAContainerStopsItsRunAndIsFreed) {
  auto* status = new CCorrelationStatus;
  auto question = std::make_shared<DiffsFoundRequest>();
  std::weak_ptr<DiffsFoundRequest> watch = question;
  const auto token = correlation_intake::Deposit(drivePage_->Hwnd(), std::move(question));
  // The message carries two tokens, the status in wParam and the question's record in lParam, as a
  // worker would post them.
  ASSERT_TRUE(PostMessageW(drivePage_->Hwnd(), WM_CORRELATION_QUESTION, status->Token(), token));
  PumpPending();
  // Without a container the page fails the message, and it must also stop the status and set its
  // event, or a worker would wait for an answer that never comes.
  EXPECT_EQ(drivePage_->questionResults, (std::vector<LRESULT>{E_FAIL}));
  CString reason;
  CorrelationState state = kCorrelationRunning;
  status->GetState(reason, state);
  EXPECT_EQ(state, kCorrelationStoppedWithReason);
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(reason)), Text(kMsgQuestionNotShown));
  EXPECT_EQ(WaitForSingleObject(status->AnsweredEvent(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(watch.expired());
  status->Release();
}

// ---- the page's intake

TEST_F(CorrelationWorkerTest, MessagesOfAClosedRunOrAGoneWorkerAreIgnoredAndFreed) {
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> inPhase{false};
  script_.hooks["Process_LocateDrive"] = [&](ScriptedWorker& worker) {
    inPhase = true;
    WaitForSingleObject(closed, INFINITE);
    // Runs only after the new container is up, so this late stop meets a status that is already
    // closing.
    worker.m_pStatus->StopWithReason(u"late");  // absorbed: the run is closing
    return FALSE;
  };
  const int ended = script_.ended.load();
  drivePage_->StartWorkerCorrelation(CString());
  ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return inPhase.load(); }, 20000));
  // A new run replaces the old one while its worker is still busy.
  script_.hooks.clear();
  drivePage_->ShowCorrelationContainer(TRUE);
  SetEvent(closed);
  WaitForWorkers(ended + 1);
  CloseHandle(closed);
  EXPECT_TRUE(Boxes().empty()) << "the old worker's ending does not reach the new container";
  EXPECT_EQ(correlation_intake::PendingParcels(), 0);
  // The new container has a status of its own, which the old worker's stop and ending must leave
  // running.
  EXPECT_EQ(drivePage_->Container()->GetStatus()->State(), kCorrelationRunning);
}

TEST_F(CorrelationWorkerTest, AnotherRunsQuestionIsNotShownButReleasesItsWorker) {
  drivePage_->ShowCorrelationContainer(TRUE);
  // This status is alive, so its token does lead to a status, just not to the one the page's
  // container holds.
  auto* foreign = new CCorrelationStatus;
  auto question = std::make_shared<LanguageMismatchRequest>();
  std::weak_ptr<LanguageMismatchRequest> watch = question;
  const auto token = correlation_intake::Deposit(drivePage_->Hwnd(), std::move(question));
  ASSERT_TRUE(PostMessageW(drivePage_->Hwnd(), WM_CORRELATION_QUESTION, foreign->Token(), token));
  PumpPending();
  // The result is 0, not the E_FAIL of a page without a container. The event is set but the state
  // stays running, so the worker is released without being given a stop.
  EXPECT_EQ(drivePage_->questionResults, (std::vector<LRESULT>{0}));
  EXPECT_EQ(WaitForSingleObject(foreign->AnsweredEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(foreign->State(), kCorrelationRunning);
  EXPECT_EQ(drivePage_->Container()->GetStatus()->State(), kCorrelationRunning);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(Boxes().empty());
  foreign->Release();
}

TEST_F(CorrelationWorkerTest, APageDestroyedWithMessagesQueuedLeavesNothingBehind) {
  auto* status = new CCorrelationStatus;
  auto ended = std::make_shared<CorrelationEndedRequest>(kPageEndedConnect, u"why");
  auto start = std::make_shared<CorrelationStartPath>();
  std::weak_ptr<CorrelationEndedRequest> watchEnded = ended;
  std::weak_ptr<CorrelationStartPath> watchStart = start;
  // Kept in a local because both records are deposited under this handle, by which the table finds
  // them when the window goes.
  const HWND page = drivePage_->Hwnd();
  ASSERT_TRUE(PostMessageW(page, WM_CORRELATION_ENDED, status->Token(),
                           correlation_intake::Deposit(page, std::move(ended))));
  ASSERT_TRUE(PostMessageW(page, WM_CORRELATION_START, status->Token(),
                           correlation_intake::Deposit(page, std::move(start))));
  // Nothing was pumped since the posts, so no handler has taken the records; destroying the page
  // has to free them. The pump afterwards shows that no late message brings anything back.
  drivePage_->Destroy();
  PumpPending();
  EXPECT_TRUE(watchEnded.expired());
  EXPECT_TRUE(watchStart.expired());
  EXPECT_EQ(correlation_intake::PendingParcels(), 0);
  // The queued messages held only a token and no reference, so this one is still the test's to
  // give back.
  status->Release();
}

}  // namespace
}  // namespace compare_test
