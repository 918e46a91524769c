// Reading the reply of a message handle: header, statuses, reply data and read data. Replies come from the
// device: every offset and length is checked against the bytes there, and a reply that announces more than
// it has is refused (TzE_MSGSTATE), never read past its end.
#include <cstring>

#include "attributes/AttributeDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/Output.h"
#include "cip/ReplyHeader.h"
#include "messaging/MsgHandle.h"
#include "messaging/ResultCodes.h"

namespace {

namespace service = cip::service;

// The envelope's reply header plus the Block Command fragment header in front of a wrapped reply.
constexpr size_t kWrappedReplyLead = 12;
// The fragment header's share of the 12-byte lead above. GetReplyStatus adds it alone because it
// counts the reply header's 4 bytes and the extended status separately; with no extended status, 4
// + 8 gives the same 12.
constexpr size_t kBlockFragmentHeader = 8;

// Classes and services of the object data reads.
constexpr WORD kMsgReplyReadingUserTemplateClass = 108;
constexpr WORD kMsgReplyReadingProgramClass = 109;
constexpr WORD kErrdClass = 110;
constexpr WORD kMsgReplyReadingUserMemoryClass = 114;
constexpr WORD kOffsetReadClassA = 817;
constexpr WORD kOffsetReadClassB = 818;
constexpr BYTE kReadOffset = 0x60;
constexpr BYTE kReadMemory = 0x53;
// When the request used either of these services on class 109, GetPlainReadData takes the first 4
// data bytes off as a separate value instead of returning them with the data.
constexpr BYTE kProgramExtraServiceA = 0x52;
constexpr BYTE kProgramExtraServiceB = 0x58;

// With `expected` 0, any byte with the reply bit and a nonzero service code will do. Otherwise the
// match is exact: with a reply bit of 0x80, an expected 0x53 accepts 0xD3 only.
bool ServiceMatches(BYTE replyService, BYTE expected) {
  if (expected != 0) return replyService == (expected | service::kReplyBit);
  return (replyService & service::kReplyBit) != 0 && (replyService & service::kCodeMask) != 0;
}

// The two errors pass because such a reply can still carry data for the parts that worked.
// CopyReplyData turns any other status into TzE_COMM_CIPERROR.
bool IsAcceptedDataStatus(BYTE status) {
  return status == cip::status::kSuccess || status == cip::status::kAttributeListError ||
         status == cip::status::kEmbeddedServiceError;
}

// Copies `length` bytes to the caller's buffer when its room allows.
HRESULT CopyOut(const BYTE* data, size_t length, BYTE* buffer, DWORD* inOutSize) {
  if (inOutSize == nullptr) return E_INVALIDARG;
  // Too little room copies nothing and reports the length needed. A null buffer therefore serves
  // as a size query: for 10 bytes of data, room 0 gives 10 with TzE_BUFFER_TOO_SMALL, and room 10
  // gives 10 with S_OK.
  if (*inOutSize < length) {
    *inOutSize = static_cast<DWORD>(length);
    return TzE_BUFFER_TOO_SMALL;
  }
  if (buffer != nullptr && length != 0) std::memcpy(buffer, data, length);
  *inOutSize = static_cast<DWORD>(length);
  return S_OK;
}

}  // namespace

