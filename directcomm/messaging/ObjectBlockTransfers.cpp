// Object reads and writes carried as Block Commands, and the large ones cut into chunks: a chunked read
// assembles its reply in the caller's handle, a chunked write leaves the last chunk's reply there. Counts and
// chunk sizes are 32-bit; a chunk is never empty.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "cip/ObjectData.h"
#include "cip/Output.h"
#include "cip/RequestPath.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ObjectId.h"
#include "messaging/ObjectTarget.h"
#include "messaging/PacketServer.h"
#include "messaging/ReadWriteData.h"
#include "messaging/ResultCodes.h"

namespace {

constexpr WORD kObjectTemplateClass = 108;
constexpr WORD kObjectMemoryClass = 114;
constexpr WORD kObjectCommandClass = 142;
constexpr WORD kObjectChangeLogClass = 172;
constexpr WORD kObjectSnapshotClass = 178;
constexpr WORD kLastNodeSelector = 7;
constexpr DWORD kBytesPerAddressedElement = 4;

// Gives back a use instead of deleting, because the callbacks of a request still in flight may
// hold their own use of the handle.
struct ObjectHandleRelease {
  void operator()(TzMsgHandle* handle) const {
    if (handle != nullptr) handle->Release();
  }
};
using ObjectScratchHandle = std::unique_ptr<TzMsgHandle, ObjectHandleRelease>;

// The memory address as the address trace shows it.
const void* AsTracedAddress(DWORD address) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(address)); }

// Both large transfers call this before they send or change anything. The null tests must stay
// ahead of the Path() and Block() tests, which dereference the same pointers.
HRESULT CheckObjectDataArgs(const TzMessageRouterServices& server, const TzMsgHandle* handle,
                            const TzASAInternalObjectID* objectId, const TzASAReadWriteData* rwData) {
  if (!server.IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || objectId == nullptr || rwData == nullptr) return E_INVALIDARG;
  if (objectId->Path() == nullptr) return TzE_NOOBJECTPATH;
  if (rwData->Block() == nullptr) return TzE_NODATARECORD;
  return S_OK;
}

// Where the next chunk starts: a data table by its member (the element index), a user template by its offset.
HRESULT AdvanceObjectTarget(WORD classId, TzASAInternalObjectID* target, TzASAReadWriteData* chunk, DWORD done) {
  // done is the running total, not the last chunk's size: after two chunks of 100 the member
  // becomes 200.
  if (classId == kDataTableClass) {
    return as_SetIOIMember(target->Path(), done, kLastNodeSelector) != nullptr ? S_OK : E_FAIL;
  }
  if (classId == kObjectTemplateClass) return chunk->SetOffset(done);
  return S_OK;
}

}  // namespace

HRESULT TzMessageRouterServices::BlockReadData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                               TzASAReadWriteData* rwData) {
  return SendDataBlock(handle, objectId, rwData, cm_BuildRead);
}

HRESULT TzMessageRouterServices::BlockWriteData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                                TzASAReadWriteData* rwData) {
  return SendDataBlock(handle, objectId, rwData, cm_BuildWrite);
}

HRESULT TzMessageRouterServices::BlockReadLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                                    TzASAReadWriteData* rwData) {
  HRESULT result = CheckObjectDataArgs(*this, handle, objectId, rwData);
  if (result != S_OK) return result;
  const WORD classId = ReadObjectTarget(objectId).classId;
  const bool hasAddress = rwData->HasMemoryAddress();
  // 1 is neither S_OK nor a failure code, so a caller that tests only FAILED would miss that
  // nothing was read.
  if (classId == kObjectMemoryClass && !hasAddress) return 1;
  DWORD length = 0;
  // These two classes need no length. Theirs stays 0, which is never above the limit, so they go
  // out as one read.
  if (classId != kObjectChangeLogClass && classId != kObjectSnapshotClass) {
    if (!rwData->HasLength()) return TzE_DATATOOLARGE;
    rwData->GetLength(&length);
  }
  DWORD limit = GetBlockCommandLimit();
  // The block command limit only decides whether a closer look is needed. Beyond it, a transfer
  // limit already set in rwData wins, and GetMaxElements is asked only when that is 0.
  if (length > limit) {
    limit = rwData->GetTransferLimit();
    if (limit == 0) {
      WORD type = 0;
      DWORD elementSize = 0;
      if (rwData->HasDataType()) rwData->GetDataType(&type);
      if (rwData->HasTypeDescriptor()) rwData->GetElementSize(&elementSize);
      result = GetMaxElements(&limit, classId, type, elementSize);
      if (result != S_OK) return result;
      if (limit == 0) return TzE_DATATOOLARGE;
    }
    rwData->SetTransferLimit(limit);
  }
  const bool detailed = IsDetailedMode();
  DWORD address = 0;
  if (hasAddress) rwData->GetMemoryAddress(&address);
  // Tested against the final limit, which may be larger than the block command limit: with 100
  // there, a transfer limit of 300 and a length of 250, one command is enough.
  if (length <= limit) {
    if (detailed && hasAddress) TraceMemoryAddress(AsTracedAddress(address), "- MemoryAddress");
    return BlockReadData(handle, objectId, rwData);
  }

  // The loop advances these copies, so the caller's objectId and rwData keep their original
  // position. A copy constructor returns no result, hence the null tests that follow.
  TzASAInternalObjectID target(*objectId);
  TzASAReadWriteData chunk(*rwData);
  if (target.Path() == nullptr || chunk.Block() == nullptr) return E_OUTOFMEMORY;
  TzMsgHandle* created = nullptr;
  result = CreateMsgHandle(&created);
  if (result != S_OK) return result;
  ObjectScratchHandle scratch(created);
  DWORD size = limit;
  DWORD done = 0;
  bool first = true;
  for (;;) {
    scratch->TakeStateFrom(handle);
    if (detailed && hasAddress) TraceMemoryAddress(AsTracedAddress(address), "- MemoryAddress");
    chunk.SetLength(size);
    result = BlockReadData(scratch.get(), &target, &chunk);
    if (result < 0) {
      // Also after a refused chunk the handle carries that chunk's reply, where its status is read.
      handle->TakeContentsFrom(scratch.get());
      break;
    }
    // A positive result also stops the read, but nothing of this chunk is put into the caller's
    // handle.
    if (result > 0) break;
    result = first ? handle->CopyBlockReply(scratch.get()) : handle->AppendBlockReply(scratch.get());
    first = false;
    if (result != S_OK) break;
    done += size;
    if (done >= length) break;
    if (hasAddress) {
      address += size * kBytesPerAddressedElement;
      result = chunk.SetMemoryAddress(address);
      if (result != S_OK) break;
    }
    result = AdvanceObjectTarget(classId, &target, &chunk, done);
    if (result != S_OK) break;
    // Only the last chunk shrinks: a length of 250 with a limit of 100 gives chunks of 100, 100
    // and 50.
    if (length - done < size) size = length - done;
    created = nullptr;
    result = CreateMsgHandle(&created);
    // Leaving before the reset keeps the previous chunk's handle in scratch, so the dump after the
    // loop still has a handle to use.
    if (result != S_OK) break;
    scratch.reset(created);
  }
  if (result == S_OK) {
    // Reached only when every chunk arrived. The result of GetBuffers replaces S_OK, so a failure
    // here is what the caller gets.
    result = handle->GetBuffers(nullptr, nullptr, nullptr, nullptr, false);
    if (result >= 0) LogAssembledReply(handle);
  }
  if (detailed) {
    handle->Dump();
    scratch->Dump();
  }
  return result;
}

