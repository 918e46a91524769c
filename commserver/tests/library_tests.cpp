/*
 * Drives the library through its exported functions: start-up and its counters, connections and
 * their state callbacks, routing, and the answers of CIP objects. Requests go out through the
 * fixture's Library, which hands back the submit result and what the completion brought. The
 * simulated network lives inside the library, and the tests change it through the control
 * functions or directly through Network(). RouteOutcomes reloads the network before each case,
 * while ObjectAnswers keeps one for all its cases, so their order counts there.
 */
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "devicesim/Network.h"

namespace commserver_test {
namespace {

// The controller: 192.168.1.10 on the driver's network, then slot 0 of its own backplane; Drive1 at .20.
const Bytes kController = EnetHop(2, "192.168.1.10");
const Bytes kControllerSlot0 = Join({kController, Hex("01 00")});
const Bytes kLibraryDrive = EnetHop(2, "192.168.1.20");
const Bytes kLibraryIdentityPath = Hex("20 01 24 01");

class LibraryTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Loaded()) << dlerror();
    ASSERT_EQ(library_.Get<CsCtl_Reset_Fn>("CsCtl_Reset")(), 0u);
  }
  // The network belongs to the library and is changed in place. It comes across as a bare pointer,
  // so the tests and the library must be built with the same definition of devicesim::Network.
  devicesim::Network& Network() { return *static_cast<devicesim::Network*>(library_.Get<CsCtl_Network_Fn>("CsCtl_Network")()); }
  // A refused text prints the library's message. The assertion ends only this helper, not the test
  // that called it.
  void LoadText(const std::u16string& xml) {
    char error[256] = {};
    ASSERT_EQ(library_.Get<CsCtl_LoadNetworkText_Fn>("CsCtl_LoadNetworkText")(xml.c_str(), error, sizeof error), 0u)
        << error;
  }
  Library library_{GetParam()};
};

TEST_P(LibraryTest, IdentityReplyComesThroughTheCompletionOnAnotherThread) {
  const Reply reply = library_.Send(kLibraryDrive, 0x01, kLibraryIdentityPath);
  ASSERT_EQ(reply.submit, 0u);
  EXPECT_EQ(reply.status, 0u);
  EXPECT_NE(reply.thread, std::this_thread::get_id());
  EXPECT_TRUE(reply.extended.empty());
  // vendor 1, type 123, product 276, revision 3.1, status 0, serial 0x00A20001, "Drive 20"
  ASSERT_GE(reply.data.size(), 16u);
  // Numbers have their low byte first: 14 01 is 0x0114, or 276. The last two bytes are the length
  // of the name, 8, and its first letter, 'D', so the comparison stops inside the name.
  EXPECT_EQ(Bytes(reply.data.begin(), reply.data.begin() + 16),
            Hex("01 00 7b 00 14 01 03 01 00 00 01 00 a2 00 08 44"));
}

// The first call answers 0 and later ones 39, also with another value in the last argument. The
// answer set through the control side then takes the place of 39. That call still counts, which
// makes four, and after three calls of uninit the nesting must be 0.
TEST_P(LibraryTest, InitAnswersZeroThenAlreadyInitialised) {
  auto init = library_.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX");
  auto uninit = library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT");
  EXPECT_EQ(init(1, 0x12345678, 0x20002), 0u);
  EXPECT_EQ(init(1, 0x12345678, 0x30002), 39u);
  EXPECT_EQ(init(1, 0x12345678, 0x20002), 39u);
  library_.Get<CsCtl_SetInitAnswer_Fn>("CsCtl_SetInitAnswer")(185);
  EXPECT_EQ(init(1, 0, 0x20002), 185u);
  for (int i = 0; i < 3; ++i) uninit(0);
  CsCounters counters{};
  library_.Get<CsCtl_GetCounters_Fn>("CsCtl_GetCounters")(&counters);
  EXPECT_EQ(counters.initCalls, 4u);
  EXPECT_EQ(counters.uninitCalls, 3u);
  EXPECT_EQ(counters.initNesting, 0u);
}

// Shared between the test and the library's thread, with lock guarding the states and the thread
// id. Its address is given to the library at open, so it must live until the closed state has
// arrived.
struct StateRecord {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint32_t> states;
  std::thread::id thread;
};

int32_t OnState(uint32_t, void* channel, uint32_t state, const uint8_t*, uint32_t) {
  auto* record = static_cast<StateRecord*>(channel);
  std::lock_guard<std::mutex> guard(record->lock);
  record->states.push_back(state);
  record->thread = std::this_thread::get_id();
  // Notified with the lock held, so the waiting test cannot go on and destroy the record before
  // notify_all has returned.
  record->changed.notify_all();
  return 0;
}

