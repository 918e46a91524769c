// Checks Read Multiple Data Points against Wireshark's CIP dissector: the device's partial reply decodes as a
// Multiple Service Packet reply with its count and offsets, and the request that continues after it as a Multiple
// Service Packet of the points still to read, each embedded request with its service and path. Skipped when
// tshark, text2pcap or mergecap is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "MultiPointReadFixture.h"

namespace packet_exchange_test {
namespace {

std::vector<std::string> MultiPointTsharkValues(const std::string& field) {
  std::vector<std::string> values;
  std::stringstream in(field);
  for (std::string value; std::getline(in, value, ',');) values.push_back(value);
  return values;
}

std::vector<std::string> MultiPointTsharkFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
  return fields;
}

class MultiPointReadTshark : public MultiPointReadTest {
 protected:
  void SetUp() override {
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
    MultiPointReadTest::SetUp();
  }
  // The request the stand-in took, as the layer sent it: service, path and data.
  Bytes SentRequest(uint32_t index) {
    const Bytes path = LoggedPart(index, kCsPartPath);
    Bytes request = {static_cast<BYTE>(LoggedRequest(index).service), static_cast<BYTE>(path.size() / 2)};
    request.insert(request.end(), path.begin(), path.end());
    const Bytes data = LoggedPart(index, kCsPartData);
    request.insert(request.end(), data.begin(), data.end());
    return request;
  }
  cip_dissector::ScratchFolder scratch_;
};

TEST_P(MultiPointReadTshark, TheContinuationAfterAPartialReplyDecodesAsThePointsStillToRead) {
  // Four points of 300 bytes: the first reply holds the first and part of the second.
  MakePoints(4, 300);
  const uint32_t first = RequestCount();
  ASSERT_EQ(Read(65000), S_OK);
  ASSERT_GE(RequestCount() - first, 2u);
  const Bytes partialReply = LoggedPart(first, kCsPartReply);
  const Bytes continuation = SentRequest(first + 1);
  ASSERT_GT(partialReply.size(), 8u);
  ASSERT_EQ(partialReply[2], 0x06) << "the device's reply is partial";
  const std::vector<std::string> lines = cip_dissector::DissectExchanges(
      scratch_.path(), {{SentRequest(first), partialReply}, {continuation, LoggedPart(first + 1, kCsPartReply)}},
      {"cip.sc", "cip.msp.num_services", "cip.msp.offset", "cip.class", "cip.instance", "cip.genstat"});
  ASSERT_EQ(lines.size(), 4u);
  // tshark lists the offset table twice; the first `count` values are the table.
  const auto table = [](const std::vector<std::string>& fields) {
    const size_t count = std::stoul(fields[1]);
    std::vector<std::string> offsets = MultiPointTsharkValues(fields[2]);
    offsets.resize(std::min(offsets.size(), count));
    return offsets;
  };
  const auto ownTable = [](const Bytes& message, size_t countAt) {
    std::vector<std::string> offsets;
    for (size_t i = 0; i < MultiWordAt(message, countAt); ++i)
      offsets.push_back(std::to_string(MultiWordAt(message, countAt + 2 + 2 * i)));
    return offsets;
  };

  // The partial reply: two embedded replies, the first whole, the second cut (status 0x06), as is the packet.
  const std::vector<std::string> reply = MultiPointTsharkFields(lines[1]);
  ASSERT_GE(reply.size(), 6u);
  EXPECT_EQ(reply[1], "2");
  EXPECT_EQ(table(reply), ownTable(partialReply, 4));
  EXPECT_EQ(MultiPointTsharkValues(reply[5]), (std::vector<std::string>{"0x06", "0x00", "0x06"}));

  // The continuation: the three points not finished, from the second, each a read of its template.
  const std::vector<std::string> next = MultiPointTsharkFields(lines[2]);
  ASSERT_GE(next.size(), 5u);
  EXPECT_EQ(MultiPointTsharkValues(next[0]), (std::vector<std::string>{"0x0a", "0x4c", "0x4c", "0x4c"}));
  EXPECT_EQ(next[1], "3");
  const std::vector<std::string> offsets = table(next);
  EXPECT_EQ(offsets, ownTable(continuation, 6));
  EXPECT_EQ(MultiPointTsharkValues(next[3]), (std::vector<std::string>{"0x02", "0x6c", "0x6c", "0x6c"}));
  EXPECT_EQ(MultiPointTsharkValues(next[4]), (std::vector<std::string>{"0x01", "0x02", "0x03", "0x04"}));
  // Where tshark found the second point's request, it asks for the bytes the partial reply did not bring.
  ASSERT_FALSE(offsets.empty());
  const size_t read = 6 + std::stoul(offsets[0]);
  ASSERT_LE(read + 12, continuation.size());
  const size_t partialAt = 4 + MultiWordAt(partialReply, 8);
  const size_t alreadyRead = partialReply.size() - partialAt - 4;
  EXPECT_EQ(MultiDwordAt(continuation, read + 6), alreadyRead);
  EXPECT_EQ(MultiWordAt(continuation, read + 10), 300 - alreadyRead);
}

INSTANTIATE_TEST_SUITE_P(Editions, MultiPointReadTshark, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
