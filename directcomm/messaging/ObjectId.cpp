/*
 * Builds, copies, reads and encodes the request path that names a request's target. The getters go
 * through Take, which removes the segment it reads, and the setters go through Store, so both
 * change the chain, while Encode leaves it alone. The two create functions clear the output first
 * and fill it only once the identifier is complete, so a failure past the argument check leaves
 * null there.
 */
#include "messaging/ObjectId.h"

#include <new>

#include "messaging/ResultCodes.h"

TzASAInternalObjectID::TzASAInternalObjectID(const TzASAInternalObjectID& other)
    : path_(other.path_ != nullptr ? as_CopyIOI(other.path_) : nullptr) {}

TzASAInternalObjectID::~TzASAInternalObjectID() {
  if (path_ != nullptr) as_FreeIOI(path_);
}

HRESULT TzASAInternalObjectID::Encode(BYTE* buffer, DWORD bufferSize, WORD sizeForm, DWORD* inOutLength) const {
  if (inOutLength == nullptr) return TzE_BADVALUE;
  if (path_ == nullptr) return TzE_NOOBJECTPATH;
  const WORD flags = sizeForm & kIoiByteSize;
  const size_t needed = as_MeasureIOI(path_, flags);
  if (needed == 0) return TzE_NOOBJECTPATH;
  // This test comes before the one for a null buffer, so a measuring call that passes a length of
  // 0 gets TzE_COMM_BUFFERTOOSMALL together with the needed length.
  if (*inOutLength < needed) {
    *inOutLength = static_cast<DWORD>(needed);
    return TzE_COMM_BUFFERTOOSMALL;
  }
  if (buffer != nullptr) {
    // The caller's length and the buffer's own size both bound the copy.
    if (bufferSize < needed) {
      *inOutLength = static_cast<DWORD>(needed);
      return TzE_COMM_BUFFERTOOSMALL;
    }
    // An encoded size that differs from the measured one counts as a failure, and *inOutLength
    // then keeps the caller's value.
    if (as_EncodeIOI(buffer, bufferSize, path_, flags) != needed) return TzE_NOOBJECTPATH;
  }
  *inOutLength = static_cast<DWORD>(needed);
  return S_OK;
}

HRESULT TzASAInternalObjectID::Take(WORD kind, DWORD* value) {
  if (value == nullptr) return TzE_BADVALUE;
  if (path_ == nullptr) return TzE_NOOBJECTPATH;
  // Looking first lets a missing segment be told from one whose value is 0. The reading loops in
  // ReadObjectTarget end on this result.
  if (as_FindIOISegment(path_, kind) == nullptr) return TzE_NOTEMPLATE;
  *value = as_TakeIOIValue32(path_, kind);
  return S_OK;
}

HRESULT TzASAInternalObjectID::Store(WORD kind, DWORD value) {
  if (path_ == nullptr) return TzE_NOOBJECTPATH;
  return as_SetIOIValue32(path_, value, kind) != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT TzASAInternalObjectID::GetClass(WORD* classId) {
  DWORD value = 0;
  // The null test comes before Take, so a bad argument does not cost the chain a segment.
  const HRESULT result = classId != nullptr ? Take(kIoiClass, &value) : TzE_BADVALUE;
  if (result == S_OK) *classId = static_cast<WORD>(value);
  return result;
}

HRESULT TzASAInternalObjectID::GetInstance(DWORD* instance) {
  DWORD value = 0;
  const HRESULT result = instance != nullptr ? Take(kIoiInstance, &value) : TzE_BADVALUE;
  if (result == S_OK) *instance = static_cast<WORD>(value);
  return result;
}

HRESULT TzASAInternalObjectID::GetMember(DWORD* member) { return Take(kIoiMember, member); }

HRESULT TzASAInternalObjectID::GetAttribute(WORD* attribute) {
  DWORD value = 0;
  const HRESULT result = attribute != nullptr ? Take(kIoiAttribute, &value) : TzE_BADVALUE;
  if (result == S_OK) *attribute = static_cast<WORD>(value);
  return result;
}

HRESULT TzASAInternalObjectID::SetClass(WORD classId) { return Store(kIoiClass, classId); }

HRESULT TzASAInternalObjectID::SetInstance(DWORD instance) {
  if (instance > 0xFFFF) return TzE_BADVALUE;
  return Store(kIoiInstance, instance);
}

HRESULT TzASAInternalObjectID::SetAttribute(WORD attribute) { return Store(kIoiAttribute, attribute); }

HRESULT CreateObjectID(TzASAInternalObjectID** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  auto* id = new (std::nothrow) TzASAInternalObjectID();
  if (id == nullptr) return E_OUTOFMEMORY;
  id->path_ = as_NewIOI(nullptr);
  if (id->path_ == nullptr) {
    delete id;
    return TzE_NOOBJECTPATH;
  }
  *out = id;
  return S_OK;
}

HRESULT CreateObjectIDFromPath(TzASAInternalObjectID** out, const BYTE* bytes, size_t length, WORD sizeForm) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (bytes == nullptr || length < 2 || bytes[0] == 0) return TzE_BADVALUE;
  // The second byte tells the forms apart: a path starting 02 20 passes as form 1 and is refused
  // as form 0, and one starting 02 00 the other way round.
  if (sizeForm == 1 && bytes[1] == 0) return TzE_BADVALUE;
  if (sizeForm == 0 && bytes[1] != 0) return TzE_BADVALUE;
  TzASAInternalObjectID* id = nullptr;
  const HRESULT created = CreateObjectID(&id);
  if (FAILED(created)) return created;
  if (as_ParseIOI(id->Path(), bytes, length, sizeForm & kIoiByteSize) == 0) {
    delete id;
    return TzE_COMM_BADPATH;
  }
  *out = id;
  return S_OK;
}

HRESULT CopyObjectID(TzASAInternalObjectID** dst, const TzASAInternalObjectID* src) {
  if (dst == nullptr || src == nullptr) return E_INVALIDARG;
  if (src->Path() == nullptr) return TzE_NOOBJECTPATH;
  auto* copy = new (std::nothrow) TzASAInternalObjectID(*src);
  if (copy == nullptr) return E_OUTOFMEMORY;
  if (copy->Path() == nullptr) {
    delete copy;
    return TzE_NOOBJECTPATH;
  }
  // The old identifier goes only after the copy succeeded, so src may even be *dst itself. *dst
  // must be null or an identifier from new, because it is deleted here.
  delete *dst;
  *dst = copy;
  return S_OK;
}
