// The requests a packet server sends as Block Commands (attribute services, service 0x4B, create and delete)
// and the dispatcher that runs a request kind as a Block Command, falling back to the ordinary way when the
// device does not take Block Commands or the service in them.
#include <cstdio>
#include <vector>

#include "cip/Output.h"
#include "cip/RequestBuilders.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServer.h"
#include "messaging/ReadWriteData.h"
#include "messaging/ResultCodes.h"

namespace {

// Both the size of the work buffer and the room told to the builders, which overwrite that number
// with the length they used.
constexpr DWORD kBlockWorkBuffer = 65535;
constexpr BYTE kBlockStatusNotSupported = 0x08;
// With this general status the reason lies in the embedded status, which DispatchBlockCommand then
// examines.
constexpr BYTE kBlockStatusEmbeddedError = 0x1E;
constexpr BYTE kBlockEmbeddedTooLarge = 0x11;
constexpr BYTE kBlockEmbeddedPartial = 0x06;
// The mode tells MapRequestStatus how to turn a builder's status into an HRESULT: the set requests
// use one, create and delete the other.
constexpr int kStatusMapSet = 2;
constexpr int kStatusMapObject = 0;
// Stored in the record's attribReplyType before sending, so that the reply can be told apart as
// all attributes, a list or a single one.
constexpr DWORD kReplyAll = 0;
constexpr DWORD kReplyList = 1;
constexpr DWORD kReplySingle = 2;

namespace block_service {
constexpr BYTE kGetAll = 0x01;
constexpr BYTE kSetAll = 0x02;
constexpr BYTE kGetList = 0x03;
constexpr BYTE kSetList = 0x04;
constexpr BYTE kCreate = 0x08;
constexpr BYTE kDelete = 0x09;
constexpr BYTE kGetSingle = 0x0E;
constexpr BYTE kSetSingle = 0x10;
constexpr BYTE kService4B = 0x4B;
}  // namespace block_service

// Does nothing when there is no packet log, so the callers need not test for one.
void WriteBlockRequestLogLine(const char* text) {
  if (TzASADiagnostics* log = GetDiagnostics()) log->WriteLine(text, true);
}

// The checks and the start every Block Command request shares: the handle's request array, emptied.
struct BlockRequestStart {
  HRESULT result = S_OK;
  std::vector<BYTE>* send = nullptr;
};

}  // namespace

// The order matters: the arguments are checked before anything touches the handle, signing is
// decided before the command is prepared, and the request array is fetched last. Each Block method
// returns a failed result unchanged and sends nothing.
static BlockRequestStart BeginBlockRequest(TzMessageRouterServices& server, TzMsgHandle* handle,
                                           const TzASAInternalObjectID* objectId, BYTE service, const DWORD* replyType) {
  BlockRequestStart start;
  if (!server.IsCommunicating()) {
    start.result = TzE_COMM_NOTSTARTED;
    return start;
  }
  if (handle == nullptr || handle->Record() == nullptr || objectId == nullptr) {
    start.result = E_INVALIDARG;
    return start;
  }
  if (objectId->Path() == nullptr) {
    start.result = TzE_NOOBJECTPATH;
    return start;
  }
  start.result = server.DecideSigning(handle, service, objectId, nullptr);
  if (start.result != S_OK) return start;
  // A null replyType, as service 0x4B, create and delete pass, leaves the record's earlier value
  // standing.
  if (replyType != nullptr) handle->Record()->attribReplyType = *replyType;
  start.result = server.PrepareBlockCommand(handle, nullptr, nullptr);
  if (start.result != S_OK) return start;
  start.result = handle->GetBlockBuffers(&start.send, nullptr);
  // A handle can be used for several requests, as in the list retry of DispatchBlockCommand; bytes
  // left from the one before would otherwise stand ahead of the new path.
  if (start.result == S_OK) start.send->clear();
  return start;
}

HRESULT TzMessageRouterServices::BlockGetAttributesAll(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                                       WORD transferValue) {
  const DWORD type = kReplyAll;
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kGetAll, &type);
  if (start.result != S_OK) return start.result;
  // The service and the path are the whole request here; no data follows them.
  const HRESULT framed = AppendObjectPath(start.send, nullptr, objectId, block_service::kGetAll);
  if (framed != S_OK) return framed;
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

