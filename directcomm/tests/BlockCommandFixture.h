// Block Command transfers against the communication server stand-in: a packet server started on the
// default network's drive with its connection open, requests put into a handle's Block Command array, and
// the stand-in's view of the fragments and of the requests it put together again.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicesim/Network.h"

#include "PacketExchangeFixture.h"
#include "messaging/ObjectId.h"
#include "messaging/ResultCodes.h"

namespace packet_exchange_test {

// The default network's drive as the simulated network names it: the driver, then the route.
inline std::string DriveNodePath() {
  std::string path = "!!!CIPPATH!!!TCP-1!";
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < kDriveRoute.size(); ++i) {
    if (i != 0) path += ' ';
    path += digits[kDriveRoute[i] >> 4];
    path += digits[kDriveRoute[i] & 0x0F];
  }
  return path;
}

inline constexpr DWORD kFragment = 480;  // the default connection size of 500 less 20

// A Get Attribute Single of the identity's vendor id padded with bytes to `length`.
inline Bytes PaddedRequest(size_t length) {
  Bytes request = {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x01};
  for (size_t i = request.size(); i < length; ++i) request.push_back(static_cast<BYTE>(i));
  return request;
}

// A Get Attribute List of the identity with `count` attribute numbers.
inline Bytes AttributeListRequest(WORD count) {
  Bytes request = {0x03, 0x02, 0x20, 0x01, 0x24, 0x01, static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
  for (WORD i = 1; i <= count; ++i) {
    request.push_back(static_cast<BYTE>(i));
    request.push_back(0);
  }
  return request;
}

struct ObjectIdDelete {
  void operator()(TzASAInternalObjectID* id) const { delete id; }
};
using OwnedObjectId = std::unique_ptr<TzASAInternalObjectID, ObjectIdDelete>;

// A fresh identifier of the class and instance.
inline OwnedObjectId MakeObjectId(WORD classId, DWORD instance) {
  TzASAInternalObjectID* id = nullptr;
  EXPECT_EQ(CreateObjectID(&id), S_OK);
  EXPECT_EQ(id->SetClass(classId), S_OK);
  EXPECT_EQ(id->SetInstance(instance), S_OK);
  return OwnedObjectId(id);
}

class BlockCommandTest : public PacketExchangeTest {
 protected:
  void SetUp() override {
    PacketExchangeTest::SetUp();
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
    // Block Commands travel on a connection: an unconnected request has no room for a whole fragment.
    ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
    first_ = RequestCount();
  }
  HRESULT Send(const Bytes& request, bool abort = false) {
    std::vector<BYTE>* send = nullptr;
    std::vector<BYTE>* reply = nullptr;
    handle_->Reset();
    const HRESULT prepared = server_->PrepareBlockCommand(handle_, &send, &reply);
    if (prepared != S_OK) return prepared;
    *send = request;
    sent_ = 0;
    return server_->SendBlockCommand(handle_, 0x1234, &sent_, abort);
  }
  // The fragment requests of the last transfer: their data (fragment header and bytes).
  std::vector<Bytes> Fragments() {
    std::vector<Bytes> fragments;
    for (uint32_t i = first_; i < RequestCount(); ++i) {
      EXPECT_EQ(LoggedRequest(i).service, 0x32u);
      EXPECT_EQ(LoggedPart(i, kCsPartPath), (Bytes{0x20, 0x02, 0x24, 0x01}));
      fragments.push_back(LoggedPart(i, kCsPartData));
    }
    return fragments;
  }
  Bytes BlockRequest(uint32_t index) {
    auto get = Control<CsCtl_GetBlockRequest_Fn>("CsCtl_GetBlockRequest");
    Bytes bytes(get(index, nullptr, 0));
    if (!bytes.empty()) get(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  void ScriptReply(const Bytes& reply) {
    Control<CsCtl_ScriptBlockReply_Fn>("CsCtl_ScriptBlockReply")(reply.data(), static_cast<uint32_t>(reply.size()));
  }
  // A device that takes every whole request and answers it with success and `data`.
  void AnswerEveryRequest(const Bytes& data) {
    Control<CsCtl_SetBlockAnswerData_Fn>("CsCtl_SetBlockAnswerData")(data.data(), static_cast<uint32_t>(data.size()),
                                                                    1);
  }
  // The simulated network behind the stand-in.
  devicesim::Network& Devices() { return *static_cast<devicesim::Network*>(Control<CsCtl_Network_Fn>("CsCtl_Network")()); }
  uint32_t BlockRequestCount() {
    uint32_t count = 0;
    while (!BlockRequest(count).empty()) ++count;
    return count;
  }
  Bytes BlockReply() {
    std::vector<BYTE>* reply = nullptr;
    EXPECT_EQ(handle_->GetBlockBuffers(nullptr, &reply), S_OK);
    return reply != nullptr ? *reply : Bytes{};
  }
  static DWORD Field(const Bytes& fragment) {
    return fragment[4] | (fragment[5] << 8) | (fragment[6] << 16) | (DWORD{fragment[7]} << 24);
  }

  uint32_t first_ = 0;
  DWORD sent_ = 0;
};

}  // namespace packet_exchange_test
