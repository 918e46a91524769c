// Every request and reply of the default network's splice, exported from the communication server stand-in's
// log, decodes in Wireshark's CIP dissector: the routes, the identities of the controller and the drive, the
// Port object's answers and the controller's IP address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "CipDissector.h"
#include "DtlBindingFixture.h"
#include "TraceCapture.h"
#include "commserver/CommServerControl.h"
#include "kpl/win32.h"
#include "messaging/LayerStart.h"
#include "messaging/SplicePaths.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtlWrapperManager.h"
#include "transport/EditionDetection.h"
#include "transport/EditionState.h"

namespace {

const std::vector<std::string> kSpliceFields = {"cip.sc",
                                                "cip.genstat",
                                                "cip.port",
                                                "cip.linkaddress.string",
                                                "cip.id.vendor_id",
                                                "cip.id.device_type",
                                                "cip.port.entry_port",
                                                "cip.port.type",
                                                "cip.port.number",
                                                "cip.tcpip.ip_addr"};

class SpliceTsharkTest : public dtl_binding_test::DtlBindingTest {
 protected:
  void SetUp() override {
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
    DtlBindingTest::SetUp();
    Install(commserver::Edition::Classic, dtl_binding_test::kClassicBuild);
    StartWith(DetectEdition());
  }
  cip_dissector::ScratchFolder scratch_;
};

TEST_F(SpliceTsharkTest, TheDefaultSplicesExchangesDecode) {
  TraceCapture trace;
  char result[1024];
  ASSERT_EQ(SplicePathsToBuffer("Plant1!TCP-1!!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00",
                                "12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30", result, sizeof result),
            TRUE);
  // The layer's stop let the library go: bound again, its log is still there.
  ASSERT_EQ(SelectLibraryByEdition(kEditionClassic, false), 0u);
  const auto folder = scratch_.path();
  const int32_t exported = Control<CsCtl_ExportRequestLog_Fn>("CsCtl_ExportRequestLog")(folder.c_str());
  ASSERT_GT(exported, 5);
  std::vector<std::pair<cip_dissector::fs::path, cip_dissector::fs::path>> files;
  char name[32];
  for (int32_t i = 0; i < exported; ++i) {
    std::snprintf(name, sizeof name, "%04d-request.txt", i);
    const auto request = folder / name;
    std::snprintf(name, sizeof name, "%04d-reply.txt", i);
    files.emplace_back(request, folder / name);
  }
  const std::vector<std::string> lines = cip_dissector::DissectFrameFiles(folder, files, kSpliceFields);
  ASSERT_EQ(lines.size(), 2u * static_cast<size_t>(exported));
  // Each frame as its fields; every one decoded as CIP (a service code), and what the splice asked of the
  // controller and the drive shows in the decoded replies.
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    std::vector<std::string> values;
    size_t start = 0;
    for (size_t bar = line.find('|'); ; bar = line.find('|', start)) {
      values.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    values.resize(kSpliceFields.size());
    EXPECT_FALSE(values[0].empty()) << "not decoded as CIP: " << line;
    for (size_t i = 2; i < values.size(); ++i)
      if (!values[i].empty()) seen.insert(kSpliceFields[i] + "=" + values[i]);
  }
  for (const char* expected : {"cip.linkaddress.string=192.168.1.10", "cip.linkaddress.string=192.168.1.20",
                               "cip.id.vendor_id=0x0001", "cip.id.device_type=0x000e", "cip.id.device_type=0x007b",
                               "cip.port.entry_port=2", "cip.port.type=4", "cip.port.number=2",
                               "cip.tcpip.ip_addr=192.168.1.10"})
    EXPECT_EQ(seen.count(expected), 1u) << expected;
}

}  // namespace
