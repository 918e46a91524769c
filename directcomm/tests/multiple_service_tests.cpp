// Multiple Service Packets: counts and offsets, the full packet, the restart after a partial reply; merging
// multi-point replies: the first-reply rules, the 0x1E scan, continuations, the 16-bit offset limit and
// replies whose tables do not fit them.
#include <string>
#include <vector>

#include "ObjectRequestFixture.h"
#include "cip/ByteCursor.h"
#include "cip/MultipleService.h"
#include "cip/ObjectData.h"

namespace {

// A Multiple Service Packet reply: header with the general status, count, offsets, the embedded replies.
std::vector<BYTE> MspReply(BYTE general, const std::vector<std::vector<BYTE>>& embedded) {
  // 0x8A is the Multiple Service Packet service 0x0A with the reply bit 0x80 set. The fourth byte,
  // the extended status size, is 0, so the count follows at byte 4.
  std::vector<BYTE> reply = {0x8A, 0x00, general, 0x00};
  // Offsets are counted from the count field, so the first embedded reply sits right behind the
  // table: with two replies the table takes 2 + 2 x 2 = 6 bytes and the first offset is 6. An
  // empty list gives a count of 0 and a reply of 6 bytes.
  const size_t table = 2 + 2 * embedded.size();
  reply.push_back(static_cast<BYTE>(embedded.size()));
  reply.push_back(static_cast<BYTE>(embedded.size() >> 8));
  size_t offset = table;
  for (const std::vector<BYTE>& entry : embedded) {
    reply.push_back(static_cast<BYTE>(offset));
    reply.push_back(static_cast<BYTE>(offset >> 8));
    // Advanced after it is written, so an entry's offset is its own start: two replies of 6 bytes
    // get offsets 6 and 12.
    offset += entry.size();
  }
  for (const std::vector<BYTE>& entry : embedded) reply.insert(reply.end(), entry.begin(), entry.end());
  return reply;
}

std::vector<BYTE> MultipleServiceBytes(const std::string& hex) { return HexBytes(hex); }

std::vector<WORD> Offsets(const Context& context) {
  // The request header takes 6 bytes (service, path size, four path bytes), which puts the count
  // at 6 and the table at 8. The count is taken as it stands, so the context must hold a built
  // packet.
  const WORD count = LoadU16(context.buffer.data() + 6);
  std::vector<WORD> offsets(count);
  for (WORD i = 0; i < count; ++i) offsets[i] = LoadU16(context.buffer.data() + 8 + 2 * i);
  return offsets;
}

// Compares embedded requests with what cm_BuildRead makes of the same item alone, so the packet
// tests need no second copy of the read format. items_ points into blocks_, which must not be
// resized once the items are made.
class MultipleService : public ObjectDataTest {
 protected:
  // Ten reads of 4 bytes of a user template at offsets 0, 100, 200, ...
  void MakeReads(size_t count = 10) {
    // Sized before the loop because items_ keeps addresses of elements: growing the vector while
    // filling it could move the blocks and leave earlier items pointing at freed memory.
    blocks_.resize(count);
    items_.clear();
    for (size_t i = 0; i < count; ++i) {
      // Different offsets make the requests distinguishable, so a packet that starts one item
      // early or late fails the comparison.
      blocks_[i].Length(4).Offset(static_cast<DWORD>(100 * i));
      items_.push_back({Path("02 20 6c 24 01"), &blocks_[i].data, 0, 0, kCmServiceRead});
    }
  }
  // The request one item builds alone.
  std::string Single(size_t item, Context* partial = nullptr) {
    // A separate context, so the packet under comparison keeps its bytes.
    Context context;
    if (partial != nullptr) context.Partial(partial->assembledBytes);
    EXPECT_EQ(cm_BuildRead(items_[item].path, &blocks_[item].data, context.get()), 0);
    return context.Request();
  }
  std::string Embedded(const Context& packet, size_t index) {
    const std::vector<WORD> offsets = Offsets(packet);
    // The 6 added is the position of the count field in the buffer. An entry ends where the next
    // begins, the last one at the packet's length; of ten reads, entry 0 is bytes 28 to 39.
    const size_t start = 6 + offsets[index];
    const size_t end = index + 1 < offsets.size() ? 6 + offsets[index + 1] : packet.length;
    return HexText(packet.buffer.data() + start, end - start);
  }

