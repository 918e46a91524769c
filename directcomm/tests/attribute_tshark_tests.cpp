// Checks the attribute encoding against Wireshark's CIP dissector: Get Attributes All replies of the
// Identity, TCP/IP Interface and Port objects, stored into OA structures with the project's templates and
// encoded again, decode there to the values the device sent. Skipped when tshark, text2pcap or mergecap is
// not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "DisplayTestSupport.h"
#include "CipDissector.h"
#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"

namespace {

using display_test::Bytes;
using display_test::operator+;
using display_test::Word;
using display_test::Dword;
using display_test::Text;

namespace fs = std::filesystem;

// Writes one packet as the hex dump text2pcap reads: a six-digit hex offset opens each row of 16
// bytes, so 20 bytes give the rows 000000 and 000010. An offset of zero starts a new packet there,
// hence one file per packet.
void WriteHex(const fs::path& file, const Bytes& packet) {
  std::ofstream out(file);
  char text[32];
  for (size_t i = 0; i < packet.size(); ++i) {
    if (i % 16 == 0) {
      std::snprintf(text, sizeof text, "\n%06zx", i);
      out << text;
    }
    std::snprintf(text, sizeof text, " %02x", packet[i]);
    out << text;
  }
  out << '\n';
}

class AttributeDissection : public AttributeLibraryTest {
 protected:
  // The tool check comes first, and GTEST_SKIP returns from here, so a skipped test does none of
  // the library set-up. The templates are chosen only after the base set-up has run.
  void SetUp() override {
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
    AttributeLibraryTest::SetUp();
    UseProjectTemplates();
  }

  // Stores a Get Attributes All reply of an instance and encodes the structure again.
  Bytes StoreAndEncode(WORD classId, const Bytes& reply) {
    // Zero-filled to the size the layout gives for the class's instance attributes, so a byte the
    // store leaves alone stays zero.
    Bytes structure(oa_GetAttributeSetSize(classId, kInstanceAttributeSet), 0);
    WORD failures = 0;
    // The return value must equal the reply's length: a store that stops early or leaves bytes
    // over fails here, before the dissector is asked.
    EXPECT_EQ(oa_StoreAttributesAll(classId, 1, reply.data(), reply.size(), structure.data(), structure.size(),
                                    &failures),
              reply.size());
    EXPECT_EQ(failures, 0);
    std::vector<WORD> order;
    oa_ListGetAllAttributes(classId, kInstanceAttributeSet, order);
    Bytes wire;
    // Attributes are joined in the order the layout lists them, with no header or separator. A
    // wrong order or length would shift every value after it in the dissection.
    for (WORD attribute : order) {
      BYTE value[512];
      wire = wire + Bytes(value, value + oa_EncodeAttribute(classId, 1, attribute, structure.data(), structure.size(),
                                                            value, sizeof(value)));
    }
    return wire;
  }

