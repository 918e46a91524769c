/*
 * Checks the counters that as_Alloc and as_Free keep, and what both do with a size of zero.
 * Nothing assumes the counters start at zero: both tests take a snapshot first and compare with
 * it.
 */
#include <gtest/gtest.h>

#include "TraceCapture.h"
#include "cip/CountedMemory.h"

namespace {

TEST(CountedMemory, CountsWhatIsOutstandingAndTheHighestAmount) {
  const AsMemoryCounters before = as_GetMemoryCounters();
  BYTE* hundred = static_cast<BYTE*>(as_Alloc(100));
  void* fifty = as_Alloc(50);
  ASSERT_NE(hundred, nullptr);
  ASSERT_NE(fifty, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(hundred[i], 0) << "allocated memory is zeroed";
  EXPECT_EQ(as_Free(hundred, 100), 0);

  const AsMemoryCounters after = as_GetMemoryCounters();
  EXPECT_EQ(after.allocations - before.allocations, 2u);
  EXPECT_EQ(after.frees - before.frees, 1u);
  EXPECT_EQ(after.amount - before.amount, 50u);
  // The maximum is a high-water mark: 100 + 50 bytes were outstanding together, but a higher
  // earlier peak stands.
  EXPECT_EQ(after.maximum, std::max(before.maximum, before.amount + 150));
  as_Free(fifty, 50);
  EXPECT_EQ(as_GetMemoryCounters().amount, before.amount);
}

TEST(CountedMemory, ZeroSizesOnlyWarn) {
  TraceCapture trace;
  const AsMemoryCounters before = as_GetMemoryCounters();
  EXPECT_EQ(as_Alloc(0), nullptr);
  EXPECT_TRUE(trace.Contains("\r\nWARNING: Allocating 0 bytes!"));

  void* block = as_Alloc(8);
  // The caller's size decides: 0 releases nothing, so the block stays counted until it is freed
  // with its real 8.
  EXPECT_EQ(as_Free(block, 0), 0);
  EXPECT_TRUE(trace.Contains("\r\nWARNING: Freeing 0 bytes!"));
  AsMemoryCounters after = as_GetMemoryCounters();
  EXPECT_EQ(after.allocations - before.allocations, 1u);
  EXPECT_EQ(after.frees, before.frees);
  EXPECT_EQ(after.amount - before.amount, 8u) << "the block was kept";
  as_Free(block, 8);
}

}  // namespace
