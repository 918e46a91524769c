// Each fault of the control side reaches the caller of DTL_ASA_MSG_CB as it was set. The platform clock is
// manual here, so delayed completions arrive only when the test moves the virtual time.
#include <gtest/gtest.h>

#include <optional>

#include "LibraryFixture.h"
#include "kpl/test/clock.h"

namespace commserver_test {
namespace {

const Bytes kDrive = EnetHop(2, "192.168.1.20");
const Bytes kIdentityPath = Hex("20 01 24 01");
constexpr uint32_t kRoom = 506;
constexpr uint32_t kTimeoutMs = 5000;
constexpr int64_t kForever = 24LL * 3600 * 1000;

class FaultTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Loaded()) << dlerror();
    kpl::test::Clock::useManual(1'700'000'000'000);
    ASSERT_EQ(library_.Get<CsCtl_Reset_Fn>("CsCtl_Reset")(), 0u);
    ASSERT_EQ(library_.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX")(1, 0, 0x20002), 0u);
  }
  void TearDown() override {
    library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT")(0);
    kpl::test::Clock::useReal();
  }
  void AddFault(uint32_t request, uint32_t kind, uint32_t value, const Bytes& bytes = {}) {
    const CsFault fault{request, kind, value, bytes.empty() ? nullptr : bytes.data(),
                        static_cast<uint32_t>(bytes.size())};
    ASSERT_EQ(library_.Get<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&fault), 0u);
  }
  uint32_t LoggedCount() { return library_.Get<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")(); }
  CsLoggedRequest Logged(uint32_t index) {
    CsLoggedRequest logged{};
    EXPECT_EQ(library_.Get<CsCtl_GetRequest_Fn>("CsCtl_GetRequest")(index, &logged), 0u);
    return logged;
  }
  // Proves that `pending` has not completed while its due time lies ahead: a request without a fault, due
  // now, completes first on the same thread, which runs its work in order of due time.
  void ExpectStillPending(Library::Pending& pending) {
    PathDtsa dtsa(kDrive);
    EXPECT_EQ(library_.SendOn(dtsa.bytes, 0x01, kIdentityPath, {}, kRoom).status, 0u);
    EXPECT_FALSE(pending.Done());
  }
  Library library_{GetParam()};
};

struct FaultCase {
  const char* name;
  uint32_t kind;
  uint32_t value;
  Bytes raw;
  int64_t quietMs;  // virtual time that passes before the completion may arrive
  uint32_t submit;
  uint32_t status;
  std::optional<Bytes> data;  // nullopt: the device's whole reply
  Bytes extended;
  uint32_t lengthAbove;  // reply length reported above the data written
};

TEST_P(FaultTest, EachFaultReachesTheCaller) {
  PathDtsa dtsa(kDrive);
  const Bytes identity = library_.SendOn(dtsa.bytes, 0x01, kIdentityPath, {}, kRoom).data;
  ASSERT_GE(identity.size(), 16u);
  const FaultCase cases[] = {
      {"submit return", kCsFaultSubmitReturn, dtl::kDriverBusy, {}, 0, dtl::kDriverBusy, dtl::kDriverBusy, {}, {}, 0},
      {"completion status", kCsFaultCompletionStatus, 237, {}, 0, 0, 237, Bytes{}, {}, 0},
      {"delay within the time-out", kCsFaultDelay, 1000, {}, 1000, 0, 0, std::nullopt, {}, 0},
      {"delay past the time-out", kCsFaultDelay, 9000, {}, kTimeoutMs, 0, dtl::kTimedOut, Bytes{}, {}, 0},
      {"late completion", kCsFaultLateCompletion, 8000, {}, 8000, 0, 0, std::nullopt, {}, 0},
      {"truncated reply", kCsFaultTruncateReply, 4, {}, 0, 0, 0, Bytes(identity.begin(), identity.begin() + 4), {},
       0},
      {"length above the data", kCsFaultOverstateLength, 10, {}, 0, 0, 0, std::nullopt, {}, 10},
      {"raw reply", kCsFaultRawReply, 0, Hex("81 00 1e 01 34 12 aa bb"), 0, 0, 0x41E, Hex("aa bb"), Hex("34 12"), 0},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    AddFault(0, c.kind, c.value, c.raw);
    const uint32_t index = LoggedCount();
    Library::Pending pending(library_, dtsa.bytes, 0x01, kIdentityPath, {}, kRoom, kTimeoutMs);
    ASSERT_EQ(pending.Submit(), c.submit);
    if (c.submit != 0) {
      EXPECT_EQ(Logged(index).status, c.submit);
      ExpectStillPending(pending);  // nothing was queued: it never completes
      continue;
    }
    if (c.quietMs > 0) {
      kpl::test::Clock::advance(c.quietMs - 1);
      ExpectStillPending(pending);
      kpl::test::Clock::advance(1);
      // The stand-in's thread may have taken the time just before that last step and begun a wait measured
      // from after it, which no further step would end: a request due now wakes it, and completes after every
      // request due earlier.
      PathDtsa now(kDrive);
      EXPECT_EQ(library_.SendOn(now.bytes, 0x01, kIdentityPath, {}, kRoom).status, 0u);
    }
    const Reply reply = pending.Wait();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.extended, c.extended);
    const Bytes expected = c.data ? *c.data : identity;
    EXPECT_EQ(pending.ReplyLength(), expected.size() + c.lengthAbove);
    EXPECT_EQ(Bytes(reply.data.begin(), reply.data.begin() + std::min(reply.data.size(), expected.size())),
              expected);
    EXPECT_EQ(Logged(index).status, c.status);
  }
}

