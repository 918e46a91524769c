// Read Multiple Data Points against the communication server stand-in: user templates of the simulated drive
// read many at a time in Multiple Service Packets, the device's replies merged, cut at the offset threshold
// and joined in the 32-bit form.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MultiPointReadFixture.h"
#include "cip/PacketLog.h"
#include "messaging/LayerStart.h"
#include "messaging/MultiPointFormats.h"
#include "messaging/ResultCodes.h"

namespace packet_exchange_test {
namespace {

TEST_P(MultiPointReadTest, ArgumentsAndThresholdsAreCheckedBeforeAnythingIsSent) {
  MakePoints(3);
  WORD read = 0;
  std::vector<DataPointRequest> badKind = points_;
  badKind[1].kind = 2;
  struct Case {
    const char* name;
    DataPointRequest* points;
    DWORD count;
    DWORD threshold;
    HRESULT expected;
  } cases[] = {
      {"no points", nullptr, 3, 1000, E_INVALIDARG},
      {"count 0", points_.data(), 0, 1000, E_INVALIDARG},
      {"threshold 65,001", points_.data(), 3, 65001, E_INVALIDARG},
      {"kind 2", badKind.data(), 3, 1000, TzE_BADVALUE},
  };
  const uint32_t before = RequestCount();
  for (const Case& c : cases) {
    handle_->Reset();
    EXPECT_EQ(server_->SendReadMultipleDataPoints(handle_, c.points, c.count, &read, c.threshold, nullptr), c.expected)
        << c.name;
    EXPECT_EQ(read, 0) << c.name;
  }
  EXPECT_EQ(RequestCount(), before);
  // The whole read takes 0xFFFF and 65,001 as 65,000.
  for (const DWORD threshold : {DWORD{0xFFFF}, DWORD{65001}}) {
    ASSERT_EQ(Read(threshold), S_OK) << threshold;
    ExpectEveryPoint(HandleReply(), false);
  }
}

TEST_P(MultiPointReadTest, PointsThatFillSeveralPacketsMergeIntoOneReply) {
  MakePoints(30);
  const uint32_t before = RequestCount();
  ASSERT_EQ(Read(65000), S_OK);
  EXPECT_GT(RequestCount() - before, 2u);
  ExpectEveryPoint(HandleReply(), false);
  // Every packet after the first starts at the first point not yet answered.
  for (uint32_t i = before; i < RequestCount(); ++i) {
    EXPECT_EQ(LoggedRequest(i).service, 0x0Au) << i;
    EXPECT_EQ(LoggedPart(i, kCsPartPath), (Bytes{0x20, 0x02, 0x24, 0x01})) << i;
  }
}

TEST_P(MultiPointReadTest, AReplyPastTheThresholdIsJoinedInTheWideFormWithAndWithoutThreadOptimization) {
  std::vector<Bytes> replies;
  for (const bool optimized : {true, false}) {
    if (!optimized) {
      RestartLayer(false);
      ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
      ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
    }
    ASSERT_EQ(IsThreadOptimizationOn(), optimized);
    MakePoints(30);
    trace_->Clear();
    ASSERT_EQ(Read(300), S_OK) << optimized;
    EXPECT_TRUE(trace_->Contains("Last Offset at 0x")) << optimized;
    ExpectEveryPoint(HandleReply(), true);
    replies.push_back(HandleReply());
  }
  EXPECT_EQ(replies[0], replies[1]);
}

TEST_P(MultiPointReadTest, TheMergedAndJoinedRepliesAreSummedUpInThePacketLog) {
  RestartLayer(true, "C:\\MultiPointLogs");
  const std::string path = as_GetPacketLogPath();
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
  MakePoints(30);
  ASSERT_EQ(Read(300), S_OK);
  ExpectEveryPoint(HandleReply(), true);
  server_.reset();
  StopLayer();
  const std::string log = ReadWholeFile(std::u16string(path.begin(), path.end()));
  // The reply joined in the wide form holds every point; its parts, each in the 16-bit form, fewer.
  char wholeCount[64];
  std::snprintf(wholeCount, sizeof wholeCount, "\n%-23s0x%04x     - %d", "Number of Services", 30, 30);
  EXPECT_GE(CountOf(log, wholeCount), 1u) << log;
  EXPECT_GT(CountOf(log, "\nNumber of Services"), CountOf(log, wholeCount)) << "the parts are shown too";
  EXPECT_NE(log.find("\nTotal Reply Length     0x0"), std::string::npos) << log;
}

TEST_P(MultiPointReadTest, ADeviceThatAnswersMoreWithoutANewPointEndsTheTransfer) {
  MakePoints(30);
  for (const bool optimized : {true, false}) {
    if (!optimized) {
      RestartLayer(false);
      ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
      ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
      MakePoints(30);
    }
    // The second packet's answer: more to come, and nothing in it.
    Fault(Counters().requests + 2, kCsFaultRawReply, 0, Bytes{0x8A, 0, 0x06, 0, 0, 0});
    trace_->Clear();
    EXPECT_EQ(Read(65000), TzE_BADREPLY) << optimized;
    EXPECT_TRUE(trace_->Contains("without a new point")) << optimized;
  }
}

TEST_P(MultiPointReadTest, AFullRequestPacketSendsThePointsThatFitAndContinuesAfterThem) {
  // A byte a point: the requests fill a packet long before the replies fill theirs.
  MakePoints(100, 1);
  const uint32_t before = RequestCount();
  ASSERT_EQ(Read(65000), S_OK);
  ExpectEveryPoint(HandleReply(), false);
  ASSERT_GT(RequestCount() - before, 1u) << "one packet cannot hold 100 point requests";
  size_t carried = 0;
  for (uint32_t i = before; i < RequestCount(); ++i) {
    const Bytes request = LoggedPart(i, kCsPartData);
    const Bytes reply = LoggedPart(i, kCsPartReply);
    ASSERT_GE(request.size(), 4u);
    ASSERT_GE(reply.size(), 4u);
    const size_t count = MultiWordAt(request, 0);
    EXPECT_EQ(reply[2], 0) << "packet " << i - before << ": the device answered every point it was sent";
    if (i + 1 < RequestCount()) { EXPECT_LT(count, points_.size() - carried) << "packet " << i - before << " is full"; }
    // The packet's first embedded request is the first point not sent yet: the template instance after them.
    const size_t first = MultiWordAt(request, 2);
    ASSERT_LT(first + 6, request.size());
    EXPECT_EQ(request[first], 0x4C);
    EXPECT_EQ(Bytes(request.begin() + static_cast<std::ptrdiff_t>(first) + 2,
                    request.begin() + static_cast<std::ptrdiff_t>(first) + 6),
              (Bytes{0x20, 0x6C, 0x24, static_cast<BYTE>(carried + 1)}))
        << "packet " << i - before;
    carried += count;
  }
  EXPECT_EQ(carried, points_.size()) << "every point was sent once";
}

TEST_P(MultiPointReadTest, ObjectReadsTheDeviceAnswersInPartsAreJoined) {
  // Points too large for one reply: the device cuts the last read it can begin (embedded status 0x06) and the
  // read goes on where it stopped.
  for (const size_t pointBytes : {size_t{300}, size_t{700}}) {
    MakePoints(4, pointBytes);
    const uint32_t before = RequestCount();
    ASSERT_EQ(Read(65000), S_OK) << pointBytes;
    ExpectEveryPoint(HandleReply(), false);
    bool partial = false;
    for (uint32_t i = before; i < RequestCount(); ++i) {
      const Bytes reply = LoggedPart(i, kCsPartReply);

      partial = partial || (reply.size() > 2 && reply[2] == 0x06);
    }
    EXPECT_TRUE(partial) << pointBytes << ": the device answered in parts";
  }
}

TEST_P(MultiPointReadTest, ACompletionThatNeverComesEndsTheReadAndLeavesTheHandleToTheNext) {
  // The first packet, or the second of a transfer already under way.
  for (const uint32_t dropped : {1u, 2u}) {
    MakePoints(30);
    Fault(Counters().requests + dropped, kCsFaultNeverComplete, 0);
    EXPECT_EQ(Read(65000), TzE_COMM_TIMEOUT) << dropped;
    ASSERT_EQ(Read(65000), S_OK) << dropped << ": the next read goes, on the same handle";
    const Bytes reply = HandleReply();
    ExpectEveryPoint(reply, false);
    // The layer's stop completes the abandoned request (cancelled): its callback gives its use back and leaves
    // the reply of the next read alone.
    StopMessageNotify();
    EXPECT_EQ(handle_->UseCount(), 0u) << dropped;
    EXPECT_EQ(HandleReply(), reply) << dropped;
    if (dropped == 1) {
      RestartLayer(true);
      ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
      ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, MultiPointReadTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
