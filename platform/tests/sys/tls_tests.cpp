/*
 * Checks thread-local slots: values kept apart by thread, a slot's state after it is freed and
 * allocated again, and the errors for exhausted or invalid indexes. Slots belong to the whole
 * process, so the tests free what they allocate.
 */
#include <thread>
#include <vector>

#include "support.h"

namespace {

TEST(Tls, ValuesArePerThread) {
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  // Both variables start with values the thread must overwrite, so the checks after the join
  // cannot pass by accident.
  void* seenFirst = &mine;
  void* seenAfterSet = nullptr;
  DWORD errorAfterGet = 1;
  std::thread([&] {
    seenFirst = TlsGetValue(slot);
    errorAfterGet = GetLastError();
    TlsSetValue(slot, &theirs);
    seenAfterSet = TlsGetValue(slot);
  }).join();
  EXPECT_EQ(seenFirst, nullptr);
  EXPECT_EQ(errorAfterGet, 0u);  // a null value, not a failure
  EXPECT_EQ(seenAfterSet, &theirs);
  // A stale error is planted to show that a successful TlsGetValue resets it to 0.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(TlsFree(slot));
}

TEST(Tls, AReallocatedSlotStartsEmpty) {
  int value = 3;
  const DWORD slot = TlsAlloc();
  TlsSetValue(slot, &value);
  ASSERT_TRUE(TlsFree(slot));
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsFree(slot));
  const DWORD again = TlsAlloc();
  // Getting the same index back is what gives the next check its meaning: the old pointer must be
  // gone.
  ASSERT_EQ(again, slot);  // the lowest free index comes back
  EXPECT_EQ(TlsGetValue(again), nullptr);
  TlsFree(again);
}

TEST(Tls, RunsOutAfterAllSlotsAndRefusesBadIndexes) {
  std::vector<DWORD> slots;
  for (DWORD s = TlsAlloc(); s != TLS_OUT_OF_INDEXES; s = TlsAlloc()) slots.push_back(s);
  EXPECT_GE(slots.size() + 8, 1088u);  // allowing for slots other code of the process holds
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  for (DWORD s : slots) EXPECT_TRUE(TlsFree(s));
  EXPECT_FALSE(TlsSetValue(5000, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsFree(TLS_OUT_OF_INDEXES));
}

}  // namespace
