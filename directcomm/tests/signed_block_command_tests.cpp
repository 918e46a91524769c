// Signed Block Commands against the communication server stand-in: each fragment goes out as service 0x37 with
// a trailer of its own and its answer is checked on its own; the whole request carries the trailer the device
// checks once it has put the request together, and the whole reply comes back signed with that request's count.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "BlockCommandFixture.h"
#include "messaging/ResultCodes.h"

namespace packet_exchange_test {
namespace {

class SignedBlockCommandTest : public BlockCommandTest {
 protected:
  void SignUnder(const std::string& deviceKey) {
    const std::string key = "Jefe";
    signing_.SetKey(reinterpret_cast<const BYTE*>(key.data()), key.size());
    server_->SetSigningContext(&signing_);
    Control<CsCtl_SetSigningKey_Fn>("CsCtl_SetSigningKey")(reinterpret_cast<const uint8_t*>(deviceKey.data()),
                                                           static_cast<uint32_t>(deviceKey.size()));
  }
  // A transfer on a handle marked signed before it begins, or on one the send marks signed (signing mode 2).
  HRESULT SendOn(const Bytes& request, bool signedFirst) {
    std::vector<BYTE>* send = nullptr;
    std::vector<BYTE>* reply = nullptr;
    handle_->Reset();
    handle_->Unsign();
    if (signedFirst) handle_->MarkSigned();
    const HRESULT prepared = server_->PrepareBlockCommand(handle_, &send, &reply);
    if (prepared != S_OK) return prepared;
    *send = request;
    sent_ = 0;
    return server_->SendBlockCommand(handle_, 0, &sent_, false);
  }
  // The requests the stand-in took since the transfer began: service and data length.
  std::vector<std::pair<uint32_t, size_t>> Taken() {
    std::vector<std::pair<uint32_t, size_t>> taken;
    for (uint32_t i = first_; i < RequestCount(); ++i)
      taken.emplace_back(LoggedRequest(i).service, LoggedPart(i, kCsPartData).size());
    return taken;
  }
};

// What one transfer sends and what the device answers without signing.
struct SignedTransferCase {
  const char* what;
  Bytes request;
  size_t scriptedReply;  // bytes of a scripted success reply; 0 for the device's own answer
  size_t fragments;      // fragments that carry the request (the rest fetch reply parts)
  bool replyInParts;
};

Bytes ScriptedSuccess(size_t length) {
  Bytes reply = {0x8E, 0x00, 0x00, 0x00};
  for (size_t i = 0; i < length; ++i) reply.push_back(static_cast<BYTE>(i * 13));
  return reply;
}

TEST_P(SignedBlockCommandTest, SignedTransfersGiveTheRepliesOfUnsignedOnes) {
  // A signed fragment carries 450 request bytes: the connection size less the signed overhead of 50.
  constexpr DWORD kSignedFragment = 450;
  const SignedTransferCase cases[] = {
      {"one fragment, the device's reply", AttributeListRequest(3), 0, 1, false},
      {"two fragments, the device's reply in parts", AttributeListRequest(300), 0, 2, true},
      {"one fragment, a long reply in parts", PaddedRequest(40), 3000, 1, true},
      {"three fragments", PaddedRequest(2 * kFragment + 100), 0, 3, false},
  };
  std::vector<Bytes> unsignedReplies;
  std::vector<HRESULT> unsignedResults;
  for (const SignedTransferCase& c : cases) {
    if (c.scriptedReply != 0) ScriptReply(ScriptedSuccess(c.scriptedReply));
    unsignedResults.push_back(SendOn(c.request, false));
    unsignedReplies.push_back(BlockReply());
  }
  SignUnder("Jefe");
  uint32_t assembled = BlockRequestCount();
  // Marked signed by its caller or not: in signing mode 2 the transfer is signed from its first fragment, each
  // fragment (0x37) with its own trailer and the whole request with its own.
  for (const bool signedFirst : {true, false}) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const SignedTransferCase& c = cases[i];
      const std::string what = std::string(c.what) + (signedFirst ? " (marked by the caller)" : "");
      if (c.scriptedReply != 0) ScriptReply(ScriptedSuccess(c.scriptedReply));
      first_ = RequestCount();
      const DWORD countBefore = server_->SequenceCounter();
      EXPECT_EQ(SendOn(c.request, signedFirst), unsignedResults[i]) << what;
      EXPECT_EQ(BlockReply(), unsignedReplies[i]) << what << ": the whole reply, its trailers taken off";
      EXPECT_EQ(BlockRequest(assembled++), c.request) << what << ": the device took off the trailer";
      EXPECT_EQ(sent_, c.request.size() + kSignedTrailerSize) << what;
      const auto taken = Taken();
      ASSERT_GE(taken.size(), c.fragments) << what;
      for (size_t f = 0; f < taken.size(); ++f) {
        EXPECT_EQ(taken[f].first, 0x37u) << what << " fragment " << f;
        if (f + 1 < c.fragments)
          EXPECT_EQ(taken[f].second, kFragmentHeaderSize + kSignedFragment + kSignedTrailerSize) << what;
      }
      if (c.replyInParts) { EXPECT_GT(taken.size(), c.fragments) << what; }
      else EXPECT_EQ(taken.size(), c.fragments) << what;
      // One count a fragment and one for the whole request.
      EXPECT_EQ(server_->SequenceCounter() - countBefore, taken.size() + 1) << what;
      EXPECT_EQ(handle_->UseCount(), 0u) << what;
    }
  }
}

TEST_P(SignedBlockCommandTest, TrailersThatDoNotHoldEndTheTransfer) {
  struct Case {
    const char* what;
    uint32_t fault;  // on the last fragment's answer; 0 none
    const char* deviceKey;
  };
  const Case cases[] = {
      {"the answer's hash spoilt", kCsFaultWrongHash, "Jefe"},
      {"the answer signed with the next count", kCsFaultWrongSequence, "Jefe"},
      {"an unsigned success answer", kCsFaultUnsignedReply, "Jefe"},
      {"the device holds another key", 0, "Other"},
  };
  for (const Case& c : cases) {
    server_.reset();
    TzASAAcPacketServer* server = nullptr;
    ASSERT_EQ(CreateAcPacketServer(&server, &owner_), S_OK);
    server_.reset(server);
    ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
    ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
    SignUnder(c.deviceKey);
    if (c.fault != 0) Fault(0, c.fault, 0);
    first_ = RequestCount();
    EXPECT_EQ(SendOn(AttributeListRequest(3), true), TzE_INTEGRITY) << c.what;
    const auto taken = Taken();
    ASSERT_EQ(taken.size(), 1u) << c.what << ": nothing more is sent";
    EXPECT_EQ(taken[0].first, 0x37u) << c.what;
    if (c.fault == 0) {
      EXPECT_EQ(ReadIdentityOnce(), TzE_INTEGRITY) << "a device that refuses signatures is sent no more";
    }
    EXPECT_EQ(handle_->UseCount(), 0u) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, SignedBlockCommandTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
