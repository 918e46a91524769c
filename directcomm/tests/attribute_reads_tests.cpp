// The attribute read services of a packet server against the default network's drive through the
// communication server stand-in, its Message Router scripted to refuse or limit answers: the fallbacks from
// Get Attributes All to a list, the split of a list too long for one request, single requests for a refused
// list, continued partial replies; the joins of list replies; the path check, the hardware revision read and the
// data table type behind a transfer limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AttributeReadFixture.h"
#include "devicesim/Network.h"
#include "messaging/AttributeReplies.h"
#include "messaging/MsgRecord.h"
#include "messaging/ObjectId.h"
#include "messaging/ResultCodes.h"
#include "transport/Channel.h"

namespace packet_exchange_test {
namespace {

// The number fits in one byte, so class and instance make a path of 4 bytes, which the size
// calculation in the list split test relies on.
constexpr uint16_t kReadsWideClass = 0x70;

// The attribute numbers of a list reply in order, and whether the reply could be walked to its end.
struct WalkedList {
  // The 0xFF stays when the reply has no readable header or count, so that a failed walk is not
  // mistaken for status 0.
  BYTE status = 0xFF;
  WORD count = 0;
  std::vector<WORD> numbers;
  bool whole = false;
};

// Walks a list reply whose entries are number, 16-bit status and, with status 0, a value of `valueSize` bytes.
WalkedList WalkListReply(const Bytes& reply, size_t valueSize) {
  WalkedList walked;
  size_t at = 0;
  // The header size is asked for and not assumed, because extended status words make the header
  // longer than 4 bytes.
  if (!AttributeReplyHeaderSize(reply.data(), reply.size(), &at) ||
      !AttributeListReplyCount(reply.data(), reply.size(), &walked.count))
    return walked;
  walked.status = reply[2];
  // Steps over the 16-bit count, so that the walk starts at the first entry.
  at += 2;
  for (WORD i = 0; i < walked.count; ++i) {
    // Number and status need 4 bytes; a reply that ends earlier returns what was read so far, with
    // `whole` still false.
    if (at + 4 > reply.size()) return walked;
    walked.numbers.push_back(static_cast<WORD>(reply[at] | reply[at + 1] << 8));
    const bool failed = reply[at + 2] != 0;
    // A failed entry has no value. With 2-byte values a good entry moves on by 6 bytes and a
    // failed one by 4.
    at += 4 + (failed ? 0 : valueSize);
  }
  // The end must be met exactly: bytes left over and a last value running past the end both count
  // as not whole.
  walked.whole = at == reply.size();
  return walked;
}


TEST_P(AttributeReadTest, AGetAttributesAllTheDeviceRefusesOrCannotFitEndsAsAListOfTheClassAttributes) {
  struct Case {
    const char* name;
    bool refused;
  } cases[] = {{"refused with 0x08", true}, {"too large, 0x11", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the status of service 0x01 back to 0 first, so that the refusal of the first case does
    // not reach into the second, which is meant to fail by size alone.
    Network().ScriptServiceStatus(kReadsDrivePath, devicesim::CipServiceKey{1, 1, 0x01}, 0);
    if (c.refused)
      Script(1, 0x01, 0x08);
    else
      Limit(1, 0x01, 10);
    Start();
    Aim(1, 1);
    EXPECT_EQ(server_->GetAttributesAll(handle_, objectId_, false), S_OK);
    const Bytes reply = Reply();
    ASSERT_GE(reply.size(), 6u);
    // 0x83 is service 0x03 with the reply bit 0x80: the caller gets the list's reply although it
    // asked for Get Attributes All, and has to read it as a list.
    EXPECT_EQ(reply[0], 0x83);
    EXPECT_EQ(reply[2], 0x00);
    WORD count = 0;
    ASSERT_TRUE(AttributeListReplyCount(reply.data(), reply.size(), &count));
    EXPECT_EQ(count, 7) << "every attribute of the Identity object";
    EXPECT_EQ(LoggedServices(), (std::vector<BYTE>{0x01, 0x03}));
    // The record's type is how a later reader can tell that the reply is a list, with a number and
    // status per attribute.
    EXPECT_EQ(handle_->Record()->attribReplyType, 1u);
    // Ends the session so that the next case can set its script and start anew.
    server_->StopCommunicating();
  }
}

TEST_P(AttributeReadTest, AListWhoseRequestDoesNotFitGoesInTheLongestPartsThatFitAndComesBackAsOne) {
  constexpr WORD kListed = 90;
  // Attributes without value: every reply of a part fits where its request did.
  for (uint16_t attribute = 1; attribute <= kListed; ++attribute)
    ASSERT_EQ(Network().ScriptCipAttribute(kReadsDrivePath, devicesim::CipChannel::First,
                                           devicesim::CipAddress{kReadsWideClass, 1, attribute}, {}),
              devicesim::Status::Ok);
  AsConfigBlock block = config_;
  block.connectionSizeOverride = 114;
  // The smaller connection size has to be in the server's configuration before Start, since the
  // connection is made from it.
  ASSERT_EQ(server_->TakeConfigCopy(&block), S_OK);
  Start();
  const DWORD room = server_->GetChannel()->GetMaxDataSize(kCommTypeEnet, false);
  Aim(kReadsWideClass, 1);
  // The first word of a list is the number of attributes, and the attribute numbers follow it.
  std::vector<WORD> list{kListed};
  for (WORD attribute = 1; attribute <= kListed; ++attribute) list.push_back(attribute);
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, list.data(), false), S_OK);
  std::vector<WORD> sentCounts;
  for (uint32_t i = 0; i < RequestCount(); ++i) {
    const Bytes data = LoggedPart(i, kCsPartData);
    // A list request's data begins with its 16-bit count, low byte first, so these two bytes tell
    // how many attributes each part carried.
    if (data.size() >= 2) sentCounts.push_back(static_cast<WORD>(data[0] | data[1] << 8));
  }
  // Parts of the longest length that fits (a request is the service, the path size, 4 bytes of path, the
  // count and 2 bytes per attribute), the last one shorter, all of the list in order.
  ASSERT_GE(sentCounts.size(), 3u);
  const WORD chunk = sentCounts[0];
  // The 8 is 1 for the service, 1 for the path size, 4 for the path and 2 for the count. A signed
  // connection leaves 30 bytes less room. With parts of 20, for example, 8 + 2 x 21 = 50 would
  // have to exceed the room.
  EXPECT_GT(8u + 2u * (chunk + 1u), room - (handle_->IsSigned() ? 30u : 0u)) << "one more would not fit";
  for (size_t i = 0; i + 1 < sentCounts.size(); ++i) EXPECT_EQ(sentCounts[i], chunk) << i;
  // Holds only while the part length does not divide 90. Parts of 40 would give 40, 40 and 10: the
  // last is 90 % 40 = 10 and the number of parts 90 / 40 + 1 = 3.
  EXPECT_EQ(sentCounts.back(), kListed % chunk);
  EXPECT_EQ(static_cast<size_t>(kListed / chunk + 1), sentCounts.size());
  const WalkedList walked = WalkListReply(Reply(), 0);
  EXPECT_EQ(walked.status, 0);
  EXPECT_EQ(walked.count, kListed);
  EXPECT_TRUE(walked.whole);
  // The numbers start at the list's second word, as the first one is the count; comparing them
  // shows that the joined reply keeps the order of the request.
  EXPECT_EQ(walked.numbers, std::vector<WORD>(list.begin() + 1, list.end()));
  // Room for the ping (6 bytes and a trailer of 24) but not for a list of one attribute (10 and an envelope of 30).
  server_->StopCommunicating();
  // Takes away all but 32 bytes of the room, provided that it follows the override byte for byte.
  // The ping's 6 + 24 = 30 still fits, so Start works, but the 10 + 30 = 40 of the shortest list
  // does not.
  block.connectionSizeOverride = static_cast<WORD>(114 - (room - 32));
  ASSERT_EQ(server_->TakeConfigCopy(&block), S_OK);
  Start();
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, list.data(), false), TzE_DATASIZE);
  EXPECT_EQ(RequestCount(), 0u);
}

