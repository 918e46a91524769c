// Attribute tables of loaded templates and the layout of OA structures: Get Attributes All order, table
// queries, the template dump, field and chain sizes, repeat counts, set sizes and element addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "attributes/AttributeLayout.h"
#include "cip/DebugStop.h"

namespace {

using AttributeTables = AttributeLibraryTest;

// The number after END or NEXT is the attribute's place in a Get Attributes All reply (GAP), 0
// meaning that it has none. Sorted by it, C (1), A (2) and D (4) give the attribute numbers 3, 1,
// 4.
TEST_F(AttributeTables, GetAttributesAllOrderAndQueries) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        "A BITS8 1 END 2\n"
                                        "B BITS8 1 END 0 NS\n"
                                        "C BITS8 1 END 1 GA\n"
                                        "D BITS8 1 END 4 UN\n"
                                        "E BITS8 1 END 4\n"
                                        ".ENDIA\n.ENDCA\n");
  std::vector<WORD> list;
  EXPECT_EQ(as_ListGetAllAttributes(100, 1, 1, list), 3) << "GAP 1, 2 and 4; position 3 is passed over";
  EXPECT_EQ(list, (std::vector<WORD>{3, 1, 4})) << "of two entries with GAP 4 the first is taken";
  EXPECT_EQ(as_ListGetAllAttributesFiltered(100, 1, 1, list), 2);
  EXPECT_EQ(list, (std::vector<WORD>{3, 1})) << "an attribute flagged UN is left out";
  // The returned count leaves out the closing 0x7FFF, which is nevertheless stored in the list.
  EXPECT_EQ(as_ListTemplateAttributes(100, 1, 1, list), 5);
  EXPECT_EQ(list, (std::vector<WORD>{1, 2, 3, 4, 5, 0x7FFF}));

  const OaAttributeEntry* table = oa_GetAttributeTable(100, 1, 1);
  EXPECT_EQ(oa_CountTableEntries(table), 5);
  // This counts the entries with a GAP other than 0, so D and E both count although they share GAP
  // 4; the list above takes only one of them and has 3.
  EXPECT_EQ(oa_CountGetAllAttributes(table), 4);
  EXPECT_EQ(oa_GetAttributeOpsMask(table, 2), kOpsNotSettable);
  EXPECT_EQ(oa_GetClassAttributeOpsMask(100, 0, 1, 2), kOpsNotSettable);
  EXPECT_EQ(oa_GetAttributeOpsMask(table, 9), 0u) << "an attribute not in the table counts as settable";
  // The two index functions count differently: as_FindAttributeIndex starts at 0, so attribute 3
  // is at 2, whereas as_GetAttributeAtIndex starts at 1, so index 5 is the fifth and last entry.
  EXPECT_EQ(as_FindAttributeIndex(table, 3), 2);
  EXPECT_EQ(as_FindAttributeIndex(table, 9), kAttributeNotFound);
  // The result is an attribute number, not an index: D is attribute 4 at index 3.
  EXPECT_EQ(as_FindAttributeByGap(table, 4), 4);
  EXPECT_EQ(as_FindAttributeByGap(table, 3), kAttributeNotFound);
  EXPECT_EQ(as_GetAttributeAtIndex(table, 5), 5);
  EXPECT_EQ(as_GetAttributeAtIndex(table, 6), kAttributeNotFound);
  EXPECT_STREQ(as_FindTemplateAttribute(100, 1, 1, 2)->name, "B");
  EXPECT_EQ(as_FindTemplateAttribute(100, 1, 1, 9), nullptr);

  // Errors are compared as a difference, so those counted before this point do not matter.
  const WORD errors = as_GetInternalErrorCount();
  EXPECT_EQ(as_FindAttributeByGap(table, 0), 0);
  EXPECT_EQ(as_GetAttributeAtIndex(table, 0), 0);
  EXPECT_EQ(as_GetInternalErrorCount() - errors, 2) << "GAP 0 and index 0 are internal errors";
}

