// A packet server made by the factory and started against the default network's drive, with the stand-in's
// network at hand for scripting the drive's answers, an object identifier to aim with and the reply the handle
// ended with.
#pragma once
#include <string>
#include <vector>

#include "PacketExchangeFixture.h"
#include "devicesim/Network.h"
#include "messaging/MsgRecord.h"
#include "messaging/ObjectId.h"

namespace packet_exchange_test {

inline constexpr char kReadsDrivePath[] = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

class AttributeReadTest : public PacketExchangeTest {
 protected:
  void SetUp() override {
    PacketExchangeTest::SetUp();
    ASSERT_EQ(CreateObjectID(&objectId_), S_OK);
  }
  void TearDown() override {
    delete objectId_;
    PacketExchangeTest::TearDown();
  }
  devicesim::Network& Network() {
    return *static_cast<devicesim::Network*>(Control<CsCtl_Network_Fn>("CsCtl_Network")());
  }
  void Aim(WORD classId, DWORD instance) {
    delete objectId_;
    ASSERT_EQ(CreateObjectID(&objectId_), S_OK);
    ASSERT_EQ(objectId_->SetClass(classId), S_OK);
    ASSERT_EQ(objectId_->SetInstance(instance), S_OK);
  }
  void Script(uint16_t classId, uint8_t service, uint8_t status) {
    ASSERT_EQ(Network().ScriptServiceStatus(kReadsDrivePath, devicesim::CipServiceKey{classId, 1, service}, status),
              devicesim::Status::Ok);
  }
  void Limit(uint16_t classId, uint8_t service, size_t bytes) {
    ASSERT_EQ(Network().ScriptReplyLimit(kReadsDrivePath, devicesim::CipServiceKey{classId, 1, service}, bytes),
              devicesim::Status::Ok);
  }
  Bytes Reply() const {
    const TzMsgRecord* r = handle_->Record();
    return r->ReplyBuf != nullptr ? Bytes(r->ReplyBuf, r->ReplyBuf + r->ReplySize) : Bytes{};
  }
  std::vector<BYTE> LoggedServices() {
    std::vector<BYTE> services;
    for (uint32_t i = 0; i < RequestCount(); ++i) services.push_back(static_cast<BYTE>(LoggedRequest(i).service));
    return services;
  }
  void Start() {
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
    Control<CsCtl_ClearRequestLog_Fn>("CsCtl_ClearRequestLog")();
  }

  TzASAInternalObjectID* objectId_ = nullptr;
};

}  // namespace packet_exchange_test
