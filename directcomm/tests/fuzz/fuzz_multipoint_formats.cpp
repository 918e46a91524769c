// Arbitrary 16-bit and 32-bit multi-point replies through the count reader, the trim, the measure and both
// conversions: no read beyond a reply, no crash, and whatever is refused leaves the reply as it was.
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "messaging/MultiPointFormats.h"

namespace {

void SetReplyBytes(TzMsgHandle* handle, const std::vector<uint8_t>& bytes) {
  TzMsgRecord* r = handle->Record();
  std::free(r->ReplyBuf);
  r->ReplyBuf = nullptr;
  r->ReplySize = 0;
  if (!bytes.empty()) handle->StoreReply(bytes.data(), bytes.size(), false);
}

bool SameReply(const TzMsgHandle* handle, const std::vector<uint8_t>& bytes) {
  const TzMsgRecord* r = handle->Record();
  return r->ReplySize == bytes.size() &&
         (bytes.empty() || std::vector<uint8_t>(r->ReplyBuf, r->ReplyBuf + r->ReplySize) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (InitEventPoolLock(), true);
  (void)started;
  FuzzInput input(data, size);
  const uint8_t steps = input.Byte();
  const std::vector<uint8_t> first = input.Piece();
  const std::vector<uint8_t> second = input.Rest();

  WORD count = 0, last = 0;
  GetMultiReplyCounts(first.data(), first.size(), &count, &last);

  TzMsgHandle* handle = nullptr;
  TzMsgHandle* part = nullptr;
  if (CreateMsgHandle(&handle) != S_OK || CreateMsgHandle(&part) != S_OK) std::abort();
  SetReplyBytes(handle, first);
  DWORD extra = 0, measured = 0;
  GetActualDataOnlyLength(handle->Record(), &extra, &measured);
  if ((steps & 1) != 0 && CheckInsufficientPacketSpace(handle->Record(), &count, &last) != S_OK &&
      !SameReply(handle, first))
    std::abort();
  // The old reply as given (a 32-bit one) or as converted from the 16-bit form.
  if ((steps & 2) != 0) {
    const std::vector<uint8_t> before(handle->Record()->ReplyBuf,
                                      handle->Record()->ReplyBuf + handle->Record()->ReplySize);
    if (Transfer16BitToNew32BitFormat(handle) != S_OK && !SameReply(handle, before)) std::abort();
  }
  SetReplyBytes(part, second);
  const std::vector<uint8_t> old(handle->Record()->ReplyBuf, handle->Record()->ReplyBuf + handle->Record()->ReplySize);
  if (Transfer16BitToPrevious32BitFormat(part, handle) != S_OK && !SameReply(handle, old)) std::abort();
  part->Release();
  handle->Release();
  return 0;
}
