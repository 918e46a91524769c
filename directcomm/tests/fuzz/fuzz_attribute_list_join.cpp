// Get Attribute List replies from the network joined as the attribute read services join them: no read beyond
// either reply, and a join adds up the counts of two counted replies.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "messaging/AttributeReplies.h"
#include "messaging/SpliceDevices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte splits the rest into the record and the part (exactly sized copies catch any over-read).
  const size_t split = data[0] % size;  // below size: the record ends within the input
  const std::vector<BYTE> record(data + 1, data + 1 + (split > 0 ? split - 1 : 0));
  const std::vector<BYTE> part(data + 1 + record.size(), data + size);
  std::vector<BYTE> joined;
  WORD recordCount = 0, partCount = 0, joinedCount = 0;
  const bool recordCounted = AttributeListReplyCount(record.data(), record.size(), &recordCount);
  const bool partCounted = AttributeListReplyCount(part.data(), part.size(), &partCount);
  if (JoinAttributeListReplies(record, part, &joined) && recordCounted && partCounted) {
    if (!AttributeListReplyCount(joined.data(), joined.size(), &joinedCount) ||
        joinedCount != recordCount + partCount)
      std::abort();
  }
  std::vector<BYTE> singles;
  AppendSingleAttributeReply(&singles, 1, part.data(), part.size());
  AppendSingleAttributeReply(&singles, 0x0105, record.data(), record.size());
  WORD value = 0;
  FirstListValueWord(part.data(), part.size(), 1, &value);
  DWORD address = 0;
  IsDottedIpAddress(reinterpret_cast<const char*>(part.data()), part.size(), &address);
  return 0;
}
