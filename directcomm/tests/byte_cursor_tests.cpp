/*
 * Checks the bounds rules of the little-endian reader and writer over byte buffers. Both advance a
 * position on success and, when an access does not fit, refuse it, turn Ok() false and call an
 * optional overrun hook. The failure mark stays, yet later accesses that fit still succeed, so a
 * caller may test Ok() once after a run of calls. Skip is the exception to staying put: when it
 * fails it moves to the end. A writer can also measure, counting bytes with no buffer behind it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HexText.h"
#include "cip/ByteCursor.h"

namespace {

// Shared by the tests that pass the hook, so each sets it to zero before it builds its cursor.
int g_overruns = 0;
void CountOverrun() { ++g_overruns; }

TEST(ByteCursor, ValuesAreLittleEndianAtAnyWidthAndAlignment) {
  BYTE bytes[16] = {};
  ByteWriter out(bytes, sizeof bytes);
  EXPECT_TRUE(out.U8(0xFE));
  EXPECT_TRUE(out.U16(0x1234));
  EXPECT_TRUE(out.U32(0x89ABCDEF));
  EXPECT_TRUE(out.U64(0x0102030405060708ull));
  // The width is one byte, so 0xA1B2C3 leaves only its low byte, c3, at the end of the text below.
  EXPECT_TRUE(out.Uint(0xA1B2C3, 1));  // cut to its width
  EXPECT_EQ(HexText(bytes, out.Position()), "fe 34 12 ef cd ab 89 08 07 06 05 04 03 02 01 c3");

  ByteReader in(bytes, out.Position());
  BYTE u8 = 0;
  WORD u16 = 0;
  DWORD u32 = 0;
  ULONGLONG u64 = 0;
  ASSERT_TRUE(in.U8(u8) && in.U16(u16) && in.U32(u32) && in.Uint(u64, 8));
  EXPECT_EQ(u8, 0xFE);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0x89ABCDEFu);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  // The writes took 1 + 2 + 4 + 8 + 1 = 16 bytes and the reads 15, so the cut byte is left.
  EXPECT_EQ(in.Remaining(), 1u);
  // Offset 1 is an odd address holding 34 12; offset 3 holds ef cd ab, which makes 0xABCDEF at a
  // width of three.
  EXPECT_EQ(LoadU16(bytes + 1), 0x1234);
  EXPECT_EQ(LoadLittleEndian(bytes + 3, 3), 0xABCDEFu);
}

// Every read that does not fit fails, leaves the value and the position as they were, marks the reader and
// calls the hook; reads that fit still work afterwards.
TEST(ByteCursor, ReadsPastTheEndFailWithoutMoving) {
  const std::vector<BYTE> data = HexBytes("01 02 03");
  struct Case {
    const char* name;
    bool (*read)(ByteReader&);  // true when the read succeeded or changed the value it was given
  };
  // Each value starts at one its read could not have produced unnoticed, mostly 7, so a failed
  // read that still stored something counts as a success and fails the case. The sequential and
  // the positioned reads both appear.
  const Case cases[] = {
      {"U32", [](ByteReader& r) { DWORD v = 7; return r.U32(v) || v != 7; }},
      {"Uint 4", [](ByteReader& r) { ULONGLONG v = 7; return r.Uint(v, 4) || v != 7; }},
      {"Uint wider than 8", [](ByteReader& r) { ULONGLONG v = 7; return r.Uint(v, 9) || v != 7; }},
      {"Bytes", [](ByteReader& r) { BYTE b[4] = {}; return r.Bytes(b, 4); }},
      {"U16At the last byte", [](ByteReader& r) { WORD v = 7; return r.U16At(2, v) || v != 7; }},
      {"U8At past the end", [](ByteReader& r) { BYTE v = 7; return r.U8At(3, v) || v != 7; }},
      {"offset beyond any size", [](ByteReader& r) { WORD v = 0; return r.U16At(static_cast<size_t>(-1), v); }},
      {"BytesAt", [](ByteReader& r) { BYTE b[2] = {}; return r.BytesAt(2, b, 2); }},
  };
  for (const Case& c : cases) {
    g_overruns = 0;
    ByteReader in(data.data(), data.size(), CountOverrun);
    EXPECT_FALSE(c.read(in)) << c.name;
    EXPECT_EQ(in.Position(), 0u) << c.name;
    EXPECT_FALSE(in.Ok()) << c.name;
    EXPECT_EQ(g_overruns, 1) << c.name;
    WORD word = 0;
    // The failed read left the position at 0, so this one takes 01 02 and gives 0x0201 although
    // the reader is already marked.
    EXPECT_TRUE(in.U16(word)) << c.name;
    EXPECT_EQ(word, 0x0201) << c.name;
  }
}

TEST(ByteCursor, SkippingStopsAtTheEnd) {
  const std::vector<BYTE> data = HexBytes("01 02 03 04");
  ByteReader in(data.data(), data.size());
  EXPECT_TRUE(in.Skip(1));
  EXPECT_EQ(in.SkipAtMost(2), 2u);
  // One byte was skipped and then two, so one of the four is left and the request for five answers
  // 1.
  EXPECT_EQ(in.SkipAtMost(5), 1u) << "only what is left";
  EXPECT_TRUE(in.Ok()) << "passing over at most is no failure";
  ByteReader strict(data.data(), data.size());
  EXPECT_FALSE(strict.Skip(5));
  EXPECT_EQ(strict.Position(), 4u) << "a failed skip ends at the end";
  EXPECT_FALSE(strict.Ok());
}

TEST(ByteCursor, NoDataReadsAsEmpty) {
  // A null pointer overrides the stated length of 100, so the access fails on its bounds and the
  // pointer is not read through.
  ByteReader in(nullptr, 100);
  BYTE value = 0;
  EXPECT_EQ(in.Length(), 0u);
  EXPECT_FALSE(in.U8(value));
  ByteWriter out(nullptr, 100);
  EXPECT_EQ(out.Remaining(), 0u);
  EXPECT_FALSE(out.U8(1));
}

TEST(ByteCursor, WritesBeyondTheRoomFailAndLeaveTheBytesAlone) {
  // The writer is told of four of the five bytes; the fifth keeps 0xEE as a guard that shows any
  // write past the room.
  std::vector<BYTE> bytes(5, 0xEE);
  g_overruns = 0;
  ByteWriter out(bytes.data(), 4, CountOverrun);
  EXPECT_TRUE(out.U16(0x0102));
  // Two of four bytes are used, so four, three and three more do not fit. Each failure keeps the
  // position at 2 and calls the hook once, three in all.
  EXPECT_FALSE(out.U32(0x03040506));
  EXPECT_FALSE(out.Zeros(3));
  EXPECT_FALSE(out.Advance(3));
  EXPECT_EQ(out.Position(), 2u);
  EXPECT_FALSE(out.Ok());
  EXPECT_EQ(g_overruns, 3);
  EXPECT_TRUE(out.U16(0x0304));
  EXPECT_FALSE(out.U8(5));
  EXPECT_EQ(HexText(bytes), "02 01 04 03 ee") << "nothing past the room";
}

TEST(ByteCursor, RewritesOnlyWhatWasWritten) {
  BYTE bytes[6] = {};
  ByteWriter out(bytes, sizeof bytes);
  out.Zeros(2);
  out.U16(0xAAAA);
  EXPECT_TRUE(out.U16At(0, 0x0102));
  EXPECT_TRUE(out.U8At(3, 0x33));
  // Four bytes are written, and a word at offset 3 would cover bytes 3 and 4. The next offset is
  // the largest size_t, where adding the width would wrap to 1, so a plain sum check would let it
  // through.
  EXPECT_FALSE(out.U16At(3, 0xFFFF)) << "it would reach past the written bytes";
  EXPECT_FALSE(out.U16At(static_cast<size_t>(-1), 0xFFFF));
  EXPECT_EQ(HexText(bytes, sizeof bytes), "02 01 aa 33 00 00");
  EXPECT_EQ(out.Position(), 4u);
}

TEST(ByteCursor, MeasuringCountsWithoutStoring) {
  ByteWriter measure = ByteWriter::Measuring();
  EXPECT_EQ(measure.Here(), nullptr);
  EXPECT_TRUE(measure.U8(1) && measure.U32(2) && measure.Zeros(3) && measure.Advance(4));
  const BYTE bytes[5] = {};
  EXPECT_TRUE(measure.Bytes(bytes, sizeof bytes));
  EXPECT_TRUE(measure.U16At(0, 7));
  // 1 + 4 + 3 + 4 + 5 = 17; the word rewritten at offset 0 adds nothing.
  EXPECT_EQ(measure.Position(), 17u);
}

TEST(ByteCursor, CopiesFromAReaderOnlyWhenBothSidesHoldTheBytes) {
  const std::vector<BYTE> data = HexBytes("0a 0b 0c");
  BYTE bytes[2] = {};
  ByteReader in(data.data(), data.size());
  ByteWriter out(bytes, sizeof bytes);
  // The writer's room must be checked before the reader moves, or the three bytes would be lost to
  // the next copy.
  EXPECT_FALSE(out.CopyFrom(in, 3)) << "no room for three";
  EXPECT_EQ(in.Position(), 0u);
  EXPECT_TRUE(out.CopyFrom(in, 2));
  EXPECT_EQ(HexText(bytes, 2), "0a 0b");
  EXPECT_EQ(in.Position(), 2u);
  BYTE more[4] = {};
  ByteWriter roomy(more, sizeof more);
  EXPECT_FALSE(roomy.CopyFrom(in, 2)) << "the reader has one byte left";
  EXPECT_EQ(roomy.Position(), 0u);
  EXPECT_EQ(in.Position(), 2u);
}

}  // namespace
