// Read Multiple Data Points: the points are packed into Multiple Service Packets to the message router, the
// replies merged into one; a transfer whose merged reply would outgrow the 16-bit offsets is cut at the
// threshold and continued in a scratch handle, its parts joined in the 32-bit form.
//
// The reply callback works on the caller's points and outputs only through the result slot and while it holds
// the slot's lock and the caller still waits: a completion after the caller gave up changes nothing of the
// caller's. The caller's thread asks for each next part in a loop; without thread optimization the callback
// cuts the merged reply at the threshold itself.
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/ConfigBlock.h"
#include "cip/MultipleService.h"
#include "cip/Output.h"
#include "cip/ReplyHeader.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/MultiPointFormats.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ReadWriteData.h"
#include "messaging/RecordContext.h"
#include "messaging/ResultCodes.h"
#include "messaging/ResultSlot.h"

namespace {

constexpr BYTE kMultipleServiceRequest = 0x0A;
constexpr WORD kMessageRouterClass = 2;
constexpr DWORD kMessageRouterInstance = 1;
constexpr WORD kMorePartsStatus = 0x06;
constexpr DWORD kSignedMultipleServiceRoom = 24;
constexpr int kBuildStatusMap = 1;
constexpr int kMergeStatusMap = 3;

// The result slot of one transfer, with what the callback hands out.
struct MultiPointSlot : RequestSlot {
  WORD numberRead = 0;
  WORD lastOffset = 0;
  WORD tooLarge = 0;
  bool more = false;  // thread optimization: the device has more for the caller to ask for
};

struct MultiPointContext {
  TzMsgHandle* handle;
  DWORD count;
  std::shared_ptr<MultiPointSlot> slot;  // null for an asynchronous request
  DWORD threshold;
  bool detailed;
  // What the merged reply held before this reply: a 0x06 reply must add to it.
  WORD countBefore;
  DWORD sizeBefore;
};

bool MultiPointProgressed(const TzMsgRecord& r, WORD countBefore, DWORD sizeBefore) {
  WORD count = 0;
  if (GetMultiReplyCounts(r.ReplyBuf, r.ReplySize, &count, nullptr) != S_OK) return false;
  return count > countBefore || r.ReplySize > sizeBefore;
}

// The merged reply's last embedded reply is unfinished (status 0x06): the device has more of that point, even
// when every point has a reply.
bool MultiPointLastReplyUnfinished(const TzMsgRecord& r, WORD count, WORD lastOffset) {
  CipReplyHeader header;
  if (count == 0 || r.ReplyBuf == nullptr || !header.Read(r.ReplyBuf, r.ReplySize)) return false;
  BYTE status = 0;
  const size_t statusAt = header.DataOffset() + size_t{lastOffset} + CipReplyHeader::kGeneralStatusAt;
  return ByteReader(r.ReplyBuf, r.ReplySize).U8At(statusAt, status) && status == kMorePartsStatus;
}

void TraceNoProgress(const TzMsgRecord& r) {
  as_OutputLineF("ERROR: ReadMultipleDataPoints() - the device answered 0x06 without a new point (%u bytes merged)",
                 static_cast<unsigned>(r.ReplySize));
}

// The merged reply cut after its last complete point; TzE_FRAGMENTATION once it is, E_FAIL when it cannot be.
HRESULT CutAtThreshold(TzMsgRecord& r, bool detailed, WORD* numberRead, WORD* lastOffset) {
  if (CheckInsufficientPacketSpace(&r, numberRead, lastOffset) != S_OK) return E_FAIL;
  if (detailed) LogMultiPointReply(r);
  as_OutputLineF("Last Offset at 0x%04x (%u)", static_cast<unsigned>(*lastOffset), static_cast<unsigned>(*lastOffset));
  return TzE_FRAGMENTATION;
}

// The service items of the points: a copy of each attribute list, the rest pointing at the points' own data.
HRESULT MakeServiceItems(DataPointRequest* points, DWORD count, std::vector<CmServiceItem>* items,
                         std::vector<std::vector<WORD>>* lists) {
  items->clear();
  lists->clear();
  for (DWORD i = 0; i < count; ++i) {
    const DataPointRequest& point = points[i];
    if (point.kind != kCmServiceRead && point.kind != kCmServiceAttributeList && point.kind != kCmServiceOffsetRead)
      return TzE_BADVALUE;
    if (point.objectId == nullptr || point.objectId->Path() == nullptr || point.data == nullptr) return E_INVALIDARG;
    CmServiceItem item{point.objectId->Path(), nullptr, 0, 0, static_cast<WORD>(point.kind)};
    if (point.kind == kCmServiceAttributeList) {
      const auto* list = static_cast<const WORD*>(point.data);
      lists->emplace_back(list, list + 1 + size_t{list[0]});
      item.data = lists->back().data();
    } else {
      auto* rwData = static_cast<TzASAReadWriteData*>(point.data);
      if (rwData->Block() == nullptr) return TzE_NODATARECORD;
      item.data = rwData->Block();
    }
    items->push_back(item);
  }
  return S_OK;
}

// The reply callback: merges the reply, hands out what was read, and without thread optimization continues
// the transfer or cuts it at the threshold.
int RecvReadMultipleDataPoints(MessageEvent* waitObject, void* userData) {
  std::unique_ptr<MultiPointContext> context(static_cast<MultiPointContext*>(userData));
  if (!context) return 0;
  TzMsgHandle* handle = context->handle;
  std::unique_lock<std::mutex> guard;
  if (context->slot) guard = std::unique_lock<std::mutex>(context->slot->lock);
  TzMsgRecord* r = handle->Record();
  const bool callerGone =
      waitObject == nullptr || waitObject->abandoned != 0 || (context->slot && context->slot->abandoned);
  if (r == nullptr || callerGone || waitObject->status != 0 || !context->slot) {
    if (guard.owns_lock()) guard.unlock();
    ReleaseMsgHandle(handle);
    return 0;
  }
  MultiPointSlot& slot = *context->slot;
  if (r->msgKind == kMsgSignedMultipleService) {
    DWORD sequence = 0;
    BYTE hash[kHashSize] = {};
    if (handle->StripSignedTrailer(kMsgSignedMultipleService, &sequence, hash, true) && r->rawReplyBuf != nullptr)
      handle->SetExtraData(r->rawReplyBuf, r->rawReplySize);
  }
  WORD services = 0, mergeStatus = 0, tooLarge = 0;
  const CmRequestContext merge = ReadRecordContext(*r);
  HRESULT result = MapRequestStatus(cm_BuildReadMultipleDataPoints(&merge, &services, &mergeStatus, &tooLarge),
                                    kMergeStatusMap);
  slot.tooLarge = static_cast<WORD>(slot.tooLarge + tooLarge);
  WORD count = 0, lastOffset = 0;
  if (result == S_OK && GetMultiReplyCounts(r->ReplyBuf, r->ReplySize, &count, &lastOffset) != S_OK) {
    as_OutputLine(nullptr);
    as_OutputLine("RecvReadMultipleDataPoints() - the merged reply does not hold its table");
    result = E_FAIL;
  }
  if (result == S_OK) {
    // The record's status says whether the transfer goes on; a finished one starts no continuation.
    const bool more = count < context->count || mergeStatus == kMorePartsStatus ||
                      MultiPointLastReplyUnfinished(*r, count, lastOffset);
    r->status = more ? kMorePartsStatus : 0;
    if (r->status != kMorePartsStatus) {
      slot.numberRead = count;
      slot.lastOffset = lastOffset;
      if (count != services) {
        as_OutputLine(nullptr);
        as_OutputLine("RecvReadMultipleDataPoints() - wTotalPointsRead != dwNumberRead");
        as_OutputLineF("dwNumberRead     = %u", static_cast<unsigned>(services));
        as_OutputLineF("wTotalPointsRead = %u", static_cast<unsigned>(count));
        result = E_FAIL;
      }
      if (!handle->IsSigned()) LogMultiPointReply(*r);
    } else if (!MultiPointProgressed(*r, context->countBefore, context->sizeBefore)) {
      TraceNoProgress(*r);
      result = TzE_BADREPLY;
    } else if (!IsThreadOptimizationOn() && lastOffset > context->threshold) {
      result = CutAtThreshold(*r, context->detailed, &slot.numberRead, &slot.lastOffset);
    } else {
      // The caller's thread asks for the next part: a request sent from here and waited for on this notify
      // thread would hold up the completion of its own reply.
      slot.more = true;
    }
  }
  if (r->asyncFlag == 0) slot.result = result;
  guard.unlock();
  ReleaseMsgHandle(handle);
  return 0;
}

}  // namespace

