// Checks request paths against Wireshark's CIP dissector: the paths our encoder writes, and paths our parser
// reads, decode there to the same classes, instances, attributes, members, ports, keys and symbols. Skipped
// when tshark or text2pcap is not installed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CipDissector.h"
#include "HexText.h"
#include "cip/ConfigBlock.h"
#include "cip/RequestPath.h"

namespace {

namespace fs = std::filesystem;

// One segment as a list of (field, value): numbers as decimal text, texts as they are.
using Segment = std::vector<std::pair<std::string, std::string>>;
using Segments = std::vector<Segment>;

// Base 0 lets the prefix choose between hex and decimal, so "0x006b" and "107" both become "107"
// and compare equal to our own decimal text.
std::string Number(const std::string& show) { return std::to_string(std::stoull(show, nullptr, 0)); }

// The request path segments of each packet in tshark's PDML output.
std::vector<Segments> DissectedPaths(const fs::path& pdml) {
  static const std::vector<std::string> kNumbers = {
      "cip.class",          "cip.instance",         "cip.member",      "cip.attribute",    "cip.connpoint",
      "cip.port",           "cip.linkaddress.byte", "cip.ekey.vendor", "cip.ekey.devtype", "cip.ekey.product_code",
      "cip.ekey.major_rev", "cip.ekey.minor_rev"};
  static const std::vector<std::string> kTexts = {"cip.linkaddress.string", "cip.symbol", "cip.data_segment.data"};
  std::ifstream in(pdml);
  std::vector<Segments> packets;
  // Reads the output line by line with no XML tree: a packet line opens a new list, a path segment
  // line opens a segment in it, and the wanted fields that follow go into the latest segment.
  for (std::string line; std::getline(in, line);) {
    if (line.find("<packet>") != std::string::npos) {
      packets.emplace_back();
      continue;
    }
    const std::string name = cip_dissector::Attribute(line, "name");
    if (packets.empty() || name.empty()) continue;
    Segments& segments = packets.back();
    if (name == "cip.path_segment") {
      segments.emplace_back();
      continue;
    }
    // Fields ahead of the packet's first path segment belong to no segment and are skipped.
    if (segments.empty()) continue;
    const std::string show = cip_dissector::Attribute(line, "show");
    Segment& segment = segments.back();
    const bool number = std::find(kNumbers.begin(), kNumbers.end(), name) != kNumbers.end();
    const bool text = std::find(kTexts.begin(), kTexts.end(), name) != kTexts.end();
    if (!number && !text) continue;
    std::string value = number ? Number(show) : show;
    // Data is shown with colons between the bytes; without them "aa:bb" becomes "aabb", the form
    // OurSegments builds.
    if (name == "cip.data_segment.data") value.erase(std::remove(value.begin(), value.end(), ':'), value.end());
    // An extended port shows the 4-bit field (15) first and the port after the link address size.
    auto same = std::find_if(segment.begin(), segment.end(), [&](const auto& field) { return field.first == name; });
    // A repeated field replaces the earlier value in its place, so for port 18 the 15 is
    // overwritten by 18 and the order of the fields stays the same.
    if (same != segment.end())
      same->second = value;
    else
      segment.emplace_back(name, value);
  }
  return packets;
}

// Our chain's segments in the order they are encoded (the chains here record their order).
Segments OurSegments(const AsIOI* first) {
  // Positions start at 1 and run over the whole chain, with their total kept in its first node, so
  // first must not be null. For each position all nodes are searched for the kind that holds it;
  // this brings the segments out in encoded order even where it differs from the order of the
  // members in a node.
  Segments segments;
  for (int position = 1; position <= first->segmentCount; ++position) {
    for (const AsIOI* node = first; node != nullptr; node = node->next) {
      // as_IoiOrderIndex counts from 1, hence the - 1 for the array.
      auto at = [&](WORD kind) { return node->order[as_IoiOrderIndex(kind) - 1] == position; };
      auto number = [](unsigned long long value) { return std::to_string(value); };
      if (at(kIoiClass)) segments.push_back({{"cip.class", number(node->classId)}});
      if (at(kIoiInstance)) segments.push_back({{"cip.instance", number(node->instance)}});
      if (at(kIoiMember)) segments.push_back({{"cip.member", number(node->member)}});
      if (at(kIoiConnectionPoint)) segments.push_back({{"cip.connpoint", number(node->connectionPoint)}});
      if (at(kIoiAttribute)) segments.push_back({{"cip.attribute", number(node->attribute)}});
      // One key segment yields five fields, in the order in which the dissector lists them,
      // because segments are compared as ordered lists.
      if (at(kIoiKey))
        segments.push_back({{"cip.ekey.vendor", number(node->vendor)},
                            {"cip.ekey.devtype", number(node->deviceType)},
                            {"cip.ekey.product_code", number(node->productCode)},
                            {"cip.ekey.major_rev", number(node->majorRevision)},
                            {"cip.ekey.minor_rev", number(node->minorRevision)}});
      if (at(kIoiPort)) {
        const std::string address(node->linkAddress, node->linkAddress + node->linkAddressSize);
        // An address of one byte is compared as a number, a longer one as text, matching the two
        // different fields the dissector uses.
        segments.push_back(
            {{"cip.port", number(node->port)},
             node->linkAddressSize == 1
                 ? std::pair<std::string, std::string>{"cip.linkaddress.byte", number(node->linkAddress[0])}
                 : std::pair<std::string, std::string>{"cip.linkaddress.string", address}});
      }
      if (at(kIoiSymbol))
        segments.push_back({{"cip.symbol", std::string(reinterpret_cast<const char*>(node->symbol),
                                                       node->symbolLength * node->symbolWidth)}});
      if (at(kIoiData)) {
        // The first stored byte is left out because the dissector's data field does not show it:
        // from 80 01 aa bb only "aabb" is compared. dataLength has to be at least 1, or the
        // unsigned subtraction would wrap.
        std::string hex = HexText(node->data + 1, node->dataLength - 1u);
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        segments.push_back({{"cip.data_segment.data", hex}});
      }
    }
  }
  return segments;
}

// Either build or bytes is set: an empty build selects the parser and makes bytes the input,
// otherwise bytes is null and not read.
struct PathCase {
  const char* name;
  std::function<AsIOI*()> build;  // a chain to encode, or
  const char* bytes;              // a path (size byte first) to parse
};

class IoiTsharkCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a machine without the tools
    // reports a skip and not a failure.
    if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
    ASSERT_FALSE(scratch_.path().empty());
    as_ResetDefaultConfiguration();  // chains record their segment order
  }
  cip_dissector::ScratchFolder scratch_;
};

