// The request log, exported as text2pcap input, read by Wireshark's CIP dissector: each request travels as
// an Unconnected Send with its route, and its reply decodes beside it. Skipped when tshark, text2pcap or
// mergecap is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "CipDissector.h"
#include "LibraryFixture.h"

namespace commserver_test {
namespace {

// The controller at 192.168.1.10 refuses a hop to its own slot; the drive's TCP/IP object gives an address
// behind NAT (10.0.0.5), not the 192.168.1.20 it is reached at.
constexpr char16_t kNetwork[] = uR"(<DeviceNetwork version="1">
  <Controller name="Plant1" driver="TCP-1" route="12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00" refuseSelfHop="true">
    <Network port="2" kind="ENET" address="192.168.1.10"/>
    <Cip class="0xF4" instance="2" attribute="1" bytes="04 00"/>
    <Cip class="0xF4" instance="2" attribute="2" bytes="02 00"/>
    <Cip class="0xF4" instance="2" attribute="11" bytes="01 02 20 f5 24 01"/>
  </Controller>
  <Drive name="Drive1" network="2" address="192.168.1.20" vendor="1" deviceType="123" productCode="276"
         rev="3.1" serial="0x00A20001" productName="Drive 20">
    <Cip class="0xF5" instance="1" attribute="5"
         bytes="05 00 00 0a 00 ff ff ff 01 00 00 0a 00 00 00 00 00 00 00 00 00 00"/>
  </Drive>
</DeviceNetwork>)";

using Fields = std::vector<std::pair<std::string, std::string>>;

// One request and what the dissector should make of its two frames. The two lists name only the
// fields that hold a value: ExpectFields takes a field missing from them as expected to be empty,
// so a stray value in the output fails the case too.
struct ExportCase {
  const char* name;
  Bytes route;
  uint8_t service;
  Bytes path;
  Bytes data;
  Fields request;  // tshark's values in the request frame
  Fields reply;    // and in the reply frame
};

// Every field any case looks at; a frame's fields not named in its case must be empty.
const std::vector<std::string> kFields = {
    "cip.sc", "cip.genstat", "cip.port", "cip.linkaddress.string", "cip.linkaddress.byte", "cip.cm.tick_time",
    "cip.cm.timeout_tick", "cip.id.vendor_id", "cip.id.device_type", "cip.id.product_code", "cip.id.major_rev",
    "cip.id.minor_rev", "cip.id.serial_number", "cip.id.product_name", "cip.port.entry_port", "cip.port.type",
    "cip.port.number", "cip.port.num_comm_object_entries", "cip.tcpip.ip_addr", "cip.getlist.attr_status",
    "cip.cm.ext_status"};

// The fields of one frame's line, by name.
std::map<std::string, std::string> Split(const std::string& line) {
  // Fields are told apart by position alone: the line must hold them in the order of kFields with
  // '|' between them. A line "0x52,0x01||2" gives cip.sc "0x52,0x01", cip.genstat "" and cip.port
  // "2", and the rest come out empty.
  std::map<std::string, std::string> values;
  size_t start = 0;
  for (const std::string& field : kFields) {
    const size_t bar = line.find('|', start);
    values[field] = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // At the last field start goes to the line's end, not past it: substr answers an empty string
    // there, but would throw one place further on.
    start = bar == std::string::npos ? line.size() : bar + 1;
  }
  return values;
}

// Compares a frame with the expected fields; tshark repeats the request's route fields in the reply, which
// are checked with the request only.
void ExpectFields(const std::string& line, const Fields& expected, bool reply) {
  // The loop runs over the fields of kFields, not over the expected ones, so a field newly named
  // in a case has to be added to kFields as well or it is not compared.
  const auto values = Split(line);
  for (const auto& entry : values) {
    const std::string& field = entry.first;
    const std::string& value = entry.second;
    // rfind with position 0 tests for a prefix. "cip.port" is compared whole so that cip.port.type
    // and its siblings stay checked in the reply, and "cip.cm.t" takes in the two tick fields but
    // leaves cip.cm.ext_status, which a refused route needs.
    if (reply && (field == "cip.port" || field.rfind("cip.linkaddress", 0) == 0 || field.rfind("cip.cm.t", 0) == 0))
      continue;
    const auto named = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == field; });
    EXPECT_EQ(value, named != expected.end() ? named->second : "") << field << " in " << line;
  }
}

