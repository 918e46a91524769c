// Message queues: posting and sending across threads, quitting, timers on the platform clock, waits for
// handles and messages.
#include <atomic>
#include <thread>

#include "sys/clock.h"
#include "window_support.h"

namespace {

using uitest::MakeWindow;
using uitest::Recorder;

// Adds nothing to the shared fixture; it only gives these tests their own suite name.
class Queues : public uitest::WindowTest {};

using uitest::PumpUntil;

// The worker is joined before anything is taken, so all 200 messages are waiting and their order
// can be checked from 0 to 199.
TEST_F(Queues, MessagesPostedFromAWorkerRunOnTheWindowThreadInOrder) {
  HWND hwnd = Own(MakeWindow());
  constexpr int kCount = 200;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(PostMessageW(hwnd, WM_APP, static_cast<WPARAM>(i), 0));
  });
  worker.join();
  MSG msg;
  int taken = 0;
  // The count has to be tested first: with the queue empty, GetMessageW would block for good.
  while (taken < kCount && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
    ++taken;
  }
  auto received = Recorder::Instance().Of(WM_APP);
  ASSERT_EQ(received.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(received[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
    // The procedure runs on the thread that owns the window, not on the one that posted.
    EXPECT_EQ(received[static_cast<size_t>(i)].thread, GetCurrentThreadId());
  }
}

TEST_F(Queues, PostingToMissingTargetsFails) {
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x7FFFFFF0), WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DWORD idle = 0;
  std::thread([&] { idle = GetCurrentThreadId(); }).join();  // a thread that never had a queue
  // The id is a real one, but its thread never used messages and has already ended, so there is no
  // queue to post to.
  EXPECT_FALSE(PostThreadMessageW(idle, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  MSG msg;
  // An error is -1, which is true as a condition. That is why the loops in these tests compare
  // with > 0.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x7FFFFFF0), 0, 0), -1);
}

TEST_F(Queues, ASendFromAWorkerIsServedWhileTheOwnerPumps) {
  HWND hwnd = Own(MakeWindow());
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = SendMessageW(hwnd, WM_APP + 1, 21, 0);
    done = true;
  });
  // The worker stays blocked in its send until this thread pumps, so joining it first would
  // deadlock.
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  // The recording window doubles wParam: 21 gives 42.
  EXPECT_EQ(answer.load(), 42);
  auto received = Recorder::Instance().Of(WM_APP + 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].thread, GetCurrentThreadId());
}

TEST_F(Queues, TwoThreadsSendingToEachOtherServeEachOtherWhileTheyWait) {
  HWND mine = Own(MakeWindow());
  std::atomic<HWND> theirs{nullptr};
  std::atomic<LRESULT> nested{0};
  std::atomic<bool> stop{false};
  // The worker's window answers WM_APP + 2 by sending back to the main thread's window, which waits for it.
  static HWND s_mine = nullptr;
  // The window procedure has to be a plain function and can capture nothing, so the handle reaches
  // it through a static.
  s_mine = mine;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpszClassName = u"KplSendBack";
  // The plus sign turns the lambda into an ordinary function pointer.
  wc.lpfnWndProc = +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_APP + 2) return SendMessageW(s_mine, WM_APP + 1, w, 0) + 1;
    return DefWindowProcW(h, m, w, l);
  };
  RegisterClassExW(&wc);
  std::thread worker([&] {
    HWND own = CreateWindowExW(0, u"KplSendBack", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    theirs = own;
    MSG msg;
    while (!stop) {
      // The wait lasts at most 5 ms, so the loop notices stop even when no message comes.
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      else MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    // A window can only be destroyed by the thread that created it, so the worker does this
    // itself.
    DestroyWindow(own);
  });
  while (theirs.load() == nullptr) std::this_thread::yield();
  // This thread runs no message loop here. The worker's send back is served inside this very call
  // while it waits for its answer; otherwise both threads would wait forever.
  nested = SendMessageW(theirs.load(), WM_APP + 2, 5, 0);
  stop = true;
  worker.join();
  EXPECT_EQ(nested.load(), 11);  // 5 * 2 from this thread, + 1 from the worker
}

// The owner never handles messages, so its end has to release the sender. The answer starts at -1
// to tell a real 0 from no answer.
TEST_F(Queues, ASendToAThreadThatEndsAnswersZero) {
  std::atomic<HWND> target{nullptr};
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    target = MakeWindow();
    WaitForSingleObject(release, INFINITE);  // never pumps, then ends with its window
  });
  while (target.load() == nullptr) std::this_thread::yield();
  std::atomic<LRESULT> answer{-1};
  std::thread sender([&] { answer = SendMessageW(target.load(), WM_APP + 1, 1, 0); });
  // The owner may end before or after the send begins; the expected answer is 0 in both cases.
  SetEvent(release);
  owner.join();
  sender.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_TRUE(Recorder::Instance().Of(WM_APP + 1).empty());
  CloseHandle(release);
}