// Finds the service byte, the status and the start of the data in a plain or a wrapped reply.
// Results are collected in locals and both outputs are written on failure too, as 0xFF and 0, so a
// caller does not see the status of a reply that was refused afterwards.
bool TzMsgHandle::ParseHeaderAs(bool wrapped, BYTE* generalStatus, size_t* dataOffset, const BYTE* bytes,
                                size_t length, BYTE expectedService) const {
  BYTE statusOut = 0xFF;
  size_t offsetOut = 0;
  bool ok = false;
  ByteReader in(bytes, length);
  BYTE first = 0, extendedWords = 0;
  size_t servicePosition = 0;
  if (bytes != nullptr && length > 2 && in.U8At(0, first)) {
    ok = true;
    if (wrapped) {
      const DWORD kind = GetKind();
      const BYTE expectedFirst = (kind == kMsgSignedBlockCommand || kind == kMsgSignedPrefixed) ? 0xB7 : 0xB2;
      BYTE envelopeWords = 0;
      // The length test needs envelopeWords, so the read of byte 3 has to stand before it. With
      // envelopeWords 1 the wrapped service byte is at 2 + 12 = 14, its status at 16 and its
      // extended size at 17.
      ok = first == expectedFirst && in.U8At(3, envelopeWords) &&
           length > 2 * size_t{envelopeWords} + kWrappedReplyLead;
      servicePosition = 2 * size_t{envelopeWords} + kWrappedReplyLead;
    }
    BYTE replyService = 0, status = 0;
    const size_t statusPosition = servicePosition + CipReplyHeader::kGeneralStatusAt;
    // `ok` leads the chain because servicePosition was computed even when the envelope test
    // failed.
    ok = ok && in.U8At(servicePosition, replyService) && ServiceMatches(replyService, expectedService) &&
         in.U8At(statusPosition, status) && in.U8At(statusPosition + 1, extendedWords);
    // The extended status is counted in 16-bit words. A plain reply with one such word has its
    // data at 2 + 2 + 2 = 6. The count is a single byte, so this sum cannot overflow.
    const size_t offset = statusPosition + 2 + 2 * size_t{extendedWords};
    // The data must start inside the reply (or right at its end, for a reply without data).
    if (ok && offset <= length) {
      statusOut = status;
      offsetOut = offset;
    } else {
      ok = false;
    }
  }
  if (generalStatus != nullptr) *generalStatus = statusOut;
  if (dataOffset != nullptr) *dataOffset = offsetOut;
  return ok;
}

bool TzMsgHandle::ParseReplyHeader(BYTE* generalStatus, size_t* dataOffset, const BYTE* bytes, size_t length,
                                   BYTE expectedService) const {
  // replyWrapped_ selects the layout. Methods that take the record's ReplyBuf directly call
  // ParseHeaderAs with false instead, whatever this flag says.
  return ParseHeaderAs(replyWrapped_, generalStatus, dataOffset, bytes, length, expectedService);
}

HRESULT TzMsgHandle::GetGeneralStatus(BYTE* status) const {
  if (status == nullptr) return E_INVALIDARG;
  if (record_ == nullptr) return TzE_NOMESSAGE;
  const BYTE* reply = nullptr;
  DWORD size = 0;
  bool fromTmp = false;
  ChooseReply(&reply, &size, &fromTmp);
  size_t offset = 0;
  // Service 0 accepts a reply to any request. When the reply is refused, ParseHeaderAs has already
  // set `*status` to 0xFF.
  return ParseReplyHeader(status, &offset, reply, size, 0) ? S_OK : TzE_MSGSTATE;
}

// Reads the status at its fixed place from the start of the buffer, without unwrapping or checking
// the service. 0xFF also stands for missing buffers or a reply of 2 bytes or less, so it cannot be
// told from a device status of 0xFF.
BYTE TzMsgHandle::GetReplyGeneralStatus(bool raw) const {
  const BYTE* reply = nullptr;
  DWORD size = 0;
  BYTE status = 0xFF;
  if (GetBuffers(nullptr, nullptr, &reply, &size, raw) == S_OK && size > 2)
    ByteReader(reply, size).U8At(CipReplyHeader::kGeneralStatusAt, status);
  return status;
}