// Lists follow the nesting and the hops: "0x52,0x01" is the Unconnected Send and the service it
// carries, and "2,1" is the port of each hop. The slot stays empty for a route that has only the
// address hop.
Fields RequestTo(const char* services, const char* ports, const char* address, const char* slot = "") {
  return {{"cip.sc", services}, {"cip.port", ports}, {"cip.linkaddress.string", address},
          {"cip.linkaddress.byte", slot}, {"cip.cm.tick_time", "8"}, {"cip.cm.timeout_tick", "118"}};
}

// Runs against the library whose path is the test parameter; library_ is made from it with the
// fixture, before SetUp.
class ExportTsharkTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Skipping inside SetUp keeps the test body from running. It comes before the load check, so
    // without the tools a library that does not load is skipped as well.
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
    ASSERT_TRUE(library_.Loaded()) << dlerror();
    // The log has to start empty, because the export's count is compared with the number of cases.
    ASSERT_EQ(library_.Get<CsCtl_Reset_Fn>("CsCtl_Reset")(), 0u);
    char error[256] = {};
    ASSERT_EQ(library_.Get<CsCtl_LoadNetworkText_Fn>("CsCtl_LoadNetworkText")(kNetwork, error, sizeof error), 0u)
        << error;
  }
  Library library_{GetParam()};
  cip_dissector::ScratchFolder scratch_;
};