TEST_P(AttributeReadTest, ARefusedListIsReadAttributeByAttributeAndAFailingOneKeepsItsEntry) {
  Script(1, 0x03, 0x08);
  Start();
  Aim(1, 1);
  // The leading 3 is the count; the attributes are 1, 0x0105 and 3. The middle one does not exist
  // and has a number above 255, so a number cut to 8 bits would show up in the reply.
  WORD list[] = {3, 1, 0x0105, 3};
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, list, false), TzE_COMM_CIPERROR);
  // One refused list request is followed by one single request per attribute, and the failure of
  // the second does not stop the third.
  EXPECT_EQ(LoggedServices(), (std::vector<BYTE>{0x03, 0x0E, 0x0E, 0x0E}));
  const Bytes reply = Reply();
  // Vendor 1, attribute 0x0105 refused (0x14, its number 16-bit), product code.
  const Bytes expected = {0x83, 0x00, 0x0A, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                          0x05, 0x01, 0x14, 0x00, 0x03, 0x00, 0x00, 0x00};
  // The reply is longer than the expected bytes, because the product code's value follows them and
  // is left out of the comparison.
  ASSERT_GE(reply.size(), expected.size());
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  // A device that serves neither: the refusal stands.
  Script(1, 0x0E, 0x08);
  // When the single requests are refused as well, no list is put together and the caller sees the
  // 0x08 itself.
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, list, false), TzE_COMM_CIPERROR);
  EXPECT_EQ(Reply()[2], 0x08);
}

