// What the ControlNet channel hands the client library, checked by Wireshark's CIP dissector: the stand-in's
// log of a few channel sends, exported as Unconnected Sends, must carry the channel's route (ports and link
// addresses) and the request (service and path). Skipped when tshark, text2pcap or mergecap is not installed.
#include <gtest/gtest.h>

#include "CipDissector.h"
#include "ControlNetFixture.h"

namespace controlnet_channel_tshark_tests {
namespace {

using namespace controlnet_test;

const std::vector<std::string> kFields = {"cip.sc", "cip.port", "cip.linkaddress.string", "cip.linkaddress.byte",
                                          "cip.class", "cip.instance", "cip.attribute"};

class ControlNetTsharkTest : public ControlNetChannelTest {};

TEST_P(ControlNetTsharkTest, ChannelSendsDecodeAsUnconnectedSendsOfTheirRouteAndRequest) {
  if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
    GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
  Control<CsCtl_ClearRequestLog_Fn>("CsCtl_ClearRequestLog")();
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  const Bytes controllerSlot0 = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '1', '0', 0x01, 0x00};
  const struct {
    const char* name;
    Bytes route;
    Bytes request;
    // The request frame's fields, '|' between them: the Unconnected Send to the Connection Manager (class 6,
    // instance 1), then the embedded request.
    const char* expected;
  } cases[] = {
      {"identity of the drive", kDriveRoute, {0x01, 0x02, 0x20, 0x01, 0x24, 0x01},
       "0x52,0x01|2|192.168.1.20||0x06,0x01|0x01,0x01|"},
      {"TCP/IP attribute 5 of the drive", kDriveRoute, {0x0E, 0x03, 0x20, 0xF5, 0x24, 0x01, 0x30, 0x05},
       "0x52,0x0e|2|192.168.1.20||0x06,0xf5|0x01,0x01|5"},
      {"identity of the controller in slot 0", controllerSlot0, {0x01, 0x02, 0x20, 0x01, 0x24, 0x01},
       "0x52,0x01|2,1|192.168.1.10|0|0x06,0x01|0x01,0x01|"},
  };
  for (const auto& c : cases) {
    config_.enetPath.count = static_cast<WORD>(c.route.size());
    std::memcpy(config_.enetPath.bytes, c.route.data(), c.route.size());
    const Exchange exchange = SendAndWait(channel, c.request);
    ASSERT_EQ(exchange.waited, S_OK) << c.name;
  }
  cip_dissector::ScratchFolder scratch;
  const auto folder = scratch.path();
  ASSERT_EQ(Control<CsCtl_ExportRequestLog_Fn>("CsCtl_ExportRequestLog")(folder.c_str()),
            static_cast<int32_t>(std::size(cases)));
  std::vector<std::pair<cip_dissector::fs::path, cip_dissector::fs::path>> files;
  char name[32];
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::snprintf(name, sizeof name, "%04zu-request.txt", i);
    const auto request = folder / name;
    std::snprintf(name, sizeof name, "%04zu-reply.txt", i);
    files.emplace_back(request, folder / name);
  }
  const std::vector<std::string> lines = cip_dissector::DissectFrameFiles(folder, files, kFields);
  ASSERT_EQ(lines.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[2 * i], cases[i].expected) << cases[i].name;
}

INSTANTIATE_TEST_SUITE_P(Editions, ControlNetTsharkTest, ::testing::Values(kEditionClassic, kEditionEnterprise));

}  // namespace
}  // namespace controlnet_channel_tshark_tests
