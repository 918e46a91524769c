// Block Command transfers against the communication server stand-in: how a request is cut into fragments,
// how the reply comes back in parts, the abort fragment, the replies the transfer accepts or refuses, and the
// check of the attribute count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlockCommandFixture.h"
#include "cip/PacketLog.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"

namespace packet_exchange_test {
namespace {


TEST_P(BlockCommandTest, ARequestIsCutIntoFragmentsOfTheConnectionSizeLessTwenty) {
  // The three lists run in parallel, one entry per expected fragment: its state byte, its header
  // field and the bytes it carries after the header.
  struct Case {
    size_t length;
    std::vector<BYTE> states;
    std::vector<DWORD> fields;
    std::vector<size_t> sizes;
  };
  // State 3 marks a lone fragment, 1 the first, 0 a middle one and 2 the last. The field holds the
  // total length in a first or lone fragment and the offset in later ones: 2 * kFragment + 7 bytes
  // go out with the total, then offsets kFragment and 2 * kFragment, the last carrying 7 bytes.
  const Case cases[] = {
      {kFragment, {3}, {kFragment}, {kFragment}},
      {kFragment + 1, {1, 2}, {kFragment + 1, kFragment}, {kFragment, 1}},
      {2 * kFragment + 7, {1, 0, 2}, {2 * kFragment + 7, kFragment, 2 * kFragment}, {kFragment, kFragment, 7}},
      {9, {3}, {9}, {9}},
  };
  uint32_t assembled = 0;
  for (const Case& c : cases) {
    // first_ moves to the end of the request log for each case, while assembled runs on across the
    // cases: the second case reads BlockRequest(1), however many fragments the first one took.
    first_ = RequestCount();
    const Bytes request = PaddedRequest(c.length);
    EXPECT_EQ(Send(request), S_OK) << c.length;
    EXPECT_EQ(sent_, c.length);
    const std::vector<Bytes> fragments = Fragments();
    // Stops the test on a wrong count, since the loop below indexes the expected lists by
    // fragment.
    ASSERT_EQ(fragments.size(), c.states.size()) << c.length;
    for (size_t i = 0; i < fragments.size(); ++i) {
      ASSERT_GE(fragments[i].size(), kFragmentHeaderSize);
      EXPECT_EQ(fragments[i][0], 1);
      EXPECT_EQ(fragments[i][1], c.states[i]) << c.length << " fragment " << i;
      EXPECT_EQ(fragments[i][2] | (fragments[i][3] << 8), 0x1234) << "the transfer value is carried";
      EXPECT_EQ(Field(fragments[i]), c.fields[i]) << c.length << " fragment " << i;
      EXPECT_EQ(fragments[i].size() - kFragmentHeaderSize, c.sizes[i]) << c.length << " fragment " << i;
    }
    EXPECT_EQ(BlockRequest(assembled++), request) << "the device put the request together again";
    const Bytes reply = BlockReply();
    ASSERT_GE(reply.size(), 4u);
    // 0x8E is the Block Command's service 0x0E with the reply bit set; byte 2 is the general
    // status.
    EXPECT_EQ(reply[0], 0x8E);
    EXPECT_EQ(reply[2], 0x00);
    EXPECT_EQ(server_->MaxFragment(), kFragment);
  }
}

TEST_P(BlockCommandTest, AReplyInPartsIsFetchedWithEmptyFragmentsAndJoined) {
  // The reply room of a fragment answer decides the parts: a long reply needs several.
  for (const size_t dataLength : {size_t{10}, size_t{1500}, size_t{5000}}) {
    Bytes scripted = {0x8E, 0x00, 0x00, 0x00};
    // Multiplying by 7 and cutting to a byte repeats only after 256 bytes, so most lost, doubled
    // or swapped parts would change the joined reply.
    for (size_t i = 0; i < dataLength; ++i) scripted.push_back(static_cast<BYTE>(i * 7));
    ScriptReply(scripted);
    first_ = RequestCount();
    ASSERT_EQ(Send(PaddedRequest(20)), S_OK) << dataLength;
    EXPECT_EQ(BlockReply(), scripted) << dataLength;
    const std::vector<Bytes> fragments = Fragments();
    ASSERT_FALSE(fragments.empty());
    // The 20-byte request fits in a lone fragment, so every fragment after this one is there only
    // to fetch more of the reply.
    EXPECT_EQ(fragments[0][1], 3);
    for (size_t i = 1; i < fragments.size(); ++i) {
      ASSERT_EQ(fragments[i].size(), kFragmentHeaderSize) << "a fetch fragment carries no bytes";
      EXPECT_EQ(fragments[i][1], 0);
      EXPECT_EQ(Field(fragments[i]), 0u);
    }
    // Replies of 1500 and 5000 bytes need the request and at least two fetches; 10 bytes come back
    // with the request's own answer.
    if (dataLength > 1000) { EXPECT_GT(fragments.size(), 2u) << dataLength; }
    else EXPECT_EQ(fragments.size(), 1u);
  }
}

TEST_P(BlockCommandTest, ADeviceThatNeverEndsItsReplyIsCutOffAtOneMebibyte) {
  Control<CsCtl_SetBlockReplyEndless_Fn>("CsCtl_SetBlockReplyEndless")(1);
  EXPECT_EQ(Send(PaddedRequest(20)), TzE_BADREPLY);
  // Switched off right after the send and before the checks, so the setting does not outlast the
  // call it is meant for.
  Control<CsCtl_SetBlockReplyEndless_Fn>("CsCtl_SetBlockReplyEndless")(0);
  EXPECT_LE(BlockReply().size(), kMaxBlockReply);
  // With a limit of 1,048,576 bytes the quotient is 1024, so more than 1024 requests must have
  // gone out before the transfer gave up.
  EXPECT_GT(RequestCount() - first_, kMaxBlockReply / 1024) << "parts were fetched until the limit";
  EXPECT_TRUE(trace_->Contains("the reply passes"));
  // The failed transfer must also give back its hold on the handle.
  EXPECT_EQ(handle_->UseCount(), 0u);
}

TEST_P(BlockCommandTest, AnAbortSendsStateFourAndAnswersCancelled) {
  EXPECT_EQ(Send(PaddedRequest(2 * kFragment), true), TzE_COMM_CANCELLED);
  const std::vector<Bytes> fragments = Fragments();
  ASSERT_EQ(fragments.size(), 1u);
  EXPECT_EQ(fragments[0][1], 4);
  EXPECT_EQ(BlockRequest(0), Bytes{}) << "nothing was carried out";
}

TEST_P(BlockCommandTest, RepliesWithAStatusAreKeptInTheHandle) {
  struct Case {
    const char* what;
    Bytes scripted;
    HRESULT result;
    WORD general;     // the handle's reply status
    BYTE embedded;    // its embedded status
    bool joined;      // the block reply is the device's reply itself
  };
  // The list reply holds count 1, attribute 1 and status 0x14; its general status 0x0A reaches the
  // handle unchanged. In the other two cases the handle reports 0x1E and the device's own status,
  // such as 0x08, moves to the embedded status.
  const Case cases[] = {
      {"attribute list error (accepted, parts joined)", {0x83, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x01, 0x00, 0x14, 0x00},
       TzE_COMM_CIPERROR, 0x0A, 0, true},
      {"service not supported", {0x8E, 0x00, 0x08, 0x00}, TzE_COMM_CIPERROR, 0x1E, 0x08, false},
      {"reply data too large", {0x8E, 0x00, 0x11, 0x00}, TzE_COMM_CIPERROR, 0x1E, 0x11, false},
  };
  for (const Case& c : cases) {
    ScriptReply(c.scripted);
    // Three bytes over one fragment, so these statuses meet a transfer of more than one fragment.
    EXPECT_EQ(Send(PaddedRequest(kFragment + 3)), c.result) << c.what;
    BYTE embedded = 0;
    EXPECT_EQ(handle_->GetReplyStatus(&embedded, false), c.general) << c.what;
    if (c.joined) {
      EXPECT_EQ(BlockReply(), c.scripted) << c.what;
    } else {
      EXPECT_EQ(embedded, c.embedded) << c.what;
    }
  }
}

TEST_P(BlockCommandTest, AnAttributeListReplyMustAnswerEveryAttributeAsked) {
  // Five asked, four answered.
  ScriptReply({0x83, 0x00, 0x00, 0x00, 0x04, 0x00});
  EXPECT_EQ(Send(AttributeListRequest(5)), TzE_UNEXPECTED);
  ScriptReply({0x83, 0x00, 0x00, 0x00, 0x05, 0x00});
  EXPECT_EQ(Send(AttributeListRequest(5)), S_OK);
  ScriptReply({0x83, 0x00, 0x00, 0x00, 0x05});
  EXPECT_EQ(Send(AttributeListRequest(5)), TzE_UNEXPECTED) << "a count cut off is read as none";
}

TEST_P(BlockCommandTest, AnAttributeCountMismatchIsWrittenToThePacketLog) {
  RestartLayer(true, "C:\\BlockLogs");
  ASSERT_NE(GetDiagnostics(), nullptr);
  // The path is fetched while the layer is running, because the log is read only after the layer
  // has stopped.
  const std::string logPath = as_GetPacketLogPath();
  // The restarted layer needs communication started and the channel opened again before anything
  // can be sent.
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
  ScriptReply({0x83, 0x00, 0x00, 0x00, 0x04, 0x00});
  EXPECT_EQ(Send(AttributeListRequest(5)), TzE_UNEXPECTED);
  // The server goes before the layer it runs on, and the file is read once both are down.
  server_.reset();
  StopLayer();
  const std::string log = ReadWholeFile(std::u16string(logPath.begin(), logPath.end()));
  EXPECT_NE(log.find("Error: Returned Attribute Count 4 does not match Requested Attribute Count 5"), std::string::npos)
      << log;
}

TEST_P(BlockCommandTest, BadRequestsAndConnectionsTooSmallSendNothing) {
  // Refused in turn: an empty request, service 0, and a service byte with the reply bit 0x80 set.
  EXPECT_EQ(Send({}), E_INVALIDARG);
  EXPECT_EQ(Send({0x00, 0x02, 0x20, 0x01, 0x24, 0x01}), E_INVALIDARG);
  EXPECT_EQ(Send({0x80, 0x02, 0x20, 0x01, 0x24, 0x01}), E_INVALIDARG);
  handle_->Reset();
  EXPECT_EQ(server_->SendBlockCommand(handle_, 0, nullptr, false), TzE_MSGSTATE) << "no Block Command begun";
  // The channel reads the packet server's own block: its connection size is changed in place.
  for (const DWORD size : {DWORD{20}, DWORD{1}}) {
    server_->Config()->connectionSizeOverride = size;
    EXPECT_EQ(Send(PaddedRequest(10)), E_INVALIDARG) << size;
  }
  server_->Config()->connectionSizeOverride = 0;
  // Covers every call above: none of them may have added a request to the log.
  EXPECT_EQ(RequestCount(), first_);
  EXPECT_TRUE(trace_->Contains("fragment size"));
}

TEST_P(BlockCommandTest, TheMessageRouterResetClearsTheFragmentLimit) {
  // The send is what sets the fragment limit and the service, so the zeros after the reset are a
  // real change.
  ASSERT_EQ(Send(PaddedRequest(10)), S_OK);
  EXPECT_EQ(server_->MaxFragment(), kFragment);
  EXPECT_EQ(server_->FragmentService(), 0x0E);
  server_->ResetFragmentation();
  EXPECT_EQ(server_->MaxFragment(), 0u);
  EXPECT_EQ(server_->FragmentService(), 0);
}

TEST_P(BlockCommandTest, KeepingTheBuffersOnlyBeginsABlockCommand) {
  // Clears the handle first, so that the Block Command mark and the missing buffer both come from
  // the call under test.
  handle_->Reset();
  EXPECT_EQ(server_->PrepareRequestBuffers(handle_, false, true), S_OK);
  EXPECT_TRUE(handle_->IsBlockCommand());
  EXPECT_EQ(handle_->Record()->SendBuf, nullptr) << "no buffer is made";
  EXPECT_EQ(server_->PrepareRequestBuffers(nullptr, false, true), TzE_NOMESSAGE);
}

TEST(FragmentHeader, AdvancesOffsetAndStateUntilTheRequestIsSent) {
  struct Step {
    DWORD justSent;
    DWORD totalSent;
    DWORD next;
    BYTE state;
    DWORD field;
  };
  // 1,000 bytes in fragments of 400: 400, 400, 200.
  BYTE header[kFragmentHeaderSize] = {1, 1, 0, 0, 0xE8, 0x03, 0, 0};
  // After 400 bytes the next fragment is a middle one at offset 400; after 800 only 200 remain, so
  // state 2 and offset 800. Once all 1000 are sent the result is 0 and the header keeps its last
  // values.
  const Step steps[] = {{400, 400, 400, 0, 400}, {400, 800, 200, 2, 800}, {200, 1000, 0, 2, 800}};
  for (const Step& s : steps) {
    EXPECT_EQ(TzASAAcFragmentationServices::AdvanceFragmentHeader(header, s.justSent, s.totalSent, 1000, 400), s.next);
    EXPECT_EQ(header[1], s.state);
    EXPECT_EQ(header[4] | (header[5] << 8), static_cast<int>(s.field));
  }
  // A lone fragment leaves nothing to send, so the result is 0; a null header must give 0 as well.
  BYTE only[kFragmentHeaderSize] = {1, 3, 0, 0, 10, 0, 0, 0};
  EXPECT_EQ(TzASAAcFragmentationServices::AdvanceFragmentHeader(only, 10, 10, 10, 400), 0u);
  EXPECT_EQ(TzASAAcFragmentationServices::AdvanceFragmentHeader(nullptr, 10, 10, 10, 400), 0u);
}

INSTANTIATE_TEST_SUITE_P(Editions, BlockCommandTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
