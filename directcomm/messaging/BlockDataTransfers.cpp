// Offset reads and writes of object data carried as Block Commands, and the large ones cut into chunks no
// larger than the object's transfer limit. Counts and chunk sizes are 32-bit; a chunk is never empty.
#include <cstdio>
#include <memory>
#include <vector>

#include "attributes/StructureSizes.h"
#include "cip/ConfigBlock.h"
#include "cip/ObjectData.h"
#include "cip/Output.h"
#include "cip/RequestContext.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/ObjectId.h"
#include "messaging/ObjectTarget.h"
#include "messaging/PacketServer.h"
#include "messaging/ReadWriteData.h"
#include "messaging/ResultCodes.h"

namespace {

constexpr DWORD kDataBlockWorkBuffer = 66000;
constexpr WORD kDataDetailedLoggingBit = 0x40;
constexpr int kDataBlockStatusMap = 1;
constexpr BYTE kChunkReplyTableFull = 0xE1;
constexpr size_t kChunkReplyStatusAt = 2;

// Gate for both chunk loops: a transfer too large for one request whose class is not listed here
// ends with TzE_BADVALUE before anything has been sent.
bool IsChunkedOffsetClass(WORD classId) {
  return classId == kDataTableClass || classId == kFileClass || classId == 817 || classId == 818;
}

// The last class segment of the identifier.
WORD LastClassOfTarget(const TzASAInternalObjectID* objectId) { return ReadObjectTarget(objectId).classId; }

// Gives a handle up through its own Release() instead of delete, so a scratch handle is let go on
// every way out of the read loop.
struct ChunkHandleRelease {
  void operator()(TzMsgHandle* handle) const {
    if (handle != nullptr) handle->Release();
  }
};
using ChunkScratchHandle = std::unique_ptr<TzMsgHandle, ChunkHandleRelease>;

// Reports the outcome through result and returns an empty pointer unless it is S_OK, so callers
// must look at the result before they use the handle.
ChunkScratchHandle MakeChunkScratchHandle(HRESULT* result) {
  TzMsgHandle* handle = nullptr;
  *result = CreateMsgHandle(&handle);
  return ChunkScratchHandle(*result == S_OK ? handle : nullptr);
}

}  // namespace

bool TzMessageRouterServices::IsDetailedMode() const {
  return GetDiagnostics() != nullptr && config_ != nullptr && (as_GetVerbose(config_) & kDataDetailedLoggingBit) != 0;
}

// A limit already stored in rwData is taken as it stands. Otherwise it is worked out from the data
// type and element size, each passed as 0 when rwData lacks it, and stored, so that a later call
// with the same rwData finds it at once. S_OK guarantees a limit above zero, which the chunk loops
// need in order to advance.
HRESULT TzMessageRouterServices::ObjectTransferLimit(DWORD* limit, const TzASAInternalObjectID* objectId,
                                                     TzASAReadWriteData* rwData) {
  *limit = rwData->GetTransferLimit();
  if (*limit == 0) {
    WORD type = 0;
    DWORD elementSize = 0;
    if (rwData->HasDataType()) rwData->GetDataType(&type);
    if (rwData->HasTypeDescriptor()) rwData->GetElementSize(&elementSize);
    const HRESULT result = GetTransferLimit(limit, objectId, type, elementSize);
    if (result != S_OK) return result;
  }
  if (*limit == 0) {
    // Not even one element fits a transfer: nothing can be sent.
    as_OutputLine("ERROR: TzMessageRouterServices::ObjectTransferLimit() - the object takes no element in a transfer");
    return TzE_DATATOOLARGE;
  }
  rwData->SetTransferLimit(*limit);
  return S_OK;
}

// Shared entry check of the large transfers; on S_OK the caller compares length with limit to
// choose between one request and chunks. A missing length is refused, since the loops could not
// tell when they are done.
HRESULT TzMessageRouterServices::LargeDataLimit(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                                TzASAReadWriteData* rwData, DWORD* length, DWORD* limit) {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || objectId == nullptr || rwData == nullptr) return E_INVALIDARG;
  if (objectId->Path() == nullptr) return TzE_NOOBJECTPATH;
  if (rwData->Block() == nullptr) return TzE_NODATARECORD;
  if (!rwData->HasLength()) return TzE_DATATOOLARGE;
  rwData->GetLength(length);
  *limit = GetBlockCommandLimit();
  // The object's own limit is looked up only for lengths over the block command limit. It may turn
  // out to be the larger of the two, in which case the data still goes in a single request.
  if (*length > *limit) return ObjectTransferLimit(limit, objectId, rwData);
  return S_OK;
}

