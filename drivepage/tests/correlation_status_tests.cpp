// The status the page-driven comparison's two threads share, and the token table its messages travel through.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "worker/CorrelationMessageIntake.h"
#include "worker/CorrelationRequests.h"
#include "worker/CorrelationStatus.h"

namespace {

// Checks the run's status object and the parcel table directly, without a drive page or a worker
// run. The status tests bring a status into a known state, make one more call and read back the
// state, the text and the answered event. The intake tests put records into the table and take
// them out by token, with weak pointers showing when a record is really freed. EventSet polls with
// a zero timeout, so a missing signal fails an expectation instead of hanging the test.
bool EventSet(CCorrelationStatus& status) { return WaitForSingleObject(status.AnsweredEvent(), 0) == WAIT_OBJECT_0; }

// A status to test and release at the end of the scope.
struct HeldStatus {
  // Starts with one reference, which the destructor gives back through Release and not delete, as
  // the status frees itself at its last reference. Don't copy the struct: each copy would release
  // that same reference.
  CCorrelationStatus* status = new CCorrelationStatus;
  ~HeldStatus() { status->Release(); }
  CCorrelationStatus* operator->() const { return status; }
};

// Puts a fresh status into `state` with the text "first" (a closing status keeps the text of its stop).
void Enter(CCorrelationStatus& status, CorrelationState state) {
  // Closing takes two steps, because a running status that closes directly keeps no text. The rows
  // that start from closing expect "first", which only an earlier stop can leave behind.
  if (state == kCorrelationContainerClosing) status.SetState(u"first", kCorrelationStoppedWithReason);
  if (state != kCorrelationRunning) status.SetState(u"first", state);
}

// `expected` and `expectedText` are what GetState must give after SetState(u"second", to). The
// text "first" means the call was refused or kept the earlier text, "second" that its own text was
// taken.
struct Transition {
  CorrelationState from;
  CorrelationState to;
  CorrelationState expected;
  const char16_t* expectedText;
};

// The rows amount to a ranking: a stop with a reason gives way to a cancel or a module stop, those
// two give way only to closing, and closing gives way to nothing.
TEST(CorrelationStatus, SetStateFollowsTheTransitionTableAndAlwaysSetsTheEvent) {
  const Transition table[] = {
      {kCorrelationRunning, kCorrelationStoppedWithReason, kCorrelationStoppedWithReason, u"second"},
      {kCorrelationRunning, kCorrelationCancelled, kCorrelationCancelled, u"second"},
      {kCorrelationRunning, kCorrelationModuleNotReady, kCorrelationModuleNotReady, u"second"},
      {kCorrelationRunning, kCorrelationContainerClosing, kCorrelationContainerClosing, u""},
      {kCorrelationStoppedWithReason, kCorrelationStoppedWithReason, kCorrelationStoppedWithReason, u"second"},
      {kCorrelationStoppedWithReason, kCorrelationCancelled, kCorrelationCancelled, u"second"},
      {kCorrelationStoppedWithReason, kCorrelationModuleNotReady, kCorrelationModuleNotReady, u"second"},
      {kCorrelationCancelled, kCorrelationStoppedWithReason, kCorrelationCancelled, u"first"},
      {kCorrelationCancelled, kCorrelationModuleNotReady, kCorrelationCancelled, u"first"},
      {kCorrelationCancelled, kCorrelationContainerClosing, kCorrelationContainerClosing, u"first"},
      {kCorrelationModuleNotReady, kCorrelationStoppedWithReason, kCorrelationModuleNotReady, u"first"},
      {kCorrelationModuleNotReady, kCorrelationCancelled, kCorrelationModuleNotReady, u"first"},
      {kCorrelationModuleNotReady, kCorrelationContainerClosing, kCorrelationContainerClosing, u"first"},
      // A closing run stays closed: a late stop of its worker must not make the page take its messages again.
      {kCorrelationContainerClosing, kCorrelationRunning, kCorrelationContainerClosing, u"first"},
      {kCorrelationContainerClosing, kCorrelationStoppedWithReason, kCorrelationContainerClosing, u"first"},
      {kCorrelationContainerClosing, kCorrelationCancelled, kCorrelationContainerClosing, u"first"},
      {kCorrelationContainerClosing, kCorrelationModuleNotReady, kCorrelationContainerClosing, u"first"},
  };
  for (const Transition& row : table) {
    SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
    HeldStatus status;
    Enter(*status.status, row.from);
    // Enter has already set the event for every start but running. Without this reset the last
    // check of the loop would pass even if the call under test signalled nothing.
    ResetEvent(status->AnsweredEvent());
    status->SetState(u"second", row.to);
    CString text;
    // No row expects running, so a GetState that failed to write the state would be noticed.
    CorrelationState state = kCorrelationRunning;
    status->GetState(text, state);
    EXPECT_EQ(state, row.expected);
    EXPECT_EQ(std::u16string_view(text), std::u16string_view(row.expectedText));
    // Holds for refused changes too: cancelled -> stopped keeps its state and text, yet still
    // wakes a thread waiting on the event.
    EXPECT_TRUE(EventSet(*status.status));
  }
}

// Unlike SetState, this call leaves the event alone as well as the state when the run has already
// stopped.
TEST(CorrelationStatus, SetStateIfRunningActsOnlyWhileRunning) {
  HeldStatus running;
  running->SetStateIfRunning(0, kCorrelationStoppedWithReason);
  EXPECT_EQ(running->State(), kCorrelationStoppedWithReason);
  EXPECT_TRUE(EventSet(*running.status));

  for (CorrelationState stop : {kCorrelationStoppedWithReason, kCorrelationCancelled, kCorrelationModuleNotReady,
                                kCorrelationContainerClosing}) {
    HeldStatus status;
    Enter(*status.status, stop);
    ResetEvent(status->AnsweredEvent());
    status->SetStateIfRunning(0, kCorrelationStoppedWithReason);
    CString text;
    CorrelationState state = kCorrelationRunning;
    status->GetState(text, state);
    EXPECT_EQ(state, stop);
    EXPECT_FALSE(EventSet(*status.status)) << "state " << stop;
  }
}

// The first stop wins here because it ranks higher, not because it came first: a plain stop with a
// reason could still be replaced.
TEST(CorrelationStatus, StopWithReasonKeepsACancelOrAModuleStop) {
  HeldStatus cancelled;
  cancelled->Cancel();
  cancelled->StopWithReason(u"late");
  EXPECT_EQ(cancelled->State(), kCorrelationCancelled);
  HeldStatus notReady;
  notReady->StopForModuleStatus();
  notReady->StopWithReason(u"late");
  EXPECT_EQ(notReady->State(), kCorrelationModuleNotReady);
  // The lock is taken again inside: a deadlock would hang here.
  HeldStatus running;
  running->StopWithReason(u"why");
  CString text;
  CorrelationState state = kCorrelationRunning;
  running->GetState(text, state);
  EXPECT_EQ(state, kCorrelationStoppedWithReason);
  EXPECT_EQ(std::u16string_view(text), u"why");
  EXPECT_TRUE(running->IsStopped());
}

TEST(CorrelationStatus, TheLastReleaseFromEitherThreadFreesItOnce) {
  for (int round = 0; round < 200; ++round) {
    auto* status = new CCorrelationStatus;
    // Read while the status is certainly alive; after the releases the pointer must not be used,
    // only the token.
    const correlation_intake::Token token = status->Token();
    status->AddRef();  // the worker's reference
    std::atomic<bool> go{false};
    // The worker spins on `go` until both threads are ready, so the two releases fall close
    // together and either may be the last. The many rounds give both orders a chance.
    std::thread worker([&] {
      while (!go.load()) std::this_thread::yield();
      status->Release();
    });
    go = true;
    status->Release();  // the container's
    // Joined before the lookup, as the worker might otherwise still hold its reference and the
    // token would still find the status.
    worker.join();
    // Gone: a message that still names it finds nothing.
    EXPECT_EQ(CCorrelationStatus::FromToken(token), nullptr);
  }
}

TEST(CorrelationStatus, ProgressIsCopiedWholeWhileTheWorkerWritesIt) {
  HeldStatus status;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) {
      // Caption and detail are written by two calls, so a copy taken between them may pair an odd
      // caption with an even detail. The reader therefore checks each caption by itself.
      status->SetProgress(i % 101, (i % 2) != 0 ? CString(u"odd caption") : CString(u"even"));
      status->SetProgressDetail((i % 2) != 0 ? CString(u"odd detail") : CString(u"even"));
    }
    done = true;
  });
  // An empty caption is accepted because the first copy may be taken before the worker's first
  // write.
  while (!done.load()) {
    const CorrelationProgress copy = status->GetProgress();
    EXPECT_TRUE(copy.strCaption.IsEmpty() || copy.strCaption == u"odd caption" || copy.strCaption == u"even");
    EXPECT_LE(copy.nPercent, 100);
  }
  worker.join();
  // The last i is 1999, and 1999 - 19 * 101 = 80. The detail written after it must leave the
  // percentage alone.
  EXPECT_EQ(status->GetProgress().nPercent, 1999 % 101);
}

