// The requests of the attribute read fallbacks as Wireshark's CIP dissector reads them off the stand-in's
// request log: a Get Attributes All the device refuses becomes Get Attribute List requests of the class's
// attributes, the list halved until its request fits. Skipped when tshark, text2pcap or mergecap is missing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AttributeReadFixture.h"
#include "CipDissector.h"
#include "cip/ReplyParsers.h"
#include "messaging/AttributeReplies.h"

namespace packet_exchange_test {
namespace {

class AttributeReadDissection : public AttributeReadTest {
 protected:
  void SetUp() override {
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
    AttributeReadTest::SetUp();
  }
  // The logged requests as CIP messages (service, path size, path, data) beside their replies.
  std::vector<std::pair<Bytes, Bytes>> LoggedExchanges() {
    std::vector<std::pair<Bytes, Bytes>> exchanges;
    for (uint32_t i = 0; i < RequestCount(); ++i) {
      const Bytes path = LoggedPart(i, kCsPartPath);
      Bytes request{static_cast<BYTE>(LoggedRequest(i).service), static_cast<BYTE>(path.size() / 2)};
      request.insert(request.end(), path.begin(), path.end());
      const Bytes data = LoggedPart(i, kCsPartData);
      request.insert(request.end(), data.begin(), data.end());
      Bytes reply = LoggedPart(i, kCsPartReply);
      if (reply.empty()) reply = {static_cast<BYTE>(request[0] | 0x80), 0, 0, 0};
      exchanges.emplace_back(std::move(request), std::move(reply));
    }
    return exchanges;
  }
  cip_dissector::ScratchFolder scratch_;
};

TEST_P(AttributeReadDissection, ARefusedGetAttributesAllReadsTheClassListInHalvesOfTheLongestThatFits) {
  // The Identity object: seven attributes, each scripted without value so that every reply of a list fits
  // where its request did.
  constexpr WORD kClass = 1;
  std::vector<WORD> numbers(1002, 0);
  const WORD count = cm_GetAttributeNumbers(kClass, 1, numbers.data(), numbers.size(), FALSE);
  ASSERT_EQ(count, 7);
  for (WORD i = 1; i <= count; ++i)
    ASSERT_EQ(Network().ScriptCipAttribute(kReadsDrivePath, devicesim::CipChannel::First,
                                           devicesim::CipAddress{kClass, 1, numbers[i]}, {}),
              devicesim::Status::Ok);
  Script(kClass, 0x01, 0x08);
  // Room for a list of all attributes but one: the halves of the list fit, the whole list does not.
  AsConfigBlock block = config_;
  block.connectionSizeOverride = 114;
  ASSERT_EQ(server_->TakeConfigCopy(&block), S_OK);
  Start();
  const DWORD roomAt114 = server_->GetChannel()->GetMaxDataSize(kCommTypeEnet, false);
  // Whether a list request goes signed (its room then loses the envelope's 30 bytes).
  Aim(kClass, 1);
  WORD one[] = {1, 1};
  ASSERT_EQ(server_->GetAttributeList(handle_, objectId_, one, false), S_OK);
  const DWORD envelope = handle_->IsSigned() ? 30 : 0;
  server_->StopCommunicating();
  const DWORD wanted = 8 + 2 * (count - 1u) + envelope;  // service, path size, 4 path bytes, count, numbers
  block.connectionSizeOverride = static_cast<WORD>(114 - (roomAt114 - wanted));
  ASSERT_EQ(server_->TakeConfigCopy(&block), S_OK);
  Start();
  ASSERT_EQ(server_->GetChannel()->GetMaxDataSize(kCommTypeEnet, false), wanted);
  EXPECT_EQ(server_->GetAttributesAll(handle_, objectId_, false), S_OK);

  // Expected on the wire: the refused Get Attributes All, then lists of half the class's attributes.
  std::vector<std::string> expected = {"0x01|"};
  const WORD half = static_cast<WORD>(count / 2);
  for (WORD left = count; left != 0; left = static_cast<WORD>(left - std::min(left, half)))
    expected.push_back("0x03|" + std::to_string(std::min(left, half)));
  const std::vector<std::string> lines =
      cip_dissector::DissectExchanges(scratch_.path(), LoggedExchanges(), {"cip.service", "cip.getlist.attr_count"});
  ASSERT_EQ(lines.size(), 2 * expected.size()) << "a request and a reply per exchange";
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[2 * i], expected[i]) << "request " << i;
  WORD replyCount = 0;
  const Bytes reply = Reply();
  ASSERT_TRUE(AttributeListReplyCount(reply.data(), reply.size(), &replyCount));
  EXPECT_EQ(replyCount, count) << "the parts come back as one list reply";
  EXPECT_EQ(reply[2], 0x00);
  server_->StopCommunicating();
}

INSTANTIATE_TEST_SUITE_P(Editions, AttributeReadDissection, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
