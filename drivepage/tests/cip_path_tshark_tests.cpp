// The path text's byte lists read by Wireshark's CIP dissector, as the route path of an Unconnected Send: the
// port segments it sees, named the way our readable paths name them, must be what our decoder gives; where it
// sees something other than plain port segments, our decoder must refuse the path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "common/Utilities.h"

namespace {

std::vector<BYTE> HexBytes(const std::string& text) {
  std::vector<BYTE> bytes;
  std::istringstream in(text);
  for (std::string token; in >> token;) bytes.push_back(static_cast<BYTE>(std::stoul(token, nullptr, 16)));
  return bytes;
}

// Unconnected Send (0x52) to the connection manager, embedding Get Attributes All of the identity object and
// routed along `route`.
std::vector<BYTE> UnconnectedSend(const std::vector<BYTE>& route) {
  std::vector<BYTE> cip = {0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x0A, 0xF0};
  const std::vector<BYTE> embedded = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
  cip.push_back(static_cast<BYTE>(embedded.size()));
  cip.push_back(0);
  cip.insert(cip.end(), embedded.begin(), embedded.end());
  cip.push_back(static_cast<BYTE>((route.size() + 1) / 2));
  cip.push_back(0);
  cip.insert(cip.end(), route.begin(), route.end());
  if (route.size() % 2 != 0) cip.push_back(0);
  return cip;
}

struct DissectedRoute {
  std::vector<std::string> hops;  // "<port>:<address>" for every port segment tshark decoded
  int otherSegments = 0;          // segments of any other type (the request's own paths included)
  bool ok = false;
};

DissectedRoute Dissect(const std::vector<BYTE>& route) {
  DissectedRoute result;
  cip_dissector::ScratchFolder folder;
  const std::filesystem::path pdml = cip_dissector::DissectToPdml(folder.path(), {UnconnectedSend(route)});
  if (pdml.empty()) return result;
  std::ifstream in(pdml);
  for (std::string line; std::getline(in, line);) {
    const std::string name = cip_dissector::Attribute(line, "name");
    const std::string show = cip_dissector::Attribute(line, "show");
    if (name == "cip.path_segment.type" && show != "0") ++result.otherSegments;
    else if (name == "cip.port") result.hops.push_back(show + ":");
    else if ((name == "cip.linkaddress.byte" || name == "cip.linkaddress.string") && !result.hops.empty())
      result.hops.back() += show;
  }
  result.ok = true;
  return result;
}

// The readable path of tshark's hops, named as our paths name ports.
std::u16string Readable(const std::u16string& root, const std::vector<std::string>& hops) {
  std::u16string text;
  for (const std::string& hop : hops) {
    const int port = std::stoi(hop.substr(0, hop.find(':')));
    const std::string address = hop.substr(hop.find(':') + 1);
    if (port == 0) text += u"\\";
    else if (port == 1) text += u"\\Backplane\\";
    else text += std::u16string(u"\\") + static_cast<char16_t>(port + 63) + u"\\";
    text += std::u16string(address.begin(), address.end());
  }
  if (text.rfind(u"\\Backplane", 0) == 0) text.erase(0, 10);
  return root + text;
}

std::u16string Encoded(const std::string& bytes) {
  return u"!!!CIPPATH!!!R!" + std::u16string(bytes.begin(), bytes.end());
}

const DissectedRoute& Baseline() {
  static const DissectedRoute baseline = Dissect({});
  return baseline;
}

class CipPathAgainstTshark : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cip_dissector::Available()) GTEST_SKIP() << "tshark or text2pcap is not installed";
    ASSERT_TRUE(Baseline().ok);
    ASSERT_TRUE(Baseline().hops.empty());
  }
};

TEST_F(CipPathAgainstTshark, PortSegmentsReadAsTsharkReadsThem) {
  const char* const routes[] = {
      "01 00 12 03 58 59 5A 00 02 07",                                                        // odd address, pad
      "12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00 12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30",  // even
      "01 04 01 05 0E 09 00 2A",
      "12 01 41 00 03 07",
  };
  for (const char* bytes : routes) {
    SCOPED_TRACE(bytes);
    const DissectedRoute tshark = Dissect(HexBytes(bytes));
    ASSERT_TRUE(tshark.ok);
    EXPECT_EQ(tshark.otherSegments, Baseline().otherSegments);
    CString ours;
    ASSERT_TRUE(CUtilities::DecodeCIPPath(Encoded(bytes).c_str(), ours));
    EXPECT_EQ(std::u16string(ours.GetString()), Readable(u"R", tshark.hops));
  }
}

TEST_F(CipPathAgainstTshark, WhatTsharkSeesAsAnotherSegmentWeRefuse) {
  struct Refused {
    const char* bytes;
    bool extendedPort;
  };
  const Refused routes[] = {
      {"01 00 20 06", false},        // a logical class segment after a good hop
      {"01 00 43 01", false},          // a network segment
      {"0F 12 00 05", true},          // port 15: a 16-bit port number follows
  };
  for (const Refused& route : routes) {
    SCOPED_TRACE(route.bytes);
    const DissectedRoute tshark = Dissect(HexBytes(route.bytes));
    ASSERT_TRUE(tshark.ok);
    if (route.extendedPort) {
      // tshark reads port 15 and then the 16-bit port number that it announces.
      ASSERT_EQ(tshark.hops.size(), 2u);
      EXPECT_EQ(tshark.hops[0], "15:5");
      EXPECT_EQ(tshark.hops[1], "0x0012:");
    } else {
      EXPECT_GT(tshark.otherSegments, Baseline().otherSegments);
    }
    CString ours = u"stale";
    EXPECT_FALSE(CUtilities::DecodeCIPPath(Encoded(route.bytes).c_str(), ours));
    EXPECT_TRUE(ours.IsEmpty());
  }
}

}  // namespace