HRESULT TzMessageRouterServices::BlockGetAttributeSingle(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                                         WORD attribute, WORD transferValue) {
  const DWORD type = kReplySingle;
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kGetSingle, &type);
  if (start.result != S_OK) return start.result;
  // The attribute number becomes part of the path, so it is set on a copy. The caller's identifier
  // stays without it and can still serve for the list retry or the ordinary request.
  TzASAInternalObjectID target(*objectId);
  HRESULT result = target.SetAttribute(attribute);
  if (result == S_OK) result = AppendObjectPath(start.send, nullptr, &target, block_service::kGetSingle);
  if (result != S_OK) return result;
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

HRESULT TzMessageRouterServices::BlockService4B(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                                WORD transferValue) {
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kService4B, nullptr);
  if (start.result != S_OK) return start.result;
  const HRESULT framed = AppendObjectPath(start.send, nullptr, objectId, block_service::kService4B);
  if (framed != S_OK) return framed;
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

HRESULT TzMessageRouterServices::BlockGetAttributeList(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                                       const WORD* list, WORD transferValue) {
  const DWORD type = kReplyList;
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kGetList, &type);
  if (start.result != S_OK) return start.result;
  // Tested after the shared start, so a null or empty list is refused with the handle already
  // prepared but nothing sent.
  if (list == nullptr || list[0] == 0) return TzE_BADVALUE;
  const HRESULT framed = AppendObjectPath(start.send, nullptr, objectId, block_service::kGetList);
  if (framed != S_OK) return framed;
  // Starts at 0 because the count in list[0] is part of the request: {2, 1, 7} adds the three
  // words 2, 1 and 7, six bytes behind the path.
  for (WORD i = 0; i <= list[0]; ++i) AppendU16(start.send, list[i]);
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

// The set, create and delete requests are built by the request library into a work buffer first.
static HRESULT TakeBuiltBlockRequest(std::vector<BYTE>* send, WORD status, int mode, const std::vector<BYTE>& work,
                                     DWORD built) {
  const HRESULT result = MapRequestStatus(status, mode);
  if (result != S_OK) return result;
  send->assign(work.begin(), work.begin() + built);
  return S_OK;
}

HRESULT TzMessageRouterServices::BlockSetAttributesAll(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                                       const void* values, size_t valuesSize, WORD transferValue) {
  const DWORD type = kReplyAll;
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kSetAll, &type);
  if (start.result != S_OK) return start.result;
  std::vector<BYTE> work(kBlockWorkBuffer);
  // Goes in as the room available and comes back as the length of the request, so it has to be set
  // anew before each builder call.
  DWORD built = kBlockWorkBuffer;
  const WORD status = cm_BuildSetAttributesAll(objectId->Path(), values, valuesSize, work.data(), &built);
  // The builder writes service, path and values together, so AppendObjectPath is not used for the
  // set requests.
  const HRESULT result = TakeBuiltBlockRequest(start.send, status, kStatusMapSet, work, built);
  if (result != S_OK) return result;
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

HRESULT TzMessageRouterServices::BlockSetAttributeSingle(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                                         WORD attribute, const void* values, size_t valuesSize,
                                                         WORD transferValue) {
  const DWORD type = kReplySingle;
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kSetSingle, &type);
  if (start.result != S_OK) return start.result;
  std::vector<BYTE> work(kBlockWorkBuffer);
  DWORD built = kBlockWorkBuffer;
  // Here the attribute goes to the builder as an argument, so no copy of the identifier is needed
  // as in BlockGetAttributeSingle.
  const WORD status =
      cm_BuildSetAttributeSingle(objectId->Path(), attribute, values, valuesSize, work.data(), &built);
  const HRESULT result = TakeBuiltBlockRequest(start.send, status, kStatusMapSet, work, built);
  if (result != S_OK) return result;
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

