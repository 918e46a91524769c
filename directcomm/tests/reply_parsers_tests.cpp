/*
 * Feeds replies written as hex text to the functions that merge partial replies and to those that
 * parse attribute data, then compares statuses, assembled bytes and stored values. A merge test
 * keeps one handle per exchange: each received reply replaces the previous one, while the
 * assembled reply, its length and the last status stay in the handle for the next merge. The
 * assembled reply is counted memory, so the fixture compares the memory counter around its tests.
 * The parser tests need no handle and pass plain buffers with their sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeAttributeCodec.h"
#include "HexText.h"
#include "TraceCapture.h"
#include "cip/CountedMemory.h"
#include "cip/ReplyParsers.h"
#include "cip/RequestContext.h"

namespace {

// A message handle's storage as the mergers see it.
class Handle {
 public:
  explicit Handle(const std::string& request = "") : request_(HexBytes(request)) {
    requestLength_ = static_cast<DWORD>(request_.size());
  }
  // The handle is a local of the test body, so this release happens before the fixture's TearDown
  // looks at the counter.
  ~Handle() { cm_ReleaseAssembledReply(&Context()); }
  // Receives one reply (from an exactly sized buffer, so that a read past its end is caught).
  const CmRequestContext& Receive(const std::string& reply) {
    // The assembled reply is left alone for the next merge to add to. The new bytes have their own
    // storage, so the context must be filled again afterwards.
    received_ = HexBytes(reply);
    receivedLength_ = static_cast<DWORD>(received_.size());
    return Context();
  }
  std::string Assembled() const { return assembled_ != nullptr ? HexText(assembled_, assembledLength_) : ""; }
  WORD lastStatus() const { return lastStatus_; }
  DWORD owned() const { return owned_; }
  const CmRequestContext& Context() {
    // The initializers are positional. The lengths share one pointer type, so two swapped entries
    // would still compile. The assembled pointer goes in by address because the mergers replace
    // it.
    context_ = {&lastStatus_,    request_.data(), received_.data(),  &assembled_,
                &requestLength_, &receivedLength_, &assembledLength_, &owned_};
    return context_;
  }

 private:
  std::vector<BYTE> request_, received_;
  WORD lastStatus_ = 0;
  BYTE* assembled_ = nullptr;
  DWORD requestLength_ = 0, receivedLength_ = 0, assembledLength_ = 0, owned_ = 0;
  CmRequestContext context_{};
};

class ReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { amount_ = as_GetMemoryCounters().amount; }
  void TearDown() override { EXPECT_EQ(as_GetMemoryCounters().amount, amount_) << "counted memory left allocated"; }
  FakeAttributeCodec codec_;

 private:
  DWORD amount_ = 0;
};

TEST_F(ReplyTest, AttributeListRepliesAddUp) {
  Handle handle;
  // After the four header bytes come the count and, per attribute, number, status and value as
  // little-endian words: 01 00, 00 00, 11 11 is attribute 1, status 0, value 0x1111. General
  // status 6 means that more follows.
  const std::string three = "83 00 06 00 03 00 01 00 00 00 11 11 02 00 00 00 22 22 03 00 00 00 33 33";
  EXPECT_EQ(cm_MergeAttributeListReply(&handle.Receive(three)), kCmOk);
  EXPECT_EQ(handle.lastStatus(), 6);
  EXPECT_EQ(handle.owned(), 1u);
  EXPECT_EQ(handle.Assembled(), "83 00 00 00 03 00 01 00 00 00 11 11 02 00 00 00 22 22 03 00 00 00 33 33");
  // Attribute 5 failed with status 0x14 and so has no value, but it still counts: 3 + 4 makes 7.
  const std::string four = "83 00 00 00 04 00 04 00 00 00 44 44 05 00 14 00 06 00 00 00 66 66 07 00 00 00 77 77";
  EXPECT_EQ(cm_MergeAttributeListReply(&handle.Receive(four)), kCmOk);
  EXPECT_EQ(handle.lastStatus(), 0);
  EXPECT_EQ(handle.Assembled(),
            "83 00 00 00 07 00 01 00 00 00 11 11 02 00 00 00 22 22 03 00 00 00 33 33 "
            "04 00 00 00 44 44 05 00 14 00 06 00 00 00 66 66 07 00 00 00 77 77");
  // An error reply without attributes marks the list as failed and adds nothing.
  EXPECT_EQ(cm_MergeAttributeListReply(&handle.Receive("83 00 05 00")), kCmOk);
  EXPECT_EQ(handle.lastStatus(), 5);
  // Seventeen characters are the first six bytes: header and count. The assembled header now shows
  // 0x0a, while the last status is the reply's own 5.
  EXPECT_EQ(handle.Assembled().substr(0, 17), "83 00 0a 00 07 00");
  // A reply with extended status keeps its attributes after the count.
  EXPECT_EQ(cm_MergeAttributeListReply(&handle.Receive("83 00 06 01 34 12 01 00 08 00 00 00 88 88")), kCmOk);
  // The extended status word 34 12 moves this reply's count from byte 4 to byte 6. The failure
  // mark 0x0a outlasts a later reply whose own status is 6.
  EXPECT_EQ(handle.Assembled().substr(0, 17), "83 00 0a 00 08 00");
  EXPECT_EQ(handle.Assembled().substr(handle.Assembled().size() - 17), "08 00 00 00 88 88");
}

TEST_F(ReplyTest, MalformedRepliesAreRefusedAndDropTheAssembledReply) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
  };
  // Each first reply is accepted, so there is something to drop. In the second case two status
  // words need 4 bytes and 3 are there; in the third 0xffff + 1 overflows the count; in the fourth
  // the first reply ends before its count.
  const Case cases[] = {
      {"header cut short", "83 00 06 00 01 00 01 00 00 00 11 11", "83 00"},
      {"extended status beyond the reply", "83 00 06 00 01 00 01 00 00 00 11 11", "83 00 06 02 00 00 00"},
      {"counts beyond 16 bits", "83 00 06 00 ff ff", "83 00 00 00 01 00 01 00 00 00 11 11"},
      {"assembled reply without count", "83 00 06 00", "83 00 00 00 01 00 01 00 00 00 11 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle handle;
    ASSERT_EQ(cm_MergeAttributeListReply(&handle.Receive(c.first)), kCmOk);
    EXPECT_EQ(cm_MergeAttributeListReply(&handle.Receive(c.second)), kCmInvalidReply);
    EXPECT_EQ(handle.Assembled(), "");
    EXPECT_EQ(handle.owned(), 0u);
    // None of the second replies carries 0x22; the merger sets it when it refuses.
    EXPECT_EQ(handle.lastStatus(), 0x22);
  }
  Handle empty;
  EXPECT_EQ(cm_MergeReplyFragment(&empty.Receive("cc 00 06")), kCmInvalidReply);
  EXPECT_EQ(cm_MergeAttributeListReply(nullptr), kCmNullArgument);
}

TEST_F(ReplyTest, FragmentsJoinPerClass) {
  struct Case {
    const char* name;
    const char* request;
    std::vector<const char*> fragments;
    const char* assembled;
  };
  // Service and class in the request choose what is cut. A type header is 2 bytes (c4 00), or 4
  // for a structure (a0 02 34 12). For class 172 the last 4 bytes of the assembled reply go before
  // the next fragment is added, so just the final fragment's parameters remain.
  const Case cases[] = {
      {"data table read: the first fragment whole, later ones without their type header",
       "4c 02 20 6a 24 01 02 00",
       {"cc 00 06 00 c4 00 01 00 00 00", "cc 00 00 00 c4 00 02 00 00 00"},
       "cc 00 00 00 c4 00 01 00 00 00 02 00 00 00"},
      {"data table read of a structure", "4c 02 20 6a 24 01 02 00",
       {"cc 00 06 00 a0 02 34 12 aa", "cc 00 00 00 a0 02 34 12 bb"},
       "cc 00 00 00 a0 02 34 12 aa bb"},
      {"data table offset read keeps everything", "4f 02 20 6a 24 01 02 00",
       {"cf 00 06 00 aa bb", "cf 00 00 00 cc dd"},
       "cf 00 00 00 aa bb cc dd"},
      {"file read drops the later counts", "4f 03 21 00 1a 03 24 01 00 00",
       {"cf 00 06 00 02 00 aa bb", "cf 00 e1 00 02 00 cc dd"},
       "cf 00 00 00 02 00 aa bb cc dd"},
      {"alarm reads drop every count", "60 03 21 00 31 03 24 01 00 00",
       {"e0 00 06 00 05 00 aa bb", "e0 00 00 00 05 00 cc"},
       "e0 00 00 00 aa bb cc"},
      {"class 172 drops the continuation parameters", "4c 02 20 ac 24 01",
       {"cc 00 06 00 11 22 01 02 03 04", "cc 00 00 00 33 05 06 07 08"},
       "cc 00 00 00 11 22 33 05 06 07 08"},
      {"an error replaces what was assembled", "4c 02 20 72 24 01 01 00",
       {"cc 00 06 00 01 02", "cc 00 08 00"},
       "cc 00 08 00"},
      {"a reply without data adds nothing", "4c 02 20 6a 24 01 02 00",
       {"cc 00 06 00 c4 00 01 00", "cc 00 00 00"},
       "cc 00 00 00 c4 00 01 00"},
      {"a single fragment is copied whole", "4c 02 20 6a 24 01 02 00",
       {"cc 00 06 00 c4 00 01 00"},
       "cc 00 06 00 c4 00 01 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle handle(c.request);
    for (const char* fragment : c.fragments) EXPECT_EQ(cm_MergeReplyFragment(&handle.Receive(fragment)), kCmOk);
    EXPECT_EQ(handle.Assembled(), c.assembled);
    // This is the newest fragment's status byte, which can differ from the assembled header: the
    // file read ends with 0xe1 while its assembled reply shows 0.
    EXPECT_EQ(handle.lastStatus(), HexBytes(c.fragments.back())[2]);
  }
}

TEST_F(ReplyTest, FragmentsOfShortRepliesStayWithinTheirBytes) {
  // A class 172 assembled reply too short for its continuation parameters keeps its header.
  Handle shortReply("4c 02 20 ac 24 01");
  EXPECT_EQ(cm_MergeReplyFragment(&shortReply.Receive("cc 00 06 00 11")), kCmOk);
  // With one byte of data there are no four parameter bytes to cut, so 22 simply follows 11.
  EXPECT_EQ(cm_MergeReplyFragment(&shortReply.Receive("cc 00 00 00 22")), kCmOk);
  EXPECT_EQ(shortReply.Assembled(), "cc 00 00 00 11 22");
  // An alarm read whose first fragment has a single byte of data.
  Handle alarm("60 03 21 00 31 03 24 01 00 00");
  EXPECT_EQ(cm_MergeReplyFragment(&alarm.Receive("e0 00 06 00 05")), kCmOk);
  // The lone 05 is half a count and is dropped, which leaves the bare header with its status 6.
  EXPECT_EQ(alarm.Assembled(), "e0 00 06 00");
}

TEST_F(ReplyTest, GetAttributesAllSizes) {
  TraceCapture trace;
  WORD values[4] = {};
  const std::vector<BYTE> exact = HexBytes("11 11 22 22 33 33");
  EXPECT_EQ(cm_ParseGetAttributesAll(0x6B, 1, values, sizeof values, exact.data(), exact.size()), 0);
  EXPECT_EQ(values[3], 0x3333);
  EXPECT_EQ(trace.text(), "");
  const std::vector<BYTE> longer = HexBytes("11 11 22 22 33 33 44 44");
  // The three attributes take 6 of the 8 bytes. The surplus is traced but does not fail the call.
  EXPECT_EQ(cm_ParseGetAttributesAll(0x6B, 1, values, sizeof values, longer.data(), longer.size()), 0);
  EXPECT_EQ(trace.text(), "\r\nWARNING:  Get Attributes All data size mismatch!");
  trace.Clear();
  // The message router's instances answer a count and that many values; data after them is not counted.
  const std::vector<BYTE> router = HexBytes("05 00 01 00 02 00 06 00 f4 00 f5 00 ee ee ee ee");
  EXPECT_EQ(cm_ParseGetAttributesAll(2, 1, values, sizeof values, router.data(), router.size()), 0);
  EXPECT_EQ(trace.text(), "");
  // Attributes that store nothing are counted.
  EXPECT_EQ(cm_ParseGetAttributesAll(0x6B, 1, values, 4, exact.data(), exact.size()), 2);
  // Without a destination the result is 0, unlike the 4-byte structure above, which has no room
  // for attributes 2 and 3 and so gives 2.
  EXPECT_EQ(cm_ParseGetAttributesAll(0x6B, 1, nullptr, 0, exact.data(), exact.size()), 0);
}

TEST_F(ReplyTest, GetAttributeListStoresTheAttributesThatCame) {
  WORD values[8] = {};
  const WORD list[] = {3, 1, 7, 3};
  // The data starts at the count, without a reply header. Attribute 7 has status 0x14 and no
  // value, so the parser must step 4 bytes there instead of 6 to find attribute 3.
  const std::vector<BYTE> reply = HexBytes("03 00 01 00 00 00 11 11 07 00 14 00 03 00 00 00 33 33");
  EXPECT_EQ(cm_ParseGetAttributeList(0x6B, 1, list, values, sizeof values, reply.data(), reply.size()), kCmOk);
  EXPECT_EQ(values[1], 0x1111);
  EXPECT_EQ(values[3], 0x3333);
  EXPECT_EQ(values[7], 0);
  const std::vector<BYTE> failed = HexBytes("01 00 07 00 14 00");
  EXPECT_EQ(cm_ParseGetAttributeList(0x6B, 1, nullptr, values, sizeof values, failed.data(), failed.size()),
            kCmNoAttributeData);
  EXPECT_EQ(cm_ParseGetAttributeList(0x6B, 1, list, values, sizeof values, reply.data(), 0), kCmOk);
  // A count far beyond the bytes: work buffers grow with it, nothing is read past the reply.
  const std::vector<BYTE> lying = HexBytes("ff ff 01 00 00 00 11 11");
  EXPECT_EQ(cm_ParseGetAttributeList(0x6B, 1, nullptr, values, sizeof values, lying.data(), lying.size()), kCmOk);
}

TEST_F(ReplyTest, AttributeNumbersOfAClass) {
  struct Case {
    WORD classId;
    WORD instance;
    BOOL settableOnly;
    size_t room;
    std::vector<WORD> list;
  };
  // The first number of a list is its count, and the room includes that word: room 4 leaves space
  // for three attributes, room 2 for one.
  const Case cases[] = {
      {1, 0, FALSE, 20, {1, 1}},
      {1, 1, FALSE, 20, {7, 1, 2, 3, 4, 5, 6, 7}},
      {1, 1, TRUE, 20, {0}},
      {1, 1, FALSE, 4, {3, 1, 2, 3}},
      {0x6B, 1, FALSE, 20, {3, 1, 2, 3}},
      {0x6B, 1, TRUE, 20, {2, 1, 3}},
      {0x6B, 1, FALSE, 2, {1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<WORD> list(c.room, 0xEEEE);
    EXPECT_EQ(cm_GetAttributeNumbers(c.classId, c.instance, list.data(), list.size(), c.settableOnly), c.list[0]);
    list.resize(c.list.size());
    EXPECT_EQ(list, c.list) << c.classId << " instance " << c.instance;
  }
}

TEST(ReplyTrailer, AddressInFrontOfTheWordCount) {
  struct Case {
    const char* request;
    DWORD address;
  };
  const Case cases[] = {
      {"4c 02 20 72 24 01 78 56 34 12 08 00", 0x12345678},
      {"4c 02 20 72 24 01 78 56 34", 0},  // 9 bytes
      {"53 02 20 72 24 01 78 56 34 12 08 00", 0},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> request = HexBytes(c.request);
    // The filler shows that the function itself writes the 0 when it finds no address.
    DWORD address = 0xEEEEEEEE;
    cm_GetReplyTrailer(request.data(), request.size(), &address);
    EXPECT_EQ(address, c.address) << c.request;
  }
  cm_GetReplyTrailer(nullptr, 0, nullptr);
}

}  // namespace
