// The join of a multi-point read cut into parts: 6,000 points of 36 bytes arriving in ten 16-bit replies of
// 600, the first converted to the 32-bit form and the other nine appended to it.
#include <benchmark/benchmark.h>

#include <vector>

#include "cip/Output.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "messaging/MultiPointFormats.h"

namespace {

constexpr size_t kParts = 10;
constexpr size_t kPointsPerPart = 600;
constexpr size_t kPointData = 32;

void DiscardJoinTrace(const char*) {}

// A 16-bit Multiple Service Packet reply of `count` object read replies.
std::vector<BYTE> PartReply(size_t count) {
  std::vector<BYTE> reply = {0x8A, 0, 0, 0, static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
  size_t offset = 2 + 2 * count;
  for (size_t i = 0; i < count; ++i, offset += 4 + kPointData) {
    reply.push_back(static_cast<BYTE>(offset));
    reply.push_back(static_cast<BYTE>(offset >> 8));
  }
  for (size_t i = 0; i < count; ++i) {
    reply.insert(reply.end(), {0xCC, 0, 0, 0});
    reply.insert(reply.end(), kPointData, static_cast<BYTE>(i));
  }
  return reply;
}

void BM_JoinSixThousandPointsInTenParts(benchmark::State& state) {
  as_SetOutputSink(0, &DiscardJoinTrace);
  InitEventPoolLock();
  const std::vector<BYTE> part = PartReply(kPointsPerPart);
  TzMsgHandle* handle = nullptr;
  TzMsgHandle* scratch = nullptr;
  if (CreateMsgHandle(&handle) != S_OK || CreateMsgHandle(&scratch) != S_OK) {
    state.SkipWithError("no handle");
    return;
  }
  for (auto _ : state) {
    handle->StoreReply(part.data(), part.size(), false);
    bool joined = Transfer16BitToNew32BitFormat(handle) == S_OK;
    for (size_t i = 1; joined && i < kParts; ++i) {
      scratch->StoreReply(part.data(), part.size(), false);
      joined = Transfer16BitToPrevious32BitFormat(scratch, handle) == S_OK;
    }
    if (!joined) {
      state.SkipWithError("join refused");
      break;
    }
    benchmark::DoNotOptimize(handle->Record()->ReplyBuf);
  }
  scratch->Release();
  handle->Release();
  DeleteEventPoolLock();
  as_ClearOutputSinks();
}
BENCHMARK(BM_JoinSixThousandPointsInTenParts)->Unit(benchmark::kMillisecond);

}  // namespace
