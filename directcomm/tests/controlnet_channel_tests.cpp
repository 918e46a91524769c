// The ControlNet channel against the communication server stand-in (both editions): unconnected and
// connected requests with their replies, the busy retries, the failures the library reports on submit and
// completion, the large connection, the table of asynchronous contexts, late completions and states after
// the channel is gone; the library initialisation and the driver's opening of the factory; the no-library test
// mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "kpl/win32.h"
#include "ControlNetFixture.h"
#include "cip/PacketLog.h"
#include "kpl/fs/files.h"
#include "kpl/fs/pathmap.h"
#include "messaging/DtlDiagnostics.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/OpenDrivers.h"

namespace controlnet_channel_tests {
namespace {

using namespace controlnet_test;

// The reply repeats the service with the top bit set, 0x01 becoming 0x81, in a header of four
// bytes before the data.
TEST_P(ControlNetChannelTest, AnUnconnectedRequestGetsItsReplyBehindTheHeader) {
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  const Exchange exchange = SendAndWait(channel, kIdentityRequest);
  EXPECT_EQ(exchange.sent, S_OK);
  EXPECT_EQ(exchange.waited, S_OK);
  // Stops the test before the iterators below could run past a short reply. In the identity data
  // 14 bytes of fixed fields and a length byte come before the name, so its 8 characters lie at 15
  // to 22.
  ASSERT_GE(exchange.reply.size(), 4u + 23u);
  EXPECT_EQ(exchange.reply[0], 0x81);
  EXPECT_EQ(exchange.reply[2], 0x00);
  EXPECT_EQ(std::string(exchange.reply.begin() + 4 + 15, exchange.reply.begin() + 4 + 23), "Drive 20");
  const CsLoggedRequest logged = LoggedRequest(0);
  // An unconnected request is addressed by driver and route; a connected one is logged with the
  // connection kind and its id instead.
  EXPECT_EQ(logged.dtsaKind, dtl::kDtsaPath);
  EXPECT_EQ(logged.driver, driverId_);
  EXPECT_EQ(LoggedPart(0, kCsPartRoute), kDriveRoute);
  EXPECT_EQ(LoggedPart(0, kCsPartPath), (Bytes{0x20, 0x01, 0x24, 0x01}));
  EXPECT_TRUE(LoggedPart(0, kCsPartData).empty()) << "service and path only: no data";
}

// The send and the wait both succeed in each case, and the failure is found in the DTL status of
// the wait object. Statuses 181 and 25 also give the caller a bare reply header with general
// status 0x08, while 138 and 18 leave the reply empty. The raw reply carries general status 0x01
// with the additional word 0x0204, low byte first, and is turned into status 18, the same as a
// time-out on completion.
TEST_P(ControlNetChannelTest, FailuresTheLibraryReportsReachTheWaitObject) {
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t value;
    Bytes rawReply;
    DWORD dtlStatus;
    Bytes reply;
    const char* trace;
  } cases[] = {
      {"bad path on submit", kCsFaultSubmitReturn, 138, {}, 138, {}, "ends with 80042507"},
      {"send failed on submit", kCsFaultSubmitReturn, 181, {}, 181, {0x81, 0x00, 0x08, 0x00}, "ends with 8004254d"},
      {"another submit failure", kCsFaultSubmitReturn, 25, {}, 25, {0x81, 0x00, 0x08, 0x00}, "ends with 80042535"},
      {"unconnected time-out on the route", kCsFaultRawReply, 0, {0x81, 0x00, 0x01, 0x01, 0x04, 0x02}, 18, {}, ""},
      {"a library error on completion", kCsFaultCompletionStatus, 18, {}, 18, {}, "iostat = 0x00000012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must find its own trace text, not one left by the case before.
    trace_->Clear();
    Fault(0, c.kind, c.value, c.rawReply);
    const Exchange exchange = SendAndWait(channel, kIdentityRequest);
    EXPECT_EQ(exchange.sent, S_OK) << "told through the wait object";
    EXPECT_EQ(exchange.waited, S_OK);
    EXPECT_EQ(exchange.dtlStatus, c.dtlStatus);
    EXPECT_EQ(exchange.reply, c.reply);
    EXPECT_TRUE(trace_->Contains(c.trace)) << trace_->text();
  }
}

TEST_P(ControlNetChannelTest, ABusyDriverIsAskedFourTimesAHundredMillisecondsApart) {
  kpl::test::Clock::useManual(kEpoch);  // only the retries' pauses move the time
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  // Requests are numbered from 1 by the counter, so the next one is the current count plus one.
  // Refused submits count too, which lets the faults sit on consecutive attempts of one send.
  const uint32_t first = Counters().requests + 1;
  for (uint32_t i = 0; i < 3; ++i) Fault(first + i, kCsFaultSubmitReturn, 144);
  const int64_t start = kpl::test::Clock::now();
  const Exchange sent = SendAndWait(channel, kIdentityRequest);
  EXPECT_EQ(sent.sent, S_OK);
  EXPECT_EQ(sent.waited, S_OK);
  ASSERT_GE(sent.reply.size(), 4u);
  EXPECT_EQ(sent.reply[0], 0x81);
  EXPECT_EQ(Counters().requests, first + 3);
  // Three refusals give three pauses of 100 ms, and the fourth attempt goes through.
  EXPECT_EQ(kpl::test::Clock::now() - start, 300);
  // Four refusals: the driver is busy for the caller.
  const uint32_t next = Counters().requests + 1;
  for (uint32_t i = 0; i < 4; ++i) Fault(next + i, kCsFaultSubmitReturn, 144);
  const Exchange busy = SendAndWait(channel, kIdentityRequest);
  // With all attempts used up the call itself returns the error, unlike the other submit failures,
  // which are told through the wait object.
  EXPECT_EQ(busy.sent, TzE_COMM_SERVERBUSY);
  EXPECT_EQ(busy.dtlStatus, 144u);
}

TEST_P(ControlNetChannelTest, ARouteOfMoreThan139BytesDoesNotFitAnAddress) {
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  // Changed after Init, so the length has to be checked when a request or an open is made. 139
  // bytes is the longest route that fits.
  config_.enetPath.count = 140;
  BYTE request[] = {0x01, 0x02, 0x20, 0x01, 0x24, 0x01};
  BYTE reply[64];
  DWORD replyLength = sizeof reply;
  MessageEvent* waitObject = nullptr;
  ASSERT_EQ(CreateMessageEvent(&waitObject, false), S_OK);
  // The refusal comes back from the call itself, so there is nothing to wait for and the wait
  // object can be released directly.
  EXPECT_EQ(channel.SendReceive(request, sizeof request, reply, &replyLength, waitObject), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(channel.Open(1000, 500, 10000, 0), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(MessageNotifyEntryCount(), 0u) << "nothing was registered for a request that cannot go";
  ReleaseMessageEvent(waitObject);
}

// Each case fails before the library is reached. The second byte of a request counts the path in
// 16-bit words: 5 claims 10 bytes where only 2 follow. A room of 3 cannot hold even the four-byte
// reply header.
TEST_P(ControlNetChannelTest, MalformedRequestsAndRoomsAreRefused) {
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  MessageEvent* waitObject = nullptr;
  ASSERT_EQ(CreateMessageEvent(&waitObject, false), S_OK);
  BYTE reply[64];
  const struct {
    const char* name;
    Bytes request;
    DWORD room;
  } cases[] = {{"empty", {}, 64},
               {"a path size beyond the request", {0x01, 0x05, 0x20, 0x01}, 64},
               {"no room", {0x01, 0x01, 0x20, 0x01}, 0},
               {"no room for the header", {0x01, 0x01, 0x20, 0x01}, 3}};
  for (const auto& c : cases) {
    Bytes request = c.request;
    // The length is passed by address, so each case gets a copy of its own.
    DWORD room = c.room;
    EXPECT_EQ(channel.SendReceive(request.data(), static_cast<DWORD>(request.size()), reply, &room, waitObject),
              E_INVALIDARG)
        << c.name;
  }
  EXPECT_EQ(Counters().requests, 0u);
  ReleaseMessageEvent(waitObject);
}

// 500 is the last size served by a small connection, and 501 the first that makes a large one.
// Both rounds go through refusal, open, one connected request and close.
TEST_P(ControlNetChannelTest, OpensSmallAndLargeConnectionsAndSendsConnected) {
  for (const WORD size : {WORD{500}, WORD{501}}) {
    SCOPED_TRACE(size);
    TestControlNetChannel channel(&config_, driverId_);
    ASSERT_EQ(channel.Init(false), S_OK);
    // A zero first argument is refused, and so is a last argument of 8 on the next line; neither
    // leaves the channel open, as the valid call after them shows.
    EXPECT_EQ(channel.Open(0, size, 10000, 0), E_INVALIDARG);
    EXPECT_EQ(channel.Open(1000, size, 10000, 8), E_INVALIDARG);
    ASSERT_EQ(channel.Open(1000, size, 10000, 0), S_OK);
    EXPECT_EQ(channel.LargeConnection(), size > 500 ? TRUE : FALSE);
    EXPECT_EQ(channel.Open(1000, size, 10000, 0), TzE_COMM_ALREADYCONNECTED);
    DWORD id = 0;
    EXPECT_EQ(channel.GetConnectionId(nullptr), E_INVALIDARG);
    ASSERT_EQ(channel.GetConnectionId(&id), S_OK);
    // A queued request goes connected; the watch-dog hands its completion on.
    MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
    // The wait object only points to the timer, so the timer has to live until the wait below has
    // returned.
    ReplyWaitTimer timer(nullptr, 1000);
    waitObject->timer = &timer;
    HANDLE ownEvent = waitObject->event;
    Bytes request = kIdentityRequest;
    Bytes reply(510);
    DWORD replyLength = 510;
    // Log indexes start at 0, so the count taken before queuing is the index of the request about
    // to be sent.
    const uint32_t index = Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")();
    ASSERT_EQ(channel.QueueMessage(request.data(), 6, reply.data(), &replyLength, waitObject), S_OK);
    EXPECT_EQ(WaitThreadMessageEvent(waitObject, ownEvent, nullptr), S_OK);
    EXPECT_EQ(reply[0], 0x81);
    EXPECT_EQ(LoggedRequest(index).dtsaKind, dtl::kDtsaConnection);
    EXPECT_EQ(LoggedRequest(index).connectionId, id);
    // The library closes with the call of the connection's kind, or refuses.
    EXPECT_EQ(channel.Close(), S_OK);
    // Close ends the channel's threads before it returns, and a second Close finds no connection.
    EXPECT_FALSE(channel.ThreadsRunning());
    EXPECT_EQ(channel.Close(), TzE_COMM_NOTCONNECTED);
  }
  // One close for each of the two channels; the refused second Close calls did not reach the
  // library.
  EXPECT_EQ(Counters().closes, 2u);
}

TEST_P(ControlNetChannelTest, TheEleventhAsynchronousRequestWaitsForAContext) {
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  const uint32_t first = Counters().requests + 1;
  // Requests that never complete keep their contexts, which is how the table is filled.
  for (uint32_t i = 0; i < kSendContextTableSize; ++i) Fault(first + i, kCsFaultNeverComplete, 0);
  // All three vectors have their full size from the start. The requests in flight hold addresses
  // into them, so they must not grow later.
  std::vector<MessageEvent> waitObjects(kSendContextTableSize + 1);
  std::vector<Bytes> replies(kSendContextTableSize + 1, Bytes(64));
  std::vector<DWORD> lengths(kSendContextTableSize + 1, 64);
  Bytes request = kIdentityRequest;
  std::vector<HANDLE> ownEvents;
  // A single thread needs eleven requests open at once, so the test builds its own wait objects
  // instead of using the thread's. The handles are kept in a separate list for waiting and
  // closing.
  for (MessageEvent& waitObject : waitObjects) {
    waitObject.poolMarker = 1;
    waitObject.ownEventInPlace = 1;
    waitObject.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ownEvents.push_back(waitObject.event);
  }
  auto send = [&](size_t i) {
    return channel.SendReceive(request.data(), 6, replies[i].data(), &lengths[i], &waitObjects[i]);
  };
  for (size_t i = 0; i < kSendContextTableSize; ++i) ASSERT_EQ(send(i), S_OK) << i;
  EXPECT_EQ(SendContextsInUse(), kSendContextTableSize);
  // The call does not block when the table is full: it returns E_OUTOFMEMORY, and the same request
  // is sent again once contexts are free.
  EXPECT_EQ(send(kSendContextTableSize), E_OUTOFMEMORY);
  // The library's stop completes the ten (63); once their notifiers ran, their contexts are back.
  DtlUninit(0);
  for (size_t i = 0; i < kSendContextTableSize; ++i)
    EXPECT_EQ(WaitForSingleObject(ownEvents[i], INFINITE), WAIT_OBJECT_0) << i;
  while (SendContextsInUse() != 0) std::this_thread::yield();
  // The stop that completed the requests also shut the library down, so it must be initialised
  // again before the refused request can go.
  ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
  ASSERT_EQ(send(kSendContextTableSize), S_OK);
  EXPECT_EQ(WaitForSingleObject(ownEvents[kSendContextTableSize], INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(replies[kSendContextTableSize][0], 0x81);
  // The notifier is stopped before the events are closed, so it does not work with closed handles.
  StopMessageNotify();
  for (HANDLE event : ownEvents) CloseHandle(event);
}

// A connected request queued from this thread, waited for with a reply wait timer of `timeoutMs`.
HRESULT QueueAndWait(Channel& channel, DWORD timeoutMs, DWORD* dtlStatus) {
  // The wait object belongs to the calling thread, so two requests can overlap only when they are
  // queued from different threads. The timer and the reply buffer are locals and vanish when the
  // wait returns, so a completion arriving later must not touch them.
  MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
  ReplyWaitTimer timer(nullptr, timeoutMs);
  waitObject->timer = &timer;
  HANDLE ownEvent = waitObject->event;
  // Registered first, it runs after the channel's post-receive and sees the status the caller gets.
  AddMessageNotifyCallback(waitObject, ReadDtlStatus, dtlStatus, 1);
  Bytes request = kIdentityRequest;
  Bytes reply(510);
  DWORD replyLength = 510;
  // The result of queuing is not looked at; callers judge by the result of the wait and by the
  // status the callback stores.
  channel.QueueMessage(request.data(), 6, reply.data(), &replyLength, waitObject);
  return WaitThreadMessageEvent(waitObject, ownEvent, nullptr);
}

// One request never completes while a second waits behind it. The watch-dog has to give up the
// first, release the queue and leave the second unharmed. After that, arrivals for the closed and
// then the destroyed channel must be dropped.
TEST_P(ControlNetChannelTest, ALostConnectedReplyReleasesTheQueueAndLateArrivalsChangeNothing) {
  void* gone = nullptr;
  {
    TestControlNetChannel channel(&config_, driverId_);
    // The cast to the base gives the address in the form the state callback receives. After the
    // block it serves only as a value to be looked up, as the object no longer exists.
    gone = static_cast<ConnectionStatusHolder*>(&channel);
    ASSERT_EQ(channel.Init(false), S_OK);
    ASSERT_EQ(channel.Open(1000, 500, 10000, 0), S_OK);
    const DWORD timeoutMs = as_GetMessageTimeOut(nullptr);
    const uint32_t first = Counters().requests + 1;
    Fault(first, kCsFaultNeverComplete, 0);
    HRESULT lostResult = E_FAIL;
    DWORD lostStatus = 0;
    const int64_t start = kpl::test::Clock::now();
    // The caller's own wait outlasts the watch-dog's three message time-outs.
    std::thread caller([&] { lostResult = QueueAndWait(channel, 2 * timeoutMs, &lostStatus); });
    while (Counters().requests < first) std::this_thread::yield();
    // Starts at a value other than the expected 0, so a callback that never ran would show.
    DWORD nextStatus = 0xFFFF;
    EXPECT_EQ(QueueAndWait(channel, 2 * timeoutMs, &nextStatus), S_OK);
    // The second request is held in the queue until the watch-dog has waited three message
    // time-outs for the first.
    EXPECT_EQ(kpl::test::Clock::now() - start, 3 * int64_t{timeoutMs}) << "the next request left then";
    EXPECT_EQ(nextStatus, 0u);
    // The thread writes the result and the status of the lost request, so they are read only after
    // it has ended.
    caller.join();
    EXPECT_EQ(lostResult, S_OK) << "woken by the watch-dog once the callbacks ran";
    EXPECT_EQ(lostStatus, dtl::kTimedOut) << "which the packet server reads as a communication time-out";
    EXPECT_EQ(channel.Close(), S_OK);
    // The lost request's completion comes with the library's stop, after its caller has gone.
    DtlUninit(0);
    // Keeps the fixture's flag in step with the library, which the test has just stopped itself.
    libraryInitialised_ = false;
    // The object still exists here, but a closed channel already counts as gone. The callback
    // answers 0 and drops the state.
    EXPECT_EQ(ConnectionStateCallback(0x10001, static_cast<ConnectionStatusHolder*>(&channel), 5, nullptr, 0), 0);
    EXPECT_TRUE(trace_->Contains("for a channel that is gone, dropped"));
    // Otherwise the check after the block could be met by the message of this first drop.
    trace_->Clear();
  }
  EXPECT_EQ(ConnectionStateCallback(0x10001, gone, 1, nullptr, 0), 0);
  EXPECT_TRUE(trace_->Contains("for a channel that is gone, dropped"));
}

// A refusal of a queued request has no caller to return to, so it arrives as the status of the
// wait object while the wait itself succeeds. The request sent afterwards shows that the queue was
// not left blocked.
TEST_P(ControlNetChannelTest, AQueuedRequestTheDriverRefusesEndsAtOnceAndTheNextOneGoes) {
  kpl::test::Clock::useManual(kEpoch);  // only the retries' pauses move the time
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  ASSERT_EQ(channel.Open(1000, 500, 10000, 0), S_OK);
  const uint32_t first = Counters().requests + 1;
  // Four refusals use up all attempts of one request, so the next request meets no fault.
  for (uint32_t i = 0; i < 4; ++i) Fault(first + i, kCsFaultSubmitReturn, 144);
  const int64_t start = kpl::test::Clock::now();
  DWORD refusedStatus = 0;
  EXPECT_EQ(QueueAndWait(channel, 1000, &refusedStatus), S_OK);
  EXPECT_EQ(refusedStatus, 144u);
  EXPECT_EQ(kpl::test::Clock::now() - start, 300) << "the retries only, no reply wait";
  DWORD nextStatus = 0xFFFF;
  EXPECT_EQ(QueueAndWait(channel, 1000, &nextStatus), S_OK);
  EXPECT_EQ(nextStatus, 0u);
  EXPECT_EQ(channel.Close(), S_OK);
}

TEST_P(ControlNetChannelTest, TheLibraryIsNeverToldMoreRoomThanTheContextHolds) {
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  // A reply of 600 data bytes against a caller's room of 2,000: the context holds 512 (the receive buffer of
  // a 500-byte connection is 510), so the library delivers what fits as a partial transfer.
  Bytes raw = {0x81, 0x00, 0x00, 0x00};
  // Four header bytes and 600 bytes of data, more than the context can take.
  raw.resize(4 + 600, 0x5A);
  Fault(0, kCsFaultRawReply, 0, raw);
  const Exchange partial = SendAndWait(channel, kIdentityRequest, 2000);
  ASSERT_EQ(partial.reply.size(), 4u + 512u);
  // General status 0x06 is a partial transfer: the reply is cut to 512 data bytes, and the caller
  // is told that more exists. The last of them, at 4 + 511, still has the scripted value.
  EXPECT_EQ(partial.reply[2], 0x06);
  EXPECT_EQ(partial.reply[4 + 511], 0x5A);
  // A length reported beyond the room is no reply.
  Fault(0, kCsFaultOverstateLength, 600);
  const Exchange overstated = SendAndWait(channel, kIdentityRequest, 2000);
  // 600 reported bytes cannot lie in a room of 512, so the data is not passed on. The caller gets
  // a bare header with general status 0x11, reply data too large.
  EXPECT_EQ(overstated.reply, (Bytes{0x81, 0x00, 0x11, 0x00}));
  EXPECT_TRUE(trace_->Contains("the reply reports")) << trace_->text();
}

TEST_P(ControlNetChannelTest, TheLayerStopEndsARequestStillInFlight) {
  TestControlNetChannel channel(&config_, driverId_);
  ASSERT_EQ(channel.Init(false), S_OK);
  const uint32_t first = Counters().requests + 1;
  Fault(first, kCsFaultNeverComplete, 0);
  // Filled by the caller's thread and read only after the join.
  Exchange exchange;
  std::thread caller([&] { exchange = SendAndWait(channel, kIdentityRequest); });
  while (Counters().requests < first) std::this_thread::yield();
  // The notify thread waits; the stop completes it as cancelled, then the library's stop completes the
  // request itself, after its caller is gone.
  while (MessageNotifyEntryCount() == 0) std::this_thread::yield();
  // The waiting caller is released by this stop, not by a reply, so it sees the cancelled status
  // and no reply bytes.
  StopMessageNotify();
  caller.join();
  EXPECT_EQ(exchange.sent, S_OK);
  EXPECT_EQ(exchange.dtlStatus, dtl::kCancelled);
  EXPECT_TRUE(exchange.reply.empty());
  DtlUninit(0);
  libraryInitialised_ = false;
  // The library's stop has also ended the request that was never to complete, so nothing is left
  // open there.
  EXPECT_EQ(Counters().outstanding, 0u);
}


// Init(false) leaves the library alone. Init(true) asks it only while it is uninitialised, so
// after a refusal the next channel asks again.
TEST_P(ControlNetChannelTest, InitInitialisesTheClientLibraryOnlyWhileItIsNot) {
  CreateDirectoryW(u"C:\\Logs", nullptr);
  OpenDtlDiagnostics("C:\\Logs", "Probe", 2);
  ASSERT_FALSE(IsDtlInitialized());
  const uint32_t calls = Counters().initCalls;
  TestControlNetChannel notAsked(&config_, driverId_);
  EXPECT_EQ(notAsked.Init(false), S_OK);
  EXPECT_EQ(Counters().initCalls, calls);
  // The library's refusal passes through unchanged, and leaves the library uninitialised.
  const auto setInitAnswer = Control<CsCtl_SetInitAnswer_Fn>("CsCtl_SetInitAnswer");
  setInitAnswer(185);
  TestControlNetChannel refused(&config_, driverId_);
  EXPECT_EQ(refused.Init(true), TzE_DTL_ALREADYINIT);
  EXPECT_FALSE(IsDtlInitialized());
  setInitAnswer(0);
  TestControlNetChannel first(&config_, driverId_);
  EXPECT_EQ(first.Init(true), S_OK);
  EXPECT_TRUE(IsDtlInitialized());
  // Two calls, the refused one and the one that succeeded.
  EXPECT_EQ(Counters().initCalls, calls + 2);
  TestControlNetChannel second(&config_, driverId_);
  EXPECT_EQ(second.Init(true), S_OK);
  EXPECT_EQ(Counters().initCalls, calls + 2) << "an initialised library is not asked again";
  // The diagnostics are closed before their file is read.
  CloseDtlDiagnostics();
  const std::string log = ReadWholeFile(u"C:\\Logs\\Probe_NetwickDTLDiagnostics.Log");
  // The log must agree with the counter: the channel that did not ask and the one that found the
  // library ready left no line.
  EXPECT_EQ(CountOf(log, "DTL_INIT_KMO_EX(MaxDefines=1, Flags=0x00020002)"), 2u) << log;
}

TEST_P(ControlNetChannelTest, TheFactoryInitialisesTheLibraryAndOpensTheDriverOfTheCommunicationType) {
  CreateDirectoryW(u"C:\\Logs", nullptr);
  OpenDtlDiagnostics("C:\\Logs", "Probe", 2);
  as_SetEnetDriverName(&config_, "TCP-1");
  const CsCounters before = Counters();
  ASAControlNetChannel* first = nullptr;
  ASSERT_EQ(CreateControlNetChannel(&config_, 0, &first), S_OK);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsOpen());
  // Only the first channel finds the library uninitialised, so it alone has the extra call by
  // Init. The second adds just the factory's own, which makes three.
  EXPECT_EQ(Counters().initCalls, before.initCalls + 2) << "forced by Init, then the factory's own";
  const Exchange exchange = SendAndWait(*first, kIdentityRequest);
  EXPECT_EQ(exchange.waited, S_OK);
  EXPECT_EQ(LoggedRequest(0).driver, driverId_) << "the request goes to the driver the table opened";

  ASAControlNetChannel* second = nullptr;
  ASSERT_EQ(CreateControlNetChannel(&config_, 1, &second), S_OK);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->IsOpen()) << "mode 1 opens a connection";
  EXPECT_EQ(Counters().initCalls, before.initCalls + 3);
  const DriverInfo& table = *GetDriverInfo();
  // Both channels share one entry in the driver table, so the name is looked up at the server only
  // once.
  ASSERT_EQ(table.numberOfOpenDrivers, 1u) << "the second channel found the driver's entry";
  EXPECT_EQ(table.entries[0]->driverId, driverId_);
  delete second;
  delete first;
  EXPECT_EQ(Counters().uninitCalls, before.uninitCalls + 2) << "each channel uninitialises its own";
  CloseDtlDiagnostics();
  const std::string log = ReadWholeFile(u"C:\\Logs\\Probe_NetwickDTLDiagnostics.Log");
  EXPECT_EQ(CountOf(log, "DTL_GetHandleByDriverName(TCP-1)"), 1u) << "the server is asked once\n" << log;
  // The two forms differ in their flags. Their sum is compared, so the check covers the number of
  // initialisations and not how they divide between the forms.
  EXPECT_EQ(CountOf(log, "DTL_INIT_KMO_EX(MaxDefines=1, Flags=0x00030002)") +
                CountOf(log, "DTL_INIT_KMO_EX(MaxDefines=1, Flags=0x00020002)"),
            3u)
      << log;
}

// An unknown driver name must leave nothing behind: no channel, no table entry, and its
// initialisation undone. The same name then opened twice shows both log texts, one for a driver
// newly opened and one for a driver already in the table.
TEST_P(ControlNetChannelTest, ADriverTheServerDoesNotKnowRefusesTheChannelAndThePacketLogTellsEachOpening) {
  // The layer is restarted because this test needs the packet log switched on.
  StopLayer();
  CreateDirectoryW(u"C:\\Logs", nullptr);
  StartLayer(0, true, "C:\\Logs");
  ASSERT_NE(GetDiagnostics(), nullptr) << "the packet log is on";
  const std::string logPath = as_GetPacketLogPath();
  config_.commType = kCommTypeEnet;
  const std::string server = GetEditionServerName();
  const uint32_t uninitCalls = Counters().uninitCalls;
  as_SetEnetDriverName(&config_, "TCP-9");
  ASAControlNetChannel* channel = nullptr;
  EXPECT_EQ(CreateControlNetChannel(&config_, 0, &channel), TzE_COMM_TARGETFAILED);
  EXPECT_EQ(channel, nullptr);
  EXPECT_EQ(Counters().uninitCalls, uninitCalls + 1) << "the refused channel undid its initialisation";
  EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 0u);
  as_SetEnetDriverName(&config_, "TCP-1");
  ASAControlNetChannel* first = nullptr;
  ASAControlNetChannel* second = nullptr;
  ASSERT_EQ(CreateControlNetChannel(&config_, 0, &first), S_OK);
  ASSERT_EQ(CreateControlNetChannel(&config_, 0, &second), S_OK);
  delete second;
  delete first;
  // The layer is stopped before the log is read, after both channels are deleted.
  StopLayer();
  const std::string log = ReadWholeFile(std::u16string(logPath.begin(), logPath.end()));
  char added[128];
  std::snprintf(added, sizeof added, "%s!TCP-1   DriverID=0x%08x - Successful", server.c_str(),
                static_cast<unsigned>(driverId_));
  char found[128];
  std::snprintf(found, sizeof found, "%s!TCP-1   DriverID=0x%08x - Already Started...", server.c_str(),
                static_cast<unsigned>(driverId_));
  const char* const lines[] = {
      "Opening Netwick Entry Number 1",
      "ERROR: from Netwick DTL_GetHandleByDriverName() - m_driverID=0xffffffff",
      "       forcing DTL_E_DRIVER_NAME_INVALID",
      "       DriverName = TCP-9",
      added,
      "Opening Netwick Entry Number 2",
      found,
  };
  size_t from = 0;
  for (const char* line : lines) {
    // Each search starts where the last text was found, which checks the order as well as the
    // presence. A missing text leaves the position alone, so the remaining ones are still looked
    // for.
    const size_t at = log.find(line, from);
    EXPECT_NE(at, std::string::npos) << "in order: " << line << "\n" << log;
    if (at != std::string::npos) from = at;
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, ControlNetChannelTest, ::testing::Values(kEditionClassic, kEditionEnterprise));

}  // namespace
}  // namespace controlnet_channel_tests

// Without a client library the channel stands in for the server: replies of a bare header, the test
// connection id, and the factory's two modes.
class NoLibraryChannelTest : public ChannelFixture {
 protected:
  void SetUp() override {
    // Mode 2 starts the layer without a client library; the short ControlNet route set below fits
    // an address.
    StartLayer(2, true);
    config_.commType = kCommTypeCnet;
    config_.cnetPath.count = 4;
  }
};

TEST_F(NoLibraryChannelTest, TheFactoryCreatesAndOpensInTheTestMode) {
  ASAControlNetChannel* channel = nullptr;
  // Only modes 0, create, and 1, create and open, are accepted. A null place for the channel is
  // refused as well.
  EXPECT_EQ(CreateControlNetChannel(&config_, 2, &channel), E_INVALIDARG);
  EXPECT_EQ(CreateControlNetChannel(&config_, 0, nullptr), E_INVALIDARG);
  ASSERT_EQ(CreateControlNetChannel(&config_, 0, &channel), S_OK);
  EXPECT_FALSE(channel->IsOpen());
  delete channel;
  ASSERT_EQ(CreateControlNetChannel(&config_, 1, &channel), S_OK);
  ASSERT_TRUE(channel->IsOpen());
  DWORD id = 0;
  EXPECT_EQ(channel->GetConnectionId(nullptr), E_INVALIDARG);
  EXPECT_EQ(channel->GetConnectionId(&id), S_OK);
  EXPECT_EQ(id, kTestModeConnectionId);
  EXPECT_EQ(channel->Close(), S_OK);
  // After Close there is no connection left for Stop to end.
  EXPECT_EQ(channel->Stop(), TzE_COMM_NOTCONNECTED);
  delete channel;
}

TEST_F(NoLibraryChannelTest, RequestsGetABareHeaderAndTheRouteMustFitAnAddress) {
  ASAControlNetChannel* channel = nullptr;
  ASSERT_EQ(CreateControlNetChannel(&config_, 0, &channel), S_OK);
  for (const WORD routeLength : {WORD{139}, WORD{140}}) {
    SCOPED_TRACE(routeLength);
    // The route is changed on a channel that already exists, so its length must be checked for
    // each request: 139 still fits, 140 does not.
    config_.cnetPath.count = routeLength;
    MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
    ASSERT_NE(waitObject, nullptr);
    HANDLE ownEvent = waitObject->event;
    BYTE request[] = {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07};
    BYTE reply[32] = {};
    DWORD replyLength = sizeof reply;
    const HRESULT sent = channel->SendReceive(request, sizeof request, reply, &replyLength, waitObject);
    if (routeLength == 139) {
      EXPECT_EQ(sent, S_OK);
      EXPECT_EQ(WaitThreadMessageEvent(waitObject, ownEvent, nullptr), S_OK);
      // Service 0x0E with the reply bit set is 0x8E. The length, 32 before the call, comes back as
      // 4: a header with status 0 and no data.
      EXPECT_EQ(Bytes(reply, reply + replyLength), (Bytes{0x8E, 0x00, 0x00, 0x00}));
    } else {
      EXPECT_EQ(sent, TzE_COMM_BUFFERTOOSMALL);
      // Nothing went out, so nothing completes: a caller that waited anyway has its time-out.
      EXPECT_EQ(WaitThreadMessageEvent(waitObject, ownEvent, nullptr), TzE_COMM_TIMEOUT);
      // The refused request registered nothing, so no entry is left waiting for a completion.
      EXPECT_EQ(MessageNotifyEntryCount(), 0u);
    }
  }
  delete channel;
}