TEST_P(AttributeReadTest, APartialListIsContinuedUntilWholeAndEndsWhenARepeatAddsNothing) {
  Aim(1, 1);
  // Attributes 1 to 4 of the Identity object each have 2 bytes of value, which is why the walk
  // below uses a value size of 2 for all of them.
  WORD list[] = {4, 1, 2, 3, 4};
  struct Case {
    const char* name;
    size_t limit;
    HRESULT result;
    BYTE status;
    // A limit of 14 holds the 2-byte count and two entries of 6 bytes (number, status, value), so
    // four attributes need a continuation. A limit of 3 holds the count but no entry, so a repeat
    // gains nothing and status 0x11 is passed on with a count of 0.
    WORD count;
  } cases[] = {
      {"two attributes a reply", 14, S_OK, 0x00, 4},
      {"not even one", 3, TzE_COMM_CIPERROR, 0x11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Limit(1, 0x03, c.limit);
    Start();
    EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, list, false), c.result);
    const WalkedList walked = WalkListReply(Reply(), 2);
    EXPECT_EQ(walked.status, c.status);
    EXPECT_EQ(walked.count, c.count);
    EXPECT_TRUE(walked.whole);
    // Each repeat has to add at least one attribute, which bounds the requests for a list of four
    // and keeps a device that returns nothing from being asked forever.
    EXPECT_LE(RequestCount(), 5u) << "never more repeats than attributes";
    server_->StopCommunicating();
  }
  // Continuing means asking for the remaining attributes only; the caller's array must not be
  // shortened or shifted for that.
  EXPECT_EQ(list[1], 1) << "the caller's list is left as it was";
}

