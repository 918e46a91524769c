// Packet server objects: construction defaults, Block Command routing, transfer limits, the signed share of
// the counters, the request buffers, the request library's statuses and the factory before the layer starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PacketServerFixture.h"
#include "messaging/ObjectId.h"
#include "messaging/PacketServerTesting.h"
#include "messaging/ResultCodes.h"
#include "transport/DisplayOptions.h"

namespace packet_server_test {
namespace {

// Works on an object straight from its constructor, not on the fixture's server_, so nothing the
// fixture does can hide a wrong default.
TEST_F(PacketServerTest, StartsWithItsFixedSettingsAndTheFirstRoutingTable) {
  TzASAPacketServer fresh;
  EXPECT_EQ(fresh.MessagePacketId(), 2989);
  EXPECT_EQ(fresh.SigningOptions(), 0x0Fu);
  EXPECT_EQ(fresh.SigningModeWord(), 0u);
  EXPECT_EQ(fresh.RoutingSelector(), 1u);
  EXPECT_EQ(fresh.SigningMode(), 2u);
  EXPECT_EQ(fresh.SequenceCounter(), 0u);
  EXPECT_FALSE(fresh.IsCommunicating());
  EXPECT_FALSE(fresh.RevisionCheck());
  // Each first value packs the class into the high 16 bits and the attribute into the low 16: 176u
  // << 16 | 2 is 0xB00002, class 176 with attribute 2. A low half of 0 stands for the class as a
  // whole. The second value is the service, so a class and attribute that allow two services take
  // two entries.
  const std::vector<std::pair<DWORD, DWORD>> expected = {
      {177u << 16, 1}, {177u << 16, 2}, {176u << 16, 1}, {176u << 16 | 2, 2}, {176u << 16 | 2, 5},
      {104u << 16 | 32, 2}, {104u << 16 | 32, 5}, {112u << 16 | 1, 2}, {112u << 16 | 1, 5}};
  std::vector<std::pair<DWORD, DWORD>> list;
  // The table is flattened to pairs and compared as a vector, so a change in the order or number
  // of entries fails here as well as a changed entry.
  for (const TzRoutingEntry& entry : fresh.RoutingList()) list.emplace_back(entry.classAndAttribute, entry.service);
  EXPECT_EQ(list, expected);
  BYTE major = 0, minor = 0;
  DWORD subMinor = 0;
  EXPECT_EQ(fresh.GetHardwareRevision(&major, &minor, &subMinor), TzE_COMM_NOTSTARTED);
  TzDeviceIdentity identity{};
  EXPECT_EQ(fresh.GetDeviceIdentity(&identity), TzE_COMM_NOTSTARTED);
}

// Builds a target for instance 1 of the class. Attribute 0 leaves the attribute unset, which the
// routing tests use for requests to a whole class. The caller owns the object and has to delete
// it. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
TzASAInternalObjectID* MakeTarget(WORD classId, WORD attribute) {
  TzASAInternalObjectID* id = nullptr;
  EXPECT_EQ(CreateObjectID(&id), S_OK);
  EXPECT_EQ(id->SetClass(classId), S_OK);
  EXPECT_EQ(id->SetInstance(1), S_OK);
  if (attribute != 0) { EXPECT_EQ(id->SetAttribute(attribute), S_OK); }
  return id;
}

TEST_F(PacketServerTest, RoutesThroughBlockCommandsOnlyWhatTheListNamesOnASignedConnection) {
  struct Case {
    const char* name;
    WORD classId;
    WORD attribute;
    BYTE service;
    std::vector<WORD> list;  // count first; empty: none
    bool routed;
  };
  // With a list, the decision rests on the attributes it names, not on the target's own. {2, 7,
  // 32} holds two attributes, and 32 matches the table's entry for class 104, attribute 32,
  // service 2, although the target says 5; {1, 7} finds no entry. Without a list, attribute 2 of
  // class 176 is not routed even though the table has that entry for service 2. Class 112 shows
  // that a target without an attribute is not routed whatever its list names.
  const Case cases[] = {
      {"whole class entry", 177, 0, 1, {}, true},
      {"whole class entry, other service", 177, 0, 5, {}, false},
      {"attribute entry", 176, 2, 2, {}, false},
      {"attribute in the list", 104, 5, 2, {2, 7, 32}, true},
      {"attribute not in the list", 104, 5, 2, {1, 7}, false},
      {"no attribute with a list", 112, 0, 2, {1, 1}, false},
      {"class not listed", 1, 0, 1, {}, false},
      {"class 0 matches", 0, 0, 9, {}, true},
  };
  // Routing needs both the established signing and an open channel. The table runs with both in
  // place, so a false there comes from the target, service or list.
  Establish();
  channel_.SetOpen(true);
  for (const Case& c : cases) {
    TzASAInternalObjectID* id = MakeTarget(c.classId, c.attribute);
    // An empty vector stands for "no list" and is turned into a null pointer explicitly, because
    // data() of an empty vector need not be null.
    EXPECT_EQ(server_.RoutesThroughBlockCommands(id, c.service, c.list.empty() ? nullptr : c.list.data()), c.routed)
        << c.name;
    delete id;
  }
  EXPECT_TRUE(server_.RoutesThroughBlockCommands(nullptr, 1, nullptr)) << "no identifier";
  // Class 177 with service 1 was routed in the table above, so each false below comes from the one
  // condition taken away. The channel is opened again before the key is cleared; otherwise the
  // last check would pass on the closed channel alone.
  TzASAInternalObjectID* listed = MakeTarget(177, 0);
  channel_.SetOpen(false);
  EXPECT_FALSE(server_.RoutesThroughBlockCommands(listed, 1, nullptr)) << "no open connection";
  channel_.SetOpen(true);
  context_.ClearKey();
  EXPECT_FALSE(server_.RoutesThroughBlockCommands(listed, 1, nullptr)) << "signing not established";
  delete listed;
}

TEST_F(PacketServerTest, MaxElementsAndTransferLimitsFollowTheTypeAndTheSigningMode) {
  struct Case {
    WORD classId;
    WORD type;
    DWORD bytesPerElement;
    HRESULT result;
    DWORD count;
  };
  // The counts come from 65504 bytes divided by the element size. For class 108, 0xC3 gives 65504
  // / 2 = 32752, 0xC4 gives 65504 / 4 = 16376 and 0xC5 gives 65504 / 8 = 8188. With type 0 the
  // explicit element size decides, so 8 bytes also give 8188. Class 114 gets half of what class
  // 108 gets for 0xC3.
  const Case cases[] = {
      {108, 0xC3, 0, S_OK, 32752}, {108, 0, 8, S_OK, 8188},     {108, 0xC1, 0, S_OK, 65504},
      {108, 0xC5, 0, S_OK, 8188},  {108, 0x8001, 0, S_OK, 65504}, {108, 0xC4, 0, S_OK, 16376},
      {114, 0xC3, 0, S_OK, 16376}, {172, 0, 0, S_OK, 65504},     {5, 0, 0, S_OK, 16376},
      {0, 0xC3, 0, E_INVALIDARG, 0}, {106, 0, 0, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    DWORD count = 0;
    EXPECT_EQ(server_.GetMaxElements(&count, c.classId, c.type, c.bytesPerElement), c.result) << c.classId;
    // The count is compared on success alone; what a refused call leaves in it is not part of the
    // contract tested here.
    if (c.result == S_OK) { EXPECT_EQ(count, c.count) << c.classId << " type " << c.type; }
  }
  TzASAInternalObjectID* changeLog = MakeTarget(172, 0);
  DWORD limit = 0;
  // Without a type the limit starts from 65520, not from the 65504 behind the element counts:
  // 8-byte elements give 65520 / 8 = 8190. With type 0xC3 the result is 65504 / 2 = 32752 again,
  // the same number as in the table above, and not 32760.
  EXPECT_EQ(server_.GetTransferLimit(&limit, changeLog, 0, 0), S_OK);
  EXPECT_EQ(limit, 65520u);
  EXPECT_EQ(server_.GetTransferLimit(&limit, changeLog, 0, 8), S_OK);
  EXPECT_EQ(limit, 8190u);
  EXPECT_EQ(server_.GetTransferLimit(&limit, changeLog, 0xC3, 0), S_OK);
  EXPECT_EQ(limit, 32752u);
  delete changeLog;
  // GetMaxElements refuses class 106 without a type, while GetTransferLimit tries to find the type
  // out. That is why the failure here is that of a layer not started and not E_INVALIDARG.
  TzASAInternalObjectID* dataTable = MakeTarget(106, 0);
  EXPECT_EQ(server_.GetTransferLimit(&limit, dataTable, 0, 0), TzE_COMM_NOTSTARTED) << "the type is read from the device";
  TzMessageRouterServices routerOnly;
  EXPECT_EQ(routerOnly.GetTransferLimit(&limit, dataTable, 0, 0), E_NOTIMPL) << "only a packet server reads it";
  delete dataTable;
  EXPECT_EQ(server_.GetBlockCommandLimit(), 8188u);
}

TEST(PacketServerCounters, SignedShareIsAPercentWithOneDecimalAndZeroWithoutConnectedMessages) {
  // The first number is the total and the second the signed part: 1 of 3 is 33.33 percent and
  // prints as "33.3%". A total of 0 has to be caught before the division, and it gives "0.0%" even
  // when the signed count is 5.
  const std::pair<std::pair<DWORD, DWORD>, std::string> cases[] = {
      {{0, 0}, "0.0%"}, {{4, 1}, "25.0%"}, {{3, 1}, "33.3%"}, {{1, 1}, "100.0%"}, {{0, 5}, "0.0%"}};
  for (const auto& [counts, text] : cases)
    EXPECT_EQ(TzMessageRouterServices::FormatSignedShare(counts.first, counts.second), text)
        << counts.first << "/" << counts.second;
}

TEST_F(PacketServerTest, RequestBuffersTakeTheRoomOfTheConnectionAndNothingStaysHalfMadeWithoutMemory) {
  server_.UseChannel(nullptr);  // the room of the configuration alone
  const DWORD connection = server_.GetEffectiveConnectionSize();
  ASSERT_EQ(server_.PrepareRequestBuffers(handle_, false, false), S_OK);
  // A reference to the handle's own record, so the checks after the second call see the updated
  // fields without fetching it again.
  const TzMsgRecord& r = *handle_->Record();
  EXPECT_EQ(r.SendSize, std::min<DWORD>(connection, 500));
  EXPECT_EQ(r.ReplySize, connection + 10);
  EXPECT_EQ(r.tmpBuf, nullptr);
  BYTE* kept = r.SendBuf;
  // The first flag asks for the temporary buffer too, which is 4 bytes larger than the reply
  // buffer. Preparing the same handle twice must not move a send buffer that is already large
  // enough.
  ASSERT_EQ(server_.PrepareRequestBuffers(handle_, true, false), S_OK);
  EXPECT_EQ(r.SendBuf, kept) << "a buffer large enough stays";
  EXPECT_EQ(r.tmpBufSize, connection + 10 + 4);

  TzMsgHandle* other = nullptr;
  ASSERT_EQ(CreateMsgHandle(&other), S_OK);
  // The second allocation fails after the first has succeeded. The call then has to undo the first
  // one, so both pointers are null and both sizes 0; a size left behind would describe a buffer
  // that does not exist.
  FailNthRequestBufferAllocationForTest(2);
  EXPECT_EQ(server_.PrepareRequestBuffers(other, false, false), E_OUTOFMEMORY);
  FailNthRequestBufferAllocationForTest(0);
  EXPECT_EQ(other->Record()->SendBuf, nullptr);
  EXPECT_EQ(other->Record()->SendSize, 0u);
  EXPECT_EQ(other->Record()->ReplyBuf, nullptr);
  EXPECT_EQ(other->Record()->ReplySize, 0u);
  other->Release();
  EXPECT_EQ(server_.PrepareRequestBuffers(nullptr, false, false), TzE_NOMESSAGE);
}

TEST(PacketServerStatusMap, RequestLibraryStatusesBecomeLayerResults) {
  // The mode matters for some statuses: 531 becomes TzE_DATATOOLARGE in mode 1, TzE_CONVERSION in
  // mode 0 and E_FAIL in mode 255, whereas 0x230 gives TzE_BADREPLY in modes 1 and 255 alike.
  const struct {
    WORD status;
    int mode;
    HRESULT result;
  } cases[] = {
      {530, 1, E_FAIL}, {531, 1, TzE_DATATOOLARGE}, {531, 0, TzE_CONVERSION}, {531, 255, E_FAIL},
      {0x230, 1, TzE_BADREPLY}, {0x230, 255, TzE_BADREPLY}, {548, 1, TzE_DATASIZE}, {0, 1, S_OK},
  };
  for (const auto& c : cases) EXPECT_EQ(MapRequestStatus(c.status, c.mode), c.result) << c.status << "/" << c.mode;
}

TEST_F(PacketServerTest, ServerStatusesAndReplyStatusesMapToOneResult) {
  const struct {
    DWORD serverStatus;
    Bytes reply;
    HRESULT result;
  } cases[] = {
      {18, {}, TzE_COMM_TIMEOUT},          {63, {}, TzE_COMM_CANCELLED},      {138, {}, TzE_COMM_SERVER138},
      {1025, {}, TzE_COMM_BADPATH},        {1540, {}, TzE_COMM_SERVER1540},   {1541, {}, TzE_COMM_SERVER1541},
      {1816, {}, TzE_COMM_ADDRESSTOSELF},  {181, {}, TzE_COMM_SENDFAILED},    {7, {}, TzE_COMM_SERVERERROR},
      {0, {0x81, 0x00, 0x00, 0x00}, S_OK}, {0, {0x81, 0x00, 0x05, 0x00}, TzE_COMM_CIPERROR},
      {0, {0x81, 0x00, 0x0F, 0x01, 0x0F, 0x02}, TzE_INTEGRITY},
  };
  SetRequest({0x01, 0x02, 0x20, 0x01, 0x24, 0x01});
  for (const auto& c : cases) {
    // Rows without a reply get a successful one, so their result can come from the server status
    // alone. The rows with server status 0 do the reverse and let the reply's status decide; the
    // last of them carries status 0x0F with one additional word, 0x020F in little-endian order.
    const Bytes reply = c.reply.empty() ? Bytes{0x81, 0x00, 0x00, 0x00} : c.reply;
    handle_->StoreReply(reply.data(), reply.size(), false);
    handle_->Record()->VoskStatus = c.serverStatus;
    EXPECT_EQ(server_.MapReplyStatus(handle_), c.result) << c.serverStatus;
  }
  // Read once after the loop, whose last row is the one that maps to TzE_INTEGRITY. A row added
  // after it would also test whether the flag survives a later reply.
  EXPECT_TRUE(server_.IsIntegrityRefused());
}

TEST(PacketServerReset, ThePacketServerOfTheSpliceClearsTheSessionFlagFirst) {
  TzASAAcPacketServer server;
  // The exchange stores the new value and returns the old one. The flag is set to 1, so the 0
  // returned after the reset was put there by ResetFragmentation.
  ExchangeSessionFlag(1);
  server.ResetFragmentation();
  EXPECT_EQ(ExchangeSessionFlag(0), 0);
}

TEST(PacketServerFactory, AnswersNotInitializedAndCreatesNothingBeforeTheLayerStarts) {
  // A non-null starting value proves that the factory itself clears the output pointer on failure.
  // The value is never dereferenced.
  TzASAAcPacketServer* server = reinterpret_cast<TzASAAcPacketServer*>(0x1);
  TzPacketServerOwner owner{};
  // The cast is needed because 0x80042533 does not fit a signed 32-bit HRESULT as a literal.
  EXPECT_EQ(CreateAcPacketServer(&server, &owner), static_cast<HRESULT>(0x80042533));
  EXPECT_EQ(server, nullptr);
  EXPECT_EQ(owner.hasPacketServer, 0u);
}

}  // namespace
}  // namespace packet_server_test
