// Browse targets of the stand-in server: made from path texts, read through their accessors, turned into
// DTSAs and opened, and the synchronous Identity request on them.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "LibraryFixture.h"

namespace commserver_test {
namespace {

// Calls the library through its exported entry points, as a client would. CsCtl_Reset runs before
// and after each test because the tests change state inside the server, such as held drivers and
// the target generation.
class BrowseTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, which could do nothing without a loaded
    // library.
    ASSERT_TRUE(library_.Loaded());
    library_.Get<CsCtl_Reset_Fn>("CsCtl_Reset")();
  }
  void TearDown() override { library_.Get<CsCtl_Reset_Fn>("CsCtl_Reset")(); }

  void* Create(const char* path, uint32_t* error) {
    return library_.Get<DTL_CreateTargetFromPathString_Fn>("DTL_CreateTargetFromPathString")(path, error, 0);
  }
  void Destroy(void* target) { library_.Get<DTL_DestroyTarget_Fn>("DTL_DestroyTarget")(target); }
  std::string TextOf(const char* entry, void* target) {
    // Zeroed, so that an accessor that fails without writing gives an empty text. The return
    // copies the buffer into a std::string before it goes out of scope.
    char buffer[dtl::kTargetTextBuffer] = {};
    EXPECT_EQ(library_.Get<DTL_TargetText_Fn>(entry)(target, buffer), 0u) << entry;
    return buffer;
  }
  // Get Attributes All of the Identity object on the target's DTSA.
  uint32_t Identify(void* dtsa, Bytes& reply, uint32_t& extended) {
    // The first byte counts the 16-bit words that follow, here two. 20 01 selects class 1 and 24
    // 01 instance 1.
    static const uint8_t kIdentity[] = {0x02, 0x20, 0x01, 0x24, 0x01};
    reply.assign(100, 0);
    // Passes the room of 100 bytes in and takes the received count out. The resize below then
    // makes `reply.size()` the length the library reported.
    uint32_t length = static_cast<uint32_t>(reply.size());
    const uint32_t status = library_.Get<DTL_CIP_MESSAGE_SEND_W_Fn>("DTL_CIP_MESSAGE_SEND_W")(
        dtsa, 1, kIdentity, 0, 0, nullptr, 0, reply.data(), &length, &extended, 10000);
    reply.resize(length);
    return status;
  }

  // gtest builds a new fixture object for each test, so the library is opened and closed once per
  // test.
  Library library_{COMMSERVER_CLASSIC_PATH};
};

