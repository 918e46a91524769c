// Attribute conversion between wire data and OA structures: the project's Identity, TCP/IP Interface and
// Port templates against the byte layouts of the public CIP object definitions, the conversion modes and
// their rules, the Set Attribute encoders and the Get Attribute storers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "DisplayTestSupport.h"
#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "cip/DebugStop.h"

namespace {

using display_test::Bytes;
using display_test::operator+;
using display_test::Word;
using display_test::Dword;
using display_test::Text;

// Reads byte by byte, low byte first, so it works at odd offsets such as 329 and on a host of
// either byte order.
WORD ReadWordAt(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
// The high word is widened before the shift; as a plain int, a word of 0x8000 or more would be
// shifted into the sign bit.
DWORD ReadDwordAt(const BYTE* p) { return ReadWordAt(p) | static_cast<DWORD>(ReadWordAt(p + 2)) << 16; }

// Each Get Attributes All attribute encoded again from the structure, in order.
Bytes EncodeGetAll(WORD classId, WORD instance, const Bytes& structure) {
  std::vector<WORD> order;
  // Instance 0 stands for the class itself and so selects the class attribute set. The library
  // gives the order, so a comparison with a reply also checks the sequence of the attributes.
  oa_ListGetAllAttributes(classId, instance != 0 ? kInstanceAttributeSet : kClassAttributeSet, order);
  Bytes wire;
  for (WORD attribute : order) {
    BYTE value[512];
    // The whole structure is passed each time and the library finds the attribute in it; the value
    // buffer holds one attribute and is used afresh on each round.
    const size_t length = oa_EncodeAttribute(classId, instance, attribute, structure.data(), structure.size(), value,
                                             sizeof(value));
    wire = wire + Bytes(value, value + length);
  }
  return wire;
}

// Runs each test with the project's own templates. Tests that need a library without them, or with
// templates written on the spot, use AttributeLibraryTest directly.
class ProjectTemplates : public AttributeLibraryTest {
 protected:
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    UseProjectTemplates();
  }
};

// A device's Get Attributes All reply of its Identity object (attributes 1 to 7).
const Bytes kIdentityReply = Word(0x002F) + Word(0x000C) + Word(0x0041) + Bytes{3, 12} + Word(0x0060) +
                             Dword(0xC0FFEE01) + Bytes{16} + Text("Ethernet Adapter");

TEST_F(ProjectTemplates, IdentityGetAttributesAllReply) {
  // The fill value shows which bytes a store leaves alone; the check of byte 47 below relies on
  // it.
  Bytes structure(90, 0xAA);
  // Starts at a value the call should not give, so a count of 0 afterwards proves that the call
  // wrote it.
  WORD failures = 99;
  EXPECT_EQ(oa_StoreAttributesAll(1, 1, kIdentityReply.data(), kIdentityReply.size(), structure.data(),
                                  structure.size(), &failures),
            kIdentityReply.size());
  EXPECT_EQ(failures, 0);
  // The identity record: vendor, device type, product code, revision, status, serial, name length and name.
  EXPECT_EQ(ReadWordAt(&structure[0]), 0x002F);
  EXPECT_EQ(ReadWordAt(&structure[2]), 0x000C);
  EXPECT_EQ(ReadWordAt(&structure[4]), 0x0041);
  EXPECT_EQ(structure[6], 3);
  EXPECT_EQ(structure[7], 12);
  EXPECT_EQ(ReadWordAt(&structure[8]), 0x0060);
  EXPECT_EQ(ReadDwordAt(&structure[10]), 0xC0FFEE01u);
  EXPECT_EQ(structure[14], 16);
  EXPECT_EQ(std::string(&structure[15], &structure[31]), "Ethernet Adapter");
  // The name's length is at 14 and its room of 32 characters covers 15 to 46, so 47 is the first
  // byte behind attribute 7.
  EXPECT_EQ(structure[47], 0xAA) << "attribute 8 is not part of the reply";
  EXPECT_EQ(EncodeGetAll(1, 1, structure), kIdentityReply) << "encoding gives the reply's bytes again";

  Bytes record(90, 0xAA);
  // The fixed part is five words, the double word serial number and the length byte, 15 bytes; the
  // 16 characters of the name follow.
  EXPECT_EQ(oa_CopyIdentityRecord(kIdentityReply.data(), kIdentityReply.size(), record.data(), record.size()),
            15u + 16u);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 31), Bytes(structure.begin(), structure.begin() + 31));
  EXPECT_EQ(record[89], 0) << "the record is cleared";

  // A name longer than its 32 characters is stored cut, with the length written back.
  const Bytes longName = Bytes(kIdentityReply.begin(), kIdentityReply.begin() + 14) + Bytes{40} + Bytes(40, 'N');
  // All 55 bytes (14 + 1 + 40) count as read although 32 characters are stored; otherwise an
  // attribute behind a long name would be read from the wrong place.
  EXPECT_EQ(oa_StoreAttributesAll(1, 1, longName.data(), longName.size(), structure.data(), structure.size(),
                                  &failures),
            longName.size());
  EXPECT_EQ(structure[14], 32);
  // The result counts the 40 characters sent, 15 + 40, not the 32 that fit. Code that uses the
  // record's length byte must therefore not take it as the number of characters held.
  EXPECT_EQ(oa_CopyIdentityRecord(longName.data(), longName.size(), record.data(), record.size()), 55u);
  EXPECT_EQ(record[14], 40) << "the record keeps the length the device sent";
  EXPECT_EQ(record[15 + 32], 0);

  // A reply that ends after attribute 5 stores what is present and never reads past it.
  const Bytes cut(kIdentityReply.begin(), kIdentityReply.begin() + 10);
  // The five words of attributes 1 to 5 make exactly 10 bytes, so the cut falls between two
  // attributes and not inside one.
  EXPECT_EQ(oa_StoreAttributesAll(1, 1, cut.data(), cut.size(), structure.data(), structure.size(), &failures), 10u);
  EXPECT_EQ(failures, 2) << "serial number and product name";
}

