// Joining the Block Command replies of a chunked transfer into one handle.
#include "messaging/MsgHandle.h"
#include "messaging/ResultCodes.h"

// Adds the data of the other handle's reply, without its reply header, to the end of this one's,
// so the joined reply keeps the header it began with. The other handle gives up its reply and its
// request, and this handle ends up with the request of the chunk appended last.
HRESULT TzMsgHandle::AppendBlockReply(TzMsgHandle* other) {
  if (other == nullptr) return E_INVALIDARG;
  if (!blockCommand_ || !other->blockCommand_) return TzE_MSGSTATE;
  BYTE status = 0;
  size_t offset = 0;
  const std::vector<BYTE>& reply = other->blockReply_;
  if (ParseReplyHeader(&status, &offset, reply.data(), reply.size(), kReadDataService)) {
    // Taking the count off changes the very array that reply refers to, so the header is parsed
    // again to get an offset that fits the shortened reply.
    if (other->RemoveDataCount(nullptr))
      ParseReplyHeader(&status, &offset, reply.data(), reply.size(), kReadDataService);
  } else if (!ParseReplyHeader(&status, &offset, reply.data(), reply.size(), kReadFragmentedService)) {
    return E_INVALIDARG;
  }
  blockReply_.insert(blockReply_.end(), reply.begin() + static_cast<std::ptrdiff_t>(offset), reply.end());
  other->blockReply_.clear();
  blockSend_ = std::move(other->blockSend_);
  other->blockSend_.clear();
  // Fragment counts add up: 3 here and 2 there make 5.
  if (record_ != nullptr && other->record_ != nullptr)
    record_->NumOfFragments = static_cast<WORD>(record_->NumOfFragments + other->record_->NumOfFragments);
  return S_OK;
}

// Unlike AppendBlockReply, this replaces the reply, header included, and leaves this handle's own
// request alone. The bytes are moved, so the other handle's reply is empty afterwards.
HRESULT TzMsgHandle::CopyBlockReply(TzMsgHandle* other) {
  if (other == nullptr) return E_INVALIDARG;
  if (!other->blockCommand_) return TzE_MSGSTATE;
  BeginBlockCommand();
  WORD classId = 0;
  other->GetRequestTarget(&classId, nullptr);
  BYTE status = 0;
  size_t offset = 0;
  // The element count comes off only for a file class request answered with the fragmented read
  // service; other replies move over unchanged.
  if (classId == kFileClass &&
      other->ParseReplyHeader(&status, &offset, other->blockReply_.data(), other->blockReply_.size(),
                              kReadFragmentedService))
    other->RemoveDataCount(nullptr);
  blockReply_ = std::move(other->blockReply_);
  other->blockReply_.clear();
  if (record_ != nullptr && other->record_ != nullptr) record_->NumOfFragments = other->record_->NumOfFragments;
  return S_OK;
}
