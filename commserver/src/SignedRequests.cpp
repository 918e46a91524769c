/*
 * Checks and unwraps signed requests and signs replies. The trailer is a four-byte count, low byte
 * first, followed by an HMAC-SHA1 over all that precedes the digest. Unwrapping only strips the
 * trailer and verifies nothing, so CheckSignedRequest has to succeed on the same bytes first.
 */
#include "SignedRequests.h"

#include "KeyedDigest.h"

namespace commserver {
namespace {

constexpr uint8_t kEnvelope = 0x36;
constexpr uint8_t kSignedBlockCommand = 0x37;
constexpr uint8_t kSignedMultipleService = 0x38;
constexpr uint8_t kSignedLargeWrite = 0x39;
constexpr uint8_t kSignedLargeRead = 0x3A;

uint32_t ReadU32(std::span<const uint8_t> at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Service, path and data of a request (service, path size in words, path, data); nullopt when cut off.
std::optional<InnerRequest> SplitRequest(std::span<const uint8_t> request) {
  if (request.size() < 2) return std::nullopt;
  const size_t pathBytes = 2 * size_t{request[1]};
  if (request.size() < 2 + pathBytes) return std::nullopt;
  InnerRequest inner;
  inner.service = request[0];
  inner.path.assign(request.begin() + 2, request.begin() + 2 + static_cast<std::ptrdiff_t>(pathBytes));
  inner.data.assign(request.begin() + 2 + static_cast<std::ptrdiff_t>(pathBytes), request.end());
  return inner;
}

}  // namespace

// A range test, which relies on the five service codes being consecutive.
bool IsSignedService(uint8_t service) { return service >= kEnvelope && service <= kSignedLargeRead; }

std::optional<uint32_t> CheckSignedRequest(std::span<const uint8_t> key, std::span<const uint8_t> request,
                                           uint32_t lastCount) {
  if (key.empty() || request.size() < kTrailerBytes + 2) return std::nullopt;
  const size_t hashAt = request.size() - sizeof(Digest);
  const Digest expected = HmacSha1Of(key, request.first(hashAt));
  // The digest covers the count as well, so the count is read only once it is known to be
  // unaltered.
  if (!SameDigest(expected, request.subspan(hashAt))) return std::nullopt;
  const uint32_t count = ReadU32(request.subspan(hashAt - 4, 4));
  // The count must rise: after 7, another 7 is refused and 8 is accepted. The caller has to keep
  // the returned count and pass it as lastCount next time.
  if (count <= lastCount) return std::nullopt;
  return count;
}

std::optional<InnerRequest> UnwrapSignedRequest(std::span<const uint8_t> request) {
  if (request.size() < kTrailerBytes) return std::nullopt;
  auto outer = SplitRequest(request.first(request.size() - kTrailerBytes));
  if (!outer) return std::nullopt;
  switch (outer->service) {
    case kEnvelope: {
      // The envelope's data is itself a complete request; the envelope's own path is dropped.
      auto inner = SplitRequest(outer->data);
      if (!inner) return std::nullopt;
      inner->enveloped = true;
      return inner;
    }
    // The signed variants become their plain service codes with path and data unchanged. A block
    // command keeps its code and is marked by a flag instead.
    case kSignedMultipleService: outer->service = 0x0A; return outer;
    case kSignedLargeWrite: outer->service = 0x33; return outer;
    case kSignedLargeRead: outer->service = 0x34; return outer;
    case kSignedBlockCommand: outer->blockCommand = true; return outer;
    default: return std::nullopt;
  }
}

// The embedded reply follows its 16-bit length. The outer status keeps its default, so an inner
// failure shows only inside the embedded reply.
devicesim::CipAnswer EnvelopeAnswer(uint8_t innerService, const devicesim::CipAnswer& inner) {
  const Bytes embedded = EncodeReply(innerService, inner);
  devicesim::CipAnswer outer;
  outer.data.push_back(static_cast<uint8_t>(embedded.size() & 0xFF));
  outer.data.push_back(static_cast<uint8_t>(embedded.size() >> 8));
  outer.data.insert(outer.data.end(), embedded.begin(), embedded.end());
  return outer;
}

// The digest must cover the reply header too, so the answer is encoded in full, signed, and only
// the trailer is copied back. Status and data must be final by then, as a later change would no
// longer match the digest.
void SignAnswer(std::span<const uint8_t> key, uint8_t service, devicesim::CipAnswer& answer, uint32_t count) {
  Bytes reply = EncodeReply(service, answer);
  SignReplyBytes(key, reply, count);
  answer.data.insert(answer.data.end(), reply.end() - static_cast<std::ptrdiff_t>(kTrailerBytes), reply.end());
}

void SignReplyBytes(std::span<const uint8_t> key, Bytes& reply, uint32_t count) {
  for (int shift = 0; shift < 32; shift += 8) reply.push_back(static_cast<uint8_t>(count >> shift));
  const Digest mac = HmacSha1Of(key, reply);
  reply.insert(reply.end(), mac.begin(), mac.end());
}

}  // namespace commserver
