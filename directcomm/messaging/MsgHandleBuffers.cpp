// The request and reply buffers of a message handle: the reply rule, stored replies and the Block Command
// arrays.
#include <cstdlib>
#include <cstring>

#include "cip/ByteCursor.h"
#include "cip/CountedMemory.h"
#include "cip/CipConstants.h"
#include "cip/ReplyHeader.h"
#include "cip/RequestPath.h"
#include "messaging/MsgHandle.h"
#include "messaging/ResultCodes.h"

// Picks the reply buffer that counts at present. Kind 10 takes ReplyBuf without further tests;
// otherwise the temporary buffer comes first where it may stand in, then ReplyBuf, then the raw
// reply with its trailer. The record must exist, which GetBuffers and CopyReplyToBlock check
// before they call.
void TzMsgHandle::ChooseReply(const BYTE** reply, DWORD* size, bool* fromTmp) const {
  const TzMsgRecord& r = *record_;
  *fromTmp = false;
  if (r.msgKind == kMsgSignedEnvelopeBlock) {
    *reply = r.ReplyBuf;
    *size = r.ReplySize;
    return;
  }
  // The temporary buffer counts only while there is no ReplyBuf. If ReplySize is set, any
  // non-empty temporary reply will do; if it is 0, only one of 4 to 6 bytes will. With both at 0
  // and null, a tmpBufSize of 4 picks the temporary buffer, while 100 falls through to the raw
  // reply.
  const bool tmpStandsIn = r.ReplyBuf == nullptr && r.tmpBuf != nullptr;
  if (r.ReplySize != 0) {
    *fromTmp = tmpStandsIn && r.tmpBufSize != 0;
  } else {
    *fromTmp = tmpStandsIn && r.tmpBufSize >= 4 && r.tmpBufSize <= 6;
  }
  if (*fromTmp) {
    *reply = r.tmpBuf;
    *size = r.tmpBufSize;
  } else if (r.ReplySize != 0) {
    *reply = r.ReplyBuf;
    *size = r.ReplySize;
  } else {
    *reply = r.rawReplyBuf;
    *size = r.rawReplySize;
  }
}

HRESULT TzMsgHandle::GetBuffers(const BYTE** request, DWORD* requestSize, const BYTE** reply, DWORD* replySize,
                                bool raw) const {
  const BYTE* q = nullptr;
  const BYTE* p = nullptr;
  DWORD qSize = 0, pSize = 0;
  if (blockCommand_ && !raw) {
    q = blockSend_.data();
    qSize = static_cast<DWORD>(blockSend_.size());
    p = blockReply_.data();
    pSize = static_cast<DWORD>(blockReply_.size());
  } else {
    // The out parameters are written only at the end, so this return leaves them as the caller had
    // them.
    if (record_ == nullptr) return TzE_NOMESSAGE;
    q = record_->SendBuf;
    qSize = record_->SendSize;
    bool fromTmp = false;
    ChooseReply(&p, &pSize, &fromTmp);
    // Both kinds must still be 9: replyKind changes once the trailer has been taken off, and the
    // reply must not lose a header twice.
    if (signed_ && !raw && !fromTmp && record_->msgKind == kMsgSignedEnvelope &&
        record_->replyKind == kMsgSignedEnvelope) {
      // The envelope's reply header comes off; a header that claims more than the reply has leaves nothing.
      CipReplyHeader envelope;
      // A 30-byte reply whose data starts at 4 leaves 26 bytes. An unreadable header skips the
      // whole length, so the caller gets size 0.
      const size_t skip = envelope.Read(p, pSize) ? envelope.DataOffset() : pSize;
      const size_t taken = skip <= pSize ? skip : pSize;
      p = p != nullptr ? p + taken : nullptr;
      pSize -= static_cast<DWORD>(taken);
    }
  }
  if (request != nullptr) *request = q;
  if (requestSize != nullptr) *requestSize = qSize;
  if (reply != nullptr) *reply = p;
  if (replySize != nullptr) *replySize = pSize;
  return S_OK;
}

// Only the length goes to 0; SendBuf stays allocated and is freed by FreeRecordBuffers.
void TzMsgHandle::ClearRequest() {
  if (record_ == nullptr) return;
  record_->SendSize = 0;
  blockSend_.clear();
}

