// Read Multiple Data Points against the communication server stand-in: user templates of the simulated drive
// read many at a time in Multiple Service Packets, the device's replies merged, cut at the offset threshold
// and joined in the 32-bit form.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BlockCommandFixture.h"
#include "messaging/LayerStart.h"
#include "messaging/MultiPointFormats.h"
#include "messaging/ObjectId.h"
#include "messaging/ReadWriteData.h"
#include "messaging/ResultCodes.h"

namespace packet_exchange_test {
namespace {

constexpr WORD kPointClass = 108;
constexpr size_t kPointBytes = 40;

struct PointIdDelete {
  void operator()(TzASAInternalObjectID* id) const { delete id; }
};

BYTE PointByte(size_t point, size_t at) { return static_cast<BYTE>(point * 31 + at * 7 + 1); }

WORD MultiWordAt(const Bytes& bytes, size_t at) { return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8); }
DWORD MultiDwordAt(const Bytes& bytes, size_t at) { return MultiWordAt(bytes, at) | DWORD{MultiWordAt(bytes, at + 2)} << 16; }

class MultiPointReadTest : public BlockCommandTest {
 protected:
  // `count` templates of the drive, each holding its own bytes, and a read point of each.
  void MakePoints(size_t count) {
    ids_.clear();
    data_.clear();
    points_.clear();
    ids_.reserve(count);
    data_ = std::vector<TzASAReadWriteData>(count);
    for (size_t i = 0; i < count; ++i) {
      Bytes bytes(kPointBytes);
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = PointByte(i, k);
      ASSERT_EQ(Devices().ScriptObjectBytes(DriveNodePath(), kPointClass, static_cast<uint32_t>(i + 1), bytes),
                devicesim::Status::Ok);
      TzASAInternalObjectID* id = nullptr;
      ASSERT_EQ(CreateObjectID(&id), S_OK);
      ids_.emplace_back(id);
      ASSERT_EQ(id->SetClass(kPointClass), S_OK);
      ASSERT_EQ(id->SetInstance(static_cast<DWORD>(i + 1)), S_OK);
      ASSERT_EQ(data_[i].SetLength(kPointBytes), S_OK);
      points_.push_back(DataPointRequest{id, 0, &data_[i]});
    }
  }
  Bytes HandleReply() const {
    const TzMsgRecord& r = *handle_->Record();
    return r.ReplyBuf != nullptr ? Bytes(r.ReplyBuf, r.ReplyBuf + r.ReplySize) : Bytes{};
  }
  // Every point's reply in the merged reply (16-bit form, or 32-bit with `wide`) carries its template's bytes.
  void ExpectEveryPoint(const Bytes& reply, bool wide) {
    ASSERT_GE(reply.size(), 10u);
    const size_t count = wide ? MultiDwordAt(reply, 6) : MultiWordAt(reply, 4);
    ASSERT_EQ(count, points_.size());
    if (wide) ASSERT_EQ(MultiWordAt(reply, 4), kMultiReply32Marker);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 4 + (wide ? MultiDwordAt(reply, 10 + 4 * i) : MultiWordAt(reply, 6 + 2 * i));
      ASSERT_LE(at + 4 + kPointBytes, reply.size()) << i;
      EXPECT_EQ(reply[at], 0xCC) << i;
      EXPECT_EQ(reply[at + 2], 0) << i;
      for (size_t k = 0; k < kPointBytes; ++k) ASSERT_EQ(reply[at + 4 + k], PointByte(i, k)) << i << " byte " << k;
    }
  }
  HRESULT Read(DWORD threshold) {
    handle_->Reset();
    WORD tooLarge = 0;
    return server_->ReadMultipleDataPoints(handle_, points_.data(), static_cast<DWORD>(points_.size()), threshold,
                                           &tooLarge);
  }

  std::vector<std::unique_ptr<TzASAInternalObjectID, PointIdDelete>> ids_;
  std::vector<TzASAReadWriteData> data_;
  std::vector<DataPointRequest> points_;
};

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

INSTANTIATE_TEST_SUITE_P(Editions, MultiPointReadTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
