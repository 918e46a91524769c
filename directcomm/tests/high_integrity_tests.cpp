// High integrity messages: the signed forms of requests, the trailer and its sequence count, the refreshed
// trailer of a resent request, and the check of signed replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "PacketServerFixture.h"
#include "messaging/ResultCodes.h"

namespace packet_server_test {
namespace {

// Service 0x0E with a three-word path to class 1, instance 1, attribute 7. It has no signed
// service code of its own here, so it is the request that leaves inside the 0x36 envelope.
const Bytes kGetAttributeSingle = {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07};
const Bytes kLargeRead = {0x34, 0x02, 0x20, 0x6B, 0x24, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
// One embedded service at offset 4, counted from the service count word: two bytes of count and
// two of offset stand before the 0x0E request.
const Bytes kMultipleService = {0x0A, 0x02, 0x20, 0x02, 0x24, 0x01, 0x01, 0x00, 0x04, 0x00,
                                0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07};
// Starts with 0x37 already, so signing keeps its first byte and takes place even when the handle
// was not marked signed.
const Bytes kPrefixedBlockCommand = {0x37, 0x02, 0x20, 0x02, 0x24, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00};

// Reads four bytes, lowest first; at + 3 must lie inside the bytes. Each byte is widened to DWORD
// before its shift, so a top byte of 0x80 or more never shifts into the sign of an int.
DWORD CountAt(const Bytes& bytes, size_t at) {
  return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 | DWORD{bytes[at + 3]} << 24;
}

class HighIntegrityTest : public PacketServerTest {
 protected:
  struct Signed {
    HRESULT result;
    BOOL wrapped;
    Bytes bytes;
  };
  // Stores the request in the shared handle and signs it with the shared server, so each signing
  // moves the server's counter on for later calls in the same test. Passing false for markSigned
  // leaves the handle's mark as it was.
  Signed Sign(const Bytes& request, bool markSigned = true) {
    SetRequest(request);
    if (markSigned) handle_->MarkSigned();
    Signed out{E_FAIL, FALSE, {}};
    out.result = server_.SignRequest(&out.wrapped, &out.bytes, handle_);
    return out;
  }
};

TEST_F(HighIntegrityTest, EachRequestFormLeavesInItsSignedFormWithTheNextCountAndAKeyedHash) {
  struct Case {
    const char* name;
    Bytes request;
    bool markSigned;
    DWORD kind;
    Bytes head;  // what the signed bytes begin with, before the request's remainder
    size_t keptFrom;
  };
  // All four keep the request from byte 1, since the head already ends with the service code. For
  // the envelope the head is 7 bytes and the request 8, so the body is 7 + 8 - 1 = 14 bytes and
  // the whole message 38 with its 24-byte trailer.
  const Case cases[] = {
      {"envelope", kGetAttributeSingle, true, kMsgSignedEnvelope, {0x36, 0x02, 0x20, 0x02, 0x24, 0x01, 0x0E}, 1},
      {"large read", kLargeRead, true, kMsgSignedRecodedB4, {0x3A}, 1},
      {"multiple service", kMultipleService, true, kMsgSignedMultipleService, {0x38}, 1},
      {"0x37 prefix, unsigned handle", kPrefixedBlockCommand, false, kMsgSignedPrefixed, {0x37}, 1},
  };
  Establish();
  DWORD count = 0;
  for (const Case& c : cases) {
    handle_->Reset();
    // The last case must be signed without a mark, so the one set by the case before it has to be
    // cleared.
    handle_->Unsign();
    const Signed s = Sign(c.request, c.markSigned);
    ASSERT_EQ(s.result, S_OK) << c.name;
    EXPECT_TRUE(s.wrapped) << c.name;
    EXPECT_EQ(handle_->GetKind(), c.kind) << c.name;
    const size_t body = s.bytes.size() - kSignedTrailerSize;
    ASSERT_EQ(body, c.head.size() + c.request.size() - c.keptFrom) << c.name;
    EXPECT_EQ(Bytes(s.bytes.begin(), s.bytes.begin() + c.head.size()), c.head) << c.name;
    EXPECT_EQ(Bytes(s.bytes.begin() + c.head.size(), s.bytes.begin() + body),
              Bytes(c.request.begin() + c.keptFrom, c.request.end()))
        << c.name;
    // The handle is reset between cases but the server's counter is not, so the trailers carry 1,
    // 2, 3 and 4.
    EXPECT_EQ(CountAt(s.bytes, body), ++count) << c.name << ": the first carries 1, each the next";
    // The hash covers the count as well as the body: only the last 20 bytes are left out of its
    // input.
    EXPECT_EQ(Bytes(s.bytes.end() - kSha1DigestSize, s.bytes.end()), Hmac(Bytes(s.bytes.begin(), s.bytes.end() - 20)))
        << c.name;
    EXPECT_EQ(Request(), c.request) << c.name << ": the handle's request is never re-coded";
  }
  EXPECT_EQ(server_.SequenceCounter(), count);
}

TEST_F(HighIntegrityTest, NothingIsSignedWithoutAnEstablishedContextOrBeyondTheLastCount) {
  // No context is established yet. This is no error: the call returns S_OK, the request goes
  // unwrapped, and the mark that Sign put on the handle is gone afterwards.
  const Signed none = Sign(kGetAttributeSingle);
  EXPECT_EQ(none.result, S_OK);
  EXPECT_FALSE(none.wrapped);
  EXPECT_FALSE(handle_->IsSigned());
  EXPECT_EQ(server_.SequenceCounter(), 0u);

  Establish();
  // At the last count a marked request fails instead of leaving unsigned, and the counter stays
  // where it is rather than wrapping to 0.
  server_.SetSequenceCounterForTest(kSequenceExhausted);
  handle_->Unsign();
  const Signed exhausted = Sign(kGetAttributeSingle);
  EXPECT_EQ(exhausted.result, TzE_INTEGRITY);
  EXPECT_EQ(server_.SequenceCounter(), kSequenceExhausted);

  // The resend path must refuse in the same way, and before it touches the buffer: the old count 7
  // and its hash are still there afterwards.
  Bytes resent = WithTrailer({0x37, 0x02, 0x20, 0x02, 0x24, 0x01, 0x01, 0x03, 0x00, 0x00}, 7);
  const Bytes before = resent;
  EXPECT_EQ(server_.ResequenceRequest(handle_, resent.data(), static_cast<DWORD>(resent.size())), TzE_INTEGRITY);
  EXPECT_EQ(resent, before) << "count 0 is never written";
}

TEST_F(HighIntegrityTest, AResentRequestTakesTheNextCountAndAFreshHash) {
  Establish();
  SetRequest(kPrefixedBlockCommand);
  // Sets by hand the state a sent 0x37 request leaves on its handle, since no SignRequest runs in
  // this test.
  handle_->BeginBlockCommand();
  handle_->MarkSigned();
  handle_->SetKind(kMsgSignedPrefixed);
  server_.SetSequenceCounterForTest(5);
  const Bytes body = {0x37, 0x02, 0x20, 0x02, 0x24, 0x01, 0x01, 0x03, 0x00, 0x00};
  // The request carries 3 while the counter stands at 5, so the resend writes 6, hashes again in
  // place and moves the counter to 6.
  Bytes request = WithTrailer(body, 3);
  ASSERT_EQ(server_.ResequenceRequest(handle_, request.data(), static_cast<DWORD>(request.size())), S_OK);
  EXPECT_EQ(request, WithTrailer(body, 6));
  EXPECT_EQ(server_.SequenceCounter(), 6u);
  // With the counter at 6 the next count is 7, which this request already carries under a matching
  // hash.
  Bytes current = WithTrailer(body, 7);
  const Bytes unchanged = current;
  ASSERT_EQ(server_.ResequenceRequest(handle_, current.data(), static_cast<DWORD>(current.size())), S_OK);
  EXPECT_EQ(current, unchanged) << "the count it already carries";
}

TEST_F(HighIntegrityTest, ASignedReplyMustCarryTheExpectedCountAndHashUnlessItIsAShortError) {
  const Bytes success = {0x8E, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
  struct Case {
    const char* name;
    Bytes reply;
    HRESULT result;
    Bytes stripped;  // empty: not looked at
  };
  Bytes badHash = WithTrailer(success, 1);
  badHash.back() ^= 0x01;
  // A full trailer needs 28 bytes: 4 of reply header and 24 of count and hash. Anything shorter
  // passes only when its third byte, the status, is present and not 0. Hence 27 zero bytes fail,
  // the same 27 with status 5 pass, and a two-byte reply fails for want of a status.
  const Case cases[] = {
      {"valid", WithTrailer(success, 1), S_OK, success},
      {"previous count, right hash", WithTrailer(success, 0), TzE_INTEGRITY, {}},
      {"wrong hash", badHash, TzE_INTEGRITY, {}},
      {"27-byte success", Bytes(27, 0x00), TzE_INTEGRITY, {}},
      {"short success", {0x8E, 0x00, 0x00, 0x00}, TzE_INTEGRITY, {}},
      {"no status", {0x8E, 0x00}, TzE_INTEGRITY, {}},
      {"short error", {0x8E, 0x00, 0x08, 0x00, 0x00}, S_OK, {}},
      {"27-byte error", [] { Bytes b(27, 0x00); b[2] = 0x05; return b; }(), S_OK, {}},
  };
  Establish();
  for (const Case& c : cases) {
    handle_->Reset();
    SetRequest(kGetAttributeSingle);
    handle_->Unsign();
    const Signed s = Sign(kGetAttributeSingle);
    ASSERT_EQ(s.result, S_OK) << c.name;
    // Each Sign takes another count, so the second case would otherwise expect 2. Both the
    // handle's expected count and the server's counter go back to 1, the count the valid replies
    // were built with.
    handle_->SetExpectedSequence(1);
    server_.SetSequenceCounterForTest(1);
    // The check strips the trailer from the vector it is given, so it works on a copy of the
    // constant case.
    Bytes reply = c.reply;
    EXPECT_EQ(server_.VerifySignedReply(&reply, handle_), c.result) << c.name;
    EXPECT_EQ(server_.SequenceCounter(), 1u) << c.name << ": the counter never goes back";
    if (!c.stripped.empty()) { EXPECT_EQ(reply, c.stripped) << c.name; }
  }
}

TEST_F(HighIntegrityTest, AMultipleServiceReplyIsCheckedOverItsStoredRawCopy) {
  Establish();
  // This first signing takes count 1, which the reply's trailer must carry.
  ASSERT_EQ(Sign(kMultipleService).result, S_OK);
  const Bytes reply = WithTrailer({0x8A, 0x00, 0x00, 0x00, 0x00, 0x00}, 1);
  // The trailer itself is right; the check fails only because the handle holds no raw copy. The
  // same bytes pass once SetExtraData has stored them.
  Bytes missing = reply;
  EXPECT_EQ(server_.VerifySignedReply(&missing, handle_), TzE_INTEGRITY) << "no raw copy stored";
  handle_->SetExtraData(reply.data(), reply.size());
  Bytes checked = reply;
  EXPECT_EQ(server_.VerifySignedReply(&checked, handle_), S_OK);
}

// The trailer recomputed by OpenSSL over the exact bytes signed here, under the same key.
TEST_F(HighIntegrityTest, TheTrailerHashAgreesWithOpenSsl) {
  if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
  Establish();
  const Signed s = Sign(kGetAttributeSingle);
  ASSERT_EQ(s.result, S_OK);
  // The process id keeps test processes running side by side from writing the same file.
  const auto file = std::filesystem::temp_directory_path() / ("kpl_signed_" + std::to_string(::getpid()) + ".bin");
  {
    // The inner scope closes the stream, so all bytes are on disk before openssl opens the file.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size() - 20));
  }
  // With -r the digest comes first on the line, so its 40 hex digits can be cut from the front.
  const std::string command = "openssl dgst -sha1 -mac HMAC -macopt key:" + kTestKey + " -r " + file.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::filesystem::remove(file);
  ASSERT_TRUE(read);
  std::string expected;
  for (auto it = s.bytes.end() - 20; it != s.bytes.end(); ++it) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", *it);
    expected += hex;
  }
  EXPECT_EQ(std::string(line).substr(0, 40), expected);
}

}  // namespace
}  // namespace packet_server_test
