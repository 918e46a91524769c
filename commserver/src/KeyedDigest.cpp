/*
 * Computes SHA-1 and HMAC-SHA1 and compares digests. Message bytes collect in a 64-byte block that
 * is compressed into five state words each time it fills, and finishing adds the padding and the
 * length. The HMAC runs this hash twice, the second time over the first digest. A state object
 * serves one message, so each hash starts with a new one.
 */
#include "KeyedDigest.h"

#include <vector>

namespace commserver {
namespace {

constexpr size_t kBlockBytes = 64;

// bits must lie between 1 and 31, since a shift by 32 is undefined; the callers use 1, 5 and 30.
uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

class Sha1State {
 public:
  void Absorb(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
      // Compress sets filled_ back to 0, so between calls it stays below 64 and Finish always has
      // room for its 0x80 byte.
      block_[filled_++] = byte;
      if (filled_ == kBlockBytes) Compress();
    }
    bitLength_ += uint64_t{bytes.size()} * 8;
  }
  Digest Finish() {
    const uint64_t bits = bitLength_;
    block_[filled_++] = 0x80;
    // The length needs the last 8 bytes of a block. A 55-byte message stands at 56 after the 0x80
    // and still fits; a 56-byte one stands at 57, so this block is filled with zeros and the
    // length goes into another.
    if (filled_ > kBlockBytes - 8) {
      while (filled_ < kBlockBytes) block_[filled_++] = 0;
      Compress();
    }
    while (filled_ < kBlockBytes - 8) block_[filled_++] = 0;
    for (int i = 7; i >= 0; --i) block_[filled_++] = static_cast<uint8_t>(bits >> (8 * i));
    Compress();
    Digest out{};
    for (size_t word = 0; word < 5; ++word)
      for (size_t b = 0; b < 4; ++b) out[4 * word + b] = static_cast<uint8_t>(h_[word] >> (24 - 8 * b));
    return out;
  }

 private:
  void Compress() {
    uint32_t w[80];
    for (size_t t = 0; t < 16; ++t)
      w[t] = uint32_t{block_[4 * t]} << 24 | uint32_t{block_[4 * t + 1]} << 16 | uint32_t{block_[4 * t + 2]} << 8 |
             block_[4 * t + 3];
    for (size_t t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (size_t t = 0; t < 80; ++t) {
      uint32_t f = 0, k = 0;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const uint32_t next = RotateLeft(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = RotateLeft(b, 30);
      b = a;
      a = next;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    filled_ = 0;
  }

  uint32_t h_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint8_t block_[kBlockBytes] = {};
  size_t filled_ = 0;
  uint64_t bitLength_ = 0;
};

}  // namespace

Digest Sha1Of(std::span<const uint8_t> message) {
  Sha1State state;
  state.Absorb(message);
  return state.Finish();
}

Digest HmacSha1Of(std::span<const uint8_t> key, std::span<const uint8_t> message) {
  std::array<uint8_t, kBlockBytes> padded{};
  // A key over 64 bytes is replaced by its 20-byte digest; one of exactly 64 is used as it is.
  // Shorter ones keep the zeros behind them.
  if (key.size() > kBlockBytes) {
    const Digest shortened = Sha1Of(key);
    std::copy(shortened.begin(), shortened.end(), padded.begin());
  } else {
    std::copy(key.begin(), key.end(), padded.begin());
  }
  std::array<uint8_t, kBlockBytes> inner{}, outer{};
  for (size_t i = 0; i < kBlockBytes; ++i) {
    inner[i] = padded[i] ^ 0x36;
    outer[i] = padded[i] ^ 0x5C;
  }
  Sha1State first;
  first.Absorb(inner);
  first.Absorb(message);
  const Digest innerDigest = first.Finish();
  Sha1State second;
  second.Absorb(outer);
  second.Absorb(innerDigest);
  const Digest mac = second.Finish();
  // Nothing derived from the key stays behind.
  for (auto* block : {&padded, &inner, &outer}) {
    // Writing through volatile keeps the compiler from dropping stores to arrays that are not read
    // again.
    volatile uint8_t* wipe = block->data();
    for (size_t i = 0; i < kBlockBytes; ++i) wipe[i] = 0;
  }
  return mac;
}

bool SameDigest(const Digest& a, std::span<const uint8_t> b) {
  if (b.size() != a.size()) return false;
  // Differences are gathered without an early exit, so the time taken does not tell where the
  // first unequal byte is.
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace commserver
