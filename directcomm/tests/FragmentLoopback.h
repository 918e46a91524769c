// A packet server whose Block Command fragments are answered in the caller's thread, without a channel: each
// fragment request (service and data) is handed to an answer function that gives the whole Message Router
// reply. The fuzz target answers with arbitrary bytes, the benchmark with the stand-in's Block Command device.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "cip/ConfigBlock.h"
#include "messaging/MsgHandle.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"

class LoopbackPacketServer : public TzASAPacketServer {
 public:
  using Bytes = std::vector<BYTE>;
  using Answer = std::function<Bytes(BYTE service, const Bytes& fragment)>;

  explicit LoopbackPacketServer(DWORD connectionSize) {
    AsConfigBlock block{};
    as_InitConfigBlock(&block);
    block.connectionSizeOverride = connectionSize;
    TakeConfigCopy(&block);
    communicating_ = 1;
  }
  ~LoopbackPacketServer() override { communicating_ = 0; }
  void SetAnswer(Answer answer) { answer_ = std::move(answer); }

 protected:
  HRESULT SendFragmentRequest(TzMsgHandle* handle, BYTE service, const Bytes& data) override {
    const Bytes reply = answer_ ? answer_(service, data) : Bytes{};
    // No reply at all is what a failed send leaves.
    if (reply.empty()) return TzE_COMM_SENDFAILED;
    handle->StoreReply(reply.data(), reply.size(), false);
    return reply.size() > 2 && reply[2] != 0 ? TzE_COMM_CIPERROR : S_OK;
  }

 private:
  Answer answer_;
};

// A request put into a fresh Block Command of the handle.
inline HRESULT LoadBlockRequest(TzASAPacketServer& server, TzMsgHandle* handle, const std::vector<BYTE>& request) {
  handle->Reset();
  std::vector<BYTE>* send = nullptr;
  const HRESULT prepared = server.PrepareBlockCommand(handle, &send, nullptr);
  if (prepared != S_OK || send == nullptr) return prepared != S_OK ? prepared : E_FAIL;
  *send = request;
  return S_OK;
}
