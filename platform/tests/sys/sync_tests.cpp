/*
 * Checks the platform's events, mutexes, waits, critical sections and interlocked operations
 * through their return values and last errors. Tests of the Sync fixture run on the manual clock,
 * where a timed wait runs out when the test advances the time; the others use no fixture. A wait
 * of 0 ms serves as a probe, but a successful probe also takes an auto-reset signal or a mutex, so
 * the order of probes is part of each test. Helper threads write into the test's locals, which are
 * read after the join. The last error belongs to a thread, so the thread that made the call reads
 * it.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "support.h"

using kpl::test::Clock;
using systest::kEpochMs;

namespace {

// Gives these tests their suite name; each one starts with the clock at kEpochMs.
class Sync : public systest::ManualClock {};

TEST_F(Sync, AutoResetEventWakesOneWaitManualResetStaysSignalled) {
  // Created signalled, so the first wait succeeds without a SetEvent and the second finds nothing
  // left.
  HANDLE autoReset = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);  // the signal was consumed

  // Two successful waits in a row show that a wait takes nothing from a manual-reset event; it
  // needs ResetEvent to go back.
  HANDLE manualReset = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manualReset));
  EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manualReset));
  EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_TIMEOUT);
  CloseHandle(autoReset);
  CloseHandle(manualReset);
}

TEST_F(Sync, SetEventReleasesAWaitingThread) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
  // No handshake is needed with the waiter: if the set comes before its wait, the auto-reset event
  // keeps the signal until the wait takes it. Either order ends with the event unsignalled, which
  // the last probe checks.
  SetEvent(event);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

// With the real clock a set wakes its waiters after the dispatcher lock is let go, by when the wait may have
// ended on its own (its time-out, or another set): every set is still taken exactly once, by the wait or by
// the look after it, and a wait that ended is never touched by a late wake-up (the sanitizers watch that).
TEST(SyncWithTheRealClock, AnEventSetAsItsWaitEndsIsTakenExactlyOnce) {
  struct Case {
    const char* what;
    BOOL manualReset;
    int waiters;
  } const cases[] = {
      {"auto-reset, one waiter", FALSE, 1},
      {"auto-reset, two waiters", FALSE, 2},
      {"manual-reset, one waiter", TRUE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE event = CreateEventW(nullptr, c.manualReset, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // The time-out is round % 3, so 300 rounds give 100 each with 0, 1 and 2 ms.
    for (int round = 0; round < 300; ++round) {
      std::atomic<int> taken{0};
      std::vector<std::thread> waiters;
      for (int i = 0; i < c.waiters; ++i)
        waiters.emplace_back([&, round] {
          // No time, one, or two milliseconds: the set lands before, while or after the wait ends.
          const DWORD result = WaitForSingleObject(event, static_cast<DWORD>(round % 3));
          // A time-out is a valid outcome, as the wait races with the set below; whether the
          // signal got lost is decided after the joins.
          EXPECT_TRUE(result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT) << result;
          if (result == WAIT_OBJECT_0) ++taken;
        });
      EXPECT_TRUE(SetEvent(event));
      for (std::thread& waiter : waiters) waiter.join();
      // This look must follow the joins, or a wait still running could take the signal after it.
      // For an auto-reset event it also clears a signal that was left, so the next round starts
      // unsignalled.
      const bool left = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
      if (c.manualReset) {
        EXPECT_TRUE(left) << "a manual-reset event stays set";
        // The look took nothing from a manual-reset event, so it is cleared by hand for the next
        // round.
        EXPECT_TRUE(ResetEvent(event));
      } else {
        // If one of two waiters got the signal the sum is 1 + 0; if both timed out it is 0 + 1. A
        // sum of 0 would mean a lost set, and 2 a set handed out twice.
        EXPECT_EQ(taken.load() + (left ? 1 : 0), 1) << "round " << round;
      }
    }
    CloseHandle(event);
  }
}

TEST_F(Sync, NamedEventsAreSharedByName) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"AsaSimRxEvent");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"AsaSimRxEvent");  // flags of an existing event are ignored
  ASSERT_NE(second, nullptr);
  // The create still succeeds and returns a handle; the last error is how a caller tells an
  // existing object from a new one.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(second, first);
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"AsaSimRxEvent");
  ASSERT_NE(opened, nullptr);

  // Set through one handle and seen through the other two, then reset through a third: the state
  // belongs to the object, not to the handle. Had the second create made the event auto-reset, the
  // wait on `first` would have left nothing for `opened`.
  SetEvent(second);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);  // manual reset, as first created
  ResetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);

  // Events and mutexes share one set of names, so a name held by an event cannot be used for a
  // mutex.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"AsaSimRxEvent");
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // All three handles must go before the name does; one left open would make the OpenEventW below
  // succeed.
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
  // The name lives only while a handle is open.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"AsaSimRxEvent"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE again = CreateEventA(nullptr, TRUE, FALSE, "AsaSimRxEvent");
  // Last error 0 instead of ERROR_ALREADY_EXISTS shows that a new event was made under the old
  // name.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  CloseHandle(again);
}

TEST_F(Sync, WaitAllConsumesBothAutoResetEventsOnlyTogether) {
  HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  SetEvent(events[0]);
  // With one of the two events set, the wait fails as a whole and must leave events[0] signalled
  // for the probe further down.
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);

  // A wait for all that is blocked takes nothing: the set event stays available to others.
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] { result = WaitForMultipleObjects(2, events, TRUE, INFINITE); });
  // Holds whether or not the waiter is blocked yet, since it cannot finish without events[1]. The
  // probe takes the signal, so events[0] has to be set again before the waiter can get both.
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);
  SetEvent(events[0]);
  SetEvent(events[1]);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_TIMEOUT);
  for (HANDLE h : events) CloseHandle(h);
}

TEST_F(Sync, WaitAnyAnswersTheLowestSignalledIndexAndConsumesOnlyIt) {
  std::vector<HANDLE> events;
  // MAXIMUM_WAIT_OBJECTS is 64, the largest count one wait accepts.
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) events.push_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Index 40 is set before 9, so the answer 9 shows that position in the array decides, not the
  // order of the sets. Event 40 keeps its signal for the second wait, and the third finds nothing.
  SetEvent(events[40]);
  SetEvent(events[9]);
  EXPECT_EQ(WaitForMultipleObjects(64, events.data(), FALSE, 0), WAIT_OBJECT_0 + 9);
  EXPECT_EQ(WaitForMultipleObjects(64, events.data(), FALSE, 0), WAIT_OBJECT_0 + 40);
  EXPECT_EQ(WaitForMultipleObjects(64, events.data(), FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE h : events) CloseHandle(h);
}

TEST_F(Sync, WaitsRefuseBadArguments) {
  // Created signalled, so a wait that skipped its checks would return WAIT_OBJECT_0 instead of
  // WAIT_FAILED. In the `withBad` row the good handle even comes first, so the whole array has to
  // be checked before a signal counts.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE twice[2] = {event, event};
  HANDLE withBad[2] = {event, reinterpret_cast<HANDLE>(0x7777)};
  // One more than the limit of 64.
  std::vector<HANDLE> tooMany(65, event);
  struct Case {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
  } cases[] = {
      {0, twice, FALSE, ERROR_INVALID_PARAMETER},  {65, tooMany.data(), FALSE, ERROR_INVALID_PARAMETER},
      {2, nullptr, FALSE, ERROR_INVALID_PARAMETER}, {2, twice, TRUE, ERROR_INVALID_PARAMETER},
      {2, withBad, FALSE, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    // Cleared so that the error compared below comes from this row's wait and not from the row
    // before.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), c.error) << c.count;
  }
  // The same handle twice is refused in a wait for all but accepted in a wait for any, which
  // answers the lower index, 0.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);  // closed
  EXPECT_FALSE(SetEvent(event));
}

// Only an event is set or reset: a mutex, the current thread's pseudo handle, a registry key and a closed or
// unknown handle are refused with ERROR_INVALID_HANDLE and left as they were; a wait refuses what it cannot wait
// for and takes the mutex and the thread.
TEST_F(Sync, OnlyEventsAreSetAndOnlyWaitableObjectsWaitedFor) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\SyncTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  // `waited` is what a wait of 0 ms answers after the refused set and reset: the free mutex is
  // taken, the running thread times out, and the other three are not waitable.
  struct Case {
    const char* name;
    HANDLE handle;
    DWORD waited;
  } const cases[] = {
      {"mutex", mutex, WAIT_OBJECT_0},
      {"current thread", GetCurrentThread(), WAIT_TIMEOUT},
      {"registry key", reinterpret_cast<HANDLE>(key), WAIT_FAILED},
      {"closed event", closed, WAIT_FAILED},
      {"unknown", reinterpret_cast<HANDLE>(uintptr_t{0x7654320}), WAIT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(c.handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ResetEvent(c.handle));
    EXPECT_EQ(WaitForSingleObject(c.handle, 0), c.waited);
  }
  EXPECT_TRUE(ReleaseMutex(mutex)) << "the wait took it; setting it changed nothing";
  // The second release fails, so the loop's wait was the mutex's one hold and the refused calls
  // added none.
  EXPECT_FALSE(ReleaseMutex(mutex));
  RegCloseKey(key);
  CloseHandle(mutex);
}

TEST_F(Sync, MutexIsReentrantAndOnlyItsOwnerReleasesIt) {
  // The creator owns it from the start, which is hold one; the wait below makes two. The releases
  // further down bring it to one, then to zero, and the third is refused.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // re-entered: held twice
  DWORD otherWait = 0;
  BOOL otherRelease = TRUE;
  DWORD otherError = 0;
  std::thread([&] {
    // A wait of 0 ms probes from another thread without blocking; the owner itself would just
    // re-enter.
    otherWait = WaitForSingleObject(mutex, 0);
    otherRelease = ReleaseMutex(mutex);
    otherError = GetLastError();
  }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));

  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread([&] { otherWait = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(mutex);
}

TEST_F(Sync, MutexWaitTimesOutAfterFortySecondsOfClockTime) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Keeps the mutex owned by another thread until `done` is set, as a wait by the owner would
  // succeed at once.
  std::thread holder([&] {
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(taken);
    WaitForSingleObject(done, INFINITE);
    ReleaseMutex(mutex);
  });
  // The waiter starts only after the holder has the mutex; otherwise it might win the mutex and
  // never time out.
  WaitForSingleObject(taken, INFINITE);

  std::atomic<DWORD> result{0};
  std::atomic<int64_t> endedAt{0};
  std::thread waiter([&] {
    result = WaitForSingleObject(mutex, 40000);
    endedAt = Clock::now();
  });
  const int64_t realMs = systest::RealMsOf([&] {
    // The clock may move only after the waiter has fixed its deadline, or the deadline would lie
    // 40 s after the advanced time. The holder's INFINITE wait is not counted as a timed one, so 1
    // means the waiter.
    systest::AwaitTimedWaits(1);
    // Stops one millisecond short: at 39999 ms the wait must still be pending, and the next
    // advance of 1 ms ends it.
    Clock::advance(39999);
    EXPECT_EQ(kpl::clock::PendingTimedWaits(), 1u);
    Clock::advance(1);
    waiter.join();
  });
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  // The manual clock stands still after the last advance, so the waiter reads exactly the
  // deadline, however late it gets to run.
  EXPECT_EQ(endedAt.load(), kEpochMs + 40000);
  EXPECT_LT(realMs, 20000);  // really waiting would take the whole 40 s
  // The holder releases the mutex after this, so it must be joined before the handles are closed.
  SetEvent(done);
  holder.join();
  for (HANDLE h : {mutex, taken, done}) CloseHandle(h);
}

TEST_F(Sync, MutexOfAnEndedOwnerIsAbandoned) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"KplAbandonTest");
  std::thread([&] {
    WaitForSingleObject(mutex, INFINITE);
    WaitForSingleObject(mutex, INFINITE);  // held twice when the thread ends
  }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  // The earlier owner's two holds are gone: one release frees the mutex and the next is refused.
  EXPECT_TRUE(ReleaseMutex(mutex));  // the abandoning wait made the caller the owner, once
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // abandonment is reported once
  ReleaseMutex(mutex);

  // A thread of the platform abandons too, and its handle is signalled only after that.
  auto takeAndEnd = [](LPVOID m) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(m), INFINITE); };
  HANDLE thread = CreateThread(nullptr, 0, takeAndEnd, mutex, 0, nullptr);
  HANDLE both[2] = {thread, mutex};
  // When this returns the mutex is already abandoned, so the wait for both below needs no time.
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // The answer carries the index of the abandoned mutex in `both`, which is 1 because the thread
  // comes first.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(mutex);
  CloseHandle(thread);
  CloseHandle(mutex);
}

TEST_F(Sync, NamedMutexCreatedTwiceKeepsItsFirstOwner) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"KplOwnerTest");
  HANDLE second = nullptr;
  DWORD error = 0, wait = 0;
  std::thread([&] {
    // Asking for ownership has no effect on a mutex that exists: this thread gets a handle but not
    // the mutex, so its wait times out.
    second = CreateMutexW(nullptr, TRUE, u"KplOwnerTest");
    error = GetLastError();
    wait = WaitForSingleObject(second, 0);
  }).join();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(wait, WAIT_TIMEOUT);
  // Ownership belongs to the thread, so a handle opened by another thread serves for the release
  // as well.
  EXPECT_TRUE(ReleaseMutex(second));  // the same mutex, owned by this thread
  CloseHandle(first);
  CloseHandle(second);
}

TEST_F(Sync, InjectedCreateFailuresAreJournaledOnce) {
  // Starts from an empty journal, so that the count below covers only this test.
  kpl::test::clearJournal();
  kpl::test::faults().failNext("CreateEventW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  kpl::test::faults().failNext("CreateMutexW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // The injected failure was meant for one call and is used up, so the same create works again.
  HANDLE next = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Filtered by API name, so the failure injected into CreateMutexW does not count. Two
  // CreateEventW calls with one failure must give one entry.
  int eventFaults = 0;
  for (const auto& entry : kpl::test::journal())
    if (entry.category == "fault" && entry.api == "CreateEventW") ++eventFaults;
  EXPECT_EQ(eventFaults, 1);
  CloseHandle(next);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  BOOL otherGot = TRUE;
  // The try has to come from another thread, since the owner would simply enter a third time.
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&cs);
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);  // still held once
  LeaveCriticalSection(&cs);

  // Counted increments under the section from several threads.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, LeaveByANonOwnerChangesNothingAndIsJournaled) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // Cleared just before the wrong leave, so the size check below sees only what follows.
  kpl::test::clearJournal();
  std::thread([&] { LeaveCriticalSection(&cs); }).join();
  BOOL otherGot = TRUE;
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  // Had the other thread's leave released the section, this try would have succeeded.
  EXPECT_FALSE(otherGot);
  auto entries = kpl::test::journal();
  // Exactly one entry: the refused leave is recorded, while the failed try adds nothing.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].api, "LeaveCriticalSection");
  // The owner's hold is intact, so it still leaves once before the section is deleted.
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValuesAndAtomicity) {
  // Increment and decrement return the new value, the exchanges the old one. The value goes 5, 6,
  // 5, 9, 12; comparing with 11 leaves 12, and comparing with 12 stores 100.
  volatile LONG value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 100, 11), 12);  // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 100, 12), 12);
  EXPECT_EQ(value, 100);

  // volatile alone does not make an increment atomic; the exact total of 4 * 10000 depends on
  // InterlockedIncrement.
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
