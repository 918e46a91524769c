// The simulator channel against the simulator's peer in another process, answering PCCC frames from
// devicesim's default network: the factory's transport check, unconnected and connected requests over both
// transports, Forward Open and Close, PCCC statuses, short, empty, missing and late replies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChannelExchange.h"
#include "ChannelFixture.h"
#include "SimulatorPeerProcess.h"
#include "kpl/base/errors.h"
#include "kpl/test/files.h"
#include "messaging/ResultCodes.h"
#include "transport/SimulatorChannel.h"

namespace {

using Bytes = std::vector<BYTE>;
using channel_test::SendAndWait;

// A port segment with an extended link address: 0x12 is port 2 with the extended bit 0x10, and
// 0x0c is the length of the 12 characters after it.
const Bytes kSimChannelDriveHop = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'};
// Get Attributes All (0x01) with a path of two words: class 1, instance 1, the Identity object.
const Bytes kSimChannelIdentity = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
constexpr DWORD kSimChannelGenerousMs = 60000;  // only ends a test whose peer hangs
constexpr DWORD kSimChannelShortMs = 200;       // for a peer that never answers

// The product name is a length byte and its characters, after the 4-byte reply header and 14 bytes
// of fixed identity attributes, so the length is at index 18. The first size test guards the read
// of that byte in the second. A reply cut short gives an empty string, which fails the name
// comparison instead of reading past the end.
std::string SimChannelDriveName(const Bytes& reply) {
  constexpr size_t kNameLengthAt = 4 + 14;
  if (reply.size() <= kNameLengthAt || reply.size() < kNameLengthAt + 1 + reply[kNameLengthAt]) return "";
  return std::string(reply.begin() + kNameLengthAt + 1, reply.begin() + kNameLengthAt + 1 + reply[kNameLengthAt]);
}

class SimulatorChannelTest : public ChannelFixture {
 protected:
  void SetUp() override {
    root_ = std::make_unique<kpl::test::ScopedFileRoot>();
    Start(0);
  }
  // Also used to start the layer again in another test mode, so it sets up the whole configuration
  // each time: the drive as the target, the shared-memory transport and the long time-out.
  void Start(DWORD testMode) {
    StartLayer(testMode, true);
    // The peer is another process: waits end when it answers, on the real clock.
    kpl::test::Clock::useReal();
    config_.commType = kCommTypeDhp;
    config_.protocol = kProtocolPccc;
    config_.dhpPath.count = static_cast<WORD>(kSimChannelDriveHop.size());
    std::memcpy(config_.dhpPath.bytes, kSimChannelDriveHop.data(), kSimChannelDriveHop.size());
    config_.connectionSize = 500;
    as_SetMessageTimeOutValue(&config_, kSimChannelGenerousMs);
    UsePort(0);
  }
  // The channel goes before the peer it talks to, and the notifier stops before the layer is torn
  // down. The file root goes last because the peer was started on its path.
  void TearDown() override {
    channel_.reset();
    if (peer_) peer_->Stop();
    StopMessageNotify();
    ChannelFixture::TearDown();
    root_.reset();
  }
  // The interchange number, in the channel's configuration and the default one the transports read.
  void UsePort(WORD port) {
    config_.df1Comm = port;
    as_SetDf1CommNumber(nullptr, std::to_string(port).c_str());
  }
  // The transport must match the interchange number: "map" goes with port 0, the fixture's
  // default, and "pipe" needs UsePort(9) before the channel is created.
  void StartPeer(const std::string& behaviour, const char* transport = "map") {
    peer_ = std::make_unique<SimulatorPeerProcess>(root_->path(), transport, behaviour);
    ASSERT_TRUE(peer_->ready());
  }
  // The factory looks for the simulator while it makes the channel, so the peer has to be ready
  // first, except in test mode 2. The fixture takes ownership of the raw pointer.
  void Create(DWORD mode = 0) {
    ASAIPServerChannel* made = nullptr;
    ASSERT_EQ(CreateIPServerChannel(&config_, mode, &made), S_OK);
    channel_.reset(made);
  }
  HRESULT Open() { return channel_->Open(as_GetMessageTimeOut(&config_), 500, 1000000, 0); }
  channel_test::Exchange Send() { return SendAndWait(*channel_, &config_, kSimChannelIdentity); }

