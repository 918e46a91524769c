// Object data reads and writes: the request each class gets, the service choices, the item checks, fitting
// writes into the request buffer, and the continuation after a partial reply.
#include <functional>
#include <string>
#include <vector>

#include "ObjectRequestFixture.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/ObjectData.h"

namespace {

using Builder = WORD (*)(const AsIOI*, const CmRwData*, const CmRequestContext*);

// One row of the table-driven tests: the builder to call, the path, a function that fills in the
// items, and the status and bytes expected. A row without revision runs with the table just reset.
struct Case {
  const char* what;
  Builder builder;
  const char* path;
  std::function<void(Block&)> block;
  WORD status;
  const char* request;  // the built request; null when nothing is built
  const char* revision = nullptr;
};

class ObjectData : public ObjectDataTest {
 protected:
  // Runs one row from a clean state. A row that expects no request also checks that the context is
  // untouched, so a builder must not write before its checks have passed.
  void Run(const Case& c) {
    SCOPED_TRACE(c.what);
    // The revision table outlives a row; without the reset, "#172_4" could still apply to a later
    // row that names no revision.
    as_ResetClassRevisionTable();
    if (c.revision != nullptr) Revision(c.revision);
    Block block;
    c.block(block);
    Context context;
    EXPECT_EQ(c.builder(Path(c.path), &block.data, context.get()), c.status);
    if (c.request != nullptr) {
      EXPECT_EQ(context.Request(), c.request);
    } else {
      // 1000 is the length the context starts with and 0xEE the fill of its buffer, so both show
      // whether the builder wrote.
      EXPECT_EQ(context.length, 1000u) << "nothing built";
      EXPECT_EQ(context.buffer[0], 0xEE);
    }
  }
};

// Read as little-endian 32-bit words these are 0x11223344 and 0x55667788. Writes that count bytes
// take part of a word, as 44 33 22 for a length of 3.
const BYTE kWords[] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
const WORD kInts[] = {0xBEEF};

TEST_F(ObjectData, ReadsByClass) {
  // A data table read puts its offset into the path as an element: offset 5 adds 28 05, the path
  // size goes from 2 to 3 words, and only the count follows. The template, ERRD and memory classes
  // keep the path and send a 32-bit offset or address before the length. For user memory the item
  // given decides the service: 4c with an address, 53 with an offset. Class 172 chooses by
  // revision: 4f, 4b or 4c.
  const Case cases[] = {
      {"data table: element count, the offset as element", cm_BuildRead, "02 20 6a 24 01",
       [](Block& b) { b.Length(10).Offset(5); }, 0, "4c 03 20 6a 24 01 28 05 0a 00"},
      {"data table: its type item is no extra item", cm_BuildRead, "03 20 6a 24 01 28 09",
       [](Block& b) { b.Length(10).Offset(5).Type(0xC4); }, 0, "4c 03 20 6a 24 01 28 09 0a 00"},
      {"data table with a data pointer", cm_BuildRead, "02 20 6a 24 01", [](Block& b) { b.Length(10).Data(kWords); },
       kCmItemUnexpected, nullptr},
      {"data table without length", cm_BuildRead, "02 20 6a 24 01", [](Block& b) { b.Offset(1); }, kCmItemMissing,
       nullptr},
      {"a length of 65,536", cm_BuildRead, "02 20 6c 24 01", [](Block& b) { b.Length(0x10000); }, kCmItemMissing,
       nullptr},
      {"user template: byte offset", cm_BuildRead, "02 20 6c 24 02", [](Block& b) { b.Length(16).Offset(64); }, 0,
       "4c 02 20 6c 24 02 40 00 00 00 10 00"},
      {"offsets take 32 bits", cm_BuildRead, "02 20 6c 24 02", [](Block& b) { b.Length(16).Offset(0x12345); }, 0,
       "4c 02 20 6c 24 02 45 23 01 00 10 00"},
      {"ERRD: word offset", cm_BuildRead, "02 20 6e 24 01", [](Block& b) { b.Length(8).Offset(3); }, 0,
       "4c 02 20 6e 24 01 03 00 00 00 08 00"},
      {"user memory by address", cm_BuildRead, "02 20 72 24 01", [](Block& b) { b.Length(4).Address(0x1000); }, 0,
       "4c 02 20 72 24 01 00 10 00 00 04 00"},
      {"user memory by offset", cm_BuildRead, "02 20 72 24 01", [](Block& b) { b.Length(4).Offset(7); }, 0,
       "53 02 20 72 24 01 07 00 00 00 04 00"},
      {"controller memory", cm_BuildRead, "02 20 8e 24 01", [](Block& b) { b.Length(2).Address(0x20); }, 0,
       "4c 02 20 8e 24 01 20 00 00 00 02 00"},
      {"controller memory without address", cm_BuildRead, "02 20 8e 24 01", [](Block& b) { b.Length(2); },
       kCmItemMissing, nullptr},
      {"class 172 at revision 5", cm_BuildRead, "02 20 ac 24 01", [](Block& b) { b.ReadParameter(9).Offset(3); }, 0,
       "4f 02 20 ac 24 01 03 00 09 00"},
      {"class 172 at revision 4", cm_BuildRead, "02 20 ac 24 01", [](Block& b) { b.ReadParameter(9).Offset(3); }, 0,
       "4b 02 20 ac 24 01 03 00 09 00", "#172_4"},
      {"class 172 at revision 2", cm_BuildRead, "02 20 ac 24 01", [](Block& b) { b.ReadParameter(9); }, 0,
       "4c 02 20 ac 24 01 00 00 09 00", "#172_2"},
      {"class 178 takes no data", cm_BuildRead, "02 20 b2 24 01", [](Block&) {}, 0, "4c 02 20 b2 24 01"},
      {"any other class: the first node's member", cm_BuildRead, "03 20 6d 24 01 28 07",
       [](Block& b) { b.Length(10).Spare16(0); }, 0, "4c 03 20 6d 24 01 28 07 07 00 0a 00"},
      {"a first node of another class gives 32 bits", cm_BuildRead, "05 20 68 24 01 28 03 20 6d 24 02",
       [](Block& b) { b.Length(10).Spare16(0); }, 0, "4c 05 20 68 24 01 28 03 20 6d 24 02 03 00 00 00 0a 00"},
      {"a class without item rule takes no items", cm_BuildRead, "02 20 7f 24 01", [](Block& b) { b.Length(1); },
       kCmItemUnexpected, nullptr},
  };
  for (const Case& c : cases) Run(c);
  // Comes from the row with a length of 0x10000: the count field has 16 bits, so the length is
  // treated as missing instead of being cut to 0.
  EXPECT_TRUE(trace_.Contains("WARNING: 16 bit Length value (65536) too large in cm_GetLength()!"));
}

TEST_F(ObjectData, OffsetReadsByClass) {
  // Unlike the plain read, the offset read leaves a data table's path alone and sends the offset
  // as a 32-bit field. Segment 21 carries a 16-bit class: 31 03 is 0x0331. The two alarm log
  // classes use service 60 and end with a parameter word, sent as 0 when none is given.
  const Case cases[] = {
      {"data table", cm_BuildOffsetRead, "02 20 6a 24 01", [](Block& b) { b.Length(8).Offset(16); }, 0,
       "4f 02 20 6a 24 01 10 00 00 00 08 00"},
      {"file", cm_BuildOffsetRead, "03 21 00 1a 03 24 01", [](Block& b) { b.Length(100); }, 0,
       "4f 03 21 00 1a 03 24 01 00 00 00 00 64 00"},
      {"alarm log with its parameter", cm_BuildOffsetRead, "03 21 00 31 03 24 01",
       [](Block& b) { b.Length(4).Offset(2).OffsetParameter(5); }, 0,
       "60 03 21 00 31 03 24 01 02 00 00 00 04 00 05 00"},
      {"alarm log without it", cm_BuildOffsetRead, "03 21 00 32 03 24 01", [](Block& b) { b.Length(4); }, 0,
       "60 03 21 00 32 03 24 01 00 00 00 00 04 00 00 00"},
      {"class 999", cm_BuildOffsetRead, "03 21 00 e7 03 24 01", [](Block& b) { b.Length(4); }, kCmClassNotSupported,
       nullptr},
      {"without length", cm_BuildOffsetRead, "02 20 6a 24 01", [](Block& b) { b.Offset(4); }, kCmItemMissing, nullptr},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ObjectData, WritesByClass) {
  // The length counts units that depend on the class: elements for a data table, bytes for a user
  // template, 4-byte words for ERRD and the memory classes. A masked write of 2 words sends the
  // size 8, two words of the first mask, then two of the second; each mask has three words, so a
  // length of 4 is refused. User memory by offset stops at 0x3FFF words because 0x4000 x 4 = 65536
  // bytes no longer fits 16 bits.
  const Case cases[] = {
      {"data table: type, count, elements", cm_BuildWrite, "02 20 6a 24 01",
       [](Block& b) { b.Type(0xC4).Length(2).Data(kWords).Offset(3); }, 0,
       "4d 03 20 6a 24 01 28 03 c4 00 02 00 44 33 22 11 88 77 66 55"},
      {"data table: the low 12 bits of the type", cm_BuildWrite, "02 20 6a 24 01",
       [](Block& b) { b.Type(0x20C3).Length(1).Data(kInts); }, 0, "4d 02 20 6a 24 01 c3 00 01 00 ef be"},
      {"data table without type", cm_BuildWrite, "02 20 6a 24 01", [](Block& b) { b.Length(1).Data(kInts); },
       kCmItemMissing, nullptr},
      {"masked data table write", cm_BuildWrite, "02 20 6a 24 01",
       [](Block& b) { b.Length(2).Masks(0xFFFF0000, 0x0000FFFF, 0, 1, 2, 0); }, 0,
       "4e 02 20 6a 24 01 08 00 00 00 ff ff ff ff 00 00 01 00 00 00 02 00 00 00"},
      {"masked write beyond the mask words", cm_BuildWrite, "02 20 6a 24 01",
       [](Block& b) { b.Length(4).Masks(0, 0, 0, 0, 0, 0); }, kCmRefused, nullptr},
      {"user template: bytes", cm_BuildWrite, "02 20 6c 24 01", [](Block& b) { b.Offset(10).Length(3).Data(kWords); },
       0, "4d 02 20 6c 24 01 0a 00 00 00 03 00 44 33 22"},
      {"ERRD: words", cm_BuildWrite, "02 20 6e 24 01", [](Block& b) { b.Offset(2).Length(1).Data(kWords); }, 0,
       "4d 02 20 6e 24 01 02 00 00 00 01 00 44 33 22 11"},
      {"user memory by address: 0x4B", cm_BuildWrite, "02 20 72 24 01",
       [](Block& b) { b.Address(0x100).Length(2).Data(kWords); }, 0,
       "4b 02 20 72 24 01 00 01 00 00 02 00 44 33 22 11 88 77 66 55"},
      {"user memory by offset: 0x54", cm_BuildWrite, "02 20 72 24 01",
       [](Block& b) { b.Offset(2).Length(1).Data(kWords); }, 0, "54 02 20 72 24 01 02 00 00 00 01 00 44 33 22 11"},
      {"user memory by offset beyond 0x3FFF words", cm_BuildWrite, "02 20 72 24 01",
       [](Block& b) { b.Length(0x4000).Data(kWords); }, kCmRefused, nullptr},
      {"controller memory", cm_BuildWrite, "02 20 8e 24 01", [](Block& b) { b.Address(0x40).Length(1).Data(kWords); },
       0, "4d 02 20 8e 24 01 40 00 00 00 01 00 44 33 22 11"},
      {"any other class keeps its path", cm_BuildWrite, "03 20 6d 24 01 28 07",
       [](Block& b) { b.Address(0).Length(1).Data(kWords).Spare32(0); }, 0,
       "4d 03 20 6d 24 01 28 07 00 00 00 00 01 00 44 33 22 11"},
      {"a write without data", cm_BuildWrite, "02 20 6e 24 01", [](Block& b) { b.Length(1); }, kCmItemMissing, nullptr},
  };
  for (const Case& c : cases) Run(c);
  EXPECT_TRUE(trace_.Contains("\r\nERROR: Length param too large!"));
}

TEST_F(ObjectData, OffsetWritesByClass) {
  // Here the length counts bytes, and a mode byte stands between offset and length for data tables
  // but not for files or alarm logs. Masked bytes come from the mask words in little-endian order:
  // 5 bytes of 0x11223344, 0x55 are 44 33 22 11 55. Three words per mask give the limit of 12
  // bytes.
  const Case cases[] = {
      {"data table: the mode byte is always there", cm_BuildOffsetWrite, "02 20 6a 24 01",
       [](Block& b) { b.Offset(4).Length(3).Data(kWords); }, 0, "50 02 20 6a 24 01 04 00 00 00 00 03 00 44 33 22"},
      {"data table with mode and trailing block", cm_BuildOffsetWrite, "02 20 6a 24 01",
       [](Block& b) { b.Offset(4).Length(2).Data(kWords).Mode(2).Trailing("02 00 aa bb"); }, 0,
       "50 02 20 6a 24 01 04 00 00 00 02 02 00 44 33 02 00 aa bb"},
      {"masked data table bytes", cm_BuildOffsetWrite, "02 20 6a 24 01",
       [](Block& b) { b.Offset(1).Length(5).Masks(0x11223344, 0x55, 0, 0x01020304, 0x66, 0); }, 0,
       "51 02 20 6a 24 01 01 00 00 00 00 05 00 44 33 22 11 55 04 03 02 01 66"},
      {"masked beyond 12 bytes", cm_BuildOffsetWrite, "02 20 6a 24 01",
       [](Block& b) { b.Length(13).Masks(0, 0, 0, 0, 0, 0); }, kCmRefused, nullptr},
      {"file", cm_BuildOffsetWrite, "03 21 00 1a 03 24 01", [](Block& b) { b.Offset(8).Length(2).Data(kWords); }, 0,
       "50 03 21 00 1a 03 24 01 08 00 00 00 02 00 44 33"},
      {"alarm log", cm_BuildOffsetWrite, "03 21 00 31 03 24 01", [](Block& b) { b.Length(1).Data(kWords); }, 0,
       "61 03 21 00 31 03 24 01 00 00 00 00 01 00 44"},
      {"class 999", cm_BuildOffsetWrite, "03 21 00 e7 03 24 01", [](Block& b) { b.Length(1).Data(kWords); },
       kCmClassNotSupported, nullptr},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ObjectData, BytesPerElementWinsOverTheTypeSize) {
  Block block;
  // Type 0xC4 is a DINT of 4 bytes, but 2 bytes per element are given: two elements send 4 bytes
  // of data, not 8. The mismatch is counted as an internal error and does not stop the write.
  block.Type(0xC4).Length(2).Data(kWords).BytesPerElement(2);
  Context context;
  // The counter is not reset between tests, so the difference is compared, not the value.
  const WORD errors = as_GetInternalErrorCount();
  EXPECT_EQ(cm_BuildWrite(Path("02 20 6a 24 01"), &block.data, context.get()), 0);
  EXPECT_EQ(context.Request(), "4d 02 20 6a 24 01 c4 00 02 00 44 33 22 11");
  EXPECT_EQ(as_GetInternalErrorCount() - errors, 1);
}

TEST_F(ObjectData, WritesAreFittedIntoTheRequestBuffer) {
  // Static so that the lambdas below can use it without a capture. 4,000 bytes cover the longest
  // write here, 1,000 words.
  static std::vector<BYTE> data(4000, 0x5A);
  struct Fit {
    const char* what;
    Builder builder;
    const char* path;
    std::function<void(Block&)> block;
    DWORD capacity;
    // Behind a two-word path the count is at 6 + 4 = 10 after a 32-bit offset, at 8 after a data
    // table's type, and at 11 when the mode byte precedes it. The alarm log path is one word
    // longer, which gives 12.
    size_t countAt;  // where the request's count field is
    WORD count;      // what it says
  };
  // The expected counts stay a little below the bare room. For ERRD, 500 - 12 header bytes would
  // hold 122 words, yet 120 are sent, 492 bytes in total; the user template sends 181 bytes where
  // 188 would fit. They cannot be worked out from the capacity and header size alone.
  const Fit cases[] = {
      {"1,000 words of ERRD into 500 bytes", cm_BuildWrite, "02 20 6e 24 01",
       [](Block& b) { b.Length(1000).Data(data.data()); }, 500, 10, 120},
      {"data table elements", cm_BuildWrite, "02 20 6a 24 01",
       [](Block& b) { b.Type(0xC4).Length(200).Data(data.data()); }, 300, 8, 71},
      {"user template bytes", cm_BuildWrite, "02 20 6c 24 01", [](Block& b) { b.Length(1000).Data(data.data()); }, 200,
       10, 181},
      {"user memory words", cm_BuildWrite, "02 20 72 24 01",
       [](Block& b) { b.Address(0).Length(100).Data(data.data()); }, 200, 10, 46},
      {"controller memory words", cm_BuildWrite, "02 20 8e 24 01",
       [](Block& b) { b.Address(0).Length(100).Data(data.data()); }, 200, 10, 46},
      {"data table offset write", cm_BuildOffsetWrite, "02 20 6a 24 01",
       [](Block& b) { b.Length(500).Data(data.data()); }, 200, 11, 177},
      {"alarm log offset write", cm_BuildOffsetWrite, "03 21 00 31 03 24 01",
       [](Block& b) { b.Length(500).Data(data.data()); }, 200, 12, 175},
  };
  for (const Fit& c : cases) {
    SCOPED_TRACE(c.what);
    Block block;
    c.block(block);
    Context context(c.capacity);
    // kCmPartialWrite comes with a valid, shorter request. The caller has to send the rest later,
    // and the count in the request says how much this one carries.
    EXPECT_EQ(c.builder(Path(c.path), &block.data, context.get()), kCmPartialWrite);
    EXPECT_LE(context.length, c.capacity);
    const WORD count = LoadU16(context.buffer.data() + c.countAt);
    EXPECT_EQ(count, c.count);
  }
  Block block;
  // The request takes 6 + 4 + 2 + 10 = 22 bytes, far below 200, so the status is 0 and not
  // kCmPartialWrite.
  block.Length(10).Data(data.data());
  Context context(200);
  EXPECT_EQ(cm_BuildWrite(Path("02 20 6c 24 01"), &block.data, context.get()), 0) << "what fits is not cut";
  EXPECT_EQ(context.length, 22u);
}

// A partial reply: service, reserved byte, status 6, extended status size, then the data.
std::vector<BYTE> PartialReply(const std::string& head, size_t zeros, const std::string& tail = "") {
  // The delivered data is zeros because continuations depend on its length, not its content. Bytes
  // that do matter go into head, such as a data type, or into tail, such as the parameters class
  // 172 returns last.
  std::vector<BYTE> reply = HexBytes(head);
  reply.insert(reply.end(), zeros, 0);
  const std::vector<BYTE> end = HexBytes(tail);
  reply.insert(reply.end(), end.begin(), end.end());
  return reply;
}

TEST_F(ObjectData, ContinuationAfterAPartialReply) {
  struct Continued {
    const char* what;
    Builder builder;
    const char* path;
    std::function<void(Block&)> block;
    std::vector<BYTE> reply;
    WORD status;
    const char* request;
  };
  // The delivered bytes are turned into the class's unit, added to the offset and taken off the
  // length. For DINTs, 400 / 4 = 100 elements: 10 + 100 = 110 (6e) and 150 - 100 = 50 (32). User
  // memory by address moves in bytes but counts words: 40 bytes give 0x1000 + 40 = 0x1028 and 20 -
  // 10 = 10. The two type bytes, a structure's two further bytes and extended status are not data.
  // A file keeps its offset and loses 2 bytes first: 22 - 2 = 20, so 80 remain.
  const Continued cases[] = {
      {"400 bytes of DINT data: 100 elements further", cm_BuildRead, "02 20 6a 24 01",
       [](Block& b) { b.Length(150).Offset(10); }, PartialReply("cc 00 06 00 c4 00", 400), 0,
       "4c 03 20 6a 24 01 28 6e 32 00"},
      {"a structure table by its bytes per element", cm_BuildRead, "03 20 6a 24 01 28 00",
       [](Block& b) { b.Length(10).BytesPerElement(12); }, PartialReply("cc 00 06 00 a0 02 ce 8f", 36), 0,
       "4c 03 20 6a 24 01 28 03 07 00"},
      {"user template bytes", cm_BuildRead, "02 20 6c 24 01", [](Block& b) { b.Length(300); },
       PartialReply("cc 00 06 00", 100), 0, "4c 02 20 6c 24 01 64 00 00 00 c8 00"},
      {"a reply with extended status", cm_BuildRead, "02 20 6c 24 01", [](Block& b) { b.Length(300); },
       PartialReply("cc 00 06 01 aa bb", 10), 0, "4c 02 20 6c 24 01 0a 00 00 00 22 01"},
      {"ERRD words", cm_BuildRead, "02 20 6e 24 01", [](Block& b) { b.Length(50).Offset(2); },
       PartialReply("cc 00 06 00", 40), 0, "4c 02 20 6e 24 01 0c 00 00 00 28 00"},
      {"user memory by offset", cm_BuildRead, "02 20 72 24 01", [](Block& b) { b.Length(20); },
       PartialReply("d3 00 06 00", 40), 0, "53 02 20 72 24 01 0a 00 00 00 0a 00"},
      {"user memory by address", cm_BuildRead, "02 20 72 24 01", [](Block& b) { b.Length(20).Address(0x1000); },
       PartialReply("cc 00 06 00", 40), 0, "4c 02 20 72 24 01 28 10 00 00 0a 00"},
      {"controller memory", cm_BuildRead, "02 20 8e 24 01", [](Block& b) { b.Length(20).Address(0x1000); },
       PartialReply("cc 00 06 00", 40), 0, "4c 02 20 8e 24 01 28 10 00 00 0a 00"},
      {"class 172: the reply's parameters and service", cm_BuildRead, "02 20 ac 24 01",
       [](Block& b) { b.ReadParameter(1); }, PartialReply("cb 00 06 00", 10, "34 12 78 56"), 0,
       "4b 02 20 ac 24 01 34 12 78 56"},
      {"data table offset read", cm_BuildOffsetRead, "02 20 6a 24 01", [](Block& b) { b.Length(100).Offset(16); },
       PartialReply("cf 00 06 00", 30), 0, "4f 02 20 6a 24 01 2e 00 00 00 46 00"},
      {"alarm log offset read", cm_BuildOffsetRead, "03 21 00 31 03 24 01", [](Block& b) { b.Length(100); },
       PartialReply("e0 00 06 00", 20), 0, "60 03 21 00 31 03 24 01 14 00 00 00 50 00 00 00"},
      {"file offset read keeps its offset", cm_BuildOffsetRead, "03 21 00 1a 03 24 01",
       [](Block& b) { b.Length(100).Offset(5); }, PartialReply("cf 00 06 00", 22), 0,
       "4f 03 21 00 1a 03 24 01 05 00 00 00 50 00"},
      {"more delivered than asked", cm_BuildRead, "02 20 6c 24 01", [](Block& b) { b.Length(10); },
       PartialReply("cc 00 06 00", 20), kCmInvalidReply, nullptr},
      {"more elements than asked", cm_BuildRead, "02 20 6a 24 01", [](Block& b) { b.Length(2); },
       PartialReply("cc 00 06 00 c4 00", 12), kCmInvalidReply, nullptr},
      {"a header longer than the reply", cm_BuildRead, "02 20 6c 24 01", [](Block& b) { b.Length(10); },
       PartialReply("cc 00 06 03 00 00", 0), kCmInvalidReply, nullptr},
      {"a file reply without its 2 bytes", cm_BuildOffsetRead, "03 21 00 1a 03 24 01", [](Block& b) { b.Length(100); },
       PartialReply("cf 00 06 00", 1), kCmInvalidReply, nullptr},
      {"class 172 without its parameters", cm_BuildRead, "02 20 ac 24 01", [](Block& b) { b.ReadParameter(1); },
       PartialReply("cb 00 06 00", 3), kCmInvalidReply, nullptr},
      {"a data table reply without type", cm_BuildRead, "02 20 6a 24 01", [](Block& b) { b.Length(10); },
       PartialReply("cc 00 06 00", 1), kCmInvalidReply, nullptr},
  };
  for (const Continued& c : cases) {
    SCOPED_TRACE(c.what);
    Block block;
    c.block(block);
    Context context;
    // Installed before the build, because the builder tells a continuation from a first request by
    // the partial reply in the context.
    context.Partial(c.reply);
    EXPECT_EQ(c.builder(Path(c.path), &block.data, context.get()), c.status);
    // Rows that expect kCmInvalidReply have no request to compare; such a reply delivers more than
    // was asked or is too short for the fields it must hold.
    if (c.request != nullptr) {
      EXPECT_EQ(context.Request(), c.request);
    }
  }
}

TEST_F(ObjectData, ContinuationEdges) {
  Block block;
  // The reply names type c3, an INT of 2 bytes, but the item says 4 bytes per element and wins: 8
  // / 4 = 2 elements are done and 8 remain. By the type's size it would be 4 done and 6 left.
  block.Length(10).BytesPerElement(4);
  Context context;
  context.Partial(PartialReply("cc 00 06 00 c3 00", 8));
  EXPECT_EQ(cm_BuildRead(Path("02 20 6a 24 01"), &block.data, context.get()), 0);
  EXPECT_EQ(context.Request(), "4c 03 20 6a 24 01 28 02 08 00") << "4 bytes per element, not the INT's 2";
  EXPECT_TRUE(trace_.Contains(
      "\r\nINFO: cm_AifReadData Table: FormalType 00c3 - BytesPerElement 4 - bpeValue (DTType_decode) 2"));

  const WORD errors = as_GetInternalErrorCount();
  Block words;
  words.Length(10);
  Context odd;
  // Six bytes are one and a half ERRD words. The build still returns 0, so the internal error
  // count is the only sign of it that is checked here.
  odd.Partial(PartialReply("cc 00 06 00", 6));
  EXPECT_EQ(cm_BuildRead(Path("02 20 6e 24 01"), &words.data, odd.get()), 0);
  EXPECT_EQ(as_GetInternalErrorCount() - errors, 1) << "ERRD data that is no whole number of words";

  Block changes;
  changes.ReadParameter(1);
  Context refused;
  // A last status of 12, object state conflict, makes the class 172 read refuse to build, and the
  // buffer keeps its fill.
  refused.lastStatus = 12;
  EXPECT_EQ(cm_BuildRead(Path("02 20 ac 24 01"), &changes.data, refused.get()), kCmRefused);
  EXPECT_EQ(refused.buffer[0], 0xEE);

  EXPECT_EQ(cm_BuildRead(Path("02 20 6c 24 01"), &words.data, nullptr), kCmNullArgument);
  // The request needs 6 + 4 + 2 = 12 bytes. As with the packet builder, length reports the size
  // required when the buffer is too small.
  Context small(8);
  EXPECT_EQ(cm_BuildRead(Path("02 20 6c 24 01"), &words.data, small.get()), kCmBufferTooSmall);
  EXPECT_EQ(small.length, 12u) << "the required length";
}

}  // namespace