HRESULT TzASAPacketServer::SendReadMultipleDataPoints(TzMsgHandle* handle, DataPointRequest* points, DWORD count,
                                                      WORD* numberRead, DWORD threshold, WORD* tooLargeCount) {
  if (handle != nullptr && handle->Record() != nullptr) {
    const HRESULT decided = DecideSigning(handle, kMultipleServiceRequest, kMessageRouterClass, kMessageRouterInstance);
    if (decided != S_OK) return decided;
  }
  WORD localRead = 0, localTooLarge = 0;
  if (numberRead == nullptr) numberRead = &localRead;
  if (tooLargeCount == nullptr) tooLargeCount = &localTooLarge;
  *numberRead = 0;
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || handle->Record() == nullptr || points == nullptr || count == 0 || count > 0xFFFF ||
      threshold > kMultiPointLargestThreshold)
    return E_INVALIDARG;
  TzMsgRecord& r = *handle->Record();
  const bool detailed = IsDetailedMode();
  for (;;) {
    HRESULT result = PrepareRequestBuffers(handle, true, false);
    if (result != S_OK) return result;
    if (IsThreadOptimizationOn() && r.pAsync != nullptr) {
      ReleaseMessageEvent(r.pAsync);
      r.pAsync = nullptr;
    }
    std::vector<CmServiceItem> items;
    std::vector<std::vector<WORD>> lists;
    try {
      result = MakeServiceItems(points, count, &items, &lists);
    } catch (const std::bad_alloc&) {
      result = E_OUTOFMEMORY;
    }
    if (result != S_OK) return result;
    if (handle->IsSigned()) {
      if ((SigningOptions() & kRecodeMultipleService) != 0)
        r.SendSize = r.SendSize > kSignedMultipleServiceRoom ? r.SendSize - kSignedMultipleServiceRoom : 0;
      else
        handle->Unsign();
    }
    const CmRequestContext build = ReadRecordContext(r);
    result = MapRequestStatus(cm_BuildMultipleServicePacket(items.data(), static_cast<WORD>(count), &build),
                              kBuildStatusMap);
    if (result != S_OK && result != TzE_DATASIZE) return result;

    WORD countBefore = 0;
    if (r.status == kMorePartsStatus) GetMultiReplyCounts(r.ReplyBuf, r.ReplySize, &countBefore, nullptr);
    const DWORD sizeBefore = r.status == kMorePartsStatus ? r.ReplySize : 0;
    const bool asynchronous = r.asyncFlag != 0;
    auto slot = asynchronous ? nullptr : std::make_shared<MultiPointSlot>();
    auto* context = new (std::nothrow)
        MultiPointContext{handle, count, slot, threshold, detailed, countBefore, sizeBefore};
    if (context == nullptr) return E_OUTOFMEMORY;
    AddMsgHandleUse(handle);
    bool registered = false;
    const HRESULT sent = SendAndWaitTracked(handle, true, true, RecvReadMultipleDataPoints, context,
                                            as_GetMessageTimeOut(config_), &registered);
    if (!registered) {
      ReleaseMsgHandle(handle);
      delete context;
      return sent;
    }
    if (sent == TzE_INTEGRITY || sent == TzE_MSGSTATE || sent == TzE_REQUESTSTATUS12) return sent;
    if (sent == TzS_REPLY_PENDING || asynchronous) return sent;
    bool more = false;
    {
      std::lock_guard<std::mutex> guard(slot->lock);
      if (slot->result == TzE_NOTDETERMINED) {
        // No reply yet: the callback keeps its share and gives it back when the request completes.
        slot->abandoned = true;
        return sent;
      }
      result = slot->result;
      more = slot->more;
      *numberRead = slot->numberRead;
      *tooLargeCount = static_cast<WORD>(*tooLargeCount + slot->tooLarge);
    }
    // The callback judged the merged reply; the header of a merged reply keeps the first part's status.
    if (!more) return result;

    // This thread asks for the next part, or cuts the transfer at the threshold.
    WORD answered = 0, lastOffset = 0;
    if (GetMultiReplyCounts(r.ReplyBuf, r.ReplySize, &answered, &lastOffset) != S_OK) return E_FAIL;
    *numberRead = answered;
    if (lastOffset < threshold || answered <= 1) continue;
    return CutAtThreshold(r, detailed, numberRead, &lastOffset);
  }
}

