// Block Command transfers through a loopback sender answered by the communication server stand-in's Block
// Command device: a 60 KiB Set Attribute List cut into 480-byte fragments, and its 60 KiB reply put together
// again from the parts the device answers.
#include <benchmark/benchmark.h>

#include <vector>

#include "BlockCommands.h"
#include "FragmentLoopback.h"
#include "cip/Output.h"

namespace {

constexpr size_t kTransferBytes = 60 * 1024;
constexpr DWORD kConnectionSize = 500;  // fragments of 480 bytes
constexpr WORD kAttributeCount = 16;

void DiscardTrace(const char*) {}

void BM_BlockCommandRoundTrip(benchmark::State& state) {
  as_SetOutputSink(0, &DiscardTrace);
  LoopbackPacketServer server(kConnectionSize);
  commserver::BlockCommandDevice device;
  std::vector<BYTE> request = {0x04, 0x02, 0x20, 0x01, 0x24, 0x01, kAttributeCount, 0x00};
  request.resize(kTransferBytes, 0x5A);
  devicesim::CipAnswer answer{0, {}, {kAttributeCount, 0x00}};
  answer.data.resize(kTransferBytes, 0xA5);
  const auto execute = [&answer](uint8_t, const commserver::Bytes&, const commserver::Bytes&) { return answer; };
  server.SetAnswer([&](BYTE service, const std::vector<BYTE>& fragment) {
    return commserver::EncodeReply(service, device.Take("loopback", fragment, kConnectionSize, execute));
  });
  TzMsgHandle* handle = nullptr;
  if (CreateMsgHandle(&handle) != S_OK) {
    state.SkipWithError("no handle");
    return;
  }
  for (auto _ : state) {
    device.Reset();
    if (LoadBlockRequest(server, handle, request) != S_OK ||
        server.SendBlockCommand(handle, 0, nullptr, false) != S_OK) {
      state.SkipWithError("the transfer failed");
      break;
    }
  }
  handle->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(kTransferBytes));
}
BENCHMARK(BM_BlockCommandRoundTrip);

}  // namespace