TEST_P(AttributeReadTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  Aim(1, 1);
  WORD list[] = {1, 1};
  // The arguments here are valid, so the error comes from the missing session alone.
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, list, false), TzE_COMM_NOTSTARTED);
  EXPECT_EQ(server_->GetAttributesAll(handle_, objectId_, false), TzE_COMM_NOTSTARTED);
  EXPECT_EQ(server_->GetAttributeSingle(handle_, objectId_, 1, false), TzE_COMM_NOTSTARTED);
  Start();
  WORD empty[] = {0};
  std::vector<WORD> tooLong(2049, 1);
  // The count of 2048 is backed by as many entries, so the list is refused for its length and not
  // for being cut short.
  tooLong[0] = 2048;
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, nullptr, false), E_INVALIDARG);
  EXPECT_EQ(server_->GetAttributeList(nullptr, objectId_, list, false), E_INVALIDARG);
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, empty, false), TzE_BADVALUE);
  EXPECT_EQ(server_->GetAttributeList(handle_, objectId_, tooLong.data(), false), TzE_BADVALUE);
  EXPECT_EQ(server_->GetAttributesAll(handle_, nullptr, false), E_INVALIDARG);
  EXPECT_EQ(server_->GetAttributeSingle(handle_, nullptr, 1, false), E_INVALIDARG);
  // The count of 0 shows that all the refusals above came before any request was sent.
  EXPECT_EQ(RequestCount(), 0u);
  // A valid call on the same session still works after the refusals; its reply service is 0x0E
  // with the reply bit, 0x8E.
  EXPECT_EQ(server_->GetAttributeSingle(handle_, objectId_, 7, false), S_OK);
  EXPECT_EQ(Reply()[0], 0x8E);
}

TEST_P(AttributeReadTest, ThePathCheckStoresTheIdentityAndATimeOutIsABadPath) {
  TzDeviceIdentity identity{};
  ASSERT_EQ(server_->StartCommunicating(false, &identity), S_OK);
  EXPECT_EQ(identity.vendorId, 1);
  // The name is built from its length field, so the test does not depend on a terminating zero.
  EXPECT_EQ(std::string(identity.productName, identity.productNameLength), "Drive 20");
  EXPECT_EQ(LoggedRequest(0).service, 0x01u);
  server_->StopCommunicating();
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t value;
    Bytes raw;
    HRESULT result;
    WORD general;
    WORD extended;
  } cases[] = {
      {"no answer in time", kCsFaultCompletionStatus, 18, {}, TzE_COMM_BADPATH, 0x01, 0x0204},
      {"the link address is our own", kCsFaultRawReply, 0, {0x81, 0x00, 0x01, 0x01, 0x18, 0x03},
       TzE_COMM_ADDRESSTOSELF, 0x01, 0x0318},
      {"another connection failure", kCsFaultRawReply, 0, {0x81, 0x00, 0x01, 0x01, 0x11, 0x03}, TzE_COMM_BADPATH,
       0x01, 0x0311},
  };
  for (const Case& c : cases) {
    // The fault is set for request 0, the path check's own, so Start itself has to fail.
    Fault(0, c.kind, c.value, c.raw);
    EXPECT_EQ(server_->StartCommunicating(false, nullptr), c.result) << c.name;
    EXPECT_FALSE(server_->IsCommunicating()) << c.name;
    // The statuses can still be read after the failed start, which is how a caller learns more
    // than the result code tells.
    EXPECT_EQ(server_->PathGeneralStatus(), c.general) << c.name;
    EXPECT_EQ(server_->PathExtendedStatus(), c.extended) << c.name;
  }
  // An identity of vendor 0 is no identity: nothing is stored.
  Bytes zero = {0x81, 0x00, 0x00, 0x00};
  // 4 bytes of header and 15 of zero identity: vendor, type and product code 6, revision 2, status
  // 2, serial number 4 and a name length of 1.
  zero.resize(4 + 15, 0);
  Fault(0, kCsFaultRawReply, 0, zero);
  ASSERT_EQ(server_->StartCommunicating(false, &identity), S_OK);
  // The structure still held vendor 1 from the first start, so the zeros show that the call clears
  // it. The start succeeds all the same, since the device did answer.
  EXPECT_EQ(identity.vendorId, 0);
  EXPECT_EQ(identity.productNameLength, 0);
}

