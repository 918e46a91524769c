/*
 * Reads requests and replies for the packet log by fixed offsets and parsed paths.
 * DecodeLoggedRequest strips an Unconnected Send, then looks inside the Block Command forms, and
 * records in the exchange both the outer request and the one to show. WriteLoggedReplyStatus
 * depends on that record to know where the reply keeps its status bytes, so the request has to be
 * decoded before its reply is written. DumpLoggedRequest likewise uses the offset and service name
 * left by a decode.
 */
#include "messaging/LoggedRequest.h"

#include <cstring>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ClassNames.h"
#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "cip/ReplyHeader.h"
#include "cip/RequestPath.h"
#include "cip/ServiceTable.h"
#include "cip/TraceDumps.h"

namespace {

constexpr size_t kLoggedRequestPathTextRoom = 80;
// Fits an outer request with a two-word path: service and path size take 2 bytes, the path 4, and
// 4 bytes of send parameters follow.
constexpr size_t kUnconnectedSendEmbedded = 10;
constexpr WORD kLoggedRequestUserMemoryClass = 114;
constexpr BYTE kClearMemory = 0x05;
constexpr WORD kTransactionClass = 142;
constexpr BYTE kTransactionStart = 0x57;
constexpr BYTE kTransactionEnd = 0x59;

// Block Command services of the message router.
constexpr BYTE kBlockCommand = 0x32;
constexpr BYTE kHighIntegrityRequest = 0x36;
constexpr BYTE kLoggedRequestHighIntegritySingle = 0x37;
constexpr size_t kHighIntegrityEmbedded = 6;
constexpr size_t kFragmentFlags = 7;
// The envelope puts its own service, path size and two-word path, 6 bytes, in front of the Block
// Command, so its offsets are the plain ones plus 6: 7 becomes 13 and 14 becomes 20.
constexpr size_t kEnvelopeFragmentFlags = 13;
constexpr size_t kBlockEmbedded = 14;
constexpr size_t kEnvelopeBlockEmbedded = 20;
constexpr char kEnvelopeName[] = "Block Command as High Integrity Single Packet";
// Two request heads in a row, 0x36 and then 0x32, each with a two-word path to class 2, instance
// 1.
constexpr BYTE kEnvelopeLead[] = {0x36, 0x02, 0x20, 0x02, 0x24, 0x01, 0x32, 0x02, 0x20, 0x02, 0x24, 0x01};

// Signed replies of the message router and their 24-byte trailer.
constexpr BYTE kSignedBlockReply = 0xB7;
constexpr BYTE kHighIntegrityReply = 0xB6;
constexpr BYTE kSignedSingleReplyA = 0xBA;
constexpr BYTE kSignedSingleReplyB = 0xB9;
constexpr size_t kLoggedRequestTrailer = 24;
constexpr size_t kShortestSigned = 26;

// Only a first fragment carries the head of the embedded request; in later ones there is no path
// to decode.
bool IsFirstFragment(BYTE flags) { return flags == 1 || flags == 3; }

// One request at `offset`: path, class and instance (the last of each), service and names.
bool DecodeAt(AsConfigBlock* config, const BYTE* request, size_t length, size_t offset, LoggedRequest* out) {
  // The offset test comes before the subtraction, which would otherwise wrap. A failed decode
  // returns before it writes to out, so out still holds what an earlier outer decode put there.
  if (request == nullptr || offset >= length) return false;
  AsIOI* chain = as_ParseIOIFromASA(request + offset, length - offset);
  if (chain == nullptr) return false;
  out->offset = offset;
  out->classId = 0;
  out->instance = 0;
  // Later segments overwrite earlier ones, so a path that names two classes is shown under the
  // second.
  for (const AsIOI* node = chain; node != nullptr; node = node->next) {
    if ((node->kinds & kIoiClass) != 0) out->classId = node->classId;
    if ((node->kinds & kIoiInstance) != 0) out->instance = node->instance;
  }
  as_SetDisplayClass(out->classId);
  out->service = request[offset];
  char text[kLoggedRequestPathTextRoom] = {};
  as_FormatIOIPath(chain, text, sizeof text);
  as_FreeIOI(chain);
  out->pathText = text;
  out->serviceName = as_GetServiceName(out->classId, out->service);
  // Cleared explicitly because the same object is decoded into again for an embedded request and
  // must not keep the outer one's time-out.
  out->hasTimeOut = false;
  out->timeOut = 0;
  if (out->classId == kLoggedRequestUserMemoryClass && out->service == kClearMemory) {
    out->hasTimeOut = true;
    out->timeOut = as_GetClearMemoryMessageTimeOut(config);
  } else if (out->classId == kTransactionClass &&
             (out->service == kTransactionStart || out->service == kTransactionEnd)) {
    out->hasTimeOut = true;
    out->timeOut = as_GetTransactionMessageTimeOut(config);
  }
  return true;
}

// The request, or the one an Unconnected Send carries.
bool DecodeUnwrapped(AsConfigBlock* config, const BYTE* request, size_t length, LoggedRequest* out,
                     size_t* failedOffset) {
  *failedOffset = 0;
  if (!DecodeAt(config, request, length, 0, out)) return false;
  // One level only: an Unconnected Send found inside another is shown as it is. The failed offset
  // is set before the inner decode and stays 10 when that succeeds.
  if (out->classId == cip::class_id::kConnectionManager && out->service == cip::service::kUnconnectedSend) {
    *failedOffset = kUnconnectedSendEmbedded;
    if (!DecodeAt(config, request, length, kUnconnectedSendEmbedded, out)) return false;
  }
  return true;
}

void WriteStatus(const BYTE* reply, size_t length, size_t from, WORD classId, BYTE service) {
  if (from < length) as_Dump_STSEXT_Errors(reply + from, length - from, 0xFFFF, classId, service);
}

}  // namespace

