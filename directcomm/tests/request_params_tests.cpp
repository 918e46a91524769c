/*
 * Checks how the items of two request blocks, CmRwData and CmCreateParams, are recorded, read back
 * and validated. A setter stores a value and raises a bit in one of the header's two presence
 * words; a getter that hands the value out clears that bit, so a second read fails. cm_CheckItems
 * compares the first word with the item rule for a class and service. The fixture measures counted
 * memory around a test, so copies made inside one have to be freed before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TraceCapture.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/LibraryStatus.h"
#include "cip/RequestParams.h"

namespace {

TEST(ItemRules, RequiredAndOptionalItemsByClassAndService) {
  struct Case {
    WORD classId;
    WORD service;
    WORD required;
    WORD optional;
  };
  const Case cases[] = {
      {106, 0x08, 0x0061, 0x0080}, {824, 0x08, 0x0020, 0}, {109, 0x08, 0, 0},      {177, 0x08, 0x2021, 0},
      {874, 0x09, 0x0008, 0},      {172, 0x4B, 0x1000, 0x0080}, {818, 0x61, 0x0140, 0x0080},
      {106, 0x52, 0, 0},           {999, 0x08, 0, 0},
  };
  for (const Case& c : cases) {
    // Zero is an ordinary answer: class 109 with service 0x08, class 106 with service 0x52 and
    // class 999 expect 0 in both words. The streamed class and service identify the failing row.
    EXPECT_EQ(cm_GetRequiredItems(c.classId, c.service), c.required) << c.classId << " " << c.service;
    EXPECT_EQ(cm_GetOptionalItems(c.classId, c.service), c.optional) << c.classId << " " << c.service;
  }
}

// For class 106 with service 0x08 the required word is 0x0061. A first presence word of 0x0161
// holds all of it plus 0x0100 and is unexpected; 0x0141 lacks 0x0020 and also carries 0x0100, and
// then the missing item decides the status.
TEST(ItemRules, CheckComparesPresenceWordOne) {
  struct Case {
    const char* name;
    WORD classId;
    WORD service;
    WORD kind;
    WORD present1;
    WORD present2;
    WORD status;
  };
  const Case cases[] = {
      {"read with length and offset", 106, 0x4C, kCmRwBlock, 0x0040, 0x0080, kCmOk},
      {"read with a data pointer too", 106, 0x4C, kCmRwBlock, 0x0140, 0x0080, kCmItemUnexpected},
      {"read without length", 106, 0x4C, kCmRwBlock, 0x0100, 0x0000, kCmItemMissing},
      {"write with every word-2 item", 106, 0x4D, kCmRwBlock, 0x0141, 0x0880, kCmOk},
      {"class 172 read", 172, 0x4C, kCmRwBlock, 0x1000, 0x0000, kCmOk},
      {"create with selector in word 2", 114, 0x08, kCmCreateBlock, 0x0100, 0x1000, kCmOk},
      {"no rule, no items", 999, 0x4C, kCmRwBlock, 0x0000, 0x0000, kCmOk},
      {"no rule, one item", 999, 0x4C, kCmRwBlock, 0x0001, 0x0000, kCmItemUnexpected},
      {"an item too many", 106, 0x08, kCmCreateBlock, 0x0161, 0x0000, kCmItemUnexpected},
      {"missing wins over unexpected", 106, 0x08, kCmCreateBlock, 0x0141, 0x0000, kCmItemMissing},
  };
  for (const Case& c : cases) {
    CmRwData block{};
    block.header.present1 = c.present1;
    block.header.present2 = c.present2;
    // present2 is set in the block but not handed over, so second-word items such as 0x0880 in the
    // write row cannot change the status. A zeroed CmRwData serves the create rows too, because
    // the check receives just a kind and two words.
    EXPECT_EQ(cm_CheckItems(c.kind, cm_GetRequiredItems(c.classId, c.service), block.header.present1), c.status)
        << c.name;
  }
}

class RequestParamsTest : public ::testing::Test {
 protected:
  void SetUp() override { amount_ = as_GetMemoryCounters().amount; }
  // Equality fails on a block left allocated and also on one released too often.
  void TearDown() override { EXPECT_EQ(as_GetMemoryCounters().amount, amount_) << "counted memory left allocated"; }

 private:
  DWORD amount_ = 0;
};

TEST_F(RequestParamsTest, GettersConsumeTheCopyNotTheCaller) {
  CmRwData caller{};
  const BYTE data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(cm_SetRwItem0040(&caller, 7));
  ASSERT_TRUE(cm_SetRwItem0080(&caller, 3));
  ASSERT_TRUE(cm_SetRwItem0100(&caller, data));
  // 0x0040 | 0x0100 = 0x0140; setting item 0x0080 leaves word 1 alone.
  EXPECT_EQ(caller.header.present1, 0x0140);
  EXPECT_EQ(caller.header.present2, 0x0080);  // the offset lives in presence word 2

  CmRwData* copy = cm_CopyRwData(&caller);
  ASSERT_NE(copy, nullptr);
  WORD length = 0;
  EXPECT_TRUE(cm_GetLength(copy, &length));
  EXPECT_EQ(length, 7);
  EXPECT_FALSE(cm_GetLength(copy, &length));  // the second read fails: the bit was cleared
  const void* pointer = nullptr;
  EXPECT_TRUE(cm_HasRwItem0100(copy));
  EXPECT_TRUE(cm_GetRwDataPointer(copy, &pointer));
  // The block holds the address it was given, not the four bytes, so the data must outlive every
  // use of the pointer.
  EXPECT_EQ(pointer, data);
  EXPECT_TRUE(cm_GetRwItem(copy, 0x0080, nullptr));  // a pure presence test consumes nothing
  EXPECT_TRUE(cm_HasRwItem0080(copy));
  // Length and data pointer have both been read, which empties word 1, while 0x0080 in word 2 is
  // still set.
  EXPECT_EQ(copy->header.present1, 0);
  EXPECT_EQ(caller.header.present1, 0x0140);  // the caller's block keeps its bits
  cm_FreeRwData(copy);
  cm_FreeRwData(nullptr);
  EXPECT_EQ(cm_CopyRwData(nullptr), nullptr);
}

TEST_F(RequestParamsTest, RangeGettersRefuseValuesBeyondSixteenBits) {
  struct Case {
    WORD item;
    BOOL (*getter)(CmRwData*, WORD*);
    const char* warning;
  };
  const Case cases[] = {
      {0x0040, cm_GetLength, "WARNING: 16 bit Length value (65536) too large in cm_GetLength()!"},
      {0x0080, cm_GetOffset, "WARNING: 16 bit Offset value (65536) too large in cm_GetOffset()!"},
      {0x0800, cm_GetBytesPerElement, "WARNING: 16 bit Length value (65536) too large in cm_GetBytesPerElement()!"},
  };
  for (const Case& c : cases) {
    TraceCapture trace;
    CmRwData block{};
    DWORD value = 65535;
    ASSERT_TRUE(cm_SetRwItem(&block, c.item, &value));
    WORD out = 0;
    EXPECT_TRUE(c.getter(&block, &out));
    EXPECT_EQ(out, 65535);
    // The setter accepts 65536 because it takes a full DWORD; the 16-bit limit is enforced on
    // reading. out starts at 1, so the 0 below shows that a refusing getter overwrites its output.
    value = 65536;
    ASSERT_TRUE(cm_SetRwItem(&block, c.item, &value));
    out = 1;
    EXPECT_FALSE(c.getter(&block, &out));
    EXPECT_EQ(out, 0);
    // Comparing the whole captured text also proves that the accepted 65535 traced nothing.
    EXPECT_EQ(trace.text(), std::string("\r\n") + c.warning);
  }
  CmRwData typed{};
  const DWORD elementSize = 4;
  EXPECT_FALSE(cm_HasRwTypeDescriptor(&typed));
  ASSERT_TRUE(cm_SetRwItem(&typed, 0x0800, &elementSize));
  EXPECT_TRUE(cm_HasRwTypeDescriptor(&typed));
  EXPECT_EQ(typed.header.present2, 0x0800);
}

TEST_F(RequestParamsTest, CreationBlockItems) {
  CmCreateParams block{};
  const WORD list[] = {2, 3, 4};
  const BYTE values[8] = {};
  ASSERT_TRUE(cm_SetCreateItem(&block, 0x0020, 0x12345));  // cut to 16 bits
  ASSERT_TRUE(cm_SetCreateItem(&block, 0x1000, 12));
  ASSERT_TRUE(cm_SetCreateWords(&block, 10, 20, 30));
  ASSERT_TRUE(cm_SetCreateAttributeList(&block, 106, list, values, sizeof values));
  // 0x0020, 0x0040 from the three words and 0x0008 from the attribute list make 0x0068; 0x1000
  // lands in word 2.
  EXPECT_EQ(block.header.present1, 0x0068);
  EXPECT_EQ(block.header.present2, 0x1000);
  EXPECT_TRUE(cm_HasRwDataType(&block.header) == FALSE);

  WORD presence = 0;
  // Asking for the presence word itself consumes nothing: the items read below are still there.
  EXPECT_TRUE(cm_GetCreateItem(&block, kCmPresenceWord1, &presence, sizeof presence));
  EXPECT_EQ(presence, 0x0068);
  WORD value16 = 0;
  EXPECT_TRUE(cm_GetCreateItem(&block, 0x0020, &value16, sizeof value16));
  EXPECT_EQ(value16, 0x2345);
  DWORD words[3] = {};
  EXPECT_TRUE(cm_GetCreateItem(&block, 0x0040, words, sizeof words));
  EXPECT_EQ(words[2], 30u);
  CmGenericList generic{};
  EXPECT_TRUE(cm_GetCreateItem(&block, 0x0008, &generic, sizeof generic));
  EXPECT_EQ(generic.classId, 106);
  EXPECT_EQ(generic.attributes, list);
  EXPECT_EQ(generic.valuesSize, sizeof values);
  // Consumed: read again, the generic list comes back as zeros.
  generic.classId = 1;
  EXPECT_FALSE(cm_GetCreateItem(&block, 0x0008, &generic, sizeof generic));
  EXPECT_EQ(generic.classId, 0);
  EXPECT_EQ(generic.attributes, nullptr);
  // Writing the class alone clears what follows it.
  ASSERT_TRUE(cm_SetCreateAttributeList(&block, 106, list, values, sizeof values));
  ASSERT_TRUE(cm_SetCreateItem(&block, 0x0008, 874));
  EXPECT_EQ(block.attributeList.classId, 874);
  EXPECT_EQ(block.attributeList.attributes, nullptr);
  EXPECT_EQ(block.attributeList.valuesSize, 0u);

  // presence still holds 0x0068 from above, so the 0 is written by the failing call.
  EXPECT_FALSE(cm_GetCreatePresence(nullptr, &presence));
  EXPECT_EQ(presence, 0);
  CmCreateParams* copy = cm_CopyCreateParams(&block);
  ASSERT_NE(copy, nullptr);
  // The comparison covers the whole structure, presence words and pointers included, so pointers
  // are copied as addresses.
  EXPECT_EQ(std::memcmp(copy, &block, sizeof block), 0);
  cm_FreeCreateParams(copy);
}

TEST_F(RequestParamsTest, UndefinedItemsAreInternalErrors) {
  CmCreateParams create{};
  CmRwData rw{};
  const WORD errors = as_GetInternalErrorCount();
  DWORD value = 1;
  WORD out = 0;
  EXPECT_FALSE(cm_SetCreateItem(&create, 0x0004, 1));  // create blocks have no items 0x0004 and 0x0010
  EXPECT_FALSE(cm_GetCreateItem(&create, 0x0010, &value, sizeof value));
  EXPECT_FALSE(cm_SetRwItem(&rw, 0x4000, &value));
  EXPECT_FALSE(cm_GetRwItem(&rw, 0x4000, &out));
  // Two create calls and two read/write calls count one error apiece, and the refused setters
  // raise no presence bit. The null-block call comes after this check, so its effect on the
  // counter stays open.
  EXPECT_EQ(as_GetInternalErrorCount(), errors + 4);
  EXPECT_EQ(create.header.present1, 0);
  EXPECT_EQ(rw.header.present1, 0);
  EXPECT_FALSE(cm_GetRwItem(nullptr, 0x0040, &value));
}

TEST_F(RequestParamsTest, TrailingBlockIsKeptWithinItsRoom) {
  CmRwData block{};
  BYTE trailing[400] = {};
  trailing[0] = 0x2C;  // claims 300 bytes
  trailing[1] = 0x01;
  trailing[2] = 0xAA;
  ASSERT_TRUE(cm_SetRwItem(&block, 0x0008, trailing));
  const BYTE* stored = nullptr;
  ASSERT_TRUE(cm_GetRwTrailingBlock(&block, &stored));
  // The getter returns an address inside the block, valid only as long as the block is.
  EXPECT_EQ(stored, block.trailingBlock);
  // The claimed size 0x012C is 300; the stored size is lowered to 254, low byte first, and the
  // payload still starts behind the two size bytes.
  EXPECT_EQ(stored[0] | stored[1] << 8, 254);
  EXPECT_EQ(stored[2], 0xAA);
}

}  // namespace
