#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support.h"

using kpl::test::Clock;
using systest::kEpochMs;

namespace {

class ClockTest : public systest::ManualClock {};

TEST_F(ClockTest, ManualSleepsAdvanceVirtualTimeInNoRealTime) {
  const ULONGLONG ticksBefore = GetTickCount64();
  const int64_t realMs = systest::RealMsOf([] {
    for (int i = 0; i < 10; ++i) Sleep(500);
  });
  EXPECT_EQ(Clock::now(), kEpochMs + 5000);
  EXPECT_EQ(GetTickCount64() - ticksBefore, 5000u);
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(GetTickCount64()));  // the 32-bit count is the low part
  EXPECT_LT(realMs, 4000);  // really sleeping would take the whole 5 s; the margin is for a loaded machine
}

TEST_F(ClockTest, TimeMovesOnlyByAdvanceAndSleep) {
  const int64_t start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  EXPECT_EQ(Clock::now(), start);
  Clock::advance(250);
  SleepEx(50, FALSE);
  EXPECT_EQ(Clock::now(), start + 300);
  Clock::advance(-1000);  // time never runs backwards
  EXPECT_EQ(Clock::now(), start + 300);
}

TEST_F(ClockTest, AnotherThreadsSleepEndsATimedWait) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(never, 1000); });
  systest::AwaitTimedWaits(1);
  Sleep(600);
  EXPECT_EQ(kpl::clock::PendingTimedWaits(), 1u);  // 600 of 1000 ms: still waiting
  Sleep(400);
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  CloseHandle(never);
}

TEST_F(ClockTest, ListenersHearEveryMoveOfVirtualTime) {
  std::vector<int64_t> heard;
  const int id = kpl::clock::AddAdvanceListener([&](int64_t tick) { heard.push_back(tick); });
  const int64_t tick0 = kpl::clock::TickMs();
  Clock::advance(100);
  Sleep(20);
  kpl::clock::AdvanceTo(tick0 + 500);
  kpl::clock::AdvanceTo(tick0 + 400);  // already passed: no move, nothing heard
  kpl::clock::RemoveAdvanceListener(id);
  Clock::advance(1);
  EXPECT_EQ(heard, (std::vector<int64_t>{tick0 + 100, tick0 + 120, tick0 + 500}));
}

TEST_F(ClockTest, AutoModeJumpsAnUnsatisfiedWaitToItsDeadline) {
  Clock::useAuto(kEpochMs);
  HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD result = 0;
  const int64_t realMs = systest::RealMsOf([&] { result = WaitForSingleObject(never, 60000); });
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_EQ(Clock::now(), kEpochMs + 60000);
  EXPECT_LT(realMs, 30000);  // really waiting would take the whole minute
  CloseHandle(never);
}

TEST_F(ClockTest, AutoModeJumpsToTheEarliestDeadlineFirst) {
  // Both waits start on the manual clock, so both are pending when auto mode begins.
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD longResult = 0, shortResult = 0;
  std::thread longWaiter([&] { longResult = WaitForSingleObject(never, 30000); });
  std::thread shortWaiter([&] { shortResult = WaitForSingleObject(never, 1000); });
  systest::AwaitTimedWaits(2);
  std::mutex heardLock;
  std::set<int64_t> jumps;
  const int id = kpl::clock::AddAdvanceListener([&](int64_t tick) {
    std::lock_guard<std::mutex> guard(heardLock);
    jumps.insert(tick);
  });
  const int64_t tick0 = kpl::clock::TickMs();
  Clock::useAuto(kEpochMs);
  longWaiter.join();
  shortWaiter.join();
  kpl::clock::RemoveAdvanceListener(id);
  EXPECT_EQ(shortResult, WAIT_TIMEOUT);
  EXPECT_EQ(longResult, WAIT_TIMEOUT);
  // Jumping straight to the later deadline would have skipped the earlier one.
  EXPECT_EQ(jumps, (std::set<int64_t>{tick0 + 1000, tick0 + 30000}));
  EXPECT_EQ(Clock::now(), kEpochMs + 30000);
  CloseHandle(never);
}