TEST_P(AttributeReadTest, TheHardwareRevisionIsReadOnceFromAttributes101And102) {
  // An ASSERT in a lambda leaves only the lambda, so a failed put is reported but the test goes
  // on.
  auto put = [&](uint16_t attribute, Bytes value) {
    ASSERT_EQ(Network().ScriptCipAttribute(kReadsDrivePath, devicesim::CipChannel::First,
                                           devicesim::CipAddress{1, 1, attribute}, std::move(value)),
              devicesim::Status::Ok);
  };
  BYTE major = 0, minor = 0;
  DWORD subMinor = 0;
  EXPECT_EQ(server_->GetHardwareRevision(&major, &minor, &subMinor), TzE_COMM_NOTSTARTED);
  Start();
  EXPECT_EQ(server_->GetHardwareRevision(&major, &minor, &subMinor), TzE_BADREPLY) << "the drive has neither";
  EXPECT_EQ(major, 1);
  EXPECT_EQ(subMinor, 1u);
  // The revision is kept as long as the session lasts, so the new attribute values are only seen
  // after a stop and a fresh start.
  server_->StopCommunicating();
  put(101, {0x10, 0x02});
  // Attribute 102 is a 32-bit number, low byte first, so these bytes are 0x32; attribute 101 is
  // major then minor, one byte each.
  put(102, {0x32, 0x00, 0x00, 0x00});
  Start();
  EXPECT_EQ(server_->GetHardwareRevision(&major, &minor, &subMinor), S_OK);
  EXPECT_EQ(major, 0x10);
  EXPECT_EQ(minor, 0x02);
  EXPECT_EQ(subMinor, 0x32u);
  EXPECT_EQ(server_->GetHardwareRevision(&major, &minor, &subMinor), S_OK);
  // One request for two calls also means that attributes 101 and 102 were fetched together.
  EXPECT_EQ(RequestCount(), 1u) << "read once while communicating";
}

TEST_P(AttributeReadTest, TheTransferLimitOfADataTableFollowsTheTypeReadFromIt) {
  // Gives instance 1 of class 106 a type in attribute 1, low byte first: 0x00C3, the CIP code of a
  // 16-bit integer.
  ASSERT_EQ(Network().ScriptCipAttribute(kReadsDrivePath, devicesim::CipChannel::First,
                                         devicesim::CipAddress{106, 1, 1}, {0xC3, 0x00}),
            devicesim::Status::Ok);
  Start();
  Aim(106, 1);
  DWORD limit = 0;
  EXPECT_EQ(server_->GetTransferLimit(&limit, objectId_, 0, 0), S_OK);
  // The limit is in bytes: 32752 is 16376 elements of 2 bytes.
  EXPECT_EQ(limit, 32752u) << "16-bit integers: twice the elements of a signing packet server";
  Aim(106, 2);
  // Instance 2 has no type to read, and the failed read comes back as the result instead of a
  // guessed limit.
  EXPECT_EQ(server_->GetTransferLimit(&limit, objectId_, 0, 0), TzE_COMM_CIPERROR) << "no such data table";
}

