// The checks, trim and conversions of multi-point replies, on replies built here byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "TraceCapture.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "messaging/MultiPointFormats.h"

namespace {

using display_test::Bytes;
using display_test::Dword;
using display_test::Word;
using display_test::operator+;

// The read service 0x4C with the reply bit 0x80 set.
constexpr BYTE kReadReply = 0xCC;

// One embedded reply: the read's reply service, a zero byte, its status, no extended status, its data.
Bytes PointReply(BYTE status, size_t dataBytes, BYTE fill = 0x5A) {
  return Bytes{kReadReply, 0, status, 0} + Bytes(dataBytes, fill);
}

// A 16-bit form Multiple Service Packet reply of the embedded replies, with `extraWords` copies of the last
// offset after the table.
Bytes MultiReply16(const std::vector<Bytes>& replies, size_t extraWords = 0, BYTE general = 0) {
  Bytes table = Word(static_cast<WORD>(replies.size()));
  // Offsets count from the count word, which is byte 4 of the reply, so the first equals the size
  // of the count, the table and the extra words: 6 for two replies with no extra words. Add 4 to
  // index into the whole reply.
  size_t offset = 2 + 2 * replies.size() + 2 * extraWords;
  std::vector<WORD> offsets;
  Bytes data;
  for (const Bytes& reply : replies) {
    offsets.push_back(static_cast<WORD>(offset));
    offset += reply.size();
    data = data + reply;
  }
  for (WORD o : offsets) table = table + Word(o);
  // Needs at least one reply when extraWords is not 0, since back() of an empty vector is
  // undefined.
  for (size_t i = 0; i < extraWords; ++i) table = table + Word(offsets.back());
  return Bytes{0x8A, 0, general, 0} + table + data;
}

WORD ReplyWordAt(const Bytes& bytes, size_t at) { return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8); }
// The upper word is widened to DWORD before the shift, so a value with its top bit set does not
// overflow a signed int.
DWORD ReplyDwordAt(const Bytes& bytes, size_t at) { return ReplyWordAt(bytes, at) | DWORD{ReplyWordAt(bytes, at + 2)} << 16; }

// handle_ holds the reply that is checked, trimmed or grown, and part_ holds the next part to be
// joined to it. The pool lock is set up before the handles are created and deleted only after both
// are released.
class MultiPointFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEventPoolLock();
    ASSERT_EQ(CreateMsgHandle(&handle_), S_OK);
    ASSERT_EQ(CreateMsgHandle(&part_), S_OK);
  }
  void TearDown() override {
    handle_->Release();
    part_->Release();
    DeleteEventPoolLock();
  }
  static void SetReply(TzMsgHandle* handle, const Bytes& reply) { handle->StoreReply(reply.data(), reply.size(), false); }
  // Returns a copy, so a reply taken before a later call can be compared with what that call
  // leaves in the handle.
  static Bytes ReplyOf(const TzMsgHandle* handle) {
    const TzMsgRecord* r = handle->Record();
    return Bytes(r->ReplyBuf, r->ReplyBuf + r->ReplySize);
  }

  TraceCapture trace_;
  TzMsgHandle* handle_ = nullptr;
  TzMsgHandle* part_ = nullptr;
};

