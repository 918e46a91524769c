#include <atomic>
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
  EXPECT_LT(realMs, 500);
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
  EXPECT_LT(realMs, 2000);
  CloseHandle(never);
}

TEST_F(ClockTest, AutoModeJumpsToTheEarliestDeadlineFirst) {
  // Both waits start on the manual clock, so both are pending when auto mode begins.
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int64_t> longEndedAt{0}, shortEndedAt{0};
  std::thread longWaiter([&] {
    WaitForSingleObject(never, 30000);
    longEndedAt = Clock::now();
  });
  std::thread shortWaiter([&] {
    WaitForSingleObject(never, 1000);
    shortEndedAt = Clock::now();
  });
  systest::AwaitTimedWaits(2);
  Clock::useAuto(kEpochMs);
  longWaiter.join();
  shortWaiter.join();
  EXPECT_EQ(shortEndedAt.load(), kEpochMs + 1000);
  EXPECT_EQ(longEndedAt.load(), kEpochMs + 30000);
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