// ---- the message intake

TEST(CorrelationIntake, AParcelIsTakenOnceAndAnUnknownTokenGivesNothing) {
  const HWND receiver = reinterpret_cast<HWND>(0x1234);
  auto record = std::make_shared<CorrelationEndedRequest>(kPageEndedConnect, u"why");
  const auto token = correlation_intake::Deposit(receiver, record);
  // Leaves the table as the only owner, so the withdrawal below also proves that it kept the
  // record alive.
  record.reset();
  auto taken = correlation_intake::WithdrawAs<CorrelationEndedRequest>(token);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->nKind, kPageEndedConnect);
  EXPECT_EQ(std::u16string_view(taken->strReason), u"why");
  EXPECT_EQ(correlation_intake::Withdraw(token), nullptr);
  EXPECT_EQ(correlation_intake::Withdraw(0), nullptr);
  EXPECT_EQ(correlation_intake::Withdraw(token + 1000), nullptr);
}

TEST(CorrelationIntake, TheParcelsOfADestroyedWindowAreFreedAndOthersStay) {
  const HWND gone = reinterpret_cast<HWND>(0x2000);
  const HWND other = reinterpret_cast<HWND>(0x3000);
  auto first = std::make_shared<CorrelationStartPath>();
  auto second = std::make_shared<CorrelationEndedRequest>(kPageSetupFailed, CString());
  auto kept = std::make_shared<CorrelationStartPath>();
  std::weak_ptr<CorrelationStartPath> watchFirst = first;
  std::weak_ptr<CorrelationEndedRequest> watchSecond = second;
  // Both records are moved in, so dropping them must end their lives. `kept` is passed as a copy,
  // to compare the pointer that comes back.
  correlation_intake::Deposit(gone, std::move(first));
  correlation_intake::Deposit(gone, std::move(second));
  const auto keptToken = correlation_intake::Deposit(other, kept);
  EXPECT_EQ(correlation_intake::DropParcelsFor(gone), 2);
  EXPECT_TRUE(watchFirst.expired());
  EXPECT_TRUE(watchSecond.expired());
  EXPECT_EQ(correlation_intake::Withdraw(keptToken), kept);
}

