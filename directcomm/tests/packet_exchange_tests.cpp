// Starting a packet server and exchanging requests with the communication server stand-in: the ping, the
// statuses of completions and replies, the device's refusal of signed messages, and a request whose reply
// comes only after its caller gave up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "CipDissector.h"
#include "PacketExchangeFixture.h"
#include "cip/PacketLog.h"
#include "messaging/ControllerRevisions.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "transport/CachedTargets.h"
#include "transport/MessageNotify.h"

namespace packet_exchange_test {
namespace {

// A start sends exactly one ping. A second start without a stop between sends nothing, but still
// fills in the identity stored in the packet server.
TEST_P(PacketExchangeTest, StartsWithAPingOnceAndHandsTheIdentityToASecondStart) {
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  EXPECT_TRUE(server_->IsCommunicating());
  EXPECT_EQ(owner_.hasPacketServer, 1u);
  EXPECT_EQ(server_->UnconnectedMessages(), 1u);
  ASSERT_EQ(RequestCount(), 1u);
  EXPECT_EQ(LoggedRequest(0).service, 0x01u);
  // In CIP path coding 0x20 introduces an 8-bit class and 0x24 an 8-bit instance, so the ping asks
  // the Identity object, class 1, instance 1.
  EXPECT_EQ(LoggedPart(0, kCsPartPath), (Bytes{0x20, 0x01, 0x24, 0x01}));
  EXPECT_EQ(LoggedPart(0, kCsPartRoute), kDriveRoute);

  TzDeviceIdentity known{};
  known.vendorId = 1;
  known.productCode = 55;
  // The name is stored by length, without relying on a terminator, which is why the check below
  // builds its string from productNameLength.
  known.productNameLength = 5;
  std::memcpy(known.productName, "Drive", 5);
  ASSERT_EQ(server_->StoreDeviceIdentity(&known), S_OK);
  TzDeviceIdentity second{};
  // The failure code and the filled identity come together, so a caller must not take this result
  // to mean that the output was left alone.
  EXPECT_EQ(server_->StartCommunicating(true, &second), TzE_COMM_ALREADYSTARTED);
  EXPECT_EQ(second.productCode, 55);
  EXPECT_EQ(std::string(second.productName, second.productNameLength), "Drive");
  EXPECT_EQ(RequestCount(), 1u) << "nothing more was sent";

  // Stopping ends access to the identity as well: a second stop and a read of the identity both
  // answer that nothing is started.
  ASSERT_EQ(server_->StopCommunicating(), S_OK);
  EXPECT_FALSE(server_->IsCommunicating());
  EXPECT_EQ(server_->StopCommunicating(), TzE_COMM_NOTSTARTED);
  EXPECT_EQ(server_->GetDeviceIdentity(&second), TzE_COMM_NOTSTARTED);
}

// Each of these pairs fails before a single packet goes out, which the request count of 0 at the
// end confirms for the whole table.
TEST_P(PacketExchangeTest, ConfigurationsWithoutAChannelDoNotStart) {
  struct Case {
    DWORD commType;
    DWORD protocol;
    HRESULT result;
  };
  const Case cases[] = {
      {kCommTypeEnet, kProtocolPccc, TzE_COMM_UNSUPPORTED},   {kCommTypeCnet, kProtocolPccc, TzE_COMM_UNSUPPORTED},
      {kCommTypeDf1, kProtocolPcccNoFrag, TzE_COMM_UNSUPPORTED}, {kCommTypeOnet, kProtocolPcccNoFrag, TzE_COMM_UNSUPPORTED},
      {6, kProtocolAsa, TzE_COMM_UNSUPPORTED},
      // A browse target needs its stored target: none is stored here.
      {kCommTypeScoutlist, kProtocolAsa, E_FAIL},
  };
  for (const Case& c : cases) {
    AsConfigBlock block = config_;
    // Each row changes a fresh copy, so a type or protocol from one row cannot reach the next.
    block.commType = c.commType;
    block.protocol = c.protocol;
    ASSERT_EQ(server_->TakeConfigCopy(&block), S_OK);
    EXPECT_EQ(server_->StartCommunicating(true, nullptr), c.result) << c.commType << "/" << c.protocol;
    EXPECT_FALSE(server_->IsCommunicating()) << c.commType << "/" << c.protocol;
  }
  EXPECT_EQ(RequestCount(), 0u);
}

TEST_P(PacketExchangeTest, ABrowseTargetStartsThroughItsChannelWithTheOwnerRecord) {
  constexpr char kDrivePath[] = "WS!TCP-1\\192.168.1.20";
  DWORD size = 0;
  // The size is asked first because the buffer for the target data must be allocated by the
  // caller.
  ASSERT_EQ(TzOnlineGetTargetSize(kDrivePath, &size), S_OK);
  Bytes target(size);
  ASSERT_EQ(TzOnlineGetTargetData(kDrivePath, target.data(), size), S_OK);
  UpdateCachedTarget(nullptr, 0, "");
  // The log is emptied before the start, so the ping is request 0 and the counts below cover this
  // start alone.
  Control<CsCtl_ClearRequestLog_Fn>("CsCtl_ClearRequestLog")();
  AsConfigBlock block = config_;
  block.commType = kCommTypeScoutlist;
  as_SetScoutlistData(&block, target.data(), target.size());
  ASSERT_EQ(server_->TakeConfigCopy(&block), S_OK);
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  ASSERT_EQ(RequestCount(), 1u) << "the ping";
  EXPECT_EQ(LoggedPart(0, kCsPartRoute), kDriveRoute);
  EXPECT_EQ(LoggedPart(0, kCsPartPath), (Bytes{0x20, 0x01, 0x24, 0x01}));

  // The owner's cancel reaches the browse channel the packet server made.
  CancelRequest(&owner_);
  // The cancel was given to the owner record and not to the packet server, yet the next request
  // ends as cancelled without being sent.
  EXPECT_EQ(ReadIdentity(), TzE_COMM_CANCELLED);
  EXPECT_EQ(RequestCount(), 1u) << "nothing more was sent";
  ASSERT_EQ(server_->StopCommunicating(), S_OK);
}

// Any CIP answer proves that the device can be reached, so a ping answered with an error still
// counts as success. The exceptions are an answer saying the link address is the sender's own and
// no answer at all.
TEST_P(PacketExchangeTest, APingAnsweredWithACipErrorSucceedsUnlessTheLinkAddressIsOurOwn) {
  // The bytes are the reply service 0x81 (0x01 with the reply bit 0x80), a reserved byte, general
  // status 0x08 and no additional status words.
  FaultRawReply({0x81, 0x00, 0x08, 0x00});
  EXPECT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  EXPECT_EQ(server_->PathGeneralStatus(), 0x08);
  // Without this stop the next start would answer that communication is already started, and its
  // ping would not be sent.
  server_->StopCommunicating();
  // General status 0x01 with one additional status word, low byte first: 0x18, 0x03 reads as
  // 0x0318.
  FaultRawReply({0x81, 0x00, 0x01, 0x01, 0x18, 0x03});
  EXPECT_EQ(server_->StartCommunicating(true, nullptr), TzE_COMM_ADDRESSTOSELF);
  EXPECT_FALSE(server_->IsCommunicating());
  EXPECT_EQ(server_->PathExtendedStatus(), 0x0318);
  // The same completion status 18 is a plain time-out for an ordinary request. During the start it
  // is reported as a bad path.
  Fault(0, kCsFaultCompletionStatus, 18);
  EXPECT_EQ(server_->StartCommunicating(true, nullptr), TzE_COMM_BADPATH) << "a ping that timed out";
}

// The server's own status numbers are turned into results one by one. A number without its own
// result, such as 999, becomes the general server error, while 0x400 combined with 0x05 becomes a
// CIP error.
TEST_P(PacketExchangeTest, CompletionStatusesOfTheServerBecomeResults) {
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  const struct {
    uint32_t status;
    HRESULT result;
  } cases[] = {{18, TzE_COMM_TIMEOUT},   {63, TzE_COMM_CANCELLED},  {138, TzE_COMM_SERVER138},
               {181, TzE_COMM_SENDFAILED}, {999, TzE_COMM_SERVERERROR}, {0x400 | 0x05, TzE_COMM_CIPERROR}};
  for (const auto& c : cases) {
    // A fault spoils one request only, so it is set again for each row and the read after the loop
    // succeeds.
    Fault(0, kCsFaultCompletionStatus, c.status);
    EXPECT_EQ(ReadIdentity(), c.result) << c.status;
    EXPECT_EQ(handle_->UseCount(), 0u) << c.status << ": every use is given back";
  }
  EXPECT_EQ(ReadIdentity(), S_OK);
  // A good exchange also clears the status left by the last failed one.
  EXPECT_EQ(server_->LastServerStatus(), 0u);
}

// Once the device has refused signed messages, the packet server remembers it and answers later
// requests itself. Only a stop and a new start clear that memory.
TEST_P(PacketExchangeTest, ARefusalOfSignedMessagesBlocksEveryRequestUntilTheNextStart) {
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  // General status 0x0F with one additional word, 0x020F when read low byte first.
  FaultRawReply({0x81, 0x00, 0x0F, 0x01, 0x0F, 0x02});
  EXPECT_EQ(ReadIdentity(), TzE_INTEGRITY);
  EXPECT_TRUE(server_->IsIntegrityRefused());
  // Taken after the refused request, which did go out, so the comparison below covers only the
  // blocked one.
  const uint32_t sent = RequestCount();
  EXPECT_EQ(ReadIdentity(), TzE_INTEGRITY);
  EXPECT_EQ(RequestCount(), sent) << "nothing goes out";
  ASSERT_EQ(server_->StopCommunicating(), S_OK);
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  EXPECT_FALSE(server_->IsIntegrityRefused());
  EXPECT_EQ(ReadIdentity(), S_OK);
}

// The caller's wait and the request in flight have separate lifetimes. The time-out ends the wait
// and its timer, but the uses held for the callbacks stay until the request completes, and
// meanwhile the same handle can carry a new request.
TEST_P(PacketExchangeTest, AReplyAfterItsCallerGaveUpChangesNothingAndGivesEveryUseBack) {
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  Fault(0, kCsFaultNeverComplete, 0);
  EXPECT_EQ(ReadIdentity(), TzE_COMM_TIMEOUT);
  EXPECT_EQ(handle_->Record()->pTimeOut, nullptr) << "the timer of the finished send is gone";
  EXPECT_GT(handle_->UseCount(), 0u) << "the request in flight keeps its uses";
  EXPECT_EQ(ReadIdentity(), S_OK) << "the next request goes, on the same handle";
  // The reply is copied before the stop, because a late callback that still wrote to the record
  // would change this very buffer.
  const Bytes reply(handle_->Record()->ReplyBuf, handle_->Record()->ReplyBuf + handle_->Record()->ReplySize);
  // The layer's stop completes the abandoned request (cancelled): its callbacks run once and leave the
  // handle's new request alone.
  StopMessageNotify();
  EXPECT_EQ(handle_->UseCount(), 0u);
  // The abandoned request ends as cancelled, and that status must not replace the 0 of the request
  // that succeeded after it.
  EXPECT_EQ(handle_->Record()->VoskStatus, 0u);
  EXPECT_EQ(Bytes(handle_->Record()->ReplyBuf, handle_->Record()->ReplyBuf + handle_->Record()->ReplySize), reply);
}

// A message time-out of 0 leaves no time for a reply: a synchronous request times out at once and reads
// nothing the channel fills on its own thread (ThreadSanitizer sees any such read), on a fresh handle and on
// one reused while its last reply may still be coming, unconnected and on an open connection. The late
// completions still give every use back, and a request with time to wait gets its reply again.
TEST_P(PacketExchangeTest, AZeroMessageTimeOutTimesOutAtOnceWithoutReadingTheReply) {
  constexpr int kRequests = 8;
  for (const bool connected : {false, true}) {
    const char* name = connected ? "connected" : "unconnected";
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK) << name;
    if (connected) { ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK) << name; }
    // The configured value is kept because the zero is written into the packet server's own
    // configuration, which outlives the stop below.
    const DWORD configured = as_GetMessageTimeOut(server_->Config());
    as_SetMessageTimeOutValue(server_->Config(), 0);
    // Each round leaves two unanswered requests behind, so 16 of them are pending or just
    // completing when the channel is stopped.
    for (int i = 0; i < kRequests; ++i) {
      EXPECT_EQ(ReadIdentityOnce(), TzE_COMM_TIMEOUT) << name << ", fresh handle " << i;
      EXPECT_EQ(ReadIdentity(), TzE_COMM_TIMEOUT) << name << ", reused handle " << i;
    }
    // The channel goes first, with what it still holds; then the layer's stop completes what is left.
    ASSERT_EQ(server_->StopCommunicating(), S_OK) << name;
    StopMessageNotify();
    EXPECT_EQ(handle_->UseCount(), 0u) << name;
    EXPECT_EQ(MessageNotifyEntryCount(), 0u) << name;
    // The time-out is put back before the restart, so that the ping and the read after it have
    // time to get their replies.
    as_SetMessageTimeOutValue(server_->Config(), configured);
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK) << name;
    EXPECT_EQ(ReadIdentity(), S_OK) << name;
    ASSERT_EQ(server_->StopCommunicating(), S_OK) << name;
  }
}

