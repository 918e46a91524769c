// Reply waits and message notification: the reply wait timer on the test clock, the synchronous caller's
// wait object, the notify entries with their callbacks and threads, and the layer's stop while one waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "LayerSettingsReset.h"
#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "commserver/DtlLibrary.h"
#include "kpl/sys/sync.h"
#include "kpl/test/clock.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/ResultCodes.h"
#include "transport/MessageNotify.h"
#include "transport/ReplyWait.h"

namespace {

constexpr int64_t kEpoch = 1'800'000'000'000;

// What a callback saw, and what it answers.
struct CallbackProbe {
  std::vector<int>* order = nullptr;
  int id = 0;
  int answer = 0;
  std::atomic<DWORD> endStatus{0xFFFFFFFF};
};

int RecordCallback(MessageEvent*, void* userData) {
  auto* probe = static_cast<CallbackProbe*>(userData);
  probe->order->push_back(probe->id);
  probe->endStatus = GetNotifyEndStatus();
  return probe->answer;
}

class ReplyWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::Clock::useAuto(kEpoch);
    InitializeTzOnline("ReplyWaitTest", nullptr, nullptr);
    InitEventPoolLock();
  }
  void TearDown() override {
    StopMessageNotify();
    DeleteEventPoolLock();
    UninitializeTzOnline();
    ResetLayerSettings();
    kpl::test::Clock::useReal();
  }
  TraceCapture trace_;
};

