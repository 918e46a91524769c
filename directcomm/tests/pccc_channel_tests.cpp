// The PCCC channel against the Classic edition of the communication server stand-in: the factory's connect,
// unconnected requests with and without a route, the Forward Open's answers and the connected requests after
// it, the Forward Close, the size limit of the data, and the failures the server reports.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChannelExchange.h"
#include "ChannelFixture.h"
#include "ClassicChannelFixture.h"
#include "DtlBindingFixture.h"
#include "commserver/CommServerControl.h"
#include "kpl/base/errors.h"
#include "kpl/fs/pathmap.h"
#include "kpl/win32.h"
#include "cip/PacketLog.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/PcccChannel.h"

namespace {

using Bytes = std::vector<BYTE>;
using channel_test::SendAndWait;

// From the controller, port 2 to the default network's drive at 192.168.1.20.
const Bytes kPcccDriveHop = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'};
// Service 0x01, a path of 2 words, then class 1 and instance 1: a read of all attributes of the
// CIP Identity object. A good reply therefore starts with 0x81.
const Bytes kPcccIdentityRequest = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};

std::string PcccProductName(const Bytes& reply) {
  // The reply header takes 4 bytes, and 14 bytes of vendor, device type, product code, revision,
  // status and serial number precede the name's length byte, which puts it at offset 18. The size
  // test must come before that byte is read. A reply too short for its name gives the empty
  // string.
  constexpr size_t kNameLengthAt = 4 + 14;
  if (reply.size() <= kNameLengthAt || reply.size() < kNameLengthAt + 1 + reply[kNameLengthAt]) return "";
  return std::string(reply.begin() + kNameLengthAt + 1, reply.begin() + kNameLengthAt + 1 + reply[kNameLengthAt]);
}

// Sets up the configuration for a PCCC channel to the drive but creates no channel, so a test can
// still change the settings first and has to call Create itself.
class PcccChannelTest : public ClassicChannelFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClassicChannelFixture::SetUp());
    config_.commType = kCommTypeDhp;
    config_.protocol = kProtocolPccc;
    config_.df1Comm = 1;
    config_.dtlStation = 3;
    UseRoute(kPcccDriveHop);
  }
  void TearDown() override {
    // The channel goes first, while the notification and the base fixture are still up, because
    // destroying it can close an open connection.
    channel_.reset();
    StopMessageNotify();
    ClassicChannelFixture::TearDown();
  }
  // Can be called on a live channel too, as the unconnected requests do between two sends. An
  // empty route sets the count to 0 and leaves the old bytes, which the count then hides.
  void UseRoute(const Bytes& route) {
    config_.dhpPath.count = static_cast<WORD>(route.size());
    if (!route.empty()) std::memcpy(config_.dhpPath.bytes, route.data(), route.size());
  }
  // Hands the factory's raw pointer to channel_, which owns it from here on. The ASSERT returns
  // from this helper alone, not from the test that called it.
  void Create(DWORD mode = 0) {
    ASAPCCCChannelFrag* made = nullptr;
    ASSERT_EQ(CreatePcccFragChannel(&config_, mode, &made), S_OK);
    channel_.reset(made);
  }
  void Fault(uint32_t kind, uint32_t value, const Bytes& bytes = {}) {
    const CsFault fault{0, kind, value, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())};
    ASSERT_EQ(Control<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&fault), 0u);
  }
  HRESULT Open() {
    return channel_->Open(as_GetMessageTimeOut(&config_), 500, as_GetRequestedPacketInterval(&config_), 0);
  }

  std::unique_ptr<ASAPCCCChannelFrag> channel_;
};

TEST_F(PcccChannelTest, TheFactoryConnectsOnceAndRefusesBadArguments) {
  // Starts non-null, so the check for null proves that the factory clears the output when it
  // refuses mode 2.
  ASAPCCCChannelFrag* made = reinterpret_cast<ASAPCCCChannelFrag*>(1);
  EXPECT_EQ(CreatePcccFragChannel(&config_, 2, &made), E_INVALIDARG);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(CreatePcccFragChannel(&config_, 0, nullptr), E_INVALIDARG);
  Create();
  // The server took the first connect: a second answers 47, which counts as success too.
  EXPECT_EQ(DtlCConnect(0, "", 0), 47u);
  ASAPCCCChannelFrag* second = nullptr;
  ASSERT_EQ(CreatePcccFragChannel(&config_, 0, &second), S_OK);
  // This channel never reaches channel_, so the test deletes it itself.
  delete second;
}

