/*
 * Builds CIP requests in the caller's buffer as service byte, encoded path and service data. The
 * cm_Build functions prepare the data, or a copy of the path with the attribute added, and hand it
 * to cm_FrameRequest, which does the sizing and writing. There the length argument goes in as the
 * buffer's capacity and comes back as the request's length, or as the length needed when the
 * buffer is too small. The Set builders get their data from the attribute codec and return
 * kCmRefused when the function they need is null.
 */
#include "cip/RequestBuilders.h"

#include <algorithm>
#include <vector>

#include "cip/AttributeCodec.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/PathCopy.h"
#include "cip/RequestContext.h"
#include "cip/RequestPath.h"

namespace {

using namespace cip::service;

constexpr size_t kAssembledCountAt = 4;  // the attribute count after a reply header without extended status
constexpr size_t kSingleValueRoom = 8190;      // an attribute's value, or Set Attributes All data
constexpr size_t kAttributeListRoom = 0xFFFF;  // Set Attribute List data
constexpr size_t kSetAllReserve = 15;          // Set Attributes All leaves this much of the buffer unused

}  // namespace

// Measures before it writes, so a buffer that is too small stays untouched: a 4-byte path with 3
// data bytes needs 1 + 4 + 3 = 8. The buffer must be non-null even when only the needed size is
// wanted.
WORD cm_FrameRequest(BYTE service, const AsIOI* path, const BYTE* data, size_t count, BYTE* buffer,
                     DWORD* inOutLength) {
  if (inOutLength == nullptr || buffer == nullptr) return kCmNullArgument;
  if (path == nullptr) return kCmNoMemory;
  const size_t pathLength = as_MeasureIOI(path, kIoiByteSize);
  if (pathLength == 0) return kCmNoMemory;
  const size_t required = 1 + pathLength + count;
  if (required > 0xFFFFFFFFu) return kCmBufferTooSmall;
  if (*inOutLength < required) {
    *inOutLength = static_cast<DWORD>(required);
    return kCmBufferTooSmall;
  }
  ByteWriter out(buffer, required);
  out.U8(service);
  // The encoder must produce exactly the measured length, or the data would not follow the path
  // directly. On failure the service byte is already in the buffer, but the length argument is
  // unchanged.
  if (as_EncodeIOI(out.Here(), pathLength, path, kIoiByteSize) != pathLength || !out.Advance(pathLength))
    return kCmNoMemory;
  out.Bytes(data, count);
  *inOutLength = static_cast<DWORD>(out.Position());
  return kCmOk;
}

// The block must hold as many bytes as its count says, since its size is not passed. A null block
// sends no data.
WORD cm_BuildRequest(BYTE service, const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  // The caller's block: a 16-bit count, then that many bytes.
  const WORD count = data != nullptr ? LoadU16(data) : WORD{0};
  return cm_FrameRequest(service, path, data != nullptr ? data + 2 : nullptr, count, buffer, inOutLength);
}

WORD cm_BuildRequest32(BYTE service, const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  // Tested here so that a null path gives kCmNullArgument; cm_FrameRequest would answer
  // kCmNoMemory.
  if (path == nullptr) return kCmNullArgument;
  // The caller's block: a 32-bit count, then that many bytes.
  const DWORD count = data != nullptr ? static_cast<DWORD>(LoadLittleEndian(data, 4)) : DWORD{0};
  return cm_FrameRequest(service, path, data != nullptr ? data + 4 : nullptr, count, buffer, inOutLength);
}

WORD cm_BuildGetAttributesAll(const AsIOI* path, BYTE* buffer, DWORD* inOutLength) {
  return cm_FrameRequest(kGetAttributesAll, path, nullptr, 0, buffer, inOutLength);
}

WORD cm_BuildGetAttributeSingle(const AsIOI* path, WORD attribute, BYTE* buffer, DWORD* inOutLength) {
  // The attribute goes into a copy, which leaves the caller's path as it was.
  PathCopy copy(path);
  if (copy.get() == nullptr || as_SetIOIAttribute(copy.get(), attribute, kIoiLastNode) == nullptr)
    return kCmNoMemory;
  return cm_FrameRequest(kGetAttributeSingle, copy.get(), nullptr, 0, buffer, inOutLength);
}