TEST_F(AttributeLibraryTest, IdentityRecordWithoutTemplate) {
  Bytes record(90, 0xAA);
  WORD failures = 0;
  // Works without a template because the wire layout and the identity record agree byte for byte,
  // as the comparison below shows. The 31 bytes are the 15 fixed ones and the 16 of the name.
  EXPECT_EQ(oa_StoreAttributesAll(1, 1, kIdentityReply.data(), kIdentityReply.size(), record.data(), record.size(),
                                  &failures),
            31u)
      << "without Get Attributes All attributes the reply is taken as the identity record";
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 31), Bytes(kIdentityReply.begin(), kIdentityReply.end()));
  EXPECT_EQ(record[31], 0);
  // The same bytes are offered for instance 2, so the refusal can only come from the instance
  // number.
  EXPECT_EQ(oa_StoreAttributesAll(1, 2, kIdentityReply.data(), kIdentityReply.size(), record.data(), record.size(),
                                  &failures),
            0u)
      << "only instance 1";
}

TEST_F(ProjectTemplates, TcpIpInterfaceGetAttributesAllReply) {
  // Five addresses of four bytes each, sent as double words with the low byte first, so each reads
  // backwards here.
  const Bytes addresses = {10, 1, 168, 192, 0, 255, 255, 255, 1, 1, 168, 192, 8, 8, 8, 8, 4, 4, 8, 8};
  // The name has 7 characters and needs a pad byte to end on a word, which makes this attribute 20
  // + 2 + 7 + 1 = 30 bytes on the wire.
  const Bytes interfaceConfiguration = addresses + Word(7) + Text("example") + Bytes{0};
  const Bytes reply = Dword(0x00000001) + Dword(0x00000094) + Dword(0x00000002) + Word(2) +
                      Bytes{0x20, 0xF6, 0x24, 0x01} + interfaceConfiguration + Word(5) + Text("drive") + Bytes{0} +
                      Bytes{1, 2, 3, 4, 5, 6} + Bytes{1};
  // 303 bytes cover the layout up to the end of the inactivity time-out, a word at 301. The reply
  // stops at the time to live, so that word keeps its zero.
  Bytes structure(303, 0);
  WORD failures = 99;
  EXPECT_EQ(oa_StoreAttributesAll(245, 1, reply.data(), reply.size(), structure.data(), structure.size(), &failures),
            reply.size());
  EXPECT_EQ(failures, 0);
  // Layout: status 0, capability 4, control 8, path 12 (130), configuration 142 (86), host name 228 (66),
  // safety network number 294, time to live 300, inactivity time-out 301.
  EXPECT_EQ(ReadDwordAt(&structure[4]), 0x94u);
  EXPECT_EQ(ReadWordAt(&structure[12]), 2);
  EXPECT_EQ(structure[14], 0x20);
  EXPECT_EQ(Bytes(&structure[142], &structure[146]), (Bytes{10, 1, 168, 192}));
  // The five addresses take 20 bytes from 142, which puts the length word of the domain name at
  // 162 and its characters at 164.
  EXPECT_EQ(ReadWordAt(&structure[162]), 7);
  EXPECT_EQ(std::string(&structure[164], &structure[171]), "example");
  EXPECT_EQ(ReadWordAt(&structure[228]), 5);
  EXPECT_EQ(std::string(&structure[230], &structure[235]), "drive");
  EXPECT_EQ(structure[294], 1);
  EXPECT_EQ(structure[300], 1);
  // The structure holds the strings with their full room and no pad bytes, so equality shows that
  // the encoder sends just the used characters and puts the padding back.
  EXPECT_EQ(EncodeGetAll(245, 1, structure), reply);

  // Attribute 5 alone, as Get Attribute Single answers it.
  Bytes single(303, 0);
  size_t taken = 0;
  // The result counts structure bytes, 20 + 2 + 64 = 86, while taken counts the 30 wire bytes. The
  // value goes to its own place at 142, not to the start of the buffer.
  EXPECT_EQ(oa_StoreAttributeData(245, 1, 5, interfaceConfiguration.data(), interfaceConfiguration.size(),
                                  single.data(), single.size(), &taken),
            86u);
  EXPECT_EQ(taken, interfaceConfiguration.size());
  // The unused characters can be compared too, because both structures began as zeros.
  EXPECT_EQ(Bytes(&single[142], &single[228]), Bytes(&structure[142], &structure[228]));

  // The host name's length on the wire: length word, characters, a pad byte for an odd length.
  BYTE wire[100];
  for (const auto& [name, wireLength] : {std::pair<std::string, size_t>{"ab", 4}, {"abc", 6}, {"", 2}}) {
    const Bytes hostName = Word(static_cast<WORD>(name.size())) + Text(name) + Bytes(name.size() % 2, 0);
    // The stored size is 66 for each name, a length word and room for 64 characters; just the wire
    // length varies. For "abc" that is 2 + 3 + 1 = 6, and an empty name is its length word alone.
    ASSERT_EQ(oa_StoreAttributeData(245, 1, 6, hostName.data(), hostName.size(), single.data(), single.size(), &taken),
              66u);
    EXPECT_EQ(taken, wireLength);
    EXPECT_EQ(oa_EncodeAttribute(245, 1, 6, single.data(), single.size(), wire, sizeof(wire)), wireLength);
  }
}

