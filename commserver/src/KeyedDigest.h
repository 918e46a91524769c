// The stand-in's own keyed hash for signed messages: SHA-1 and HMAC-SHA1, written for the stand-in alone so
// that a fault on either side of a signed exchange shows as a mismatch.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace commserver {

using Digest = std::array<uint8_t, 20>;

Digest Sha1Of(std::span<const uint8_t> message);
Digest HmacSha1Of(std::span<const uint8_t> key, std::span<const uint8_t> message);
// Equal digests, every byte looked at.
bool SameDigest(const Digest& a, std::span<const uint8_t> b);

}  // namespace commserver
