// The reply display of the packet log over arbitrary class, instance, attribute, reply and request bytes: the
// first byte picks a class the dispatch knows (or takes the next word as the class), a piece is the reply and
// the rest the request. Every piece lies in a buffer of exactly its size: any read past it is caught.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "cip/ReplyDisplay.h"

namespace {

void Discard(const char*) {}

bool Prepare() {
  as_SetOutputSink(0, &Discard);
  // The Reset display must not pause the fuzzer.
  as_SetWaitDelay(nullptr, "0");
  return true;
}

constexpr WORD kClasses[] = {1, 2, 6, 67, 106, 108, 109, 110, 112, 113, 114, 142, 168, 172, 176, 178, 794, 841, 878, 888};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  FuzzInput in(data, size);
  const BYTE pick = in.Byte();
  const WORD classId = pick < 0x80 ? kClasses[pick % (sizeof kClasses / sizeof kClasses[0])] : in.Word();
  const WORD instance = in.Word();
  const WORD attribute = in.Word();
  const BYTE addressPick = in.Byte();
  const DWORD address = addressPick == 0xFF ? kNoReplyDisplay : addressPick;
  const std::vector<uint8_t> reply = in.Piece();
  const std::vector<uint8_t> request = in.Rest();
  cm_DisplayReplyPacket(classId, instance, attribute, address, reply.data(), reply.size(), request.data(),
                        request.size());
  cm_DisplayServiceReply(classId, instance, attribute, address, reply.data(), reply.size());
  cm_DisplayMultipleService16(reply.data(), reply.size(), request.data(), request.size());
  return 0;
}