TEST_F(ProjectTemplates, PortInstanceAndClassReplies) {
  const Bytes instanceReply = Word(4) + Word(2) + Word(2) + Bytes{0x20, 0xF5, 0x24, 0x01} + Bytes{8} +
                              Text("Ethernet") + Bytes{11} + Text("EtherNet/IP") + Bytes{0} + Bytes{0x12, 0x08} +
                              Text("10.1.1.1");
  Bytes instance(781, 0);
  WORD failures = 99;
  EXPECT_EQ(oa_StoreAttributesAll(244, 1, instanceReply.data(), instanceReply.size(), instance.data(),
                                  instance.size(), &failures),
            instanceReply.size());
  EXPECT_EQ(failures, 0);
  // Layout: type 0, number 2, link path 4 (130), name 134 (65), type name 199, description 264, node address 329.
  EXPECT_EQ(ReadWordAt(&instance[4]), 2);
  EXPECT_EQ(instance[134], 8);
  // The reply carries no size word for the node address. Its 2 + 8 = 10 bytes become 5 words here,
  // and the bytes themselves start at 331.
  EXPECT_EQ(ReadWordAt(&instance[329]), 5) << "the node address is held with its size in words";
  EXPECT_EQ(instance[331], 0x12);
  // The size word at 329 must not appear on the wire, or the encoded bytes would be two longer
  // than the reply.
  EXPECT_EQ(EncodeGetAll(244, 1, instance), instanceReply);

  // Three entries of two words each, for instances 0, 1 and 2; the entry for instance 0 is zero.
  const Bytes instanceInfo = Word(0) + Word(0) + Word(4) + Word(1) + Word(4) + Word(2);
  const Bytes classReply = Word(2) + Word(2) + Word(2) + Word(9) + Word(11) + Word(1) + instanceInfo;
  Bytes classStructure(140, 0);
  // Instance 0 makes the library use the class attributes, whose layout starts at offset 0 of a
  // structure of its own.
  EXPECT_EQ(oa_StoreAttributesAll(244, 0, classReply.data(), classReply.size(), classStructure.data(),
                                  classStructure.size(), &failures),
            classReply.size());
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(ReadWordAt(&classStructure[10]), 1) << "entry port";
  EXPECT_EQ(Bytes(&classStructure[12], &classStructure[24]), instanceInfo);

  // Associated communication objects: a counted list of sized paths, copied unchanged.
  const Bytes objects = Bytes{1} + Bytes{2, 0x20, 0xF5, 0x24, 0x01};
  size_t taken = 0;
  EXPECT_EQ(oa_StoreAttributeData(244, 1, 11, objects.data(), objects.size(), instance.data(), instance.size(), &taken),
            6u);
  BYTE flat[300];
  EXPECT_EQ(oa_ConvertAttributeData(244, 1, 11, objects.data(), objects.size(), flat, sizeof(flat), &taken,
                                    kConvertToFlat),
            6u);
  EXPECT_EQ(oa_ConvertAttributeData(244, 1, 3, instanceReply.data() + 4, 6, flat, sizeof(flat), &taken, kConvertSize),
            0u)
      << "port data has no size of its own";
}

