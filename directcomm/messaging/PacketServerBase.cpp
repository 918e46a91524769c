// The packet server's base: its configuration copy, the device identity, and the sizing of a handle's
// request and reply buffers for the channel.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/Output.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MsgHandle.h"
#include "messaging/PacketServer.h"
#include "messaging/PacketServerTesting.h"
#include "messaging/ResultCodes.h"
#include "transport/Channel.h"

namespace {

// Holds what a packet server needs before it can send: its own configuration, the identity last
// stored for the device, and the rules that turn channel and configuration into buffer sizes.
// RequestRoom and ReplyRoom give the sizes, and PrepareRequestBuffers applies them to a handle's
// record, allocating first and swapping the new blocks in only when no allocation failed. Plain
// buffers come from ZeroedBlock and go back through std::free, while a reply marked allocatedByCM
// goes back through as_Free.
constexpr WORD kChangeLogRevisionClass = 172;
constexpr WORD kFileManagerRevisionClass = 794;
constexpr WORD kNewFormatAbove = 2;
constexpr DWORD kTemporaryExtra = 4;
constexpr WORD kDetailedVerboseBit = 0x40;
// Room of a reply besides its data when no channel says otherwise.
constexpr DWORD kPlainReplyOverhead = 10;

std::atomic<int> gRequestBufferFailureCountdown{0};

BYTE* AllocateRequestBuffer(DWORD size) {
  // A test may have the n-th allocation refused.
  const int countdown = gRequestBufferFailureCountdown.load();
  // With a countdown of 3 the first two calls lower it to 2 and 1 and allocate, and the third sees
  // fetch_sub return 1 and is refused. At 0 the countdown is no longer touched.
  if (countdown > 0 && gRequestBufferFailureCountdown.fetch_sub(1) == 1) return nullptr;
  return static_cast<BYTE*>(ZeroedBlock(size));
}

void FreePlainBuffer(BYTE*& buffer, DWORD& size) {
  std::free(buffer);
  buffer = nullptr;
  size = 0;
}

// allocatedByCM tells which allocator owns the reply, so it is read before the pointer is dropped
// and cleared together with it. A flag left set would later send a plain block to as_Free.
void FreeReplyBuffer(TzMsgRecord& r) {
  if (r.allocatedByCM != 0) {
    if (r.ReplyBuf != nullptr) as_Free(r.ReplyBuf, r.ReplySize);
    r.ReplyBuf = nullptr;
    r.ReplySize = 0;
    r.allocatedByCM = 0;
  } else {
    FreePlainBuffer(r.ReplyBuf, r.ReplySize);
  }
}

}  // namespace

void FailNthRequestBufferAllocationForTest(int nth) { gRequestBufferFailureCountdown.store(nth); }

TzASAPacketServerBase::TzASAPacketServerBase() : hardwareStatus_(TzE_NOTDETERMINED) {
  // Revision 3 or higher sets the flag to 1, revision 2 still gives 0.
  newChangeLog_ = as_GetClassRevision(kChangeLogRevisionClass) > kNewFormatAbove ? 1 : 0;
  newFileSystem_ = as_GetClassRevision(kFileManagerRevisionClass) > kNewFormatAbove ? 1 : 0;
}

TzASAPacketServerBase::~TzASAPacketServerBase() {
  delete config_;
  config_ = nullptr;
}

DWORD TzASAPacketServerBase::GetEffectiveConnectionSize() {
  return config_ != nullptr ? as_GetEffectiveConnectionSize(config_) : 0;
}

HRESULT TzASAPacketServerBase::TakeConfigCopy(const AsConfigBlock* block) {
  if (block == nullptr) return E_INVALIDARG;
  // The copy is made before the old configuration is deleted, so a failed allocation leaves the
  // server with the one it had.
  auto* copy = new (std::nothrow) AsConfigBlock(*block);
  if (copy == nullptr) return E_OUTOFMEMORY;
  delete config_;
  config_ = copy;
  return S_OK;
}

HRESULT TzASAPacketServerBase::StoreDeviceIdentity(const TzDeviceIdentity* identity) {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (identity == nullptr) return E_INVALIDARG;
  identity_ = *identity;
  identity_.productNameLength = std::min<BYTE>(identity_.productNameLength, kProductNameMax);
  return S_OK;
}

HRESULT TzASAPacketServerBase::GetDeviceIdentity(TzDeviceIdentity* identity) const {
  if (!IsCommunicating()) return TzE_COMM_NOTSTARTED;
  if (identity == nullptr) return E_INVALIDARG;
  *identity = identity_;
  identity->productNameLength = std::min<BYTE>(identity->productNameLength, kProductNameMax);
  return S_OK;
}