// The index of a case ties the steps together: it is the request's place in the log, the number in
// its two file names, and half the index of its first dissected line.
TEST_P(ExportTsharkTest, ExportedRequestsAndRepliesDecode) {
  const Bytes controller = EnetHop(2, "192.168.1.10");
  // One more hop, port 1 to slot 0, leads back to the controller itself, which this network makes
  // it refuse.
  const Bytes controllerSlot0 = Join({controller, Hex("01 00")});
  const Bytes drive = EnetHop(2, "192.168.1.20");
  // In the GAL case the data 02 00 01 00 63 00 asks for two attributes, 1 and 0x63. The first is
  // answered with status 0x00 and the second with 0x14, hence "0x00,0x14" and the general status
  // 0x0a. In the last case the route itself fails, so the reply carries service 0x52 and not the
  // 0x0e that was sent.
  const ExportCase cases[] = {
      {"Identity GAA", drive, 0x01, Hex("20 01 24 01"), {}, RequestTo("0x52,0x01", "2", "192.168.1.20"),
       {{"cip.sc", "0x01"}, {"cip.genstat", "0x00"}, {"cip.id.vendor_id", "0x0001"}, {"cip.id.device_type", "0x007b"},
        {"cip.id.product_code", "276"}, {"cip.id.major_rev", "3"}, {"cip.id.minor_rev", "1"},
        {"cip.id.serial_number", "0x00a20001"}, {"cip.id.product_name", "Drive 20"}}},
      {"Port entry port", controller, 0x0E, Hex("20 f4 24 00 30 08"), {}, RequestTo("0x52,0x0e", "2", "192.168.1.10"),
       {{"cip.sc", "0x0e"}, {"cip.genstat", "0x00"}, {"cip.port.entry_port", "2"}}},
      {"Port type", controller, 0x0E, Hex("20 f4 24 02 30 01"), {}, RequestTo("0x52,0x0e", "2", "192.168.1.10"),
       {{"cip.sc", "0x0e"}, {"cip.genstat", "0x00"}, {"cip.port.type", "4"}}},
      {"Port number", controller, 0x0E, Hex("20 f4 24 02 30 02"), {}, RequestTo("0x52,0x0e", "2", "192.168.1.10"),
       {{"cip.sc", "0x0e"}, {"cip.genstat", "0x00"}, {"cip.port.number", "2"}}},
      {"Port communication objects", controller, 0x0E, Hex("20 f4 24 02 30 0b"), {},
       RequestTo("0x52,0x0e", "2", "192.168.1.10"),
       {{"cip.sc", "0x0e"}, {"cip.genstat", "0x00"}, {"cip.port.num_comm_object_entries", "1"}}},
      {"TCP/IP attribute 5 behind NAT", drive, 0x0E, Hex("20 f5 24 01 30 05"), {},
       RequestTo("0x52,0x0e", "2", "192.168.1.20"),
       {{"cip.sc", "0x0e"}, {"cip.genstat", "0x00"}, {"cip.tcpip.ip_addr", "10.0.0.5"}}},
      {"GAL with a failing attribute", drive, 0x03, Hex("20 01 24 01"), Hex("02 00 01 00 63 00"),
       RequestTo("0x52,0x03", "2", "192.168.1.20"),
       {{"cip.sc", "0x03"}, {"cip.genstat", "0x0a"}, {"cip.id.vendor_id", "0x0001"},
        {"cip.getlist.attr_status", "0x00,0x14"}}},
      {"link address to self", controllerSlot0, 0x0E, Hex("20 01 24 01 30 01"), {},
       RequestTo("0x52,0x0e", "2,1", "192.168.1.10", "0"),
       {{"cip.sc", "0x52"}, {"cip.genstat", "0x01"}, {"cip.cm.ext_status", "0x0318"}}},
  };
  for (const ExportCase& c : cases) library_.Send(c.route, c.service, c.path, c.data);

  const auto folder = scratch_.path();
  // A successful export returns the number of requests it wrote, so a lost or extra log entry
  // shows here, before any file is read.
  ASSERT_EQ(library_.Get<CsCtl_ExportRequestLog_Fn>("CsCtl_ExportRequestLog")(folder.c_str()),
            static_cast<int32_t>(std::size(cases)));
  std::vector<std::pair<cip_dissector::fs::path, cip_dissector::fs::path>> files;
  char name[32];
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::snprintf(name, sizeof name, "%04zu-request.txt", i);
    // The path takes its copy of name here, before the buffer is used again for the reply's name.
    // Index 7 gives 0007-request.txt and 0007-reply.txt.
    const auto request = folder / name;
    std::snprintf(name, sizeof name, "%04zu-reply.txt", i);
    files.emplace_back(request, folder / name);
  }
  const std::vector<std::string> lines = cip_dissector::DissectFrameFiles(folder, files, kFields);
  // Has to end the test on a mismatch, since the loop below reads up to lines[2 * i + 1]: eight
  // cases need sixteen lines, request and reply in turn.
  ASSERT_EQ(lines.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectFields(lines[2 * i], cases[i].request, false);
    ExpectFields(lines[2 * i + 1], cases[i].reply, true);
  }
}

// A request is logged first, so there is something to write. The subfolder is not created here,
// and both it and a null folder must give -1, which cannot be mistaken for a count.
TEST_P(ExportTsharkTest, UnwritableFolderIsReported) {
  library_.Send(EnetHop(2, "192.168.1.20"), 0x01, Hex("20 01 24 01"));
  const std::string missing = (scratch_.path() / "missing").string();
  EXPECT_EQ(library_.Get<CsCtl_ExportRequestLog_Fn>("CsCtl_ExportRequestLog")(missing.c_str()), -1);
  EXPECT_EQ(library_.Get<CsCtl_ExportRequestLog_Fn>("CsCtl_ExportRequestLog")(nullptr), -1);
}

INSTANTIATE_TEST_SUITE_P(Editions, ExportTsharkTest,
                         ::testing::Values(COMMSERVER_CLASSIC_PATH, COMMSERVER_ENTERPRISE_PATH));

}  // namespace
}  // namespace commserver_test