WORD cm_BuildGetAttributeList(const AsIOI* path, WORD* list, const CmRequestContext* context) {
  if (list == nullptr || context == nullptr) return kCmNullArgument;
  const WORD count = list[0];
  WORD first = 0;  // index of the list's count word that is sent
  WORD delivered = 0;
  if (context->lastGeneralStatus != nullptr && *context->lastGeneralStatus == cip::status::kPartialTransfer &&
      context->assembledReply != nullptr && context->assembledLength != nullptr &&
      ByteReader(*context->assembledReply, *context->assembledLength).U16At(kAssembledCountAt, delivered)) {
    // The previous replies delivered the first `delivered` attributes; a count outside 1..count-1 cannot come
    // from this list, and the whole list is asked for again.
    if (delivered > 0 && delivered < count) {
      // The new count overwrites the last delivered number, so that it stands right before the
      // numbers still wanted. With 5 attributes and 2 delivered, list[2] becomes 3 and the words
      // sent are list[2] to list[5]. list[0] keeps the full count, which the next resumption needs
      // because `delivered` counts from the start of the list.
      list[delivered] = static_cast<WORD>(count - delivered);
      first = delivered;
    }
  }
  const size_t words = size_t{list[first]} + 1;
  std::vector<BYTE> data(std::max<size_t>(1000, 2 * words));
  ByteWriter out(data.data(), data.size());
  for (size_t i = 0; i < words; ++i) out.U16(list[first + i]);
  return cm_FrameRequest(kGetAttributeList, path, data.data(), 2 * words, context->requestBuffer,
                         context->requestLength);
}

WORD cm_BuildSetAttributeSingle(const AsIOI* path, WORD attribute, const void* values, size_t valuesSize,
                                BYTE* buffer, DWORD* inOutLength) {
  const CmAttributeCodec& codec = cm_GetAttributeCodec();
  if (codec.encodeAttribute == nullptr) return kCmRefused;
  PathCopy copy(path);
  if (copy.get() == nullptr || as_SetIOIAttribute(copy.get(), attribute, kIoiLastNode) == nullptr)
    return kCmNoMemory;
  WORD classId = 0, instance = 0;
  as_GetIOITarget(copy.get(), &classId, &instance);
  std::vector<BYTE> data(kSingleValueRoom);
  const size_t length =
      std::min(codec.encodeAttribute(classId, instance, attribute, values, valuesSize, data.data(), data.size()),
               data.size());
  return cm_FrameRequest(kSetAttributeSingle, copy.get(), data.data(), length, buffer, inOutLength);
}

WORD cm_BuildSetAttributesAll(const AsIOI* path, const void* values, size_t valuesSize, BYTE* buffer,
                              DWORD* inOutLength) {
  if (inOutLength == nullptr) return kCmNullArgument;
  const CmAttributeCodec& codec = cm_GetAttributeCodec();
  if (codec.encodeSettableAttributes == nullptr) return kCmRefused;
  WORD classId = 0, instance = 0;
  as_GetIOITarget(path, &classId, &instance);
  std::vector<BYTE> data(kSingleValueRoom);
  WORD failures = 0;
  const size_t length = std::min(
      codec.encodeSettableAttributes(classId, instance, values, valuesSize, data.data(), data.size(), &failures),
      data.size());
  // One attribute that fails to encode stops the whole request, before anything is written to the
  // buffer.
  if (failures != 0) {
    as_DebugStop(kStepShowCalls);
    return kCmAttributeEncodeFailed;
  }
  // With a capacity of 500, 484 data bytes pass and 485 do not. This refusal leaves the length
  // argument unchanged; cm_FrameRequest still checks path and data together.
  if (length + kSetAllReserve >= *inOutLength) return kCmSetAllTooLarge;
  return cm_FrameRequest(kSetAttributesAll, path, data.data(), length, buffer, inOutLength);
}

WORD cm_BuildSetAttributeList(const AsIOI* path, const WORD* list, const void* values, size_t valuesSize,
                              WORD* encodedCount, BYTE* buffer, DWORD* inOutLength) {
  if (encodedCount != nullptr) *encodedCount = 0;
  if (inOutLength == nullptr || list == nullptr) return kCmNullArgument;
  const CmAttributeCodec& codec = cm_GetAttributeCodec();
  if (codec.encodeAttributeListChecked == nullptr) return kCmRefused;
  // Held until return, so the codec and the framing both run under the log file lock.
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  if (!logFileLock.Held()) return kCmRefused;
  WORD classId = 0, instance = 0;
  as_GetIOITarget(path, &classId, &instance);
  std::vector<BYTE> data(kAttributeListRoom);
  size_t room = data.size();
  int overflow = 0;
  const size_t length = std::min(codec.encodeAttributeListChecked(classId, instance, list, values, valuesSize,
                                                                  data.data(), &room, &overflow),
                                 data.size());
  // The length handed back here is `room` as the codec left it, not a sum made by cm_FrameRequest.
  if (overflow != 0) {
    *inOutLength = static_cast<DWORD>(room);
    return kCmBufferTooSmall;
  }
  // The encoded data opens with its attribute count. It is stored before framing, so it stays set
  // even when cm_FrameRequest fails.
  if (encodedCount != nullptr) ByteReader(data.data(), length).U16At(0, *encodedCount);
  return cm_FrameRequest(kSetAttributeList, path, data.data(), length, buffer, inOutLength);
}
