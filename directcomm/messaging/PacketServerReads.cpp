// Object data reads of the packet server: one read continued while the device answers it in parts (the
// caller asks for each next part in a loop), the change log's older read services tried in turn, and reads
// larger than one request cut into chunks of 16,384 elements joined in the caller's handle.
//
// The reply callback touches the caller's descriptor and the handle's reply only while it holds the result
// slot's lock and the caller still waits: a reply that comes after the caller gave up changes nothing of the
// caller's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/ObjectData.h"
#include "cip/Output.h"
#include "cip/PacketLayout.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"
#include "cip/RequestPath.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/ObjectId.h"
#include "messaging/ObjectTarget.h"
#include "messaging/PacketServer.h"
#include "messaging/ReadWriteData.h"
#include "messaging/RecordContext.h"
#include "messaging/ResultCodes.h"
#include "messaging/ResultSlot.h"

namespace {

// Reads object data by building a request, waiting for the callback's verdict and going round
// again while the device reports more. ReadObjectData passes reads of up to 0x4000 elements
// straight to SendReadRequest and runs longer ones chunk by chunk through scratch handles and
// JoinChunkReply. SendReadRequest and OnReadReply share a ReadSlot: the callback merges a part and
// stores its findings under the slot's lock, and the sender reads them under the same lock.
// Sequence 1 marks a read whose callback logs the finished reply; chunks count from 2 and leave
// that to ReadObjectData.
constexpr BYTE kObjectReadService = 0x4C;
constexpr BYTE kOlderChangeLogRead = 0x4B;
constexpr BYTE kReadPartialStatus = 0x06;
constexpr BYTE kReadNotSupportedStatus = 0x08;
constexpr DWORD kElementsPerRead = 0x4000;
constexpr DWORD kSignedReadRoom = 30;
constexpr int kReadStatusMap = 1;
constexpr WORD kReadTemplateClass = 108;
constexpr WORD kReadMemoryClass = 114;
constexpr WORD kReadChangeLogClass = 172;
constexpr WORD kReadSnapshotClass = 178;
constexpr WORD kReadLastNodeSelector = 7;
constexpr DWORD kReadBytesPerAddressedElement = 4;
// The change log's routing entry names the Get Attribute Single service.
constexpr BYTE kChangeLogRoutedService = 0x0E;

// The result slot of a read, with what the callback found of the reply.
struct ReadSlot : RequestSlot {
  bool more = false;  // the device has more of this read
  bool tableEnded = false;  // a data table's part of only its type prefix: the read is complete
};

// Belongs to SendReadRequest until the request is registered and to the callback afterwards. The
// shared pointer keeps the slot and its lock alive when the reply comes after the sender has
// returned.
struct ReadReplyContext {
  TzMsgHandle* handle;
  WORD classId;
  DWORD sequence;
  std::shared_ptr<ReadSlot> slot;  // null for an asynchronous read
};

// A data table's part that holds no more than its type prefix: the device has nothing more to give.
bool HoldsOnlyTypePrefix(const TzMsgHandle* handle, const TzMsgRecord& r) {
  WORD form = 0, code = 0;
  if (handle->GetReplyDataType(&form, &code) != S_OK) return false;
  BYTE status = 0;
  size_t offset = 0;
  if (!handle->ParseReplyHeader(&status, &offset, r.tmpBuf, r.tmpBufSize, 0)) return false;
  // The first value from GetReplyDataType serves as the prefix size in bytes. With a prefix of 2,
  // a part with 2 bytes after its header holds nothing to read, one with 6 bytes does.
  return r.tmpBufSize - offset <= form;
}

int OnReadReply(MessageEvent* waitObject, void* userData) {
  std::unique_ptr<ReadReplyContext> context(static_cast<ReadReplyContext*>(userData));
  if (!context) return 0;
  TzMsgHandle* handle = context->handle;
  std::unique_lock<std::mutex> guard;
  // The lock is taken before the abandoned flag is looked at. The sender sets that flag under the
  // same lock, so a reply is either taken in full or dropped in full.
  if (context->slot) guard = std::unique_lock<std::mutex>(context->slot->lock);
  TzMsgRecord* r = handle->Record();
  const bool callerGone = waitObject == nullptr || waitObject->abandoned != 0 ||
                          (context->slot && context->slot->abandoned);
  // Leaving here without writing the slot keeps its result at TzE_NOTDETERMINED, by which the
  // sender knows that no reply was taken.
  if (r == nullptr || callerGone || waitObject->status != 0) {
    if (guard.owns_lock()) guard.unlock();
    ReleaseMsgHandle(handle);
    return 0;
  }
  const DWORD kind = r->msgKind;
  // The trailer of a signed reply has to go before the merge, or its bytes would be joined to the
  // read data.
  if (kind == kMsgSignedEnvelope || kind == kMsgSignedEnvelopeBlock) {
    DWORD sequence = 0;
    BYTE hash[kHashSize] = {};
    handle->StripSignedTrailer(kind, &sequence, hash, true);
  }
  r->NumOfFragments = static_cast<WORD>(r->NumOfFragments + 1);
  const CmRequestContext merge = ReadRecordContext(*r);
  HRESULT result = MapRequestStatus(cm_MergeReplyFragment(&merge), kReadStatusMap);
  // Byte 2 of a CIP reply is the general status, behind the service and a reserved byte. A part
  // too short to have one counts as 0xFF, which cannot be mistaken for the partial status 0x06.
  const BYTE general = r->tmpBuf != nullptr && r->tmpBufSize > 2 ? r->tmpBuf[2] : 0xFF;
  bool more = false;
  bool tableEnded = false;
  if (result == S_OK) {
    // Class 178 counts as finished even with status 0x06, so the sender does not ask for another
    // part.
    if (general != kReadPartialStatus || context->classId == kReadSnapshotClass) {
      DWORD address = 0;
      if (context->classId == kReadMemoryClass && r->SendBuf != nullptr)
        cm_GetReplyTrailer(r->SendBuf, r->SendSize, &address);
      if (context->sequence == 1) LogReply(r, false, 0, address, false);
    } else if (context->classId == kDataTableClass && HoldsOnlyTypePrefix(handle, *r)) {
      tableEnded = true;
    } else {
      // The caller asks for the next part.
      more = true;
      LogSignedReply(r);
    }
  }
  if (context->slot && r->asyncFlag == 0) {
    context->slot->more = more;
    context->slot->tableEnded = tableEnded;
    context->slot->result = result;
  }
  if (guard.owns_lock()) guard.unlock();
  ReleaseMsgHandle(handle);
  return 0;
}

}  // namespace

