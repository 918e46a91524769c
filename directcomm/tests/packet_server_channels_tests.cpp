// A packet server on the channels its configuration chooses besides ControlNet: PCCC over DF1 and DH+
// against the Classic edition of the communication server stand-in, and the simulator's two transports
// against the simulator's peer in another process. Each starts, reads the drive's identity end to end (without
// and on a connection) and stops; the failures of the channel's creation leave nothing started.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "ClassicChannelFixture.h"
#include "DtlBindingFixture.h"
#include "SimulatorPeerProcess.h"
#include "commserver/CommServerControl.h"
#include "kpl/base/errors.h"
#include "kpl/test/files.h"
#include "messaging/ControllerRevisions.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/Channel.h"
#include "transport/DtsaAccess.h"
#include "transport/MessageNotify.h"

namespace {

using Bytes = std::vector<BYTE>;

// From the controller, port 2 to the default network's drive at 192.168.1.20.
const Bytes kJoinDriveHop = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'};
constexpr DWORD kJoinGenerousMs = 60000;  // only ends a test whose peer hangs

// The product name of an identity record (Get Attributes All of the Identity object).
std::string JoinProductName(const Bytes& data) {
  constexpr size_t kNameLengthAt = 14;
  if (data.size() <= kNameLengthAt || data.size() < kNameLengthAt + 1 + data[kNameLengthAt]) return "";
  return std::string(data.begin() + kNameLengthAt + 1, data.begin() + kNameLengthAt + 1 + data[kNameLengthAt]);
}

// Starts the server with a ping, reads the drive's identity without and on a connection, and stops.
void StartExchangeAndStop(TzASAAcPacketServer& server, AsConfigBlock& config, const std::string& name) {
  const LONG before = CommunicatingPacketServers();
  ASSERT_EQ(server.StartCommunicating(true, nullptr), S_OK) << name;
  EXPECT_TRUE(server.IsCommunicating()) << name;
  EXPECT_EQ(CommunicatingPacketServers(), before + 1) << name;
  ASSERT_NE(server.GetChannel(), nullptr) << name;
  for (const bool connected : {false, true}) {
    if (connected) {
      ASSERT_EQ(server.GetChannel()->Open(as_GetMessageTimeOut(&config), 500, 1000000, 0), S_OK) << name;
    }
    TzMsgHandle* handle = nullptr;
    ASSERT_EQ(CreateMsgHandle(&handle), S_OK);
    EXPECT_EQ(server.SendServiceRequest(handle, 0x01, 0, nullptr, 1, 1), S_OK) << name << " connected " << connected;
    Bytes data(256);
    DWORD size = static_cast<DWORD>(data.size());
    EXPECT_EQ(handle->GetReplyData(data.data(), &size), S_OK) << name;
    data.resize(size);
    EXPECT_EQ(JoinProductName(data), "Drive 20") << name << " connected " << connected;
    EXPECT_EQ(handle->UseCount(), 0u) << name;
    handle->Release();
  }
  EXPECT_EQ(server.ConnectedMessages(), 1u) << name;
  EXPECT_EQ(server.UnconnectedMessages(), 2u) << name << ": the ping and the first read";
  ASSERT_EQ(server.StopCommunicating(), S_OK) << name;
  EXPECT_FALSE(server.IsCommunicating()) << name;
  EXPECT_EQ(server.GetChannel(), nullptr) << name << ": the stop closed and dropped the channel";
  EXPECT_EQ(CommunicatingPacketServers(), before) << name;
}

// ---- PCCC over DF1 and DH+, through the Classic edition ----

class PcccPacketServerTest : public ClassicChannelFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClassicChannelFixture::SetUp());
    config_.protocol = kProtocolPccc;
    config_.df1Comm = 1;
    config_.dtlStation = 3;
    config_.connectionSize = 500;
  }
  void TearDown() override {
    server_.reset();
    StopMessageNotify();
    ClassicChannelFixture::TearDown();
  }
  void MakeServer(DWORD commType) {
    config_.commType = commType;
    config_.df1Path.count = config_.dhpPath.count = static_cast<WORD>(kJoinDriveHop.size());
    std::memcpy(config_.df1Path.bytes, kJoinDriveHop.data(), kJoinDriveHop.size());
    std::memcpy(config_.dhpPath.bytes, kJoinDriveHop.data(), kJoinDriveHop.size());
    TzASAAcPacketServer* server = nullptr;
    ASSERT_EQ(CreateAcPacketServer(&server, &owner_), S_OK);
    server_.reset(server);
    ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
  }

  TzPacketServerOwner owner_{};
  std::unique_ptr<TzASAAcPacketServer> server_;
};

