// Read Multiple Data Points against the communication server stand-in: user templates of the simulated drive,
// each holding bytes of its own, and a read point of each, read through the packet server.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BlockCommandFixture.h"
#include "messaging/MultiPointFormats.h"
#include "messaging/ObjectId.h"
#include "messaging/ReadWriteData.h"

namespace packet_exchange_test {

inline constexpr WORD kPointClass = 108;
inline constexpr size_t kPointBytes = 40;  // unless a test asks for other sizes

struct PointIdDelete {
  void operator()(TzASAInternalObjectID* id) const { delete id; }
};

inline BYTE PointByte(size_t point, size_t at) { return static_cast<BYTE>(point * 31 + at * 7 + 1); }

inline WORD MultiWordAt(const Bytes& bytes, size_t at) { return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8); }
inline DWORD MultiDwordAt(const Bytes& bytes, size_t at) { return MultiWordAt(bytes, at) | DWORD{MultiWordAt(bytes, at + 2)} << 16; }

class MultiPointReadTest : public BlockCommandTest {
 protected:
  // `count` templates of the drive, each holding `bytes` bytes of its own, and a read point of each.
  void MakePoints(size_t count, size_t pointBytes = kPointBytes) {
    pointBytes_ = pointBytes;
    ids_.clear();
    data_.clear();
    points_.clear();
    ids_.reserve(count);
    data_ = std::vector<TzASAReadWriteData>(count);
    for (size_t i = 0; i < count; ++i) {
      Bytes bytes(pointBytes);
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = PointByte(i, k);
      ASSERT_EQ(Devices().ScriptObjectBytes(DriveNodePath(), kPointClass, static_cast<uint32_t>(i + 1), bytes),
                devicesim::Status::Ok);
      TzASAInternalObjectID* id = nullptr;
      ASSERT_EQ(CreateObjectID(&id), S_OK);
      ids_.emplace_back(id);
      ASSERT_EQ(id->SetClass(kPointClass), S_OK);
      ASSERT_EQ(id->SetInstance(static_cast<DWORD>(i + 1)), S_OK);
      ASSERT_EQ(data_[i].SetLength(static_cast<DWORD>(pointBytes)), S_OK);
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
    if (wide) { ASSERT_EQ(MultiWordAt(reply, 4), kMultiReply32Marker); }
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 4 + (wide ? MultiDwordAt(reply, 10 + 4 * i) : MultiWordAt(reply, 6 + 2 * i));
      ASSERT_LE(at + 4 + pointBytes_, reply.size()) << i;
      EXPECT_EQ(reply[at], 0xCC) << i;
      EXPECT_EQ(reply[at + 2], 0) << i;
      const size_t end = i + 1 < count ? 4 + (wide ? MultiDwordAt(reply, 14 + 4 * i) : MultiWordAt(reply, 8 + 2 * i))
                                       : reply.size();
      EXPECT_EQ(end - at, 4 + pointBytes_) << i << ": the point's reply holds its bytes and no more";
      for (size_t k = 0; k < pointBytes_; ++k) ASSERT_EQ(reply[at + 4 + k], PointByte(i, k)) << i << " byte " << k;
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
  size_t pointBytes_ = kPointBytes;
};

}  // namespace packet_exchange_test