void TraceMemoryAddress(const void* address, const char* text) {
  TzASADiagnostics* log = GetDiagnostics();
  if (log == nullptr || text == nullptr) return;
  // Both pieces are written under one hold of the log file lock, so another writer that takes it
  // cannot get between the address and its text.
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return;
  char line[64];
  std::snprintf(line, sizeof line, "0x%p ", address);
  log->WriteLine(line, true);
  log->WriteLine(text, false);
}

bool IsClass172Instance1(const TzASAInternalObjectID* objectId) {
  const TzObjectTarget target = ReadObjectTarget(objectId);
  return target.hasPath && target.classId == kReadChangeLogClass && target.instance == 1;
}

bool LogSignedReply(const TzMsgRecord* record) {
  if (record == nullptr || record->asyncFlag != 0) return false;
  const DWORD kind = record->msgKind;
  // Only these three signed kinds are shown; an asynchronous request was turned away before.
  if (kind != kMsgSignedMultipleService && kind != kMsgSignedEnvelope && kind != kMsgSignedEnvelopeBlock) return false;
  ShowRawSignedReply(record);
  return true;
}

HRESULT TzASAPacketServer::SendReadRequest(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                           TzASAReadWriteData* rwData, bool routeAllowed, DWORD sequence) {
  if (handle != nullptr && handle->Record() != nullptr && objectId != nullptr) {
    const HRESULT decided = DecideSigning(handle, kObjectReadService, objectId, rwData);
    if (decided != S_OK) return decided;
    if (routeAllowed && RoutesThroughBlockCommands(objectId, kObjectReadService, nullptr)) {
      TzBlockCommandArgs args;
      args.rwData = rwData;
      const HRESULT routed = DispatchBlockCommand(kBlockObjectRead, handle, objectId, &args);
      // A result of 1 means the dispatcher did not take the read, which then goes on as an
      // ordinary request. Any other value is the final answer, S_OK included.
      if (routed != 1) return routed;
    }
  }
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || handle->Record() == nullptr || objectId == nullptr || rwData == nullptr || sequence == 0)
    return E_INVALIDARG;
  if (objectId->Path() == nullptr) return TzE_NOOBJECTPATH;
  if (rwData->Block() == nullptr) return TzE_NODATARECORD;
  const WORD classId = ReadObjectTarget(objectId).classId;
  TzMsgRecord& r = *handle->Record();
  // Cleared once, before the loop, because the parts fetched by the later rounds add to the same
  // reply.
  ClearAssembledReply(r);
  BYTE serviceOverride = 0;
  for (;;) {
    DWORD length = 0;
    if (rwData->HasLength()) rwData->GetLength(&length);
    // A read of exactly 16,384 elements passes without this check. A longer one is accepted only
    // when the limits can be found and allow that many elements.
    if (length > kElementsPerRead) {
      DWORD elements = 0, bytes = 0;
      const HRESULT limits = as_GetObjectTransferLimits(&elements, &bytes, nullptr, objectId->Path(), rwData->Block());
      if (limits != S_OK || elements < length) return TzE_DATATOOLARGE;
    }
    HRESULT result = PrepareRequestBuffers(handle, true, false);
    if (result != S_OK) return result;
    if (IsThreadOptimizationOn() && r.pAsync != nullptr) {
      ReleaseMessageEvent(r.pAsync);
      r.pAsync = nullptr;
    }
    if (handle->IsSigned()) {
      // The envelope needs 30 bytes of the request, so a room of 500 leaves 470 to the builder.
      // PrepareRequestBuffers sets the full room again in the next round, so the 30 are not taken
      // off twice. Without the envelope option the request goes unsigned.
      if ((SigningOptions() & kSignInEnvelope) != 0)
        r.SendSize = r.SendSize > kSignedReadRoom ? r.SendSize - kSignedReadRoom : 0;
      else
        handle->Unsign();
    }
    const CmRequestContext build = ReadRecordContext(r);
    result = MapRequestStatus(cm_BuildRead(objectId->Path(), rwData->Block(), &build), kReadStatusMap);
    if (result == TzE_BADVALUE) result = TzE_DATATOOLARGE;
    if (result != S_OK) return result;
    // The service code is the first byte of a request, so it can be replaced after the build while
    // the path and the data behind it stay as built.
    if (serviceOverride != 0 && r.SendBuf != nullptr && r.SendSize != 0) r.SendBuf[0] = serviceOverride;
    // Read back from the buffer, since the retry below decides by the service that was really
    // sent.
    const BYTE sentService = r.SendBuf != nullptr && r.SendSize != 0 ? r.SendBuf[0] : 0;

    const bool asynchronous = r.asyncFlag != 0;
    auto slot = asynchronous ? nullptr : std::make_shared<ReadSlot>();
    auto* context = new (std::nothrow) ReadReplyContext{handle, classId, sequence, slot};
    if (context == nullptr) return E_OUTOFMEMORY;
    // The pending request holds its own use of the handle, given back by the callback. If the
    // request was not registered no callback will come, so the use and the context are given back
    // here instead.
    AddMsgHandleUse(handle);
    bool registered = false;
    const HRESULT sent =
        SendAndWaitTracked(handle, true, true, OnReadReply, context, as_GetMessageTimeOut(config_), &registered);
    if (!registered) {
      ReleaseMsgHandle(handle);
      delete context;
      return sent;
    }
    if (sent == TzS_REPLY_PENDING || asynchronous) return sent;
    bool more = false;
    bool tableEnded = false;
    {
      // The findings are copied out under the lock, and a missing result is marked abandoned in
      // the same step, so the callback cannot slip in between the test and the mark.
      std::lock_guard<std::mutex> guard(slot->lock);
      if (slot->result == TzE_NOTDETERMINED) {
        // No reply yet: the callback keeps its share and gives it back when the request completes.
        slot->abandoned = true;
        return sent;
      }
      result = slot->result;
      more = slot->more;
      tableEnded = slot->tableEnded;
    }
    if (result != S_OK) return result;
    // The device said "more" of a data table that has nothing after its type prefix: the read is complete.
    if (tableEnded) return S_OK;

    BYTE general = 0;
    // A read that began with kReadFragmentedService is tried next with 0x4B and then with 0x4C. A
    // refusal of 0x4C matches neither test, so there are at most two retries.
    if (classId == kReadChangeLogClass && handle->GetGeneralStatus(&general) == S_OK &&
        general == kReadNotSupportedStatus &&
        (sentService == kReadFragmentedService || sentService == kOlderChangeLogRead)) {
      // An older change log: the same read with the service before it.
      serviceOverride = sentService == kReadFragmentedService ? kOlderChangeLogRead : kObjectReadService;
      handle->Reset();
      continue;
    }
    if (!more) return sent;
    // A part that says "more" must bring data, or the same request would be asked again for ever.
    BYTE partStatus = 0;
    size_t partData = 0;
    // A data offset at or past the end of the part means that it holds a header and nothing else.
    if (!handle->ParseReplyHeader(&partStatus, &partData, r.tmpBuf, r.tmpBufSize, 0) || partData >= r.tmpBufSize) {
      as_OutputLineF("ERROR: TzASAPacketServer::SendReadRequest() - more data announced but none delivered "
                     "(class %u, %u bytes)",
                     static_cast<unsigned>(classId), static_cast<unsigned>(r.ReplySize));
      return TzE_BADREPLY;
    }
  }
}

