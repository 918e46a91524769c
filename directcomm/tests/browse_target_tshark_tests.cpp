// The identification of a browse target's device against Wireshark's CIP dissector: the request the
// identification sends and the reply the communication server stand-in gave it decode to the identity
// values our record holds.
#include <gtest/gtest.h>

#include <shared_mutex>
#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "ClassicChannelFixture.h"
#include "CipDissector.h"
#include "DtlBindingFixture.h"
#include "commserver/CommServerControl.h"
#include "kpl/win32.h"
#include "transport/CachedTargets.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"

namespace {

using Bytes = std::vector<BYTE>;

// Empty fields are kept, so the part count is the number of bars plus one: "a||b" gives "a", ""
// and "b", and empty text gives one empty part. The fixed field indexes used below depend on this.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

class PingDissection : public ClassicChannelFixture {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so a machine without the tools leaves before the base fixture
    // is started.
    if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
      GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
    ASSERT_NO_FATAL_FAILURE(ClassicChannelFixture::SetUp());
  }
  // Fetches one part of a logged request in two calls: a null buffer of size zero asks for the
  // length, then a buffer of that length is filled. An empty part needs no second call.
  Bytes LoggedPart(uint32_t index, uint32_t part) {
    auto get = Control<CsCtl_GetRequestBytes_Fn>("CsCtl_GetRequestBytes");
    Bytes bytes(get(index, part, nullptr, 0));
    if (!bytes.empty()) get(index, part, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  cip_dissector::ScratchFolder scratch_;
};

TEST_F(PingDissection, TheIdentityRequestAndItsReplyDecodeToTheRecordsValues) {
  void* target = nullptr;
  DWORD error = 0;
  ASSERT_EQ(TzOnlineCreateTargetFromPathString(&target, "WS!TCP-1\\192.168.1.20", &error, 0), S_OK);
  // Clearing the log between creating the target and pinging it makes the ping's request the one
  // at index 0, and lets the count below prove that a single request was sent.
  Control<CsCtl_ClearRequestLog_Fn>("CsCtl_ClearRequestLog")();
  ScoutlistIdentity identity{};
  std::string text;
  DWORD extended = 0;
  ASSERT_EQ(PingTarget(target, &identity, &text, &extended), 0u) << text;
  DtlDestroyTarget(target);
  ASSERT_EQ(Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")(), 1u);
  CsLoggedRequest logged{};
  Control<CsCtl_GetRequest_Fn>("CsCtl_GetRequest")(0, &logged);
  const Bytes path = LoggedPart(0, kCsPartPath);
  // The log keeps service and path apart, so the message is put together again: service, path
  // length in 16-bit words, path. Four path bytes give a length of 2.
  Bytes request{static_cast<BYTE>(logged.service), static_cast<BYTE>(path.size() / 2)};
  request.insert(request.end(), path.begin(), path.end());
  EXPECT_EQ(request, (Bytes{0x01, 0x02, 0x20, 0x01, 0x24, 0x01})) << "Get Attributes All of Identity instance 1";
  const Bytes reply = LoggedPart(0, kCsPartReply);

  // The order of these names fixes the indexes below: 0 to 2 are read from the request's line, 3
  // to 10 from the reply's.
  const std::vector<std::string> lines = cip_dissector::DissectExchanges(
      scratch_.path(), {{request, reply}},
      {"cip.sc", "cip.class", "cip.instance", "cip.id.vendor_id", "cip.id.device_type", "cip.id.product_code",
       "cip.id.major_rev", "cip.id.minor_rev", "cip.id.status", "cip.id.serial_number", "cip.id.product_name"});
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> asked = SplitFields(lines[0]);
  const std::vector<std::string> answered = SplitFields(lines[1]);
  // The length checks must be fatal, because the lines below index up to 10.
  ASSERT_EQ(asked.size(), 11u);
  ASSERT_EQ(answered.size(), 11u);
  // Base 0 lets stoul take both "0x01" and "1", whichever form the dissector prints.
  EXPECT_EQ(std::stoul(asked[0], nullptr, 0), 0x01u);
  EXPECT_EQ(std::stoul(asked[1], nullptr, 0), 0x01u);
  EXPECT_EQ(std::stoul(asked[2], nullptr, 0), 0x01u);
  // The unary plus hands over a promoted copy, so a byte-sized field would be printed as a number,
  // not as a character, on failure.
  EXPECT_EQ(std::stoul(answered[3], nullptr, 0), +identity.vendorId);
  EXPECT_EQ(std::stoul(answered[4], nullptr, 0), +identity.deviceType);
  EXPECT_EQ(std::stoul(answered[5], nullptr, 0), +identity.productCode);
  EXPECT_EQ(std::stoul(answered[6], nullptr, 0), +identity.majorRevision);
  EXPECT_EQ(std::stoul(answered[7], nullptr, 0), +identity.minorRevision);
  EXPECT_EQ(std::stoul(answered[8], nullptr, 0), +identity.status);
  EXPECT_EQ(std::stoull(answered[9], nullptr, 0), DWORD{identity.serialNumber});
  // The name is built from its stored length and does not rely on a terminating zero.
  EXPECT_EQ(answered[10], std::string(identity.productName, identity.productNameLength));
  EXPECT_EQ(+identity.productCode, 276) << "the default network's drive";
}

}  // namespace