TEST_P(LibraryTest, ConnectionOpensAndClosesWithStatesFromAnotherThread) {
  for (const bool large : {false, true}) {
    // Laid out by hand: kind at offset 0, driver at 4, route length at 10 and the route from 14.
    // Offset 10 is not aligned for a 32-bit value, hence memcpy.
    uint8_t dtsa[dtl::kDtsaClassicSize] = {};
    const uint32_t kind = dtl::kDtsaPath, driver = 1, length = static_cast<uint32_t>(kLibraryDrive.size());
    std::memcpy(dtsa, &kind, 4);
    std::memcpy(dtsa + 4, &driver, 4);
    std::memcpy(dtsa + 10, &length, 4);
    std::memcpy(dtsa + 14, kLibraryDrive.data(), kLibraryDrive.size());
    StateRecord record;
    uint32_t id = 0;
    // The first byte counts the path's 16-bit words: two words, which are the four bytes for class
    // 2, instance 1.
    const uint8_t header[5] = {0x02, 0x20, 0x02, 0x24, 0x01};
    const uint8_t parameters[dtl::kConnectionParametersSize] = {};
    auto open = library_.Get<DTL_ASA_OPEN_Fn>(large ? "DTL_CIP_LARGE_CONNECTION_OPEN" : "DTL_ASA_OPEN");
    auto close = library_.Get<DTL_ASA_CLOSE_Fn>(large ? "DTL_CIP_LARGE_CONNECTION_CLOSE" : "DTL_ASA_CLOSE");
    ASSERT_EQ(open(dtsa, header, &id, &record, parameters, 0, OnState, 5000), 0u);
    {
      // The block gives the lock back before the close below; held on, it would keep OnState from
      // recording the closed state. The predicate also covers a callback that came before the wait
      // began.
      std::unique_lock<std::mutex> guard(record.lock);
      record.changed.wait(guard, [&] { return record.states.size() == 1; });
      EXPECT_EQ(record.states[0], dtl::kStateOpened);
      EXPECT_NE(record.thread, std::this_thread::get_id());
    }
    // A connected request takes the connection's route.
    uint8_t connected[dtl::kDtsaClassicSize] = {};
    // This record holds the connection's id at offset 8 and no route, so the drive's vendor, 01
    // 00, can only come back by way of the open connection.
    const uint32_t connectionKind = dtl::kDtsaConnection;
    std::memcpy(connected, &connectionKind, 4);
    std::memcpy(connected + 8, &id, 4);
    const Reply reply = library_.SendOn(connected, 0x0E, Hex("20 01 24 01 30 01"), {}, 100);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.data, Hex("01 00"));
    ASSERT_EQ(close(id, 5000), 0u);
    // Waiting for the second state also keeps record, which is local to this pass, alive until the
    // last expected callback has used it.
    std::unique_lock<std::mutex> guard(record.lock);
    record.changed.wait(guard, [&] { return record.states.size() == 2; });
    EXPECT_EQ(record.states[1], dtl::kStateClosed);
  }
}

// A status from a device or router is 0x400 plus the CIP general status, so 0x401 is general
// status 1. The extended status has its low byte first: 18 03 is 0x0318.
struct RouteCase {
  const char* name;
  Bytes route;
  bool refuseSelf;
  bool driveUnreachable;
  uint32_t status;
  Bytes extended;
};

// An empty route is accepted at submit and fails in the completion, with 18, a code below the
// 0x400 range.
TEST_P(LibraryTest, RouteOutcomes) {
  const RouteCase cases[] = {
      {"self hop answered", kControllerSlot0, false, false, 0, {}},
      {"self hop refused", kControllerSlot0, true, false, 0x401, Hex("18 03")},
      {"no such port", Join({kController, Hex("05 00")}), false, false, 0x401, Hex("11 03")},
      {"nobody there", Join({kController, EnetHop(2, "192.168.1.99")}), false, false, 0x401, Hex("12 03")},
      {"unreachable", Join({kControllerSlot0, kLibraryDrive}), false, true, 0x401, Hex("04 02")},
      {"empty route", {}, false, false, 18, {}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what an earlier case changed. Were the self hop still refused, the "unreachable"
    // route, which passes through slot 0, would end at the controller with 0x0318 and not reach
    // the drive's 0x0204.
    library_.Get<CsCtl_LoadDefaultNetwork_Fn>("CsCtl_LoadDefaultNetwork")();
    if (c.refuseSelf) {
      ASSERT_EQ(Network().Modify(*Network().PathOfName("Plant1"), [](devicesim::Device& d) { d.refusesSelfHop = true; }),
                devicesim::Status::Ok);
    }
    if (c.driveUnreachable) {
      ASSERT_EQ(Network().MakeUnreachable(*Network().PathOfName("Drive1")), devicesim::Status::Ok);
    }
    const Reply reply = library_.Send(c.route, 0x0E, Hex("20 01 24 01 30 01"));
    ASSERT_EQ(reply.submit, 0u);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.extended, c.extended);
  }
}