// The scratch handle's reply taken over by the caller's handle, or its read data appended.
static HRESULT JoinChunkReply(TzMsgHandle* handle, TzMsgHandle* scratch, bool first) {
  TzMsgRecord& own = *handle->Record();
  TzMsgRecord& part = *scratch->Record();
  if (first) {
    if (part.ReplyBuf != nullptr && part.ReplySize != 0) handle->StoreReply(part.ReplyBuf, part.ReplySize, false);
    own.NumOfFragments = part.NumOfFragments;
    return S_OK;
  }
  DWORD size = 0;
  // Asked first without a buffer to learn the size, so TzE_BUFFER_TOO_SMALL is an expected answer
  // here.
  HRESULT result = scratch->GetReadData(nullptr, &size, nullptr, nullptr);
  if (result != S_OK && result != TzE_BUFFER_TOO_SMALL) return result;
  // The bytes joined so far are copied out first and the new data is read in behind them, so
  // StoreReply gets one continuous block.
  std::vector<BYTE> joined(own.ReplyBuf, own.ReplyBuf + own.ReplySize);
  const size_t at = joined.size();
  joined.resize(at + size);
  if (size != 0) {
    result = scratch->GetReadData(joined.data() + at, &size, nullptr, nullptr);
    if (result != S_OK) return result;
  }
  if (!joined.empty()) handle->StoreReply(joined.data(), joined.size(), false);
  // The caller's handle ends up with the request of the latest chunk. The buffer changes owner,
  // and the scratch handle's pointer is cleared so that the block is not freed twice.
  std::free(own.SendBuf);
  own.SendBuf = part.SendBuf;
  own.SendSize = part.SendSize;
  part.SendBuf = nullptr;
  part.SendSize = 0;
  own.NumOfFragments = static_cast<WORD>(own.NumOfFragments + part.NumOfFragments);
  return S_OK;
}