TEST_F(AttributeTables, EmptyAndMissingTables) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() + ".ENDIA\n.ENDCA\n");
  const OaClassTemplate* loaded = ap_GetClassTemplate(100, 1);
  ASSERT_NE(loaded, nullptr);
  // A template without attributes still loads, but both table pointers are null, so code that
  // walks a table has to allow for null.
  EXPECT_EQ(loaded->instanceTable, nullptr);
  EXPECT_EQ(loaded->classTable, nullptr);
  std::vector<WORD> list;
  EXPECT_EQ(as_ListTemplateAttributes(100, 1, 1, list), 0);
  EXPECT_EQ(list, std::vector<WORD>{0x7FFF}) << "an empty table lists only the end";
  EXPECT_EQ(as_ListGetAllAttributes(100, 1, 0, list), 0);
  EXPECT_EQ(oa_CountAttributes(100, 1, 1), 0);
  // A class without a template answers like an empty one, with a count of 0 and an empty mask, so
  // callers cannot tell the two apart by these results.
  EXPECT_EQ(oa_CountClassAttributes(555, 1), 0) << "no template";
  EXPECT_EQ(oa_GetClassAttributeOpsMask(555, 0, 1, 1), 0u);
}

TEST_F(AttributeTables, DumpShowsEveryFieldOfEveryEntry) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        ".ASANAME = Dumped\n"
                                        "First BITS16|HEX|ARRAY 4 NEXT 1 NS|G2 0x1F\n"
                                        "\"\" BITS32 1 ENDSTRUCT\n"
                                        ".ENDIA\n.ENDCA\n");
  const OaClassTemplate* loaded = ap_GetClassTemplate(100, 1);
  ASSERT_NE(loaded, nullptr);
  // Loading the template may have written to the trace, so it is cleared to let the comparison
  // below begin at the dump's first character.
  trace_.Clear();
  ap_DumpClassAttributes(loaded, "Dumped");
  const std::string expectedStart = "\r\nAttributes for ASA Class Object - Dumped"
                                    "\r\nAttr  GAP Next ADF    Ops Mask    Notify CL"
                                    "\r\n  1    1  ";
  // Only the beginning is compared, as long as the expected text; the rest of the dump is checked
  // by the searches that follow.
  EXPECT_EQ(trace_.text().compare(0, expectedStart.size(), expectedStart), 0) << trace_.text();
  // The ops mask is shown in 8 hexadecimal digits and the notify value in 16, so 0x1F from the
  // template appears with 14 leading zeros.
  EXPECT_TRUE(trace_.Contains("    02000004    000000000000001f\r\n"));
  // The name column is 35 wide and the count column 4: "First" with 30 blanks, then the 4
  // right-aligned. The nameless field below keeps the same columns, with 36 blanks followed by the
  // 3 remaining characters of its count.
  EXPECT_TRUE(trace_.Contains("\r\nFirst" + std::string(30, ' ') + "   4 BITS16  HEX     ARRAY           NS|G2"));
  EXPECT_TRUE(trace_.Contains("\r\n" + std::string(36, ' ') + "  1 BITS32  n/a     " + std::string(16, ' ')))
      << "a field without a name";
}

using AttributeLayout = AttributeLibraryTest;