TEST_F(PcccChannelTest, UnconnectedRequestsGetTheDevicesReply) {
  Create();
  struct Case {
    const char* name;
    Bytes route;
    std::string productName;
  } cases[] = {
      {"inside an Unconnected Send to the drive", kPcccDriveHop, "Drive 20"},
      {"without a route, the controller answers", {}, ""},
  };
  for (const Case& c : cases) {
    // Both cases use the same channel and request; the route alone decides which device answers.
    UseRoute(c.route);
    const channel_test::Exchange exchange = SendAndWait(*channel_, &config_, kPcccIdentityRequest);
    EXPECT_EQ(exchange.sent, S_OK) << c.name;
    EXPECT_EQ(exchange.waited, S_OK) << c.name;
    EXPECT_EQ(exchange.dtlStatus, 0u) << c.name;
    // At least 19 bytes, so the reads at offsets 0 to 6 below stay inside the reply. It is an
    // ASSERT because going on with a shorter reply would read past its end.
    ASSERT_GE(exchange.reply.size(), 4u + 15u) << c.name;
    EXPECT_EQ(Bytes(exchange.reply.begin(), exchange.reply.begin() + 4), (Bytes{0x81, 0, 0, 0})) << c.name;
    if (!c.productName.empty()) { EXPECT_EQ(PcccProductName(exchange.reply), c.productName) << c.name; }
    if (c.productName.empty()) { EXPECT_EQ(exchange.reply[4 + 2], 14) << c.name << ": the controller's device type"; }
  }
}

TEST_F(PcccChannelTest, FailuresTheServerReportsReachTheWaitObject) {
  Create();
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t value;
    DWORD dtlStatus;
    Bytes reply;
  } cases[] = {
      {"PCCC status byte 0x10", kCsFaultCompletionStatus, 0x10, 0x210, {0x81, 0x00, 0xFF, 0x00}},
      {"a DTL error of the call", kCsFaultSubmitReturn, 25, 25, {}},
      {"no answer in time", kCsFaultNeverComplete, 0, 18, {}},
  };
  for (const Case& c : cases) {
    Fault(c.kind, c.value);
    const channel_test::Exchange exchange = SendAndWait(*channel_, &config_, kPcccIdentityRequest);
    EXPECT_EQ(exchange.sent, S_OK) << c.name << ": failures travel through the wait object";
    EXPECT_EQ(exchange.dtlStatus, c.dtlStatus) << c.name;
    EXPECT_EQ(exchange.reply, c.reply) << c.name;
  }
  EXPECT_TRUE(trace_->Contains("Netwick ERROR: Unknown DTL Error"));
  EXPECT_TRUE(trace_->Contains("PCCC Extended Error 0210h"));
}

TEST_F(PcccChannelTest, ForwardOpenAnswers) {
  Create();
  struct Case {
    const char* name;
    Bytes rawReply;
    HRESULT opened;
  } cases[] = {
      {"refused for want of resources", {0xD4, 0x00, 0x02, 0x01, 0x02, 0x00}, TzE_COMM_NOTCONNECTED},
      {"refused otherwise", {0xD4, 0x00, 0x01, 0x01, 0x00, 0x01}, TzE_COMM_TIMEOUT},
      {"resources short, another reason", {0xD4, 0x00, 0x02, 0x01, 0x05, 0x00}, TzE_COMM_TIMEOUT},
  };
  for (const Case& c : cases) {
    Fault(kCsFaultRawReply, 0, c.rawReply);
    EXPECT_EQ(Open(), c.opened) << c.name;
    EXPECT_FALSE(channel_->IsOpen()) << c.name;
  }
  Fault(kCsFaultSubmitReturn, 25);
  EXPECT_EQ(Open(), TzE_COMM_TIMEOUT) << "no reply at all";
  // A timeout of 0 and a last argument of 8 are refused as bad arguments, with no fault set for
  // either call.
  EXPECT_EQ(channel_->Open(0, 500, 1000, 0), E_INVALIDARG);
  EXPECT_EQ(channel_->Open(1000, 500, 1000, 8), E_INVALIDARG);
}

