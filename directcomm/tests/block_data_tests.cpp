// The Block Command dispatcher and the object data reads and writes it runs, against the communication
// server stand-in: the retry rules, the transfer limits and how large transfers are cut into chunks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BlockCommandFixture.h"
#include "cip/PacketLog.h"
#include "cip/RequestParams.h"
#include "messaging/ObjectId.h"
#include "messaging/ReadWriteData.h"

namespace packet_exchange_test {
namespace {

// Bytes are joined low byte first, so 00 10 00 00 reads as 0x1000. The top byte is widened to
// DWORD before the shift, because a byte of 0x80 or more shifted by 24 would not fit a signed int.
// Nothing checks the range: the caller needs four bytes from the given position.
DWORD U32At(const Bytes& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (DWORD{bytes[at + 3]} << 24);
}
// Low byte first as in U32At, so 58 1B reads as 7000; two bytes have to be there.
WORD U16At(const Bytes& bytes, size_t at) { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); }
// Where a request's data start: after the service, the path size and the path.
size_t DataAt(const Bytes& request) { return 2 + 2 * size_t{request[1]}; }

// Adds a shorthand for dispatching on the fixture's server and handle. The tests then look at the
// result code, at the Block Command requests that were put together, and at the raw request count
// measured from first_.
class BlockDataTest : public BlockCommandTest {
 protected:
  // With args left out the dispatcher gets a null pointer, which the attribute kinds accept and
  // the object read refuses.
  HRESULT Dispatch(DWORD kind, TzASAInternalObjectID* id, TzBlockCommandArgs* args = nullptr) {
    return server_->DispatchBlockCommand(kind, handle_, id, args);
  }
};

// An unknown kind has to fail before anything goes out, so the raw request count must still equal
// the one taken at the start.
TEST_P(BlockDataTest, TheDispatcherRefusesUnknownKinds) {
  const OwnedObjectId identity = MakeObjectId(1, 1);
  // 0 lies below the known kinds, and 8 and 9 show that the refused values are not just the very
  // large ones.
  for (const DWORD kind : {0u, 8u, 9u, 20u, 1000u}) EXPECT_EQ(Dispatch(kind, identity.get()), E_INVALIDARG) << kind;
  EXPECT_EQ(RequestCount(), first_);
}

// Three outcomes are told apart: S_OK, an error code, and 1, which tells the caller to fall back
// to ordinary sending. As an HRESULT 1 is a success code, so a check with SUCCEEDED would not
// notice the fallback; the tests compare the exact value.
TEST_P(BlockDataTest, TheDispatcherFallsBackOrRetriesByTheDevicesAnswer) {
  const OwnedObjectId identity = MakeObjectId(1, 1);
  // A device without Block Commands: the caller sends the ordinary way.
  FaultRawReply({0xB2, 0x00, 0x08, 0x00});
  EXPECT_EQ(Dispatch(kBlockGetAttributesAll, identity.get()), 1);

  // Get Attributes All not taken in a Block Command: asked again as a list of the class's attributes.
  const uint32_t before = BlockRequestCount();
  // A reply carries the request's service with 0x80 added, then a reserved byte, the status and
  // the extended status size. 0x81 therefore answers service 0x01, and status 0x08 says the
  // service is not supported.
  ScriptReply({0x81, 0x00, 0x08, 0x00});
  const HRESULT listed = Dispatch(kBlockGetAttributesAll, identity.get());
  EXPECT_TRUE(listed == S_OK || listed == TzE_COMM_CIPERROR) << std::hex << listed;
  ASSERT_EQ(BlockRequestCount(), before + 2);
  EXPECT_EQ(BlockRequest(before)[0], 0x01);
  const Bytes list = BlockRequest(before + 1);
  EXPECT_EQ(list[0], 0x03);
  // An attribute list request starts its data with a 16-bit count, so a value above 0 shows the
  // list was filled in.
  EXPECT_GT(U16At(list, DataAt(list)), 0) << "the class's attributes are asked for";

  // The replies are given in the order they are used up, one per expected Block Command, so their
  // number is also the number of requests the case must cause.
  struct Case {
    const char* what;
    DWORD kind;
    std::vector<Bytes> replies;
    HRESULT result;
  };
  // The same status can lead to different results by kind. Status 0x06, more data, turns a read
  // into a fallback with 1 but is a plain CIP error for a single attribute. Status 0x11, reply too
  // large, makes the single attribute be asked again as a list, and when that is refused with 0x08
  // the result is 1.
  const Case cases[] = {
      {"the list refused too", kBlockGetAttributesAll, {{0x81, 0x00, 0x08, 0x00}, {0x83, 0x00, 0x08, 0x00}}, 1},
      {"a single attribute too large, its list refused", kBlockGetAttributeSingle,
       {{0x8E, 0x00, 0x11, 0x00}, {0x83, 0x00, 0x08, 0x00}}, 1},
      {"more data from a read", kBlockService4B, {{0xCB, 0x00, 0x06, 0x00}}, 1},
      {"any other status", kBlockService4B, {{0xCB, 0x00, 0x05, 0x00}}, TzE_COMM_CIPERROR},
      {"an attribute kind with 0x06", kBlockGetAttributeSingle, {{0x8E, 0x00, 0x06, 0x00}}, TzE_COMM_CIPERROR},
  };
  TzBlockCommandArgs args;
  args.attribute = 1;
  for (const Case& c : cases) {
    for (const Bytes& reply : c.replies) ScriptReply(reply);
    const uint32_t start = BlockRequestCount();
    EXPECT_EQ(Dispatch(c.kind, identity.get(), &args), c.result) << c.what;
    // A missing retry would leave a scripted reply unused and an extra one would go past the
    // script, so the count is checked along with the result.
    EXPECT_EQ(BlockRequestCount() - start, c.replies.size()) << c.what;
  }
}

// Class 114 is user memory, and here its descriptor has a length but no memory address. That is no
// error: both large kinds return 1 and send nothing. A missing descriptor is an error, because
// there is nothing to read the transfer from.
TEST_P(BlockDataTest, UserMemoryWithoutAnAddressGoesTheOrdinaryWay) {
  const OwnedObjectId memory = MakeObjectId(114, 1);
  TzASAReadWriteData data;
  ASSERT_EQ(data.SetLength(20000), S_OK);
  EXPECT_EQ(Dispatch(kBlockObjectReadLarge, memory.get(), nullptr), E_INVALIDARG) << "no descriptor";
  TzBlockCommandArgs args;
  args.rwData = &data;
  EXPECT_EQ(Dispatch(kBlockObjectReadLarge, memory.get(), &args), 1);
  EXPECT_EQ(Dispatch(kBlockObjectWriteLarge, memory.get(), &args), 1);
  EXPECT_EQ(RequestCount(), first_);
}

// No length is set on either object, and the read still succeeds with a single request instead of
// being refused or cut into chunks.
TEST_P(BlockDataTest, ChangeLogsAndSnapshotsAreReadWithoutALengthInOneRequest) {
  AnswerEveryRequest({1, 2, 3, 4});
  uint32_t index = 0;
  for (const WORD classId : {WORD{178}, WORD{172}}) {
    const OwnedObjectId object = MakeObjectId(classId, 1);
    TzASAReadWriteData data;
    // A change log read names its record kind; a snapshot read takes no item.
    const WORD recordKind = 9;
    // Class 172 gets the extra item in its descriptor block before the dispatch; class 178 goes
    // without.
    if (classId == 172) { ASSERT_TRUE(cm_SetRwItem(data.Block(), 0x1000, &recordKind)); }
    TzBlockCommandArgs args;
    args.rwData = &data;
    EXPECT_EQ(Dispatch(kBlockObjectReadLarge, object.get(), &args), S_OK) << classId;
    // The index moves on after each object, so it then names the request that would follow. An
    // empty result there proves that no second request was made.
    const Bytes request = BlockRequest(index++);
    ASSERT_GE(request.size(), 6u);
    // The path starts at byte 2 with a class segment whose value is the next byte. That works for
    // 178 and 172 because both fit in one byte.
    EXPECT_EQ(request[3], classId);
    EXPECT_EQ(BlockRequest(index), Bytes{}) << classId << ": one request";
  }
}

TEST_P(BlockDataTest, ASnapshotIsReadWholeFromTheDeviceInOneRequest) {
  // Larger than one reply part: the device's reply comes back in parts of one transfer.
  Bytes snapshot(1500);
  // Neighbouring bytes differ, so a part that is lost, repeated or joined at the wrong place shows
  // up in the comparison below.
  for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = static_cast<BYTE>(i * 11 + 3);
  ASSERT_EQ(Devices().ScriptObjectBytes(DriveNodePath(), 178, 1, snapshot), devicesim::Status::Ok);
  const OwnedObjectId object = MakeObjectId(178, 1);
  TzASAReadWriteData data;
  TzBlockCommandArgs args;
  args.rwData = &data;
  ASSERT_EQ(Dispatch(kBlockObjectReadLarge, object.get(), &args), S_OK);
  EXPECT_EQ(BlockRequestCount(), 1u);
  const Bytes request = BlockRequest(0);
  ASSERT_GE(request.size(), 2u);
  // The request ends where its data would start, so it consists of the service, the path size and
  // the path.
  EXPECT_EQ(request.size(), DataAt(request)) << "a snapshot read carries no data";
  Bytes expected = {0xCC, 0x00, 0x00, 0x00};
  expected.insert(expected.end(), snapshot.begin(), snapshot.end());
  // The joined reply has one four-byte header, service 0x4C with 0x80 added and status 0, followed
  // by all 1500 bytes.
  EXPECT_EQ(BlockReply(), expected);
  EXPECT_GT(RequestCount() - first_, 2u) << "the reply came in parts";
}

// The plain read kind is not cut into chunks. A length equal to the limit goes out as one request,
// and one element more is refused before anything is sent.
TEST_P(BlockDataTest, ASingleRequestNeedsTheTransferLimitAboveTheBlockCommandLimit) {
  AnswerEveryRequest({1, 2, 3, 4});
  const OwnedObjectId memory = MakeObjectId(114, 1);
  struct Case {
    DWORD length;
    HRESULT result;
    uint32_t requests;
  };
  // The signing mode is set: one Block Command carries 8,188 elements.
  const Case cases[] = {{8188, S_OK, 1}, {8189, TzE_DATATOOLARGE, 0}};
  for (const Case& c : cases) {
    TzASAReadWriteData data;
    data.SetMemoryAddress(0x1000);
    data.SetLength(c.length);
    data.SetTransferLimit(8188);
    const uint32_t before = BlockRequestCount();
    TzBlockCommandArgs args;
    args.rwData = &data;
    EXPECT_EQ(Dispatch(kBlockObjectRead, memory.get(), &args), c.result) << c.length;
    EXPECT_EQ(BlockRequestCount() - before, c.requests) << c.length;
  }
}

// 10000 elements with a limit of 7000 give chunks of 7000 and 3000. The second address moves on by
// 7000 * 4 = 28000 bytes, from 0x1000 to 0x7D60.
TEST_P(BlockDataTest, ALargeReadIsCutByTheLimitAndItsAddressMovesFourBytesAnElement) {
  AnswerEveryRequest({0xA1, 0xA2, 0xA3, 0xA4});
  const OwnedObjectId memory = MakeObjectId(114, 1);
  TzASAReadWriteData data;
  data.SetMemoryAddress(0x1000);
  data.SetLength(10000);
  data.SetTransferLimit(7000);
  TzBlockCommandArgs args;
  args.rwData = &data;
  ASSERT_EQ(Dispatch(kBlockObjectReadLarge, memory.get(), &args), S_OK);
  ASSERT_EQ(BlockRequestCount(), 2u);
  const DWORD expected[2][2] = {{0x1000, 7000}, {0x1000 + 4 * 7000, 3000}};
  for (uint32_t i = 0; i < 2; ++i) {
    const Bytes request = BlockRequest(i);
    EXPECT_EQ(request[0], 0x4C);
    // The data of a read by address are a four-byte address followed by a two-byte element count.
    EXPECT_EQ(U32At(request, DataAt(request)), expected[i][0]) << i;
    EXPECT_EQ(U16At(request, DataAt(request) + 4), expected[i][1]) << i;
  }
  // The header comes from the first reply; of the second reply just the data are appended, so a
  // caller sees one reply as if the read had never been cut.
  EXPECT_EQ(BlockReply(), (Bytes{0xCC, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA1, 0xA2, 0xA3, 0xA4}))
      << "the second chunk's data joined to the first reply";
}

// Cutting counts elements while the position in the caller's buffer counts bytes, so the element
// size decides where a later chunk starts. For user memory, 9000 elements with a limit of 8500 go
// as 8500 and 500, the second at 0x2000 + 34000 = 0xA4D0.
TEST_P(BlockDataTest, ALargeWriteIsCutByTheLimitAndMovesByTheElementBytes) {
  AnswerEveryRequest({});
  struct Case {
    const char* what;
    WORD classId;
    DWORD length;
    DWORD limit;
    DWORD elementBytes;
    std::vector<DWORD> chunks;
  };
  // The first two cases sit on either side of the limit: 9000 elements stay whole, and 9001 leave
  // a last chunk of a single element.
  const Case cases[] = {
      {"data table of INTs at the limit", 106, 9000, 9000, 2, {9000}},
      {"data table of INTs, one more", 106, 9001, 9000, 2, {9000, 1}},
      {"user memory by address", 114, 9000, 8500, 4, {8500, 500}},
  };
  for (const Case& c : cases) {
    const OwnedObjectId object = MakeObjectId(c.classId, 1);
    std::vector<BYTE> values(size_t{c.length} * c.elementBytes);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<BYTE>(i * 31 + 7);
    TzASAReadWriteData data;
    const WORD intType = 0xC3;
    // The data table needs its element type in the descriptor; INT makes an element two bytes
    // wide. User memory is given an address instead.
    if (c.classId == 106) { ASSERT_TRUE(cm_SetRwItem(data.Block(), 0x0001, &intType)); }
    data.SetLength(c.length);
    data.SetDataPointer(values.data());
    data.SetTransferLimit(c.limit);
    if (c.classId == 114) data.SetMemoryAddress(0x2000);
    TzBlockCommandArgs args;
    args.rwData = &data;
    const uint32_t before = BlockRequestCount();
    ASSERT_EQ(Dispatch(kBlockObjectWriteLarge, object.get(), &args), S_OK) << c.what;
    ASSERT_EQ(BlockRequestCount() - before, c.chunks.size()) << c.what;
    // Counts the elements already sent; the expected address and the expected slice of the buffer
    // both follow from it.
    DWORD done = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      const Bytes request = BlockRequest(before + static_cast<uint32_t>(i));
      const size_t at = DataAt(request);
      size_t valuesAt = 0;
      // The two requests are laid out differently. User memory has a four-byte address and a
      // two-byte count before the values, while the data table has its count two bytes in and its
      // values four bytes in.
      if (c.classId == 114) {
        EXPECT_EQ(request[0], 0x4B) << c.what;
        EXPECT_EQ(U32At(request, at), 0x2000 + done * c.elementBytes) << c.what << " chunk " << i;
        EXPECT_EQ(U16At(request, at + 4), c.chunks[i]) << c.what << " chunk " << i;
        valuesAt = at + 6;
      } else {
        EXPECT_EQ(request[0], 0x4D) << c.what;
        EXPECT_EQ(U16At(request, at + 2), c.chunks[i]) << c.what << " chunk " << i;
        valuesAt = at + 4;
        // A path size of 2 words holds just the class and the instance, so any other size means a
        // further segment was added to say where the chunk starts.
        if (i > 0) { EXPECT_NE(request[1], 2) << c.what << ": the later chunk names its first element as member"; }
      }
      // For the 9001 INT case the second slice starts at byte 18000 and is two bytes long.
      // Comparing up to the end of the request also shows that nothing follows the values.
      const Bytes expected(values.begin() + static_cast<std::ptrdiff_t>(size_t{done} * c.elementBytes),
                           values.begin() + static_cast<std::ptrdiff_t>(size_t{done + c.chunks[i]} * c.elementBytes));
      EXPECT_EQ(Bytes(request.begin() + static_cast<std::ptrdiff_t>(valuesAt), request.end()), expected)
          << c.what << " chunk " << i;
      done += c.chunks[i];
    }
  }
}