// A template for the rules of the conversion: strings, counted arrays, groups, formal types and paths.
const std::string kRulesTemplate = TemplateHeader() +
                                   "TextLength BITS16 1 NEXT 1\n"
                                   "Text STRING 82 ENDSTRUCT\n"
                                   "Count BITS16 1 NEXT 2\n"
                                   "Items BITS32|ARRAY 10 NEXT\n"
                                   "Tail BITS8 1 ENDSTRUCT\n"
                                   "Start STRUCTURE 1 NEXT 3\n"
                                   "Repeat BITS8 1 NEXT\n"
                                   "Group STRUCTURE 4 NEXT\n"
                                   "A BITS16 1 NEXT\n"
                                   "B BITS8 1 ENDSTRUCT\n"
                                   "TypeWord BITS16|HEX 1 NEXT 4\n"
                                   "Specification FORMAL 256 ENDSTRUCT\n"
                                   "Path EPATH 9 END 5\n"
                                   "Bits BITS16 1 NEXT 6\n"
                                   "Flags BITS8|ARRAY 4 ENDSTRUCT\n"
                                   "Outer STRUCTURE 1 NEXT 7\n"
                                   "Rows BITS8 1 NEXT\n"
                                   "RowGroup STRUCTURE 2 NEXT\n"
                                   "RowValue BITS8 1 NEXT\n"
                                   "RowStart STRUCTURE 1 NEXT\n"
                                   "Cells BITS8 1 NEXT\n"
                                   "CellGroup STRUCTURE 3 NEXT\n"
                                   "Cell BITS8 1 ENDSTRUCT\n"
                                   ".ENDIA\n.ENDCA\n";

// Loads a made-up class 100 whose seven attributes each exercise one kind of element. Store and
// Encode are the two directions, and Offset finds where an attribute lies in the structure.
class ConversionRules : public AttributeLibraryTest {
 protected:
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    // Rules added with oa_AddElementCount or oa_AddAttributeProperty stay in the tables until
    // cleared; a leftover one would change how the attributes below are converted.
    oa_ClearAttributeTables();
    WriteTemplate("CIP100r01v01.ADF", kRulesTemplate);
    ASSERT_NE(ap_GetClassTemplate(100, 0), nullptr) << trace_.text();
    structureSize_ = oa_GetAttributeSetSize(100, kInstanceAttributeSet);
    // One term per attribute: 2 + 82, 2 + 10 * 4 + 1, 1 + 4 * 3, 2 + 256, 9, 2 + 4 and 1 + 2 * (1
    // + 1 + 3), together 424 bytes. A change to the template must be carried over here and to the
    // offsets in the tests.
    ASSERT_EQ(structureSize_, 84u + 43 + 13 + 258 + 9 + 6 + 11);
  }
  void TearDown() override {
    oa_ClearAttributeTables();
    AttributeLibraryTest::TearDown();
  }

  // Stores wire data of one attribute into a fresh structure.
  Bytes Store(WORD attribute, const Bytes& wire, size_t* taken, size_t* stored = nullptr) {
    // The fill of 0xEE lets the tests see gaps and unused capacity. The taken count is in wire
    // bytes and the stored count in structure bytes; the two differ wherever capacity is not full.
    Bytes structure(structureSize_, 0xEE);
    size_t bytes = oa_StoreAttributeData(100, 1, attribute, wire.data(), wire.size(), structure.data(),
                                         structure.size(), taken);
    if (stored != nullptr) *stored = bytes;
    return structure;
  }
  Bytes Encode(WORD attribute, const Bytes& structure) {
    BYTE wire[1024];
    // The address of the buffer is fixed, and the bytes are copied after the encoder has returned,
    // so filling and copying can share one expression.
    return Bytes(wire, wire + oa_EncodeAttribute(100, 1, attribute, structure.data(), structure.size(), wire,
                                                 sizeof(wire)));
  }
  size_t Offset(WORD attribute) {
    Bytes structure(structureSize_);
    LONG remaining = static_cast<LONG>(structureSize_);
    // The library answers with a pointer into the scratch structure, and the distance from its
    // start is the offset: 84 for attribute 2, 127 for attribute 3.
    return static_cast<size_t>(oa_LocateAttributeElement(structure.data(), &remaining, 100, 1, 0, attribute) -
                               structure.data());
  }
  size_t structureSize_ = 0;
};

