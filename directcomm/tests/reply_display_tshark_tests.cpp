// Checks the reply display of a Multiple Service Packet against Wireshark's CIP dissector: the packet built by
// the layer's packet builder (three Get Attribute List requests and a data-table read) and a reply to it; our
// summary's count and offsets and each embedded request's service, class and instance as our display names
// them equal what tshark reads. Skipped when tshark, text2pcap or mergecap is not installed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "DisplayTestSupport.h"
#include "ObjectRequestFixture.h"
#include "ReplyDisplayTestSupport.h"
#include "attributes/AttributeConversion.h"
#include "attributes/TemplateStore.h"
#include "cip/ClassNames.h"
#include "cip/MultipleService.h"
#include "cip/ReplyDisplay.h"
#include "cip/ServiceTable.h"

namespace {

using display_test::Bytes;
using display_test::operator+;

std::vector<unsigned long> Numbers(const std::string& field) {
  std::vector<unsigned long> values;
  std::stringstream in(field);
  for (std::string value; std::getline(in, value, ',');)
    if (!value.empty()) values.push_back(std::stoul(value, nullptr, 0));
  return values;
}

std::vector<std::string> ReplyDisplayTsharkSplit(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
  while (fields.size() < 5) fields.emplace_back();
  return fields;
}

std::string LineValue(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines)
    if (line.rfind(label, 0) == 0) return line;
  return {};
}

class ReplyDisplayTshark : public ObjectDataTest {
 protected:
  // The service table lives in counted memory from its first use on.
  void SetUp() override {
    as_BuildServiceTable();
    ObjectDataTest::SetUp();
  }
};

TEST_F(ReplyDisplayTshark, MultipleServicePacketAsTsharkReadsIt) {
  if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
    GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
  WORD identity[] = {2, 1, 7}, interface[] = {1, 5}, link[] = {3, 1, 2, 3};
  Block table;
  table.Length(10).Offset(3);
  CmServiceItem items[] = {
      {Path("02 20 01 24 01"), identity, 0, 0, kCmServiceAttributeList},
      {Path("02 20 f5 24 01"), interface, 0, 0, kCmServiceAttributeList},
      {Path("02 20 f6 24 02"), link, 0, 0, kCmServiceAttributeList},
      {Path("02 20 6a 24 01"), &table.data, 0, 0, kCmServiceRead},
  };
  Context packet;
  ASSERT_EQ(cm_BuildMultipleServicePacket(items, 4, packet.get()), 0);
  const Bytes request(packet.buffer.begin(), packet.buffer.begin() + packet.length);
  const Bytes emptyList = {0x83, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes read = {0xCC, 0x00, 0x00, 0x00, 0xC4, 0x00, 0x07, 0x00, 0x00, 0x00};
  const Bytes replyData = display_test::PackedParts({emptyList, emptyList, emptyList, read});
  const Bytes reply = Bytes{0x8A, 0x00, 0x00, 0x00} + replyData;

  cip_dissector::ScratchFolder folder;
  const std::vector<std::string> frames = cip_dissector::DissectExchanges(
      folder.path(), {{request, reply}}, {"cip.msp.num_services", "cip.msp.offset", "cip.sc", "cip.class", "cip.instance"});
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<std::string> sent = ReplyDisplayTsharkSplit(frames[0]), answered = ReplyDisplayTsharkSplit(frames[1]);

  // The reply's count and offsets against our summary.
  trace_.Clear();
  cm_DisplayMultipleService16(replyData.data(), replyData.size(), nullptr, 0);
  const std::vector<std::string> summary = display_test::Lines(trace_.text());
  // tshark names each offset twice: in the table and with its service.
  std::vector<unsigned long> offsets = Numbers(answered[1]);
  ASSERT_EQ(Numbers(answered[0]), std::vector<unsigned long>{4});
  ASSERT_GE(offsets.size(), 4u);
  offsets.resize(4);
  char line[64];
  std::snprintf(line, sizeof line, "%-23s0x%04x     - %d", "Number of Services", 4u, 4);
  EXPECT_EQ(LineValue(summary, "Number of Services"), line);
  std::snprintf(line, sizeof line, "%-23s0x%04lx     - %lu", "First Offset", offsets.front(), offsets.front());
  EXPECT_EQ(LineValue(summary, "First Offset  "), line);
  std::snprintf(line, sizeof line, "%-23s0x%04lx     - %lu", "Last Offset", offsets.back(), offsets.back());
  EXPECT_EQ(LineValue(summary, "Last Offset  "), line);
  EXPECT_EQ(Numbers(sent[0]), std::vector<unsigned long>{4}) << "the request's count";

  // Each embedded request as tshark reads it (after the packet's own service, class and instance) against the
  // titles of our embedded displays.
  const std::vector<unsigned long> services = Numbers(sent[2]), classes = Numbers(sent[3]),
                                   instances = Numbers(sent[4]);
  ASSERT_EQ(services.size(), 5u);
  ASSERT_EQ(classes.size(), 5u);
  ASSERT_EQ(instances.size(), 5u);
  EXPECT_EQ(services[0], 0x0Au);
  std::vector<std::string> expected;
  for (size_t i = 1; i < 5; ++i) {
    const WORD classId = static_cast<WORD>(classes[i]);
    expected.push_back(std::string(as_GetServiceName(classId, static_cast<WORD>(services[i]))) + " " +
                       as_ClassNameOrNumber(classId) + " Instance " + std::to_string(instances[i]));
  }
  trace_.Clear();
  cm_DisplayReplyPacket(2, 1, kNoAttribute, 0, reply.data(), reply.size(), request.data(), request.size());
  std::vector<std::string> titles;
  for (const std::string& shown : display_test::Lines(trace_.text()))
    for (const std::string& title : expected)
      if (shown == title) titles.push_back(shown);
  EXPECT_EQ(titles, expected) << trace_.text();
  // Showing the data table's read loaded its class's template, which the library keeps until its last stop.
  oa_ClearAttributeTables();
  ap_ClearTemplateTable();
}

}  // namespace
