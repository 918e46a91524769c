/*
 * Takes a raw reply apart into the pieces a display prints and writes the integrity trailer lines.
 * PrepareReplyDisplay works from the outside in: it cuts the trailer off the end, steps over the
 * wrapper, reads the status header of what is left and fills the caller's structure only when all
 * of that succeeded. The reply and data pointers in the result point into the caller's buffer,
 * which must outlive them; the sequence count and hash are copied, so ShowIntegrityTrailer does
 * not need that buffer.
 */
#include "cip/ReplyDisplayPrepare.h"

#include <cstdio>
#include <string>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "cip/ReplyHeader.h"
#include "cip/ServiceTable.h"

namespace {

constexpr size_t kReplyDisplayPrepareTrailerBytes = 24;  // a 32-bit sequence count and a 20-byte keyed hash
// Trailer plus wrapper, 24 + 4, so neither subtraction in PrepareReplyDisplay can wrap below zero.
constexpr size_t kShortestTrailedReply = 28;
constexpr size_t kSingleWrapOffset = 4;  // the reply a High Integrity Single Packet wraps
constexpr BYTE kHighIntegritySingle = 0x36;

// Compared with the reply bit still on: 0xB6 answers service 0x36.
bool IsTrailedService(BYTE replyService) {
  switch (replyService) {
    case 0xB6:
    case 0xB8:
    case 0xB9:
    case 0xBA:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsDecodedStatus(BYTE generalStatus) {
  return generalStatus == 0x00 || generalStatus == 0x06 || generalStatus == 0x0A || generalStatus == 0x1E;
}

bool PrepareReplyDisplay(WORD classId, WORD instance, const BYTE* reply, size_t length, PreparedReply* out) {
  if (reply == nullptr || length == 0 || out == nullptr) return false;
  if (length >= 2 && reply[0] == 0 && reply[1] == 0) return false;
  PreparedReply p;
  p.reply = reply;
  p.length = length;
  if (classId == cip::class_id::kMessageRouter && instance == 1 && IsTrailedService(reply[0])) {
    if (length < kShortestTrailedReply) return false;
    p.length = length - kReplyDisplayPrepareTrailerBytes;
    ByteReader trailer(reply + p.length, kReplyDisplayPrepareTrailerBytes);
    p.hasTrailer = trailer.U32(p.sequenceCount) && trailer.Bytes(p.hmac.data(), p.hmac.size());
    if ((reply[0] & cip::service::kCodeMask) == kHighIntegritySingle) {
      p.reply += kSingleWrapOffset;
      p.length -= kSingleWrapOffset;
    }
  }
  CipReplyHeader header;
  if (!header.Read(p.reply, p.length)) return false;
  p.internalService = as_GetPacketInternalService(classId, p.reply, p.length, &p.service);
  p.service &= cip::service::kCodeMask;
  p.generalStatus = header.generalStatus;
  const size_t dataAt = header.DataOffset();
  // The additional status size is the reply's own claim. With 2 words the data would start at 4 +
  // 2 x 2 = 8, so an 8-byte reply gets a null pointer and length 0.
  p.data = dataAt < p.length ? p.reply + dataAt : nullptr;
  p.dataLength = dataAt < p.length ? p.length - dataAt : 0;
  *out = p;
  return true;
}

void DropReplyData(PreparedReply* prepared) {
  prepared->data = nullptr;
  prepared->dataLength = 0;
}

void ShowIntegrityTrailer(const PreparedReply& prepared) {
  if (!prepared.hasTrailer || prepared.sequenceCount == 0) return;
  as_OutputLine("");
  as_OutputLineF("%-40s%08xh", "Sequence Count", static_cast<unsigned>(prepared.sequenceCount));
  // Keyed hashes reach the packet log only when detailed logging was asked for.
  if (!as_IsDetailedLogging()) return;
  char text[48];
  std::snprintf(text, sizeof text, "%-40s", "Firmware HMAC");
  std::string line = text;
  for (size_t i = 0; i < prepared.hmac.size(); ++i) {
    std::snprintf(text, sizeof text, i == 0 ? "%02x" : " %02x", prepared.hmac[i]);
    line += text;
  }
  as_OutputLine(line.c_str());
}
