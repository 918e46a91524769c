// Shared helpers of the sys module's tests.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "kpl/kpltest.h"
#include "sys/clock.h"

namespace systest {

// 2024-03-05 07:08:09 UTC, a Tuesday.
inline constexpr int64_t kEpochMs = 1709622489000;

// Every test that depends on time runs on a manual clock and gives the real clock back afterwards.
class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::Clock::useManual(kEpochMs); }
  void TearDown() override { kpl::test::Clock::useReal(); }
};

// Waits (in real time) until `count` timed waits are blocked, so a test moves the clock only after the waiting
// thread has taken its deadline. The limit only ends a test that would otherwise hang.
inline void AwaitTimedWaits(size_t count) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (kpl::clock::PendingTimedWaits() < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the waiting thread never started its wait";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Real milliseconds spent in `work`.
template <class Work>
int64_t RealMsOf(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Sets TZ for one test and restores the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace systest