HRESULT TzASAPacketServer::ReadMultipleDataPoints(TzMsgHandle* handle, DataPointRequest* points, DWORD count,
                                                  DWORD threshold, WORD* tooLargeCount) {
  DWORD effective = multiPointThreshold_ != kMultiPointThresholdUnset ? multiPointThreshold_ : threshold;
  if (effective == kMultiPointThresholdUnset || effective > kMultiPointLargestThreshold)
    effective = kMultiPointLargestThreshold;
  if (handle != nullptr && handle->Record() != nullptr) ClearAssembledReply(*handle->Record());
  WORD read = 0;
  HRESULT result = SendReadMultipleDataPoints(handle, points, count, &read, effective, tooLargeCount);
  DWORD done = read;
  bool converted = false;
  TzMsgHandle* scratch = nullptr;
  while (result == TzE_FRAGMENTATION) {
    if (!converted) {
      result = Transfer16BitToNew32BitFormat(handle);
      if (result != S_OK) break;
      converted = true;
    }
    if (read == 0 || done >= count) {
      // A cut that kept no point, or one past the last point, would ask for the same again.
      as_OutputLineF("ERROR: ReadMultipleDataPoints() - no progress after %u of %u points",
                     static_cast<unsigned>(done), static_cast<unsigned>(count));
      result = TzE_BADREPLY;
      break;
    }
    if (scratch != nullptr) scratch->Release();
    scratch = nullptr;
    result = CreateMsgHandle(&scratch);
    if (result != S_OK) break;
    result = scratch->TakeStateFrom(handle);
    if (result != S_OK) break;
    read = 0;
    result = SendReadMultipleDataPoints(scratch, points + done, count - done, &read, effective, tooLargeCount);
    if (result == TzE_MSGSTATE || result == TzE_REQUESTSTATUS12) break;
    const HRESULT appended = Transfer16BitToPrevious32BitFormat(scratch, handle);
    if (appended != S_OK) {
      // A part that failed keeps its own failure; one that came back whole but cannot be joined fails here.
      if (result == S_OK || result == TzE_FRAGMENTATION) result = appended;
      break;
    }
    done += read;
  }
  if (scratch != nullptr) scratch->Release();
  return result;
}