WORD TzMsgHandle::GetReplyStatus(BYTE* embeddedStatus, bool raw) const {
  // Unless raw is asked for, a nonzero status in the record wins over the reply bytes. An embedded
  // service error goes on, because the inner status has to be looked up in the reply.
  if (!raw && record_ != nullptr && record_->status != 0 && record_->status != cip::status::kEmbeddedServiceError)
    return record_->status;
  const BYTE* reply = nullptr;
  DWORD size = 0;
  if (GetBuffers(nullptr, nullptr, &reply, &size, raw) != S_OK) return 0xFF;
  ByteReader in(reply, size);
  BYTE status = 0xFF, extendedWords = 0;
  if (!in.U8At(CipReplyHeader::kGeneralStatusAt, status)) return 0xFF;
  if (status == cip::status::kEmbeddedServiceError && (blockCommand_ || GetKind() == kMsgSignedEnvelope) &&
      in.U8At(3, extendedWords)) {
    // With one extended word, a Block Command's embedded reply starts at 4 + 2 + 8 = 14 and its
    // status is at 16; without the fragment header these are 6 and 8.
    const size_t embedded = CipReplyHeader::kSize + 2 * size_t{extendedWords} +
                            (blockCommand_ ? kBlockFragmentHeader : 0);
    BYTE embeddedService = 0, inner = 0;
    // `*embeddedStatus` is written only when an inner reply is found, so the caller has to preset
    // it to recognise the other cases.
    if (in.U8At(embedded, embeddedService) && (embeddedService & service::kReplyBit) != 0 &&
        in.U8At(embedded + CipReplyHeader::kGeneralStatusAt, inner) && embeddedStatus != nullptr)
      *embeddedStatus = inner;
  }
  return status;
}

HRESULT TzMsgHandle::GetExtendedStatus(BYTE* buffer, DWORD* inOutSize, bool raw) const {
  if (inOutSize == nullptr) return E_INVALIDARG;
  const BYTE* reply = nullptr;
  DWORD size = 0;
  const HRESULT buffers = GetBuffers(nullptr, nullptr, &reply, &size, raw);
  if (buffers != S_OK) return buffers;
  if (size < 3) return TzE_MSGSTATE;
  ByteReader in(reply, size);
  BYTE words = 0;
  size_t from = CipReplyHeader::kSize;
  // A 3-byte reply has no size byte here; the range test below refuses it, because the extended
  // status would start at 4.
  in.U8At(3, words);
  if (words == 0 && GetKind() == kMsgSignedEnvelopeBlock) {
    // The embedded reply's extended status, when the reply holds its size byte.
    constexpr size_t kEmbeddedSizeAt = 15;
    // The fixed position holds only because the outer extended status is empty: the embedded reply
    // then starts at 12, and its size byte is 3 further on.
    if (in.U8At(kEmbeddedSizeAt, words)) from = kEmbeddedSizeAt + 1;
  }
  const size_t bytes = 2 * size_t{words};
  // `from` is compared first so that the subtraction cannot wrap.
  if (from > size || size - from < bytes) return TzE_MSGSTATE;
  return CopyOut(reply + from, bytes, buffer, inOutSize);
}

HRESULT TzMsgHandle::CopyReplyData(const BYTE* reply, size_t length, BYTE* buffer, DWORD* inOutSize) const {
  BYTE status = 0;
  size_t offset = 0;
  if (!ParseReplyHeader(&status, &offset, reply, length, 0)) return TzE_MSGSTATE;
  if (!IsAcceptedDataStatus(status)) return TzE_COMM_CIPERROR;
  // The parse guarantees offset <= length. When they are equal, the result is S_OK with size 0.
  return CopyOut(reply + offset, length - offset, buffer, inOutSize);
}

HRESULT TzMsgHandle::GetReplyData(BYTE* buffer, DWORD* inOutSize) const {
  // A real buffer with size 0 is refused here, while a null buffer with size 0 remains a size
  // query. GetObjectReplyData does not make this distinction.
  if (inOutSize == nullptr || (buffer != nullptr && *inOutSize == 0)) return E_INVALIDARG;
  if (record_ == nullptr) return TzE_NOMESSAGE;
  const BYTE* reply = nullptr;
  DWORD size = 0;
  bool fromTmp = false;
  ChooseReply(&reply, &size, &fromTmp);
  return CopyReplyData(reply, size, buffer, inOutSize);
}