TEST_F(ConversionRules, StringsLongerThanTheirCapacity) {
  const Bytes hundred = Word(100) + Bytes(100, 's');
  size_t taken = 0, stored = 0;
  const Bytes structure = Store(1, hundred, &taken, &stored);
  EXPECT_EQ(taken, 102u) << "the whole text is read";
  EXPECT_EQ(stored, 84u) << "the capacity is stored";
  EXPECT_EQ(ReadWordAt(&structure[0]), 82) << "with the shortened length written back";
  EXPECT_EQ(Encode(1, structure), Word(82) + Bytes(82, 's'));

  BYTE flat[200];
  // A flat buffer is not bound to the template's capacity of 82; the limit here is the size of the
  // buffer, which has room for all 102 bytes.
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 1, hundred.data(), hundred.size(), flat, sizeof(flat), &taken,
                                    kConvertToFlat),
            102u)
      << "decoding keeps the whole length";
  // The tests compare the counter before and after instead of expecting a fixed value, since
  // earlier errors may already be counted.
  const WORD errors = as_GetInternalErrorCount();
  Bytes tooLong = structure;
  // Changes the low byte of the length word from 82 to 90, more than the capacity; the size is
  // still answered as 2 + 82.
  tooLong[0] = 90;
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 1, tooLong.data(), tooLong.size(), nullptr, 0, &taken, kConvertSize), 84u);
  EXPECT_EQ(as_GetInternalErrorCount() - errors, 1) << "sizing a text longer than its capacity";
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 1, structure.data(), structure.size(), nullptr, 0, &taken, kConvertSize),
            84u);
}

TEST_F(ConversionRules, PartialArraysAndCountsFromTheElementBefore) {
  // Ties the array of at most 10 items to the element before it, so that the value of Count
  // decides how many travel.
  ASSERT_EQ(oa_AddElementCount(100, 1, 2, 1, 10), 0);
  const Bytes five = Word(5) + Dword(1) + Dword(2) + Dword(3) + Dword(4) + Dword(5) + Bytes{0x7E};
  size_t taken = 0;
  const Bytes structure = Store(2, five, &taken);
  EXPECT_EQ(taken, five.size());
  const size_t base = Offset(2);
  // The fifth item lies behind the count word and four items of 4 bytes.
  EXPECT_EQ(ReadDwordAt(&structure[base + 2 + 16]), 5u);
  EXPECT_EQ(structure[base + 2 + 20], 0xEE) << "the unused capacity is passed over";
  EXPECT_EQ(structure[base + 2 + 40], 0x7E) << "the field after the array lies behind its capacity";
  EXPECT_EQ(Encode(2, structure), five) << "five of ten elements are sent";
  BYTE flat[64];
  // The flat form is as long as the wire form, 2 + 5 * 4 + 1 = 23 bytes, whereas the structure
  // keeps room for ten items.
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 2, five.data(), five.size(), flat, sizeof(flat), &taken, kConvertToFlat),
            five.size())
      << "a flat buffer holds the elements without gaps";
  // Sizing a structure counts the full capacity, 2 + 40 + 1 = 43, although the count in it says
  // five.
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 2, structure.data() + base, 43, nullptr, 0, &taken, kConvertSize), 43u);

  // A reply that ends inside the array stores what is there and reads nothing more.
  const Bytes cut(five.begin(), five.begin() + 9);
  Store(2, cut, &taken);
  EXPECT_EQ(taken, 6u) << "whole elements only";
}