// Does the mapping itself instead of through TakeBuiltBlockRequest, because each way of failing
// writes its own line to the packet log and the number of attributes taken has to be compared
// before anything is sent.
HRESULT TzMessageRouterServices::BlockSetAttributeList(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                                       const WORD* list, const void* values, size_t valuesSize,
                                                       WORD transferValue) {
  const DWORD type = kReplyList;
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kSetList, &type);
  if (start.result != S_OK) return start.result;
  if (list == nullptr || list[0] == 0) return TzE_BADVALUE;
  std::vector<BYTE> work(kBlockWorkBuffer);
  DWORD built = kBlockWorkBuffer;
  WORD processed = 0;
  const WORD status =
      cm_BuildSetAttributeList(objectId->Path(), list, values, valuesSize, &processed, work.data(), &built);
  const HRESULT result = MapRequestStatus(status, kStatusMapSet);
  char line[128];
  // Kept apart from the other errors so that the log shows the size the builder left in `built`
  // beside the room it was given.
  if (result == TzE_DATASIZE) {
    std::snprintf(line, sizeof line, "Error: requested data size %u bytes and allocated size %d bytes!",
                  static_cast<unsigned>(built), static_cast<int>(kBlockWorkBuffer));
    WriteBlockRequestLogLine(line);
    return result;
  }
  if (result != S_OK) {
    std::snprintf(line, sizeof line, "Error: HRESULT=0x%08x from cmStatus=%0x04", static_cast<unsigned>(result),
                  static_cast<unsigned>(status));
    WriteBlockRequestLogLine(line);
    return result;
  }
  // A builder that succeeds may still have taken fewer attributes than asked. With 5 in the list
  // and 3 processed nothing is sent, so the device never gets a set request that silently leaves
  // some out.
  if (processed != list[0]) {
    std::snprintf(line, sizeof line, "Error: Requested Attribute Count %u - Processed Attribute Count %u",
                  static_cast<unsigned>(list[0]), static_cast<unsigned>(processed));
    WriteBlockRequestLogLine(line);
    return TzE_UNEXPECTED;
  }
  start.send->assign(work.begin(), work.begin() + built);
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

HRESULT TzMessageRouterServices::BlockCreate(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                             const CmCreateParams* params, WORD transferValue) {
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kCreate, nullptr);
  if (start.result != S_OK) return start.result;
  std::vector<BYTE> work(kBlockWorkBuffer);
  DWORD built = kBlockWorkBuffer;
  const WORD status = cm_CreateObject(objectId->Path(), params, work.data(), &built);
  // Differs from the set requests only in the mapping mode; the reply type is left alone, since a
  // create has no attribute reply.
  const HRESULT result = TakeBuiltBlockRequest(start.send, status, kStatusMapObject, work, built);
  if (result != S_OK) return result;
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

HRESULT TzMessageRouterServices::BlockDelete(TzMsgHandle* handle, const TzASAInternalObjectID* objectId,
                                             const CmCreateParams* params, WORD transferValue) {
  BlockRequestStart start = BeginBlockRequest(*this, handle, objectId, block_service::kDelete, nullptr);
  if (start.result != S_OK) return start.result;
  std::vector<BYTE> work(kBlockWorkBuffer);
  DWORD built = kBlockWorkBuffer;
  const WORD status = cm_DeleteObject(objectId->Path(), params, work.data(), &built);
  const HRESULT result = TakeBuiltBlockRequest(start.send, status, kStatusMapObject, work, built);
  if (result != S_OK) return result;
  return SendBlockCommand(handle, transferValue, nullptr, false);
}

