// A packet server without a started layer: its tables, limits and signing, on a channel the test opens and
// closes by hand, with a signing context under a key of RFC 2202 ("Jefe").
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "cip/KeyedHash.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "messaging/PacketServer.h"
#include "messaging/SigningContext.h"
#include "transport/Channel.h"

namespace packet_server_test {

using Bytes = std::vector<BYTE>;

inline const std::string kTestKey = "Jefe";

// A channel that carries nothing: only whether it reports an open connection.
class StillChannel : public Channel {
 public:
  HRESULT SendReceive(BYTE*, DWORD, BYTE*, DWORD*, MessageEvent*) override { return E_NOTIMPL; }
  HRESULT Open(DWORD, WORD, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT Stop() override { return S_OK; }
  void SetOpen(bool open) { m_bOpen = open ? TRUE : FALSE; }
};

class TestPacketServer : public TzASAPacketServer {
 public:
  void UseChannel(Channel* channel) { channel_ = channel; }
  void SetCommunicating(bool on) { communicating_ = on ? 1 : 0; }
};

class PacketServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEventPoolLock();
    AsConfigBlock block{};
    as_InitConfigBlock(&block);
    ASSERT_EQ(server_.TakeConfigCopy(&block), S_OK);
    server_.UseChannel(&channel_);
    ASSERT_EQ(CreateMsgHandle(&handle_), S_OK);
  }
  void TearDown() override {
    server_.UseChannel(nullptr);
    handle_->Release();
    DeleteEventPoolLock();
  }
  void Establish() {
    context_.SetKey(reinterpret_cast<const BYTE*>(kTestKey.data()), kTestKey.size());
    server_.SetSigningContext(&context_);
  }
  void SetRequest(const Bytes& request) {
    TzMsgRecord* r = handle_->Record();
    std::free(r->SendBuf);
    r->SendBuf = static_cast<BYTE*>(std::malloc(request.size()));
    std::memcpy(r->SendBuf, request.data(), request.size());
    r->SendSize = static_cast<DWORD>(request.size());
  }
  Bytes Request() const {
    const TzMsgRecord* r = handle_->Record();
    return Bytes(r->SendBuf, r->SendBuf + r->SendSize);
  }
  static Bytes Hmac(const Bytes& bytes) {
    Bytes mac(kSha1DigestSize);
    cm_HmacSha1(reinterpret_cast<const uint8_t*>(kTestKey.data()), kTestKey.size(), bytes.data(), bytes.size(),
                mac.data());
    return mac;
  }
  // The bytes followed by the count and the keyed hash over both.
  static Bytes WithTrailer(Bytes bytes, DWORD count) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(count >> shift));
    const Bytes mac = Hmac(bytes);
    bytes.insert(bytes.end(), mac.begin(), mac.end());
    return bytes;
  }

  TraceCapture trace_;
  StillChannel channel_;
  TestPacketServer server_;
  HmacSigningContext context_;
  TzMsgHandle* handle_ = nullptr;
};

}  // namespace packet_server_test
