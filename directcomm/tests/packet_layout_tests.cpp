/*
 * Checks what is worked out from raw message bytes alone: header sizes, where the data begins, and
 * how much one transfer may hold. The first two are read from the service and path length bytes,
 * the limits from the parsed path together with the element size. No connection or shared setup is
 * needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HexText.h"
#include "cip/PacketLayout.h"
#include "cip/RequestParams.h"
#include "cip/RequestPath.h"
#include "kpl/base/errors.h"

namespace {

TEST(PacketLayout, ReplyHeaderSizeAndDataOffset) {
  // The size follows the service byte: 0x0A and 0x4A give 8, while 0x8A, with the high bit set,
  // gives 4 like an ordinary service.
  for (const auto& [service, size] : std::vector<std::pair<BYTE, WORD>>{{0x0A, 8}, {0x4A, 8}, {0x8A, 4}, {0x0E, 4}}) {
    const BYTE request[] = {service, 0x02, 0x20, 0x02, 0x24, 0x01};
    EXPECT_EQ(as_GetReplyHeaderSize(request, sizeof request), size) << int{service};
  }
  const BYTE request[] = {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07};
  BYTE service = 0;
  // The second byte counts the path in 16-bit words: 2 + 3 * 2 = 8.
  EXPECT_EQ(as_GetRequestDataOffset(&service, request, sizeof request), 8u);
  EXPECT_EQ(service, 0x0E);
  const BYTE reply[] = {0x8E, 0x00, 0x01, 0x01, 0x04, 0x02};
  EXPECT_EQ(as_GetRequestDataOffset(&service, reply, sizeof reply), 2u);  // counts from the second byte pair
  EXPECT_EQ(as_GetRequestDataOffset(&service, reply, 1), 0u);
}

TEST(PacketLayout, TransferLimitsByClassAndElementSize) {
  struct Case {
    const char* path;
    DWORD elementSize;
    WORD classId;
    DWORD elements;
    DWORD bytes;
  };
  // For class 106 (0x6a) the elements are 65536 / size, so 32768 at size 2, but 65535 at size 1.
  // Size 12 falls back to 16384.
  const Case cases[] = {
      {"02 20 6a 24 01", 1, 106, 65535, 65535},
      {"02 20 6a 24 01", 2, 106, 32768, 65536},
      {"02 20 6a 24 01", 4, 106, 16384, 65536},
      {"02 20 6a 24 01", 8, 106, 8192, 65536},
      {"02 20 6a 24 01", 12, 106, 16384, 65536},
      {"02 20 72 24 01", 1, 114, 16384, 65536},
      {"02 20 8e 24 01", 1, 142, 16384, 65536},
      {"04 20 6a 24 01 20 6c 24 01", 1, 108, 16384, 16384},  // the last class counts
      {"04 20 6c 24 01 20 6a 24 01", 2, 106, 32768, 65536},
      {"02 24 01 30 03", 1, 0, 16384, 16384},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> bytes = HexBytes(c.path);
    AsIOI* path = as_NewIOI(nullptr);
    ASSERT_EQ(as_ParseIOI(path, bytes.data(), bytes.size(), kIoiByteSize), bytes.size());
    CmRwData data{};
    data.bytesPerElement = c.elementSize;
    DWORD elements = 0, limit = 0;
    // The start value shows that a class of 0, for a path without one, was really written.
    WORD classId = 0xFFFF;
    EXPECT_EQ(as_GetObjectTransferLimits(&elements, &limit, &classId, path, &data), S_OK);
    EXPECT_EQ(classId, c.classId) << c.path;
    EXPECT_EQ(elements, c.elements) << c.path << " size " << c.elementSize;
    EXPECT_EQ(limit, c.bytes) << c.path << " size " << c.elementSize;
    EXPECT_EQ(as_GetObjectTransferLimits(&elements, &limit, &classId, path, nullptr), E_INVALIDARG);
    as_FreeIOI(path);
  }
  CmRwData data{};
  EXPECT_EQ(as_GetObjectTransferLimits(nullptr, nullptr, nullptr, nullptr, &data), E_INVALIDARG);
}

}  // namespace