  std::unique_ptr<kpl::test::ScopedFileRoot> root_;
  std::unique_ptr<SimulatorPeerProcess> peer_;
  std::unique_ptr<ASAIPServerChannel> channel_;
};

// Port 5 selects neither transport. Port 0 selects the map, but no peer has been started. Both end
// in the same bad path result, with the output pointer left null.
TEST_F(SimulatorChannelTest, WithoutASimulatorNoChannelIsMade) {
  struct Case {
    const char* name;
    WORD port;
  } cases[] = {{"an interchange number of no transport", 5}, {"no simulator on the map", 0}};
  for (const Case& c : cases) {
    UsePort(c.port);
    ASAIPServerChannel* made = nullptr;
    EXPECT_EQ(CreateIPServerChannel(&config_, 0, &made), TzE_COMM_BADPATH) << c.name;
    EXPECT_EQ(made, nullptr) << c.name;
  }
}

// Sends the same request before and after Forward Open. The two frame forms have headers of
// different length, so a first byte of 0x81, the service 0x01 with the reply bit, shows that the
// right number of bytes was taken off.
TEST_F(SimulatorChannelTest, RequestsOverTheMapGetTheDevicesReplies) {
  StartPeer("pccc");
  Create();
  const channel_test::Exchange unconnected = Send();
  EXPECT_EQ(unconnected.sent, S_OK);
  EXPECT_EQ(unconnected.dtlStatus, 0u);
  EXPECT_EQ(unconnected.reply[0], 0x81) << "6 frame bytes skipped";
  EXPECT_EQ(SimChannelDriveName(unconnected.reply), "Drive 20");
  ASSERT_EQ(Open(), S_OK);
  const channel_test::Exchange connected = Send();
  EXPECT_EQ(connected.reply[0], 0x81) << "10 frame bytes skipped";
  EXPECT_EQ(SimChannelDriveName(connected.reply), "Drive 20");
  EXPECT_EQ(channel_->Close(), S_OK);
  EXPECT_FALSE(channel_->IsOpen());
}

TEST_F(SimulatorChannelTest, TheSplicesReadsOfTheControllerAreAnswered) {
  StartPeer("pccc");
  config_.dhpPath.count = 0;  // the controller itself
  Create();
  struct Case {
    const char* name;
    Bytes request;
    Bytes replyStart;
  } cases[] = {
      {"Identity", kSimChannelIdentity, {0x81, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0E, 0x00}},
      // The controller's route ends in its backplane slot: it is entered by port 1.
      {"Port: entry port", {0x0E, 0x03, 0x20, 0xF4, 0x24, 0x00, 0x30, 0x08}, {0x8E, 0x00, 0x00, 0x00, 0x01, 0x00}},
      {"TCP/IP: address",
       {0x0E, 0x03, 0x20, 0xF5, 0x24, 0x01, 0x30, 0x05},
       {0x8E, 0x00, 0x00, 0x00, 0x0A, 0x01, 0xA8, 0xC0}},
  };
  for (const Case& c : cases) {
    const channel_test::Exchange exchange = SendAndWait(*channel_, &config_, c.request);
    EXPECT_EQ(exchange.dtlStatus, 0u) << c.name;
    // Only the start of each reply is compared. The size is asserted first because the range below
    // would otherwise run past the end of a short reply. Numbers in the replies are little-endian,
    // so 01 00 is port 1.
    ASSERT_GE(exchange.reply.size(), c.replyStart.size()) << c.name;
    EXPECT_EQ(Bytes(exchange.reply.begin(), exchange.reply.begin() + c.replyStart.size()), c.replyStart) << c.name;
  }
}

TEST_F(SimulatorChannelTest, RequestsOverThePipe) {
  UsePort(9);
  StartPeer("pccc", "pipe");
  // A channel made with mode 1 is open as soon as it is created, so this test never calls Open.
  Create(1);
  EXPECT_TRUE(channel_->IsOpen());
  EXPECT_EQ(SimChannelDriveName(Send().reply), "Drive 20");
}

TEST_F(SimulatorChannelTest, ForwardOpenRefusals) {
  struct Case {
    const char* behaviour;
    // A refusal that is answered gives the not connected result, while a rejected or an empty
    // answer is reported as a time-out.
    HRESULT opened;
  } cases[] = {{"pccc-refuse", TzE_COMM_NOTCONNECTED}, {"pccc-reject", TzE_COMM_TIMEOUT}, {"empty", TzE_COMM_TIMEOUT}};
  for (const Case& c : cases) {
    StartPeer(c.behaviour);
    Create();
    EXPECT_EQ(Open(), c.opened) << c.behaviour;
    EXPECT_FALSE(channel_->IsOpen()) << c.behaviour;
    // The channel and then the peer are closed in each round, so that the next peer starts with a
    // map of its own.
    channel_.reset();
    peer_->Stop();
  }
}

// SendReceive returns S_OK in each case, so a caller has to look at the status and the reply. A
// PCCC status gives 0x210 and a short frame gives 0, but both hand back the same four bytes with
// general status 0xFF. An empty answer gives status 0 and no bytes.
TEST_F(SimulatorChannelTest, RepliesTheCallerCannotUse) {
  struct Case {
    const char* behaviour;
    DWORD dtlStatus;
    Bytes reply;
  } cases[] = {
      {"pccc-status", 0x210, {0x81, 0x00, 0xFF, 0x00}},
      {"pccc-short", 0, {0x81, 0x00, 0xFF, 0x00}},
      {"empty", 0, {}},
  };
  for (const Case& c : cases) {
    StartPeer(c.behaviour);
    Create();
    const channel_test::Exchange exchange = Send();
    EXPECT_EQ(exchange.sent, S_OK) << c.behaviour;
    EXPECT_EQ(exchange.dtlStatus, c.dtlStatus) << c.behaviour;
    EXPECT_EQ(exchange.reply, c.reply) << c.behaviour;
    channel_.reset();
    peer_->Stop();
  }
}

TEST_F(SimulatorChannelTest, ATimeOutResetsTheChannel) {
  StartPeer("pccc-mute");
  Create();
  ASSERT_EQ(Open(), S_OK);
  // The time-out is shortened only after Forward Open, which still gets the long one. The send
  // itself succeeds, and the time-out shows up as status 18.
  as_SetMessageTimeOutValue(&config_, kSimChannelShortMs);
  const channel_test::Exchange exchange = Send();
  EXPECT_EQ(exchange.sent, S_OK);
  EXPECT_EQ(exchange.dtlStatus, 18u);
  EXPECT_TRUE(exchange.reply.empty());
  EXPECT_FALSE(channel_->IsOpen()) << "the connection counts as lost";
}

TEST_F(SimulatorChannelTest, ALateReplyIsDroppedByItsSequenceNumber) {
  StartPeer("pccc-late");
  Create();
  // The three requests are identical, so the drive name alone can't tell a late reply from the
  // right one. The trace line after the loop proves that one was dropped.
  for (int i = 0; i < 3; ++i) {
    const channel_test::Exchange exchange = Send();
    EXPECT_EQ(exchange.dtlStatus, 0u);
    EXPECT_EQ(SimChannelDriveName(exchange.reply), "Drive 20");
  }
  EXPECT_TRUE(trace_->Contains("dropped, TNS"));
}

TEST_F(SimulatorChannelTest, WithoutTheClientLibraryNothingIsSent) {
  // SetUp has already started the layer in mode 0, so it must be stopped before it starts in mode
  // 2. The reply is then a bare success header for service 0x01, with no data.
  StopLayer();
  Start(2);
  Create();  // no simulator needed in this test mode
  const channel_test::Exchange exchange = Send();
  EXPECT_EQ(exchange.sent, S_OK);
  EXPECT_EQ(exchange.reply, (Bytes{0x81, 0x00, 0x00, 0x00}));
}

TEST_F(SimulatorChannelTest, AnExchangeTheTransportRefusesEndsWithoutItsPostReceive) {
  StartPeer("pccc");
  Create();
  ASSERT_EQ(Open(), S_OK);
  // A connected frame the frame buffer takes but the map's transmit buffer does not.
  config_.connectionSize = 4078;
  Bytes request = kSimChannelIdentity;
  // Padding the six-byte request to 4080 bytes leaves it to the frame's own header to push the
  // total past the transmit buffer.
  request.resize(4080, 0x5A);
  Bytes reply(600);
  DWORD replyLength = static_cast<DWORD>(reply.size());
  MessageEvent* waitObject = nullptr;
  ASSERT_EQ(CreateMessageEvent(&waitObject, false), S_OK);
  EXPECT_EQ(channel_->SendReceive(request.data(), static_cast<DWORD>(request.size()), reply.data(), &replyLength,
                                  waitObject),
            TzE_COMM_SERVERERROR);
  EXPECT_TRUE(trace_->Contains("exchange with the simulator failed"));
  // The notifier's entry still refers to the event here, so it is released through the notifier's
  // own function. The next test releases its event directly.
  ReleaseWaitObjectAfterNotify(waitObject);
  // The request's entry waits on without a post-receive; the stop completes it and nothing of it is used.
  StopMessageNotify();
  EXPECT_EQ(MessageNotifyEntryCount(), 0u);
  config_.connectionSize = 500;
}

TEST_F(SimulatorChannelTest, RequestsBeyondTheTransportsAreRefused) {
  StartPeer("pccc");
  Create();
  ASSERT_EQ(Open(), S_OK);
  // The request is still only six bytes. It is the connection size of 5000 that gets it refused,
  // with E_FAIL instead of the server error of a failed exchange.
  config_.connectionSize = 5000;
  Bytes request = kSimChannelIdentity;
  BYTE reply[16];
  DWORD replyLength = sizeof reply;
  MessageEvent* waitObject = nullptr;
  ASSERT_EQ(CreateMessageEvent(&waitObject, false), S_OK);
  EXPECT_EQ(channel_->SendReceive(request.data(), static_cast<DWORD>(request.size()), reply, &replyLength, waitObject),
            E_FAIL);
  ReleaseMessageEvent(waitObject);
  config_.connectionSize = 500;
}

}  // namespace
