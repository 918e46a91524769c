/*
 * Wraps one counted read/write block behind accessors that answer with result codes. Getters hand
 * a small field accessor to Read and setters hand a presence-bit number to Write, so the null
 * checks sit in those two templates. A failed allocation in a constructor shows only as a null
 * block, which the accessors and CopyReadWriteData turn into TzE_NODATARECORD.
 */
#include "messaging/ReadWriteData.h"

#include <new>

#include "cip/CountedMemory.h"
#include "messaging/ResultCodes.h"

TzASAReadWriteData::TzASAReadWriteData()
    : block_(static_cast<CmRwData*>(as_Alloc(static_cast<DWORD>(sizeof(CmRwData))))) {}

TzASAReadWriteData::TzASAReadWriteData(const TzASAReadWriteData& other)
    : transferLimit_(other.transferLimit_), block_(cm_CopyRwData(other.block_)) {}

TzASAReadWriteData::~TzASAReadWriteData() { cm_FreeRwData(block_); }

bool TzASAReadWriteData::Has(WORD item) const {
  // Without an output the library's getter only tests the presence bit.
  return block_ != nullptr && cm_GetRwItem(block_, item, nullptr) != FALSE;
}

template <typename T, typename Field>
HRESULT TzASAReadWriteData::Read(T* out, Field field) const {
  // The output is tested before the block, and both failures leave *out untouched.
  if (out == nullptr) return TzE_BADVALUE;
  if (block_ == nullptr) return TzE_NODATARECORD;
  *out = field(*block_);
  return S_OK;
}

template <typename T>
HRESULT TzASAReadWriteData::Write(WORD item, const T& value) {
  if (block_ == nullptr) return TzE_NODATARECORD;
  // No size is passed, so T must match the width of the field that item selects. For
  // SetDataPointer, T is a pointer type and &value is the address of that pointer, not of the
  // data.
  return cm_SetRwItem(block_, item, &value) ? S_OK : E_INVALIDARG;
}

HRESULT TzASAReadWriteData::GetDataType(WORD* type) const {
  return Read(type, [](const CmRwData& b) { return b.header.dataType; });
}
HRESULT TzASAReadWriteData::GetMemoryAddress(DWORD* address) const {
  return Read(address, [](const CmRwData& b) { return b.header.objectOrAddress; });
}
HRESULT TzASAReadWriteData::GetLength(DWORD* length) const {
  return Read(length, [](const CmRwData& b) { return b.length; });
}
HRESULT TzASAReadWriteData::GetOffset(DWORD* offset) const {
  return Read(offset, [](const CmRwData& b) { return b.offset; });
}
HRESULT TzASAReadWriteData::GetDataPointer(const void** data) const {
  return Read(data, [](const CmRwData& b) { return b.dataPointer; });
}
HRESULT TzASAReadWriteData::GetElementSize(DWORD* bytes) const {
  return Read(bytes, [](const CmRwData& b) { return b.bytesPerElement; });
}

HRESULT TzASAReadWriteData::SetMemoryAddress(DWORD address) { return Write(0x0002, address); }
HRESULT TzASAReadWriteData::SetLength(DWORD length) { return Write(0x0040, length); }
HRESULT TzASAReadWriteData::SetOffset(DWORD offset) { return Write(0x0080, offset); }
HRESULT TzASAReadWriteData::SetDataPointer(const void* data) { return Write(0x0100, data); }

HRESULT CopyReadWriteData(TzASAReadWriteData** dst, const TzASAReadWriteData* src) {
  if (dst == nullptr || src == nullptr) return E_INVALIDARG;
  if (src->Block() == nullptr) return TzE_NODATARECORD;
  auto* copy = new (std::nothrow) TzASAReadWriteData(*src);
  if (copy == nullptr) return E_OUTOFMEMORY;
  // The copy constructor cannot return an error, so a null block is the only sign that the block
  // copy failed.
  if (copy->Block() == nullptr) {
    delete copy;
    return TzE_NODATARECORD;
  }
  // Deleting comes after the copy is complete, so passing *dst itself as src works too. *dst must
  // be null or a heap object that the caller owns.
  delete *dst;
  *dst = copy;
  return S_OK;
}