TEST_F(AttributeLayout, FieldAndChainSizes) {
  struct Case {
    WORD count, sizeCode;
    DWORD bytes;
  };
  // Count 0 stands for 128 elements, so {0, 2} is 128 x 2 = 256 bytes. Otherwise the size is the
  // count times the element size of the code: code 3 has 4 bytes (3 x 4 = 12), codes 4 and 14 have
  // 8, code 7 has 1 and code 11 has 12.
  const Case cases[] = {{0, 2, 256}, {0, 1, 128}, {3, 3, 12}, {1, 4, 8}, {2, 14, 16}, {5, 7, 5}, {1, 11, 12}};
  for (const Case& c : cases) EXPECT_EQ(oa_FieldBytes(c.count, c.sizeCode), c.bytes) << c.count << "/" << c.sizeCode;

  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        "Marker STRUCTURE 3 NEXT 1\n"
                                        "X BITS32 1 NEXT\n"
                                        "Y BITS32 1 ENDSTRUCT\n"
                                        "Plain BITS16|ARRAY 0 END 2\n"
                                        "Grouped STRUCTURE 1 NEXT 3\n"
                                        "Head BITS16 1 NEXT\n"
                                        "Group STRUCTURE 4 NEXT\n"
                                        "Item BITS8 2 NEXT\n"
                                        "Inner STRUCTURE 2 NEXT\n"
                                        "Leaf BITS16 1 NEXT\n"
                                        "Deep STRUCTURE 3 NEXT\n"
                                        "X BITS8 1 ENDSTRUCT\n"
                                        ".ENDIA\n.ENDCA\n");
  // The 99 is a value that no field here has, so finding 3 afterwards proves that the call wrote
  // it.
  WORD repeat = 99;
  // The chain size covers one repetition only, X and Y with 4 + 4 = 8 bytes; the marker's 3 is
  // handed back separately, and the data size below multiplies the two.
  EXPECT_EQ(oa_FieldChainSize(oa_FindAttributeDescriptor(100, 1, 1), &repeat), 8u);
  EXPECT_EQ(repeat, 3);
  EXPECT_EQ(oa_GetAttributeDataSize(100, 1, 1), 24u) << "a marker of 3 over two 4-byte fields";
  EXPECT_EQ(oa_GetAttributeDataSize(100, 1, 2), 256u) << "count 0 stands for 128 elements";
  // Head + 4 x (Item + Leaf + 3 x X): the group's rest is sized like a chain of its own, whose first marker
  // (Inner) only marks its start and whose next one (Deep) repeats again.
  EXPECT_EQ(oa_GetAttributeDataSize(100, 1, 3), 2u + 4 * (2 + 2 + 3 * 1));
  // The set size is the plain sum of the three attributes, 310 bytes, with no padding between
  // them.
  EXPECT_EQ(oa_GetAttributeSetSize(100, 1), 24u + 256u + 30u);
  EXPECT_EQ(ap_GetCachedDataSize(100, 0, 1), 310u) << "the set size is cached in the template row";
  EXPECT_EQ(oa_GetAttributeSetSize(100, 0), 0u);
  EXPECT_EQ(ap_GetCachedDataSize(100, 0, 0), 0u) << "a size of 0 is not cached";
  WORD items = 0;
  EXPECT_EQ(oa_GetAttributeRepeatCount(100, 1, 1, &items), 1);
  EXPECT_EQ(items, 3);
  // For an attribute that the template lacks the call returns 0 but still sets the items to 1, so
  // the return value has to be checked to notice the failure.
  EXPECT_EQ(oa_GetAttributeRepeatCount(100, 1, 9, &items), 0);
  EXPECT_EQ(items, 1);
}

TEST_F(AttributeLayout, LocatingElements) {
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        "One BITS32 1 END 1\n"
                                        "Pairs STRUCTURE 3 NEXT 2\n"
                                        "Low BITS16 1 NEXT\n"
                                        "High BITS16 1 ENDSTRUCT\n"
                                        "Last BITS8 1 END 3\n"
                                        ".ENDIA\n.ENDCA\n");
  // 17 bytes are exactly what the template needs: One takes 4, Pairs 3 x 4 = 12 and Last 1.
  BYTE structure[17] = {};
  struct Case {
    WORD index, attribute;
    LONG room;
    bool found;
    size_t offset;
  };
  // The index counts the items of a repeated attribute from 0: item 2 of Pairs is at 4 + 2 x 4 =
  // 12. Index 3, just past the three items, is still answered with offset 16, the end of the
  // attribute. Last also starts at 16, so 10 bytes of room do not reach it.
  const Case cases[] = {
      {0, 1, 17, true, 0},  {0, 2, 17, true, 4},  {2, 2, 17, true, 12}, {3, 2, 17, true, 16},
      {0, 3, 17, true, 16}, {0, 3, 10, false, 0}, {0, 0, 17, false, 0}, {0, 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << "/" << c.attribute << "/" << c.room);
    LONG remaining = c.room;
    BYTE* place = oa_LocateAttributeElement(structure, &remaining, 100, 1, c.index, c.attribute);
    EXPECT_EQ(place != nullptr, c.found);
    if (place == nullptr) continue;
    EXPECT_EQ(static_cast<size_t>(place - structure), c.offset);
    // The room shrinks by the bytes passed over, so it is what is left from the returned place on:
    // for offset 12 it goes from 17 to 5.
    EXPECT_EQ(remaining, c.room - static_cast<LONG>(c.offset));
  }
  // The count is taken after the loop, so whatever its refused cases reported is not included.
  const WORD errors = as_GetInternalErrorCount();
  LONG remaining = 17;
  EXPECT_EQ(oa_LocateAttributeElement(structure, &remaining, 100, 1, 4, 2), nullptr) << "beyond the items";
  EXPECT_EQ(oa_LocateAttributeElement(structure, &remaining, 100, 1, 0, 7), nullptr) << "not in the template";
  EXPECT_EQ(as_GetInternalErrorCount() - errors, 2);
  // A failed call leaves the caller's room untouched, so the same variable can serve both calls
  // above.
  EXPECT_EQ(remaining, 17);
}