  std::vector<Block> blocks_;
  std::vector<CmServiceItem> items_;
};

// An embedded read takes 12 bytes: service, path size, four path bytes, a 32-bit offset and a
// 16-bit length. Behind the count and ten table entries the first starts at 22 and the second at
// 34.
TEST_F(MultipleService, TenReadsFitInOnePacket) {
  MakeReads();
  Context packet;
  EXPECT_EQ(cm_BuildMultipleServicePacket(items_.data(), 10, packet.get()), 0);
  EXPECT_EQ(HexText(packet.buffer.data(), 8), "0a 02 20 02 24 01 0a 00");
  const std::vector<WORD> offsets = Offsets(packet);
  ASSERT_EQ(offsets.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(offsets[i], 22 + 12 * i) << "counted from the count field";
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(Embedded(packet, i), Single(i)) << i;
  EXPECT_EQ(packet.length, 8u + 20 + 120);
}

TEST_F(MultipleService, AFullPacketHoldsWhatFitsAndTheNextStartsAfterIt) {
  MakeReads();
  // Seven reads take 8 + 7 x 14 bytes; the eighth would need 14 more.
  Context first(110);
  // An item costs 14 bytes, 12 for the read and 2 for its table entry. kCmPacketFull still leaves
  // a complete packet: its count says seven, the reads it holds, not the ten asked for.
  EXPECT_EQ(cm_BuildMultipleServicePacket(items_.data(), 10, first.get()), kCmPacketFull);
  EXPECT_EQ(Offsets(first).size(), 7u);
  EXPECT_EQ(first.length, 106u);

  // The device answered the seven: the next packet holds the other three.
  std::vector<std::vector<BYTE>> answers(7, MultipleServiceBytes("cc 00 00 00 01 02 03 04"));
  Context next;
  // The builder gets the full list of ten again and finds its start from the previous reply: seven
  // answers, none partial, skip items 0 to 6.
  next.Partial(MspReply(0, answers));
  EXPECT_EQ(cm_BuildMultipleServicePacket(items_.data(), 10, next.get()), 0);
  ASSERT_EQ(Offsets(next).size(), 3u);
  EXPECT_EQ(Embedded(next, 0), Single(7));
  EXPECT_EQ(Embedded(next, 2), Single(9));

  // One read needs 8 + 2 + 12 = 22 bytes, one more than there is. When not even the first item
  // fits, the status is not kCmPacketFull, and length gives the size required.
  Context tiny(21);
  EXPECT_EQ(cm_BuildMultipleServicePacket(items_.data(), 10, tiny.get()), kCmBufferTooSmall);
  EXPECT_EQ(tiny.length, 22u) << "header, one offset and the first read";
}

TEST_F(MultipleService, APartialEmbeddedReplyIsContinued) {
  MakeReads();
  std::vector<std::vector<BYTE>> answers(7, MultipleServiceBytes("cc 00 00 00 01 02 03 04"));
  answers.push_back(MultipleServiceBytes("cc 00 06 00 01 02"));  // the eighth read delivered 2 of its 4 bytes
  Context packet;
  packet.Partial(MspReply(0x1E, answers));
  EXPECT_EQ(cm_BuildMultipleServicePacket(items_.data(), 10, packet.get()), 0);
  ASSERT_EQ(Offsets(packet).size(), 3u) << "the eighth read again, then the last two";
  // The eighth read began at offset 700 with length 4. Two bytes arrived, so it resumes at 702,
  // 0x02BE, sent as be 02 00 00.
  EXPECT_EQ(Embedded(packet, 0), "4c 02 20 6c 24 01 be 02 00 00 02 00") << "2 bytes further, 2 to go";
  EXPECT_EQ(Embedded(packet, 1), Single(8)) << "later reads start afresh";

  // When the last answer is complete, the packet starts after it.
  answers.back() = MultipleServiceBytes("cc 00 00 00 01 02 03 04");
  answers.push_back(MultipleServiceBytes("cc 00 00 00 01 02 03 04"));
  Context after;
  // Nine answers, the last with status 0: a general status of 0x1E does not by itself make the
  // builder repeat a read.
  after.Partial(MspReply(0x1E, answers));
  EXPECT_EQ(cm_BuildMultipleServicePacket(items_.data(), 10, after.get()), 0);
  ASSERT_EQ(Offsets(after).size(), 1u);
  EXPECT_EQ(Embedded(after, 0), Single(9));
}

TEST_F(MultipleService, ItemKindsAndFailures) {
  // The first word is the number of attributes that follow: two, 1 and 7.
  WORD list[] = {2, 1, 7};
  Block table;
  table.Length(8).Offset(4);
  CmServiceItem items[] = {{Path("02 20 01 24 01"), list, 0, 0, kCmServiceAttributeList},
                           {Path("02 20 6a 24 01"), &table.data, 0, 0, kCmServiceOffsetRead}};
  Context packet;
  EXPECT_EQ(cm_BuildMultipleServicePacket(items, 2, packet.get()), 0);
  // The table takes 2 + 2 x 2 = 6 bytes, so the attribute list starts at 6; it is 12 bytes long,
  // so the offset read starts at 18, 0x12. The item's kind picks the service, 03 or 4f.
  EXPECT_EQ(packet.Request(),
            "0a 02 20 02 24 01 02 00 06 00 12 00 03 02 20 01 24 01 02 00 01 00 07 00 "
            "4f 02 20 6a 24 01 04 00 00 00 08 00");

  Block noLength;
  CmServiceItem failing[] = {items[0], {Path("02 20 6c 24 01"), &noLength.data, 0, 0, kCmServiceRead}};
  Context failed;
  EXPECT_EQ(cm_BuildMultipleServicePacket(failing, 2, failed.get()), kCmItemMissing) << "the builder's status";
  CmServiceItem unknown[] = {{Path("02 20 6c 24 01"), &table.data, 0, 0, 2}};
  Context refused;
  EXPECT_EQ(cm_BuildMultipleServicePacket(unknown, 1, refused.get()), kCmRefused);

  // Restart tables that do not fit their reply.
  const std::vector<std::vector<BYTE>> broken = {
      MultipleServiceBytes("8a 00 1e 00 05 00 04 00"),                                      // five answers, table cut short
      MultipleServiceBytes("8a 00 1e 00 01 00 02 00 cc 00 06 00"),                          // the offset points into the table
      MultipleServiceBytes("8a 00 1e 00 01 00 04 00 cc 00"),                                // the answer is cut short
      MspReply(0, std::vector<std::vector<BYTE>>(3, MultipleServiceBytes("83 00 00 00"))),  // more answers than items
  };
  // The first reply claims five answers, which need a 12-byte table, but has 4 bytes after its
  // header. The last one answers three items where two are passed, so continuing from it would
  // start beyond the list.
  for (const std::vector<BYTE>& reply : broken) {
    Context bad;
    bad.Partial(reply);
    EXPECT_EQ(cm_BuildMultipleServicePacket(items, 2, bad.get()), kCmInvalidReply) << HexText(reply);
  }
}

class MultiPointReplies : public ObjectDataTest {
 protected:
  struct Merged {
    WORD result, services, status;
  };
  static Merged Merge(Context& context, WORD* tooLarge = nullptr) {
    // 0xEEEE is a value no row expects, so an output that the call leaves unwritten shows up as a
    // mismatch.
    Merged merged{0, 0xEEEE, 0xEEEE};
    merged.result = cm_BuildReadMultipleDataPoints(context.get(), &merged.services, &merged.status, tooLarge);
    return merged;
  }
};

TEST_F(MultiPointReplies, FirstReplies) {
  const std::vector<BYTE> ok1 = MultipleServiceBytes("cc 00 00 00 11 11"), ok2 = MultipleServiceBytes("cc 00 00 00 22 22");
  // Both have status 6; they differ in whether data came along. Without data there is nothing to
  // continue, so such a reply is dropped and its read can be asked for again; with data it is kept
  // as the last one.
  const std::vector<BYTE> partial = MultipleServiceBytes("cc 00 06 00"), partialData = MultipleServiceBytes("cc 00 06 00 33");
  const std::vector<BYTE> failed = MultipleServiceBytes("cc 00 05 00"), big = MultipleServiceBytes("cc 00 11 00");
  struct Case {
    const char* what;
    std::vector<BYTE> reply;
    WORD result, services, status;
    std::vector<BYTE> assembled;  // empty: none
    WORD tooLarge = 0;
  };
  // Replies behind the first partial or refused one are not kept, even successful ones. The
  // general status is then set for what remains: 0 when the kept replies all succeeded, 0x1E when
  // a failure such as 0x05 is among them. A failure counts as a complete answer and does not end
  // the scan.
  const Case cases[] = {
      {"taken as it is", MspReply(0, {ok1, ok2}), 0, 2, 0, MspReply(0, {ok1, ok2})},
      {"third of five partial without data: two kept", MspReply(0x1E, {ok1, ok2, partial, ok1, ok2}), 0, 2, 0,
       MspReply(0, {ok1, ok2})},
      {"a failure before a partial reply with data", MspReply(0x1E, {ok1, failed, partialData, ok2}), 0, 3, 6,
       MspReply(0x1E, {ok1, failed, partialData})},
      {"refused for size", MspReply(0x1E, {big, ok1, big, big}), 0, 0, 0, MspReply(0, {}), 2},
      {"every reply complete", MspReply(0x1E, {ok1, failed}), 0, 2, 0, MspReply(0x1E, {ok1, failed})},
      {"service not supported", MultipleServiceBytes("8a 00 08 00"), 8, 0, 0, {}},
      {"object state conflict", MultipleServiceBytes("8a 00 0c 00"), 12, 0, 12, {}},
      {"integrity", MultipleServiceBytes("8a 00 0f 01 0f 02"), 15, 0, 15, {}},
      {"an empty reply", MultipleServiceBytes("8a 00 00 00"), 0x22, 0, 0x22, {}},
      {"a short error reply", MultipleServiceBytes("8a 00 05 00"), 5, 0, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Context context;
    // Receive without a preceding Partial makes this the first reply: there is no assembled one to
    // join it to.
    context.Receive(c.reply);
    WORD tooLarge = 0;
    const Merged merged = Merge(context, &tooLarge);
    EXPECT_EQ(merged.result, c.result);
    EXPECT_EQ(merged.services, c.services);
    EXPECT_EQ(merged.status, c.status);
    EXPECT_EQ(context.Assembled(), HexText(c.assembled));
    EXPECT_EQ(tooLarge, c.tooLarge);
  }
}

TEST_F(MultiPointReplies, ContinuationsCompleteTheLastReply) {
  struct Case {
    const char* what;
    std::vector<BYTE> assembled, received;
    WORD services, status;
    std::vector<BYTE> merged;
  };
  const std::vector<BYTE> ok1 = MultipleServiceBytes("cc 00 00 00 11 11"), ok3 = MultipleServiceBytes("cc 00 00 00 33 33");
  // In the first row the data aa bb and cc dd become one reply under the newer status 0, and ok3
  // follows. The table grows to three entries, 8 bytes, so the offsets are worked out anew: 8, 14
  // and 22. An attribute list has a count in front of its data, so the counts are added, 1 + 1 =
  // 2, and the second is not copied.
  const Case cases[] = {
      {"a read completed, one more added", MspReply(0, {ok1, MultipleServiceBytes("cc 00 06 00 aa bb")}),
       MspReply(0, {MultipleServiceBytes("cc 00 00 00 cc dd"), ok3}), 3, 0, MspReply(0, {ok1, MultipleServiceBytes("cc 00 00 00 aa bb cc dd"), ok3})},
      {"an attribute list adds its count", MspReply(0, {MultipleServiceBytes("83 00 06 00 01 00 01 00 00 00 05 00")}),
       MspReply(0x1E, {MultipleServiceBytes("83 00 00 00 01 00 02 00 00 00 06 00")}), 1, 0,
       MspReply(0, {MultipleServiceBytes("83 00 00 00 02 00 01 00 00 00 05 00 02 00 00 00 06 00")})},
      {"still partial", MspReply(0, {MultipleServiceBytes("cc 00 06 00 aa")}), MspReply(0x1E, {MultipleServiceBytes("cc 00 06 00 bb")}), 1, 6,
       MspReply(0, {MultipleServiceBytes("cc 00 06 00 aa bb")})},
      {"a complete last reply takes nothing", MspReply(0, {ok1}), MspReply(0, {ok3}), 2, 0, MspReply(0, {ok1, ok3})},
      {"the received failure status is taken", MspReply(0, {ok1}), MspReply(0x1E, {MultipleServiceBytes("cc 00 05 00"), ok3}), 3, 0,
       MspReply(0x1E, {ok1, MultipleServiceBytes("cc 00 05 00"), ok3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Context context;
    // Partial supplies what was assembled so far and Receive the new reply; the merge needs both
    // in the context.
    context.Partial(c.assembled);
    context.Receive(c.received);
    const Merged merged = Merge(context);
    EXPECT_EQ(merged.result, 0);
    EXPECT_EQ(merged.services, c.services);
    EXPECT_EQ(merged.status, c.status);
    EXPECT_EQ(context.Assembled(), HexText(c.merged));
    EXPECT_EQ(context.owned, 1u);
  }
}

TEST_F(MultiPointReplies, OffsetsStayWithin16Bits) {
  std::vector<BYTE> large = MultipleServiceBytes("cc 00 00 00");
  // Alone this reply has offset 4. Two more entries make the table 8 bytes, so the second reply
  // would start at 8 + 65530 = 65538, beyond 16 bits. The whole is 4 + 8 + 65530 + 5 + 5 = 65552
  // bytes, the length in the trace.
  large.resize(65530, 0x5A);
  Context context;
  context.Partial(MspReply(0, {large}));
  context.Receive(MspReply(0, {MultipleServiceBytes("cc 00 00 00 01"), MultipleServiceBytes("cc 00 00 00 02")}));
  const Merged merged = Merge(context);
  EXPECT_EQ(merged.result, kCmPacketFull);
  EXPECT_EQ(context.lastStatus, kCmOffsetOverflow);
  EXPECT_TRUE(trace_.Contains("\r\n\r\nERROR - 16 bit offset (65538) too large! Data Length = 65552 bytes"))
      << trace_.text();
  EXPECT_TRUE(trace_.Contains("\r\nUse Lower RMDP Offset Threshold value\r\n\r\n"));
  WORD offsets[3];
  // The assembled reply is still there after the overflow. Its table starts at 6, behind the
  // 4-byte header and the count.
  for (int i = 0; i < 3; ++i) offsets[i] = LoadU16(context.assembled + 6 + 2 * i);
  EXPECT_EQ(offsets[0], 8);
  EXPECT_EQ(offsets[1], 0) << "the offset that passes 0xFFFE";
  EXPECT_EQ(offsets[2], 0);
}

TEST_F(MultiPointReplies, RepliesWhoseTablesDoNotFitAreRefused) {
  const std::vector<std::vector<BYTE>> broken = {
      MultipleServiceBytes("8a 00 00 00 05 00 04 00"),                                // the table is cut short
      MultipleServiceBytes("8a 00 00 00 01 00 02 00 cc 00 00 00"),                    // an offset into the table
      MultipleServiceBytes("8a 00 00 00 02 00 06 00 05 00 cc 00 00 00 cc 00 00 00"),  // descending offsets
      MultipleServiceBytes("8a 00 00 00 01 00 04 00 cc 00"),                          // an embedded header cut short
      MultipleServiceBytes("8a 00 00 00 03 00 08 00 40 00 50 00 cc 00 00 00"),        // later offsets past the end
      MultipleServiceBytes("8a 00 00 02 00 00"),                                      // extended status beyond the reply
  };
  // Each reply is tried as a first reply and as a continuation, since the two start from different
  // states. In the third, offset 5 after 6 would give the first entry a negative length; in the
  // last, two words of extended status need 4 bytes and 2 are there.
  for (const std::vector<BYTE>& reply : broken) {
    SCOPED_TRACE(HexText(reply));
    Context first;
    first.Receive(reply);
    EXPECT_EQ(Merge(first).result, kCmInvalidReply);
    EXPECT_EQ(first.assembled, nullptr);
    EXPECT_EQ(first.lastStatus, 0x22);

    Context next;
    next.Partial(MspReply(0, {MultipleServiceBytes("cc 00 06 00 01")}));
    next.Receive(reply);
    EXPECT_EQ(Merge(next).result, kCmInvalidReply);
    EXPECT_EQ(next.assembled, nullptr) << "the assembled reply is dropped";
  }
  EXPECT_EQ(cm_BuildReadMultipleDataPoints(nullptr, nullptr, nullptr, nullptr), kCmNullArgument);
}

}  // namespace
