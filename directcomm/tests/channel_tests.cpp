// The channel base: one queued request in flight, the worker and watch-dog threads with their release after
// three message time-outs, requests on a stopped channel, the size rules and the driver's opening.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFixture.h"
#include "commserver/DtlLibrary.h"
#include "kpl/base/errors.h"
#include "kpl/sys/sync.h"
#include "messaging/MessageEvent.h"
#include "messaging/ResultCodes.h"
#include "transport/Channel.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/MessageNotify.h"
#include "transport/OpenDrivers.h"
#include "transport/ReplyWait.h"

namespace {

// A kind whose sends are connected requests of an open connection: each registers its reply callback on the
// wait object, and the test completes it by signalling the event the wait object then holds.
class PacedChannel : public Channel {
 public:
  struct Send {
    BYTE service;
    size_t completedBefore;  // replies delivered when this request left
    int64_t at;              // platform clock
  };

  explicit PacedChannel(AsConfigBlock* config) { m_pConfig = config; }
  ~PacedChannel() override { EndThreads(); }

  HRESULT SendReceive(BYTE* sendBuffer, DWORD, BYTE*, DWORD*, MessageEvent* waitObject) override {
    const HRESULT registered = AddMessageNotifyCallback(waitObject, OnReply, this, 1);
    std::lock_guard<std::mutex> guard(lock_);
    sends_.push_back({sendBuffer[0], replies_.size(), kpl::test::Clock::now()});
    return registered;
  }
  HRESULT Open(DWORD, WORD, DWORD, DWORD) override {
    m_bOpen = TRUE;
    m_connectionId = 0x1234;
    SetEvent(m_msgCompletedEvent);
    return StartThreads();
  }
  HRESULT Close() override {
    EndThreads();
    return S_OK;
  }
  HRESULT Stop() override {
    if (!m_bOpen) {
      Reset();
      return TzE_COMM_NOTCONNECTED;
    }
    EndThreads();
    return S_OK;
  }
  void SetOpen(bool open) { m_bOpen = open ? TRUE : FALSE; }
  DWORD DriverId() const { return m_driverID; }
  std::vector<Send> Sends() {
    std::lock_guard<std::mutex> guard(lock_);
    return sends_;
  }
  std::vector<DWORD> Replies() {
    std::lock_guard<std::mutex> guard(lock_);
    return replies_;
  }
  void WaitForSends(size_t count) {
    while (Sends().size() < count) std::this_thread::yield();
  }

 private:
  static int OnReply(MessageEvent*, void* userData) {
    auto* channel = static_cast<PacedChannel*>(userData);
    std::lock_guard<std::mutex> guard(channel->lock_);
    channel->replies_.push_back(GetNotifyEndStatus());
    return 0;
  }

