// The attribute read services of a packet server: Get Attribute Single, Get Attributes All and Get Attribute
// List, each falling back on the others where a device refuses or cannot fit an answer. Whatever road is
// taken, the caller finds one reply in the handle's ReplyBuf.
//
// The fallbacks send further requests. They run on the caller's thread after its request came back, never in
// a reply callback: a notify thread then never waits on a reply of its own, whether or not the layer's thread
// optimization is on.
#include <algorithm>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestBuilders.h"
#include "cip/RequestContext.h"
#include "messaging/AttributeReplies.h"
#include "messaging/MsgHandle.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"

namespace {

using AttributeBytes = std::vector<BYTE>;

constexpr BYTE kAttributeSingleService = 0x0E;
constexpr BYTE kAttributesAllService = 0x01;
constexpr BYTE kAttributeListService = 0x03;
constexpr BYTE kAttributeServiceRefused = 0x08;
constexpr BYTE kAttributePartialReply = 0x06;
constexpr BYTE kAttributeReplyTooLarge = 0x11;
constexpr BYTE kAttributeListFailed = 0x0A;
constexpr DWORD kAttributeKindAll = 1;
constexpr DWORD kAttributeKindList = 2;
constexpr DWORD kAttributeKindSingle = 3;
constexpr HRESULT kAttributeSendOrdinary = 1;
constexpr DWORD kAttributeEnvelopeRoom = 30;
constexpr int kAttributeStatusMode = 2;

BYTE AttributeReplyStatus(const AttributeBytes& reply) { return reply.size() > 2 ? reply[2] : 0; }

HRESULT ResultOfJoinedReply(const AttributeBytes& reply) {
  return AttributeReplyStatus(reply) == 0 ? S_OK : TzE_COMM_CIPERROR;
}

// The checks, the signing decision and the Block Command routing every service starts with. `*routed` tells
// that the dispatcher answered the request (its result is returned).
HRESULT BeginAttributeRequest(TzASAPacketServer& server, TzMsgHandle* handle, TzASAInternalObjectID* objectId,
                              BYTE service, DWORD kind, WORD* list, bool routeAllowed, bool* routed) {
  *routed = false;
  if (!server.IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (handle == nullptr || handle->Record() == nullptr || objectId == nullptr) return E_INVALIDARG;
  if (objectId->Path() == nullptr) return TzE_NOOBJECTPATH;
  const HRESULT signing = server.DecideSigning(handle, service, objectId, nullptr);
  if (signing != S_OK) return signing;
  if (routeAllowed && server.RoutesThroughBlockCommands(objectId, service, list)) {
    const HRESULT dispatched = server.DispatchBlockCommand(kind, handle, objectId, list);
    if (dispatched != kAttributeSendOrdinary) {
      *routed = true;
      return dispatched;
    }
  }
  return S_OK;
}

// Sizes the handle's buffers and answers the room a list request may take: a signed list request travels in
// an envelope when the server signs that way, else unsigned.
HRESULT PrepareListRoom(TzASAPacketServer& server, TzMsgHandle* handle, DWORD* room) {
  const HRESULT prepared = server.PrepareRequestBuffers(handle, false, false);
  if (prepared != S_OK) return prepared;
  *room = handle->Record()->SendSize;
  if (handle->IsSigned()) {
    if ((server.SigningOptions() & kSignInEnvelope) != 0)
      *room = *room > kAttributeEnvelopeRoom ? *room - kAttributeEnvelopeRoom : 0;
    else
      handle->Unsign();
  }
  return S_OK;
}

// Sends the request built into the handle and copies what came back.
HRESULT SendBuiltRequest(TzASAPacketServer& server, TzMsgHandle* handle, DWORD built, AttributeBytes* reply) {
  handle->Record()->SendSize = built;
  const HRESULT result = server.SendWithResultSlot(handle, as_GetMessageTimeOut(server.Config()));
  reply->clear();
  if (result == S_OK || result == TzE_COMM_CIPERROR) {
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    if (handle->GetBuffers(nullptr, nullptr, &bytes, &size, false) == S_OK && bytes != nullptr)
      reply->assign(bytes, bytes + size);
  }
  return result;
}

HRESULT BuildListRequest(TzMsgHandle* handle, const TzASAInternalObjectID* objectId, const WORD* list, DWORD room,
                         DWORD* built) {
  // The builder may rewrite a list it continues: it gets a copy, and no earlier reply to continue.
  std::vector<WORD> copy(list, list + list[0] + 1);
  WORD lastStatus = 0;
  BYTE* assembled = nullptr;
  DWORD assembledLength = 0, assembledOwned = 0, received = 0;
  *built = room;
  const CmRequestContext context{&lastStatus, handle->Record()->SendBuf, nullptr, &assembled,
                                 built,       &received,                 &assembledLength, &assembledOwned};
  return MapRequestStatus(cm_BuildGetAttributeList(objectId->Path(), copy.data(), &context), kAttributeStatusMode);
}

HRESULT ReadSingleAttribute(TzASAPacketServer& server, TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                            WORD attribute, AttributeBytes* reply) {
  HRESULT result = server.PrepareRequestBuffers(handle, false, false);
  if (result != S_OK) return result;
  DWORD built = handle->Record()->SendSize;
  result = MapRequestStatus(cm_BuildGetAttributeSingle(objectId->Path(), attribute, handle->Record()->SendBuf, &built),
                            kAttributeStatusMode);
  if (result != S_OK) return result;
  return SendBuiltRequest(server, handle, built, reply);
}

// A list the device does not serve as a list: one single request per attribute, joined into a list reply.
HRESULT ReadListAsSingles(TzASAPacketServer& server, TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                          const WORD* list, AttributeBytes* reply) {
  AttributeBytes joined;
  for (WORD i = 1; i <= list[0]; ++i) {
    AttributeBytes single;
    const HRESULT result = ReadSingleAttribute(server, handle, objectId, list[i], &single);
    if (result != S_OK && result != TzE_COMM_CIPERROR) return result;
    // The device serves no single requests either: what was joined so far stands.
    if (result == TzE_COMM_CIPERROR && AttributeReplyStatus(single) == kAttributeServiceRefused) {
      if (joined.empty()) *reply = single;
      break;
    }
    if (!AppendSingleAttributeReply(&joined, list[i], single.data(), single.size())) return TzE_BADREPLY;
  }
  if (joined.empty()) return TzE_COMM_CIPERROR;
  *reply = std::move(joined);
  return ResultOfJoinedReply(*reply);
}

// The header of `last` over the entries of `joined`.
bool TakeFinalHeader(AttributeBytes* joined, const AttributeBytes& last) {
  size_t joinedHeader = 0, lastHeader = 0;
  if (!AttributeReplyHeaderSize(joined->data(), joined->size(), &joinedHeader) ||
      !AttributeReplyHeaderSize(last.data(), last.size(), &lastHeader))
    return false;
  AttributeBytes out(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(lastHeader));
  out.insert(out.end(), joined->begin() + static_cast<std::ptrdiff_t>(joinedHeader), joined->end());
  *joined = std::move(out);
  return true;
}

// A partial reply (0x06) is continued with the attributes it left out, until a reply is whole. A repeat that
// adds no attribute, or as many repeats as the list has attributes, ends it with general status 0x11.
HRESULT ContinuePartialList(TzASAPacketServer& server, TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                            const WORD* list, DWORD roomCut, AttributeBytes* reply) {
  const WORD count = list[0];
  AttributeBytes joined = *reply;
  AttributeBytes last = *reply;
  WORD delivered = 0;
  AttributeListReplyCount(joined.data(), joined.size(), &delivered);
  for (WORD repeats = 0; AttributeReplyStatus(last) == kAttributePartialReply; ++repeats) {
    WORD added = 0;
    AttributeListReplyCount(last.data(), last.size(), &added);
    if (added == 0 || delivered >= count || repeats >= count) {
      as_OutputLineF("Get Attribute List: the device answers no more of the %u attributes (%u delivered)",
                     unsigned{count}, unsigned{delivered});
      joined[2] = kAttributeReplyTooLarge;
      *reply = std::move(joined);
      return TzE_COMM_CIPERROR;
    }
    std::vector<WORD> rest{static_cast<WORD>(count - delivered)};
    rest.insert(rest.end(), list + 1 + delivered, list + 1 + count);
    HRESULT result = server.PrepareRequestBuffers(handle, false, false);
    if (result != S_OK) return result;
    const DWORD room = handle->Record()->SendSize > roomCut ? handle->Record()->SendSize - roomCut : 0;
    DWORD built = 0;
    result = BuildListRequest(handle, objectId, rest.data(), room, &built);
    if (result == S_OK) result = SendBuiltRequest(server, handle, built, &last);
    if (result != S_OK && result != TzE_COMM_CIPERROR) return result;
    if (!JoinAttributeListReplies(joined, last, &joined)) return TzE_BADREPLY;
    AttributeListReplyCount(last.data(), last.size(), &added);
    delivered = static_cast<WORD>(delivered + added);
  }
  if (!TakeFinalHeader(&joined, last)) return TzE_BADREPLY;
  *reply = std::move(joined);
  return ResultOfJoinedReply(*reply);
}

// One list request, with the device's refusal answered by single requests and a partial reply continued.
HRESULT ReadListOnce(TzASAPacketServer& server, TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                     const WORD* list, AttributeBytes* reply) {
  DWORD room = 0;
  HRESULT result = PrepareListRoom(server, handle, &room);
  if (result != S_OK) return result;
  const DWORD roomCut = handle->Record()->SendSize - room;
  DWORD built = 0;
  result = BuildListRequest(handle, objectId, list, room, &built);
  if (result != S_OK) return result;
  result = SendBuiltRequest(server, handle, built, reply);
  if (result != TzE_COMM_CIPERROR) return result;
  if (AttributeReplyStatus(*reply) == kAttributeServiceRefused) return ReadListAsSingles(server, handle, objectId, list, reply);
  if (AttributeReplyStatus(*reply) == kAttributePartialReply)
    return ContinuePartialList(server, handle, objectId, list, roomCut, reply);
  return result;
}

// The length the list is cut to: the longest head whose request fits the room (trying one attribute less at a
// time), or the list halved until its head fits; 0 when not even one attribute fits.
WORD FittingHead(TzASAPacketServer& server, TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                 const WORD* list, TzASAPacketServer::ListCut cut, HRESULT* failure) {
  std::vector<WORD> trial(list, list + list[0] + 1);
  const bool halves = cut == TzASAPacketServer::ListCut::Halves;
  for (WORD n = static_cast<WORD>(halves ? list[0] / 2 : list[0] - 1); n >= 1;
       n = static_cast<WORD>(halves ? n / 2 : n - 1)) {
    DWORD room = 0;
    *failure = PrepareListRoom(server, handle, &room);
    if (*failure != S_OK) return 0;
    trial[0] = n;
    DWORD built = 0;
    *failure = BuildListRequest(handle, objectId, trial.data(), room, &built);
    if (*failure == S_OK) return n;
    if (*failure != TzE_DATASIZE) return 0;
  }
  *failure = TzE_DATASIZE;
  return 0;
}

// A list whose request does not fit goes as lists of the length the cut gives; the later ones on a scratch
// handle like the caller's, each reply joined to the first.
HRESULT ReadListInChunks(TzASAPacketServer& server, TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                         const WORD* list, TzASAPacketServer::ListCut cut, AttributeBytes* reply) {
  const WORD count = list[0];
  HRESULT result = S_OK;
  const WORD chunk = FittingHead(server, handle, objectId, list, cut, &result);
  if (chunk == 0) return result;
  handle->Dump();
  AttributeBytes joined;
  for (WORD start = 0; start < count; start = static_cast<WORD>(start + std::min<WORD>(chunk, count - start))) {
    const WORD length = std::min<WORD>(chunk, static_cast<WORD>(count - start));
    std::vector<WORD> part{length};
    part.insert(part.end(), list + 1 + start, list + 1 + start + length);
    TzMsgHandle* scratch = nullptr;
    TzMsgHandle* on = handle;
    if (start != 0) {
      result = CreateMsgHandle(&scratch);
      if (result != S_OK) return result;
      result = scratch->TakeStateFrom(handle);
      if (result != S_OK) {
        scratch->Release();
        return result;
      }
      on = scratch;
    }
    AttributeBytes partReply;
    result = ReadListOnce(server, on, objectId, part.data(), &partReply);
    if (result != S_OK && result != TzE_COMM_CIPERROR) {
      if (scratch != nullptr) scratch->Dump();
      handle->Dump();
    }
    if (scratch != nullptr) scratch->Release();
    if (result != S_OK && result != TzE_COMM_CIPERROR) return result;
    if (start == 0 && result == TzE_COMM_CIPERROR && AttributeReplyStatus(partReply) != kAttributeListFailed) {
      *reply = std::move(partReply);
      return result;
    }
    if (joined.empty())
      joined = std::move(partReply);
    else if (!JoinAttributeListReplies(joined, partReply, &joined))
      return TzE_BADREPLY;
  }
  *reply = std::move(joined);
  return ResultOfJoinedReply(*reply);
}

}  // namespace

HRESULT TzASAPacketServer::GetAttributeSingle(TzMsgHandle* handle, TzASAInternalObjectID* objectId, WORD attribute,
                                              bool routeAllowed) {
  bool routed = false;
  HRESULT result = BeginAttributeRequest(*this, handle, objectId, kAttributeSingleService, kAttributeKindSingle,
                                         nullptr, routeAllowed, &routed);
  if (routed || result != S_OK) return result;
  AttributeBytes reply;
  return ReadSingleAttribute(*this, handle, objectId, attribute, &reply);
}

HRESULT TzASAPacketServer::GetAttributeList(TzMsgHandle* handle, TzASAInternalObjectID* objectId, WORD* list,
                                            bool routeAllowed) {
  return ReadAttributeList(handle, objectId, list, routeAllowed, ListCut::LongestHead);
}

HRESULT TzASAPacketServer::ReadAttributeList(TzMsgHandle* handle, TzASAInternalObjectID* objectId, WORD* list,
                                             bool routeAllowed, ListCut cut) {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (list == nullptr) return E_INVALIDARG;
  if (list[0] == 0) return TzE_BADVALUE;
  if (list[0] > kMaxAttributeListCount) {
    as_OutputLineF("ERROR: GetAttributeList() - %u attributes, at most %u fit one list", unsigned{list[0]},
                   unsigned{kMaxAttributeListCount});
    return TzE_BADVALUE;
  }
  bool routed = false;
  HRESULT result = BeginAttributeRequest(*this, handle, objectId, kAttributeListService, kAttributeKindList, list,
                                         routeAllowed, &routed);
  if (routed || result != S_OK) return result;
  handle->SetAttribReplyType(1);
  AttributeBytes reply;
  result = ReadListOnce(*this, handle, objectId, list, &reply);
  if (result == TzE_DATASIZE) result = ReadListInChunks(*this, handle, objectId, list, cut, &reply);
  if ((result == S_OK || result == TzE_COMM_CIPERROR) && !reply.empty()) {
    handle->StoreReply(reply.data(), reply.size(), false);
    handle->Record()->status = AttributeReplyStatus(reply);
  }
  return result;
}

HRESULT TzASAPacketServer::GetAttributesAll(TzMsgHandle* handle, TzASAInternalObjectID* objectId, bool routeAllowed) {
  bool routed = false;
  HRESULT result = BeginAttributeRequest(*this, handle, objectId, kAttributesAllService, kAttributeKindAll, nullptr,
                                         routeAllowed, &routed);
  if (routed || result != S_OK) return result;
  // The list of the class's attributes is kept for the decoding of the reply; a class without one still reads.
  handle->SetAttributeList(objectId, nullptr, false);
  handle->SetAttribReplyType(0);
  result = PrepareRequestBuffers(handle, false, false);
  if (result != S_OK) return result;
  DWORD built = handle->Record()->SendSize;
  result = MapRequestStatus(cm_BuildGetAttributesAll(objectId->Path(), handle->Record()->SendBuf, &built),
                            kAttributeStatusMode);
  if (result != S_OK) return result;
  AttributeBytes reply;
  result = SendBuiltRequest(*this, handle, built, &reply);
  const BYTE status = AttributeReplyStatus(reply);
  if (result != TzE_COMM_CIPERROR ||
      (status != kAttributeServiceRefused && status != kAttributePartialReply && status != kAttributeReplyTooLarge))
    return result;
  // Refused or too large as a whole: the class's attributes as a list, halved while its request does not fit.
  handle->SetAttribReplyType(1);
  WORD classId = 0, instance = 0;
  handle->GetRequestTarget(&classId, &instance);
  std::vector<WORD> work(size_t{kMaxAttributeListCount} + 2, 0);
  const WORD count = cm_GetAttributeNumbers(classId, instance, work.data(), work.size(), FALSE);
  if (count == 0) {
    as_OutputLineF("Get Attributes All: no attribute list of class %u to read instead", unsigned{classId});
    return result;
  }
  if (count > kMaxAttributeListCount) {
    as_OutputLineF("ERROR: GetAttributesAll() - class %u has more than %u attributes", unsigned{classId},
                   unsigned{kMaxAttributeListCount});
    return TzE_BADVALUE;
  }
  return ReadAttributeList(handle, objectId, work.data(), false, ListCut::Halves);
}

HRESULT TzASAPacketServer::ReadDataTableType(const TzASAInternalObjectID* objectId, WORD* typeWord) {
  if (objectId == nullptr || typeWord == nullptr) return E_INVALIDARG;
  *typeWord = 0;
  TzMsgHandle* handle = nullptr;
  HRESULT result = CreateMsgHandle(&handle);
  if (result != S_OK) return result;
  // The readers consume the identifier: read through a copy.
  TzASAInternalObjectID target(*objectId);
  WORD list[] = {1, 1};
  result = GetAttributeList(handle, &target, list, true);
  if (result == S_OK) {
    const std::vector<BYTE> data = ReplyDataOf(handle);
    if (!FirstListValueWord(data.data(), data.size(), 1, typeWord)) result = TzE_BADREPLY;
  }
  handle->Release();
  return result;
}
