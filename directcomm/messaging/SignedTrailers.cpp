// Taking the trailer (sequence count and keyed hash) off a signed reply and storing what is left as the
// handle's reply.
#include <vector>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ReplyHeader.h"
#include "messaging/MsgHandle.h"

namespace {

constexpr size_t kShortestTrailed = 28;  // more than 27 bytes
constexpr BYTE kRestoredB4 = 0xB4;
constexpr BYTE kRestoredB3 = 0xB3;
constexpr BYTE kRestoredMultiple = 0x8A;

// Where the trailer of the raw reply starts, the part kept and the reply kind after it, or nothing.
struct TrailerCut {
  bool taken = false;
  size_t keepFrom = 0;
  size_t keepTo = 0;  // the trailer's start
  int restoredService = -1;
  DWORD replyKind = 0;
};

TrailerCut FindTrailer(DWORD kind, const BYTE* raw, size_t size) {
  TrailerCut cut;
  CipReplyHeader header;
  if (!header.Read(raw, size)) return cut;
  const size_t headerSize = header.DataOffset();
  const size_t trailerAt = size >= kSignedTrailerSize ? size - kSignedTrailerSize : 0;
  switch (kind) {
    case kMsgSignedPrefixed:
      cut.taken = size >= kShortestTrailed;
      cut.replyKind = kMsgBlockCommand;
      break;
    case kMsgSignedRecodedB4:
    case kMsgSignedRecodedB3:
    case kMsgSignedMultipleService: {
      const bool inTrailerRange = size >= kSignedTrailerSize && size < kShortestTrailed;
      cut.taken = size >= headerSize + kSignedTrailerSize && !inTrailerRange;
      if (kind == kMsgSignedMultipleService) cut.taken = cut.taken && size > headerSize + 2;
      cut.restoredService = kind == kMsgSignedRecodedB4   ? kRestoredB4
                            : kind == kMsgSignedRecodedB3 ? kRestoredB3
                                                          : kRestoredMultiple;
      cut.replyKind = kind == kMsgSignedRecodedB4 ? 2 : kind == kMsgSignedRecodedB3 ? 3 : 4;
      break;
    }
    case kMsgSignedEnvelope:
    case kMsgSignedEnvelopeBlock: {
      cut.taken = size >= kShortestTrailed && size > headerSize + 4;
      if (cut.taken && header.generalStatus == 0) {
        // The embedded reply follows 2 bytes after the envelope header and must end before the trailer.
        CipReplyHeader embedded;
        const size_t embeddedAt = headerSize + 2;
        cut.taken = embeddedAt <= trailerAt && embedded.Read(raw + embeddedAt, trailerAt - embeddedAt) &&
                    embedded.DataOffset() <= trailerAt - embeddedAt;
        cut.keepFrom = embeddedAt;
      }
      cut.replyKind = kind == kMsgSignedEnvelopeBlock ? kMsgBlockCommand : kMsgOrdinary;
      break;
    }
    default:
      break;
  }
  if (!cut.taken) {
    cut.keepFrom = 0;
    // The re-coded kinds fall back to an ordinary reply; the others keep their reply kind.
    if (cut.restoredService >= 0) cut.replyKind = 0;
  }
  cut.keepTo = cut.taken ? trailerAt : size;
  return cut;
}

}  // namespace

bool TzMsgHandle::StripSignedTrailer(DWORD kind, DWORD* sequence, BYTE* hash, bool intoTmp) {
  const bool known = kind == kMsgSignedRecodedB4 || kind == kMsgSignedRecodedB3 ||
                     kind == kMsgSignedMultipleService || kind == kMsgSignedEnvelope ||
                     kind == kMsgSignedEnvelopeBlock || kind == kMsgSignedPrefixed;
  if (!known || record_ == nullptr || record_->msgKind != kind) return false;
  const BYTE* raw = record_->rawReplyBuf;
  const size_t size = raw != nullptr ? record_->rawReplySize : 0;
  std::vector<BYTE> stored;
  if (size <= 3) {
    // Nothing usable came back: an "Invalid Reply" reply to the request's service.
    stored = {static_cast<BYTE>(RequestService() | cip::service::kReplyBit), 0, cip::status::kInvalidReplyReceived,
              0};
    record_->replyKind = 0;
  } else {
    const TrailerCut cut = FindTrailer(kind, raw, size);
    stored.assign(raw + cut.keepFrom, raw + cut.keepTo);
    if (cut.taken) {
      ByteReader trailer(raw + cut.keepTo, kSignedTrailerSize);
      DWORD count = 0;
      trailer.U32(count);
      if (sequence != nullptr) *sequence = count;
      if (hash != nullptr) trailer.Bytes(hash, kHashSize);
      if (cut.restoredService >= 0 && !stored.empty()) stored[0] = static_cast<BYTE>(cut.restoredService);
    } else if (stored.size() > CipReplyHeader::kGeneralStatusAt &&
               stored[CipReplyHeader::kGeneralStatusAt] == cip::status::kSuccess) {
      // A reply too short to carry its trailer cannot be trusted.
      stored[CipReplyHeader::kGeneralStatusAt] = cip::status::kInvalidReplyReceived;
    }
    record_->replyKind = cut.replyKind;
  }
  StoreReply(stored.data(), stored.size(), intoTmp);
  return true;
}