  std::mutex lock_;
  std::vector<Send> sends_;
  std::vector<DWORD> replies_;
};

class ChannelTest : public ChannelFixture {
 protected:
  MessageEvent* NewWaitObject() {
    MessageEvent* waitObject = nullptr;
    EXPECT_EQ(CreateMessageEvent(&waitObject, false), S_OK);
    waitObjects_.push_back(waitObject);
    return waitObject;
  }
  void TearDown() override {
    StopMessageNotify();
    for (MessageEvent* waitObject : waitObjects_) ReleaseWaitObjectAfterNotify(waitObject);
    ChannelFixture::TearDown();
  }
  BYTE requestA_[4] = {0x0E, 0x01, 0x20, 0x01};
  BYTE requestB_[4] = {0x01, 0x01, 0x20, 0x01};
  BYTE reply_[64] = {};
  DWORD replyLengthA_ = sizeof reply_;
  DWORD replyLengthB_ = sizeof reply_;
  std::vector<MessageEvent*> waitObjects_;
};

TEST_F(ChannelTest, TheSecondQueuedRequestLeavesOnlyAfterTheFirstCompleted) {
  for (const bool optimized : {true, false}) {
    SCOPED_TRACE(optimized ? "thread optimization" : "no thread optimization");
    StartLayer(0, optimized);
    {
      PacedChannel channel(&config_);
      ASSERT_EQ(channel.Init(false), S_OK);
      ASSERT_EQ(channel.Open(1000, 500, 1000, 0), S_OK);
      MessageEvent* first = NewWaitObject();
      MessageEvent* second = NewWaitObject();
      ASSERT_EQ(channel.QueueMessage(requestA_, 4, reply_, &replyLengthA_, first), S_OK);
      ASSERT_EQ(channel.QueueMessage(requestB_, 4, reply_, &replyLengthB_, second), S_OK);
      channel.WaitForSends(1);
      SetEvent(first->event);  // the first request's completion
      channel.WaitForSends(2);
      const auto sends = channel.Sends();
      EXPECT_EQ(sends[0].service, 0x0E);
      EXPECT_EQ(sends[1].service, 0x01);
      EXPECT_EQ(sends[1].completedBefore, 1u) << "the first reply was delivered before the second left";
      SetEvent(second->event);
      while (channel.Replies().size() < 2) std::this_thread::yield();
      EXPECT_EQ(channel.Replies(), (std::vector<DWORD>{0, 0}));
      EXPECT_EQ(channel.Close(), S_OK);
      EXPECT_FALSE(channel.ThreadsRunning());
    }
    for (MessageEvent* waitObject : waitObjects_) ReleaseWaitObjectAfterNotify(waitObject);
    waitObjects_.clear();
    StopLayer();
  }
}

TEST_F(ChannelTest, AConnectedRequestWithoutAReplyHoldsTheQueueForThreeMessageTimeOuts) {
  for (const bool optimized : {true, false}) {
    SCOPED_TRACE(optimized ? "thread optimization" : "no thread optimization");
    StartLayer(0, optimized);
    const int64_t threeTimeOuts = 3 * int64_t{as_GetMessageTimeOut(&config_)};
    {
      PacedChannel channel(&config_);
      ASSERT_EQ(channel.Init(false), S_OK);
      ASSERT_EQ(channel.Open(1000, 500, 1000, 0), S_OK);
      MessageEvent* lost = NewWaitObject();
      MessageEvent* next = NewWaitObject();
      ASSERT_EQ(channel.QueueMessage(requestA_, 4, reply_, &replyLengthA_, lost), S_OK);
      ASSERT_EQ(channel.QueueMessage(requestB_, 4, reply_, &replyLengthB_, next), S_OK);
      channel.WaitForSends(2);
      const auto sends = channel.Sends();
      EXPECT_EQ(sends[1].at - sends[0].at, threeTimeOuts);
      if (optimized) {
        // The watch-dog completed the first request through its callbacks: its caller hears of the time-out.
        ASSERT_FALSE(channel.Replies().empty());
        EXPECT_EQ(channel.Replies()[0], dtl::kTimedOut);
        EXPECT_EQ(WaitForSingleObject(lost->event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
      }
      EXPECT_EQ(channel.Close(), S_OK);
      // Whatever still waits completes with the layer's stop (its callbacks reach this channel).
      StopMessageNotify();
    }
    for (MessageEvent* waitObject : waitObjects_) ReleaseWaitObjectAfterNotify(waitObject);
    waitObjects_.clear();
    StopLayer();
  }
}

// A caller that stops waiting while its request is still queued behind one in flight: the caller's timer ends
// with its send, and the worker, sending the request later, takes the configured time-out instead of reading
// the ended timer (the sanitizer build catches any read of it).
TEST_F(ChannelTest, ARequestWhoseCallerStoppedWaitingIsSentWithoutTheCallersEndedTimer) {
  StartLayer(0, true);
  {
    PacedChannel channel(&config_);
    ASSERT_EQ(channel.Init(false), S_OK);
    ASSERT_EQ(channel.Open(1000, 500, 1000, 0), S_OK);
    ASSERT_EQ(channel.QueueMessage(requestA_, 4, reply_, &replyLengthA_, NewWaitObject()), S_OK);  // no reply
    channel.WaitForSends(1);
    MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
    ASSERT_NE(waitObject, nullptr);
    // As a send does: the reply callback keeps the object while the request is out of the caller's hands.
    ASSERT_EQ(AddMessageNotifyCallback(
                  waitObject, [](MessageEvent*, void*) { return 0; }, nullptr, 1),
              S_OK);
    auto timer = std::make_unique<ReplyWaitTimer>(nullptr, 1);  // gives up long before the first is let go
    SetReplyWaitTimer(waitObject, timer.get());
    ASSERT_EQ(channel.QueueMessage(requestB_, 4, reply_, &replyLengthB_, waitObject), S_OK);
    EXPECT_EQ(WaitThreadMessageEvent(waitObject, waitObject->event, nullptr), TzE_COMM_TIMEOUT);
    EXPECT_EQ(channel.Sends().size(), 1u) << "the caller stopped waiting while its request was still queued";
    timer.reset();
    channel.WaitForSends(2);
    EXPECT_EQ(channel.Sends()[1].service, 0x01);
    EXPECT_EQ(channel.Close(), S_OK);
    StopMessageNotify();
  }
  StopLayer();
}

TEST_F(ChannelTest, ARequestQueuedOnAStoppedChannelIsNeverSentAndGoesWithTheChannel) {
  StartLayer(0, true);
  PacedChannel channel(&config_);
  ASSERT_EQ(channel.Init(false), S_OK);
  EXPECT_EQ(channel.Stop(), TzE_COMM_NOTCONNECTED) << "not open";
  ASSERT_EQ(channel.Open(1000, 500, 1000, 0), S_OK);
  EXPECT_EQ(channel.Stop(), S_OK);
  EXPECT_TRUE(channel.IsStopRequested());
  EXPECT_FALSE(channel.ThreadsRunning());
  EXPECT_FALSE(channel.IsOpen());
  ASSERT_EQ(channel.QueueMessage(requestA_, 4, reply_, &replyLengthA_, NewWaitObject()), S_OK);
  EXPECT_EQ(channel.QueuedCount(), 1u);
  EXPECT_TRUE(channel.Sends().empty());
  // The destructor deletes it (the leak check of the sanitizer build holds it to that).
}

TEST_F(ChannelTest, ConnectionIdNeedsAPointerAndAnOpenChannel) {
  StartLayer(0, true);
  PacedChannel channel(&config_);
  ASSERT_EQ(channel.Init(false), S_OK);
  DWORD id = 0;
  EXPECT_EQ(channel.GetConnectionId(&id), TzE_COMM_NOCONNECTIONID);
  ASSERT_EQ(channel.Open(1000, 500, 1000, 0), S_OK);
  EXPECT_EQ(channel.GetConnectionId(nullptr), E_INVALIDARG);
  EXPECT_EQ(channel.GetConnectionId(&id), S_OK);
  EXPECT_EQ(id, 0x1234u);
  EXPECT_EQ(channel.Close(), S_OK);
}

TEST_F(ChannelTest, InitNeedsTheLayerAndPassesTheLibraryInitialisationsFailureThrough) {
  {
    PacedChannel channel(&config_);
    EXPECT_EQ(channel.Init(false), TzE_NOTINITIALIZED);
  }
  StartLayer(0, true);
  {
    // No client library is installed here: the forced initialisation fails, and Init answers its failure.
    PacedChannel channel(&config_);
    EXPECT_EQ(channel.Init(true), TzE_DTL_INITFAILED);
    EXPECT_FALSE(IsDtlInitialized());
    PacedChannel notAsked(&config_);
    EXPECT_EQ(notAsked.Init(false), S_OK) << "not asked: the library is left alone";
  }
  StopLayer();
  StartLayer(2, true);
  PacedChannel channel(&config_);
  EXPECT_EQ(channel.Init(true), S_OK) << "the no-library test mode has no library to initialise";
}

TEST_F(ChannelTest, ReceiveBufferSizeAddsTheHeaderRoomWithin16Bits) {
  StartLayer(0, true);
  PacedChannel channel(&config_);
  const struct {
    DWORD connectionSize;
    WORD expected;
  } cases[] = {{500, 510}, {4000, 4010}, {65525, 65535}, {65530, 65530}};
  for (const auto& c : cases) {
    config_.connectionSizeOverride = c.connectionSize;
    EXPECT_EQ(channel.GetReceiveBufferSize(), c.expected) << c.connectionSize;
  }
}

TEST_F(ChannelTest, MaxDataSizeFollowsTheConnectionTheRouteAndTheProtocol) {
  StartLayer(0, true);
  PacedChannel channel(&config_);
  config_.connectionSizeOverride = 4000;
  const struct {
    const char* name;
    DWORD commType;
    bool open;
    bool noPath;
    DWORD protocol;
    WORD routeLength;
    WORD expected;
  } cases[] = {
      {"unconnected CNET, 4-byte route", kCommTypeCnet, false, false, kProtocolAsa, 4, 484},
      {"open", kCommTypeCnet, true, false, kProtocolAsa, 4, 3998},
      {"no path", kCommTypeCnet, false, true, kProtocolAsa, 4, 4000},
      {"PCCC unconnected", kCommTypeCnet, false, false, kProtocolPccc, 4, 488},
      {"PCCC open", kCommTypeCnet, true, false, kProtocolPccc, 4, 4002},
      {"PCCC no path", kCommTypeCnet, false, true, kProtocolPcccNoFrag, 4, 4004},
      {"unknown type", 6, false, false, kProtocolAsa, 4, 0},
      {"a route that leaves no room", kCommTypeCnet, false, false, kProtocolAsa, 488, 0},
      {"a route longer than the room, PCCC", kCommTypeCnet, false, false, kProtocolPccc, 495, 0},
      {"the browse type without a DTSA", kCommTypeScoutlist, false, false, kProtocolAsa, 4, 488},
      {"the browse type on another protocol takes the CNET route", kCommTypeScoutlist, false, false,
       kProtocolPccc, 4, 488},
  };
  for (const auto& c : cases) {
    config_.protocol = c.protocol;
    config_.cnetPath.count = c.routeLength;
    channel.SetOpen(c.open);
    EXPECT_EQ(channel.GetMaxDataSize(c.commType, c.noPath), c.expected) << c.name;
  }
  channel.SetOpen(false);
}

TEST_F(ChannelTest, OpeningADriverFindsOrAddsItsEntryInTheOpenDriverTable) {
  {
    PacedChannel channel(&config_);
    EXPECT_EQ(channel.OpenDriver("TCP-1"), TzE_NOTINITIALIZED);
  }
  StartLayer(2, true);
  {
    PacedChannel channel(&config_);
    EXPECT_EQ(channel.OpenDriver("TCP-1"), S_OK) << "no client library: nothing to open";
    EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 0u);
  }
  StopLayer();
  // Test mode 1 hands out driver ids from 0x0BAD0001 without asking the server; a driver already in the
  // table keeps its id, also when named with the edition's server.
  StartLayer(1, true);
  const std::string server = GetEditionServerName();
  const struct {
    std::string name;
    DWORD driverId;
    DWORD entries;
  } cases[] = {
      {"AB_ETH-1", 0x0BAD0001, 1},
      {"AB_ETH-2", 0x0BAD0002, 2},
      {"AB_ETH-1", 0x0BAD0001, 2},
      {server + "!AB_ETH-2", 0x0BAD0002, 2},
      {"AB_ETH-3", 0x0BAD0003, 3},
  };
  for (const auto& c : cases) {
    PacedChannel channel(&config_);
    EXPECT_EQ(channel.OpenDriver(c.name.c_str()), S_OK) << c.name;
    EXPECT_EQ(channel.DriverId(), c.driverId) << c.name;
    EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, c.entries) << c.name;
  }
  StopLayer();
  // Without a client library no name resolves: the driver name is invalid and nothing is added.
  StartLayer(0, true);
  PacedChannel channel(&config_);
  EXPECT_EQ(channel.OpenDriver("TCP-1"), TzE_COMM_TARGETFAILED);
  EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 0u);
}

}  // namespace