// Hands out the arrays themselves, not copies, so what the caller changes is changed in the
// handle.
HRESULT TzMsgHandle::GetBlockBuffers(std::vector<BYTE>** request, std::vector<BYTE>** reply) {
  if (!blockCommand_) return TzE_MSGSTATE;
  if (request != nullptr) *request = &blockSend_;
  if (reply != nullptr) *reply = &blockReply_;
  return S_OK;
}

void TzMsgHandle::StoreReply(const BYTE* bytes, size_t length, bool intoTmp) {
  if (record_ == nullptr || bytes == nullptr || length == 0) return;
  TzMsgRecord& r = *record_;
  if (intoTmp) {
    // The temporary buffer keeps its size: a reply never grows past the room it was sent with.
    if (r.tmpBuf == nullptr) return;
    const size_t copied = length < r.tmpBufSize ? length : r.tmpBufSize;
    std::memcpy(r.tmpBuf, bytes, copied);
    r.tmpBufSize = static_cast<DWORD>(copied);
    return;
  }
  // The copy is made before the old buffer is freed. So bytes may point into ReplyBuf itself, and
  // a failed allocation leaves the old reply in place.
  auto* copy = static_cast<BYTE*>(std::malloc(length));
  if (copy == nullptr) return;
  std::memcpy(copy, bytes, length);
  // ReplySize must still be the old size here, because counted memory is freed with the size it
  // belongs to.
  if (r.allocatedByCM != 0) {
    if (r.ReplyBuf != nullptr) as_Free(r.ReplyBuf, r.ReplySize);
  } else {
    std::free(r.ReplyBuf);
  }
  r.ReplyBuf = copy;
  r.ReplySize = static_cast<DWORD>(length);
  // The new buffer comes from malloc. With the flag left set, the next release would hand it to
  // as_Free.
  r.allocatedByCM = 0;
}

void TzMsgHandle::RestartBlockReply() {
  blockReply_.clear();
  replyWrapped_ = false;
}

// With final set, the record's chosen reply replaces the array first; without it, the array is
// judged as it stands. Either way the general status found goes into the record, and a non-zero
// one is returned as TzE_COMM_CIPERROR.
HRESULT TzMsgHandle::CopyReplyToBlock(bool final) {
  if (!blockCommand_) return TzE_MSGSTATE;
  if (final) {
    if (record_ == nullptr) return TzE_NOMESSAGE;
    const BYTE* reply = nullptr;
    DWORD size = 0;
    bool fromTmp = false;
    ChooseReply(&reply, &size, &fromTmp);
    // A null reply gives an empty range, which empties the array.
    blockReply_.assign(reply, reply != nullptr ? reply + size : reply);
    replyWrapped_ = true;
  }
  BYTE service = 0, status = 0;
  ByteReader in(blockReply_.data(), blockReply_.size());
  // Two bytes or fewer, or a service without the reply bit, carry no status to read; the record's
  // status is then left as it was.
  if (blockReply_.size() <= 2 || !in.U8At(0, service) || (service & cip::service::kReplyBit) == 0) return S_OK;
  in.U8At(CipReplyHeader::kGeneralStatusAt, status);
  if (record_ != nullptr) record_->status = status;
  return status != 0 ? TzE_COMM_CIPERROR : S_OK;
}

// Bytes given by the caller win over the handle's own. An empty Block Command array may yield a
// null pointer and so false. True says that request bytes were there; class and instance start at
// 0.
bool TzMsgHandle::GetRequestTarget(WORD* classId, WORD* instance, const BYTE* request, size_t length) const {
  if (request == nullptr) {
    if (blockCommand_) {
      request = blockSend_.data();
      length = blockSend_.size();
    } else if (record_ != nullptr) {
      request = record_->SendBuf;
      length = record_->SendSize;
    }
  }
  if (request == nullptr) return false;
  WORD c = 0, i = 0;
  as_GetRequestTarget(request, length, &c, &i);
  if (classId != nullptr) *classId = c;
  if (instance != nullptr) *instance = i;
  return true;
}

// Looks for the request in the same order as GetRequestTarget: the Block Command array first, then
// the record. The answer starts out as 0 for a handle without a request.
BYTE TzMsgHandle::RequestService() const {
  const BYTE* request = nullptr;
  DWORD size = 0;
  if (blockCommand_) {
    request = blockSend_.data();
    size = static_cast<DWORD>(blockSend_.size());
  } else if (record_ != nullptr) {
    request = record_->SendBuf;
    size = record_->SendSize;
  }
  BYTE service = 0;
  ByteReader(request, size).U8At(0, service);
  return service;
}
