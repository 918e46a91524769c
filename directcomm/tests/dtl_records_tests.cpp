// The records the layer shares with the client library: DTSA accessors by kind, the connection parameter
// block, the completion and connection-state callbacks, and the layer's display and session words.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commserver/DtlLibrary.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"
#include "messaging/LayerStart.h"
#include "transport/DisplayOptions.h"
#include "transport/DtlCallbacks.h"
#include "transport/DtsaAccess.h"
#include "transport/Channel.h"
#include "transport/SendContext.h"
#include "messaging/MessageEvent.h"

namespace {

using Bytes = std::vector<BYTE>;

// The member initializer zeroes bytes before the constructor body runs, so SetDtsaType writes its
// kind into a clean record and a field no setter touched reads as 0.
struct DtsaRecord {
  explicit DtsaRecord(DWORD kind) { SetDtsaType(bytes, kind); }
  BYTE bytes[dtl::kDtsaClassicSize] = {};
};

// Each row holds what the getters return after all three setters have run on a record of that
// kind. A 0 means the value does not come back for that kind: a path record has no connection id,
// a connection record no control word, and kind 42 none of the three.
struct AccessorCase {
  DWORD kind;
  DWORD driverId;      // read back after setting 7
  DWORD connectionId;  // after setting 0x1234
  WORD control;        // after setting 0x55
};

TEST(DtsaAccess, AccessorsByKind) {
  const AccessorCase cases[] = {
      {dtl::kDtsaPath, 7, 0, 0x55},
      {dtl::kDtsaConnection, 7, 0x1234, 0},
      {42, 0, 0, 0},
  };
  for (const AccessorCase& c : cases) {
    SCOPED_TRACE(c.kind);
    DtsaRecord record(c.kind);
    SetDtsaDriverId(record.bytes, 7);
    SetDtsaConnectionId(record.bytes, 0x1234);
    SetDtsaControl(record.bytes, 0x55);
    EXPECT_EQ(GetDtsaType(record.bytes), c.kind);
    EXPECT_EQ(GetDtsaDriverId(record.bytes), c.driverId);
    EXPECT_EQ(GetDtsaConnectionId(record.bytes), c.connectionId);
    EXPECT_EQ(GetDtsaControl(record.bytes), c.control);
    // Looks past the getter at the raw byte. For kind 42 it must still be 0, which shows that the
    // setter wrote nothing rather than that the getter hid a stored 7.
    EXPECT_EQ(record.bytes[dtl::kDtsaDriverOffset], c.driverId);
  }
  EXPECT_EQ(GetDtsaType(nullptr), 0u);
  EXPECT_EQ(GetDtsaDriverId(nullptr), 0u);
}

TEST(DtsaAccess, PathDataStoredAndReadBack) {
  DtsaRecord record(dtl::kDtsaPath);
  const Bytes route = {0x12, 0x04, '1', '.', '2', '3'};
  ASSERT_EQ(SetDtsaPathData(record.bytes, route.data(), static_cast<DWORD>(route.size())), 1u);
  // The length sits in a single byte of the record, 6 for this route.
  EXPECT_EQ(record.bytes[dtl::kDtsaPathLengthOffset], route.size());
  BYTE buffer[dtl::kDtsaMaxPath] = {};
  DWORD length = sizeof buffer;
  EXPECT_EQ(GetDtsaPathData(record.bytes, buffer, &length), 1u);
  EXPECT_EQ(Bytes(buffer, buffer + length), route);
  // The length is read and written: the buffer's capacity goes in and the stored path length comes
  // out, even when the call fails. Here 3 goes in and 6 comes back, so a caller can learn the size
  // it needs.
  length = 3;
  EXPECT_EQ(GetDtsaPathData(record.bytes, buffer, &length), 0u) << "a buffer too short";
  EXPECT_EQ(length, route.size());
}

TEST(DtsaAccess, TooLongPathIsRefusedAndTheRecordStaysAsItWas) {
  DtsaRecord record(dtl::kDtsaPath);
  const Bytes route = {0x01, 0x00};
  ASSERT_EQ(SetDtsaPathData(record.bytes, route.data(), 2), 1u);
  // The whole record is kept for comparison, so a refusal that had already changed the length or a
  // path byte would show up.
  const Bytes before(record.bytes, record.bytes + sizeof record.bytes);
  const Bytes tooLong(dtl::kDtsaMaxPath + 1, 0xAB);
  EXPECT_EQ(SetDtsaPathData(record.bytes, tooLong.data(), static_cast<DWORD>(tooLong.size())), 0u);
  // Null data with a length other than 0 is refused like a path that is too long.
  EXPECT_EQ(SetDtsaPathData(record.bytes, nullptr, 2), 0u);
  EXPECT_EQ(Bytes(record.bytes, record.bytes + sizeof record.bytes), before);
  // The limit is inclusive: kDtsaMaxPath bytes are taken, one more is not.
  const Bytes longest(dtl::kDtsaMaxPath, 0xCD);
  EXPECT_EQ(SetDtsaPathData(record.bytes, longest.data(), static_cast<DWORD>(longest.size())), 1u);
}

TEST(DtsaAccess, OtherKindsLeavePathDataAlone) {
  DtsaRecord record(dtl::kDtsaConnection);
  const Bytes route = {0x01, 0x00};
  // For a record that is not a path, both calls report 1 yet do nothing. A result of 1 therefore
  // does not prove that a path was stored or that length was filled in; the 77 below stays as it
  // was.
  EXPECT_EQ(SetDtsaPathData(record.bytes, route.data(), 2), 1u);
  EXPECT_EQ(record.bytes[dtl::kDtsaPathLengthOffset], 0);
  DWORD length = 77;
  EXPECT_EQ(GetDtsaPathData(record.bytes, nullptr, &length), 1u);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(GetDtsaPathData(nullptr, nullptr, &length), 1u);
}

TEST(DtsaAccess, StoredLengthBeyondTheRecordIsNotCopied) {
  DtsaRecord record(dtl::kDtsaPath);
  // Planted directly in the record, since the setter would refuse such a length. The buffer holds
  // 256 bytes, so it is the stored 200 and not the caller's capacity that makes the read fail.
  record.bytes[dtl::kDtsaPathLengthOffset] = 200;
  BYTE buffer[256] = {};
  DWORD length = sizeof buffer;
  EXPECT_EQ(GetDtsaPathData(record.bytes, buffer, &length), 0u);
  EXPECT_EQ(length, 200u);
}

TEST(ConnectionParameters, TheThirtyFourBytes) {
  // Two bytes longer than the block, so the 0xEE pair at the end of expected catches a write past
  // its end.
  BYTE block[dtl::kConnectionParametersSize + 2];
  std::memset(block, 0xEE, sizeof block);
  FillConnectionParameters(block, 500, 0x01020304, 3);
  // 500 is 0x01F4 and appears low byte first as F4 01 at offsets 11 and 24; 0x01020304 follows it
  // as 04 03 02 01 at 13 and 26. The fields are packed at odd offsets, so a struct with natural
  // alignment would not give these bytes.
  const Bytes expected = {0x00, 0x01, 0x00, 0x00, 0x01, 0x02, 0x03, 0x03, 0x02, 0x00, 0x01, 0xF4,
                          0x01, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01,
                          0xF4, 0x01, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE};
  EXPECT_EQ(Bytes(block, block + sizeof block), expected);
  // A null block must simply be ignored; the test passes if the call returns.
  FillConnectionParameters(nullptr, 500, 1, 1);
}

TEST(MessageCompletion, SignalsTheWaitObjectAndHandsTheStoredStatusForARequestNotSent) {
  struct Case {
    uint32_t ioStatus;
    DWORD contextStatus;
    DWORD waitObjectStatus;
  } cases[] = {{0x406, 0x406, 0}, {kStatusNotSent, 0x41E, 0x41E}};
  for (const Case& c : cases) {
    MessageEvent waitObject{};
    // Auto-reset and not signalled at first, so the wait with no timeout below succeeds only if
    // the callback set the event.
    waitObject.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    PostReceiveData* context = TakeSendContext(false, 0);
    ASSERT_NE(context, nullptr);
    BYTE reply[kSendContextBufferMin + 4] = {};
    DWORD replyLength = 0;
    context->replyBuffer = reply;
    context->replyLength = &replyLength;
    context->waitObject = &waitObject;
    context->connected = 1;
    context->completedEvent = std::make_shared<ChannelEvent>(FALSE);
    context->ioStatus = 0x41E;
    MessageCompletionCallback(context, c.ioStatus);
    EXPECT_EQ(WaitForSingleObject(waitObject.event, 0), WAIT_OBJECT_0);
    // The channel's in-flight event is the watch-dog's to set under thread optimisation.
    EXPECT_EQ(WaitForSingleObject(context->completedEvent->Handle(), 0),
              IsThreadOptimizationOn() ? WAIT_TIMEOUT : WAIT_OBJECT_0);
    EXPECT_EQ(context->ioStatus, c.contextStatus);
    EXPECT_EQ(waitObject.status, c.waitObjectStatus);
    // Has to come after the last read of context, which must not be touched from here on.
    PostReceive(&waitObject, context);  // the second hold: the context goes
    CloseHandle(waitObject.event);
  }
  MessageCompletionCallback(nullptr, 0);
}

// A channel of the test's own: its connection status record.
class TestChannel : public ConnectionStatusHolder {
 public:
  // Registers last, when the event already exists, so a callback that finds this holder also finds
  // an event to set.
  TestChannel() {
    status_.statusEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    RegisterConnectionStatusHolder(this);
  }
  // The reverse order: unregistering first keeps a callback from reaching an event that is already
  // closed.
  ~TestChannel() {
    UnregisterConnectionStatusHolder(this);
    CloseHandle(status_.statusEvent);
  }
  ConnectionStatus ReadConnectionStatus() override { return status_; }
  void WriteConnectionStatus(const ConnectionStatus& status) override {
    status_ = status;
    ++writes_;
  }
  ConnectionStatus status_;
  // Tells a dropped callback from one that wrote the same values again.
  int writes_ = 0;
};

TEST(ConnectionState, HandlesOpenedFailedClosedAndCapsTheData) {
  const Bytes data(600, 0x5A);
  struct Case {
    uint32_t state;
    uint32_t length;
    bool handled;
    // States 1, 3 and 5 are recorded and set the event; 0, 2 and 4 leave both the record and the
    // event alone. The data is cut to 512 bytes, so 600 in gives 512 stored.
    uint32_t stored;
  } cases[] = {{1, 0, true, 0}, {3, 2, true, 2}, {5, 600, true, 512}, {2, 4, false, 0}, {4, 4, false, 0},
               {0, 4, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    TestChannel channel;
    ConnectionStatusHolder* holder = &channel;
    // The callback returns 0 whether or not it handled the state, so the result cannot be used to
    // tell the two apart.
    EXPECT_EQ(ConnectionStateCallback(0x10001, holder, c.state, data.data(), c.length), 0);
    EXPECT_EQ(channel.writes_, c.handled ? 1 : 0);
    EXPECT_EQ(WaitForSingleObject(channel.status_.statusEvent, 0), c.handled ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    if (!c.handled) continue;
    EXPECT_EQ(channel.status_.state, c.state);
    EXPECT_EQ(channel.status_.connectionId, 0x10001u);
    EXPECT_EQ(channel.status_.length, c.stored);
    EXPECT_EQ(Bytes(channel.status_.data, channel.status_.data + c.stored), Bytes(data.begin(), data.begin() + c.stored));
  }
  EXPECT_EQ(ConnectionStateCallback(1, nullptr, 1, nullptr, 0), 0);
}

TEST(ConnectionState, AStateForAChannelThatIsGoneOrClosedIsDropped) {
  TestChannel channel;
  // The object is still alive here, so it is the missing registration that makes the callback drop
  // the state, not a bad pointer.
  UnregisterConnectionStatusHolder(&channel);
  EXPECT_EQ(ConnectionStateCallback(0x10001, static_cast<ConnectionStatusHolder*>(&channel), 5, nullptr, 0), 0);
  EXPECT_EQ(channel.writes_, 0);
  RegisterConnectionStatusHolder(&channel);
  const HANDLE event = channel.status_.statusEvent;
  channel.status_.statusEvent = nullptr;  // closed with its connection
  EXPECT_EQ(ConnectionStateCallback(0x10001, static_cast<ConnectionStatusHolder*>(&channel), 5, nullptr, 0), 0);
  EXPECT_EQ(channel.writes_, 0);
  // Put back so that the destructor closes the real handle instead of leaking it.
  channel.status_.statusEvent = event;
}

TEST(LayerWords, DisplayOptionAndSessionFlag) {
  SetCompressedStringDisplay();
  EXPECT_EQ(GetDisplayOptions() & kDisplayCompressedString, kDisplayCompressedString);
  ClearCompressedStringDisplay();
  EXPECT_EQ(GetDisplayOptions() & kDisplayCompressedString, 0u);
  // The exchange returns the previous value, so storing 0 is also the way to read back the 5. The
  // value found at the start is restored at the end.
  const WORD before = ExchangeSessionFlag(5);
  EXPECT_EQ(ExchangeSessionFlag(0), 5);
  ExchangeSessionFlag(before);
}

}  // namespace
