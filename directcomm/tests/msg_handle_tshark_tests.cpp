// Checks the message handle's reply statuses and the packet log's request decoding against Wireshark's CIP
// dissector. Skipped when tshark, text2pcap or mergecap is not installed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "TraceCapture.h"
#include "cip/ByteCursor.h"
#include "messaging/LoggedRequest.h"
#include "messaging/MsgHandle.h"

namespace {

using Bytes = std::vector<BYTE>;

// The first value of a field (tshark lists one value per CIP layer, comma-separated).
std::string FirstValue(const std::string& field) { return field.substr(0, field.find(',')); }
// With no comma, rfind returns npos and npos + 1 wraps to 0, so a lone value comes back whole.
std::string LastValue(const std::string& field) { return field.substr(field.rfind(',') + 1); }

// getline yields no field for an empty line or after a final separator, so the result is padded to
// seven entries. The tests can then index a field the dissector left blank.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
  while (fields.size() < 7) fields.push_back("");
  return fields;
}

// The digits are a minimum width filled with zeros and the letters are lowercase, so Hex(0x0E, 2)
// gives 0x0e. The results are compared as text and must match tshark's formatting exactly.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// Get Attribute Single of the Identity object inside an Unconnected Send.
const Bytes kUnconnectedSend = {0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x0A, 0x0E, 0x08, 0x00, 0x0E,
                                0x02, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07, 0x01, 0x00, 0x01, 0x00};

class ReplyDissection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
  }
  cip_dissector::ScratchFolder scratch_;
  TraceCapture trace_;
};

TEST_F(ReplyDissection, StatusesTheHandleReadsAreTheDissectorsStatuses) {
  // The replies cover a success with data, status 0x01 with one extended word 0x0318, and a
  // Multiple Service Packet with status 0x1E around an embedded reply whose own status is 0x14.
  const std::vector<std::pair<Bytes, Bytes>> exchanges = {
      {{0x0E, 0x02, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07}, {0x8E, 0x00, 0x00, 0x00, 0x05, 0x00}},
      {kUnconnectedSend, {0xD2, 0x00, 0x01, 0x01, 0x18, 0x03}},
      {{0x0A, 0x02, 0x20, 0x02, 0x24, 0x01, 0x01, 0x00, 0x04, 0x00, 0x0E, 0x02, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07},
       {0x8A, 0x00, 0x1E, 0x00, 0x01, 0x00, 0x04, 0x00, 0x8E, 0x00, 0x14, 0x00}},
  };
  const std::vector<std::string> lines = cip_dissector::DissectExchanges(
      scratch_.path(), exchanges, {"cip.genstat", "cip.addstat_size", "cip.addstat"});
  // Each exchange gives two lines, the request at 2 * i and its reply at 2 * i + 1.
  ASSERT_EQ(lines.size(), 2 * exchanges.size());
  for (size_t i = 0; i < exchanges.size(); ++i) {
    TzMsgHandle* handle = nullptr;
    ASSERT_EQ(CreateMsgHandle(&handle), S_OK);
    const Bytes& reply = exchanges[i].second;
    handle->StoreReply(reply.data(), reply.size(), false);
    BYTE general = 0;
    ASSERT_EQ(handle->GetGeneralStatus(&general), S_OK);
    BYTE words[16];
    // Goes in as the buffer's capacity and comes back as the bytes of extended status, so it is
    // halved below to compare with the dissector's count of words.
    DWORD size = sizeof words;
    ASSERT_EQ(handle->GetExtendedStatus(words, &size, false), S_OK);
    handle->Release();
    const std::vector<std::string> fields = Split(lines[2 * i + 1]);
    // The first value is the outer reply's status: in the third exchange 0x1e, not the embedded
    // 0x14.
    EXPECT_EQ(FirstValue(fields[0]), Hex(general, 2)) << i;
    EXPECT_EQ(FirstValue(fields[1]), std::to_string(size / 2)) << i;
    // Without extended status the dissector lists no value, and words is not read because nothing
    // was written to it.
    EXPECT_EQ(FirstValue(fields[2]), size == 0 ? "" : Hex(LoadU16(words), 4)) << i;
  }
}

TEST_F(ReplyDissection, ThePacketLogDecodesTheUnconnectedSendsEmbeddedRequestAsTheDissectorDoes) {
  const std::vector<std::string> lines = cip_dissector::DissectExchanges(
      scratch_.path(), {{kUnconnectedSend, {0xD2, 0x00, 0x00, 0x00, 0x01, 0x00}}},
      {"cip.class", "cip.instance", "cip.sc"});
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> fields = Split(lines[0]);
  LoggedExchange exchange;
  ASSERT_TRUE(DecodeLoggedRequest(nullptr, kUnconnectedSend.data(), kUnconnectedSend.size(), &exchange));
  // The last value belongs to the embedded request: the outer layer is class 0x06 with service
  // 0x52, the inner one class 0x01 with service 0x0E.
  EXPECT_EQ(LastValue(fields[0]), Hex(exchange.shown.classId, 2));
  EXPECT_EQ(LastValue(fields[1]), Hex(exchange.shown.instance, 2));
  EXPECT_EQ(LastValue(fields[2]), Hex(exchange.shown.service, 2));
}

}  // namespace