TEST_P(FaultTest, NeverCompletedRequestEndsCancelledAtUninit) {
  AddFault(0, kCsFaultNeverComplete, 0);
  PathDtsa dtsa(kDrive);
  Library::Pending pending(library_, dtsa.bytes, 0x01, kIdentityPath, {}, kRoom, kTimeoutMs);
  ASSERT_EQ(pending.Submit(), 0u);
  kpl::test::Clock::advance(kForever);
  ExpectStillPending(pending);
  library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT")(0);
  const Reply reply = pending.Wait();
  EXPECT_EQ(reply.status, dtl::kCancelled);
  EXPECT_TRUE(reply.data.empty());
  EXPECT_EQ(Logged(0).status, dtl::kCancelled);
  ASSERT_EQ(library_.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX")(1, 0, 0x20002), 0u);  // for TearDown
}

TEST_P(FaultTest, FaultForANumberedRequestWaitsForIt) {
  AddFault(2, kCsFaultCompletionStatus, 237);
  PathDtsa dtsa(kDrive);
  EXPECT_EQ(library_.SendOn(dtsa.bytes, 0x01, kIdentityPath, {}, kRoom).status, 0u);
  EXPECT_EQ(library_.SendOn(dtsa.bytes, 0x01, kIdentityPath, {}, kRoom).status, 237u);
  EXPECT_EQ(library_.SendOn(dtsa.bytes, 0x01, kIdentityPath, {}, kRoom).status, 0u);
}

TEST_P(FaultTest, FaultsOfUnknownKindOrRawReplyWithoutBytesAreRefused) {
  const Bytes shortReply = Hex("81 00 00 02 34 12");  // says two extended words, holds one
  const CsFault refused[] = {
      {0, 0, 0, nullptr, 0},
      {0, kCsFaultWrongHash + 1, 0, nullptr, 0},  // the first kind past the last
      {0, kCsFaultRawReply, 0, nullptr, 4},
      {0, kCsFaultRawReply, 0, shortReply.data(), static_cast<uint32_t>(shortReply.size())},
  };
  for (const CsFault& fault : refused) EXPECT_EQ(library_.Get<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&fault), 1u);
  EXPECT_EQ(library_.Get<CsCtl_AddFault_Fn>("CsCtl_AddFault")(nullptr), 1u);
  PathDtsa dtsa(kDrive);
  EXPECT_EQ(library_.SendOn(dtsa.bytes, 0x01, kIdentityPath, {}, kRoom).status, 0u);
}

INSTANTIATE_TEST_SUITE_P(Editions, FaultTest, ::testing::Values(COMMSERVER_CLASSIC_PATH, COMMSERVER_ENTERPRISE_PATH));

}  // namespace
}  // namespace commserver_test
