// Replies of a multi-point read from arbitrary bytes, merged one after the other, and after each merge the
// next Multiple Service Packet built from the assembled reply: no read beyond a reply, every count and offset
// of the assembled reply inside it, and every block freed.
#include <cstdlib>

#include "../FakeAttributeCodec.h"
#include "FuzzInput.h"
#include "cip/ByteCursor.h"
#include "cip/CountedMemory.h"
#include "cip/MultipleService.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"
#include "cip/RequestParams.h"
#include "cip/RequestPath.h"

namespace {

AsIOI* ObjectPath(WORD classId, WORD instance) {
  AsIOI* path = as_CreateLogicalIOI(classId, kIoiClass);
  as_SetIOIValue(path, instance, kIoiInstance);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeAttributeCodec codec;
  static AsIOI* const templatePath = ObjectPath(108, 1);
  static AsIOI* const tablePath = ObjectPath(106, 1);
  static AsIOI* const identityPath = ObjectPath(1, 1);
  const DWORD amount = as_GetMemoryCounters().amount;
  FuzzInput input(data, size);

  CmRwData reads[3] = {};
  for (CmRwData& block : reads) {
    cm_SetRwItem0040(&block, 40);
    cm_SetRwItem0080(&block, 8);
  }
  WORD lastStatus = 0;
  BYTE* assembled = nullptr;
  DWORD requestLength = 0, receivedLength = 0, assembledLength = 0, owned = 0;
  std::vector<BYTE> request(512), reply;
  CmRequestContext context{&lastStatus,    request.data(),  nullptr,          &assembled,
                           &requestLength, &receivedLength, &assembledLength, &owned};
  WORD tooLarge = 0;
  while (!input.empty()) {
    reply = input.Piece();
    context.receivedReply = reply.data();
    receivedLength = static_cast<DWORD>(reply.size());
    WORD services = 0, status = 0;
    const WORD result = cm_BuildReadMultipleDataPoints(&context, &services, &status, &tooLarge);
    if (result == kCmOk || result == kCmPacketFull) {
      if (assembled == nullptr || assembledLength < 6) std::abort();
      const size_t countAt = 4 + 2 * size_t{assembled[3]};
      if (countAt + 2 > assembledLength) std::abort();
      const WORD count = LoadU16(assembled + countAt);
      if (count != services || countAt + 2 + 2 * size_t{count} > assembledLength) std::abort();
    }
    // The next packet continues from what the replies answered.
    WORD list[] = {2, 1, 7};
    CmServiceItem items[] = {{templatePath, &reads[0], 0, 0, kCmServiceRead},
                             {identityPath, list, 0, 0, kCmServiceAttributeList},
                             {tablePath, &reads[1], 0, 0, kCmServiceOffsetRead},
                             {templatePath, &reads[2], 0, 0, kCmServiceRead}};
    WORD saved = lastStatus;
    lastStatus = input.Byte() & 1 ? 6 : 0;
    requestLength = static_cast<DWORD>(request.size());
    if (cm_BuildMultipleServicePacket(items, 4, &context) == kCmOk && requestLength > request.size()) std::abort();
    lastStatus = saved;
  }
  cm_ReleaseAssembledReply(&context);
  if (as_GetMemoryCounters().amount != amount) std::abort();
  return 0;
}
