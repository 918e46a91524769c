// The stand-in's signed requests: its own HMAC-SHA1 against the published vectors, the check of a request's
// trailer, what a signed request carries, and the signature of its reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/BlockCommands.h"
#include "../src/KeyedDigest.h"
#include "../src/SignedRequests.h"

namespace commserver {
namespace {

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// High half of each byte first and in lower case, as the expected strings are written: 0xb6 gives
// "b6".
std::string HexOf(const Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// The 80-byte keys exceed SHA-1's 64-byte block, so HMAC must hash them before use; the shorter
// keys are padded instead. The million bytes fill exactly 15625 blocks, which puts the padding in
// a block of its own.
TEST(StandInKeyedDigest, AgreesWithRfc2202AndFips180) {
  Bytes counting;
  for (uint8_t i = 1; i <= 25; ++i) counting.push_back(i);
  const struct {
    Bytes key;
    Bytes data;
    const char* mac;
  } cases[] = {
      {Bytes(20, 0x0b), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {counting, Bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0c), Text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  int number = 0;
  for (const auto& c : cases) EXPECT_EQ(HexOf(HmacSha1Of(c.key, c.data)), c.mac) << "case " << ++number;
  EXPECT_EQ(HexOf(Sha1Of(Text("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(HexOf(Sha1Of(Bytes(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

const Bytes kKey = Text("Jefe");

// Appends a 24-byte trailer: the count in four bytes, low byte first (5 gives 05 00 00 00), then
// the 20-byte MAC. The MAC is taken after the count is appended and so covers it; a 12-byte
// request becomes 36 bytes.
Bytes Signed(Bytes request, uint32_t count, const Bytes& key = kKey) {
  for (int shift = 0; shift < 32; shift += 8) request.push_back(static_cast<uint8_t>(count >> shift));
  const Digest mac = HmacSha1Of(key, request);
  request.insert(request.end(), mac.begin(), mac.end());
  return request;
}

TEST(StandInSignedRequests, ATrailerHoldsOnlyUnderTheKeyWithACountAboveTheLast) {
  // An outer service 0x36 with a 2-word path to class 2, instance 1, then the inner request:
  // service 0x01, a 2-word path to class 1, instance 1, no data.
  const Bytes envelope = {0x36, 0x02, 0x20, 0x02, 0x24, 0x01, 0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
  EXPECT_EQ(CheckSignedRequest(kKey, Signed(envelope, 5), 4), 5u);
  // The count must be strictly above the last one: 5 passes after 4 but not after 5.
  EXPECT_EQ(CheckSignedRequest(kKey, Signed(envelope, 5), 5), std::nullopt) << "a count used before";
  EXPECT_EQ(CheckSignedRequest(kKey, Signed(envelope, 5, Text("Jeff")), 0), std::nullopt) << "another key";
  Bytes spoilt = Signed(envelope, 5);
  // Byte 8 opens the inner path; it turns from 0x20 to 0x21 while the trailer stays as it was, so
  // the MAC no longer matches.
  spoilt[8] ^= 0x01;
  EXPECT_EQ(CheckSignedRequest(kKey, spoilt, 0), std::nullopt) << "a changed byte";
  // One byte more than a trailer, so length alone does not rule it out; its count of 0 is not
  // above 0 either.
  EXPECT_EQ(CheckSignedRequest(kKey, Bytes(25, 0), 0), std::nullopt) << "no trailer";
  EXPECT_EQ(CheckSignedRequest({}, Signed(envelope, 5), 0), std::nullopt) << "no key";

  // Unwrapping takes no key and so cannot check the MAC; that is CheckSignedRequest's part.
  const auto inner = UnwrapSignedRequest(Signed(envelope, 5));
  ASSERT_TRUE(inner);
  EXPECT_TRUE(inner->enveloped);
  EXPECT_EQ(inner->service, 0x01);
  EXPECT_EQ(inner->path, (Bytes{0x20, 0x01, 0x24, 0x01}));
  EXPECT_TRUE(inner->data.empty());
  // Without an envelope the outer path stays the request's own, the service 0x3A reads as 0x34,
  // and the data ends where the trailer begins.
  const auto largeRead = UnwrapSignedRequest(Signed({0x3A, 0x02, 0x20, 0x6B, 0x24, 0x01, 0x10, 0x00}, 1));
  ASSERT_TRUE(largeRead);
  EXPECT_EQ(largeRead->service, 0x34);
  EXPECT_EQ(largeRead->data, (Bytes{0x10, 0x00}));
  // Nine words need 18 path bytes and only one precedes the trailer. The trailer's 24 bytes would
  // make up the length, so the bound has to leave them out.
  EXPECT_FALSE(UnwrapSignedRequest(Signed({0x36, 0x09, 0x20}, 1))) << "a path past the end";
}

TEST(StandInSignedRequests, ARepliesSignatureCoversItsHeaderDataAndCount) {
  devicesim::CipAnswer answer = EnvelopeAnswer(0x01, devicesim::CipAnswer{0, {}, {0x01, 0x00}});
  // The inner reply's length, 6, comes first with its low byte leading, then the reply itself:
  // 0x01 | 0x80 = 0x81, a zero byte, status 0, no extended words, and the two data bytes.
  EXPECT_EQ(answer.data, (Bytes{0x06, 0x00, 0x81, 0x00, 0x00, 0x00, 0x01, 0x00}));
  // The signature covers the header that EncodeReply writes afterwards, so both calls must be
  // given the same service and the answer must not change between them.
  SignAnswer(kKey, 0x36, answer, 7);
  const Bytes reply = EncodeReply(0x36, answer);
  ASSERT_EQ(reply.size(), 4u + 8u + 24u);
  EXPECT_EQ(Bytes(reply.end() - 24, reply.end() - 20), (Bytes{7, 0, 0, 0}));
  const Digest mac = HmacSha1Of(kKey, std::span<const uint8_t>(reply).first(reply.size() - 20));
  EXPECT_EQ(Bytes(reply.end() - 20, reply.end()), Bytes(mac.begin(), mac.end()));
}

TEST(StandInSignedRequests, ASignedBlockCommandIsCarriedOutOnlyWhenItsWholeRequestHolds) {
  const Bytes request = {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x01};
  // Puts an 8-byte header before the whole request. The size is cast to one byte, so the request
  // must stay below 256 bytes; a signed one here has 8 + 24 = 32.
  const auto onlyFragment = [](const Bytes& whole) {
    Bytes fragment = {1, 3, 0, 0, static_cast<uint8_t>(whole.size()), 0, 0, 0};
    fragment.insert(fragment.end(), whole.begin(), whole.end());
    return fragment;
  };
  struct Case {
    const char* what;
    Bytes whole;
    uint8_t outerStatus;
    Bytes innerHeader;  // the first bytes of the whole reply
  };
  // The cases share one device and one last count, so their order matters: the second is refused
  // only because the first used up count 5, and the last passes because 9 is higher.
  const Case cases[] = {
      {"holds", Signed(request, 5), 0x00, {0x8E, 0x00, 0x00, 0x00}},
      {"the same count again", Signed(request, 5), 0x1E, {0x8E, 0x00, 0x0F, 0x01, 0x0F, 0x02}},
      {"another key", Signed(request, 6, Text("Other")), 0x1E, {0x8E, 0x00, 0x0F, 0x01, 0x0F, 0x02}},
      {"no trailer", request, 0x1E, {0x8E, 0x00, 0x0F, 0x01, 0x0F, 0x02}},
      {"a higher count", Signed(request, 9), 0x00, {0x8E, 0x00, 0x00, 0x00}},
  };
  BlockCommandDevice device;
  uint32_t lastCount = 0;
  // The seal points at `lastCount`, so the variable must outlive it, and the test sees through it
  // which count was accepted last.
  const WholeRequestSeal seal{kKey, &lastCount};
  int executed = 0;
  const auto execute = [&executed](uint8_t, const Bytes&, const Bytes&) {
    ++executed;
    return devicesim::CipAnswer{0, {}, {0x2A, 0x00}};
  };
  for (const Case& c : cases) {
    const int before = executed;
    const devicesim::CipAnswer answer = device.Take("t", onlyFragment(c.whole), 500, execute, &seal);
    EXPECT_EQ(answer.generalStatus, c.outerStatus) << c.what;
    ASSERT_GE(answer.data.size(), 8u + c.innerHeader.size()) << c.what;
    // The answer also starts with an 8-byte header; the whole reply comes after it.
    const Bytes whole(answer.data.begin() + 8, answer.data.end());
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.innerHeader.size())),
              c.innerHeader)
        << c.what;
    EXPECT_EQ(executed - before, c.outerStatus == 0 ? 1 : 0) << c.what;
    if (c.outerStatus != 0) {
      // Four header bytes and one extended status word, 0x020F with its low byte first, and no
      // trailer.
      EXPECT_EQ(whole.size(), 6u) << c.what << ": a refusal is not signed";
      continue;
    }
    // The whole reply is signed with the whole request's count.
    ASSERT_EQ(whole.size(), 4u + 2u + kTrailerBytes) << c.what;
    // Header and data take 4 + 2 bytes, so the count starts at byte 6. One byte is enough to
    // compare, since the accepted counts are 5 and 9.
    EXPECT_EQ(Bytes(whole.begin() + 6, whole.begin() + 10), (Bytes{static_cast<uint8_t>(lastCount), 0, 0, 0}));
    const Digest mac = HmacSha1Of(kKey, std::span<const uint8_t>(whole).first(whole.size() - 20));
    EXPECT_EQ(Bytes(whole.end() - 20, whole.end()), Bytes(mac.begin(), mac.end())) << c.what;
    EXPECT_EQ(device.Requests().back(), request) << c.what << ": carried out without its trailer";
  }
  EXPECT_EQ(lastCount, 9u);
}

}  // namespace
}  // namespace commserver