bool IsBlockCommandInEnvelope(const BYTE* request, size_t length) {
  return request != nullptr && length >= sizeof kEnvelopeLead &&
         std::memcmp(request, kEnvelopeLead, sizeof kEnvelopeLead) == 0;
}

bool DecodeSentRequest(AsConfigBlock* config, const BYTE* request, size_t length, LoggedRequest* out) {
  size_t failed = 0;
  return DecodeUnwrapped(config, request, length, out, &failed);
}

bool DecodeLoggedRequest(AsConfigBlock* config, const BYTE* request, size_t length, LoggedExchange* out) {
  LoggedRequest& shown = out->shown;
  if (!DecodeUnwrapped(config, request, length, &shown, &out->failedOffset)) return false;
  // Taken after an Unconnected Send is stripped but before an embedded request overwrites shown;
  // the reply is later interpreted by these two values.
  out->outerClass = shown.classId;
  out->outerService = shown.service;
  if (shown.classId != cip::class_id::kMessageRouter ||
      (shown.service != kBlockCommand && shown.service != kHighIntegrityRequest &&
       shown.service != kLoggedRequestHighIntegritySingle))
    return true;
  // Base is 0, or 10 inside an Unconnected Send, and the offsets below count from it. An envelope
  // at base 10 has its flags at 23 and its embedded request at 30.
  const size_t base = shown.offset;
  const BYTE* from = request + base;
  const size_t remaining = length - base;
  out->envelope = IsBlockCommandInEnvelope(from, remaining);
  if (shown.service == kHighIntegrityRequest && !out->envelope) {
    // Built before the next decode, which replaces the service name and path in shown.
    out->prefix = shown.serviceName + " " + shown.pathText + " - ";
    out->failedOffset = base + kHighIntegrityEmbedded;
    return DecodeAt(config, request, length, out->failedOffset, &shown);
  }
  out->blockDisplay = true;
  const size_t flagsAt = base + (out->envelope ? kEnvelopeFragmentFlags : kFragmentFlags);
  BYTE flags = 0;
  if (!ByteReader(request, length).U8At(flagsAt, flags)) {
    out->failedOffset = flagsAt;
    return false;
  }
  if (IsFirstFragment(flags)) {
    out->prefix = (out->envelope ? std::string(kEnvelopeName) : shown.serviceName) + " " + shown.pathText + " - ";
    out->failedOffset = base + (out->envelope ? kEnvelopeBlockEmbedded : kBlockEmbedded);
    return DecodeAt(config, request, length, out->failedOffset, &shown);
  }
  // A later fragment keeps the outer path and gets no prefix; only the name changes to that of the
  // envelope.
  if (out->envelope) shown.serviceName = kEnvelopeName;
  return true;
}

