// The data of an object read or write (data type, element count, offset, memory address, data pointer, bytes
// per element) as a counted copy of the request library's read/write data block, with the largest number of
// elements the target takes in one transfer (0 until it was looked up).
#pragma once
#include "cip/RequestParams.h"
#include "kpl/base/types.h"

class TzASAReadWriteData {
 public:
  // An empty block; without counted memory the descriptor has no block.
  TzASAReadWriteData();
  // Deep copy of the block and the transfer limit; a failed block copy leaves the copy without a block.
  TzASAReadWriteData(const TzASAReadWriteData& other);
  TzASAReadWriteData& operator=(const TzASAReadWriteData&) = delete;
  virtual ~TzASAReadWriteData();

  // The block, for the request library (the transfer-limit query and the builders); null when there is none.
  const CmRwData* Block() const { return block_; }
  CmRwData* Block() { return block_; }

  bool HasDataType() const { return Has(0x0001); }
  bool HasMemoryAddress() const { return Has(0x0002); }
  bool HasLength() const { return Has(0x0040); }
  bool HasOffset() const { return Has(0x0080); }
  bool HasDataPointer() const { return Has(0x0100); }
  bool HasTypeDescriptor() const { return Has(0x0800); }

  // The stored values, whether their presence bits are set or not.
  HRESULT GetDataType(WORD* type) const;
  HRESULT GetMemoryAddress(DWORD* address) const;
  HRESULT GetLength(DWORD* length) const;
  HRESULT GetOffset(DWORD* offset) const;
  HRESULT GetDataPointer(const void** data) const;
  HRESULT GetElementSize(DWORD* bytes) const;
  DWORD GetTransferLimit() const { return transferLimit_; }

  // Each stores the value and sets its presence bit.
  HRESULT SetMemoryAddress(DWORD address);
  HRESULT SetLength(DWORD length);
  HRESULT SetOffset(DWORD offset);
  HRESULT SetDataPointer(const void* data);
  void SetTransferLimit(DWORD limit) { transferLimit_ = limit; }

 private:
  bool Has(WORD item) const;  // the presence bit, in either presence word
  template <typename T, typename Field>
  HRESULT Read(T* out, Field field) const;
  template <typename T>
  HRESULT Write(WORD item, const T& value);

  DWORD transferLimit_ = 0;
  CmRwData* block_ = nullptr;
};

// Replaces *dst with a deep copy of src; a failed copy leaves *dst as it was.
HRESULT CopyReadWriteData(TzASAReadWriteData** dst, const TzASAReadWriteData* src);
