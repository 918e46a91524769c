// The Classic edition's PCCC calls: DTL_C_CONNECT while initialised, DTL_PCCC_MSG answering the request a
// frame carries from the simulated network, the arguments it refuses, and the faults the control side sets
// for it.
#include <gtest/gtest.h>

#include "LibraryFixture.h"

namespace commserver_test {
namespace {

// The first word is the target's kind: RefusedArguments changes only that word, from 2 to 3, and
// expects a refusal.
constexpr uint32_t kPcccTarget[6] = {2, 0, 248, 1, 0, 3};

// `result` is what the call returns and `status` what it writes through its pointer; a status
// still at 0xFFFF means that nothing was written there.
struct PcccCallResult {
  uint32_t result = 0;
  uint32_t status = 0xFFFF;
  Bytes reply;  // the reply frame from its byte 4
};

class PcccTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Loaded()) << dlerror();
    ASSERT_EQ(library_.Get<CsCtl_Reset_Fn>("CsCtl_Reset")(), 0u);
  }
  // Kept out of SetUp so that a test can first meet the library uninitialised. A failed ASSERT
  // here ends only this helper, not the test that called it.
  void Init() { ASSERT_EQ(library_.Get<DTL_INIT_KMO_EX_Fn>("DTL_INIT_KMO_EX")(1, 0, 0x20002), 0u); }
  void TearDown() override { library_.Get<DTL_UNINIT_Fn>("DTL_UNINIT")(0); }
  // The frame from its byte 4: an unconnected request.
  PcccCallResult Call(const Bytes& request, const uint32_t* target = kPcccTarget, uint32_t transaction = 1,
                uint32_t room = 256) {
    Bytes frame{0x00, 0x00};
    frame.insert(frame.end(), request.begin(), request.end());
    PcccCallResult call;
    // Eight bytes of 0xEE follow the room offered, and the first of them is checked after the
    // call: with room for 256 bytes, byte 256 must still be 0xEE.
    call.reply.assign(room + 8, 0xEE);
    // Goes in as the room and comes back as the reply's length, by which the buffer is then cut.
    // After a refusal the reply is left empty, so check its size before indexing it.
    uint32_t length = room;
    call.result = library_.Get<DTL_PCCC_MSG_Fn>("DTL_PCCC_MSG")(target, 0x0B, frame.data(),
                                                                 static_cast<uint32_t>(frame.size()),
                                                                 call.reply.data(), &length, &call.status, 1000,
                                                                 transaction);
    EXPECT_EQ(call.reply[room], 0xEE) << "nothing past the room";
    call.reply.resize(call.result == 0 ? length : 0);
    return call;
  }
  void AddFault(uint32_t kind, uint32_t value, const Bytes& bytes = {}) {
    const CsFault fault{0, kind, value, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())};
    ASSERT_EQ(library_.Get<CsCtl_AddFault_Fn>("CsCtl_AddFault")(&fault), 0u);
  }
  Library library_{COMMSERVER_CLASSIC_PATH};
};

// Service 0x01, a path size of 2 words, then class 1, instance 1.
const Bytes kPcccIdentityRequest = Hex("01 02 20 01 24 01");

TEST_F(PcccTest, ConnectAnswersWhileInitialised) {
  auto connect = library_.Get<DTL_C_CONNECT_Fn>("DTL_C_CONNECT");
  EXPECT_NE(connect(0, "", 0), 0u) << "not initialised";
  Init();
  EXPECT_EQ(connect(0, "", 0), 0u);
  // A second connect within one initialisation gets 47, so the order of these two calls matters.
  EXPECT_EQ(connect(0, "", 0), 47u);
}

TEST_F(PcccTest, AFrameIsAnsweredByTheController) {
  Init();
  const PcccCallResult call = Call(kPcccIdentityRequest);
  EXPECT_EQ(call.result, 0u);
  EXPECT_EQ(call.status, 0u);
  // Two leading bytes, the 4-byte reply header, then the Identity data up to the name's length
  // byte: 2 + 2 + 2 + 2 + 2 + 4 + 1 = 15. The device type follows the 2-byte vendor ID, so its low
  // byte is at index 2 + 4 + 2 = 8.
  ASSERT_GE(call.reply.size(), 2u + 4u + 15u);
  EXPECT_EQ(Bytes(call.reply.begin(), call.reply.begin() + 6), Hex("00 00 81 00 00 00"));
  EXPECT_EQ(call.reply[2 + 4 + 2], 14) << "the controller's device type";
}

TEST_F(PcccTest, RefusedArguments) {
  Init();
  const uint32_t otherKind[6] = {3, 0, 248, 1, 0, 3};
  // The calls run while the array is being filled; the loop below only judges their results.
  struct Case {
    const char* name;
    PcccCallResult call;
  } cases[] = {
      {"another target kind", Call(kPcccIdentityRequest, otherKind)},
      {"transaction id 0", Call(kPcccIdentityRequest, kPcccTarget, 0)},
      {"transaction id 32", Call(kPcccIdentityRequest, kPcccTarget, 32)},
      {"no room for the reply", Call(kPcccIdentityRequest, kPcccTarget, 1, 8)},
  };
  for (const Case& c : cases) EXPECT_NE(c.call.result, 0u) << c.name;
}

// Each fault is used up by the Call after it, so every AddFault needs its own Call before the next
// one. The raw reply's 4 bytes come back behind two zero bytes, 6 in all.
TEST_F(PcccTest, FaultsOfTheControlSide) {
  Init();
  AddFault(kCsFaultSubmitReturn, 25);
  EXPECT_EQ(Call(kPcccIdentityRequest).result, 25u);
  AddFault(kCsFaultNeverComplete, 0);
  EXPECT_EQ(Call(kPcccIdentityRequest).result, 18u);
  AddFault(kCsFaultCompletionStatus, 0x10);
  EXPECT_EQ(Call(kPcccIdentityRequest).status, 0x10u);
  AddFault(kCsFaultRawReply, 0, Hex("81 00 08 00"));
  EXPECT_EQ(Call(kPcccIdentityRequest).reply, Hex("00 00 81 00 08 00"));
  EXPECT_EQ(Call(kPcccIdentityRequest).status, 0u) << "faults are for one call";
}

}  // namespace
}  // namespace commserver_test