TEST_F(ConversionRules, CountedGroups) {
  struct Case {
    const char* what;
    WORD properties;
    Bytes wire;
    size_t taken;
    BYTE storedCount;
  };
  const Bytes one = Word(0x1111) + Bytes{1};
  const Case cases[] = {
      {"two repetitions", 0, Bytes{2} + one + one, 7, 2},
      {"plus one", kPropertyCountPlusOne, Bytes{1} + one + one, 7, 1},
      {"six into four", 0, Bytes{6} + one + one + one + one + one + one, 19, 4},
      {"none", 0, Bytes{0} + one, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the plus-one property of the second case, which would otherwise make the later cases
    // read one group more.
    oa_ClearAttributeTables();
    if (c.properties != 0) oa_AddAttributeProperty(100, 1, 3, c.properties);
    size_t taken = 0;
    const Bytes structure = Store(3, c.wire, &taken);
    EXPECT_EQ(taken, c.taken);
    const size_t base = Offset(3);
    EXPECT_EQ(structure[base], c.storedCount);
    // The attribute takes 1 + 4 * 3 = 13 bytes, so this is the first byte of attribute 4.
    EXPECT_EQ(structure[base + 1 + 4 * 3], 0xEE) << "a group never writes beyond its four repetitions";
  }
}

TEST_F(ConversionRules, NestedGroupsFollowTheLayout) {
  // Two rows of one and two cells: each row takes its three cells' room in the structure.
  const Bytes rows = Bytes{2} + Bytes{0x10, 1, 0xA1} + Bytes{0x20, 2, 0xB1, 0xB2};
  size_t taken = 0;
  const Bytes structure = Store(7, rows, &taken);
  EXPECT_EQ(taken, rows.size());
  const size_t base = Offset(7);
  // Each row takes 1 + 1 + 3 = 5 bytes in the structure. The first row uses one cell, so two bytes
  // stay untouched before the second row starts at 6.
  EXPECT_EQ(Bytes(&structure[base], &structure[base + 6]), (Bytes{2, 0x10, 1, 0xA1, 0xEE, 0xEE}));
  EXPECT_EQ(Bytes(&structure[base + 6], &structure[base + 11]), (Bytes{0x20, 2, 0xB1, 0xB2, 0xEE}));
  // The encoder must step over the unused cells by their room but send just the counted ones,
  // otherwise the gaps would appear between the rows.
  EXPECT_EQ(Encode(7, structure), rows);
}

TEST_F(ConversionRules, FormalTypesAndEncodedPaths) {
  // A structure type with three specification bytes; an elementary type with none.
  const Bytes structured = Word(0x03A2) + Bytes{0xD3, 0xC4, 0xC4};
  const Bytes elementary = Word(0x02C4);
  BYTE flat[300];
  size_t taken = 0;
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 4, structured.data(), structured.size(), flat, sizeof(flat), &taken,
                                    kConvertToFlat),
            5u);
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 4, elementary.data(), elementary.size(), flat, sizeof(flat), &taken,
                                    kConvertToFlat),
            2u);
  const Bytes structure = Store(4, structured, &taken);
  EXPECT_EQ(taken, 5u);
  EXPECT_EQ(Encode(4, structure), structured);
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 4, structure.data() + Offset(4), 258, nullptr, 0, &taken, kConvertSize),
            258u)
      << "a formal type takes 256 bytes in the structure";

  // An encoded path: its first byte counts words, a zero second byte is a pad byte.
  const std::pair<Bytes, size_t> paths[] = {
      {{0x02, 0x20, 0x06, 0x24, 0x01}, 5},
      {{0x03, 0x00, 0x34, 0x04, 0x01, 0x00, 0x0C}, 8},
  };
  for (const auto& [path, length] : paths) {
    Bytes wire = path;
    // Adds the last byte to the second path, which is listed with 7 bytes. With the pad byte it
    // needs 1 + 1 + 3 * 2 = 8; the first needs 1 + 2 * 2 = 5.
    wire.resize(length, 0);
    EXPECT_EQ(oa_ConvertAttributeData(100, 1, 5, wire.data(), wire.size(), flat, sizeof(flat), &taken, kConvertToFlat),
              length);
  }
}

TEST_F(ConversionRules, BitCountsAndArrayLists) {
  // With this property the count word gives bits, and the bytes are rounded up: 20 bits need 3
  // bytes, 5 with the count word.
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 6, kPropertyCountInBits), 0);
  size_t taken = 0;
  const Bytes twentyBits = Word(20) + Bytes{0xFF, 0x0F, 0x03};
  Store(6, twentyBits, &taken);
  EXPECT_EQ(taken, 5u) << "20 bits travel in 3 bytes";

  oa_ClearAttributeTables();
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 3, kPropertyArrayList), 0);
  // Marker, count field (Repeat), slots (the group marker, which carries no data, A and B): two slots present.
  const Bytes twoSlots = Bytes{2} + Word(0x2222);
  Bytes structure = Store(3, twoSlots + Bytes{0x33}, &taken);
  EXPECT_EQ(taken, 3u) << "only the counted slots travel";
  EXPECT_EQ(structure[Offset(3) + 3], 0xEE) << "the slot not present is passed over";
  EXPECT_EQ(Encode(3, structure), twoSlots);
  const WORD errors = as_GetInternalErrorCount();
  structure = Store(3, Bytes{9} + Word(1) + Bytes{2} + Bytes(20, 0), &taken);
  // Three slots exist: the marker, A and B. The 9 sent is therefore stored as 3.
  EXPECT_EQ(structure[Offset(3)], 3) << "a count above the slots is cut to the slots";
  EXPECT_GE(as_GetInternalErrorCount() - errors, 1);
}

TEST_F(ConversionRules, AttributesWithoutTemplateEntryTransferNothing) {
  BYTE buffer[16] = {};
  // A starting value other than 0 proves that the conversion resets the taken count even when it
  // finds no template entry.
  size_t taken = 7;
  EXPECT_EQ(oa_ConvertAttributeData(100, 1, 9, buffer, sizeof(buffer), buffer, sizeof(buffer), &taken, kConvertStore),
            0u);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(oa_ConvertAttributeData(555, 1, 1, buffer, sizeof(buffer), buffer, sizeof(buffer), &taken, kConvertStore),
            0u);
  EXPECT_TRUE(oa_IsAttributeSettable(100, 1, 9)) << "an attribute without template entry counts as settable";
}

