/*
 * Reads sizes from the first two bytes of a packet and picks the limits of an object transfer from
 * its path and element size. The functions keep no state and do not call each other; results go
 * out through return values and optional pointers.
 */
#include "cip/PacketLayout.h"

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/RequestParams.h"
#include "cip/RequestPath.h"
#include "kpl/base/errors.h"

namespace {

constexpr WORD kPacketLayoutDataTableClass = 106;
constexpr WORD kUserMemoryClass = 114;
constexpr WORD kControllerClass = 142;

}  // namespace

WORD as_GetReplyHeaderSize(const BYTE* request, size_t length) {
  BYTE service = 0;
  if (!ByteReader(request, length).U8(service)) return 4;
  // Clearing bit 0x40 makes 0x4A and 0x0A compare alike, so both give 8.
  return (service & ~0x40) == cip::service::kMultipleServicePacket ? 8 : 4;
}

size_t as_GetRequestDataOffset(BYTE* service, const BYTE* packet, size_t length) {
  ByteReader header(packet, length);
  BYTE code = 0, pathWords = 0;
  header.U8(code);
  if (service != nullptr) *service = code;
  if (!header.U8(pathWords)) return 0;
  // The count is in 16-bit words after two leading bytes: 3 words give 2 + 2 * 3 = 8.
  return 2 + 2 * size_t{pathWords};
}

HRESULT as_GetObjectTransferLimits(DWORD* elements, DWORD* bytes, WORD* classId, const AsIOI* objectPath,
                                   const CmRwData* data) {
  if (objectPath == nullptr || data == nullptr) return E_INVALIDARG;
  // Stays 0 when no node carries a class, which leads to the default case below.
  WORD lastClass = 0;
  for (const AsIOI* node = objectPath; node != nullptr; node = node->next)
    if ((node->kinds & kIoiClass) != 0) lastClass = node->classId;
  DWORD maxElements = 16384, maxBytes = 65536;
  switch (lastClass) {
    case kPacketLayoutDataTableClass:
      switch (data->bytesPerElement) {
        case 1: maxElements = 65535; maxBytes = 65535; break;
        // Keeps the byte total at 65536: 32768 * 2, just as 8192 * 8 and 16384 * 4.
        case 2: maxElements = 32768; break;
        case 8: maxElements = 8192; break;
        default: break;  // 4 bytes and other sizes keep 16,384 elements
      }
      break;
    case kUserMemoryClass:
    case kControllerClass: break;
    default: maxBytes = 16384; break;
  }
  if (elements != nullptr) *elements = maxElements;
  if (bytes != nullptr) *bytes = maxBytes;
  if (classId != nullptr) *classId = lastClass;
  return S_OK;
}
