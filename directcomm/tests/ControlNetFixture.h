// The ControlNet channel against an edition of the communication server stand-in: the edition installed
// and bound, the library initialised for the test, the layer started with thread optimization, the default
// network's drive as the Ethernet route; the stand-in's control side for faults, counters and its log.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChannelExchange.h"
#include "ChannelFixture.h"
#include "DtlBindingFixture.h"
#include "commserver/CommServerControl.h"
#include "kpl/base/errors.h"
#include "kpl/fs/pathmap.h"
#include "kpl/sys/sync.h"
#include "messaging/ResultCodes.h"
#include "transport/ControlNetChannel.h"
#include "transport/DtlForwarders.h"
#include "transport/DtsaAccess.h"
#include "transport/ReplyWait.h"
#include "transport/SendContext.h"

namespace controlnet_test {

using channel_test::ReadDtlStatus;

using Bytes = std::vector<BYTE>;

// The text of a file of the test's file root.
inline std::string ReadWholeFile(const std::u16string& path) {
  std::ifstream file(kpl::fs::MapPath(path).posix);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The default network's drive, reached from the workstation's Ethernet driver.
inline const Bytes kDriveRoute = {0x12, 0x0c, '1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'};
inline const Bytes kIdentityRequest = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};

// A ControlNet channel on the driver id the test gives it, without the factory and the open-driver table.
class TestControlNetChannel : public ASAControlNetChannel {
 public:
  TestControlNetChannel(AsConfigBlock* config, DWORD driverId) {
    m_pConfig = config;
    m_driverID = driverId;
  }
  BOOL LargeConnection() const { return m_bLargeConnection; }
};

class ControlNetChannelTest : public ChannelFixtureOf<dtl_binding_test::DtlBindingTest>,
                              public ::testing::WithParamInterface<DWORD> {
 protected:
  void SetUp() override {
    DtlBindingTest::SetUp();
    const bool classic = GetParam() == kEditionClassic;
    Install(classic ? commserver::Edition::Classic : commserver::Edition::Enterprise,
            classic ? dtl_binding_test::kClassicBuild : dtl_binding_test::kEnterpriseBuild);
    StartWith(GetParam());
    ASSERT_EQ(SelectLibraryByEdition(GetParam(), false), 0u);
    ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
    libraryInitialised_ = true;
    StartLayer(0, true);
    config_.commType = kCommTypeEnet;
    config_.enetPath.count = static_cast<WORD>(kDriveRoute.size());
    std::memcpy(config_.enetPath.bytes, kDriveRoute.data(), kDriveRoute.size());
    driverId_ = DriverId("TCP-1");
  }
  void TearDown() override {
    StopMessageNotify();
    if (libraryInitialised_) DtlUninit(0);  // completes whatever the library still holds, with 63
    // A request the library completed at its stop may still be handed back by a layer thread (the channel's
    // watch-dog): the count is settled only once the layer has stopped and joined its threads.
    StopLayer();
    EXPECT_EQ(SendContextsInUse(), 0u);
    ChannelFixtureOf::TearDown();
  }

  static DWORD DriverId(const char* name) {
    const int32_t handle = DtlGetHandleByDriverName(name);
    if (handle != 0) return static_cast<DWORD>(handle);
    void* dtsa = DtlCreateDtsa();  // Enterprise: the driver comes in a DTSA
    const DWORD id = GetDtsaDriverId(dtsa);
    DtlDestroyDtsa(dtsa);
    return id;
  }
  CsCounters Counters() {
    CsCounters counters{};
    Control<CsCtl_GetCounters_Fn>("CsCtl_GetCounters")(&counters);
    return counters;
  }
  void Fault(uint32_t request, uint32_t kind, uint32_t value, const Bytes& bytes = {}) {
    const CsFault fault{request, kind, value, bytes.empty() ? nullptr : bytes.data(),
                        static_cast<uint32_t>(bytes.size())};
    ASSERT_EQ(Control<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&fault), 0u);
  }
  CsLoggedRequest LoggedRequest(uint32_t index) {
    CsLoggedRequest request{};
    Control<CsCtl_GetRequest_Fn>("CsCtl_GetRequest")(index, &request);
    return request;
  }
  Bytes LoggedPart(uint32_t index, uint32_t part) {
    auto get = Control<CsCtl_GetRequestBytes_Fn>("CsCtl_GetRequestBytes");
    Bytes bytes(get(index, part, nullptr, 0));
    if (!bytes.empty()) get(index, part, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }

  using Exchange = channel_test::Exchange;
  Exchange SendAndWait(Channel& channel, Bytes request, DWORD room = 510) {
    return channel_test::SendAndWait(channel, &config_, std::move(request), room);
  }

  DWORD driverId_ = 0;
  bool libraryInitialised_ = false;
};

}  // namespace controlnet_test