  // Each Get Attributes All request and its reply as one TCP conversation; the dissector's fields of the replies,
  // one line per frame, "|"-separated.
  std::vector<std::string> Dissect(const std::vector<std::pair<WORD, Bytes>>& replies,
                                   const std::vector<std::string>& fields) {
    const fs::path& dir = scratch_.path();
    std::vector<std::string> mergecap = {"mergecap", "-a", "-w", (dir / "all.pcap").string()};
    for (size_t i = 0; i < replies.size(); ++i) {
      // The client port numbers the exchange and names its files: exchange 0 uses 50000,
      // q50000.txt and r50000.txt. Separate ports keep the exchanges in separate TCP
      // conversations.
      const std::string port = std::to_string(50000 + i);
      // Service 1, a path of two words, class segment 0x20 and instance segment 0x24. The reply
      // carries no path, so the dissector learns the class from this request. The class is cut to
      // one byte.
      const Bytes request = {0x01, 0x02, 0x20, static_cast<BYTE>(replies[i].first), 0x24, 0x01};
      // 0x81 is service 0x01 with the reply bit 0x80, followed by a reserved byte, general status
      // 0 and no additional status words.
      const Bytes reply = Bytes{0x81, 0, 0, 0} + replies[i].second;
      const fs::path q = dir / ("q" + port), r = dir / ("r" + port);
      WriteHex(q.string() + ".txt", cip_dissector::SendRRData(request));
      WriteHex(r.string() + ".txt", cip_dissector::SendRRData(reply));
      EXPECT_EQ(cip_dissector::RunProgram({"text2pcap", "-q", "-4", "10.1.1.1,10.2.2.2", "-T", port + ",44818",
                                           q.string() + ".txt", q.string() + ".pcap"},
                                          nullptr),
                0);
      // Addresses and ports are swapped against the request, which makes both packets two
      // directions of one conversation.
      EXPECT_EQ(cip_dissector::RunProgram({"text2pcap", "-q", "-4", "10.2.2.2,10.1.1.1", "-T", "44818," + port,
                                           r.string() + ".txt", r.string() + ".pcap"},
                                          nullptr),
                0);
      mergecap.push_back(q.string() + ".pcap");
      mergecap.push_back(r.string() + ".pcap");
    }
    EXPECT_EQ(cip_dissector::RunProgram(mergecap, nullptr), 0);
    std::vector<std::string> tshark = {"tshark", "-r",     (dir / "all.pcap").string(),
                                       "-T",     "fields", "-E", "separator=|"};
    // The columns follow the order of the fields given; a field that a frame lacks leaves its
    // column empty.
    for (const std::string& field : fields) {
      tshark.push_back("-e");
      tshark.push_back(field);
    }
    const fs::path output = dir / "fields.txt";
    EXPECT_EQ(cip_dissector::RunProgram(tshark, &output), 0);
    std::ifstream in(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Holds the dumps, captures and field output. Port numbers start at 50000 in each Dissect call,
  // so a second call in one test writes the same file names again.
  cip_dissector::ScratchFolder scratch_;
};

TEST_F(AttributeDissection, GetAttributesAllRepliesDecodeToTheDevicesValues) {
  const Bytes identity = Word(0x002F) + Word(0x000C) + Word(0x0041) + Bytes{3, 12} + Word(0x0060) + Dword(0xC0FFEE01) +
                         Bytes{16} + Text("Ethernet Adapter");
  // Addresses go little-endian: 10, 1, 168, 192 is 192.168.1.10. The two names have odd lengths, 7
  // and 5, so each is followed by a pad byte.
  const Bytes tcpip = Dword(1) + Dword(0x94) + Dword(2) + Word(2) + Bytes{0x20, 0xF6, 0x24, 0x01} +
                      Bytes{10, 1, 168, 192, 0, 255, 255, 255, 1, 1, 168, 192, 8, 8, 8, 8, 4, 4, 8, 8} + Word(7) +
                      Text("example") + Bytes{0} + Word(5) + Text("drive") + Bytes{0} + Bytes{1, 2, 3, 4, 5, 6, 1};
  const Bytes port = Word(4) + Word(2) + Word(2) + Bytes{0x20, 0xF5, 0x24, 0x01} + Bytes{8} + Text("Ethernet") +
                     Bytes{11} + Text("EtherNet/IP") + Bytes{0} + Bytes{0x12, 0x08} + Text("10.1.1.1");
  const std::vector<std::string> lines =
      Dissect({{1, StoreAndEncode(1, identity)}, {0xF5, StoreAndEncode(245, tcpip)}, {0xF4, StoreAndEncode(244, port)}},
              {"cip.id.vendor_id", "cip.id.device_type", "cip.id.product_code", "cip.id.major_rev", "cip.id.minor_rev",
               "cip.id.status", "cip.id.serial_number", "cip.id.product_name", "cip.tcpip.ip_addr",
               "cip.tcpip.subnet_mask", "cip.tcpip.gateway", "cip.tcpip.name_server", "cip.tcpip.name_server2",
               "cip.tcpip.domain_name", "cip.tcpip.hostname", "cip.port.type", "cip.port.number", "cip.port.name"});
  // Three exchanges give six lines, and the replies stand at 1, 3 and 5. This has to be an ASSERT
  // because those lines are indexed next.
  ASSERT_EQ(lines.size(), 6u);
  // All 18 fields are asked of every frame, so each line has 17 separators and the other classes'
  // columns are empty. The product code 0x0041 is shown in decimal, as 65.
  EXPECT_EQ(lines[1], "0x002f|0x000c|65|3|12|0x0060|0xc0ffee01|Ethernet Adapter||||||||||");
  EXPECT_EQ(lines[3], "||||||||192.168.1.10|255.255.255.0|192.168.1.1|8.8.8.8|8.8.4.4|example|drive|||");
  EXPECT_EQ(lines[5], "|||||||||||||||4|2|Ethernet");
}

}  // namespace