// For the data table the offset moves on by the elements already read, from 5 to 7005. For class
// 794, the file, both chunks carry offset 5 and just the count changes.
TEST_P(BlockDataTest, ALargeOffsetReadIsCutByTheLimitAndAFileKeepsItsOffset) {
  AnswerEveryRequest({0x02, 0x00, 0x11, 0x22});
  struct Case {
    WORD classId;
    std::vector<DWORD> offsets;
  };
  const Case cases[] = {{106, {5, 7005}}, {794, {5, 5}}};
  for (const Case& c : cases) {
    const OwnedObjectId object = MakeObjectId(c.classId, 1);
    TzASAReadWriteData data;
    data.SetLength(10000);
    data.SetOffset(5);
    data.SetTransferLimit(7000);
    TzBlockCommandArgs args;
    args.rwData = &data;
    const uint32_t before = BlockRequestCount();
    ASSERT_EQ(Dispatch(kBlockReadLarge, object.get(), &args), S_OK) << c.classId;
    ASSERT_EQ(BlockRequestCount() - before, 2u) << c.classId;
    const DWORD counts[] = {7000, 3000};
    for (uint32_t i = 0; i < 2; ++i) {
      const Bytes request = BlockRequest(before + i);
      EXPECT_EQ(request[0], 0x4F) << c.classId;
      // Class 794 does not fit in one byte, so its path is longer than that of class 106. DataAt
      // takes the length from the path size byte, so the same check serves both.
      EXPECT_EQ(U32At(request, DataAt(request)), c.offsets[i]) << c.classId << " chunk " << i;
      EXPECT_EQ(U16At(request, DataAt(request) + 4), counts[i]) << c.classId << " chunk " << i;
    }
  }
}

