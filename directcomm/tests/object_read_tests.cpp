// Object data reads of the packet server against the communication server stand-in, the device's answers
// scripted request by request: reads cut into chunks of 16,384 elements, replies continued part by part, the
// change log's older services, and the reads that end early.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "AttributeTestSupport.h"
#include "BlockCommandFixture.h"
#include "PacketExchangeFixture.h"
#include "attributes/AdfSyntax.h"
#include "attributes/TemplateStore.h"
#include "cip/PacketLog.h"
#include "cip/RequestParams.h"
#include "messaging/ObjectId.h"
#include "messaging/ReadWriteData.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"

namespace packet_exchange_test {
namespace {

// Builds a raw device reply: the header bytes, then a run of one fill value. Giving each part its
// own fill makes the order of joined parts visible in the result.
Bytes ReplyWith(std::initializer_list<BYTE> header, size_t dataLength, BYTE fill) {
  Bytes reply(header);
  reply.insert(reply.end(), dataLength, fill);
  return reply;
}

// Starts communication for each test and counts requests from a baseline, so a test can script the
// device's next answers and then check exactly what its own read sent.
class ObjectReadTest : public PacketExchangeTest {
 protected:
  void SetUp() override {
    PacketExchangeTest::SetUp();
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
    // Taken after the start, so that requests sent while starting are not counted as the test's
    // own.
    first_ = RequestCount();
  }
  // The device answers the k-th request from now (1: the next) with these bytes.
  void ReplyTo(uint32_t k, const Bytes& reply) { Fault(Counters().requests + k, kCsFaultRawReply, 0, reply); }
  // A request as sent: service, path size, path, data.
  Bytes SentRequest(uint32_t index) {
    const Bytes path = LoggedPart(index, kCsPartPath);
    // The path size goes out in 16-bit words, so a four-byte path is announced as 2.
    Bytes request = {static_cast<BYTE>(LoggedRequest(index).service), static_cast<BYTE>(path.size() / 2)};
    request.insert(request.end(), path.begin(), path.end());
    const Bytes data = LoggedPart(index, kCsPartData);
    request.insert(request.end(), data.begin(), data.end());
    return request;
  }
  // Copies the reply out of the handle's record, so the result can be kept across a later Reset. A
  // record without a reply buffer gives an empty vector.
  Bytes HandleReply() const {
    const TzMsgRecord& r = *handle_->Record();
    return r.ReplyBuf != nullptr ? Bytes(r.ReplyBuf, r.ReplyBuf + r.ReplySize) : Bytes{};
  }
  // Tests that loop over cases move first_ forward before each read; otherwise this would add up
  // the requests of all earlier cases.
  uint32_t Sent() { return RequestCount() - first_; }
  // The data table's attribute 4 (the type prefix of its read replies) as a 16-bit code, in a template folder of
  // the test's own, and the layer started again to register it: the layer sizes the prefix by that attribute's
  // display.
  void UseDataTableTypeTemplate() {
    const std::string folder = root_.path() + "/C/DataTableTemplates";
    std::filesystem::create_directories(folder);
    // The file name is built from the class and its effective revision, so it matches what the
    // template lookup asks for. The stream is a temporary that closes at the end of this
    // statement, so the file is complete before the layer restarts.
    std::ofstream(folder + "/" + ap_TemplateFileName(106, ap_GetEffectiveRevision(106), true) + ".ADF",
                  std::ios::binary)
        << TemplateHeader("DataTable") << ".NUMBER = 4\nSize BITS16|DEC 1 END 1\n.ENDIA\n.ENDCA\n";
    // Templates already loaded would hide the new folder, so the table is emptied before the
    // directory changes and the layer starts again.
    ap_ClearTemplateTable();
    ap_SetTemplateDirectory("C:\\DataTableTemplates\\");
    RestartLayer(true);
    // The restart leaves communication stopped, so it is started again before a test may read.
    ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  }
  // The template table and directory are set through free functions and do not belong to the
  // fixture object, so they are reset here to keep one test's template from reaching the next.
  void TearDown() override {
    ap_ClearTemplateTable();
    ap_SetTemplateDirectory("");
    PacketExchangeTest::TearDown();
  }