TEST_F(MultiPointFormatsTest, CountsAndLastOffsetAreReadOnlyFromAReplyThatHoldsThem) {
  const Bytes good = MultiReply16({PointReply(0, 4), PointReply(0, 2)});
  WORD count = 0, last = 0;
  ASSERT_EQ(GetMultiReplyCounts(good.data(), good.size(), &count, &last), S_OK);
  EXPECT_EQ(count, 2);
  // The first reply starts at 6, after the count and two offsets, and takes 4 + 4 bytes, so the
  // second starts at 14.
  EXPECT_EQ(last, 6 + 8);
  // Each reply breaks one rule: the header must be whole, the table must hold as many offsets as
  // the count says, offsets must lie after the table, inside the reply and in ascending order, and
  // the extended status (here 9 words in a 6-byte reply) must fit.
  struct Case {
    const char* name;
    Bytes reply;
  } cases[] = {
      {"two bytes", Bytes{0x8A, 0}},
      {"count without table", Bytes{0x8A, 0, 0, 0, 3, 0, 8, 0}},
      {"offset past the end", Bytes{0x8A, 0, 0, 0, 1, 0, 0x40, 0, 0xCC, 0, 0, 0}},
      {"offset inside the table", Bytes{0x8A, 0, 0, 0, 2, 0, 2, 0, 6, 0, 0xCC, 0, 0, 0}},
      {"offsets descending", Bytes{0x8A, 0, 0, 0, 2, 0, 10, 0, 6, 0, 0xCC, 0, 0, 0, 0xCC, 0, 0, 0}},
      {"extended status past the end", Bytes{0x8A, 0, 0, 9, 1, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMultiReplyCounts(c.reply.data(), c.reply.size(), &count, &last), E_FAIL) << c.name;
}

TEST_F(MultiPointFormatsTest, TrimDropsTrailingPartialRepliesAndShiftsTheOffsets) {
  // Embedded status 0x06 marks a reply the device cut short, which is what the trim removes.
  const Bytes third = PointReply(0x06, 5);
  const Bytes reply = MultiReply16({PointReply(0, 3), PointReply(0, 1), third});
  SetReply(handle_, reply);
  WORD count = 0, last = 0;
  ASSERT_EQ(CheckInsufficientPacketSpace(handle_->Record(), &count, &last), S_OK);
  const Bytes trimmed = ReplyOf(handle_);
  EXPECT_EQ(count, 2);
  // The dropped reply's 9 bytes go, and so does its 2-byte table entry: 33 bytes become 22.
  ASSERT_EQ(trimmed.size(), reply.size() - third.size() - 2);
  EXPECT_EQ(ReplyWordAt(trimmed, 4), 2);
  // The table is one word shorter, so the kept replies move down 2 bytes: offsets 8 and 15 become
  // 6 and 13.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(ReplyWordAt(trimmed, 6 + 2 * i), ReplyWordAt(reply, 6 + 2 * i) - 2) << i;
  EXPECT_EQ(last, ReplyWordAt(reply, 8) - 2);
  EXPECT_EQ(Bytes(trimmed.begin() + 10, trimmed.end()), Bytes(reply.begin() + 12, reply.end() - third.size()));

  struct Case {
    const char* name;
    Bytes reply;
    const char* line;
  } failures[] = {
      {"every reply partial", MultiReply16({PointReply(0x06, 2), PointReply(0x06, 0)}),
       "CheckInsufficientPacketSpace() - TotalReplies = 0!"},
      {"three bytes", Bytes{0x8A, 0, 0}, "CheckInsufficientPacketSpace() - Not Enough Data!"},
      {"no reply bit", MultiReply16({PointReply(0, 2), Bytes{0x4C, 0, 0, 0}}),
       "CheckInsufficientPacketSpace() - Bad Reply Data!"},
      {"table past the end", Bytes{0x8A, 0, 0, 0, 9, 0, 2}, "CheckInsufficientPacketSpace() - Bad Reply Data!"},
  };
  for (const Case& c : failures) {
    trace_.Clear();
    SetReply(handle_, c.reply);
    EXPECT_EQ(CheckInsufficientPacketSpace(handle_->Record(), &count, &last), E_FAIL) << c.name;
    EXPECT_TRUE(trace_.Contains(std::string("\r\n\r\n") + c.line)) << c.name << trace_.text();
    // A failed check must leave the stored reply as it was, even when every embedded reply is
    // partial and none would remain.
    EXPECT_EQ(ReplyOf(handle_), c.reply) << c.name;
  }
}

TEST_F(MultiPointFormatsTest, TheFirstPartConvertsToThirtyTwoBitOffsetsCountedFromTheMarker) {
  struct Case {
    const char* name;
    size_t extraWords;
    // The 32-bit form puts a 2-byte marker, a 4-byte count and 4 bytes a point before the data, 14
    // for two points. The 16-bit form has 6 plus 2 for each extra word, and the extra words are
    // not carried over, so the gain is 8, 6 or 4.
    size_t growth;  // what each offset gains
  } cases[] = {{"no extra words", 0, 8}, {"one extra word", 1, 6}, {"two extra words", 2, 4}};
  for (const Case& c : cases) {
    const std::vector<Bytes> replies{PointReply(0, 3), PointReply(0x1F, 0), PointReply(0, 7)};
    const Bytes reply = MultiReply16({replies[0], replies[1]}, c.extraWords);
    SetReply(handle_, reply);
    DWORD extra = 0, size = 0;
    ASSERT_EQ(GetActualDataOnlyLength(handle_->Record(), &extra, &size), S_OK) << c.name;
    EXPECT_EQ(extra, c.extraWords) << c.name;
    EXPECT_EQ(size, replies[0].size() + replies[1].size()) << c.name;
    ASSERT_EQ(Transfer16BitToNew32BitFormat(handle_), S_OK) << c.name;
    const Bytes joined = ReplyOf(handle_);
    EXPECT_EQ(ReplyWordAt(joined, 4), kMultiReply32Marker) << c.name;
    EXPECT_EQ(ReplyDwordAt(joined, 6), 2u) << c.name;
    for (size_t i = 0; i < 2; ++i)
      EXPECT_EQ(ReplyDwordAt(joined, 10 + 4 * i), ReplyWordAt(reply, 6 + 2 * i) + c.growth) << c.name << i;
    // Offsets count from the marker at byte 4, hence the added 4. The embedded replies must follow
    // back to back and unchanged.
    EXPECT_EQ(Bytes(joined.begin() + 4 + ReplyDwordAt(joined, 10), joined.end()), replies[0] + replies[1]) << c.name;
  }
}

TEST_F(MultiPointFormatsTest, ConversionsRefuseRepliesThatDisagreeWithThemselves) {
  // A word after the table that is not the last offset: the first reply lies past where the table ends.
  Bytes gap = MultiReply16({PointReply(0, 2), PointReply(0, 2)}, 1);
  // Byte 10 is the low byte of the extra word, which held the last offset, 14. Once changed it no
  // longer counts as a copy, so 14 bytes follow the table while the two replies take only 12.
  gap[10] = 0x34;
  SetReply(handle_, gap);
  EXPECT_EQ(Transfer16BitToNew32BitFormat(handle_), E_FAIL);
  EXPECT_TRUE(trace_.Contains("Transfer16BitToNew32BitFormat() - \r\ndwDataOnlySize16       = 12\r\n"
                              "dwAcutalDataOnlySize16 = 14"))
      << trace_.text();
  EXPECT_EQ(ReplyOf(handle_), gap);

  trace_.Clear();
  const Bytes notAReply = MultiReply16({PointReply(0, 2), Bytes{0x4C, 1, 0, 0}});
  SetReply(handle_, notAReply);
  EXPECT_EQ(Transfer16BitToNew32BitFormat(handle_), E_FAIL);
  EXPECT_TRUE(trace_.Contains("Transfer16BitToNew32BitFormat() - ServiceCode = 0x4c  NulByte = 0x01 at Item 2 of 2"))
      << trace_.text();

  trace_.Clear();
  SetReply(handle_, Bytes{0x8A, 0, 0});
  EXPECT_EQ(Transfer16BitToNew32BitFormat(handle_), E_FAIL);
  EXPECT_TRUE(trace_.Contains("GetActualDataOnlyLength() - Not Enough Data!"));
}

TEST_F(MultiPointFormatsTest, PartsJoinIntoOneReplyPastTheSixteenBitMark) {
  // 600 points of 304 bytes each in three parts of 200: each part fits 16-bit offsets, the join does not.
  std::vector<Bytes> all;
  // The fill changes from point to point, so a reply placed under a neighbour's offset shows up in
  // the comparison below.
  for (size_t i = 0; i < 600; ++i) all.push_back(PointReply(0, 300, static_cast<BYTE>(i)));
  auto part = [&](size_t first) { return MultiReply16(std::vector<Bytes>(all.begin() + first, all.begin() + first + 200)); };
  SetReply(handle_, part(0));
  ASSERT_EQ(Transfer16BitToNew32BitFormat(handle_), S_OK);
  // The last offset is now 6 + 4 * 200 + 199 * 304 = 61302, still within 16 bits.
  EXPECT_FALSE(trace_.Contains("INFO:"));
  SetReply(part_, part(200));
  ASSERT_EQ(Transfer16BitToPrevious32BitFormat(part_, handle_), S_OK);
  // With 400 points the data starts at 1606, and the first offset above 65535 is that of index
  // 211, a point of the part just added.
  EXPECT_TRUE(trace_.Contains("INFO: New      - Large Reply Index = "));
  EXPECT_TRUE(trace_.Contains("INFO: New      - Final Reply Index = "));
  EXPECT_FALSE(trace_.Contains("INFO: Previous"));
  trace_.Clear();
  SetReply(part_, part(400));
  ASSERT_EQ(Transfer16BitToPrevious32BitFormat(part_, handle_), S_OK);
  // With 600 points the longer table moves the data to 2406, so index 208 is now the first above
  // 65535, and it was already in the previous reply.
  EXPECT_TRUE(trace_.Contains("INFO: Previous - Large Reply Index = "));

  const Bytes joined = ReplyOf(handle_);
  ASSERT_EQ(ReplyDwordAt(joined, 6), 600u);
  EXPECT_EQ(joined.size(), 4 + 6 + 4 * 600 + 600 * 304);
  for (size_t i = 0; i < 600; ++i) {
    const size_t at = 4 + ReplyDwordAt(joined, 10 + 4 * i);
    // Stops the test before the copy below could run past the end of the reply.
    ASSERT_LE(at + all[i].size(), joined.size()) << i;
    EXPECT_EQ(Bytes(joined.begin() + at, joined.begin() + at + all[i].size()), all[i]) << i;
  }
}

TEST_F(MultiPointFormatsTest, AJoinRefusesABrokenOldReplyOrPart) {
  const Bytes first = MultiReply16({PointReply(0, 2), PointReply(0, 4), PointReply(0, 1)});
  const Bytes next = MultiReply16({PointReply(0, 3)});
  struct Case {
    const char* name;
    // In this reply the marker is at 4, the count at 6 and the table entries at 10, 14 and 18,
    // holding offsets 18, 24 and 32. A 1 in byte 8 therefore makes the count 65539. A corruptAt of
    // 0 leaves the old reply intact, so only the part is at fault.
    size_t corruptAt;  // a byte of the 32-bit reply
    BYTE value;
    Bytes part;
    const char* line;
  } cases[] = {
      {"second offset back", 14, 0x10, next, "Transfer16BitToPrevious32BitFormat() - Bad Offset!"},
      {"last offset past the end", 18, 0xF0, next, "Transfer16BitToPrevious32BitFormat() - Bad Offset!"},
      {"first offset", 10, 0x30, next, "dwFirstOffset32 = "},
      {"marker", 4, 0x00, next, "Transfer16BitToPrevious32BitFormat() - Error in ExtractReply32()!"},
      {"count", 8, 0x01, next, "Transfer16BitToPrevious32BitFormat() - Error in ExtractReply32()!"},
      {"part table", 0, 0, Bytes{0x8A, 0, 0, 0, 5, 0, 0, 0}, "Error in ExtractReply16()!"},
      {"part reply", 0, 0, MultiReply16({Bytes{0x0C, 0, 0, 0}}), "ServiceCode = 0x0c  NulByte = 0x00 at Item 1 of 1"},
  };
  for (const Case& c : cases) {
    SetReply(handle_, first);
    ASSERT_EQ(Transfer16BitToNew32BitFormat(handle_), S_OK) << c.name;
    Bytes old = ReplyOf(handle_);
    if (c.corruptAt != 0) old[c.corruptAt] = c.value;
    SetReply(handle_, old);
    SetReply(part_, c.part);
    // Cleared after the setup conversion, so the expected line can only come from the join.
    trace_.Clear();
    EXPECT_EQ(Transfer16BitToPrevious32BitFormat(part_, handle_), E_FAIL) << c.name;
    EXPECT_TRUE(trace_.Contains(c.line)) << c.name << trace_.text();
    // A refused join must not leave the old reply half converted: its table and data stay byte for
    // byte as they were.
    EXPECT_EQ(ReplyOf(handle_), old) << c.name;
  }
}

}  // namespace