TEST(CorrelationIntake, AMessageIsForTheCurrentRunOnlyWhileItIsNotClosing) {
  HeldStatus current;
  HeldStatus foreign;
  {
    // A parcel token of 0 stands for a message without a record.
    CorrelationMessageIntake intake(current->Token(), 0);
    EXPECT_TRUE(intake.IsFor(current.status));
    EXPECT_FALSE(intake.IsFor(foreign.status));
    EXPECT_FALSE(intake.IsFor(nullptr));
  }
  auto record = std::make_shared<CorrelationEndedRequest>(kPageEndedConnect, u"late");
  std::weak_ptr<CorrelationEndedRequest> watch = record;
  const auto token = correlation_intake::Deposit(nullptr, std::move(record));
  current->SetState(CString(), kCorrelationContainerClosing);
  {
    // The status is alive and the token matches, so closing alone makes IsFor false. The record
    // can still be read, and the end of this scope frees it.
    CorrelationMessageIntake intake(current->Token(), static_cast<LPARAM>(token));
    EXPECT_FALSE(intake.IsFor(current.status));
    EXPECT_NE(intake.Parcel<CorrelationEndedRequest>(), nullptr);
  }
  EXPECT_TRUE(watch.expired()) << "the record of an ignored message is freed with the intake";
}

TEST(CorrelationIntake, AMessageOfAStatusAlreadyFreedNamesNoStatus) {
  auto* status = new CCorrelationStatus;
  const correlation_intake::Token token = status->Token();
  status->Release();
  CorrelationMessageIntake intake(token, 0);
  EXPECT_EQ(intake.Status(), nullptr);
  // The intake's own status is null here too, so a bare pointer comparison would wrongly call this
  // a match.
  EXPECT_FALSE(intake.IsFor(nullptr));
}

}  // namespace