TEST_F(PcccPacketServerTest, StartsExchangesAndStopsOverDf1AndDhPlus) {
  const struct {
    const char* name;
    DWORD commType;
  } cases[] = {{"DF1", kCommTypeDf1}, {"DH+", kCommTypeDhp}};
  for (const auto& c : cases) {
    MakeServer(c.commType);
    StartExchangeAndStop(*server_, config_, c.name);
    EXPECT_EQ(Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")(), 0u)
        << c.name << ": PCCC frames bypass the CIP request log";
    server_.reset();
  }
}

TEST_F(PcccPacketServerTest, AFailedLibraryStartLeavesNothingStarted) {
  MakeServer(kCommTypeDf1);
  // The library is in use already, and a further start is refused.
  ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
  Control<CsCtl_SetInitAnswer_Fn>("CsCtl_SetInitAnswer")(185);
  const LONG before = CommunicatingPacketServers();
  EXPECT_EQ(server_->StartCommunicating(true, nullptr), TzE_DTL_INITFAILED);
  EXPECT_FALSE(server_->IsCommunicating());
  EXPECT_EQ(server_->GetChannel(), nullptr);
  EXPECT_EQ(CommunicatingPacketServers(), before);
  Control<CsCtl_SetInitAnswer_Fn>("CsCtl_SetInitAnswer")(0);
  DtlUninit(0);
}

TEST_F(PcccPacketServerTest, APingTheDeviceDoesNotAnswerStopsAgain) {
  MakeServer(kCommTypeDhp);
  const CsFault fault{0, kCsFaultNeverComplete, 0, nullptr, 0};
  ASSERT_EQ(Control<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&fault), 0u);
  EXPECT_EQ(server_->StartCommunicating(true, nullptr), TzE_COMM_BADPATH);
  EXPECT_FALSE(server_->IsCommunicating());
  EXPECT_EQ(server_->GetChannel(), nullptr);
}

// ---- The simulator's transports (interchange numbers 0 and 9) ----

class SimulatorPacketServerTest : public ChannelFixture {
 protected:
  void SetUp() override {
    root_ = std::make_unique<kpl::test::ScopedFileRoot>();
    StartLayer(0, true);
    // The peer is another process: waits end when it answers, on the real clock.
    kpl::test::Clock::useReal();
    config_.commType = kCommTypeDhp;
    config_.protocol = kProtocolPccc;
    config_.dhpPath.count = static_cast<WORD>(kJoinDriveHop.size());
    std::memcpy(config_.dhpPath.bytes, kJoinDriveHop.data(), kJoinDriveHop.size());
    config_.connectionSize = 500;
    as_SetMessageTimeOutValue(&config_, kJoinGenerousMs);
  }
  void TearDown() override {
    server_.reset();
    if (peer_) peer_->Stop();
    StopMessageNotify();
    ChannelFixture::TearDown();
    root_.reset();
  }
  // The interchange number, in the server's configuration and the default one the transports read.
  void MakeServer(WORD port) {
    config_.df1Comm = port;
    as_SetDf1CommNumber(nullptr, std::to_string(port).c_str());
    TzASAAcPacketServer* server = nullptr;
    ASSERT_EQ(CreateAcPacketServer(&server, &owner_), S_OK);
    server_.reset(server);
    ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
  }

  std::unique_ptr<kpl::test::ScopedFileRoot> root_;
  std::unique_ptr<SimulatorPeerProcess> peer_;
  TzPacketServerOwner owner_{};
  std::unique_ptr<TzASAAcPacketServer> server_;
};

TEST_F(SimulatorPacketServerTest, StartsExchangesAndStopsOverBothTransports) {
  const struct {
    const char* name;
    WORD port;
    const char* transport;
  } cases[] = {{"the shared memory map", 0, "map"}, {"the pipe", 9, "pipe"}};
  for (const auto& c : cases) {
    peer_ = std::make_unique<SimulatorPeerProcess>(root_->path(), c.transport, "pccc");
    ASSERT_TRUE(peer_->ready()) << c.name;
    MakeServer(c.port);
    StartExchangeAndStop(*server_, config_, c.name);
    server_.reset();
    // The ping, two reads, the connection's open and close.
    EXPECT_GE(peer_->Stop(), 3) << c.name;
    peer_.reset();
  }
}

TEST_F(SimulatorPacketServerTest, WithoutASimulatorNothingStarts) {
  MakeServer(0);
  const LONG before = CommunicatingPacketServers();
  EXPECT_EQ(server_->StartCommunicating(true, nullptr), TzE_COMM_BADPATH);
  EXPECT_FALSE(server_->IsCommunicating());
  EXPECT_EQ(server_->GetChannel(), nullptr);
  EXPECT_EQ(CommunicatingPacketServers(), before);
  EXPECT_TRUE(trace_->Contains("no simulator on interchange number 0"));
}

}  // namespace