// Runs one request kind and decides from the reply whether the caller has to send it the ordinary
// way. A result of 1 means just that, and BeginAttributeRequest then goes on with the ordinary
// service; any other result is final. The attribute kinds get one more try as a list before that.
HRESULT TzMessageRouterServices::DispatchBlockCommand(DWORD kind, TzMsgHandle* handle,
                                                      TzASAInternalObjectID* objectId, void* extra) {
  // 8 and 9 lie inside the range but have no request, so they are turned away with the kinds
  // outside it.
  if (kind < kBlockGetAttributesAll || kind > kBlockDelete || kind == 8 || kind == 9) return E_INVALIDARG;
  const TzBlockCommandArgs none{};
  // Without `extra` the requests run on default arguments, so the cases below can read `args`
  // without testing for null.
  const TzBlockCommandArgs& args = extra != nullptr ? *static_cast<const TzBlockCommandArgs*>(extra) : none;
  // The handle is tested here because the null check of the Block methods comes later, inside
  // BeginBlockRequest.
  if (handle != nullptr && (signingOptions_ & kSignBlockCommands) == 0) handle->Unsign();
  const WORD tv = args.transferValue;
  // The request for one attribute written as a list, count first, for the retry further down:
  // attribute 7 gives {1, 7}.
  const WORD single[2] = {1, args.attribute};
  HRESULT result = E_INVALIDARG;
  switch (kind) {
    case kBlockGetAttributesAll: result = BlockGetAttributesAll(handle, objectId, tv); break;
    case kBlockGetAttributeList: result = BlockGetAttributeList(handle, objectId, args.attributeList, tv); break;
    case kBlockGetAttributeSingle: result = BlockGetAttributeSingle(handle, objectId, args.attribute, tv); break;
    case kBlockSetAttributesAll:
      result = BlockSetAttributesAll(handle, objectId, args.values, args.valuesSize, tv);
      break;
    case kBlockSetAttributeList:
      result = BlockSetAttributeList(handle, objectId, args.attributeList, args.values, args.valuesSize, tv);
      break;
    case kBlockSetAttributeSingle:
      result = BlockSetAttributeSingle(handle, objectId, args.attribute, args.values, args.valuesSize, tv);
      break;
    case kBlockService4B: result = BlockService4B(handle, objectId, tv); break;
    case kBlockReadLarge: result = ReadLargeData(handle, objectId, args.rwData); break;
    case kBlockOffsetRead: result = ReadData(handle, objectId, args.rwData); break;
    case kBlockWriteLarge: result = WriteLargeData(handle, objectId, args.rwData); break;
    case kBlockOffsetWrite: result = WriteData(handle, objectId, args.rwData); break;
    case kBlockObjectReadLarge: result = BlockReadLargeData(handle, objectId, args.rwData); break;
    case kBlockObjectRead: result = BlockReadData(handle, objectId, args.rwData); break;
    case kBlockObjectWriteLarge: result = BlockWriteLargeData(handle, objectId, args.rwData); break;
    case kBlockObjectWrite: result = BlockWriteData(handle, objectId, args.rwData); break;
    case kBlockCreate: result = BlockCreate(handle, objectId, args.createParams, tv); break;
    case kBlockDelete: result = BlockDelete(handle, objectId, args.createParams, tv); break;
    default: break;
  }
  // Only an error status from the device can lead to a fallback. Success and local failures, such
  // as a null argument or a request that does not fit, return as they are.
  if (result != TzE_COMM_CIPERROR || handle == nullptr) return result;

  BYTE embedded = 0;
  WORD general = handle->GetReplyStatus(&embedded, false);
  // The device refused the Block Command itself, so no other form of it is tried. The handle is
  // reset before the caller builds the ordinary request in it.
  if (general == kBlockStatusNotSupported) {
    handle->Reset();
    return 1;
  }
  // These four kinds can be asked again as a list. The two list kinds are left out because they
  // already are one.
  const bool attributeKind = kind == kBlockGetAttributesAll || kind == kBlockGetAttributeSingle ||
                             kind == kBlockSetAttributesAll || kind == kBlockSetAttributeSingle;
  // A single read answered with 0x1E and embedded 0x08 goes on here as a list of one; so does a
  // read of all attributes whose embedded status is 0x11. With any other embedded status the error
  // is returned further down.
  if (attributeKind && general == kBlockStatusEmbeddedError &&
      (embedded == kBlockStatusNotSupported || embedded == kBlockEmbeddedTooLarge)) {
    handle->Reset();
    // The device takes the attributes one list at a time: the same request as a list.
    const WORD* list = single;
    if (kind == kBlockGetAttributesAll || kind == kBlockSetAttributesAll) {
      // The all kinds name no attributes, so the list has to come from the handle, the last
      // argument telling a set from a get. When none can be had, the ordinary way is all that is
      // left.
      if (handle->SetAttributeList(objectId, &list, kind == kBlockSetAttributesAll) != S_OK) return 1;
    }
    // The list methods set the reply type to a list, so a caller who asked for all attributes or a
    // single one finds a list reply in the handle after this retry.
    if (kind == kBlockGetAttributesAll || kind == kBlockGetAttributeSingle)
      result = BlockGetAttributeList(handle, objectId, list, tv);
    else
      result = BlockSetAttributeList(handle, objectId, list, args.values, args.valuesSize, tv);
    if (result != TzE_COMM_CIPERROR) return result;
    // Cleared so that the status of the first reply cannot be taken for that of the second.
    embedded = 0;
    general = handle->GetReplyStatus(&embedded, false);
    // The list service was refused too, which ends the Block Command tries; there is no second
    // retry. An embedded 0x11 at this point stays an error.
    if (general == kBlockStatusEmbeddedError && embedded == kBlockStatusNotSupported) {
      handle->Reset();
      return 1;
    }
    return TzE_COMM_CIPERROR;
  }
  // A partial answer is not continued as a Block Command. For an attribute list the ordinary way
  // can do it: ReadListOnce hands a reply with status 0x06 to ContinuePartialList.
  if (!attributeKind && general == kBlockStatusEmbeddedError && embedded == kBlockEmbeddedPartial) {
    handle->Reset();
    return 1;
  }
  // Any other status is the device's real answer. The handle is not reset here, so the caller can
  // still read the reply and its status from it.
  return TzE_COMM_CIPERROR;
}