TEST_F(PcccChannelTest, AnOpenConnectionCarriesRequestsUntilItIsClosed) {
  Create();
  ASSERT_EQ(Open(), S_OK);
  EXPECT_TRUE(channel_->IsOpen());
  // A second open is refused and leaves the first connection usable, as the exchange below shows.
  EXPECT_EQ(Open(), TzE_COMM_ALREADYCONNECTED);
  DWORD connectionId = 0;
  ASSERT_EQ(channel_->GetConnectionId(&connectionId), S_OK);
  EXPECT_LE(connectionId, 0xFFFFu) << "the low 16 bits of the originator-to-target id";
  const channel_test::Exchange exchange = SendAndWait(*channel_, &config_, kPcccIdentityRequest);
  EXPECT_EQ(exchange.dtlStatus, 0u);
  EXPECT_EQ(PcccProductName(exchange.reply), "Drive 20") << "the connection leads where its route did";
  EXPECT_EQ(channel_->Close(), S_OK);
  EXPECT_FALSE(channel_->IsOpen());
  EXPECT_FALSE(channel_->ThreadsRunning());
  // Once closed, both Close and Stop report that there is no connection, so a caller has to expect
  // this result when it closes twice.
  EXPECT_EQ(channel_->Close(), TzE_COMM_NOTCONNECTED);
  EXPECT_EQ(channel_->Stop(), TzE_COMM_NOTCONNECTED);
  // The server forgot the connection: a second open gets a new one.
  ASSERT_EQ(Open(), S_OK);
  // 0xCE is the Forward Close service 0x4E with the reply bit. The refusal is returned as E_FAIL,
  // yet the channel counts as closed afterwards, so there is nothing to retry.
  Fault(kCsFaultRawReply, 0, {0xCE, 0x00, 0x01, 0x01, 0x07, 0x01});
  EXPECT_EQ(channel_->Close(), E_FAIL) << "a refused Forward Close";
  EXPECT_FALSE(channel_->IsOpen());
}

TEST_F(PcccChannelTest, DataSizeAbove1008FailsEverySend) {
  Create();
  ASSERT_EQ(Open(), S_OK);
  // Raised after the open has succeeded, so the sends are what meets the limit. The channel takes
  // the changed size from the configuration without being created again.
  config_.connectionSize = 1100;
  config_.connectionSizeOverride = 0;
  BYTE reply[16];
  DWORD replyLength = sizeof reply;
  MessageEvent* waitObject = nullptr;
  ASSERT_EQ(CreateMessageEvent(&waitObject, false), S_OK);
  Bytes request = kPcccIdentityRequest;
  // Sent twice to show that the first failure changes nothing for the next send. Unlike the
  // failures reported by the server, this one is returned by SendReceive directly.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(channel_->SendReceive(request.data(), static_cast<DWORD>(request.size()), reply, &replyLength,
                                    waitObject),
              E_FAIL);
  ReleaseMessageEvent(waitObject);
  // The size returns to an allowed value before Close, which is expected to succeed: the failed
  // sends have not broken the connection.
  config_.connectionSize = 500;
  EXPECT_EQ(channel_->Close(), S_OK);
}

TEST_F(PcccChannelTest, ThePacketLogShowsTheExchangesAndTheConnectionReplies) {
  // The fixture's layer runs without the settings needed here, so it is stopped and started again
  // with logging on and a directory that already exists.
  StopLayer();
  CreateDirectoryW(u"C:\\Logs", nullptr);
  StartLayer(0, true, "C:\\Logs");
  ASSERT_NE(GetDiagnostics(), nullptr) << "the packet log is on";
  // Copied while the layer is running, because the file is opened after it has stopped.
  const std::string logPath = as_GetPacketLogPath();
  config_.commType = kCommTypeDhp;
  config_.protocol = kProtocolPccc;
  config_.df1Comm = 1;
  UseRoute(kPcccDriveHop);
  Create();
  ASSERT_EQ(Open(), S_OK);
  const channel_test::Exchange exchange = SendAndWait(*channel_, &config_, kPcccIdentityRequest);
  EXPECT_EQ(exchange.dtlStatus, 0u);
  EXPECT_EQ(channel_->Close(), S_OK);
  // The failing second close is wanted: the log is searched below for a successful close and for a
  // failed one.
  EXPECT_EQ(channel_->Close(), TzE_COMM_NOTCONNECTED);
  // The channel is destroyed before the layer it uses, and both are gone before the file is read,
  // so nothing more is written to it.
  channel_.reset();
  StopLayer();
  std::ifstream file(kpl::fs::MapPath(std::u16string(logPath.begin(), logPath.end())).posix);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Each text is searched for on its own, so the order of the lines is not checked, and EXPECT
  // lets one run report all that are missing.
  for (const char* line : {"ASA Unconnected message: NEW Forward Open", "O_to_T Connection ID           80001",
                           "ASA Connected message: ", "Connection Serial Number", "Connection closed successfully.",
                           "ERROR CLOSING CONNECTION!"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(PcccChannelTest, FactoryModeOneOpensAConnection) {
  config_.connectionSize = 500;
  // In mode 1 the factory opens the connection itself, so the connection size has to be set before
  // this call.
  Create(1);
  EXPECT_TRUE(channel_->IsOpen());
  channel_.reset();  // the destructor closes it
}

}  // namespace
