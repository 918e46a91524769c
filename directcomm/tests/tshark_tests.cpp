// Checks the port segment encoder against an independent CIP decoder: Wireshark's dissector, run as tshark on
// an EtherNet/IP packet that carries the encoded route path in an Unconnected Send. Skipped when tshark or
// text2pcap is not installed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "DisplayTestSupport.h"
#include "messaging/PathSegList.h"
#include "messaging/ResultCodes.h"

namespace {

namespace fs = std::filesystem;
using cip_dissector::AppendU16;
using cip_dissector::Attribute;

// An Unconnected Send to the Connection Manager that carries Get_Attributes_All of the Identity object along
// the route path.
std::vector<BYTE> UnconnectedSend(const std::vector<BYTE>& routePath) {
  const std::vector<BYTE> embedded = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
  std::vector<BYTE> cip = {0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x08, 0x76};
  AppendU16(cip, static_cast<unsigned>(embedded.size()));
  cip.insert(cip.end(), embedded.begin(), embedded.end());
  cip.push_back(static_cast<BYTE>(routePath.size() / 2));
  cip.push_back(0);
  cip.insert(cip.end(), routePath.begin(), routePath.end());
  return cip;
}

// One path segment as the dissector shows it.
struct DissectedSegment {
  bool isPort = false;
  int port = -1;
  std::optional<int> byteAddress;
  std::optional<std::string> stringAddress;
  std::optional<int> addressSize;
  int size = 0;
};

// The segments of each packet's Unconnected Send route path in tshark's PDML output.
std::vector<std::vector<DissectedSegment>> RouteSegments(const fs::path& pdml) {
  std::ifstream in(pdml);
  std::vector<std::vector<DissectedSegment>> packets;
  bool inRoute = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<packet>") != std::string::npos) {
      packets.emplace_back();
      inRoute = false;
      continue;
    }
    const std::string name = Attribute(line, "name");
    if (name == "cip.cm.route_path_size") {
      inRoute = true;
      continue;
    }
    if (!inRoute || packets.empty()) continue;
    if (line.find("</proto>") != std::string::npos) {
      inRoute = false;
      continue;
    }
    std::vector<DissectedSegment>& segments = packets.back();
    const std::string show = Attribute(line, "show");
    if (name == "cip.path_segment") {
      segments.emplace_back();
      segments.back().size = std::stoi(Attribute(line, "size"));
    } else if (segments.empty()) {
      continue;
    } else if (name == "cip.path_segment.type") {
      segments.back().isPort = show == "0";
    } else if (name == "cip.port") {
      // The 4-bit port field, then for port 15 the extended port ("Port Extended: 0x0012").
      segments.back().port = static_cast<int>(std::stoul(show, nullptr, 0));
    } else if (name == "cip.linkaddress_size") {
      segments.back().addressSize = std::stoi(show);
    } else if (name == "cip.linkaddress.byte") {
      segments.back().byteAddress = std::stoi(show);
    } else if (name == "cip.linkaddress.string") {
      segments.back().stringAddress = show;
    }
  }
  return packets;
}

class TsharkCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
    ASSERT_FALSE(scratch_.path().empty());
  }

  // The route paths as Wireshark's CIP dissector reads them, one packet each.
  std::vector<std::vector<DissectedSegment>> Dissect(const std::vector<std::vector<BYTE>>& routePaths) {
    std::vector<std::vector<BYTE>> messages;
    for (const std::vector<BYTE>& route : routePaths) messages.push_back(UnconnectedSend(route));
    const fs::path pdml = cip_dissector::DissectToPdml(scratch_.path(), messages);
    EXPECT_FALSE(pdml.empty());
    return RouteSegments(pdml);
  }

  cip_dissector::ScratchFolder scratch_;
};

using display_test::Text;

// The route path bytes of the list, through the layer's own conversions (segments -> text -> bytes).
std::vector<BYTE> Encode(const PathSegList& list) {
  char text[kPathWorkAreaSize * 3];
  size_t length = sizeof text;
  EXPECT_EQ(SegmentsToText(list, text, length), S_OK);
  PathBytes bytes;
  EXPECT_EQ(PathTextToBytes(text, bytes), S_OK) << text;
  return bytes;
}

