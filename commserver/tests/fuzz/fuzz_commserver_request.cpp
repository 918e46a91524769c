// A DTSA and a request from the fuzzer's bytes through the stand-in's routing and dispatch on the default
// network: whatever they hold, the request is refused or completes once, and nothing is read or written
// outside the records given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StandIn.h"

namespace {

void Completed(void* context, uint32_t) { ++*static_cast<int*>(context); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  commserver::StandIn& standIn = commserver::StandIn::Instance();
  standIn.SetSynchronous(true);
  // The DTSA: a path record whose route length and bytes come from the input (a length above the route room is
  // the record's own fault and is refused).
  uint8_t dtsa[dtl::kDtsaClassicSize] = {};
  const size_t dtsaBytes = std::min<size_t>(size - 2, dtl::kDtsaSize);
  std::memcpy(dtsa, bytes + 2, dtsaBytes);
  if (bytes[1] & 1) {
    const uint32_t kind = dtl::kDtsaPath;
    std::memcpy(dtsa, &kind, 4);
  }
  // The request: service, then the path (size in words and words) and data from what is left.
  const uint8_t* rest = bytes + 2 + dtsaBytes;
  const size_t left = size - 2 - dtsaBytes;
  std::vector<uint8_t> path(1 + 510, 0);
  const size_t pathBytes = left == 0 ? 0 : std::min<size_t>(rest[0] * 2u, left - 1);
  path[0] = static_cast<uint8_t>(pathBytes / 2);
  if (pathBytes != 0) std::memcpy(path.data() + 1, rest + 1, pathBytes);
  std::vector<uint8_t> data(rest + std::min(left, 1 + pathBytes), rest + left);
  std::vector<uint8_t> reply(bytes[0] * 4u);
  uint32_t replyLength = static_cast<uint32_t>(reply.size()), lengthSlot = replyLength;
  int completions = 0;
  uint8_t unusedArea = 0;
  const uint32_t status = standIn.Submit({dtsa, bytes[0], path.data(), data.data(), static_cast<uint32_t>(data.size()),
                                          reply.empty() ? &unusedArea : reply.data(), &replyLength, &lengthSlot, 0,
                                          Completed, &completions});
  if ((status == 0) != (completions == 1)) std::abort();
  if (status == 0 && replyLength + lengthSlot > reply.size()) std::abort();
  standIn.ClearLog();
  return 0;
}