// Reads four bytes, lowest first, so 01 00 00 00 gives 1. Each byte is widened to DWORD before its
// shift, as a byte of 0x80 or more shifted by 24 would not fit a signed int. The caller must make
// sure that at + 3 lies within the bytes.
DWORD CountAt(const Bytes& bytes, size_t at) {
  return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 | DWORD{bytes[at + 3]} << 24;
}

// A signed request is an envelope: service 0x36 to class 2, instance 1, with the real request as
// its data, followed by a 24-byte trailer. The reply is unwrapped again, so the caller reads plain
// identity data.
TEST_P(PacketExchangeTest, ASignedExchangeOnAConnectionRoundTripsWithTheDevice) {
  StartSignedConnection();
  // The requests logged so far number the next one, as log indexes start at 0.
  const uint32_t first = RequestCount();
  ASSERT_EQ(ReadIdentity(), S_OK);
  const CsLoggedRequest logged = LoggedRequest(first);
  EXPECT_EQ(logged.dtsaKind, dtl::kDtsaConnection);
  EXPECT_EQ(logged.service, 0x36u);
  EXPECT_EQ(LoggedPart(first, kCsPartPath), (Bytes{0x20, 0x02, 0x24, 0x01}));
  const Bytes data = LoggedPart(first, kCsPartData);
  ASSERT_EQ(data.size(), 6u + 24u) << "the identity request, then the trailer";
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 6), kIdentityRequest);
  // The trailer begins right after the 6 request bytes, and its first field is the sequence count,
  // 1 for the first signed request of the connection.
  EXPECT_EQ(CountAt(data, 6), 1u);
  EXPECT_EQ(handle_->GetKind(), kMsgSignedEnvelope);
  BYTE identity[64] = {};
  // The size goes in as the room in the buffer and comes back as the length of the reply.
  DWORD size = sizeof identity;
  ASSERT_EQ(handle_->GetReplyData(identity, &size), S_OK);
  EXPECT_GE(size, 15u);
  EXPECT_NE(identity[0] | identity[1], 0) << "a vendor id came back";
  EXPECT_EQ(server_->SequenceCounter(), 1u);
  EXPECT_EQ(server_->ConnectedMessages(), 1u);

  // A reply whose trailer does not hold is refused; the count goes on with the next request.
  const struct {
    CsFaultKind fault;
    const char* name;
  } spoilt[] = {{kCsFaultUnsignedReply, "short unsigned reply"},
                {kCsFaultWrongSequence, "reply with another count"},
                {kCsFaultWrongHash, "reply with a wrong hash"}};
  // A reply that fails the check costs only its own exchange: unlike a refusal sent by the device,
  // it does not block the requests that follow.
  for (const auto& c : spoilt) {
    Fault(0, c.fault, 0);
    EXPECT_EQ(ReadIdentityOnce(), TzE_INTEGRITY) << c.name;
    EXPECT_EQ(ReadIdentityOnce(), S_OK) << "after the " << c.name;
  }
  // One exchange before the loop and two for each of the three faults: 1 + 3 * 2 = 7. A refused
  // reply has used up its count too.
  EXPECT_EQ(server_->SequenceCounter(), 7u);
  const auto counts = GetScoutlistTableLockCounts();
  EXPECT_EQ(counts.entries, counts.leaves) << "every signed exchange gave the table lock back";
}