// A read cut into 7000 and 3000 elements must appear in the packet log as one decoded read, not
// one per chunk. The layer is restarted with logging on, so the test starts the server and opens
// the channel again before dispatching.
TEST_P(BlockDataTest, TheAssembledReplyOfAChunkedReadIsDecodedInThePacketLog) {
  RestartLayer(true, "C:\\BlockLogs");
  const std::string path = as_GetPacketLogPath();
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  ASSERT_EQ(server_->GetChannel()->Open(1000, 500, 10000, 0), S_OK);
  AnswerEveryRequest({0xA1, 0xA2, 0xA3, 0xA4});
  struct Case {
    const char* what;
    WORD classId;
    DWORD kind;
    const char* title;
  } const cases[] = {
      {"an object read of user memory", 114, kBlockObjectReadLarge, "Physical User Memory Read of 32 bit INTEGER words."},
      {"an offset read of a data table", 106, kBlockReadLarge, "Data Table Read of 8 bit INTEGER words."},
  };
  // Widens character by character, which is right for a plain ASCII path such as this one.
  const std::u16string logPath(path.begin(), path.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OwnedObjectId object = MakeObjectId(c.classId, 1);
    TzASAReadWriteData data;
    if (c.classId == 114) data.SetMemoryAddress(0x1000);
    data.SetLength(10000);
    data.SetTransferLimit(7000);
    TzBlockCommandArgs args;
    args.rwData = &data;
    // The log keeps growing over both cases, so its size beforehand marks where the text of this
    // dispatch begins.
    const size_t before = ReadWholeFile(logPath).size();
    ASSERT_EQ(Dispatch(c.kind, object.get(), &args), S_OK);
    const std::string added = ReadWholeFile(logPath).substr(before);
    EXPECT_EQ(CountOf(added, c.title), 1u) << "the joined chunks decoded once\n" << added;
  }
  // The server is released before the layer is stopped.
  server_.reset();
  StopLayer();
}

