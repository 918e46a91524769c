// The CIP part of the PCCC frames (from frame byte 6), checked by Wireshark's CIP dissector: the Unconnected
// Send of an odd-length request with its pad byte, route path and sizes; the Forward Open and Forward Close
// with the route in front of their connection path. Skipped when tshark, text2pcap or mergecap is missing.
#include <gtest/gtest.h>

#include <vector>

#include "CipDissector.h"
#include "cip/ByteCursor.h"
#include "cip/InternalServiceCodes.h"
#include "transport/PcccFrame.h"

namespace {

using Bytes = std::vector<BYTE>;

const Bytes kPcccTsharkRoute = {0x01, 0x00, 0x02, 0x05};  // backplane slot 0, then port 2 node 5

// The frame's CIP part, as the frame builder lays it out.
Bytes PcccFramedCip(const Bytes& request, WORD internalCode) {
  PcccFrameRequest parts;
  parts.request = request.data();
  parts.length = request.size();
  parts.route = kPcccTsharkRoute.data();
  parts.routeLength = kPcccTsharkRoute.size();
  parts.internalCode = internalCode;
  Bytes frame(MeasurePcccFrame(parts));
  ByteWriter out(frame.data(), frame.size());
  EXPECT_TRUE(WritePcccFrame(parts, out));
  return Bytes(frame.begin() + kPcccUnconnectedRequestOffset, frame.end());
}

TEST(PcccFrameTshark, WrappedRequestsAndConnectionRequestsDecode) {
  if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
    GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
  const Bytes oddRequest = {0x10, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07, 0xAA, 0xBB, 0xCC};
  PcccConnectionIdentity identity{0x80001234, 0x1234, 1, 0x00C0FFEE};
  BYTE open[kPcccForwardOpenSize];
  BuildPcccForwardOpen(identity, 0, 500, 8000000, open);
  BYTE close[kPcccForwardCloseSize];
  BuildPcccForwardClose(identity, close);
  const struct {
    const char* name;
    Bytes cip;
    std::vector<std::string> fields;
    const char* expected;
  } cases[] = {
      {"Unconnected Send of an odd-length request",
       PcccFramedCip(oddRequest, 0x10),
       {"cip.cm.msg_req_size", "cip.pad", "cip.cm.route_path_size", "cip.port", "cip.linkaddress.byte", "cip.attribute"},
       "11|0x00|2|1,2|0,5|7"},
      {"Forward Open",
       PcccFramedCip(Bytes(open, open + sizeof open), internal_service::kNewForwardOpen),
       {"cip.cm.ot_connid", "cip.cm.to_connid", "cip.cm.conn_serial_num", "cip.cm.otrpi", "cip.cm.connpath_size",
        "cip.port"},
       "0x80001234|0x80001235|0x1234|8000000|4|1,2"},
      {"Forward Close",
       PcccFramedCip(Bytes(close, close + sizeof close), internal_service::kForwardClose),
       {"cip.cm.conn_serial_num", "cip.cm.orig_serial_num", "cip.cm.connpath_size", "cip.port"},
       "0x1234|0x00c0ffee|4|1,2"},
  };
  for (const auto& c : cases) {
    cip_dissector::ScratchFolder scratch;
    const Bytes reply = {static_cast<BYTE>(c.cip[0] | 0x80), 0x00, 0x00, 0x00};
    const std::vector<std::string> lines = cip_dissector::DissectExchanges(scratch.path(), {{c.cip, reply}}, c.fields);
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[0], c.expected) << c.name;
  }
}

}  // namespace