  uint32_t first_ = 0;
};

// The limit itself, 16,384 elements, still fits one request; one more element makes a second
// request for just that element. The handle ends up with a single four-byte header followed by the
// data of each chunk in order.
TEST_P(ObjectReadTest, ReadsBeyond16384ElementsGoInChunksJoinedInTheHandle) {
  struct Case {
    DWORD length;
    std::vector<DWORD> counts;
    Bytes reply;
  };
  const Case cases[] = {
      {16384, {16384}, {0xCC, 0x00, 0x00, 0x00, 1, 1, 1, 1}},
      {16385, {16384, 1}, {0xCC, 0x00, 0x00, 0x00, 1, 1, 1, 1, 2, 2, 2, 2}},
  };
  const OwnedObjectId memory = MakeObjectId(114, 1);
  for (const Case& c : cases) {
    first_ = RequestCount();
    handle_->Reset();
    // Replies are numbered from the current request count, so they must be scripted before the
    // read, with no other request in between. Each carries its own number as data, which shows the
    // order of joining.
    for (uint32_t k = 1; k <= c.counts.size(); ++k)
      ReplyTo(k, {0xCC, 0x00, 0x00, 0x00, static_cast<BYTE>(k), static_cast<BYTE>(k), static_cast<BYTE>(k),
                  static_cast<BYTE>(k)});
    TzASAReadWriteData data;
    data.SetMemoryAddress(0x1000);
    data.SetLength(c.length);
    ASSERT_EQ(server_->ReadObjectData(handle_, memory.get(), &data, false), S_OK) << c.length;
    ASSERT_EQ(Sent(), c.counts.size()) << c.length;
    DWORD address = 0x1000;
    for (uint32_t i = 0; i < c.counts.size(); ++i) {
      const Bytes request = SentRequest(first_ + i);
      EXPECT_EQ(request[0], 0x4C);
      // The request data follows the service byte, the size byte and the path of that many words:
      // a two-word path puts it at 6. It holds a 32-bit address and then a 16-bit element count.
      const size_t at = 2 + 2 * size_t{request[1]};
      ASSERT_GE(request.size(), at + 6);
      EXPECT_EQ(request[at] | (request[at + 1] << 8) | (request[at + 2] << 16), static_cast<int>(address)) << i;
      EXPECT_EQ(request[at + 4] | (request[at + 5] << 8), static_cast<int>(c.counts[i])) << i;
      // Elements are four bytes wide, so the second chunk starts at 0x1000 + 4 * 16,384 = 0x11000.
      address += 4 * c.counts[i];
    }
    EXPECT_EQ(HandleReply(), c.reply) << c.length;
  }
}

TEST_P(ObjectReadTest, ASnapshotIsReadWithoutALengthInOneRequest) {
  devicesim::Network& devices = *static_cast<devicesim::Network*>(Control<CsCtl_Network_Fn>("CsCtl_Network")());
  const Bytes snapshot = ReplyWith({9, 8, 7}, 200, 0x5A);
  ASSERT_EQ(devices.ScriptObjectBytes(DriveNodePath(), 178, 1, snapshot), devicesim::Status::Ok);
  const OwnedObjectId object = MakeObjectId(178, 1);
  // Left without a length on purpose: this class is read whole. The same empty descriptor with
  // class 114 is refused in BadArgumentsSendNothing.
  TzASAReadWriteData data;
  ASSERT_EQ(server_->ReadObjectData(handle_, object.get(), &data, false), S_OK);
  EXPECT_EQ(Sent(), 1u);
  EXPECT_EQ(SentRequest(first_), (Bytes{0x4C, 0x02, 0x20, 0xB2, 0x24, 0x01})) << "no length, no data";
  Bytes expected = {0xCC, 0x00, 0x00, 0x00};
  expected.insert(expected.end(), snapshot.begin(), snapshot.end());
  EXPECT_EQ(HandleReply(), expected);
}

// Status 0x06 in the third header byte tells the server that more data follows. It asks again with
// a new offset and a reduced length until a part arrives with status 0.
TEST_P(ObjectReadTest, APartialReplyIsContinuedUntilTheDeviceHasNoMore) {
  const OwnedObjectId templ = MakeObjectId(108, 1);
  ReplyTo(1, ReplyWith({0xCC, 0x00, 0x06, 0x00}, 100, 0x11));
  ReplyTo(2, ReplyWith({0xCC, 0x00, 0x00, 0x00}, 200, 0x22));
  TzASAReadWriteData data;
  data.SetLength(300);
  ASSERT_EQ(server_->ReadObjectData(handle_, templ.get(), &data, false), S_OK);
  ASSERT_EQ(Sent(), 2u);
  // The data is a 32-bit offset of 100 (0x64), then the 16-bit remainder: 300 - 100 = 200 (0xC8).
  EXPECT_EQ(SentRequest(first_ + 1), (Bytes{0x4C, 0x02, 0x20, 0x6C, 0x24, 0x01, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00}))
      << "the next part starts after the 100 bytes delivered";
  // The joined reply carries the final status 0, not the 0x06 of the first part, and the second
  // part's header is dropped.
  Bytes expected = ReplyWith({0xCC, 0x00, 0x00, 0x00}, 100, 0x11);
  expected.insert(expected.end(), 200, 0x22);
  EXPECT_EQ(HandleReply(), expected);
  // The continued request must give back every use it took of the handle, or the count would stay
  // above 0.
  EXPECT_EQ(handle_->UseCount(), 0u);
}

TEST_P(ObjectReadTest, ReadsOfTheDevicesBytesComeWholeThroughPartsAndChunks) {
  devicesim::Network& devices = *static_cast<devicesim::Network*>(Control<CsCtl_Network_Fn>("CsCtl_Network")());
  Bytes memory(70000);
  // The i / 253 term breaks the 256-byte period of i * 7, so a part that is lost, repeated or
  // shifted by 256 bytes changes the result.
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<BYTE>(i * 7 + i / 253);
  ASSERT_EQ(devices.ScriptObjectBytes(DriveNodePath(), 108, 1, Bytes(memory.begin(), memory.begin() + 3000)),
            devicesim::Status::Ok);
  ASSERT_EQ(devices.ScriptObjectBytes(DriveNodePath(), 114, 1, memory), devicesim::Status::Ok);
  struct Case {
    const char* what;
    WORD classId;
    DWORD length;
    bool byAddress;
    size_t bytes;
  };
  // The memory row asks for 16,385 * 4 = 65,540 bytes out of 70,000, so the requested length ends
  // the read and not the end of the device's data.
  const Case cases[] = {
      {"a user template's 3,000 bytes in parts", 108, 3000, false, 3000},
      {"16,385 elements of memory: chunks of parts", 114, 16385, true, 16385 * 4},
  };
  for (const Case& c : cases) {
    first_ = RequestCount();
    handle_->Reset();
    const OwnedObjectId object = MakeObjectId(c.classId, 1);
    TzASAReadWriteData data;
    data.SetLength(c.length);
    if (c.byAddress) data.SetMemoryAddress(0);
    ASSERT_EQ(server_->ReadObjectData(handle_, object.get(), &data, false), S_OK) << c.what;
    // Chunking alone would send one request for the template and two for the memory; more than two
    // proves that replies were also continued inside a chunk.
    EXPECT_GT(Sent(), 2u) << c.what << ": the reply came in parts";
    Bytes expected = {0xCC, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(c.bytes));
    EXPECT_EQ(HandleReply(), expected) << c.what;
  }
}

TEST_P(ObjectReadTest, AContinuedReadGivesTheSameReplyWithAndWithoutThreadOptimization) {
  Bytes bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 5 + 1);
  std::vector<Bytes> replies;
  // The optimized pass comes first because the fixture starts the layer that way; only the second
  // pass needs a restart. The check on IsThreadOptimizationOn below keeps both passes from
  // silently running in the same mode.
  for (const bool optimized : {true, false}) {
    if (!optimized) {
      RestartLayer(false);
      ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
    }
    EXPECT_EQ(IsThreadOptimizationOn(), optimized);
    auto& devices = *static_cast<devicesim::Network*>(Control<CsCtl_Network_Fn>("CsCtl_Network")());
    ASSERT_EQ(devices.ScriptObjectBytes(DriveNodePath(), 108, 1, bytes), devicesim::Status::Ok);
    handle_->Reset();
    first_ = RequestCount();
    const OwnedObjectId templ = MakeObjectId(108, 1);
    TzASAReadWriteData data;
    data.SetLength(3000);
    ASSERT_EQ(server_->ReadObjectData(handle_, templ.get(), &data, false), S_OK) << optimized;
    EXPECT_GT(Sent(), 2u) << optimized;
    replies.push_back(HandleReply());
  }
  EXPECT_EQ(replies[0], replies[1]);
  // The 3,000 data bytes plus one four-byte header: the headers of the continued parts are not
  // kept.
  EXPECT_EQ(replies[0].size(), 3004u);
}

// Each object read shows its reply decoded in the packet log once: a read of one request, and a read cut into
// chunks continued in parts (whose parts and chunks are shown joined, not one by one).
TEST_P(ObjectReadTest, TheReplyOfAnObjectReadIsDecodedOnceInThePacketLog) {
  // The log folder is set by restarting the layer, which is why communication has to be started
  // again before the log path is asked for.
  RestartLayer(true, "C:\\ReadLogs");
  ASSERT_EQ(server_->StartCommunicating(true, nullptr), S_OK);
  const std::string path = as_GetPacketLogPath();
  const std::u16string logPath(path.begin(), path.end());
  devicesim::Network& devices = *static_cast<devicesim::Network*>(Control<CsCtl_Network_Fn>("CsCtl_Network")());
  // One fill value makes each 32-bit element 0x3C3C3C3C, so the display folds the long run into a
  // single line that can be counted.
  const Bytes memory(70000, 0x3C);
  ASSERT_EQ(devices.ScriptObjectBytes(DriveNodePath(), 114, 1, memory), devicesim::Status::Ok);
  const char* const title = "Physical User Memory Read of 32 bit INTEGER words.";
  // The display heads each block of values with the title: the joined chunks show 16,384 equal values in one
  // line and the last value under a second title.
  struct Case {
    const char* what;
    DWORD length;
    uint32_t requests;  // at least
    size_t titles;
    size_t suppressedRuns;
  } const cases[] = {
      {"ten elements in one request", 10, 1, 1, 0},
      {"16,385 elements in chunks", 16385, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    first_ = RequestCount();
    handle_->Reset();
    const OwnedObjectId object = MakeObjectId(114, 1);
    TzASAReadWriteData data;
    data.SetMemoryAddress(0);
    data.SetLength(c.length);
    // The log grows across the cases, so its size is noted first and only the text added by this
    // read is searched.
    const size_t before = ReadWholeFile(logPath).size();
    ASSERT_EQ(server_->ReadObjectData(handle_, object.get(), &data, false), S_OK);
    EXPECT_GE(Sent(), c.requests);
    const std::string added = ReadWholeFile(logPath).substr(before);
    // For 16,385 elements the two titles come from the display: one for the 16,384 equal values
    // and one for the last value. Decoding each part as it arrived would add further titles.
    EXPECT_EQ(CountOf(added, title), c.titles) << "the reply decoded once";
    EXPECT_EQ(CountOf(added, "Display suppressed for 16384 data values of all 0x3c3c3c3c."), c.suppressedRuns);
  }
}

// A device that keeps announcing more without delivering anything must not keep the server asking
// forever. For most classes that is a bad reply; for the data table a part with nothing beyond its
// type prefix is a normal end.
TEST_P(ObjectReadTest, AReadEndsWhenMoreIsAnnouncedButNothingComes) {
  struct Case {
    const char* what;
    WORD classId;
    std::vector<Bytes> replies;
    HRESULT result;
    uint32_t requests;
  };
  // The request counts show where each read stops. In the first row 100 bytes arrive and the empty
  // second part ends it after two requests; in the last row the four bytes after the prefix 0xC4
  // 0x00 count as progress, so one more request is sent.
  const Case cases[] = {
      {"more announced without data", 108, {ReplyWith({0xCC, 0x00, 0x06, 0x00}, 100, 0x11), {0xCC, 0x00, 0x06, 0x00}},
       TzE_BADREPLY, 2},
      {"more announced at once without data", 108, {{0xCC, 0x00, 0x06, 0x00}}, TzE_BADREPLY, 1},
      // A data table's part that holds only its type prefix (DINT) ends the read: the table has no more.
      {"a data table part of only its type prefix", 106, {{0xCC, 0x00, 0x06, 0x00, 0xC4, 0x00}}, S_OK, 1},
      {"a data table part of its prefix and data, then its prefix alone", 106,
       {{0xCC, 0x00, 0x06, 0x00, 0xC4, 0x00, 1, 0, 0, 0}, {0xCC, 0x00, 0x06, 0x00, 0xC4, 0x00}}, S_OK, 2},
  };
  // Must come before the loop: it restarts the layer, and without the template's 16-bit size the
  // server could not tell a two-byte prefix from two bytes of data.
  UseDataTableTypeTemplate();
  for (const Case& c : cases) {
    first_ = RequestCount();
    handle_->Reset();
    for (uint32_t k = 1; k <= c.replies.size(); ++k) ReplyTo(k, c.replies[k - 1]);
    const OwnedObjectId object = MakeObjectId(c.classId, 1);
    TzASAReadWriteData data;
    data.SetLength(300);
    EXPECT_EQ(server_->ReadObjectData(handle_, object.get(), &data, false), c.result) << c.what;
    EXPECT_EQ(Sent(), c.requests) << c.what;
  }
  // Looked for once after all cases, so it shows that at least one of the reads wrote the message,
  // not that each did.
  EXPECT_TRUE(trace_->Contains("more data announced but none delivered"));
}

TEST_P(ObjectReadTest, AnOlderChangeLogIsAskedWithTheServicesBefore) {
  const OwnedObjectId changes = MakeObjectId(172, 1);
  TzASAReadWriteData data;
  const WORD recordKind = 9;
  // The record kind is put straight into the descriptor's block as item 0x1000, since the block
  // and not the wrapper is what the call takes.
  ASSERT_TRUE(cm_SetRwItem(data.Block(), 0x1000, &recordKind));
  // The device takes none of the read services.
  for (uint32_t k = 1; k <= 3; ++k) ReplyTo(k, {0xCB, 0x00, 0x08, 0x00});
  // With each service refused by status 0x08, service not supported, nothing is left to try and
  // the read fails with the device's error.
  EXPECT_EQ(server_->ReadObjectData(handle_, changes.get(), &data, false), TzE_COMM_CIPERROR);
  std::vector<BYTE> services;
  for (uint32_t i = first_; i < RequestCount(); ++i) services.push_back(static_cast<BYTE>(LoggedRequest(i).service));
  ASSERT_FALSE(services.empty());
  // A read that starts with 0x4F must fall back to 0x4B and then 0x4C, which is why three refusals
  // are scripted. A read that starts with another service has no fallback and must stop after one
  // request.
  const std::vector<BYTE> tail =
      services.front() == 0x4F ? std::vector<BYTE>{0x4F, 0x4B, 0x4C} : std::vector<BYTE>{services.front()};
  EXPECT_EQ(services, tail) << "each older service once, in turn";
}

TEST_P(ObjectReadTest, BadArgumentsSendNothing) {
  const OwnedObjectId memory = MakeObjectId(114, 1);
  TzASAReadWriteData data;
  TzASAInternalObjectID noPath(*memory);
  EXPECT_EQ(server_->ReadObjectData(nullptr, memory.get(), &data, false), E_INVALIDARG);
  EXPECT_EQ(server_->ReadObjectData(handle_, memory.get(), nullptr, false), E_INVALIDARG);
  // Memory cannot be read without knowing how much, so the empty descriptor is refused before a
  // request is built.
  EXPECT_EQ(server_->ReadObjectData(handle_, memory.get(), &data, false), TzE_DATATOOLARGE) << "no length";
  EXPECT_EQ(server_->SendReadRequest(handle_, memory.get(), &data, false, 0), E_INVALIDARG) << "sequence 0";
  // Checked before communication is stopped, so that only the refused calls above are covered by
  // the count.
  EXPECT_EQ(Sent(), 0u);
  ASSERT_EQ(server_->StopCommunicating(), S_OK);
  // A valid length removes the earlier reason for refusal, leaving the stopped server as the cause
  // of the error.
  data.SetLength(1);
  EXPECT_EQ(server_->ReadObjectData(handle_, memory.get(), &data, false), TzE_COMM_NOTSTARTED);
}

// TEST_P bodies run only through an instantiation; here each runs once, with the classic edition.
INSTANTIATE_TEST_SUITE_P(Editions, ObjectReadTest, ::testing::Values(kEditionClassic));

}  // namespace
}  // namespace packet_exchange_test