TEST_F(ReplyWaitTest, TheTimerWaitsThreeTimeOutsStretchedByEnclosedTimers) {
  HANDLE never = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  {
    ReplyWaitTimer timer(nullptr, 1000);
    EXPECT_EQ(timer.Total(), 3000u);
    const int64_t start = kpl::test::Clock::now();
    EXPECT_EQ(timer.Wait(never), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(kpl::test::Clock::now() - start, 3000);
  }
  {
    // A request issued from a reply callback while the first wait runs.
    ReplyWaitTimer outer(nullptr, 1000);
    const int64_t start = kpl::test::Clock::now();
    // The enclosed timer comes 1,000 ms into the outer wait (the helper's own wait ends first).
    std::thread callback([&outer] {
      HANDLE pause = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      WaitForSingleObject(pause, 1000);
      CloseHandle(pause);
      ReplyWaitTimer enclosed(&outer, 500);
    });
    EXPECT_EQ(outer.Wait(never), static_cast<DWORD>(WAIT_TIMEOUT));
    callback.join();
    EXPECT_EQ(outer.Total(), 4500u);
    EXPECT_EQ(kpl::test::Clock::now() - start, 4500);
  }
  {
    ReplyWaitTimer zero(nullptr, 0);
    const int64_t start = kpl::test::Clock::now();
    EXPECT_EQ(zero.Wait(never), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(kpl::test::Clock::now(), start);
  }
  CloseHandle(never);
}

TEST_F(ReplyWaitTest, TheLibraryTimeOutIsAThirdOfTheTimerElseTheConfiguredOne) {
  MessageEvent waitObject{};
  EXPECT_EQ(GetMessageTimeOutFor(&waitObject, nullptr), as_GetMessageTimeOut(nullptr));
  ReplyWaitTimer timer(nullptr, 700);
  waitObject.timer = &timer;
  EXPECT_EQ(GetMessageTimeOutFor(&waitObject, nullptr), 700u);
}

TEST_F(ReplyWaitTest, CallbacksRunNewestFirstUntilOneAnswersAndTheCallerWakesAfterThem) {
  MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
  ASSERT_NE(waitObject, nullptr);
  EXPECT_EQ(GetThreadMessageEvent(waitObject), waitObject) << "a given wait object comes back";
  ReplyWaitTimer timer(nullptr, 1000);
  waitObject->timer = &timer;
  HANDLE ownEvent = waitObject->event;
  std::vector<int> order;
  CallbackProbe first{&order, 1, 0}, second{&order, 2, 1};
  ASSERT_EQ(AddMessageNotifyCallback(waitObject, RecordCallback, &first, 0), S_OK);
  ASSERT_EQ(AddMessageNotifyCallback(waitObject, RecordCallback, &second, 0), S_OK);
  EXPECT_NE(waitObject->event, ownEvent) << "the notify event stands in";
  EXPECT_EQ(MessageNotifyEntryCount(), 1u);
  EXPECT_EQ(MessageNotifyThreadCount(), 0u) << "the caller completes its own request: no thread of its own";

  SetEvent(waitObject->event);  // what the channel's completion does
  WORD packetId = 0;
  EXPECT_EQ(WaitThreadMessageEvent(waitObject, ownEvent, &packetId), S_OK);
  EXPECT_EQ(packetId, kNoPacketId);
  EXPECT_EQ(order, std::vector<int>{2}) << "the newest answered non-zero: the first never ran";
  EXPECT_EQ(second.endStatus.load(), 0u);
  StopMessageNotify();
  EXPECT_EQ(MessageNotifyEntryCount(), 0u);
  EXPECT_EQ(MessageNotifyThreadCount(), 0u);
}

TEST_F(ReplyWaitTest, AnotherThreadsWaitObjectIsNotWaitedFor) {
  MessageEvent* mine = GetThreadMessageEvent(nullptr);
  ASSERT_NE(mine, nullptr);
  MessageEvent* theirs = nullptr;
  std::thread other([&theirs] { theirs = GetThreadMessageEvent(nullptr); });
  other.join();
  ASSERT_NE(theirs, nullptr);
  const int64_t start = kpl::test::Clock::now();
  EXPECT_EQ(WaitThreadMessageEvent(theirs, theirs->event, nullptr), TzS_REPLY_PENDING);
  EXPECT_EQ(kpl::test::Clock::now(), start);
  ReleaseMessageEvent(theirs);
  // `mine` is still this thread's wait object: the layer's stop releases it (releasing it here as well would
  // free it twice).
}

TEST_F(ReplyWaitTest, ACallerThatGaveUpLeavesTheWaitObjectToItsNotifier) {
  MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
  ASSERT_NE(waitObject, nullptr);
  ReplyWaitTimer timer(nullptr, 100);
  waitObject->timer = &timer;
  HANDLE ownEvent = waitObject->event;
  std::vector<int> order;
  CallbackProbe probe{&order, 1, 0};
  ASSERT_EQ(AddMessageNotifyCallback(waitObject, RecordCallback, &probe, 0), S_OK);
  HANDLE notifyEvent = waitObject->event;
  EXPECT_EQ(WaitThreadMessageEvent(waitObject, ownEvent, nullptr), TzE_COMM_TIMEOUT);
  EXPECT_TRUE(order.empty());
  // The late completion still finds the entry; the notifier runs the callbacks and frees the object.
  SetEvent(notifyEvent);
  while (MessageNotifyEntryCount() != 0) std::this_thread::yield();
  StopMessageNotify();
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(probe.endStatus.load(), 0u);
  EXPECT_EQ(MessageNotifyEntryCount(), 0u);
}

// A message time-out of 0: the caller returns at once, timed out, before any reply; its callbacks run later,
// on the real completion with status 0 or at the layer's stop with 63, never at once on an unfilled reply.
TEST_F(ReplyWaitTest, AZeroTimeOutReturnsAtOnceAndLeavesTheCallbacksToTheRealCompletion) {
  struct Case {
    const char* name;
    bool completes;  // the channel's completion comes, else the layer stops
    DWORD status;
  };
  for (const Case& c : {Case{"completion", true, 0}, Case{"layer stop", false, dtl::kCancelled}}) {
    as_SetMessageTimeOutValue(nullptr, 0);
    MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
    ASSERT_NE(waitObject, nullptr) << c.name;
    ReplyWaitTimer timer(nullptr);
    ASSERT_EQ(timer.Total(), 0u) << c.name;
    waitObject->timer = &timer;
    HANDLE ownEvent = waitObject->event;
    std::vector<int> order;
    CallbackProbe probe{&order, 1, 0};
    ASSERT_EQ(AddMessageNotifyCallback(waitObject, RecordCallback, &probe, 0), S_OK) << c.name;
    HANDLE notifyEvent = waitObject->event;
    const int64_t start = kpl::test::Clock::now();
    EXPECT_EQ(WaitThreadMessageEvent(waitObject, ownEvent, nullptr), TzE_COMM_TIMEOUT) << c.name;
    EXPECT_EQ(kpl::test::Clock::now(), start) << c.name << ": nothing waited";
    EXPECT_TRUE(order.empty()) << c.name << ": no callback before the completion";
    EXPECT_EQ(MessageNotifyEntryCount(), 1u) << c.name << ": the entry waits on";
    if (c.completes) {
      SetEvent(notifyEvent);  // what the channel's completion does
      while (MessageNotifyEntryCount() != 0) std::this_thread::yield();
    }
    StopMessageNotify();
    EXPECT_EQ(order, std::vector<int>{1}) << c.name;
    EXPECT_EQ(probe.endStatus.load(), c.status) << c.name;
    EXPECT_EQ(MessageNotifyEntryCount(), 0u) << c.name;
    EXPECT_EQ(MessageNotifyThreadCount(), 0u) << c.name;
  }
}

TEST_F(ReplyWaitTest, TheLayerStopCompletesWaitingEntriesWithStatus63) {
  std::vector<int> order;
  CallbackProbe threaded{&order, 1, 0}, watched{&order, 2, 0};
  MessageEvent* first = nullptr;
  MessageEvent* second = nullptr;
  ASSERT_EQ(CreateMessageEvent(&first, false), S_OK);
  ASSERT_EQ(CreateMessageEvent(&second, false), S_OK);
  HANDLE firstOwn = first->event;
  ASSERT_EQ(AddMessageNotifyCallback(first, RecordCallback, &threaded, 0), S_OK);
  // A connected request under thread optimization: no thread of its own, its channel's watch-dog waits.
  ASSERT_EQ(AddMessageNotifyCallback(second, RecordCallback, &watched, 1), S_OK);
  EXPECT_EQ(MessageNotifyThreadCount(), 1u);
  EXPECT_EQ(MessageNotifyEntryCount(), 2u);
  StopMessageNotify();
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(threaded.endStatus.load(), dtl::kCancelled);
  EXPECT_EQ(watched.endStatus.load(), dtl::kCancelled);
  EXPECT_EQ(first->event, firstOwn) << "the own event is back";
  EXPECT_EQ(WaitForSingleObject(firstOwn, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "and signalled";
  EXPECT_TRUE(first->notifyEventClosed && second->notifyEventClosed);
  EXPECT_EQ(MessageNotifyEntryCount(), 0u);
  EXPECT_EQ(MessageNotifyThreadCount(), 0u);
  ReleaseMessageEvent(first);
  ReleaseMessageEvent(second);
}

TEST_F(ReplyWaitTest, TheLayerStopEndsTheWaitOfACallerThatCompletesItsOwnRequest) {
  std::vector<int> order;
  CallbackProbe probe{&order, 1, 0};
  std::atomic<bool> registered{false};
  HRESULT waited = E_FAIL;
  std::thread caller([&] {
    MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
    ReplyWaitTimer timer(nullptr, 60'000);
    waitObject->timer = &timer;
    HANDLE ownEvent = waitObject->event;
    AddMessageNotifyCallback(waitObject, RecordCallback, &probe, 0);
    registered = true;
    waited = WaitThreadMessageEvent(waitObject, ownEvent, nullptr);
  });
  while (!registered) std::this_thread::yield();
  StopMessageNotify();
  // The stop returns once the request is complete, whoever ran its callbacks.
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(probe.endStatus.load(), dtl::kCancelled);
  EXPECT_EQ(MessageNotifyEntryCount(), 0u);
  caller.join();
  EXPECT_EQ(waited, S_OK) << "the caller reads the cancel from its wait object's status";
  EXPECT_EQ(MessageNotifyThreadCount(), 0u);
}

TEST_F(ReplyWaitTest, TheWatchDogCompletesAnOverdueRequestWithStatus18) {
  MessageEvent* waitObject = nullptr;
  ASSERT_EQ(CreateMessageEvent(&waitObject, false), S_OK);
  std::vector<int> order;
  CallbackProbe probe{&order, 1, 0};
  ASSERT_EQ(AddMessageNotifyCallback(waitObject, RecordCallback, &probe, 1), S_OK);
  const int64_t start = kpl::test::Clock::now();
  EXPECT_TRUE(CompleteWatchedMessage(waitObject, 3000));
  EXPECT_EQ(kpl::test::Clock::now() - start, 3000);
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(probe.endStatus.load(), dtl::kTimedOut);
  EXPECT_EQ(WaitForSingleObject(waitObject->event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_FALSE(CompleteWatchedMessage(waitObject, 3000)) << "nothing waits any more";
  ReleaseMessageEvent(waitObject);
}

TEST_F(ReplyWaitTest, APooledObjectWhoseNotifierEndedWithoutACompletionReturnsToThePool) {
  std::vector<MessageEvent*> taken;
  std::vector<int> order;
  CallbackProbe probe{&order, 1, 0};
  // Ten rounds over the pool of ten, each cancelled: none is lost.
  for (int round = 0; round < 2 * kMessageEventPoolSize; ++round) {
    MessageEvent* waitObject = nullptr;
    ASSERT_EQ(CreateMessageEvent(&waitObject, true), S_OK) << round;
    ASSERT_EQ(AddMessageNotifyCallback(waitObject, RecordCallback, &probe, 0), S_OK);
    ReleaseWaitObjectAfterNotify(waitObject);  // the owner lets it go while the notifier still waits
    StopMessageNotify();
  }
  EXPECT_EQ(order.size(), 2u * kMessageEventPoolSize);
}

}  // namespace