DWORD TzASAPacketServerBase::RequestRoom() const {
  // The channel's own limit wins. Without a channel the connection size counts, but no more than
  // kUnconnectedMessageRoom.
  if (channel_ != nullptr && config_ != nullptr) return channel_->GetMaxDataSize(as_GetCommType(config_), false);
  return config_ != nullptr ? std::min(as_GetEffectiveConnectionSize(config_), kUnconnectedMessageRoom)
                            : kUnconnectedMessageRoom;
}

DWORD TzASAPacketServerBase::ReplyRoom() const {
  if (channel_ != nullptr) return channel_->GetReceiveBufferSize();
  const DWORD size = config_ != nullptr ? as_GetEffectiveConnectionSize(config_) : kUnconnectedMessageRoom;
  return size + kPlainReplyOverhead;
}

// useTemporary picks the reply buffer to ready: tmpBuf for parts that are merged afterwards, as
// SendReadRequest needs, or ReplyBuf itself. The other one is left as it is.
HRESULT TzASAPacketServerBase::PrepareRequestBuffers(TzMsgHandle* handle, bool useTemporary, bool keepOnly) {
  if (handle == nullptr || handle->Record() == nullptr) return TzE_NOMESSAGE;
  // Keeping only: the buffers stay, the handle is only readied for a Block Command.
  if (keepOnly) {
    auto* fragments = dynamic_cast<TzASAAcFragmentationServices*>(this);
    return fragments != nullptr ? fragments->PrepareBlockCommand(handle, nullptr, nullptr) : S_OK;
  }
  TzMsgRecord& r = *handle->Record();
  const DWORD requestRoom = RequestRoom();
  const DWORD replyRoom = ReplyRoom();
  bool failed = false;
  BYTE* newSend = nullptr;
  BYTE* newReply = nullptr;
  BYTE* newTmp = nullptr;
  if (r.SendBuf == nullptr || r.SendSize < requestRoom) {
    newSend = AllocateRequestBuffer(requestRoom);
    failed = newSend == nullptr;
  }
  if (!failed && !useTemporary && (r.ReplyBuf == nullptr || r.ReplySize < replyRoom)) {
    newReply = AllocateRequestBuffer(replyRoom);
    failed = newReply == nullptr;
  }
  // A kept buffer is measured against the plain room, but a new one gets 4 bytes more. With a
  // reply room of 500 the new buffer has 504 bytes.
  if (!failed && useTemporary && (r.tmpBuf == nullptr || r.tmpBufSize < replyRoom)) {
    newTmp = AllocateRequestBuffer(replyRoom + kTemporaryExtra);
    failed = newTmp == nullptr;
  }
  if (failed) {
    // Nothing half-prepared stays behind.
    std::free(newSend);
    std::free(newReply);
    std::free(newTmp);
    // The buffers from earlier requests go too, so after E_OUTOFMEMORY the record has null
    // pointers and zero sizes for the request and the chosen reply buffer.
    FreePlainBuffer(r.SendBuf, r.SendSize);
    if (useTemporary) {
      FreePlainBuffer(r.tmpBuf, r.tmpBufSize);
    } else {
      FreeReplyBuffer(r);
      r.NumOfFragments = 0;
    }
    return E_OUTOFMEMORY;
  }
  if (newSend != nullptr) {
    FreePlainBuffer(r.SendBuf, r.SendSize);
    r.SendBuf = newSend;
  }
  // The room of the next request is the channel's, also when the buffer kept from an earlier request is larger.
  r.SendSize = requestRoom;
  if (newReply != nullptr) {
    FreeReplyBuffer(r);
    r.ReplyBuf = newReply;
    r.ReplySize = replyRoom;
  }
  if (newTmp != nullptr) {
    FreePlainBuffer(r.tmpBuf, r.tmpBufSize);
    r.tmpBuf = newTmp;
    r.tmpBufSize = replyRoom + kTemporaryExtra;
    TzASADiagnostics* log = GetDiagnostics();
    if (log != nullptr && (as_GetVerbose(config_) & kDetailedVerboseBit) != 0) {
      char line[96];
      std::snprintf(line, sizeof line, "Allocated pHandle->tmpBuf = 0x%p - %u bytes", static_cast<void*>(r.tmpBuf),
                    static_cast<unsigned>(r.tmpBufSize));
      log->WriteLine(line, true);
    }
  }
  return S_OK;
}