// In the first route, 12 is port 2 with the 0x10 flag for an address text, 0c its twelve
// characters, and 01 00 the backplane port with slot 0. In the third, the port letter A becomes
// port 2, giving 02 05. The ZT_PCIC-1 route starts at port 1 because that driver is not on
// Ethernet.
TEST_F(BrowseTargetTest, PathTextsMakeTheirRoutesOrAreRefused) {
  struct Case {
    const char* path;
    uint32_t error;
    const char* route;
  } const cases[] = {
      {"WS!TCP-1\\192.168.1.10\\Backplane\\0", 0, "12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00"},
      {"!TCP-1\\192.168.1.20", 0, "12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30"},
      {"WS!tcp-1\\10.1.1.1\\Backplane\\2\\A\\5", 0, "12 08 31 30 2e 31 2e 31 2e 31 01 02 02 05"},
      {"WS!ZT_PCIC-1\\7\\3\\9", 0, "01 07 03 09"},
      {"WS!NO-SUCH-1\\192.168.1.10", 158, ""},
      {"WS!TCP-1", dtl::kBadPathToTarget, ""},
      {"WS!TCP-1\\192.168.1.10\\Backplane", dtl::kBadPathToTarget, ""},
      {"WS!TCP-1\\192.168.1.10\\Nowhere\\1", dtl::kBadPathToTarget, ""},
      {"no separator", dtl::kBadPathToTarget, ""},
      {"", dtl::kBadPathToTarget, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts at a value no case expects, so a call that leaves the error unwritten fails the
    // comparison, also where 0 is expected.
    uint32_t error = 99;
    void* target = Create(c.path, &error);
    EXPECT_EQ(error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(target, nullptr);
      // A refused path gives no target, so there is nothing to read or destroy.
      continue;
    }
    ASSERT_NE(target, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(target);
    const Bytes route(bytes + dtl::kTargetRouteOffset, bytes + dtl::kTargetRouteOffset + bytes[dtl::kTargetRouteLengthOffset]);
    EXPECT_EQ(route, Hex(c.route));
    // The text comes back as it was given: "tcp-1" keeps its small letters although the driver was
    // found without regard to case.
    EXPECT_EQ(TextOf("DTL_GetTargetTopPathString", target), c.path);
    Destroy(target);
  }
}

TEST_F(BrowseTargetTest, AccessorsReadTheRecordAndACopyOfIt) {
  uint32_t error = 0;
  void* target = Create("WS!TCP-1\\192.168.1.10\\Backplane\\0", &error);
  ASSERT_NE(target, nullptr);
  uint16_t size = 0;
  ASSERT_EQ(library_.Get<DTL_TargetWord_Fn>("DTL_GetTargetSize")(target, &size), 0u);
  // The size field leaves out the four bytes of the generation at the record's end.
  EXPECT_EQ(size + 4u, dtl::kTargetRecordSize);
  // What the user stores is a copy of size + 4 bytes; the library reads it as its own.
  Bytes copy(static_cast<const uint8_t*>(target), static_cast<const uint8_t*>(target) + size + 4);
  // The original goes first, so the reads below can only succeed from the copy's own bytes.
  Destroy(target);
  EXPECT_EQ(TextOf("DTL_GetTargetSrvrName", copy.data()), "WS");
  EXPECT_EQ(TextOf("DTL_GetTargetDrvrName", copy.data()), "TCP-1");
  uint32_t driver = 0;
  std::memcpy(&driver, copy.data() + dtl::kTargetDriverOffset, 4);
  EXPECT_EQ(driver, 1u);  // the handle of TCP-1

  // An all-zero record has the tag 0 instead of kTargetTag, so it is refused before its texts are
  // read.
  Bytes foreign(dtl::kTargetRecordSize, 0);
  char buffer[dtl::kTargetTextBuffer];
  EXPECT_NE(library_.Get<DTL_TargetText_Fn>("DTL_GetTargetSrvrName")(foreign.data(), buffer), 0u);
  EXPECT_NE(library_.Get<DTL_TargetWord_Fn>("DTL_GetTargetSize")(nullptr, &size), 0u);
}

TEST_F(BrowseTargetTest, ADtsaOfTheTargetReachesItsDeviceUntilTheTargetIsRetired) {
  uint32_t error = 0;
  void* target = Create("WS!TCP-1\\192.168.1.10\\Backplane\\0", &error);
  ASSERT_NE(target, nullptr);
  void* dtsa = library_.Get<DTL_CreateDtsaFromTarget_Fn>("DTL_CreateDtsaFromTarget")(target, &error);
  ASSERT_NE(dtsa, nullptr);
  EXPECT_EQ(library_.Get<DTL_DtsaCall_Fn>("DTL_OpenDtsa")(dtsa), 0u);
  Bytes reply;
  // Starts at 7 so that the check for 0 below proves the library wrote it.
  uint32_t extended = 7;
  ASSERT_EQ(Identify(dtsa, reply, extended), 0u);
  EXPECT_EQ(extended, 0u);
  // An assertion that ends the test, because the lines below index into the reply.
  ASSERT_GE(reply.size(), 15u);
  // The fields are 16-bit values with the low byte first, so each is put together from two bytes.
  EXPECT_EQ(reply[0] | reply[1] << 8, 1);      // vendor
  EXPECT_EQ(reply[2] | reply[3] << 8, 14);     // device type
  EXPECT_EQ(reply[4] | reply[5] << 8, 100);    // product code

  // The driver held open by another client refuses the open until the driver is closed.
  library_.Get<CsCtl_HoldDriverOpen_Fn>("CsCtl_HoldDriverOpen")(1);
  EXPECT_EQ(library_.Get<DTL_DtsaCall_Fn>("DTL_OpenDtsa")(dtsa), dtl::kDriverHeldOpen);
  // Closing the driver removes the hold, and the same DTSA then opens without being made anew.
  EXPECT_EQ(library_.Get<DTL_DRIVER_CLOSE_Fn>("DTL_DRIVER_CLOSE")(1, 5000), 0u);
  EXPECT_EQ(library_.Get<DTL_DtsaCall_Fn>("DTL_OpenDtsa")(dtsa), 0u);
  library_.Get<DTL_DestroyDtsa_Fn>("DTL_DestroyDtsa")(dtsa);

  library_.Get<CsCtl_RetireTargets_Fn>("CsCtl_RetireTargets")();
  // The target still exists and its record is unchanged. It is refused only because its generation
  // is now behind the server's.
  EXPECT_EQ(library_.Get<DTL_CreateDtsaFromTarget_Fn>("DTL_CreateDtsaFromTarget")(target, &error), nullptr);
  EXPECT_EQ(error, dtl::kBadPathToTarget);
  Destroy(target);
  // The same path gives a usable target again, since the new record carries the current
  // generation.
  void* fresh = Create("WS!TCP-1\\192.168.1.10\\Backplane\\0", &error);
  dtsa = library_.Get<DTL_CreateDtsaFromTarget_Fn>("DTL_CreateDtsaFromTarget")(fresh, &error);
  EXPECT_NE(dtsa, nullptr);
  library_.Get<DTL_DestroyDtsa_Fn>("DTL_DestroyDtsa")(dtsa);
  Destroy(fresh);
}

TEST_F(BrowseTargetTest, IdentityRequestErrorsComeAsCipStatusWithTheExtendedStatus) {
  uint32_t error = 0;
  // Slot 9 of the controller's backplane holds nothing.
  void* target = Create("WS!TCP-1\\192.168.1.10\\Backplane\\9", &error);
  ASSERT_NE(target, nullptr);
  void* dtsa = library_.Get<DTL_CreateDtsaFromTarget_Fn>("DTL_CreateDtsaFromTarget")(target, &error);
  ASSERT_NE(dtsa, nullptr);
  Bytes reply;
  // Starts at 0, so the check for a non-zero value below can pass only if the library wrote an
  // extended status.
  uint32_t extended = 0;
  const uint32_t status = Identify(dtsa, reply, extended);
  // The status is the CIP error flag combined with the general status, here 1 in the low byte. The
  // flag is checked by itself first, because a plain status could also end in 1.
  EXPECT_EQ(status & dtl::kCipErrorFlag, dtl::kCipErrorFlag) << status;
  EXPECT_EQ(status & 0xFF, 1u);
  EXPECT_NE(extended, 0u);
  // Identify shrinks the reply to the returned length, so an empty reply means the library
  // reported 0 bytes.
  EXPECT_TRUE(reply.empty());
  library_.Get<DTL_DestroyDtsa_Fn>("DTL_DestroyDtsa")(dtsa);
  Destroy(target);
}

TEST_F(BrowseTargetTest, TestControlsMakeIncompleteTargetsAndThrow) {
  library_.Get<CsCtl_SetIncompleteTargets_Fn>("CsCtl_SetIncompleteTargets")(1);
  uint32_t error = 0;
  void* target = Create("WS!TCP-1\\192.168.1.10", &error);
  ASSERT_NE(target, nullptr);
  // Only the top path is left out of an incomplete target; the driver name is still there, as the
  // next check shows.
  EXPECT_EQ(TextOf("DTL_GetTargetTopPathString", target), "");
  EXPECT_EQ(TextOf("DTL_GetTargetDrvrName", target), "TCP-1");
  Destroy(target);
  library_.Get<CsCtl_SetIncompleteTargets_Fn>("CsCtl_SetIncompleteTargets")(0);

  library_.Get<CsCtl_ThrowOnNextTarget_Fn>("CsCtl_ThrowOnNextTarget")();
  // The exception has to pass through the library's entry point to the caller. Its base class is
  // enough for the check.
  EXPECT_THROW(Create("WS!TCP-1\\192.168.1.10", &error), std::exception);
  target = Create("WS!TCP-1\\192.168.1.10", &error);  // only the next one throws
  EXPECT_NE(target, nullptr);
  Destroy(target);
}

TEST_F(BrowseTargetTest, HeldCompletionsComeWhenReleasedOrCancelledAtTheLastUninit) {
  // The one initialisation of this test, so the single DTL_UNINIT at the end is the last one.
  ASSERT_EQ(library_.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX")(1, 0, 0x20002), 0u);
  const auto hold = library_.Get<CsCtl_HoldCompletions_Fn>("CsCtl_HoldCompletions");
  const auto counters = [this] {
    CsCounters c{};
    library_.Get<CsCtl_GetCounters_Fn>("CsCtl_GetCounters")(&c);
    return c;
  };
  const Bytes controller = Hex("12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00");
  PathDtsa dtsa(controller);
  hold(1);
  {
    // The Pending object owns the reply area and the completion the library writes to, so it must
    // be waited for before this block ends.
    Library::Pending held(library_, dtsa.bytes, 0x01, Hex("20 01 24 01"), {}, 506);
    ASSERT_EQ(held.Submit(), 0u);
    // Free of a race with the server's thread, since completions are being held back.
    EXPECT_FALSE(held.Done());
    EXPECT_EQ(counters().outstanding, 1u);
    hold(0);
    const Reply reply = held.Wait();
    EXPECT_EQ(reply.status, 0u);
    EXPECT_FALSE(reply.data.empty());
  }
  hold(1);
  // Declared outside a block so that it is still alive when the uninit below delivers its
  // completion.
  Library::Pending never(library_, dtsa.bytes, 0x01, Hex("20 01 24 01"), {}, 506);
  ASSERT_EQ(never.Submit(), 0u);
  library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT")(0);
  // Wait has no time limit, so a request that was not cancelled would hang the test here instead
  // of failing it.
  const Reply cancelled = never.Wait();
  EXPECT_EQ(cancelled.status, dtl::kCancelled);
}

}  // namespace
}  // namespace commserver_test