TEST_F(AttributeLayout, ProjectTemplatesFitTheRegisteredStructures) {
  UseProjectTemplates();
  // The structure sizes that the class registrars declare (class part, instance part), and what the templates
  // need of them.
  struct Case {
    WORD classId;
    DWORD registeredClass, registeredInstance, templateClass, templateInstance;
  };
  // Each row holds the class, the two registered sizes, then the two template sizes, class part
  // before instance part. The Identity instance needs 51 of its 90 bytes. A registered structure
  // may be larger than its template but not smaller, or a reply laid out by the template would run
  // past it.
  const Case cases[] = {
      {1, 2, 90, 2, 51},   {2, 0, 258, 0, 258}, {6, 4, 60, 4, 60},
      {244, 140, 781, 16, 625}, {245, 6, 303, 6, 303}, {246, 6, 178, 6, 178},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classId);
    ASSERT_NE(ap_GetClassTemplate(c.classId, 0), nullptr) << trace_.text();
    EXPECT_EQ(oa_GetAttributeSetSize(c.classId, kClassAttributeSet), c.templateClass);
    EXPECT_EQ(oa_GetAttributeSetSize(c.classId, kInstanceAttributeSet), c.templateInstance);
    EXPECT_LE(c.templateClass, c.registeredClass);
    EXPECT_LE(c.templateInstance, c.registeredInstance);
  }
  EXPECT_FALSE(trace_.Contains("WARNING")) << trace_.text();
  WORD items = 0;
  oa_GetAttributeRepeatCount(244, kClassAttributeSet, 9, &items);
  EXPECT_EQ(items, 1) << "the port instance list is one block although its template repeats it";
  // The repeat of 32 stays in the field descriptor although the item count above is 1, so the two
  // must not be taken for the same thing.
  EXPECT_EQ(oa_FindAttributeDescriptor(244, kClassAttributeSet, 9)->count, 32);
  oa_GetAttributeRepeatCount(245, kInstanceAttributeSet, 5, &items);
  EXPECT_EQ(items, 1);

  std::vector<WORD> list;
  EXPECT_EQ(oa_ListGetAllAttributes(1, kInstanceAttributeSet, list), 7);
  // Unlike oa_ListAttributes further down, this list holds the seven numbers and no closing
  // 0x7FFF.
  EXPECT_EQ(list, (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(oa_ListAttributes(6, kInstanceAttributeSet, list), 12);
  // Attribute numbers and list positions part after a gap: the tenth entry, at position 9, is
  // attribute 11.
  EXPECT_EQ(list[9], 11) << "the connection manager skips attribute 10";
  EXPECT_EQ(oa_ListAttributes(245, kInstanceAttributeSet, list), 9);
  EXPECT_EQ(list[8], 13);
  EXPECT_EQ(oa_ListAttributes(244, kClassAttributeSet, list), 7);
  EXPECT_EQ(list, (std::vector<WORD>{1, 2, 3, 6, 7, 8, 9, 0x7FFF}));
  const char* name = nullptr;
  WORD count = 0, format = 0;
  const OaFieldDescriptor* counters = oa_FindAttributeDescriptor(246, kInstanceAttributeSet, 4);
  // The call describes the descriptor passed in and returns the one after it, so the name here is
  // that of the structure and the next call gives its first member.
  const OaFieldDescriptor* member = oa_NextFieldDescriptor(counters, &name, &count, &format);
  EXPECT_STREQ(name, "InterfaceCounters");
  EXPECT_EQ(format, kAdfStructure);
  oa_NextFieldDescriptor(member, &name, &count, &format);
  EXPECT_STREQ(name, "InOctets") << "a structure type's field leads into the type's members";
}

}  // namespace