HRESULT TzMsgHandle::GetObjectReplyData(BYTE* buffer, DWORD* inOutSize) const {
  if (inOutSize == nullptr) return E_INVALIDARG;
  const BYTE* reply = nullptr;
  DWORD size = 0;
  const HRESULT buffers = GetBuffers(nullptr, nullptr, &reply, &size, false);
  if (buffers != S_OK) return buffers;
  return CopyReplyData(reply, size, buffer, inOutSize);
}

HRESULT TzMsgHandle::GetReadData(BYTE* buffer, DWORD* inOutSize, WORD* dataType, DWORD* extra) const {
  if (inOutSize == nullptr) return E_INVALIDARG;
  // Cleared first because not every path sets them: a large read reports no type, and the block
  // path does not touch `extra`.
  if (dataType != nullptr) *dataType = 0;
  if (extra != nullptr) *extra = 0;
  // Tested before blockCommand_, so a handle with both flags set returns the collected bytes
  // whole, with no header parse and no type taken off.
  if (largeRead_) return CopyOut(blockReply_.data(), blockReply_.size(), buffer, inOutSize);
  if (blockCommand_) return GetBlockReadData(buffer, inOutSize, dataType);
  return GetPlainReadData(buffer, inOutSize, dataType, extra);
}

HRESULT TzMsgHandle::GetBlockReadData(BYTE* buffer, DWORD* inOutSize, WORD* dataType) const {
  const BYTE* reply = nullptr;
  DWORD size = 0;
  const HRESULT buffers = GetBuffers(nullptr, nullptr, &reply, &size, false);
  if (buffers != S_OK) return buffers;
  BYTE status = 0, found = 0;
  size_t offset = 0;
  // The service is taken from the reply itself, by trying each candidate as the exact expected
  // service.
  for (BYTE candidate : {kReadDataService, kReadFragmentedService, kReadOffset, kReadMemory}) {
    if (ParseReplyHeader(&status, &offset, reply, size, candidate)) {
      found = candidate;
      break;
    }
  }
  if (found == 0) return TzE_MSGSTATE;
  WORD classId = 0;
  GetRequestTarget(&classId, nullptr);
  // A 0x53 reply is judged as class 114, whatever class the request was aimed at.
  if (found == kReadMemory) classId = kMsgReplyReadingUserMemoryClass;
  bool accepted = false;
  switch (classId) {
    case kDataTableClass: accepted = found == kReadDataService || found == kReadFragmentedService; break;
    case kMsgReplyReadingUserTemplateClass: accepted = found == kReadDataService; break;
    case kMsgReplyReadingUserMemoryClass: accepted = found == kReadDataService || found == kReadMemory; break;
    case kOffsetReadClassA:
    case kOffsetReadClassB: accepted = found == kReadOffset; break;
    case kErrdClass: accepted = true; break;
    default: break;
  }
  if (!accepted) return TzE_MSGSTATE;
  ByteReader data(reply + offset, size - offset);
  // Reading the type moves the reader, and it happens before the null test of dataType. The 2
  // bytes are thus left out of the copied data even when the caller does not ask for the type: 6
  // bytes of data give 4.
  const bool typed = (classId == kDataTableClass && found != kReadFragmentedService) || found == kReadOffset;
  WORD type = 0;
  // A type prefix comes off only when the data holds it.
  if (typed && data.U16(type) && dataType != nullptr) *dataType = type;
  return CopyOut(data.Here(), data.Remaining(), buffer, inOutSize);
}