void ExpectSameSegment(const TzPathSegment& ours, const DissectedSegment& theirs) {
  EXPECT_TRUE(theirs.isPort);
  EXPECT_EQ(theirs.port, ours.port);
  EXPECT_EQ(static_cast<size_t>(theirs.size), ours.EncodedLength());
  if (ours.linkAddressSize == 1) {
    ASSERT_TRUE(theirs.byteAddress.has_value());
    EXPECT_EQ(*theirs.byteAddress, ours.linkAddress[0]);
    EXPECT_FALSE(theirs.addressSize.has_value());
  } else {
    ASSERT_TRUE(theirs.addressSize.has_value());
    EXPECT_EQ(*theirs.addressSize, ours.linkAddressSize);
    ASSERT_TRUE(theirs.stringAddress.has_value());
    EXPECT_EQ(*theirs.stringAddress, std::string(ours.LinkAddress().begin(), ours.LinkAddress().end()));
  }
}

TEST_F(TsharkCheck, EncodedRoutePathsDecodeToTheSamePortsAndLinkAddresses) {
  struct Segment {
    WORD port;
    std::vector<BYTE> address;
  };
  const std::vector<std::vector<Segment>> lists = {
      {{2, {1}}},
      {{18, {5}}},
      {{2, Text("10.1.1.1")}},
      {{2, Text("1.2.3.4")}},
      {{18, Text("10.1.1.1")}},
      {{1, {0}}, {2, Text("192.168.1.2")}},
      {{1, {0}}, {2, Text("10.1.1.1")}, {1, {3}}, {2, Text("plant-a.example")}, {300, {7}}, {15, Text("ab")}},
  };
  std::vector<PathSegList> encodedLists;
  std::vector<std::vector<BYTE>> routes;
  for (const auto& segments : lists) {
    PathSegList list;
    for (const Segment& segment : segments)
      ASSERT_EQ(list.Append(TzPathSegment::Make(segment.port, segment.address)), S_OK);
    routes.push_back(Encode(list));
    encodedLists.push_back(list);
  }
  const auto dissected = Dissect(routes);
  ASSERT_EQ(dissected.size(), lists.size());
  for (size_t n = 0; n < lists.size(); ++n) {
    const PathSegList& list = encodedLists[n];
    SCOPED_TRACE(FormatPathText(routes[n]));
    ASSERT_EQ(dissected[n].size(), list.Count());
    for (size_t i = 0; i < list.Count(); ++i) ExpectSameSegment(list[i], dissected[n][i]);

    // And our decoder reads the bytes back to the same list.
    PathSegList decoded;
    ASSERT_EQ(ParsePathSegments(routes[n], decoded), S_OK);
    ASSERT_EQ(decoded.Count(), list.Count());
    for (size_t i = 0; i < list.Count(); ++i) EXPECT_TRUE(decoded[i] == list[i]);
  }
}

TEST_F(TsharkCheck, LogicalSegmentEndsThePortSegmentsForBoth) {
  PathBytes route;
  ASSERT_EQ(PathTextToBytes("01 00 12 08 31 30 2e 31 2e 31 2e 31 20 02 24 01", route), S_OK);
  PathSegList decoded;
  EXPECT_EQ(ParsePathSegments(route, decoded), 1);
  const auto packets = Dissect({route});
  ASSERT_EQ(packets.size(), 1u);
  const std::vector<DissectedSegment>& dissected = packets[0];
  ASSERT_EQ(dissected.size(), 4u);
  ASSERT_EQ(decoded.Count(), 2u);
  for (size_t i = 0; i < decoded.Count(); ++i) ExpectSameSegment(decoded[i], dissected[i]);
  EXPECT_FALSE(dissected[2].isPort);
  EXPECT_FALSE(dissected[3].isPort);
}

}  // namespace