// The sender waits on a manual clock, so the test waits until that wait is registered before
// moving time. An earlier advance would not count towards the 1000 ms.
TEST_F(Queues, ASendThatTimesOutOnThePlatformClockIsNeverRun) {
  kpl::test::Clock::useManual(1'000'000);
  HWND hwnd = Own(MakeWindow());
  std::atomic<LRESULT> ok{-1};
  std::atomic<DWORD> error{0};
  std::thread sender([&] {
    DWORD_PTR result = 0;
    ok = SendMessageTimeoutW(hwnd, WM_APP + 1, 3, 0, SMTO_NORMAL, 1000, &result);
    // The last error belongs to the calling thread, so it has to be read here and not after the
    // join.
    error = GetLastError();
  });
  while (kpl::clock::PendingTimedWaits() == 0) std::this_thread::yield();
  // One millisecond short of the limit: the send must still be waiting.
  kpl::test::Clock::advance(999);
  EXPECT_EQ(ok.load(), -1);
  kpl::test::Clock::advance(1);
  sender.join();
  EXPECT_EQ(ok.load(), 0);
  EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_TIMEOUT));
  // The owner pumps only after the timeout. Nothing may arrive, because the abandoned message must
  // not run late.
  uitest::PumpPending();
  EXPECT_TRUE(Recorder::Instance().Of(WM_APP + 1).empty());
}

// A quit request is handed out only once no posted message is left, so even message 2, posted
// after it, comes first.
TEST_F(Queues, QuitComesAfterPostedMessagesAndEndsGetMessage) {
  HWND hwnd = Own(MakeWindow());
  PostMessageW(hwnd, WM_APP, 1, 0);
  PostQuitMessage(7);
  PostMessageW(hwnd, WM_APP, 2, 0);
  MSG msg;
  std::vector<UINT> order;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) order.push_back(static_cast<UINT>(msg.wParam));
  EXPECT_EQ(order, (std::vector<UINT>{1, 2}));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  // The quit is delivered once; afterwards the queue is empty.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queues, FiltersTakeOnlyMatchingMessages) {
  HWND a = Own(MakeWindow());
  HWND b = Own(MakeWindow());
  HWND childOfA = MakeWindow(a, WS_CHILD, 1);
  PostMessageW(b, WM_APP + 3, 0, 0);
  PostMessageW(childOfA, WM_APP + 4, 0, 0);
  PostMessageW(a, WM_USER, 0, 0);
  MSG msg;
  // The message for b is older but does not match. Between the two that do, the child's was posted
  // first.
  ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_REMOVE));  // a and its children
  EXPECT_EQ(msg.hwnd, childOfA);
  // PM_NOREMOVE leaves this message in the queue, which is why one is still there to pump at the
  // end.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP + 10, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, b);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_EQ(uitest::PumpPending(), 1);
}

