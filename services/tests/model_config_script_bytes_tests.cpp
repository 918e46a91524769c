// The bytes behind a port's configuration scripts: texts that carry bytes two to a code unit, the walk over a
// single-message stream, and the object type to CIP class tables in both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ConfigScriptBytes.h"

namespace {

using config_script::StreamVerdict;

TEST(ConfigScriptBytes, TextsCarryTwoBytesPerCodeUnitLowByteFirst) {
  // Each pair joins low byte first: 0x01, 0x02 becomes 0x0201 and 0xFF, 0x00 becomes 0x00FF. The
  // last pair gives 0x8000, so a code unit with its top bit set must survive too.
  const std::vector<BYTE> bytes = {0x01, 0x02, 0xFF, 0x00, 0x00, 0x80};
  const CString text = config_script::TextOfBytes(bytes);
  ASSERT_EQ(text.GetLength(), 3);
  EXPECT_EQ(static_cast<unsigned>(text[0]), 0x0201u);
  EXPECT_EQ(static_cast<unsigned>(text[1]), 0x00FFu);
  EXPECT_EQ(static_cast<unsigned>(text[2]), 0x8000u);
  EXPECT_EQ(config_script::BytesOfText(text), bytes);
  EXPECT_TRUE(config_script::BytesOfText(CString()).empty());

  // An odd last byte keeps a code unit of its own rather than being dropped.
  const CString odd = config_script::TextOfBytes(std::vector<BYTE>{0x11, 0x22, 0x33});
  ASSERT_EQ(odd.GetLength(), 2);
  // The missing high byte counts as 0, so 0x33 alone becomes 0x0033. Such a text reads back as
  // four bytes, which is why a stream of odd length comes back with a closing 0.
  EXPECT_EQ(static_cast<unsigned>(odd[1]), 0x0033u);
}

TEST(ConfigScriptBytes, SingleMessageStreamsEndWhereTheyShould) {
  struct Case {
    const char* name;
    std::vector<BYTE> stream;
    StreamVerdict verdict;
    size_t records;
  };
  // A record is a five-byte header and its data: type 17, instance 0x1234 low byte first,
  // attribute 7, length 2, then the two data bytes.
  const std::vector<BYTE> record = {17, 0x34, 0x12, 7, 2, 0xAA, 0xBB};  // 7 bytes
  // Puts a tail behind one whole record, so the verdict of such a case hangs on the tail alone.
  auto with = [&](std::vector<BYTE> tail) {
    std::vector<BYTE> stream = record;
    stream.insert(stream.end(), tail.begin(), tail.end());
    return stream;
  };
  // After a record the walk accepts the end, one closing 0 or another whole record. A header with
  // length 0 passes in the middle of a stream but is refused as its last five bytes. An overrun is
  // a header that announces more than is left, such as length 9 with three bytes behind it.
  const std::vector<Case> cases = {
      {"empty", {}, StreamVerdict::kComplete, 0},
      {"a lone closing 0", {0}, StreamVerdict::kComplete, 0},
      {"ends at its length", record, StreamVerdict::kComplete, 1},
      {"one closing 0", with({0}), StreamVerdict::kComplete, 1},
      {"two records", with({3, 1, 0, 9, 1, 0x55, 0}), StreamVerdict::kComplete, 2},
      {"a record without data, then more", with({3, 1, 0, 9, 0, 3, 2, 0, 9, 1, 0x66}), StreamVerdict::kComplete, 3},
      {"one stray byte", with({7}), StreamVerdict::kLengthIncorrect, 0},
      {"two zero bytes", with({0, 0}), StreamVerdict::kLengthIncorrect, 0},
      {"three stray bytes", with({1, 2, 3}), StreamVerdict::kLengthIncorrect, 0},
      {"a header alone", with({1, 2, 3, 4, 0}), StreamVerdict::kLengthIncorrect, 0},
      {"data past the end", with({1, 0, 0, 5, 9, 1, 2, 3}), StreamVerdict::kRecordOverrun, 0},
      {"the last data byte missing", {1, 0, 0, 5, 3, 0xA, 0xB}, StreamVerdict::kRecordOverrun, 0},
  };
  for (const Case& c : cases) {
    std::vector<config_script::SingleMessageRecord> records;
    EXPECT_EQ(config_script::WalkSingleMessageStream(c.stream, &records), c.verdict) << c.name;
    // A refused stream hands out no records, not even the whole one in front of the bad tail, so a
    // caller cannot take half a stream by mistake.
    EXPECT_EQ(records.size(), c.records) << c.name;
  }

  std::vector<config_script::SingleMessageRecord> records;
  ASSERT_EQ(config_script::WalkSingleMessageStream(with({0}), &records), StreamVerdict::kComplete);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].nObjectType, 17);
  EXPECT_EQ(records[0].nInstanceLow, 0x34);
  EXPECT_EQ(records[0].nInstanceHigh, 0x12);
  EXPECT_EQ(records[0].nAttribute, 7);
  EXPECT_EQ(records[0].data, (std::vector<BYTE>{0xAA, 0xBB}));
}