// The reply is compared on failure too: it is empty for most errors, but 0x40A and 0x406 still
// bring the entries that were answered.
struct ObjectCase {
  const char* name;
  Bytes route;
  uint8_t service;
  Bytes path;
  Bytes data;
  uint32_t status;
  Bytes reply;
};

TEST_P(LibraryTest, ObjectAnswers) {
  // The reply limits are set just below what is asked. Attributes 1 and 2 make 8 bytes against a
  // limit of 6, so GAA fails with 0x411. A GAL reply takes 2 bytes for the count and 8 for each
  // four-byte attribute: one entry fills the limit of 10, and a second would need 18, so one comes
  // back with 0x406.
  LoadText(uR"(<DeviceNetwork version="1">
  <Controller name="Plant1" driver="TCP-1" route="12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00">
    <Network port="2" kind="ENET" address="192.168.1.10"/>
    <Cip class="0xF4" instance="2" attribute="1" bytes="04 00"/>
    <ServiceStatus class="0x64" instance="1" service="0x0e" status="0x1e"/>
    <Cip class="0x64" instance="1" attribute="1" bytes="01 02 03 04"/>
    <Cip class="0x64" instance="1" attribute="2" bytes="05 06 07 08"/>
    <ReplyLimit class="0x64" instance="1" service="0x01" bytes="6"/>
    <ReplyLimit class="0x64" instance="1" service="0x03" bytes="10"/>
  </Controller>
  <Drive name="Drive1" network="2" address="192.168.1.20" vendor="1">
    <Cip class="0xF5" instance="1" attribute="5" bytes="05 00 00 0a 00 ff ff ff"/>
  </Drive>
</DeviceNetwork>)");
  // The same entry port request answers 2 when it arrives over the network and 1 when it comes
  // through the hop to slot 0. The last two cases belong together: the set shortens attribute 2 to
  // aa bb, and the get must find it.
  const ObjectCase cases[] = {
      {"entry port 2", kController, 0x0E, Hex("20 f4 24 00 30 08"), {}, 0, Hex("02 00")},
      {"entry port 1", kControllerSlot0, 0x0E, Hex("20 f4 24 00 30 08"), {}, 0, Hex("01 00")},
      {"no Port object", kLibraryDrive, 0x0E, Hex("20 f4 24 00 30 08"), {}, 0x405, {}},
      {"attribute 5 behind NAT", kLibraryDrive, 0x0E, Hex("20 f5 24 01 30 05"), {}, 0, Hex("05 00 00 0a 00 ff ff ff")},
      {"GAL with a missing attribute", kLibraryDrive, 0x03, kLibraryIdentityPath, Hex("02 00 01 00 63 00"), 0x40A,
       Hex("02 00 01 00 00 00 01 00 63 00 14 00")},
      {"unknown service", kLibraryDrive, 0x4B, kLibraryIdentityPath, {}, 0x408, {}},
      {"unknown attribute", kLibraryDrive, 0x0E, Hex("20 01 24 01 30 63"), {}, 0x414, {}},
      {"malformed path", kLibraryDrive, 0x0E, Hex("20 01 30 01"), {}, 0x404, {}},
      {"scripted status", kController, 0x0E, Hex("20 64 24 01 30 01"), {}, 0x41E, {}},
      {"limit: GAA too large", kController, 0x01, Hex("20 64 24 01"), {}, 0x411, {}},
      {"limit: GAL entries that fit", kController, 0x03, Hex("20 64 24 01"), Hex("02 00 01 00 02 00"), 0x406,
       Hex("01 00 01 00 00 00 01 02 03 04")},
      {"set then get", kController, 0x10, Hex("20 64 24 01 30 02"), Hex("aa bb"), 0, {}},
      {"get after set", kController, 0x03, Hex("20 64 24 01"), Hex("01 00 02 00"), 0, Hex("01 00 02 00 00 00 aa bb")},
  };
  for (const ObjectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = library_.Send(c.route, c.service, c.path, c.data);
    // Object errors must arrive in the completion; the submit itself succeeds even for a malformed
    // path.
    ASSERT_EQ(reply.submit, 0u);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.data, c.reply);
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, LibraryTest,
                         ::testing::Values(COMMSERVER_CLASSIC_PATH, COMMSERVER_ENTERPRISE_PATH));

}  // namespace
}  // namespace commserver_test