HRESULT TzASAPacketServer::ReadObjectData(TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                                          TzASAReadWriteData* rwData, bool routeAllowed) {
  if (handle != nullptr && handle->Record() != nullptr && objectId != nullptr) {
    const HRESULT decided = DecideSigning(handle, kObjectReadService, objectId, rwData);
    if (decided != S_OK) return decided;
    // Instance 1 of class 172 has a second way to be routed, by service 0x0E, and this one does
    // not depend on routeAllowed.
    const bool routed = (routeAllowed && RoutesThroughBlockCommands(objectId, kObjectReadService, nullptr)) ||
                        (IsClass172Instance1(objectId) &&
                         RoutesThroughBlockCommands(objectId, kChangeLogRoutedService, nullptr));
    if (routed) {
      TzBlockCommandArgs args;
      args.rwData = rwData;
      const HRESULT result = DispatchBlockCommand(kBlockObjectReadLarge, handle, objectId, &args);
      if (result != 1) return result;
    }
  }
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || handle->Record() == nullptr || objectId == nullptr || rwData == nullptr)
    return E_INVALIDARG;
  if (objectId->Path() == nullptr) return TzE_NOOBJECTPATH;
  if (rwData->Block() == nullptr) return TzE_NODATARECORD;
  const WORD classId = ReadObjectTarget(objectId).classId;
  // These two classes go out as one read whatever their length, and before the check that demands
  // a length.
  if (classId == kReadChangeLogClass || classId == kReadSnapshotClass)
    return SendReadRequest(handle, objectId, rwData, routeAllowed, 1);
  if (!rwData->HasLength()) return TzE_DATATOOLARGE;
  DWORD length = 0;
  rwData->GetLength(&length);
  const bool hasAddress = rwData->HasMemoryAddress();
  DWORD address = 0;
  if (hasAddress) rwData->GetMemoryAddress(&address);
  const bool detailed = IsDetailedMode();
  if (length <= kElementsPerRead) {
    if (detailed && hasAddress) TraceMemoryAddress(reinterpret_cast<const void*>(uintptr_t{address}), "- MemoryAddress");
    return SendReadRequest(handle, objectId, rwData, routeAllowed, 1);
  }

  HRESULT result = PrepareRequestBuffers(handle, false, false);
  if (result != S_OK) return result;
  // The loop changes the path, length, address and offset, so it works on copies and leaves the
  // caller's objects as they were given.
  TzASAInternalObjectID target(*objectId);
  TzASAReadWriteData chunk(*rwData);
  if (target.Path() == nullptr || chunk.Block() == nullptr) return E_OUTOFMEMORY;
  DWORD offset = 0;
  if (chunk.HasOffset()) chunk.GetOffset(&offset);
  DWORD size = kElementsPerRead;
  DWORD done = 0;
  DWORD sequence = 2;
  TzMsgHandle* scratch = nullptr;
  for (;;) {
    result = CreateMsgHandle(&scratch);
    if (result != S_OK) break;
    scratch->TakeStateFrom(handle);
    chunk.SetLength(size);
    // Routing was already settled above for the whole read, so the chunks go out with it switched
    // off.
    result = SendReadRequest(scratch, &target, &chunk, false, sequence++);
    if (result != S_OK) {
      if (result != TzE_COMM_CIPERROR) handle->TakeContentsFrom(scratch);
      break;
    }
    result = JoinChunkReply(handle, scratch, done == 0);
    if (result != S_OK) break;
    done += size;
    if (done >= length) break;
    if (hasAddress) {
      // The address moves on by 4 bytes for each element, which is 65,536 bytes after a full
      // chunk.
      address += size * kReadBytesPerAddressedElement;
      chunk.SetMemoryAddress(address);
    }
    if (classId == kDataTableClass) {
      // A data table read moves on through its path: the member is set to the number of elements
      // already read, so the second chunk starts at 16,384.
      if (as_SetIOIMember(target.Path(), done, kReadLastNodeSelector) == nullptr) {
        result = E_FAIL;
        break;
      }
    } else if (classId == kReadTemplateClass || (classId == kReadMemoryClass && !hasAddress)) {
      chunk.SetOffset(offset + done);
    }
    // A length of 40,000 is read as 16,384, 16,384 and 7,232 elements; after the second chunk
    // 7,232 remain and the size shrinks to that.
    if (length - done < size) size = length - done;
    scratch->Release();
    // Cleared so that a failed CreateMsgHandle in the next round does not lead to a second release
    // below. A scratch handle still held when the loop ends is dumped and released there.
    scratch = nullptr;
  }
  // One entry for the joined reply, written after a failure as well.
  LogReply(handle->Record(), false, 0, 0, false);
  if (detailed) {
    handle->Dump();
    if (scratch != nullptr) scratch->Dump();
  }
  if (scratch != nullptr) scratch->Release();
  return result;
}