// Finds the element size, preferring the type descriptor over the plain data type. With neither
// the size stays 0 and is refused like any other size that is not 1, 2, 4 or 8. The caller's name
// only serves the error line.
HRESULT TzMessageRouterServices::DataTableElementBytes(const TzASAReadWriteData* rwData, const char* caller,
                                                       DWORD* elementBytes) {
  *elementBytes = 0;
  if (rwData->HasTypeDescriptor()) {
    rwData->GetElementSize(elementBytes);
  } else if (rwData->HasDataType()) {
    WORD type = 0;
    rwData->GetDataType(&type);
    *elementBytes = oa_BytesPerCipType(type);
  }
  if (*elementBytes != 1 && *elementBytes != 2 && *elementBytes != 4 && *elementBytes != 8) {
    as_OutputLineF("ERROR: TzMessageRouterServices::%s() - element size %u cannot be chunked", caller,
                   static_cast<unsigned>(*elementBytes));
    return E_INVALIDARG;
  }
  return S_OK;
}

// Common path of single reads and writes, which differ only in the builder passed in. It checks
// the arguments, prepares the handle, lets the builder fill a work buffer, copies the result into
// the handle's send buffer and sends it.
HRESULT TzMessageRouterServices::SendDataBlock(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                               TzASAReadWriteData* rwData, TzDataRequestBuilder build) {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || handle->Record() == nullptr || objectId == nullptr || rwData == nullptr)
    return E_INVALIDARG;
  if (objectId->Path() == nullptr) return TzE_NOOBJECTPATH;
  if (rwData->Block() == nullptr) return TzE_NODATARECORD;
  DWORD length = 0;
  if (rwData->HasLength()) rwData->GetLength(&length);
  // Data over the limit is refused here, never cut; cutting is left to WriteLargeData and
  // ReadLargeData. Without a length the value stays 0 and this test is passed.
  if (length > GetBlockCommandLimit()) {
    DWORD limit = 0;
    const HRESULT found = ObjectTransferLimit(&limit, objectId, rwData);
    if (found != S_OK) return found;
    if (length > limit) return TzE_DATATOOLARGE;
  }
  TzMsgRecord& r = *handle->Record();
  // An event still attached to the record is released before the handle is used again, and the
  // pointer is cleared so that the same event is not released twice.
  if (IsThreadOptimizationOn() && r.pAsync != nullptr) {
    ReleaseMessageEvent(r.pAsync);
    r.pAsync = nullptr;
  }
  HRESULT result = PrepareBlockCommand(handle, nullptr, nullptr);
  if (result != S_OK) return result;
  std::vector<BYTE>* send = nullptr;
  result = handle->GetBlockBuffers(&send, nullptr);
  if (result != S_OK) return result;

  std::vector<BYTE> work(kDataBlockWorkBuffer);
  WORD lastStatus = 0;
  BYTE* assembled = nullptr;
  // built goes in as the capacity of the work buffer and is read afterwards as the number of bytes
  // made.
  DWORD built = kDataBlockWorkBuffer, received = 0, assembledLength = 0, owned = 0;
  const CmRequestContext context{&lastStatus, work.data(), nullptr, &assembled,
                                 &built,      &received,   &assembledLength, &owned};
  result = MapRequestStatus(build(objectId->Path(), rwData->Block(), &context), kDataBlockStatusMap);
  if (result != S_OK) return result;
  // Keeps the copy below from reading past the end of work.
  if (built > kDataBlockWorkBuffer) return E_FAIL;
  send->assign(work.begin(), work.begin() + built);
  result = SendBlockCommand(handle, 0, nullptr, false);
  // The fragment is counted whether or not the send succeeded, but not when preparing or building
  // the request failed.
  r.NumOfFragments = static_cast<WORD>(r.NumOfFragments + 1);
  return result;
}

HRESULT TzMessageRouterServices::WriteData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                           TzASAReadWriteData* rwData) {
  return SendDataBlock(handle, objectId, rwData, cm_BuildOffsetWrite);
}

HRESULT TzMessageRouterServices::ReadData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                          TzASAReadWriteData* rwData) {
  const HRESULT result = SendDataBlock(handle, objectId, rwData, cm_BuildOffsetRead);
  // This runs even after a failed send, including one refused for a null argument, so both
  // pointers are tested again here.
  if (handle != nullptr && objectId != nullptr && LastClassOfTarget(objectId) == kFileClass) handle->RemoveDataCount(nullptr);
  return result;
}