// A count may not be used twice on a connection, so at the limit the request is refused before it
// is sent instead of letting the counter start over.
TEST_P(PacketExchangeTest, AnExhaustedCounterSendsNothing) {
  StartSignedConnection();
  server_->SetSequenceCounterForTest(kSequenceExhausted);
  const uint32_t sent = RequestCount();
  EXPECT_EQ(ReadIdentity(), TzE_INTEGRITY);
  EXPECT_EQ(RequestCount(), sent);
  EXPECT_EQ(handle_->UseCount(), 0u);
  // The counter stays at the limit and does not wrap, so later requests would be refused as well.
  EXPECT_EQ(server_->SequenceCounter(), kSequenceExhausted);
  const auto counts = GetScoutlistTableLockCounts();
  EXPECT_EQ(counts.entries, counts.leaves);
}

// The device rejects the signature and not this side the reply, so the refusal is remembered and
// even a request on a fresh handle is stopped before sending.
TEST_P(PacketExchangeTest, ADeviceWithAnotherKeyRefusesAndEveryLaterRequestIsBlocked) {
  StartSignedConnection("Jeff");
  EXPECT_EQ(ReadIdentity(), TzE_INTEGRITY);
  EXPECT_TRUE(server_->IsIntegrityRefused());
  const uint32_t sent = RequestCount();
  EXPECT_EQ(ReadIdentityOnce(), TzE_INTEGRITY);
  EXPECT_EQ(RequestCount(), sent);
}

