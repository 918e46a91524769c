// Get Attribute List replies from arbitrary bytes merged one after the other: no read beyond a reply, the
// assembled reply always as long as its bookkeeping says, and every block freed.
#include <cstdlib>
#include <cstring>

#include "FuzzInput.h"
#include "cip/CountedMemory.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const DWORD amount = as_GetMemoryCounters().amount;
  FuzzInput input(data, size);
  WORD lastStatus = 0;
  BYTE* assembled = nullptr;
  DWORD requestLength = 0, receivedLength = 0, assembledLength = 0, owned = 0;
  std::vector<BYTE> reply;
  CmRequestContext context{&lastStatus, nullptr, nullptr, &assembled, &requestLength, &receivedLength,
                           &assembledLength, &owned};
  while (!input.empty()) {
    reply = input.Piece();
    context.receivedReply = reply.data();
    receivedLength = static_cast<DWORD>(reply.size());
    const WORD status = cm_MergeAttributeListReply(&context);
    if (status == kCmOk && (assembled == nullptr || owned != 1)) std::abort();
    // A reply that does not hold what it claims drops the assembled reply (an empty one is no reply at all).
    if ((status == kCmInvalidReply || status == kCmMergeNoMemory) && (assembled != nullptr || assembledLength != 0))
      std::abort();
    if (assembled != nullptr) {
      volatile BYTE last = assembled[assembledLength - 1];  // the whole length is there
      (void)last;
    }
  }
  cm_ReleaseAssembledReply(&context);
  if (as_GetMemoryCounters().amount != amount) std::abort();
  return 0;
}