TEST_F(ProjectTemplates, SetAttributeEncoders) {
  Bytes identity(90, 0);
  oa_StoreAttributesAll(1, 1, kIdentityReply.data(), kIdentityReply.size(), identity.data(), identity.size(), nullptr);

  // Set Attribute List with a limit too small for the second of three attributes.
  const WORD attributes[] = {1, 7, 3};
  BYTE list[64] = {};
  // Room for the count and two short entries with 10 bytes to spare. Attribute 7 needs 2 + 17 = 19
  // bytes, so it does not fit, but the walk goes on and attribute 3 still does.
  size_t size = 2 + 4 + 4 + 10;
  int overflow = 0;
  const size_t length =
      oa_EncodeAttributeListChecked(1, 1, attributes, 3, identity.data(), identity.size(), list, &size, &overflow);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(Bytes(list, list + length), Word(2) + Word(1) + Word(0x002F) + Word(3) + Word(0x0041));
  EXPECT_EQ(overflow, -1);
  // The size is a limit on entry and the full need on return, 29 bytes here, so a caller can see
  // how much room a complete list takes.
  EXPECT_EQ(size, 2u + 4 + (2 + 17) + 4) << "the size all entries need";

  const WORD withUnknown[] = {2, 99, 5};
  // The count word and two entries of 2 + 2 bytes make 10; the unknown attribute 99 leaves neither
  // a number nor a gap.
  EXPECT_EQ(oa_EncodeAttributeList(1, 1, withUnknown, 3, identity.data(), identity.size(), list, sizeof(list)), 10u);
  EXPECT_EQ(ReadWordAt(list), 2) << "an attribute without value is dropped and not counted";

  // The zeros matter: the first append reads a count of 0 from the list. The second finds a count
  // of 1 and steps over that entry before it writes, so the list grows from 6 to 10 bytes.
  BYTE appended[64] = {};
  EXPECT_EQ(oa_AppendAttributeValue(1, 1, 1, identity.data(), identity.size(), appended, sizeof(appended)), 6u);
  EXPECT_EQ(oa_AppendAttributeValue(1, 1, 4, identity.data(), identity.size(), appended, sizeof(appended)), 10u);
  EXPECT_EQ(Bytes(appended, appended + 10), Word(2) + Word(1) + Word(0x002F) + Word(4) + (Bytes{3, 12}));
  // The length comes from walking the counted entries, not from the 64 bytes offered.
  EXPECT_EQ(oa_MeasureAttributeList(1, 1, appended, sizeof(appended)), 10u);

  // Set Attributes All: only attributes without NS. The identity object's are all NS; the TCP/IP
  // interface's configuration control, configuration, host name and time to live are settable.
  BYTE wire[512];
  WORD failures = 99;
  EXPECT_EQ(oa_EncodeSettableAttributes(1, 1, identity.data(), identity.size(), wire, sizeof(wire), &failures), 0u);
  // Attributes marked NS are left out on purpose and are not counted as failures.
  EXPECT_EQ(failures, 0);
  Bytes tcpip(303, 0);
  tcpip[300] = 64;
  // The control word takes 4 bytes, the configuration 20 and an empty name's length word, the host
  // name its length word and the time to live 1, together 29.
  EXPECT_EQ(oa_EncodeSettableAttributes(245, 1, tcpip.data(), tcpip.size(), wire, sizeof(wire), &failures),
            4u + (20 + 2) + 2 + 1);
  EXPECT_EQ(wire[4 + 22 + 2], 64);
}

TEST_F(AttributeLibraryTest, SetAttributesAllOfClass102IsPaddedToEvenLength) {
  WriteTemplate("CIP102r01v01.ADF", TemplateHeader() +
                                        "Word BITS16 1 END 1\n"
                                        "Byte BITS8 1 END 2\n"
                                        "Fixed BITS8 1 END 3 NS\n"
                                        ".ENDIA\n.ENDCA\n");
  WriteTemplate("CIP103r01v01.ADF", TemplateHeader() + "Word BITS16 1 END 1\nByte BITS8 1 END 2\n.ENDIA\n.ENDCA\n");
  const Bytes structure = {0x34, 0x12, 0x56, 0x78};
  BYTE wire[8];
  WORD failures = 0;
  // The word and the byte make 3 bytes and a zero pads them to 4. The NS byte 0x78 is not sent,
  // which is why the fourth byte below is 0.
  EXPECT_EQ(oa_EncodeSettableAttributes(102, 1, structure.data(), structure.size(), wire, sizeof(wire), &failures), 4u);
  EXPECT_EQ(Bytes(wire, wire + 4), (Bytes{0x34, 0x12, 0x56, 0}));
  // Class 103 has the same two settable attributes and stays at 3 bytes, so the padding is a rule
  // of class 102 and not of the encoder in general.
  EXPECT_EQ(oa_EncodeSettableAttributes(103, 1, structure.data(), structure.size(), wire, sizeof(wire), &failures), 3u);
  // With 2 bytes of structure the word is complete and the byte lies outside; the word is still
  // sent and the missing one counted.
  EXPECT_EQ(oa_EncodeSettableAttributes(103, 1, structure.data(), 2, wire, sizeof(wire), &failures), 2u);
  EXPECT_EQ(failures, 1) << "an attribute that gives no data";
}