// The failing wait takes a different way out of the signed exchange than a reply does, and it has
// to give back the table lock and remove the timer as well.
TEST_P(PacketExchangeTest, ASignedExchangeWhoseWaitFailedLeavesTheTableLockFree) {
  StartSignedConnection();
  Fault(0, kCsFaultNeverComplete, 0);
  EXPECT_EQ(ReadIdentity(), TzE_COMM_TIMEOUT);
  const auto counts = GetScoutlistTableLockCounts();
  EXPECT_EQ(counts.entries, counts.leaves);
  EXPECT_EQ(handle_->Record()->pTimeOut, nullptr);
  // Another thread would block on a table lock this one kept.
  HRESULT next = E_FAIL;
  // The join makes it correct to read the result without a lock, as the thread has ended by then.
  std::thread other([&] { next = ReadIdentityOnce(); });
  other.join();
  EXPECT_EQ(next, S_OK) << "the next signed exchange proceeds";
  // The first request is still in flight and holds uses of the handle until this stop completes
  // it.
  StopMessageNotify();
  EXPECT_EQ(handle_->UseCount(), 0u);
}

// The packet server that asks does not count itself, so communicating alone it may reload. A
// second one that communicates forbids it, since it may be using the table.
TEST_P(PacketExchangeTest, TheRevisionTableIsReloadedOnlyWhileNoOtherPacketServerCommunicates) {
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  EXPECT_TRUE(MayReloadRevisionTable(*server_));
  TzASAAcPacketServer* other = nullptr;
  ASSERT_EQ(CreateAcPacketServer(&other, nullptr), S_OK);
  // The new packet server belongs to the caller, so it is put under an owner at once, and a
  // failing assertion below cannot leak it.
  std::unique_ptr<TzASAAcPacketServer> owned(other);
  ASSERT_EQ(other->TakeConfigCopy(&config_), S_OK);
  ASSERT_EQ(other->StartCommunicating(true, nullptr), S_OK);
  EXPECT_FALSE(MayReloadRevisionTable(*server_));
  // Destroying the packet server without a stop must also end its share in the communication.
  owned.reset();
  EXPECT_TRUE(MayReloadRevisionTable(*server_));
}