HRESULT TzMsgHandle::GetPlainReadData(BYTE* buffer, DWORD* inOutSize, WORD* dataType, DWORD* extra) const {
  if (record_ == nullptr) return TzE_NOMESSAGE;
  const BYTE* reply = record_->ReplyBuf;
  const size_t size = record_->ReplySize;
  // The null and size tests must stay in front, since the first byte is read directly.
  if (reply == nullptr || size == 0 || reply[0] == 0) return TzE_MSGSTATE;
  BYTE status = 0;
  size_t offset = 0;
  if (!ParseHeaderAs(false, &status, &offset, reply, size, 0)) return TzE_MSGSTATE;
  WORD classId = 0;
  GetRequestTarget(&classId, nullptr);
  const BYTE requestService = RequestService();
  ByteReader data(reply + offset, size - offset);
  WORD type = 0;
  if (classId == kDataTableClass && requestService != kReadFragmentedService && data.U16(type) && dataType != nullptr)
    *dataType = type;
  DWORD value = 0;
  // The 4 bytes come off even when `extra` is null, so the copied length does not depend on it: 20
  // bytes of data give 16.
  if (classId == kMsgReplyReadingProgramClass && (requestService == kProgramExtraServiceA || requestService == kProgramExtraServiceB) &&
      data.U32(value) && extra != nullptr)
    *extra = value;
  return CopyOut(data.Here(), data.Remaining(), buffer, inOutSize);
}

HRESULT TzMsgHandle::GetReplyDataType(WORD* form, WORD* code) const {
  // Cleared first, so each failure below leaves both outputs at 0.
  if (form != nullptr) *form = 0;
  if (code != nullptr) *code = 0;
  const BYTE* reply = nullptr;
  size_t size = 0;
  size_t offset = 0;
  if (blockCommand_) {
    DWORD blockSize = 0;
    const HRESULT buffers = GetBuffers(nullptr, nullptr, &reply, &blockSize, false);
    if (buffers != S_OK) return buffers;
    size = blockSize;
    if (!ParseReplyHeader(nullptr, &offset, reply, size, 0)) return TzE_MSGSTATE;
  } else {
    if (record_ == nullptr) return TzE_NOMESSAGE;
    reply = record_->ReplyBuf;
    size = record_->ReplySize;
    if (!ParseHeaderAs(false, nullptr, &offset, reply, size, 0)) return TzE_MSGSTATE;
  }
  WORD classId = 0;
  GetRequestTarget(&classId, nullptr);
  if (classId != kDataTableClass) return TzE_MSGSTATE;
  const ByteReader data(reply + offset, size - offset);
  // Without data there is no prefix to size; the display would count that as an internal error, while it is
  // the device's short reply.
  if (data.Remaining() == 0) return TzE_MSGSTATE;
  WORD value = 0;
  const size_t prefix = oa_ParseDataTableAttribute4(data.Here(), data.Remaining(), &value);
  // Only a prefix of 2 or 4 bytes carries a type code, and only a reply that holds the whole code has one (the
  // display shows a single byte, but a one-byte code is not a type).
  if ((prefix != 2 && prefix != 4) || data.Remaining() < prefix) return TzE_MSGSTATE;
  if (form != nullptr) *form = static_cast<WORD>(prefix);
  if (code != nullptr) *code = value;
  return S_OK;
}

// Takes the 2-byte count out of blockReply_ in place, keeping the header. For a data table read
// nothing marks the count as removed, so a second call would take 2 bytes of data.
bool TzMsgHandle::RemoveDataCount(WORD* count) {
  BYTE status = 0;
  size_t offset = 0;
  if (!ParseReplyHeader(&status, &offset, blockReply_.data(), blockReply_.size(), 0)) return false;
  WORD classId = 0;
  GetRequestTarget(&classId, nullptr);
  ByteReader in(blockReply_.data(), blockReply_.size());
  WORD value = 0;
  if (!in.U16At(offset, value)) return false;
  // Cannot wrap, because the U16At above proved that 2 bytes follow the offset.
  const size_t after = blockReply_.size() - offset - 2;
  // A data table read is recognised by its request alone. For the file class the value must also
  // fit the length: a count of 10 is one only when exactly 12 bytes follow it.
  const bool counted = (classId == kDataTableClass && RequestService() == kReadDataService) ||
                       (classId == kFileClass && after == size_t{value} + 2);
  if (!counted) return false;
  blockReply_.erase(blockReply_.begin() + static_cast<std::ptrdiff_t>(offset),
                    blockReply_.begin() + static_cast<std::ptrdiff_t>(offset + 2));
  if (count != nullptr) *count = value;
  return true;
}
