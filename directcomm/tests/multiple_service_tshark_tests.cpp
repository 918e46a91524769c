// Checks a Multiple Service Packet built from several reads against Wireshark's CIP dissector: it decodes as a
// Multiple Service Packet with our count and offsets, and each embedded request with the service, class,
// instance and attributes it was built for. Skipped when tshark or text2pcap is not installed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "ObjectRequestFixture.h"
#include "cip/ByteCursor.h"
#include "cip/MultipleService.h"

namespace {

namespace fs = std::filesystem;

// Numbers are kept as decimal text, and a field that tshark did not show stays empty, as the
// attribute count does for a plain read.
struct Embedded {
  std::string service, classId, instance, attributeCount;
  std::vector<std::string> attributes;
  // The test compares whole maps of these, which needs equality on the mapped type.
  bool operator==(const Embedded&) const = default;
};

// Lets GoogleTest print a readable request when the maps differ.
std::ostream& operator<<(std::ostream& out, const Embedded& e) {
  out << "service " << e.service << " class " << e.classId << " instance " << e.instance << " count "
      << e.attributeCount << " attributes";
  for (const std::string& a : e.attributes) out << " " << a;
  return out;
}

struct Dissected {
  std::string services;
  std::vector<size_t> offsets;          // as tshark read them, counted from the count field
  std::map<size_t, Embedded> requests;  // by their position counted from the count field
};

std::string MultipleServiceTsharkNumber(const std::string& show) {
  // Base 0 takes hexadecimal and decimal alike: "0x4c" becomes "76". An empty value is passed
  // through because std::stoull throws on it.
  return show.empty() ? show : std::to_string(std::stoull(show, nullptr, 0));
}

// Walks the PDML line by line in document order and sorts fields by byte position. It relies on a
// field's attributes being on one line and on the count field coming before the entries it
// describes.
Dissected Dissect(const fs::path& pdml) {
  std::ifstream in(pdml);
  Dissected d;
  // 0 means that the count has not been met yet; until then offsets and service codes are passed
  // over, among them the packet's own service 0x0A.
  size_t countPosition = 0;
  size_t table = 0;  // bytes of the count and offset table
  Embedded* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    const std::string name = cip_dissector::Attribute(line, "name");
    if (name.rfind("cip.", 0) != 0) continue;
    const std::string show = cip_dissector::Attribute(line, "show");
    const std::string pos = cip_dissector::Attribute(line, "pos");
    const size_t at = pos.empty() ? 0 : std::stoul(pos);
    if (name == "cip.msp.num_services") {
      d.services = MultipleServiceTsharkNumber(show);
      countPosition = at;
      // Four services give 2 + 2 x 4 = 10 bytes; positions inside that span belong to the table.
      table = 2 + 2 * std::stoul(d.services);
    } else if (name == "cip.msp.offset" && at > countPosition && at < countPosition + table) {
      // tshark can list the table more than once, so collecting stops at the count: 10 / 2 - 1 = 4
      // offsets.
      if (d.offsets.size() < table / 2 - 1) d.offsets.push_back(std::stoul(show));
    } else if (name == "cip.sc" && countPosition != 0 && at > countPosition) {
      // Creates the entry on first sight. Pointers to std::map elements survive later insertions,
      // so current stays valid while more requests are added.
      current = &d.requests[at - countPosition];
      current->service = MultipleServiceTsharkNumber(show);
    } else if (current != nullptr) {
      // Class, instance and attributes carry no link to their request; they belong to the service
      // code seen last.
      if (name == "cip.class") current->classId = MultipleServiceTsharkNumber(show);
      if (name == "cip.instance") current->instance = MultipleServiceTsharkNumber(show);
      if (name == "cip.getlist.attr_count") current->attributeCount = MultipleServiceTsharkNumber(show);
      if (name == "cip.attribute") current->attributes.push_back(MultipleServiceTsharkNumber(show));
    }
  }
  return d;
}

using MultipleServiceTshark = ObjectDataTest;

TEST_F(MultipleServiceTshark, PacketOfReadsDecodesAsBuilt) {
  if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
  // The first word of each list is its attribute count, not an attribute.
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
  std::vector<size_t> offsets;
  for (int i = 0; i < 4; ++i) {
    const WORD offset = LoadU16(packet.buffer.data() + 8 + 2 * i);
    offsets.push_back(offset);
  }

  cip_dissector::ScratchFolder folder;
  // Only the first packet.length bytes are the request; the rest of the buffer would be dissected
  // as trailing data.
  const fs::path pdml = cip_dissector::DissectToPdml(
      folder.path(), {std::vector<BYTE>(packet.buffer.begin(), packet.buffer.begin() + packet.length)});
  ASSERT_FALSE(pdml.empty());
  const Dissected d = Dissect(pdml);
  EXPECT_EQ(d.services, "4");
  // The table takes 10 bytes and the three lists 12, 10 and 14, so the offsets are 10, 22, 32 and
  // 46.
  EXPECT_EQ(d.offsets, offsets);
  // Values are decimal: 76 is service 0x4C, 106 class 0x6A, 245 and 246 classes 0xF5 and 0xF6. The
  // data table read has neither attribute count nor attributes.
  const std::map<size_t, Embedded> expected = {
      {offsets[0], {"3", "1", "1", "2", {"1", "7"}}},
      {offsets[1], {"3", "245", "1", "1", {"5"}}},
      {offsets[2], {"3", "246", "2", "3", {"1", "2", "3"}}},
      {offsets[3], {"76", "106", "1", "", {}}},
  };
  EXPECT_EQ(d.requests, expected);
}

}  // namespace