// Matches exact names, so these texts have to stay in step with what as_GetServiceName returns.
bool IsRedactedRequest(const LoggedRequest& request) {
  const std::string& name = request.serviceName;
  return name == "Issue Password" || name == "Cancel Password" || name == "Register Operator Identity";
}

void DumpLoggedRequest(const LoggedRequest& request, const BYTE* bytes, size_t length, size_t from) {
  if (bytes == nullptr || from >= length) return;
  if (!IsRedactedRequest(request)) {
    as_DumpHexBlock('T', bytes + from, length - from);
    return;
  }
  // Service and path go out; the data only as its count.
  BYTE pathWords = 0;
  ByteReader(bytes, length).U8At(request.offset + 1, pathWords);
  // Skips service, path size and path: at offset 10 with a two-word path the data start at 16. If
  // the path size byte is absent it counts as 0, and the clamp below keeps the later subtraction
  // from wrapping.
  size_t dataAt = request.offset + 2 + 2 * size_t{pathWords};
  if (dataAt > length) dataAt = length;
  if (dataAt > from) as_DumpHexBlock('T', bytes + from, dataAt - from);
  char text[64];
  std::snprintf(text, sizeof text, " - %zu data bytes not logged", length - dataAt);
  as_OutputIfModeSet(text);
}

// Writes the reply's own status first, then that of a reply embedded in it. An empty reply writes
// nothing.
void WriteLoggedReplyStatus(const LoggedExchange& exchange, const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  BYTE first = 0;
  if (!in.U8At(0, first)) return;
  const bool routerRequest = exchange.outerClass == cip::class_id::kMessageRouter;
  size_t statusAt = 3;  // the extended status size of the reply holding the Block Command fragment
  if (routerRequest && (first == kSignedBlockReply || first == kHighIntegrityReply)) {
    // Cuts the trailer off so it is not read as extended status: 40 bytes become 16. Replies under
    // 26 bytes are passed whole.
    const size_t withoutTrailer = length >= kShortestSigned ? length - kLoggedRequestTrailer : length;
    if (exchange.envelope) {
      WriteStatus(reply, withoutTrailer, 6, cip::class_id::kMessageRouter, kBlockCommand);
      statusAt = 7;
    } else {
      WriteStatus(reply, withoutTrailer, CipReplyHeader::kGeneralStatusAt, cip::class_id::kMessageRouter,
                  exchange.outerService);
    }
  } else {
    size_t used = length;
    if (routerRequest && (first == kSignedSingleReplyA || first == kSignedSingleReplyB) &&
        length >= kShortestSigned)
      used = length - kLoggedRequestTrailer;
    WriteStatus(reply, used, CipReplyHeader::kGeneralStatusAt, exchange.shown.classId, exchange.shown.service);
  }
  if (exchange.blockDisplay) {
    BYTE words = 0, flags = 0;
    if (!in.U8At(statusAt, words)) return;
    const size_t extended = 2 * size_t{words};
    // Both positions move with the extended status. With the size byte at 3 and one extended word,
    // the flags are at 7 and the embedded status at 16.
    const size_t embeddedStatus = statusAt + 11 + extended;
    if (length > statusAt + 2 + extended && in.U8At(statusAt + 2 + extended, flags) && IsFirstFragment(flags) &&
        embeddedStatus < length)
      WriteStatus(reply, length, embeddedStatus, exchange.shown.classId, exchange.shown.service);
    return;
  }
  if (routerRequest && exchange.outerService == kHighIntegrityRequest) {
    BYTE words = 0;
    // The embedded reply follows the outer header of 4 bytes plus extended status, and its own
    // status is 2 bytes in: offset 6 without extended words, 8 with one.
    if (in.U8At(3, words)) WriteStatus(reply, length, 6 + 2 * size_t{words}, exchange.shown.classId,
                                       exchange.shown.service);
  }
}