TEST_F(ClockTest, AutoModeWaitsForAThreadItWokeBeforeJumpingAgain) {
  // The first waiter's time-out sets the event the second one waits for: the clock must not run on to the
  // second deadline while the first waiter is still due.
  Clock::useAuto(kEpochMs);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE relay = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD relayed = 0;
  std::thread second([&] { relayed = WaitForSingleObject(relay, 30000); });
  WaitForSingleObject(never, 1000);
  SetEvent(relay);
  second.join();
  EXPECT_EQ(relayed, WAIT_OBJECT_0);
  for (HANDLE h : {never, relay}) CloseHandle(h);
}

TEST_F(ClockTest, AutoModeDoesNotJumpPastAThreadThatIsRunnableButMakesNoWaits) {
  // A thread that computes for many grace periods without a wait looks as quiet as one starved of processor
  // time: either way it is not idle, and the wait for the event it sets at the end must see it set.
  Clock::useAuto(kEpochMs);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread busy([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(6 * kpl::clock::kAutoGraceMs);
    while (std::chrono::steady_clock::now() < until) {
    }
    SetEvent(done);
  });
  EXPECT_EQ(WaitForSingleObject(done, 1000), WAIT_OBJECT_0);
  busy.join();
  EXPECT_LT(Clock::now(), kEpochMs + 1000) << "no jump to the deadline";
  CloseHandle(done);
}

TEST_F(ClockTest, AutoModeWaitsForAThreadStarvedOfProcessorTimeLongerThanTheBusyLimit) {
  // On a loaded machine a thread that computes without waits may need more real time than the busy limit for
  // less processor time than it: sharing its processor with a process that spins, a thread that computes for
  // 1.4 s of its own time takes about 2.8 s. It is starved, not spinning: time must not jump past it.
  Clock::useAuto(kEpochMs);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const int processor = sched_getcpu();
  ASSERT_GE(processor, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  const pid_t hog = fork();
  ASSERT_GE(hog, 0);
  if (hog == 0) {
    sched_setaffinity(0, sizeof one, &one);
    for (;;) {
    }
  }
  std::thread starved([&] {
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    timespec used{};
    do {
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    } while (used.tv_sec * 1000 + used.tv_nsec / 1'000'000 < 1400);
    SetEvent(done);
  });
  DWORD result = 0;
  const int64_t realMs = systest::RealMsOf([&] { result = WaitForSingleObject(done, 1000); });
  starved.join();
  kill(hog, SIGKILL);
  waitpid(hog, nullptr, 0);
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_LT(Clock::now(), kEpochMs + 1000) << "no jump to the deadline";
  EXPECT_GT(realMs, kpl::clock::kAutoBusyLimitMs) << "the thread was starved past the busy limit's real time";
  CloseHandle(done);
}

TEST_F(ClockTest, AutoModeJumpsAfterTheBusyLimitWhenARunnableThreadWaitsForTheJump) {
  // A thread that spins until the wait has ended holds time back only for the busy limit.
  Clock::useAuto(kEpochMs);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ended{false};
  std::thread spinner([&] {
    while (!ended) {
    }
  });
  DWORD result = 0;
  const int64_t realMs = systest::RealMsOf([&] { result = WaitForSingleObject(never, 1000); });
  ended = true;
  spinner.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_GE(realMs, kpl::clock::kAutoBusyLimitMs);
  CloseHandle(never);
}

TEST_F(ClockTest, TicksStayMonotonicAcrossModeChanges) {
  Clock::advance(3'600'000);  // virtual ticks run an hour ahead of the real ones
  const ULONGLONG virtualTicks = GetTickCount64();
  Clock::useReal();
  EXPECT_GE(GetTickCount64(), virtualTicks);
  Clock::useManual(0);
  EXPECT_GE(GetTickCount64(), virtualTicks);
  EXPECT_EQ(Clock::now(), 0);
}

TEST(RealClock, FollowsTheSystemClockAndSleepsForReal) {
  Clock::useReal();
  const int64_t system = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(static_cast<double>(Clock::now()), static_cast<double>(system), 1000.0);
  const ULONGLONG before = GetTickCount64();
  Sleep(20);
  EXPECT_GE(GetTickCount64() - before, 19u);
  Clock::advance(100000);  // ignored in real mode
  EXPECT_NEAR(static_cast<double>(Clock::now()), static_cast<double>(system), 1000.0);
}

}  // namespace