// The log setting is given when the layer starts, so the whole layer is taken down and built
// again. The count lines are read from the file after everything has been closed.
TEST_P(PacketExchangeTest, ThePacketLogCountsTheMessagesOfAConnectionAndOfThePacketServer) {
  // The layer again, with its packet log on, over the same edition.
  server_.reset();
  DtlUninit(0);
  StopLayer();
  ASSERT_EQ(SelectLibraryByEdition(GetParam(), false), 0u);
  ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
  CreateDirectoryW(u"C:\\Logs", nullptr);
  StartLayer(0, true, "C:\\Logs");
  AimAtTheDrive();
  ASSERT_NE(GetDiagnostics(), nullptr);
  // The path is fetched while the layer with its log is running, for use after the layer has
  // stopped.
  const std::string logPath = as_GetPacketLogPath();
  TzASAAcPacketServer* server = nullptr;
  ASSERT_EQ(CreateAcPacketServer(&server, nullptr), S_OK);
  server_.reset(server);
  ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
  StartSignedConnection();
  // The id is asked while the connection is open, because the expected log line names it.
  DWORD connectionId = 0;
  ASSERT_EQ(server_->GetChannel()->GetConnectionId(&connectionId), S_OK);
  ASSERT_EQ(ReadIdentityOnce(), S_OK);
  ASSERT_EQ(ReadIdentityOnce(), S_OK);
  ASSERT_EQ(server_->CloseConnectedMessaging(), S_OK);
  server_.reset();
  StopLayer();
  // Each path character is widened by itself, which is enough for a plain ASCII path.
  const std::string log = ReadWholeFile(std::u16string(logPath.begin(), logPath.end()));
  char connection[128];
  std::snprintf(connection, sizeof connection,
                "Connection %08X Message Counts: Connected         2 | High Integrity         2 (100.0%%)",
                static_cast<unsigned>(connectionId));
  EXPECT_EQ(CountOf(log, connection), 1u) << log;
  // Both reads were signed, 2 of 2, hence 100.0%. The one unconnected message is the ping of the
  // start.
  EXPECT_EQ(CountOf(log, "Packet Server Total Message Counts: Connected         2 | High Integrity         2 "
                         "(100.0%) | Unconnected         1"),
            1u)
      << log;
}

