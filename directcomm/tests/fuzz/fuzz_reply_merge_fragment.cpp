// A request and fragments of its reply from arbitrary bytes, merged one after the other: no read beyond a
// request or reply, and every block freed. The request trailer is read from the request as well.
#include <cstdlib>

#include "../FakeAttributeCodec.h"
#include "FuzzInput.h"
#include "cip/CountedMemory.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeAttributeCodec codec;
  const DWORD amount = as_GetMemoryCounters().amount;
  FuzzInput input(data, size);
  std::vector<BYTE> request = input.Piece();
  DWORD address = 0;
  cm_GetReplyTrailer(request.data(), request.size(), &address);
  WORD lastStatus = 0;
  BYTE* assembled = nullptr;
  DWORD requestLength = static_cast<DWORD>(request.size()), receivedLength = 0, assembledLength = 0, owned = 0;
  std::vector<BYTE> reply;
  CmRequestContext context{&lastStatus, request.data(), nullptr, &assembled, &requestLength, &receivedLength,
                           &assembledLength, &owned};
  while (!input.empty()) {
    reply = input.Piece();
    context.receivedReply = reply.data();
    receivedLength = static_cast<DWORD>(reply.size());
    const WORD status = cm_MergeReplyFragment(&context);
    if (status == kCmOk && (assembled == nullptr || assembledLength == 0)) std::abort();
    if (assembled != nullptr) {
      volatile BYTE last = assembled[assembledLength - 1];
      (void)last;
    }
  }
  cm_ReleaseAssembledReply(&context);
  if (as_GetMemoryCounters().amount != amount) std::abort();
  return 0;
}
