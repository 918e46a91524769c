// A packet server made by the factory, pointed at the default network's drive over the Ethernet driver of the
// communication server stand-in (the Classic edition), with the layer started.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    AimAtTheDrive();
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
  // The configuration of the default network's drive over the Ethernet driver.
  void AimAtTheDrive() {
    config_.commType = kCommTypeEnet;
    config_.protocol = kProtocolAsa;
    config_.enetPath.count = static_cast<WORD>(kDriveRoute.size());
    std::memcpy(config_.enetPath.bytes, kDriveRoute.data(), kDriveRoute.size());
    as_SetEnetDriverName(&config_, "TCP-1");
  }
  // The layer again over the same edition, with thread optimization as asked and the packet log in the folder
  // when one is given (a Windows path, made here), and a new packet server aimed at the drive.
  void RestartLayer(bool threadOptimization, const char* logFolder = nullptr) {
    server_.reset();
    DtlUninit(0);
    StopLayer();
    ASSERT_EQ(SelectLibraryByEdition(GetParam(), false), 0u);
    ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
    if (logFolder != nullptr) {
      const std::string folder(logFolder);
      CreateDirectoryW(std::u16string(folder.begin(), folder.end()).c_str(), nullptr);
    }
    StartLayer(0, threadOptimization, logFolder);
    AimAtTheDrive();
    TzASAAcPacketServer* server = nullptr;
    ASSERT_EQ(CreateAcPacketServer(&server, &owner_), S_OK);
    server_.reset(server);
    ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
  }
  HRESULT ReadIdentity() { return server_->SendServiceRequest(handle_, 0x01, 0, nullptr, 1, 1); }
  void FaultRawReply(const Bytes& reply) { Fault(0, kCsFaultRawReply, 0, reply); }
  uint32_t RequestCount() { return Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")(); }
  // Both sides under a key of RFC 2202, the packet server started and its connection open.
  void StartSignedConnection(const std::string& deviceKey = "Jefe") {
    const std::string key = "Jefe";
    signing_.SetKey(reinterpret_cast<const BYTE*>(key.data()), key.size());
    server_->SetSigningContext(&signing_);
    Control<CsCtl_SetSigningKey_Fn>("CsCtl_SetSigningKey")(reinterpret_cast<const uint8_t*>(deviceKey.data()),
                                                           static_cast<uint32_t>(deviceKey.size()));
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
    ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
  }
  // One identity read on a handle of its own.
  HRESULT ReadIdentityOnce() {
    TzMsgHandle* handle = nullptr;
    if (CreateMsgHandle(&handle) != S_OK) return E_OUTOFMEMORY;
    const HRESULT result = server_->SendServiceRequest(handle, 0x01, 0, nullptr, 1, 1);
    handle->Release();
    return result;
  }

  TzPacketServerOwner owner_{};
  std::unique_ptr<TzASAAcPacketServer> server_;
  TzMsgHandle* handle_ = nullptr;
  HmacSigningContext signing_;
};

}  // namespace packet_exchange_test