TEST_F(ProjectTemplates, GetAttributeListReplies) {
  // Attribute 1 answers, attribute 7 is refused with status 0x14, attribute 6 answers.
  const Bytes reply = Word(3) + Word(1) + Word(0) + Word(0x002F) + Word(7) + Word(0x0014) + Word(6) + Word(0) +
                      Dword(0xC0FFEE01);
  BYTE values[64] = {};
  BYTE status[64] = {};
  std::vector<WORD> attributes;
  // The result counts value bytes, 2 + 4. The refused attribute has no value on the wire, so the
  // walk must go from its status straight to the next number.
  EXPECT_EQ(oa_ParseAttributeListReply(1, 1, reply.data(), reply.size(), values, sizeof(values), status,
                                       sizeof(status), &attributes),
            6u);
  // The first element is the number of attributes that answered, followed by their numbers; the
  // refused attribute 7 is in neither.
  EXPECT_EQ(attributes, (std::vector<WORD>{2, 1, 6}));
  EXPECT_EQ(Bytes(values, values + 6), Word(0x002F) + Dword(0xC0FFEE01));
  // The leading size covers the count word and three entries of 4 bytes but not itself. Refused
  // attributes are listed here too, with their status.
  const Bytes expectedStatus = Word(2 + 12) + Word(3) + Word(1) + Bytes{0, 0} + Word(7) + Bytes{0x14, 0} + Word(6) +
                               Bytes{0, 0};
  EXPECT_EQ(Bytes(status, status + expectedStatus.size()), expectedStatus);

  BYTE longStatus[64] = {};
  EXPECT_EQ(oa_ParseAttributeListReplyLong(1, 1, reply.data(), reply.size(), values, sizeof(values), longStatus,
                                           sizeof(longStatus), &attributes),
            6u);
  // The long form puts 0xFFFF where the short one has its size, and the size follows as a double
  // word; it counts the same 14 bytes.
  EXPECT_EQ(Bytes(longStatus, longStatus + 8), Word(0xFFFF) + Dword(2 + 12) + Word(3));

  // An attribute number of 0 ends the walk with an empty result.
  const Bytes zero = Word(2) + Word(1) + Word(0) + Word(0x002F) + Word(0) + Word(0);
  // The result is 0 although attribute 1 had already been read, and the list of attributes is cut
  // down to a count of 0.
  EXPECT_EQ(oa_ParseAttributeListReply(1, 1, zero.data(), zero.size(), values, sizeof(values), status, sizeof(status),
                                       &attributes),
            0u);
  EXPECT_EQ(attributes, std::vector<WORD>{0});
  EXPECT_TRUE(trace_.Contains("\r\nERROR: CIP Object Identity Object : Attribute Number =     0 - Previous =     1"));

  // A count that promises more than the reply holds reads only what is there.
  const Bytes cut = Word(5) + Word(1) + Word(0) + Word(0x002F) + Word(2);
  // The last word is an attribute number without a status, so that entry is dropped; the value of
  // attribute 1 and a status count of 1 remain.
  EXPECT_EQ(oa_ParseAttributeListReply(1, 1, cut.data(), cut.size(), values, sizeof(values), status, sizeof(status),
                                       &attributes),
            2u);
  EXPECT_EQ(attributes, (std::vector<WORD>{1, 1}));
  EXPECT_EQ(ReadWordAt(status + 2), 1);

  // A value that cannot be decoded: the error line only for a registered class and a reply of several.
  oa_SetRegisteredQuery([](WORD) { return true; });
  // Attribute 55 has no template entry, so the length of its value is not known, and the whole
  // call answers 0 although attribute 1 was good.
  const Bytes unknown = Word(2) + Word(1) + Word(0) + Word(0x002F) + Word(55) + Word(0) + Word(1);
  // The zero case above wrote a similar error line; clearing makes sure the text found below comes
  // from this call.
  trace_.Clear();
  EXPECT_EQ(oa_ParseAttributeListReply(1, 1, unknown.data(), unknown.size(), values, sizeof(values), status,
                                       sizeof(status), &attributes),
            0u);
  EXPECT_TRUE(trace_.Contains("Attribute Number =    55 - Previous =     1")) << trace_.text();
  // Takes the query out again, so that later tests do not see each class as registered.
  oa_SetRegisteredQuery(nullptr);
}

}  // namespace
