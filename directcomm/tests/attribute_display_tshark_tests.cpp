// The attribute displays against Wireshark's CIP dissector: an Identity Get Attributes All reply and a
// TCP/IP Interface attribute 5 reply decode there to the values our display lines show. Skipped when tshark,
// text2pcap or mergecap is not installed.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "DisplayTestSupport.h"
#include "CipDissector.h"
#include "attributes/AttributeDisplay.h"

namespace {

using display_test::Bytes;
using display_test::operator+;
using display_test::Word;
using display_test::Dword;
using display_test::Text;

// Parts keep their positions because empty pieces are kept: "a||b" cut at "|" gives "a", "" and
// "b", and text without a separator comes back as one part. The separator must not be empty, since
// the search would then find it at the same place forever.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size())
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Our display lines as name and value (the value column starts at 40).
std::map<std::string, std::string> DisplayedValues(const std::string& trace) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Split(trace, "\r\n")) {
    // A line of 40 characters or fewer ends before the value column, so it holds no value and is
    // passed over; this also drops the empty pieces that Split leaves around line ends.
    if (line.size() <= 40) continue;
    std::string name = line.substr(0, 40);
    // For a blank name column the search gives npos, and npos + 1 wraps to 0, so the whole name is
    // erased and the entry lands under the empty key.
    name.erase(name.find_last_not_of(' ') + 1);
    name.erase(0, name.find_first_not_of(' '));
    // A name shown twice keeps only its last value, so the names looked up below have to be unique
    // within one trace.
    values[name] = line.substr(40);
  }
  return values;
}

// A displayed hexadecimal value ("c0a8010ah") as a number.
unsigned long long Hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

// The highest byte comes first: 0xC0A8010A becomes 192.168.1.10.
std::string DottedAddress(unsigned long long value) {
  std::ostringstream text;
  text << ((value >> 24) & 0xFF) << '.' << ((value >> 16) & 0xFF) << '.' << ((value >> 8) & 0xFF) << '.'
       << (value & 0xFF);
  return text.str();
}

class DisplayDissection : public AttributeLibraryTest {
 protected:
  void SetUp() override {
    // The skip returns before the base class sets anything up, and gtest then does not run the
    // test body.
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
    AttributeLibraryTest::SetUp();
    UseProjectTemplates();
    ASSERT_NE(ap_GetClassTemplate(1, 0), nullptr);
    ASSERT_NE(ap_GetClassTemplate(245, 0), nullptr);
  }
  cip_dissector::ScratchFolder scratch_;
};

TEST_F(DisplayDissection, IdentityAndInterfaceConfigurationShowTheDissectorsValues) {
  // The 16 in front of the text is the product name's length byte and must match "Ethernet
  // Adapter".
  const Bytes identity = Word(0x002F) + Word(0x000C) + Word(0x0041) + Bytes{3, 12} + Word(0x0060) + Dword(0xC0FFEE01) +
                         Bytes{16} + Text("Ethernet Adapter");
  // Addresses travel low byte first, so 10, 1, 168, 192 is 192.168.1.10. The domain name has 7
  // characters, an odd length, so one pad byte follows it.
  const Bytes configuration = Bytes{10, 1, 168, 192, 0, 255, 255, 255, 1, 1, 168, 192, 8, 8, 8, 8, 4, 4, 8, 8} +
                              Word(7) + Text("example") + Bytes{0};
  const Bytes getAll = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
  // The path is three 16-bit words long: class 0xF5 (245), instance 1, attribute 5.
  const Bytes getSingle = {0x0E, 0x03, 0x20, 0xF5, 0x24, 0x01, 0x30, 0x05};
  const std::vector<std::string> lines = cip_dissector::DissectExchanges(
      scratch_.path(),
      {{getAll, Bytes{0x81, 0, 0, 0} + identity}, {getSingle, Bytes{0x8E, 0, 0, 0} + configuration}},
      {"cip.id.vendor_id", "cip.id.device_type", "cip.id.product_code", "cip.id.major_rev", "cip.id.minor_rev",
       "cip.id.status", "cip.id.serial_number", "cip.id.product_name", "cip.tcpip.ip_addr", "cip.tcpip.subnet_mask",
       "cip.tcpip.gateway", "cip.tcpip.name_server", "cip.tcpip.name_server2", "cip.tcpip.domain_name"});
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::string> id = Split(lines[1], "|");
  const std::vector<std::string> ip = Split(lines[3], "|");
  // A line has a column for each of the 14 requested fields, filled or not: 0 to 7 belong to the
  // Identity reply, 8 to 13 to the TCP/IP one.
  ASSERT_EQ(id.size(), 14u);
  ASSERT_EQ(ip.size(), 14u);

  trace_.Clear();
  ASSERT_EQ(oa_DisplayAttributesAll(1, 1, identity.data(), identity.size()), identity.size());
  std::map<std::string, std::string> shown = DisplayedValues(trace_.text());
  // Base 0 lets stoul take the dissector's number in decimal or with a 0x prefix, while our
  // display is read as decimal.
  EXPECT_EQ(std::stoul(shown["VendorId"]), std::stoul(id[0], nullptr, 0));
  EXPECT_EQ(std::stoul(shown["DeviceType"]), std::stoul(id[1], nullptr, 0));
  EXPECT_EQ(std::stoul(shown["ProductCode"]), std::stoul(id[2], nullptr, 0));
  EXPECT_EQ(std::stoul(shown["MajorRevision"]), std::stoul(id[3], nullptr, 0));
  EXPECT_EQ(std::stoul(shown["MinorRevision"]), std::stoul(id[4], nullptr, 0));
  EXPECT_EQ(Hex(shown["Status"]), std::stoull(id[5], nullptr, 0));
  EXPECT_EQ(Hex(shown["SerialNumber"]), std::stoull(id[6], nullptr, 0));
  EXPECT_EQ(shown["ProductName"], id[7]);

  trace_.Clear();
  // The display consumes all but the last byte, because the pad after the odd-length domain name
  // is not part of the value.
  ASSERT_EQ(oa_DisplayAttributeData(245, 1, 5, configuration.data(), configuration.size()), configuration.size() - 1);
  shown = DisplayedValues(trace_.text());
  EXPECT_EQ(DottedAddress(Hex(shown["IpAddress"])), ip[8]);
  EXPECT_EQ(DottedAddress(Hex(shown["NetworkMask"])), ip[9]);
  EXPECT_EQ(DottedAddress(Hex(shown["GatewayAddress"])), ip[10]);
  EXPECT_EQ(DottedAddress(Hex(shown["NameServer"])), ip[11]);
  EXPECT_EQ(DottedAddress(Hex(shown["NameServer2"])), ip[12]);
  EXPECT_EQ(shown["DomainName"], ip[13]);
}

}  // namespace
