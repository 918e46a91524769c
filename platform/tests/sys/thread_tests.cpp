/*
 * Checks how threads are started, suspended, waited for, prioritised and duplicated, and how bad
 * arguments are refused. Where a test must see a thread that is surely still running, the body
 * blocks on a Gate until the test opens it. Thread bodies get pointers to the test's locals, so a
 * test waits for the thread's end, or for an event the body sets last, before those locals go
 * away. Exit codes and atomics carry the results back.
 */
#include <atomic>
#include <thread>

#include "support.h"

namespace {

// Manual-reset, so the gate stays open and a thread that reaches its wait after open() still
// passes. The destructor closes the event, so a gate must outlive the waits on it.
struct Gate {  // a manual-reset event a thread body waits on
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Gate() { CloseHandle(event); }
  void open() const { SetEvent(event); }
};

// `parameter` must point to a live Gate. The exit code 42 cannot be mistaken for STILL_ACTIVE,
// which is 259.
DWORD WINAPI WaitForGateThenReturn42(LPVOID parameter) {
  WaitForSingleObject(static_cast<Gate*>(parameter)->event, INFINITE);
  return 42;
}

TEST(Threads, ExitCodeIsStillActiveUntilTheThreadEndsAndTheHandleJoins) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn42, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // Reliable only because the gate is still shut; a thread already ended would give 42 here.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  gate.open();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // Unlike an auto-reset event, an ended thread loses nothing to a wait, so later waits succeed
  // too.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, ReportTheirIdFromCreation) {
  std::atomic<DWORD> seenInside{0};
  auto body = [](LPVOID p) -> DWORD {
    static_cast<std::atomic<DWORD>*>(p)->store(GetCurrentThreadId());
    return 0;
  };
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, body, &seenInside, 0, &id);
  // The thread must have stored its id before it is compared, and `seenInside` must outlive the
  // thread.
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(seenInside.load(), id);
  CloseHandle(thread);
}

TEST(Threads, SuspendedThreadStartsOnResume) {
  std::atomic<bool> ran{false};
  auto body = [](LPVOID p) -> DWORD {
    static_cast<std::atomic<bool>*>(p)->store(true);
    return 7;
  };
  HANDLE thread = CreateThread(nullptr, 0, body, &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  // Gives a thread that wrongly started at once time to run and be noticed by the check below.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  // ResumeThread returns the suspend count from before the call: 1 for a thread created suspended,
  // and 0 below, where nothing is left to resume.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

// The return value becomes the exit code, so the input 12 shows up as 144 in the test below.
unsigned __stdcall Square(void* p) {
  unsigned* value = static_cast<unsigned*>(p);
  return *value * *value;
}

TEST(Threads, BeginThreadExBehavesAsCreateThread) {
  unsigned value = 12, id = 0;
  uintptr_t handle = _beginthreadex(nullptr, 0, Square, &value, 0, &id);
  // _beginthreadex reports failure with 0. Its handle belongs to the caller, who closes it like
  // one from CreateThread.
  ASSERT_NE(handle, 0u);
  EXPECT_NE(id, 0u);
  HANDLE thread = reinterpret_cast<HANDLE>(handle);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 144u);
  CloseHandle(thread);
}

TEST(Threads, HandleClosedWhileTheThreadRunsLeavesItRunning) {
  Gate gate;
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Args {
    Gate* gate;
    HANDLE finished;
  } args{&gate, finished};
  auto body = [](LPVOID p) -> DWORD {
    auto* a = static_cast<Args*>(p);
    WaitForSingleObject(a->gate->event, INFINITE);
    SetEvent(a->finished);
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, 0, body, &args, 0, nullptr);
  // The shut gate makes sure the thread is still running when its only handle is closed.
  EXPECT_TRUE(CloseHandle(thread));
  gate.open();
  // With the thread's handle gone, this event is how the test learns that the body ran to its end;
  // `args` and `gate` must live until then.
  EXPECT_EQ(WaitForSingleObject(finished, INFINITE), WAIT_OBJECT_0);
  CloseHandle(finished);
}

TEST(Threads, PrioritiesAreRecordedPerThread) {
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn42, &gate, 0, nullptr);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_IDLE));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_IDLE);
  // Changing the other thread must leave this one alone, and the change to this one goes through
  // the pseudo handle.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  // 5 lies between THREAD_PRIORITY_HIGHEST (2) and THREAD_PRIORITY_TIME_CRITICAL (15) and is no
  // level of its own.
  EXPECT_FALSE(SetThreadPriority(thread, 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The test runner's own thread was changed, so it is set back for the tests that follow.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  gate.open();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

TEST(Threads, CurrentThreadPseudoHandle) {
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A thread waiting for itself can only time out; with INFINITE this would never return.
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
}

TEST(Threads, ADuplicatedHandleOutlivesTheOriginalAndSeesTheEnd) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn42, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(copy, thread);
  // Closing the original drops one handle, not the thread: the copy still waits, sees the end and
  // reads the exit code.
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(WaitForSingleObject(copy, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  gate.open();
  EXPECT_EQ(WaitForSingleObject(copy, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(copy, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(copy));
  // The copy was closed just before, so its value no longer names an open handle.
  EXPECT_FALSE(CloseHandle(copy));
}

TEST(Threads, DuplicatingRefusesWhatItCannotDo) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  const HANDLE otherProcess = reinterpret_cast<HANDLE>(0x7770);
  struct Case {
    const char* what;
    HANDLE sourceProcess;
    HANDLE source;
    HANDLE targetProcess;
    HANDLE* target;
    DWORD options;
    DWORD error;
  };
  // Each row differs from a valid call in one argument, so the expected error can come only from
  // that one. Note that the pseudo handle of the current thread is refused here rather than turned
  // into a real handle.
  const Case cases[] = {
      {"no target", self, event, self, nullptr, DUPLICATE_SAME_ACCESS, ERROR_INVALID_PARAMETER},
      {"unknown option", self, event, self, &copy, 0x10, ERROR_INVALID_PARAMETER},
      {"unknown handle", self, reinterpret_cast<HANDLE>(0x7774), self, &copy, DUPLICATE_SAME_ACCESS, ERROR_INVALID_HANDLE},
      {"pseudo handle", self, GetCurrentThread(), self, &copy, DUPLICATE_SAME_ACCESS, ERROR_INVALID_HANDLE},
      {"other source process", otherProcess, event, self, &copy, DUPLICATE_SAME_ACCESS, ERROR_INVALID_HANDLE},
      {"other target process", self, event, otherProcess, &copy, DUPLICATE_SAME_ACCESS, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(DuplicateHandle(c.sourceProcess, c.source, c.targetProcess, c.target, 0, FALSE, c.options));
    EXPECT_EQ(GetLastError(), c.error);
    // A refused call must not write its target; `copy` is shared by the rows and stays null
    // throughout.
    EXPECT_EQ(copy, nullptr);
  }
  CloseHandle(event);
}

TEST(Threads, BadHandlesAndInjectedFailures) {
  DWORD code = 0;
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(reinterpret_cast<HANDLE>(0x7777), &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Failure is -1 as a DWORD, because 0 is a valid earlier suspend count.
  EXPECT_EQ(ResumeThread(nullptr), static_cast<DWORD>(-1));
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);

  // The injected failure keeps the thread from starting, which is why a null gate can be passed:
  // the body would dereference it.
  kpl::test::faults().failNext("CreateThread", 1, E_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateThread(nullptr, 0, WaitForGateThenReturn42, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