TEST(ConfigScriptBytes, ObjectTypesMapToClassesAndBack) {
  struct Row {
    int type;
    int cls;
  };
  // From type 3 on the class is the type plus 144, so 16 gives 160. Type 1 breaks the pattern with
  // 146, and type 2 has no row.
  const std::vector<Row> numbered = {{1, 146},  {3, 147},  {4, 148},  {5, 149},  {6, 150},
                                     {7, 151},  {8, 152},  {9, 153},  {10, 154}, {11, 155},
                                     {12, 156}, {13, 157}, {14, 158}, {15, 159}, {16, 160}};
  const std::vector<Row> others = {{1, 146},  {3, 147},  {5, 149},  {6, 150},  {17, 148}, {19, 151},
                                   {20, 152}, {23, 157}, {24, 155}, {25, 156}, {30, 158}, {33, 153}};
  for (int productType : {110, 128}) {
    for (const Row& row : numbered) {
      // This table ignores the channel: both must give the same class.
      for (int channel : {0, 1}) EXPECT_EQ(config_script::ScriptObjectClass(productType, row.type, channel), row.cls);
      EXPECT_EQ(config_script::ScriptObjectType(productType, row.cls), row.type);
    }
    // An unknown type or class gives 0 instead of an error, so callers have to treat 0 as no
    // match.
    EXPECT_EQ(config_script::ScriptObjectClass(productType, 17, 0), 0);
    EXPECT_EQ(config_script::ScriptObjectType(productType, 145), 0);
  }
  // Product type 0 stands in for an unlisted one: whatever is not 110 or 128 falls to the second
  // table.
  for (int productType : {123, 127, 0}) {
    for (const Row& row : others) {
      EXPECT_EQ(config_script::ScriptObjectClass(productType, row.type, 0), row.cls) << row.type;
      EXPECT_EQ(config_script::ScriptObjectType(productType, row.cls), row.type) << row.cls;
    }
    // Types 3 and 30 take classes of their own on the second channel; the rest keep theirs.
    EXPECT_EQ(config_script::ScriptObjectClass(productType, 3, 1), 159);
    EXPECT_EQ(config_script::ScriptObjectClass(productType, 30, 1), 160);
    EXPECT_EQ(config_script::ScriptObjectClass(productType, 17, 1), 148);
    // Classes 147 and 159 both lead back to type 3. The way back takes no channel and cannot tell
    // which one the class came from, so the caller must know it.
    EXPECT_EQ(config_script::ScriptObjectType(productType, 159), 3);
    EXPECT_EQ(config_script::ScriptObjectType(productType, 160), 30);
    for (int unknown : {0, 2, 4, 16, 255}) EXPECT_EQ(config_script::ScriptObjectClass(productType, unknown, 0), 0);
    // Class 154 is a gap here although it is type 10 in the other table.
    for (int unknown : {0, 145, 154, 161}) EXPECT_EQ(config_script::ScriptObjectType(productType, unknown), 0);
  }
  // The table that decides is the product type's: type 4 is class 148 only for 110 and 128, type 17 for the rest.
  EXPECT_EQ(config_script::ScriptObjectClass(110, 4, 0), 148);
  EXPECT_EQ(config_script::ScriptObjectClass(123, 4, 0), 0);
  EXPECT_EQ(config_script::ScriptObjectType(128, 148), 4);
  EXPECT_EQ(config_script::ScriptObjectType(123, 148), 17);
}

}  // namespace