TEST_P(AttributeReadTest, WithoutThreadOptimizationTheFallbacksEndAlike) {
  // The server goes first, before the library and the layer it works on are shut down; the set-up
  // below then follows the reverse order and ends with a new server.
  server_.reset();
  DtlUninit(0);
  StopLayer();
  ASSERT_EQ(SelectLibraryByEdition(GetParam(), false), 0u);
  ASSERT_EQ(DtlInitKmoEx(1, kDtlAccessValue, 0x20002), 0u);
  StartLayer(0, false);
  AimAtTheDrive();
  TzASAAcPacketServer* server = nullptr;
  ASSERT_EQ(CreateAcPacketServer(&server, &owner_), S_OK);
  server_.reset(server);
  ASSERT_EQ(server_->TakeConfigCopy(&config_), S_OK);
  // Get Attributes All refused, then the list: every attribute by a single request.
  Script(1, 0x01, 0x08);
  Script(1, 0x03, 0x08);
  Start();
  Aim(1, 1);
  EXPECT_EQ(server_->GetAttributesAll(handle_, objectId_, false), S_OK);
  // Both fallbacks happen in one call: 0x01 refused, 0x03 refused, then seven 0x0E, one for each
  // Identity attribute.
  EXPECT_EQ(LoggedServices(), (std::vector<BYTE>{0x01, 0x03, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E}));
  const Bytes reply = Reply();
  WORD count = 0;
  ASSERT_TRUE(AttributeListReplyCount(reply.data(), reply.size(), &count));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(reply[2], 0x00);
  // Each of the nine requests may take a use of the handle; one not given back on a fallback path
  // would leave the count above 0.
  EXPECT_EQ(handle_->UseCount(), 0u) << "every use given back";
}

INSTANTIATE_TEST_SUITE_P(Editions, AttributeReadTest, ::testing::Values(kEditionClassic));

// ---- The joins of list replies ----

TEST(AttributeListJoin, CountsAndNumbersAre16BitAndAPartWithoutCountKeepsTheRecord) {
  // A record that claims 255 attributes and has no entries, which is enough here because joining
  // adds the counts and appends the part's entries without walking the record's own. The sum 256
  // is stored as 0x00, 0x01 and would be lost in an 8-bit count.
  Bytes record = {0x83, 0x00, 0x00, 0x00, 0xFF, 0x00};
  const Bytes part = {0x83, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x05, 0x01, 0x14, 0x00};
  Bytes joined;
  ASSERT_TRUE(JoinAttributeListReplies(record, part, &joined));
  EXPECT_EQ(joined, (Bytes{0x83, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x05, 0x01, 0x14, 0x00}))
      << "255 + 1 is 256, the failed part's header";
  // This part ends after its header, so it has no count and nothing to add; the join succeeds and
  // returns the record unchanged, header included.
  ASSERT_TRUE(JoinAttributeListReplies(record, {0x83, 0x00, 0x00, 0x00}, &joined));
  EXPECT_EQ(joined, record);
  EXPECT_FALSE(JoinAttributeListReplies({0x83, 0x00}, part, &joined)) << "a record shorter than a header";
  // 0xFFFF + 1 would wrap to 0 in the 16-bit count field, so the join is refused.
  EXPECT_FALSE(JoinAttributeListReplies({0x83, 0x00, 0x00, 0x00, 0xFF, 0xFF}, part, &joined)) << "past 16 bits";
  // The fourth byte announces 5 words of extended status, but the reply ends there, so no count
  // can be located.
  EXPECT_FALSE(JoinAttributeListReplies({0x83, 0x00, 0x00, 0x05}, part, &joined)) << "extended status missing";

  Bytes singles;
  const Bytes good = {0x8E, 0x00, 0x00, 0x00, 0x2A};
  const Bytes failed = {0x8E, 0x00, 0x14, 0x00};
  // An empty buffer is given the list header and count first; each further call raises the count
  // and appends an entry.
  ASSERT_TRUE(AppendSingleAttributeReply(&singles, 0x0105, good.data(), good.size()));
  ASSERT_TRUE(AppendSingleAttributeReply(&singles, 2, failed.data(), failed.size()));
  // The good reply adds its number, status 0 and the value 0x2A; the failed one adds only number
  // and status 0x14, and turns the common status into 0x0A.
  EXPECT_EQ(singles, (Bytes{0x83, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x05, 0x01, 0x00, 0x00, 0x2A, 0x02, 0x00, 0x14, 0x00}));
  // Three bytes are less than the 4 of a reply header, so no status can be taken from them.
  EXPECT_FALSE(AppendSingleAttributeReply(&singles, 3, failed.data(), 3));

  EXPECT_EQ(MergeAttributeListReplies(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace packet_exchange_test