// Adds the segments in the order given, and a kind may come twice, as the two classes in the
// member case do. The caller owns the chain and frees it with as_FreeIOI.
AsIOI* Logical(std::initializer_list<std::pair<WORD, DWORD>> segments) {
  AsIOI* chain = as_NewIOI(nullptr);
  for (const auto& [kind, value] : segments) as_SetIOIValue32(chain, value, kind);
  return chain;
}

// Puts a route in front of class 0x6B, instance 2. The address is passed with its length, so a
// one-character string such as '\x01' stands for a byte address.
AsIOI* PortThenTarget(BYTE port, const std::string& address) {
  AsIOI* chain =
      as_CreatePortIOI(port, reinterpret_cast<const BYTE*>(address.data()), static_cast<WORD>(address.size()));
  as_SetIOIValue(chain, 0x6B, kIoiClass);
  as_SetIOIValue(chain, 2, kIoiInstance);
  return chain;
}

TEST_F(IoiTsharkCheck, PathsDecodeToTheSameSegments) {
  const PathCase cases[] = {
      {"8-bit class, 16-bit instance",
       [] {
         return Logical({{kIoiClass, 0x6B}, {kIoiInstance, 300}});
       },
       nullptr},
      {"16-bit class, 32-bit member",
       [] {
         return Logical({{kIoiClass, 0x1234}, {kIoiInstance, 1}, {kIoiMember, 70000}});
       },
       nullptr},
      {"8- and 16-bit members, 16-bit attribute",
       [] {
         return Logical(
             {{kIoiClass, 1}, {kIoiMember, 255}, {kIoiClass, 2}, {kIoiMember, 0x1234}, {kIoiAttribute, 0x105}});
       },
       nullptr},
      {"connection points",
       [] {
         return Logical({{kIoiClass, 4}, {kIoiConnectionPoint, 0xFF}, {kIoiClass, 4}, {kIoiConnectionPoint, 0x1234}});
       },
       nullptr},
      {"port 2, byte address", [] { return PortThenTarget(2, std::string(1, '\x01')); }, nullptr},
      {"port 18, byte address", [] { return PortThenTarget(18, std::string(1, '\x05')); }, nullptr},
      {"port 2, text address", [] { return PortThenTarget(2, "10.1.1.1"); }, nullptr},
      {"port 2, odd text address", [] { return PortThenTarget(2, "1.2.3.4"); }, nullptr},
      {"port 18, text address", [] { return PortThenTarget(18, "10.1.1.1"); }, nullptr},
      {"electronic key",
       [] {
         AsIOI* chain = as_CreateKeyIOI(1, 0x96, 0x1234, 5, 7);
         as_SetIOIValue(chain, 1, kIoiClass);
         as_SetIOIValue(chain, 1, kIoiInstance);
         return chain;
       },
       nullptr},
      {"32-bit class, instance, attribute", nullptr, "09 22 00 34 12 00 00 26 00 78 56 00 00 32 00 05 01 00 00"},
      {"symbol and member", nullptr, "06 91 07 54 61 67 4e 61 6d 65 00 28 03"},
      {"two routes", nullptr, "09 01 00 12 08 31 30 2e 31 2e 31 2e 31 20 6b 24 01 30 03"},
      {"data segment", nullptr, "03 20 04 80 01 aa bb"},
  };
  std::vector<std::vector<BYTE>> messages;
  std::vector<Segments> ours;
  for (const PathCase& c : cases) {
    std::vector<BYTE> path;
    AsIOI* chain = nullptr;
    if (c.build) {
      chain = c.build();
      // Measured with the same size form as the encoding, so the buffer fits exactly and the
      // encoder must fill all of it.
      path.resize(as_MeasureIOI(chain, kIoiByteSize));
      EXPECT_EQ(as_EncodeIOI(path.data(), path.size(), chain, kIoiByteSize), path.size()) << c.name;
    } else {
      path = HexBytes(c.bytes);
      chain = as_NewIOI(nullptr);
      // The parser has to consume the path to its last byte; stopping early would leave segments
      // that only the dissector sees.
      EXPECT_EQ(as_ParseIOI(chain, path.data(), path.size(), kIoiByteSize), path.size()) << c.name;
    }
    // Copies the segments out as text before the chain is freed.
    ours.push_back(OurSegments(chain));
    as_FreeIOI(chain);
    // The path already begins with its size byte, so one service byte in front makes a complete
    // request that the dissector can decode.
    std::vector<BYTE> message = {0x0E};  // Get_Attribute_Single
    message.insert(message.end(), path.begin(), path.end());
    messages.push_back(message);
  }
  const fs::path pdml = cip_dissector::DissectToPdml(scratch_.path(), messages);
  ASSERT_FALSE(pdml.empty());
  const std::vector<Segments> theirs = DissectedPaths(pdml);
  // One packet per case, in the same order; this must hold before theirs is indexed below.
  ASSERT_EQ(theirs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Two empty lists would compare equal, so a chain that gave no segments has to fail here.
    EXPECT_FALSE(ours[i].empty());
    EXPECT_EQ(theirs[i], ours[i]);
  }
}

}  // namespace
