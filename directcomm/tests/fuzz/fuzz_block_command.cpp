// A Block Command transfer whose fragments are answered with arbitrary Message Router replies: no read past a
// reply, no endless fetching, and the reassembled reply never passes its limit.
#include <cstdlib>

#include "FragmentLoopback.h"
#include "FuzzInput.h"
#include "cip/Output.h"

namespace {

void Discard(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  as_SetOutputSink(0, &Discard);
  FuzzInput input(data, size);
  const BYTE flags = input.Byte();
  // Connection sizes from too small for one byte up to a few fragments of a short request.
  LoopbackPacketServer server(static_cast<DWORD>(input.Byte()) + 8);
  std::vector<BYTE> request = {static_cast<BYTE>((flags & 0x7F) | 0x01), 0x02, 0x20, 0x01, 0x24, 0x01};
  const std::vector<BYTE> tail = input.Piece();
  request.insert(request.end(), tail.begin(), tail.end());
  int answers = 0;
  server.SetAnswer([&](BYTE, const std::vector<BYTE>&) -> std::vector<BYTE> {
    // Once the input is used up the device ends its reply; a transfer that still asks is cut off here.
    if (++answers > 4096) return {};
    if (input.empty()) return {0xB2, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    return input.Piece();
  });
  TzMsgHandle* handle = nullptr;
  if (CreateMsgHandle(&handle) != S_OK) return 0;
  if (LoadBlockRequest(server, handle, request) == S_OK) {
    DWORD sent = 0;
    server.SendBlockCommand(handle, 0, &sent, (flags & 0x80) != 0);
    std::vector<BYTE>* reply = nullptr;
    if (handle->GetBlockBuffers(nullptr, &reply) == S_OK && reply->size() > kMaxBlockReply + 0x10000) std::abort();
    if (sent > request.size()) std::abort();
    BYTE embedded = 0;
    handle->GetReplyStatus(&embedded, false);
  }
  handle->Release();
  return 0;
}