HRESULT TzMessageRouterServices::BlockWriteLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                                     TzASAReadWriteData* rwData) {
  HRESULT result = CheckObjectDataArgs(*this, handle, objectId, rwData);
  if (result != S_OK) return result;
  // A write needs a length for every class, unlike the read.
  if (!rwData->HasLength()) return TzE_DATATOOLARGE;
  const WORD classId = ReadObjectTarget(objectId).classId;
  const bool hasAddress = rwData->HasMemoryAddress();
  const void* data = nullptr;
  // Without a usable pointer the transfer still runs, but no data address is traced or advanced.
  const bool hasData = rwData->HasDataPointer() && rwData->GetDataPointer(&data) == S_OK;
  DWORD length = 0;
  rwData->GetLength(&length);
  if (classId == kObjectMemoryClass && !hasAddress) return 1;
  DWORD limit = GetBlockCommandLimit();
  if (length > limit) {
    result = ObjectTransferLimit(&limit, objectId, rwData);
    if (result != S_OK) return result;
  }
  const bool detailed = IsDetailedMode();
  DWORD address = 0;
  if (hasAddress) rwData->GetMemoryAddress(&address);
  if (length <= limit) {
    if (detailed && hasData) TraceMemoryAddress(data, "- pDataAddress");
    if (detailed && hasAddress) TraceMemoryAddress(AsTracedAddress(address), "- MemoryAddress");
    return BlockWriteData(handle, objectId, rwData);
  }

  // The bytes an element takes in the caller's data: known before the first chunk, so that a size the data
  // cannot be cut by writes nothing.
  DWORD elementBytes = 1;
  // For these classes the length counts elements of 4 bytes; a data table asks for its element
  // size, and for the rest one unit of length is one byte.
  if (classId == kObjectMemoryClass || classId == kObjectCommandClass) {
    elementBytes = kBytesPerAddressedElement;
  } else if (classId == kDataTableClass) {
    result = DataTableElementBytes(rwData, "BlockWriteLargeData", &elementBytes);
    if (result != S_OK) return result;
  }
  TzASAInternalObjectID target(*objectId);
  TzASAReadWriteData chunk(*rwData);
  if (target.Path() == nullptr || chunk.Block() == nullptr) return E_OUTOFMEMORY;
  DWORD size = limit;
  DWORD done = 0;
  for (;;) {
    if (detailed) {
      handle->Dump();
      if (hasData) TraceMemoryAddress(data, "- pDataAddress");
      if (hasAddress) TraceMemoryAddress(AsTracedAddress(address), "- MemoryAddress");
    }
    chunk.SetLength(size);
    // Chunks go out on the caller's own handle. A failure stops the loop but does not undo the
    // chunks already written.
    result = BlockWriteData(handle, &target, &chunk);
    if (result != S_OK) break;
    done += size;
    if (done >= length) break;
    // Uses the size of the chunk just sent, so it must come before size shrinks below: 100
    // elements of 4 bytes move both the data pointer and the address by 400.
    const size_t bytes = size_t{size} * elementBytes;
    if (hasData) {
      data = static_cast<const BYTE*>(data) + bytes;
      result = chunk.SetDataPointer(data);
      if (result != S_OK) break;
    }
    if (hasAddress) {
      address += static_cast<DWORD>(bytes);
      result = chunk.SetMemoryAddress(address);
      if (result != S_OK) break;
    }
    result = AdvanceObjectTarget(classId, &target, &chunk, done);
    if (result != S_OK) break;
    if (length - done < size) size = length - done;
  }
  if (detailed) handle->Dump();
  return result;
}
