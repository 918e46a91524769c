// A packet server made by the factory, pointed at the default network's drive over the Ethernet driver of the
// communication server stand-in (the Classic edition), with the layer started.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "ControlNetFixture.h"
#include "cip/ConfigBlock.h"
#include "messaging/PacketServer.h"
#include "messaging/SigningContext.h"
#include "transport/ChannelLocks.h"

namespace packet_exchange_test {

using namespace controlnet_test;

class PacketExchangeTest : public ControlNetChannelTest {
 protected:
  void SetUp() override {
    ControlNetChannelTest::SetUp();
    as_SetEnetDriverName(&config_, "TCP-1");
    config_.protocol = kProtocolAsa;
    TzASAAcPacketServer* server = nullptr;
    ASSERT_EQ(CreateAcPacketServer(&server, &owner_), S_OK);
    server_.reset(server);
    ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
    ASSERT_EQ(CreateMsgHandle(&handle_), S_OK);
  }
  void TearDown() override {
    if (handle_ != nullptr) handle_->Release();
    server_.reset();
    ControlNetChannelTest::TearDown();
  }
  HRESULT ReadIdentity() { return server_->SendServiceRequest(handle_, 0x01, 0, nullptr, 1, 1); }
  void FaultRawReply(const Bytes& reply) { Fault(0, kCsFaultRawReply, 0, reply); }
  uint32_t RequestCount() { return Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")(); }

  TzPacketServerOwner owner_{0};
  std::unique_ptr<TzASAAcPacketServer> server_;
  TzMsgHandle* handle_ = nullptr;
};

}  // namespace packet_exchange_test