// Cuts the data into chunks of limit elements and stops at the first failure; chunks sent before
// it are not taken back. With length 1000 and limit 400 the chunks are 400, 400 and 200, and
// outside kFileClass their offsets are the starting offset plus 0, 400 and 800.
HRESULT TzMessageRouterServices::WriteLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                                TzASAReadWriteData* rwData) {
  DWORD length = 0, limit = 0;
  const HRESULT checked = LargeDataLimit(handle, objectId, rwData, &length, &limit);
  if (checked != S_OK) return checked;
  if (length <= limit) return WriteData(handle, objectId, rwData);

  const WORD classId = LastClassOfTarget(objectId);
  if (!IsChunkedOffsetClass(classId)) return TzE_BADVALUE;
  // The data pointer moves by whole elements: a data table's element size must be known before anything goes.
  DWORD elementBytes = 1;
  if (classId == kDataTableClass) {
    const HRESULT sized = DataTableElementBytes(rwData, "WriteLargeData", &elementBytes);
    if (sized != S_OK) return sized;
  }
  // The loop changes length, offset and data pointer on copies, so the caller's objects keep their
  // values.
  TzASAInternalObjectID target(*objectId);
  TzASAReadWriteData chunk(*rwData);
  // The originals were checked by LargeDataLimit, so a null here means that the copying failed.
  if (target.Path() == nullptr || chunk.Block() == nullptr) return E_OUTOFMEMORY;
  DWORD offset = 0;
  if (chunk.HasOffset()) chunk.GetOffset(&offset);
  const void* data = nullptr;
  const bool hasData = chunk.HasDataPointer() && chunk.GetDataPointer(&data) == S_OK;
  DWORD size = limit;
  DWORD done = 0;
  HRESULT result = S_OK;
  for (;;) {
    chunk.SetLength(size);
    result = WriteData(handle, &target, &chunk);
    if (result != S_OK) {
      if (IsDetailedMode()) handle->Dump();
      break;
    }
    done += size;
    if (done >= length) break;
    if (hasData) {
      // Length counts elements while the pointer moves in bytes: 400 elements of 4 bytes move it
      // by 1600. The size is widened before the multiplication so that the product is not formed
      // in 32 bits.
      data = static_cast<const BYTE*>(data) + size_t{size} * elementBytes;
      chunk.SetDataPointer(data);
    }
    // For kFileClass each chunk is sent with the starting offset; for the other classes the offset
    // moves on by elements, not bytes.
    if (classId != kFileClass) {
      offset += size;
      chunk.SetOffset(offset);
    }
    // Shrinks the last chunk to what remains. Since done is below length here, the subtraction
    // cannot wrap and the size cannot become zero.
    if (length - done < size) size = length - done;
  }
  return result;
}

// Reads each chunk into a scratch handle and joins the replies in the caller's handle, the first
// by copying and later ones by appending. The cutting follows the same arithmetic as
// WriteLargeData.
HRESULT TzMessageRouterServices::ReadLargeData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                               TzASAReadWriteData* rwData) {
  DWORD length = 0, limit = 0;
  const HRESULT checked = LargeDataLimit(handle, objectId, rwData, &length, &limit);
  if (checked != S_OK) return checked;
  if (length <= limit) return ReadData(handle, objectId, rwData);

  const TzObjectTarget object = ReadObjectTarget(objectId);
  const WORD classId = object.classCount > 1 ? object.classId : object.firstClassId;
  if (!IsChunkedOffsetClass(classId)) return TzE_BADVALUE;
  TzASAInternalObjectID target(*objectId);
  TzASAReadWriteData chunk(*rwData);
  if (target.Path() == nullptr || chunk.Block() == nullptr) return E_OUTOFMEMORY;
  DWORD offset = 0;
  if (chunk.HasOffset()) chunk.GetOffset(&offset);
  HRESULT result = S_OK;
  ChunkScratchHandle scratch = MakeChunkScratchHandle(&result);
  if (result != S_OK) return result;
  DWORD size = limit;
  DWORD done = 0;
  bool first = true;
  for (;;) {
    chunk.SetLength(size);
    scratch->TakeStateFrom(handle);
    result = ReadData(scratch.get(), &target, &chunk);
    // Any failure other than a CIP error ends the read, and the caller's handle takes over the
    // scratch contents in place of a joined reply.
    if (result != S_OK && result != TzE_COMM_CIPERROR) {
      handle->TakeContentsFrom(scratch.get());
      break;
    }
    // A refused chunk's reply is joined too, and ends the read.
    const HRESULT joined = first ? handle->CopyBlockReply(scratch.get()) : handle->AppendBlockReply(scratch.get());
    first = false;
    if (result == TzE_COMM_CIPERROR) break;
    if (joined != S_OK) {
      result = joined;
      break;
    }
    done += size;
    const BYTE* reply = nullptr;
    DWORD replySize = 0;
    // The status byte is looked at in the joined reply, and only if at least three bytes are
    // there. A full table ends the loop with S_OK although fewer than length elements may have
    // been read.
    const bool tableFull = handle->GetBuffers(nullptr, nullptr, &reply, &replySize, false) == S_OK &&
                           replySize > kChunkReplyStatusAt && reply[kChunkReplyStatusAt] == kChunkReplyTableFull;
    if (done >= length || tableFull) break;
    if (classId != kFileClass) {
      offset += size;
      chunk.SetOffset(offset);
    }
    if (length - done < size) size = length - done;
    // Each chunk gets a new scratch handle, and the assignment releases the previous one. If
    // creation fails scratch is empty, which is why it is tested before the dump below.
    scratch = MakeChunkScratchHandle(&result);
    if (result != S_OK) break;
  }
  // Reached from every exit of the loop, so partial and failed reads are logged as well.
  LogAssembledReply(handle);
  if (IsDetailedMode()) {
    handle->Dump();
    if (scratch) scratch->Dump();
  }
  return result;
}
