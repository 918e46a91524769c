/*
 * Computes SHA-1 and HMAC-SHA1 without outside help. A Sha1 object gathers bytes from successive
 * Update calls, folds each full 64-byte block into its five state words, and in Finish pads the
 * message, writes the digest and wipes its block. It serves one message only, since nothing resets
 * the state. cm_HmacSha1 chains two such objects, feeding the inner digest to the outer one, and
 * wipes its key-derived buffers.
 */
#include "cip/KeyedHash.h"

#include <array>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 64;
constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;

// `bits` must be 1 to 31; 0 would shift by 32, which is undefined.
uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

class Sha1 {
 public:
  void Update(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      block_[used_++] = data[i];
      if (used_ == kBlockSize) {
        Compress();
        used_ = 0;
      }
    }
    bits_ += uint64_t{length} * 8;
  }
  void Finish(uint8_t digest[kSha1DigestSize]) {
    // Saved first, because the padding also goes through Update and would be counted.
    const uint64_t bits = bits_;
    const uint8_t one = 0x80;
    Update(&one, 1);
    // Zeros run up to byte 56, leaving 8 for the length. A 3-byte message gets 52; a 60-byte one
    // gets 3 to fill its block and 56 more in the next.
    const uint8_t zero = 0;
    while (used_ != kBlockSize - 8) Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Update(length, sizeof length);
    for (size_t i = 0; i < state_.size(); ++i)
      for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
    cm_WipeBytes(block_.data(), block_.size());
  }

 private:
  void Compress() {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{block_[4 * i]} << 24 | uint32_t{block_[4 * i + 1]} << 16 | uint32_t{block_[4 * i + 2]} << 8 |
             uint32_t{block_[4 * i + 3]};
    for (int i = 16; i < 80; ++i) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f = 0, k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = RotateLeft(b, 30);
      b = a;
      a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    // Under HMAC these words can hold the padded key.
    cm_WipeBytes(w, sizeof w);
  }

  std::array<uint32_t, 5> state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::array<uint8_t, kBlockSize> block_{};
  size_t used_ = 0;
  uint64_t bits_ = 0;
};

}  // namespace

void cm_Sha1(const uint8_t* data, size_t length, uint8_t digest[kSha1DigestSize]) {
  Sha1 hash;
  // Null data is hashed as an empty message, whatever the length.
  if (data != nullptr) hash.Update(data, length);
  hash.Finish(digest);
}

void cm_HmacSha1(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                 uint8_t mac[kSha1DigestSize]) {
  // The zeros pad a short key; a hashed key fills 20 bytes and leaves 44 zero.
  uint8_t block[kBlockSize] = {};
  // A key longer than a block is hashed first.
  if (keyLength > kBlockSize)
    cm_Sha1(key, keyLength, block);
  else if (keyLength != 0)
    std::memcpy(block, key, keyLength);
  uint8_t pad[kBlockSize];
  for (size_t i = 0; i < kBlockSize; ++i) pad[i] = block[i] ^ kInnerPad;
  uint8_t inner[kSha1DigestSize];
  Sha1 innerHash;
  innerHash.Update(pad, sizeof pad);
  if (data != nullptr) innerHash.Update(data, length);
  innerHash.Finish(inner);
  for (size_t i = 0; i < kBlockSize; ++i) pad[i] = block[i] ^ kOuterPad;
  Sha1 outerHash;
  outerHash.Update(pad, sizeof pad);
  outerHash.Update(inner, sizeof inner);
  outerHash.Finish(mac);
  cm_WipeBytes(block, sizeof block);
  cm_WipeBytes(pad, sizeof pad);
  cm_WipeBytes(inner, sizeof inner);
}

bool cm_DigestsEqual(const uint8_t* a, const uint8_t* b, size_t length) {
  // Collects differing bits without an early exit. Length 0 compares as equal.
  uint8_t difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

void cm_WipeBytes(void* bytes, size_t length) {
  volatile uint8_t* at = static_cast<volatile uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) at[i] = 0;
}
