// Builders of CIP requests: service code, the encoded request path (a size byte in words, then the path) and
// the request data, as one byte string in the caller's buffer. Every builder checks the capacity before it
// writes a byte: when the buffer is too small it answers 0x224 and hands back the required length, so that the
// caller can retry with a larger buffer. Builders keep no state and never change the caller's path or block
// (Get Attribute List continuations excepted, which change the caller's list as described there).
#pragma once
#include <cstddef>

#include "cip/LibraryStatus.h"
#include "kpl/base/types.h"

struct AsIOI;
struct CmCreateParams;
struct CmRequestContext;

// ---- Frame builders ----
// `data` is a counted block: a 16-bit length followed by that many bytes (null: no request data). On success
// the in/out length (in: the buffer's capacity) is the request's length. A path that cannot be encoded gives
// 0x227; a null buffer or length pointer 0xFE.
WORD cm_BuildRequest(BYTE service, const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength);
// The same with a 32-bit counted block; a null path, buffer or length pointer gives 0xFE.
WORD cm_BuildRequest32(BYTE service, const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength);
// Frames raw request data of `count` bytes (the builders' common step).
WORD cm_FrameRequest(BYTE service, const AsIOI* path, const BYTE* data, size_t count, BYTE* buffer,
                     DWORD* inOutLength);

// The per-service entry points, differing only in the service code and the frame builder.
inline WORD cm_FrameSetAttributesAll(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x02, path, data, buffer, inOutLength);
}
inline WORD cm_FrameGetAttributeList(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x03, path, data, buffer, inOutLength);
}
inline WORD cm_FrameSetAttributeList(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x04, path, data, buffer, inOutLength);
}
inline WORD cm_FrameCreate(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x08, path, data, buffer, inOutLength);
}
inline WORD cm_FrameDelete(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x09, path, data, buffer, inOutLength);
}
inline WORD cm_FrameGetAttributeSingle(const AsIOI* path, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x0E, path, nullptr, buffer, inOutLength);
}
inline WORD cm_FrameSetAttributeSingle(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x10, path, data, buffer, inOutLength);
}
inline WORD cm_FrameService4B32(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest32(0x4B, path, data, buffer, inOutLength);
}
inline WORD cm_FrameRead(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x4C, path, data, buffer, inOutLength);
}
inline WORD cm_FrameWrite(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest(0x4D, path, data, buffer, inOutLength);
}
inline WORD cm_FrameWrite32(const AsIOI* path, const BYTE* data, BYTE* buffer, DWORD* inOutLength) {
  return cm_BuildRequest32(0x4D, path, data, buffer, inOutLength);
}

// ---- Attribute services (the path names class and instance) ----
WORD cm_BuildGetAttributesAll(const AsIOI* path, BYTE* buffer, DWORD* inOutLength);
// The path's last level gets `attribute` as its attribute (set, or replaced), on a copy of the path.
WORD cm_BuildGetAttributeSingle(const AsIOI* path, WORD attribute, BYTE* buffer, DWORD* inOutLength);
// `list`: a 16-bit count and that many attribute numbers. Built into the context's request buffer. After a
// partial reply (last general status 6) that delivered the first k attributes (0 < k < count), only the
// remaining ones are asked for: the remaining count is written into the list at index k and the list is sent
// from there.
WORD cm_BuildGetAttributeList(const AsIOI* path, WORD* list, const CmRequestContext* context);
// The attribute's value encoded from the value structure by the class template (at most 8,190 bytes).
WORD cm_BuildSetAttributeSingle(const AsIOI* path, WORD attribute, const void* values, size_t valuesSize,
                                BYTE* buffer, DWORD* inOutLength);
// Every settable attribute of the Get Attributes All layout: 10 when an attribute does not encode, 0x216 when
// the data takes the capacity less 15 bytes or more.
WORD cm_BuildSetAttributesAll(const AsIOI* path, const void* values, size_t valuesSize, BYTE* buffer,
                              DWORD* inOutLength);
// The listed attributes with their values as an attribute list (at most 65,535 bytes; more gives 0x224 with
// the length the list needs). `encodedCount` receives the count the encoded list carries.
WORD cm_BuildSetAttributeList(const AsIOI* path, const WORD* list, const void* values, size_t valuesSize,
                              WORD* encodedCount, BYTE* buffer, DWORD* inOutLength);

// ---- Object builders ----
// Create (0x08) with the class-specific creation data taken from the block.
WORD cm_CreateObject(const AsIOI* path, const CmCreateParams* block, BYTE* buffer, DWORD* inOutLength);
// Delete (0x09), or class 114's write form, from the block.
WORD cm_DeleteObject(const AsIOI* path, const CmCreateParams* block, BYTE* buffer, DWORD* inOutLength);