TEST_P(BlockDataTest, AChunkedWriteLandsInTheDevicesMemory) {
  ASSERT_EQ(Devices().ScriptObjectBytes(DriveNodePath(), 114, 1, {}), devicesim::Status::Ok);
  const OwnedObjectId memory = MakeObjectId(114, 1);
  std::vector<BYTE> values(9000 * 4);
  // The added i / 251 keeps the pattern from repeating every 256 bytes, so a chunk written at a
  // wrong multiple of 256 is noticed too.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<BYTE>(i * 13 + i / 251);
  TzASAReadWriteData data;
  // Address 0 counts as an address that has been set; leaving it unset would make the dispatcher
  // return 1 instead.
  data.SetMemoryAddress(0);
  data.SetLength(9000);
  data.SetDataPointer(values.data());
  data.SetTransferLimit(8500);
  TzBlockCommandArgs args;
  args.rwData = &data;
  ASSERT_EQ(Dispatch(kBlockObjectWriteLarge, memory.get(), &args), S_OK);
  EXPECT_EQ(BlockRequestCount(), 2u);
  EXPECT_EQ(Devices().ObjectBytes(DriveNodePath(), 114, 1), values);
}

// A transfer that is refused must be refused as a whole, before its first chunk, or the device
// would be left with part of the data.
TEST_P(BlockDataTest, TransfersThatCannotBeCutSendNothing) {
  AnswerEveryRequest({});
  // This holds 27000 bytes, fewer than the 70000 elements the template case names, so that case
  // has to end before its values are read.
  std::vector<BYTE> values(9000 * 3);
  struct Case {
    const char* what;
    DWORD kind;
    WORD classId;
    DWORD length;
    DWORD limit;
    DWORD bytesPerElement;
    HRESULT result;
  };
  // The first two lengths are above the limit and would have to be cut, which is refused for
  // three-byte elements. The last kind is never cut, so being over the limit is itself the error.
  const Case cases[] = {
      {"a data table of 3-byte elements", kBlockObjectWriteLarge, 106, 9000, 8500, 3, E_INVALIDARG},
      {"an offset write of a data table of 3-byte elements", kBlockWriteLarge, 106, 9000, 8500, 3, E_INVALIDARG},
      {"a user template beyond its limit", kBlockWriteLarge, 108, 70000, 0, 0, TzE_BADVALUE},
      {"a single request beyond the limit", kBlockOffsetWrite, 106, 9000, 8500, 1, TzE_DATATOOLARGE},
  };
  for (const Case& c : cases) {
    const OwnedObjectId object = MakeObjectId(c.classId, 1);
    TzASAReadWriteData data;
    data.SetLength(c.length);
    data.SetDataPointer(values.data());
    data.SetTransferLimit(c.limit);
    // A size of 0 in the table means the item is left out of the descriptor, not that it is set to
    // 0.
    if (c.bytesPerElement != 0) { ASSERT_TRUE(cm_SetRwItem(data.Block(), 0x0800, &c.bytesPerElement)); }
    TzBlockCommandArgs args;
    args.rwData = &data;
    EXPECT_EQ(Dispatch(c.kind, object.get(), &args), c.result) << c.what;
  }
  // Checked once after the loop, since a request from any of the cases would raise the count.
  EXPECT_EQ(RequestCount(), first_);
}

// The TEST_P bodies above run just for the editions listed here.
INSTANTIATE_TEST_SUITE_P(Editions, BlockDataTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