// Tries both sides of the due time: nothing at 999 ms, one message at 1000.
TEST_F(Queues, TimersFireOnlyWhenTheClockPassesThem) {
  kpl::test::Clock::useManual(1'000'000);
  HWND hwnd = Own(MakeWindow());
  ASSERT_EQ(SetTimer(hwnd, 7, 1000, nullptr), 7u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  kpl::test::Clock::advance(999);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  kpl::test::Clock::advance(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.wParam, 7u);
  // At most one WM_TIMER is pending however far the clock moves; the next is due a period after it was taken.
  kpl::test::Clock::advance(5000);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // The timer is due again but its message has not been taken, so killing the timer must make it
  // disappear as well. A second kill finds nothing.
  kpl::test::Clock::advance(1000);
  EXPECT_TRUE(KillTimer(hwnd, 7));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(KillTimer(hwnd, 7));
}

// The worker blocks in GetMessageW with only a timer to wake it. The clock moves once that timed
// wait is registered, so the wake-up must come from the advance.
TEST_F(Queues, AThreadWaitingForMessagesWakesWhenTheClockReachesItsTimer) {
  kpl::test::Clock::useManual(1'000'000);
  std::atomic<UINT_PTR> fired{0};
  std::thread worker([&] {
    HWND hwnd = MakeWindow();
    SetTimer(hwnd, 3, 500, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER) {
        fired = msg.wParam;
        break;
      }
    }
    DestroyWindow(hwnd);
  });
  while (kpl::clock::PendingTimedWaits() == 0) std::this_thread::yield();
  EXPECT_EQ(fired.load(), 0u);
  kpl::test::Clock::advance(500);
  worker.join();
  EXPECT_EQ(fired.load(), 3u);
}

TEST_F(Queues, TimerProceduresAndWindowlessTimers) {
  kpl::test::Clock::useManual(1'000'000);
  static int calls = 0;
  // The static outlives the test, so a repeated run in the same process has to start again from
  // zero.
  calls = 0;
  // Without a window the caller's id does not matter: the returned one identifies the timer and is
  // needed to kill it.
  const UINT_PTR id = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  ASSERT_NE(id, 0u);
  kpl::test::Clock::advance(100);
  // The procedure runs while messages are dispatched, not when the clock moves.
  uitest::PumpPending();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(KillTimer(nullptr, id));
  // Makes the next SetTimer fail, which shows as a zero id; the last journal entry names the call.
  kpl::test::faults().failNext("SetTimer", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(SetTimer(nullptr, 0, 100, nullptr), 0u);
  EXPECT_EQ(kpl::test::journal().back().api, "SetTimer");
  // A window's timers belong to its thread.
  std::atomic<HWND> elsewhere{nullptr};
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The owner is held at the event so that its window still exists when this thread tries to set a
  // timer on it.
  std::thread owner([&] {
    elsewhere = MakeWindow();
    WaitForSingleObject(release, INFINITE);
  });
  while (elsewhere.load() == nullptr) std::this_thread::yield();
  EXPECT_EQ(SetTimer(elsewhere.load(), 1, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetEvent(release);
  owner.join();
  CloseHandle(release);
}

TEST_F(Queues, MsgWaitEndsForHandlesInputOrTheClock) {
  kpl::test::Clock::useManual(1'000'000);
  // An auto-reset event: the first successful wait uses it up, so the next wait can only end for
  // the message.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  // One past the handles means input, so with one handle it is WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // The posted message is still queued, but the mask asks only for timers, so the zero wait times
  // out.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_TIMER), static_cast<DWORD>(WAIT_TIMEOUT));
  uitest::PumpPending();
  std::atomic<DWORD> result{0};
  // Neither the event nor input comes for this thread, so only the 2000 ms on the manual clock can
  // end its wait.
  std::thread waiter([&] { result = MsgWaitForMultipleObjects(1, &event, FALSE, 2000, QS_ALLINPUT); });
  while (kpl::clock::PendingTimedWaits() == 0) std::this_thread::yield();
  kpl::test::Clock::advance(2000);
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  // A message sent to a waiting thread runs inside its wait.
  kpl::test::Clock::useReal();
  std::atomic<HWND> target{nullptr};
  std::atomic<DWORD> waited{0};
  std::thread owner([&] {
    target = MakeWindow();
    // The sent message is answered during this wait, 50 giving 100, but does not end it; the event
    // set afterwards does.
    waited = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_POSTMESSAGE);
    DestroyWindow(target.load());
  });
  while (target.load() == nullptr) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(target.load(), WM_APP + 1, 50, 0), 100);
  SetEvent(event);
  owner.join();
  EXPECT_EQ(waited.load(), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST_F(Queues, RegisteredMessagesAreSharedByName) {
  const UINT first = RegisterWindowMessageW(u"KplQueueTestMessage");
  EXPECT_GE(first, 0xC000u);
  // The same name in another case gives the same number.
  EXPECT_EQ(RegisterWindowMessageW(u"kplqueuetestmessage"), first);
  EXPECT_NE(RegisterWindowMessageW(u"KplOtherMessage"), first);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace
