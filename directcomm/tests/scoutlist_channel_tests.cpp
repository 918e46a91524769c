// The browse-target channel against both editions of the communication server stand-in: the stored target's
// checks, its re-resolution when it no longer opens, the DTSA two channels share, the driver another client
// holds open, the owner record's cancel and the requests it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControlNetFixture.h"
#include "cip/PacketLog.h"
#include "kpl/sys/clock.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/PacketServer.h"
#include "transport/BrowseTargets.h"
#include "transport/CachedTargets.h"
#include "transport/OpenDrivers.h"
#include "transport/MessageNotify.h"
#include "transport/ScoutlistChannel.h"
#include "transport/ScoutlistOwnerRequests.h"
#include "transport/StoredTarget.h"

namespace controlnet_test {
namespace {

// The target most tests store; its route is what the server's request log is compared with through
// kDriveRoute.
constexpr char kDrivePath[] = "WS!TCP-1\\192.168.1.20";

class ScoutlistChannelTest : public ControlNetChannelTest {
 protected:
  void SetUp() override {
    ControlNetChannelTest::SetUp();
    UseBrowseTarget();
  }
  void TearDown() override {
    // Channels have to go while the layer is still running, so they are released before the base
    // class takes it down.
    channels_.clear();
    UpdateCachedTarget(nullptr, 0, "");
    ControlNetChannelTest::TearDown();
  }
  void UseBrowseTarget() {
    config_.commType = kCommTypeScoutlist;
    config_.protocol = kProtocolAsa;
    StoreTarget(kDrivePath);
  }
  void StoreTarget(const char* path) {
    DWORD size = 0;
    // Two steps: the path is resolved once for its size and once for its data, with the same size
    // passed to both.
    ASSERT_EQ(TzOnlineGetTargetSize(path, &size), S_OK);
    Bytes bytes(size);
    ASSERT_EQ(TzOnlineGetTargetData(path, bytes.data(), size), S_OK);
    as_SetScoutlistData(&config_, bytes.data(), bytes.size());
    // Clears the cached target, so that a later Create works from the bytes just stored and not
    // from an earlier test step.
    UpdateCachedTarget(nullptr, 0, "");
  }
  Bytes Stored() {
    // The count goes in as the room in the buffer and comes back as the number of stored bytes, to
    // which the buffer is then cut.
    size_t count = kStoredTargetMax;
    Bytes bytes(count);
    as_GetScoutlistData(&config_, bytes.data(), &count);
    bytes.resize(count);
    return bytes;
  }
  HRESULT Create(DWORD mode = 0) {
    ASAScoutlistChannel* made = nullptr;
    const HRESULT created = CreateScoutlistChannel(&config_, mode, &made);
    // Takes ownership of whatever the factory made. After a refusal nothing is added, so Last
    // still means the previous channel.
    if (made != nullptr) channels_.emplace_back(made);
    return created;
  }
  ASAScoutlistChannel& Last() { return *channels_.back(); }
  // The layer again, with its packet log in C:\Logs; answers the log's file.
  std::u16string StartLogging() {
    // The layer takes its log folder at start, so it has to be stopped and started again. The
    // folder must exist by then.
    StopLayer();
    CreateDirectoryW(u"C:\\Logs", nullptr);
    StartLayer(0, true, "C:\\Logs");
    UseBrowseTarget();
    // The path is asked for while the layer runs, since tests read the file only after stopping
    // it. Widening character by character is enough for the plain ASCII path used here.
    const std::string path = as_GetPacketLogPath();
    return std::u16string(path.begin(), path.end());
  }

