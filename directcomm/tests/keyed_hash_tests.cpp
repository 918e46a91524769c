// SHA-1 and HMAC-SHA1 against their published test vectors (FIPS 180 "abc" and the long message, RFC 2202
// cases 1 to 7), the digest comparison and the wiping of keys; the signing contexts a packet server is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cip/KeyedHash.h"
#include "DisplayTestSupport.h"
#include "messaging/SigningContext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the high half of each byte first, so 0x0b becomes "0b" and a digest of 20 bytes gives 40
// characters.
std::string Hex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

using display_test::Text;

// The lengths reach the edges of the padding. The message of 56 bytes leaves no room in its block
// of 64 for the marker byte and the 8 length bytes, so a second block is needed. A million bytes
// fill exactly 15625 blocks, and the padding takes one of its own.
TEST(KeyedHash, Sha1OfTheStandardsMessages) {
  const struct {
    Bytes message;
    const char* digest;
  } cases[] = {
      {Text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Text(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Bytes(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    uint8_t digest[kSha1DigestSize];
    cm_Sha1(c.message.data(), c.message.size(), digest);
    EXPECT_EQ(Hex(digest, sizeof digest), c.digest) << c.message.size();
  }
}

TEST(KeyedHash, HmacSha1OfRfc2202Cases) {
  Bytes key4;
  // The bytes 1 to 25 in order, the key of the fourth case.
  for (uint8_t i = 1; i <= 25; ++i) key4.push_back(i);
  // The keys of 80 bytes are longer than the hash's block of 64 and are therefore hashed down to
  // 20 bytes first. The case named after truncation is compared here with all 20 bytes.
  const struct {
    Bytes key;
    Bytes data;
    const char* mac;
  } cases[] = {
      {Bytes(20, 0x0b), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {key4, Bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0c), Text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  int number = 1;
  for (const auto& c : cases) {
    uint8_t mac[kSha1DigestSize];
    cm_HmacSha1(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac);
    EXPECT_EQ(Hex(mac, sizeof mac), c.mac) << "case " << number++;
  }
}

TEST(KeyedHash, DigestsCompareWholeAndKeysAreWiped) {
  uint8_t a[kSha1DigestSize] = {}, b[kSha1DigestSize] = {};
  EXPECT_TRUE(cm_DigestsEqual(a, b, sizeof a));
  // The first, a middle and the last byte, so a comparison that stops early or skips an end would
  // be noticed.
  for (size_t at : {size_t{0}, size_t{10}, kSha1DigestSize - 1}) {
    b[at] = 1;
    EXPECT_FALSE(cm_DigestsEqual(a, b, sizeof a)) << at;
    // Put back, so that each round has exactly one differing byte.
    b[at] = 0;
  }
  Bytes key = Text("secret key");
  cm_WipeBytes(key.data(), key.size());
  // The ten characters become ten zeros: the bytes are overwritten and the vector keeps its
  // length.
  EXPECT_EQ(key, Bytes(10, 0));
}

}  // namespace

namespace {

TEST(SigningContext, NothingIsEstablishedWithoutAKeyAndTheHashIsHmacSha1UnderIt) {
  uint8_t hash[kSha1DigestSize] = {};
  // Single characters rather than a string literal, so sizeof gives 8 and no terminator is hashed.
  const uint8_t data[] = {'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'};
  EXPECT_EQ(NoSigningContext().State(), SigningState::None);
  EXPECT_EQ(NoSigningContext().KeyedHash(data, sizeof data, hash), E_FAIL);

  HmacSigningContext context;
  EXPECT_EQ(context.State(), SigningState::None);
  EXPECT_EQ(context.KeyedHash(data, sizeof data, hash), E_FAIL);
  // Key and data are those of the first HMAC case above, hence the same expected result.
  const Bytes key(20, 0x0b);
  context.SetKey(key.data(), key.size());
  EXPECT_EQ(context.State(), SigningState::Established);
  ASSERT_EQ(context.KeyedHash(data, sizeof data, hash), S_OK);
  EXPECT_EQ(Hex(hash, sizeof hash), "b617318655057264e28bc0b6fb378c8ef146be00");
  // Asked while a key is set, so the refusal comes from the null data and not from a missing key.
  EXPECT_EQ(context.KeyedHash(nullptr, 4, hash), E_INVALIDARG);
  context.SetKey(nullptr, 0);
  EXPECT_EQ(context.State(), SigningState::None) << "an empty key establishes nothing";
  // Set again so that ClearKey() has an established context to end.
  context.SetKey(key.data(), key.size());
  context.ClearKey();
  EXPECT_EQ(context.State(), SigningState::None);
}

}  // namespace
