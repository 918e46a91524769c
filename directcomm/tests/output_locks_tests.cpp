/*
 * Checks the text output and the library locks beneath it, plus the fatal error report and the
 * splice flag. Text goes through one current sink, which can be suspended, resumed or enabled for
 * a while, and a line is dropped when the AS lock cannot be entered. Sinks, locks and the internal
 * error count are process-wide. The fixtures therefore reset sinks and locks around each test,
 * while the error count is compared with a value read beforehand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "TraceCapture.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "kpl/kpltest.h"

namespace {

// A sink is a plain function pointer without a context argument, so what it receives has to be
// collected in globals.
std::string g_first, g_second;
void FirstSink(const char* text) { g_first += text; }
void SecondSink(const char* text) { g_second += text; }

// Clearing the sinks also forgets the remembered one, so no test can resume a sink set by the test
// before it.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    as_ClearOutputSinks();
    g_first.clear();
    g_second.clear();
  }
  void TearDown() override { as_ClearOutputSinks(); }
};

// Text written without a sink is dropped, not held back: setting a sink afterwards delivers
// nothing of it.
TEST_F(OutputTest, NothingIsWrittenWithoutASink) {
  as_OutputLine("lost");
  as_Output("lost");
  as_OutputLocked("lost");
  EXPECT_EQ(as_HasOutputSink(), 0);
  EXPECT_EQ(as_IsOutputEnabled(), 0);
  as_SetOutputSink(0, &FirstSink);
  EXPECT_EQ(g_first, "");
}

// A line puts its break in front of the text, and a null line is the break alone. Raw and locked
// text gets no break, and mode-dependent text is silent in mode 0.
TEST_F(OutputTest, LinesRawTextAndModeDependentText) {
  as_SetOutputSink(0, &FirstSink);
  as_OutputLine("one");
  as_OutputLine(nullptr);
  as_Output("raw");
  as_OutputLocked("|locked");
  as_OutputIfModeSet("|hidden");
  as_OutputLineF("%s %d", "two", 2);
  // In order: "\r\none", the bare "\r\n" of the null line, "raw", "|locked", nothing for
  // "|hidden", then "\r\ntwo 2".
  EXPECT_EQ(g_first, "\r\none\r\nraw|locked\r\ntwo 2");
  as_SetOutputSink(3, &FirstSink);
  as_OutputIfModeSet("|shown");
  EXPECT_EQ(as_GetOutputMode(), 3);
  EXPECT_EQ(g_first.substr(g_first.size() - 6), "|shown");
}

// Having a sink and being enabled are separate: suspending stops the writing but keeps the sink
// and its mode, so resuming needs no arguments. Only the sink set last is remembered.
TEST_F(OutputTest, SuspendAndResumeRestoreTheLastSink) {
  as_SetOutputSink(0, &FirstSink);
  as_SetOutputSink(1, &SecondSink);
  as_SuspendOutput();
  EXPECT_EQ(as_IsOutputEnabled(), 0);
  EXPECT_EQ(as_HasOutputSink(), 1);
  as_OutputLine("lost");
  as_ResumeOutput();
  as_OutputLine("kept");
  EXPECT_EQ(g_first, "");
  EXPECT_EQ(g_second, "\r\nkept");
  WORD mode = 0;
  AsOutputSink sink = nullptr;
  as_GetOutputSink(&mode, &sink);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(sink, &SecondSink);
  as_SetOutputSink(0, nullptr);  // output off, the sink stays remembered
  EXPECT_EQ(as_IsOutputEnabled(), 0);
  as_ResumeOutput();
  EXPECT_EQ(as_IsOutputEnabled(), 1);
}

// Begin answers 1 for the outermost enable and 0 for a nested one, and that answer is what the
// matching end takes. With 1 the end restores the state from before the begin, with 0 it does
// nothing, so an inner pair cannot switch off the output of an outer one.
TEST_F(OutputTest, TemporaryEnable) {
  as_SetOutputSink(0, &FirstSink);
  as_SuspendOutput();
  EXPECT_EQ(as_BeginTemporaryOutput(), 1);
  EXPECT_EQ(as_BeginTemporaryOutput(), 0);
  as_OutputLine("while enabled");
  as_EndTemporaryOutput(1);
  EXPECT_EQ(as_IsOutputEnabled(), 0) << "it was off before the first begin";
  EXPECT_EQ(g_first, "\r\nwhile enabled");

  as_ResumeOutput();
  EXPECT_EQ(as_BeginTemporaryOutput(), 1);
  as_EndTemporaryOutput(1);
  EXPECT_EQ(as_IsOutputEnabled(), 1) << "it was on before";
  as_SuspendOutput();
  EXPECT_EQ(as_BeginTemporaryOutput(), 1);
  // The output was suspended before this begin, yet it stays on, because only a nonzero flag
  // restores the earlier state.
  as_EndTemporaryOutput(0);
  EXPECT_EQ(as_IsOutputEnabled(), 1) << "a zero flag leaves the output as it is";
}

TEST_F(OutputTest, ALineWithTemporaryOutputIsWrittenWhateverTheOutputsState) {
  const struct {
    const char* state;
    bool suspended;
    bool insideTemporaryEnable;
    bool enabledAfter;
  } cases[] = {
      {"suspended", true, false, false},
      {"on", false, false, true},
      {"inside a temporary enable", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Setting the sink again also switches the output on, which undoes the suspension left by the
    // row before.
    as_SetOutputSink(0, &FirstSink);
    g_first.clear();
    if (c.suspended) as_SuspendOutput();
    // 0 stands for no outer enable here, so the end below runs only for the row that began one.
    const WORD outer = c.insideTemporaryEnable ? as_BeginTemporaryOutput() : 0;
    as_OutputLineWithTemporaryOutput("finding");
    EXPECT_EQ(g_first, "\r\nfinding");
    EXPECT_EQ(as_IsOutputEnabled() != 0, c.enabledAfter);
    if (outer != 0) as_EndTemporaryOutput(outer);
  }
  as_ClearOutputSinks();
  as_OutputLineWithTemporaryOutput("lost");  // no sink at all
  // The text is still that of the last row: without a remembered sink there is nothing to enable.
  EXPECT_EQ(g_first, "\r\nfinding");
}

// Both locks are created anew for each test so that their counts start at 0. The real clock is
// restored here too, in case a test ends early on the virtual one.
class LibraryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(as_CreateAsCs(), 0);
    ASSERT_EQ(as_CreateLfCs(), 0);
  }
  void TearDown() override {
    as_CloseAsCs();
    as_CloseLfCs();
    kpl::test::Clock::useReal();
  }
};

// The counts are running totals while the level is the present depth: two nested enters give count
// 2 and level 2, and two leaves bring the level back to 0 with the enter count kept.
TEST_F(LibraryLockTest, EntersAndLeavesAreCountedAndNest) {
  ASSERT_TRUE(as_EnterLfCs());
  ASSERT_TRUE(as_EnterAsCs());
  ASSERT_TRUE(as_EnterAsCs());
  AsLockState state = as_GetAsCsState();
  EXPECT_TRUE(state.created);
  EXPECT_EQ(state.enterCount, 2u);
  EXPECT_EQ(state.level, 2);
  EXPECT_EQ(state.ownerThread, GetCurrentThreadId());
  as_LeaveAsCs();
  as_LeaveAsCs();
  as_LeaveLfCs();
  // The state is a snapshot returned by value, so it has to be fetched again to see the leaves.
  state = as_GetAsCsState();
  EXPECT_EQ(state.leaveCount, 2u);
  EXPECT_EQ(state.level, 0);

  const WORD errors = as_GetInternalErrorCount();
  as_CloseAsCs();
  EXPECT_EQ(as_GetInternalErrorCount(), errors) << "a balanced lock closes cleanly";
  EXPECT_FALSE(as_GetAsCsState().created);
  EXPECT_TRUE(as_EnterAsCs()) << "a lock that does not exist holds nobody up";
  as_LeaveAsCs();
}

// The 16-bit level goes from 0 to 0xFFFF. Both the leave and the later close add two errors each,
// and the casts keep the comparison right if the count itself wraps.
TEST_F(LibraryLockTest, LeaveWithoutEnterIsCountedAndReleasesNothing) {
  const WORD errors = as_GetInternalErrorCount();
  as_LeaveAsCs();
  EXPECT_EQ(as_GetAsCsState().level, 0xFFFF);
  // The level wrapped, and the release by a thread that does not hold the mutex failed.
  EXPECT_EQ(as_GetInternalErrorCount(), static_cast<WORD>(errors + 2));
  as_CloseAsCs();
  EXPECT_EQ(as_GetInternalErrorCount(), static_cast<WORD>(errors + 4)) << "counts differ, level not 0";
}

TEST_F(LibraryLockTest, TimedOutWaitIsReportedAndTheCallerDoesNotGoOn) {
  TraceCapture trace;
  // The virtual clock lets the 40 second wait pass without the test taking that long.
  kpl::test::Clock::useAuto(1700000000000);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> holding{false};
  // A mutex can be entered again by its owner, so only another thread can make the wait fail. The
  // flag is raised after the enter, so the main thread does not try before the lock is held.
  std::thread holder([&] {
    as_EnterAsCs();
    holding = true;
    WaitForSingleObject(release, INFINITE);
    as_LeaveAsCs();
  });
  while (!holding) std::this_thread::yield();

  const WORD errors = as_GetInternalErrorCount();
  const AsLockState held = as_GetAsCsState();
  const int64_t before = kpl::test::Clock::now();
  {
    // The inner scope ends the guard before the counts are read, so a wrong leave in its
    // destructor would show in them.
    AsLockGuard guard;
    EXPECT_FALSE(guard.Held());
  }
  EXPECT_GE(kpl::test::Clock::now() - before, 40000) << "the full 40 seconds were waited (on the virtual clock)";
  EXPECT_EQ(as_GetInternalErrorCount(), static_cast<WORD>(errors + 1));
  EXPECT_TRUE(trace.Contains("ERROR: AS CS not entered within 40000 ms")) << trace.text();
  const AsLockState state = as_GetAsCsState();
  EXPECT_EQ(state.enterCount, held.enterCount) << "the failed wait is no enter";
  EXPECT_EQ(state.leaveCount, held.leaveCount) << "and nothing was left";
  // The remaining level is the holder's own enter.
  EXPECT_EQ(state.level, 1);
  // Guarded work is skipped: a line written under the lock is dropped, not written unprotected.
  trace.Clear();
  as_OutputLine("must not appear");
  EXPECT_FALSE(trace.Contains("must not appear"));

  // The holder waits on this event without a limit, so it must be set before the join, and the
  // handle may be closed only after it.
  SetEvent(release);
  holder.join();
  CloseHandle(release);
  EXPECT_EQ(as_GetAsCsState().level, 0);
  kpl::test::Clock::useReal();
  as_OutputLine("after the release");
  EXPECT_TRUE(trace.Contains("\r\nafter the release"));
}

// A null text is replaced by a general one. Each call answers 0xFFFF, traces one line and adds one
// to the error count, and the caller carries on.
TEST(FatalErrorBox, ReportsAndAnswersAFailureInsteadOfEndingTheProcess) {
  TraceCapture trace;
  const WORD errors = as_GetInternalErrorCount();
  EXPECT_EQ(as_FatalErrorBox(nullptr), 0xFFFF);
  EXPECT_EQ(as_FatalErrorBox("Service table contradiction"), 0xFFFF);
  EXPECT_EQ(trace.text(), "\r\nFATAL: Fatal Internal Error!\r\nFATAL: Service table contradiction");
  EXPECT_EQ(as_GetInternalErrorCount(), static_cast<WORD>(errors + 2));
}

// The test does not undo the flag, so tests that run after it in the same process find it set.
TEST(SpliceMode, StaysSetOnceSet) {
  as_SetSpliceMode();
  EXPECT_EQ(as_IsSpliceMode(), 1);
  as_SetSpliceMode();
  EXPECT_EQ(as_IsSpliceMode(), 1);
}

}  // namespace