  std::vector<std::unique_ptr<ASAScoutlistChannel>> channels_;
};

TEST_P(ScoutlistChannelTest, TheFactoryRefusesWhatIsNotAMatchingStoredTarget) {
  const Bytes whole = Stored();
  ASSERT_EQ(whole.size(), dtl::kTargetRecordSize);
  struct Case {
    const char* what;
    size_t count;
    DWORD commType;
    HRESULT result;
  } const cases[] = {
      {"the stored count is the size + 4", whole.size(), kCommTypeScoutlist, S_OK},
      {"a count short of it", 400, kCommTypeScoutlist, E_FAIL},
      {"one byte short", whole.size() - 1, kCommTypeScoutlist, E_FAIL},
      {"nothing stored", 0, kCommTypeScoutlist, E_FAIL},
      {"another communication type", whole.size(), kCommTypeEnet, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count is passed separately from the bytes, so the short cases store a genuine record
    // that is merely cut off.
    as_SetScoutlistData(&config_, whole.data(), c.count);
    config_.commType = c.commType;
    const uint32_t uninits = Counters().uninitCalls;
    const HRESULT created = Create();
    EXPECT_EQ(created, c.result);
    // Creating a channel starts the library before the target is checked, so each refusal has to
    // be balanced by exactly one uninit.
    if (created != S_OK) { EXPECT_EQ(Counters().uninitCalls, uninits + 1) << "the refused channel undid its start"; }
  }
  // The last case left another communication type behind; without this line the calls below would
  // be refused for that reason instead of their own.
  config_.commType = kCommTypeScoutlist;
  ASAScoutlistChannel* made = nullptr;
  // Mode 2 is outside the accepted modes and must leave the output pointer null.
  EXPECT_EQ(CreateScoutlistChannel(&config_, 2, &made), E_INVALIDARG);
  EXPECT_EQ(CreateScoutlistChannel(&config_, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(made, nullptr);
}

TEST_P(ScoutlistChannelTest, RequestsGoToTheStoredTargetUnconnectedAndOnAConnection) {
  ASSERT_EQ(Create(), S_OK);
  EXPECT_FALSE(Last().IsOpen());
  const Exchange unconnected = SendAndWait(Last(), kIdentityRequest);
  ASSERT_EQ(unconnected.waited, S_OK);
  ASSERT_GE(unconnected.reply.size(), 4u);
  // A reply repeats the request's service with the top bit set, so service 0x01 comes back as
  // 0x81. The byte at index 2 is the general status, where 0 means success.
  EXPECT_EQ(unconnected.reply[0], 0x81);
  EXPECT_EQ(unconnected.reply[2], 0x00);
  EXPECT_EQ(LoggedPart(0, kCsPartRoute), kDriveRoute);
  EXPECT_EQ(LoggedRequest(0).driver, driverId_);

  CreateDirectoryW(u"C:\\Logs", nullptr);
  // Opened only after the unconnected exchange, so the counts of one below belong to the connected
  // channel alone.
  OpenDtlDiagnostics("C:\\Logs", "Probe", 2);
  ASSERT_EQ(Create(1), S_OK);
  EXPECT_TRUE(Last().IsOpen()) << "mode 1 opens a connection";
  const Exchange connected = SendAndWait(Last(), kIdentityRequest);
  EXPECT_EQ(connected.waited, S_OK);
  // The log is indexed from 0, so the latest request sits at the count minus one.
  const uint32_t last = Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")() - 1;
  EXPECT_EQ(LoggedRequest(last).dtsaKind, dtl::kDtsaConnection);
  // Closing before the diagnostics end is what gets the DTL_ASA_CLOSE line into the file.
  EXPECT_EQ(Last().Close(), S_OK);
  CloseDtlDiagnostics();
  const std::string log = ReadWholeFile(u"C:\\Logs\\Probe_NetwickDTLDiagnostics.Log");
  EXPECT_EQ(CountOf(log, "DTL_ASA_OPEN("), 1u) << log;
  EXPECT_EQ(CountOf(log, "DTL_ASA_CLOSE(CID 0x"), 1u) << log;
  EXPECT_EQ(CountOf(log, "DTL_CIP_MESSAGE_SEND_CB("), 1u) << "the request on the connection\n" << log;
}

TEST_P(ScoutlistChannelTest, AStaleStoredTargetIsReplacedByTheOneItsPathResolvesTo) {
  const Bytes stale = Stored();
  // Makes the server reject targets resolved so far. It must come after the copy and before
  // Create, whose first attempt then fails and sends it back to the target's path.
  Control<CsCtl_RetireTargets_Fn>("CsCtl_RetireTargets")();
  ASSERT_EQ(Create(), S_OK);
  const Bytes fresh = Stored();
  EXPECT_EQ(fresh.size(), stale.size());
  // Same size but other bytes: the new record has been written back into config_, so later
  // channels made from it start with a target that opens.
  EXPECT_NE(fresh, stale) << "the configuration holds the target resolved again";
  const Exchange exchange = SendAndWait(Last(), kIdentityRequest);
  EXPECT_EQ(exchange.waited, S_OK);
  EXPECT_EQ(LoggedPart(0, kCsPartRoute), kDriveRoute);
}

// Sharing goes by target, not by driver: two channels on one target count as one open driver,
// while a second target on the same driver raises the count to two.
TEST_P(ScoutlistChannelTest, TwoChannelsOnOneTargetShareItsDtsa) {
  const std::u16string logPath = StartLogging();
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(channels_[0]->BrowseDtsa(), channels_[1]->BrowseDtsa());
  EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 1u);
  // Another target on the same driver gets a DTSA of its own.
  StoreTarget("WS!TCP-1\\192.168.1.10\\Backplane\\0");
  ASSERT_EQ(Create(), S_OK);
  EXPECT_NE(channels_[2]->BrowseDtsa(), channels_[0]->BrowseDtsa());
  EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 2u);
  // The channels and the layer are ended before the log is read, so that it is complete.
  channels_.clear();
  StopLayer();
  const std::string log = ReadWholeFile(logPath);
  // Three creations give three opening lines, one with entry number 1 and two with number 2. Just
  // one of them is marked as already started, for the channel that shares.
  EXPECT_EQ(CountOf(log, "Opening Scoutlist Driver Entry Number 1"), 1u) << log;
  EXPECT_EQ(CountOf(log, "Opening Scoutlist Driver Entry Number 2"), 2u) << log;
  EXPECT_EQ(CountOf(log, " - Already Started..."), 1u) << log;
}

TEST_P(ScoutlistChannelTest, ADriverHeldOpenElsewhereIsClosedAndTheTargetRefused) {
  const std::u16string logPath = StartLogging();
  ASSERT_EQ(Create(), S_OK);
  const char* const controller = "WS!TCP-1\\192.168.1.10\\Backplane\\0";
  DWORD size = 0;
  ASSERT_EQ(TzOnlineGetTargetSize(controller, &size), S_OK);
  Bytes target(size);
  ASSERT_EQ(TzOnlineGetTargetData(controller, target.data(), size), S_OK);
  // The hold makes the next open fail. That attempt closes the driver, which is why the identical
  // second call succeeds without the hold being lifted here.
  Control<CsCtl_HoldDriverOpen_Fn>("CsCtl_HoldDriverOpen")(driverId_);
  // Starts as a non-null value to show that a refused open clears the output pointer.
  void* dtsa = reinterpret_cast<void*>(1);
  EXPECT_EQ(Last().OpenTarget(&dtsa, target.data(), target.size()), TzE_COMM_TARGETFAILED);
  EXPECT_EQ(dtsa, nullptr);
  EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 1u) << "nothing added for the refused target";
  EXPECT_EQ(Last().OpenTarget(&dtsa, target.data(), target.size()), S_OK) << "the driver was closed";
  EXPECT_NE(dtsa, nullptr);
  EXPECT_EQ(GetDriverInfo()->numberOfOpenDrivers, 2u);

  // Through the factory the refusal sends the channel back to the target's path, which then opens.
  Control<CsCtl_HoldDriverOpen_Fn>("CsCtl_HoldDriverOpen")(driverId_);
  // No channel here has opened this path yet, so the factory can't share an open DTSA and must run
  // into the held driver.
  StoreTarget("WS!TCP-1\\192.168.1.10\\Backplane\\1");
  EXPECT_EQ(Create(), S_OK);
  channels_.clear();
  StopLayer();
  const std::string log = ReadWholeFile(logPath);
  char closing[64];
  std::snprintf(closing, sizeof closing, "Attempting to Close Driver Id Number 0x%08x", static_cast<unsigned>(driverId_));
  const char* const lines[] = {"ERROR: from Netwick DTL_OpenDtsa() - retval=156", closing, " - Successful"};
  // Each search starts where the previous line was found, so the lines must appear in this order
  // and not merely somewhere in the log.
  size_t from = 0;
  for (const char* line : lines) {
    const size_t at = log.find(line, from);
    EXPECT_NE(at, std::string::npos) << "in order: " << line << "\n" << log;
    if (at != std::string::npos) from = at;
  }
  // One close comes from the direct OpenTarget call and one from the factory.
  EXPECT_EQ(CountOf(log, closing), 2u) << log;
}

// This owner has a packet server but no cancel event, so the cancel is noticed by looking at the
// record before the request is sent.
TEST_P(ScoutlistChannelTest, TheOwnersCancelStopsARequestBeforeItIsSent) {
  TzPacketServerOwner owner{};
  owner.hasPacketServer = 1;
  ASSERT_EQ(Create(), S_OK);
  Last().SetOwnerRecord(&owner);
  // Not cancelled: five looks 10 ms apart on the platform clock, then the request goes.
  const uint32_t earlier = Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")();
  const ULONGLONG before = GetTickCount64();
  const Exchange sent = SendAndWait(Last(), kIdentityRequest);
  EXPECT_EQ(sent.sent, S_OK);
  // Five looks of 10 ms each make 50 ms, the least time a request with an owner record takes here.
  EXPECT_GE(GetTickCount64() - before, 50u);
  const uint32_t requests = Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")();
  EXPECT_EQ(requests, earlier + 1);

  // The press is recorded in the owner and stays there, so the next request finds it at its first
  // look.
  CancelRequest(&owner);
  EXPECT_EQ(owner.cancelHasBeenPressed, 1u);
  const ULONGLONG pressed = GetTickCount64();
  Bytes request = kIdentityRequest;
  Bytes reply(510);
  DWORD replyLength = static_cast<DWORD>(reply.size());
  MessageEvent* waitObject = GetThreadMessageEvent(nullptr);
  EXPECT_EQ(Last().SendReceive(request.data(), static_cast<DWORD>(request.size()), reply.data(), &replyLength,
                               waitObject),
            TzE_COMM_CANCELLED);
  // Exact equality rests on the platform clock moving only when something waits; a single 10 ms
  // pause would already show.
  EXPECT_EQ(GetTickCount64(), pressed) << "answered at the first look";
  EXPECT_EQ(Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")(), requests) << "nothing sent";
}

// Probes the limit of the path length byte in the record: 139 bytes fit a DTSA, 140 must be
// refused.
TEST_P(ScoutlistChannelTest, WithoutDriversTheStoredRecordIsReadWithinItsBytes) {
  const Bytes stored = Stored();
  StopLayer();
  StartLayer(1, true);  // drivers stood in for: the record's own fields make the DTSA
  config_.commType = kCommTypeScoutlist;
  config_.protocol = kProtocolAsa;
  struct Case {
    const char* what;
    BYTE pathLength;
    HRESULT result;
  } const cases[] = {
      {"the drive's route", stored[dtl::kTargetRouteLengthOffset], S_OK},
      {"the longest a DTSA holds", 139, S_OK},
      {"a path longer than a DTSA holds", 140, TzE_COMM_TARGETFAILED},
      {"a path length of 255", 255, TzE_COMM_TARGETFAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes record = stored;
    // Only the length byte changes. For 139 the path therefore runs on into the record bytes
    // behind the route, and the comparison below expects exactly those bytes.
    record[dtl::kTargetRouteLengthOffset] = c.pathLength;
    as_SetScoutlistData(&config_, record.data(), record.size());
    const HRESULT created = Create();
    ASSERT_EQ(created, c.result);
    if (created != S_OK) continue;
    BYTE path[dtl::kDtsaMaxPath];
    // In: the room in path. Out: the length of the path, which must equal the byte set in the
    // record.
    DWORD length = sizeof path;
    ASSERT_EQ(GetDtsaPathData(Last().BrowseDtsa(), path, &length), 1u);
    EXPECT_EQ(length, c.pathLength);
    EXPECT_EQ(Bytes(path, path + length), Bytes(record.begin() + dtl::kTargetRouteOffset,
                                                 record.begin() + dtl::kTargetRouteOffset + length));
    EXPECT_EQ(Last().DriverId(), driverId_);
  }
  as_SetScoutlistData(&config_, stored.data(), 400);
  EXPECT_EQ(Create(), E_FAIL) << "a count other than the test size + 4";
}

TEST_P(ScoutlistChannelTest, TheTestModesDumpAStoredTargetFromItsOwnRecord) {
  const Bytes stored = Stored();
  StoredTargetFields fields;
  ASSERT_EQ(ReadStoredTarget(stored.data(), stored.size(), &fields), S_OK);
  ASSERT_FALSE(fields.driverName.empty());
  ASSERT_NE(fields.pathLength, 0);
  // Builds the dump line as the log prints it: two hex digits and a blank per byte, so a byte 0x01
  // adds "01 ", including a blank after the last one.
  std::string pathBytes = "baPath[]:     ";
  for (BYTE i = 0; i < fields.pathLength; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x ", fields.path[i]);
    pathBytes += pair;
  }
  char driverId[32];
  std::snprintf(driverId, sizeof driverId, "driver_id:    %08x", static_cast<unsigned>(fields.driverId));
  for (const DWORD mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    StopLayer();
    CreateDirectoryW(u"C:\\Logs", nullptr);
    StartLayer(mode, true, "C:\\Logs");
    const std::string path = as_GetPacketLogPath();
    EXPECT_EQ(DumpTarget(stored.data(), stored.size(), true), S_OK);
    Bytes unusable = stored;
    unusable[dtl::kTargetRouteLengthOffset] = 255;
    EXPECT_EQ(DumpTarget(unusable.data(), unusable.size(), false), E_INVALIDARG) << "a path beyond a DTSA";
    // A size equal to the offset of the length byte cuts the record just before it, so the path
    // length can't be read.
    EXPECT_EQ(DumpTarget(stored.data(), dtl::kTargetRouteLengthOffset, false), E_INVALIDARG) << "a cut record";
    StopLayer();
    const std::string log = ReadWholeFile(std::u16string(path.begin(), path.end()));
    // The unusable-record line stands last because the good record is dumped first and the two
    // refused ones after it.
    const std::string lines[] = {"Server:         " + StoredTargetServer(fields), "Driver:         " + fields.driverName,
                                 "Dtsa Type:    CIP Path", driverId, "wControl:     0000", pathBytes,
                                 "Target Data: not a usable browse target record"};
    size_t from = 0;
    for (const std::string& line : lines) {
      const size_t at = log.find(line, from);
      EXPECT_NE(at, std::string::npos) << "in order: " << line << "\n" << log;
      if (at != std::string::npos) from = at;
    }
    EXPECT_EQ(log.find("Local network:"), std::string::npos) << "the library's fields are not asked for";
  }
}

// A packet server's owner that offers cancelling, and one request of it sent without waiting.
class ScoutlistOwnerTest : public ScoutlistChannelTest {
 protected:
  // The event is manual-reset and starts unsignalled. It is put into the owner before the channel
  // gets the record, so the first request already finds it.
  void SetUp() override {
    ScoutlistChannelTest::SetUp();
    cancelEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    owner_.hasPacketServer = 1;
    owner_.cancelMessageEvent = cancelEvent_;
    ASSERT_EQ(Create(), S_OK);
    Last().SetOwnerRecord(&owner_);
  }
  void TearDown() override {
    channels_.clear();
    // A test may end with completions still held or with the synchronous mode on; both are undone
    // while the library wrapper exists. The cancel event is closed last, after the channels and
    // the layer that may still use it.
    if (ExistingDtlWrapperManager() != nullptr) {
      Hold(false);
      Control<CsCtl_SetSynchronous_Fn>("CsCtl_SetSynchronous")(0);
    }
    ScoutlistChannelTest::TearDown();
    CloseHandle(cancelEvent_);
  }
  // Sends the identity request; answers the platform time SendReceive took.
  ULONGLONG Send() {
    // SendReceive returns before the reply arrives, so the timer, status, request, reply and
    // length it refers to are members that outlive this call. The wait event belongs to the
    // calling thread, so Wait must run on the thread that called Send.
    waitObject_ = GetThreadMessageEvent(nullptr);
    timer_ = std::make_unique<ReplyWaitTimer>(nullptr, as_GetMessageTimeOut(&config_));
    waitObject_->timer = timer_.get();
    ownEvent_ = waitObject_->event;
    // On completion ReadDtlStatus stores the library's status in dtlStatus_, where the tests tell
    // a cancel from a success.
    AddMessageNotifyCallback(waitObject_, ReadDtlStatus, &dtlStatus_, 0);
    request_ = kIdentityRequest;
    reply_.assign(510, 0);
    replyLength_ = static_cast<DWORD>(reply_.size());
    const ULONGLONG before = GetTickCount64();
    sent_ = Last().SendReceive(request_.data(), static_cast<DWORD>(request_.size()), reply_.data(), &replyLength_,
                               waitObject_);
    return GetTickCount64() - before;
  }
  HRESULT Wait() { return WaitThreadMessageEvent(waitObject_, ownEvent_, nullptr); }
  void Hold(bool on) { Control<CsCtl_HoldCompletions_Fn>("CsCtl_HoldCompletions")(on ? 1 : 0); }

  HANDLE cancelEvent_ = nullptr;
  TzPacketServerOwner owner_{};
  MessageEvent* waitObject_ = nullptr;
  std::unique_ptr<ReplyWaitTimer> timer_;
  HANDLE ownEvent_ = nullptr;
  DWORD dtlStatus_ = 0;
  Bytes request_, reply_;
  DWORD replyLength_ = 0;
  HRESULT sent_ = E_FAIL;
};

TEST_P(ScoutlistOwnerTest, ARequestLooksTwiceForTheCancelAndPausesAfterItIsSent) {
  const ULONGLONG spent = Send();
  ASSERT_EQ(sent_, S_OK);
  // Two rounds of 5 * 10 ms plus 100 ms give the 200.
  EXPECT_GE(spent, 200u) << "two times five looks 10 ms apart, and 100 ms after the send";
  ASSERT_EQ(Wait(), S_OK);
  EXPECT_EQ(dtlStatus_, 0u);
  ASSERT_GE(replyLength_, 4u);
  EXPECT_EQ(reply_[0], 0x81);
  EXPECT_EQ(reply_[2], 0x00);
  EXPECT_EQ(owner_.packetsSent, 1u);
  EXPECT_EQ(owner_.packetsReceived, 1u);
  EXPECT_EQ(owner_.packetsCanceled, 0u);
  EXPECT_EQ(LoggedPart(Control<CsCtl_RequestCount_Fn>("CsCtl_RequestCount")() - 1, kCsPartRoute), kDriveRoute);
}

// With completions held, the cancel wins for certain. Releasing them later plays the reply that
// comes too late.
TEST_P(ScoutlistOwnerTest, AReplyAfterTheUsersCancelChangesNothing) {
  Control<CsCtl_SetSynchronous_Fn>("CsCtl_SetSynchronous")(1);
  Hold(true);
  Send();
  ASSERT_EQ(sent_, S_OK);
  EXPECT_EQ(BrowseCancelThreadsRunning(), 1u);
  CancelRequest(&owner_);
  ASSERT_EQ(Wait(), S_OK);
  // The wait itself succeeds, since the request did end; the cancel is reported through the
  // library status.
  EXPECT_EQ(dtlStatus_, dtl::kCancelled);
  EXPECT_EQ(BrowseCallbackState(owner_.index), static_cast<DWORD>(kCallbackCanceled));
  EXPECT_EQ(owner_.packetsCanceled, 1u);
  EXPECT_EQ(replyLength_, 0u);
  // The reply comes now, on this thread: it finds the request ended and touches neither the caller's reply
  // nor its wait object (which the wait gave back: the sanitizer sees any use of it).
  Hold(false);
  EXPECT_EQ(replyLength_, 0u);
  // Send filled the buffer with zeros, so a reply copied in late would show as fewer zeros.
  EXPECT_EQ(std::count(reply_.begin(), reply_.end(), BYTE{0}), static_cast<std::ptrdiff_t>(reply_.size()));
  EXPECT_EQ(owner_.packetsReceived, 0u);
  EXPECT_EQ(owner_.packetsCanceled, 1u);
  EXPECT_EQ(BrowseSendContextsInUse(), 0u) << "given back once both its completion and its post-receive came";
  // The cancel thread marks itself ended just after its cancel woke the wait above: it ends by itself, without
  // a layer stop (a thread that kept waiting would hang here and time the test out).
  while (BrowseCancelThreadsRunning() != 0) std::this_thread::yield();
}

TEST_P(ScoutlistOwnerTest, TheLayerStopEndsARequestInFlightAndItsCancelThread) {
  Control<CsCtl_SetSynchronous_Fn>("CsCtl_SetSynchronous")(1);
  Hold(true);
  // The caller sends and waits on its own thread (it runs the request's callbacks there once woken); the
  // stop comes from another thread.
  HANDLE sent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HRESULT waited = E_FAIL;
  // Send and Wait share this thread because the wait event is per thread. The lambda writes to
  // locals of the test by reference, so the thread must be joined before they are read or go out
  // of scope.
  std::thread caller([&] {
    Send();
    SetEvent(sent);
    waited = Wait();
  });
  // Returns only after Send has finished, so sent_ can be read and the request is certain to be in
  // flight when the stop begins.
  WaitForSingleObject(sent, INFINITE);
  CloseHandle(sent);
  EXPECT_EQ(sent_, S_OK);
  EXPECT_EQ(BrowseCancelThreadsRunning(), 1u);
  EXPECT_EQ(BrowseSendContextsInUse(), 1u);
  // The browse step of the layer's stop.
  DumpScoutlistChannels();
  EXPECT_EQ(BrowseCancelThreadsRunning(), 0u) << "no thread left behind";
  // After the join, waited and dtlStatus_ have their final values.
  caller.join();
  ASSERT_EQ(waited, S_OK);
  EXPECT_EQ(dtlStatus_, dtl::kCancelled) << "the caller heard the cancel";
  EXPECT_EQ(owner_.packetsCanceled, 1u);
  // Cancelling frees the caller but not the send context: the library still holds a reference to
  // it and gives it up only with its completion.
  EXPECT_EQ(BrowseSendContextsInUse(), 1u) << "held until the library's completion";
  // The library's late completion finds only its context, which then goes.
  Hold(false);
  EXPECT_EQ(BrowseSendContextsInUse(), 0u);
  EXPECT_EQ(owner_.packetsReceived, 0u);
}

// The derived fixture is a suite of its own and doesn't take over the instantiation below; without
// this line its three tests wouldn't run. With two editions they make six runs.
INSTANTIATE_TEST_SUITE_P(Editions, ScoutlistOwnerTest, ::testing::Values(kEditionClassic, kEditionEnterprise));

INSTANTIATE_TEST_SUITE_P(Editions, ScoutlistChannelTest, ::testing::Values(kEditionClassic, kEditionEnterprise));

}  // namespace
}  // namespace controlnet_test