TEST_P(PacketExchangeTest, ThePacketLogShowsSignedAndPlainRepliesDecoded) {
  RestartLayer(true, "C:\\Logs");
  const std::string path = as_GetPacketLogPath();
  const std::u16string logPath(path.begin(), path.end());
  StartSignedConnection();
  struct Step {
    const char* what;
    bool signedReply;
  } const steps[] = {{"on the connection, signed", true}, {"unconnected, plain", false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // With the connection closed the packet server stays started, so the next read travels
    // unconnected and without a trailer.
    if (!step.signedReply) { ASSERT_EQ(server_->CloseConnectedMessaging(), S_OK); }
    // The length before the request serves as the start of the new text, so earlier replies in the
    // same file are not counted.
    const size_t before = ReadWholeFile(logPath).size();
    ASSERT_EQ(ReadIdentityOnce(), S_OK);
    const std::string added = ReadWholeFile(logPath).substr(before);
    // The identity decoded once (for a signed reply, once its trailer has been checked), and the trailer of a
    // signed reply shown beside it.
    EXPECT_EQ(CountOf(added, "\nVendor "), 1u) << added;
    EXPECT_EQ(CountOf(added, "\nProduct Name "), 1u) << added;
    // The five leading zeros belong to the expected text, so the count must be shown padded. The
    // plain reply may show no such line.
    EXPECT_EQ(CountOf(added, "\nSequence Count                          00000"), step.signedReply ? 1u : 0u) << added;
  }
  server_.reset();
  StopLayer();
}

// With the flag and the wait object set, the request answers pending and the callbacks finish it
// later. The uses of the handle are then given back by them and not by the caller.
TEST_P(PacketExchangeTest, AnAsynchronousRequestAnswersPendingAndItsCallbackGivesItsShareBack) {
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  MessageEvent* waitObject = nullptr;
  ASSERT_EQ(CreateMessageEvent(&waitObject, true), S_OK);
  handle_->Record()->asyncFlag = 1;
  handle_->Record()->pAsync = waitObject;
  EXPECT_EQ(ReadIdentity(), TzS_REPLY_PENDING);
  // Whether the reply came already or not, every notifier has ended after this, its callbacks run once.
  StopMessageNotify();
  EXPECT_EQ(handle_->UseCount(), 0u);
  // The pointer is removed from the record before the event is released, so the handle does not
  // keep an object that is gone. Both come after the stop, when no callback can use the event any
  // more.
  handle_->Record()->pAsync = nullptr;
  ReleaseMessageEvent(waitObject);
}

TEST_P(PacketExchangeTest, ARequestTheChannelCannotSendEndsAtOnceWithEveryUseGivenBack) {
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  AsConfigBlock* config = server_->Config();
  // A copy and not a reference, since the next line changes the live configuration of the started
  // packet server.
  const AsConfigBytes kept = config->enetPath;
  config->enetPath.count = 140;  // a route no address holds
  const uint32_t sent = RequestCount();
  // The failure is found while the request is being built, so it comes back at once instead of
  // after a time-out, and with the route restored the same handle works again.
  EXPECT_EQ(ReadIdentity(), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(RequestCount(), sent);
  EXPECT_EQ(handle_->UseCount(), 0u);
  config->enetPath = kept;
  EXPECT_EQ(ReadIdentity(), S_OK);
}

// An independent decoder reads the exported frames, so an error made alike in building and in
// checking a packet would still show. Without the tools the test is skipped and does not fail.
TEST_P(PacketExchangeTest, ThePingDecodesAsAnUnconnectedSendOfTheIdentityRequest) {
  if (!cip_dissector::Available() || !cip_dissector::OnPath("mergecap"))
    GTEST_SKIP() << "tshark, text2pcap or mergecap is not installed";
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  cip_dissector::ScratchFolder scratch;
  const auto folder = scratch.path();
  ASSERT_EQ(Control<CsCtl_ExportRequestLog_Fn>("CsCtl_ExportRequestLog")(folder.c_str()), 1);
  const std::vector<std::string> lines = cip_dissector::DissectFrameFiles(
      folder, {{folder / "0000-request.txt", folder / "0000-reply.txt"}},
      {"cip.sc", "cip.port", "cip.linkaddress.string", "cip.class", "cip.instance"});
  // One line for the request and one for the reply, in that order.
  ASSERT_EQ(lines.size(), 2u);
  // Fields are separated by '|', and the values of the outer and the inner message by commas:
  // service 0x52 (Unconnected Send) to class 6, instance 1, the Connection Manager, carrying
  // service 0x01 to class 1, instance 1, through port 2.
  EXPECT_EQ(lines[0], "0x52,0x01|2|192.168.1.20|0x06,0x01|0x01,0x01");
}

// Without this line the TEST_P cases would have no parameter to run with. The value reaches them
// through GetParam, and one value means one run of each.
INSTANTIATE_TEST_SUITE_P(Editions, PacketExchangeTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
