/*
 * Checks the layout of sequential and random UUIDs and that a run of them has no repeats. The
 * sequential test swaps the real clock for a manual one, holds it still, turns it back and moves
 * it on, comparing the time embedded in successive ids. The manual clock would outlast the test,
 * so TearDown restores the real one.
 */
#include <cstring>
#include <set>
#include <string>

#include "comtest.h"

namespace {

// Rebuilds the 60-bit time from its three parts: the low 12 bits of Data3 on top, then Data2, then
// Data1. The mask drops the version digit, which is not part of the time.
uint64_t TimeOf(const UUID& id) {
  return (uint64_t{id.Data3 & 0x0FFFu} << 48) | (uint64_t{id.Data2} << 32) | id.Data1;
}

class SequentialUuids : public ::testing::Test {
 protected:
  void TearDown() override { kpl::test::Clock::useReal(); }
};

TEST_F(SequentialUuids, HaveTheVersionOneLayoutAndNeverRepeat) {
  // 2024-03-05 07:08:09 UTC: 100-ns steps since 15 October 1582.
  const int64_t epochMs = 1709622489000;
  const uint64_t expectedTime = (uint64_t(epochMs) * 10000) + 0x01B21DD213814000ull;
  kpl::test::Clock::useManual(epochMs);  // the clock stands still
  UUID first;
  ASSERT_EQ(UuidCreateSequential(&first), RPC_S_OK);
  EXPECT_EQ(first.Data3 >> 12, 1) << "version 1";
  EXPECT_EQ(first.Data4[0] & 0xC0, 0x80) << "variant 10";
  EXPECT_EQ(first.Data4[2] & 0x01, 0x01) << "a random node id is marked multicast";
  EXPECT_GE(TimeOf(first), expectedTime);
  // 1000 steps are 0.1 ms, the margin by which the first id may run ahead of the stopped clock.
  EXPECT_LT(TimeOf(first), expectedTime + 1000);

  std::set<std::u16string> seen{kpl::text::GuidToText(first)};
  UUID previous = first;
  for (int i = 0; i < 1000; ++i) {
    UUID next;
    ASSERT_EQ(UuidCreateSequential(&next), RPC_S_OK);
    EXPECT_GT(TimeOf(next), TimeOf(previous));
    // Clock sequence and node stay for the process.
    EXPECT_EQ(std::memcmp(next.Data4, first.Data4, 8), 0);
    seen.insert(kpl::text::GuidToText(next));
    previous = next;
  }
  EXPECT_EQ(seen.size(), 1001u);

  kpl::test::Clock::useManual(epochMs - 60000);  // the clock goes back
  UUID afterSetBack;
  ASSERT_EQ(UuidCreateSequential(&afterSetBack), RPC_S_OK);
  EXPECT_GT(TimeOf(afterSetBack), TimeOf(previous));

  kpl::test::Clock::advance(3600 * 1000);
  UUID later;
  ASSERT_EQ(UuidCreateSequential(&later), RPC_S_OK);
  // 60 s back and 3600 s forward leave the clock 3540 s past its start, so the ids must follow it
  // again.
  EXPECT_GE(TimeOf(later), expectedTime + uint64_t{3540} * 1000 * 10000);
  EXPECT_EQ(UuidCreateSequential(nullptr), RPC_S_INVALID_ARG);
}

TEST(RandomUuids, HaveTheVersionFourLayout) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 100; ++i) {
    UUID id;
    ASSERT_EQ(UuidCreate(&id), RPC_S_OK);
    EXPECT_EQ(id.Data3 >> 12, 4);
    EXPECT_EQ(id.Data4[0] & 0xC0, 0x80);
    seen.insert(kpl::text::GuidToText(id));
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
