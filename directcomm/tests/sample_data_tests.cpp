// Sample data of the class registrations: the standard class attributes with the running number, the fillers
// of the identity object and of classes 178 and 794, and the locators of text attributes found through the
// class templates.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ClassRegistryFixture.h"
#include "attributes/AttributeConversion.h"
#include "attributes/ClassRegistrars.h"
#include "attributes/ClassRegistry.h"
#include "attributes/ObjectRegistration.h"
#include "attributes/SampleData.h"
#include "cip/ByteCursor.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"

namespace {

class SampleData : public ClassRegistryTest {
 protected:
  // Returns a copy of the registration. If the class isn't registered, the test is marked failed
  // and the row stays zeroed, so its sizes are 0 and its function pointers null.
  static OaClassRegistration Row(WORD classId) {
    OaClassRegistration row{};
    EXPECT_TRUE(oa_FindClassRegistration(classId, &row)) << classId;
    return row;
  }
  // A template of class 100 with the given class attributes (32-bit values after a 16-bit revision).
  void ClassTemplate(int classAttributes) {
    // The first class attribute takes two bytes and each further one four, so the count sets the
    // layout size: 3 attributes give 10 bytes, 4 give 14 and 5 give 18.
    std::string text = TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n";
    if (classAttributes > 0) text += "Revision BITS16 1 END 1\n";
    for (int i = 2; i <= classAttributes; ++i) text += "Value" + std::to_string(i) + " BITS32 1 END " + std::to_string(i) + "\n";
    WriteTemplate("CIP100r01v01.ADF", text + ".ENDCA\n");
  }
};

// The full class header takes 14 bytes in the structure: 2 + 4 + 4 + 4.
struct Header {
  WORD revision;
  DWORD maximumInstance, instances, running;
};
// Reads fixed offsets 0, 2, 6 and 10, so the buffer must hold at least 14 bytes. The members are
// assembled bytewise because the packed structure leaves the 32-bit values unaligned.
Header ReadHeader(const std::vector<BYTE>& s) {
  return {LoadU16(s.data()), static_cast<DWORD>(LoadLittleEndian(s.data() + 2, 4)),
          static_cast<DWORD>(LoadLittleEndian(s.data() + 6, 4)), static_cast<DWORD>(LoadLittleEndian(s.data() + 10, 4))};
}

// The number of class attributes in the template decides how much of the header is written. Each
// case prefills the structure with 0x5A, so a member the fill left alone still reads as the
// pattern.
TEST_F(SampleData, StandardClassAttributesFollowTheTemplatesCount) {
  const DWORD untouched = 0x5A5A5A5A;
  const WORD revision100 = as_GetClassRevision(100);
  // A revision above 1 can't be confused with the default revision 1 checked at the end of this
  // test.
  ASSERT_GT(revision100, 1) << "the class revision table names class 100";
  struct Case {
    const char* what;
    int classAttributes;
    size_t structureSize;
    Header expected;
  };
  const Case cases[] = {
      {"three class attributes: no running number", 3, 14, {revision100, 1, 1, untouched}},
      {"one: the revision only", 1, 14, {revision100, untouched, untouched, untouched}},
      {"five: the revision only", 5, 14, {revision100, untouched, untouched, untouched}},
      {"none: the structure is kept", 0, 14, {0x5A5A, untouched, untouched, untouched}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases rewrite one file name for one class, so the template loaded for the previous case
    // has to be dropped first.
    ap_ClearTemplateTable();
    ClassTemplate(c.classAttributes);
    std::vector<BYTE> structure(c.structureSize, 0x5A);
    // The result says whether the template offered any class attribute; with none, the fill
    // reports false and leaves the structure as it was.
    EXPECT_EQ(oa_FillStandardClassAttributes(structure.data(), structure.size(), 100), c.classAttributes > 0);
    const Header h = ReadHeader(structure);
    EXPECT_EQ(h.revision, c.expected.revision);
    EXPECT_EQ(h.maximumInstance, c.expected.maximumInstance);
    EXPECT_EQ(h.instances, c.expected.instances);
    EXPECT_EQ(h.running, c.expected.running);
  }
  // Without revision checking of a class the revision is 1; a revision of 0 becomes 1 in the header.
  std::vector<BYTE> header(14, 0);
  oa_FillClassHeader(header.data(), header.size(), 3);
  EXPECT_EQ(ReadHeader(header).revision, 1);
  EXPECT_EQ(ReadHeader(header).instances, 1u);
  // This call and the next have no checks of their own: they show that a revision of 0 and a null
  // structure are tolerated.
  oa_FillClassHeader(header.data(), header.size(), 0);
  oa_FillClassHeader(nullptr, 14, 4);
  EXPECT_FALSE(oa_FillStandardClassAttributes(nullptr, 14, 100));
}

// Four class attributes are the count at which the running number is written too. The counter
// lives outside the structures and advances by one with each number written.
TEST_F(SampleData, FourFillsGiveFourRunningNumbersWithinTheStructure) {
  ClassTemplate(4);
  std::vector<DWORD> numbers;
  for (int i = 0; i < 4; ++i) {
    std::vector<BYTE> structure(14, 0);
    ASSERT_TRUE(oa_FillStandardClassAttributes(structure.data(), structure.size(), 100));
    numbers.push_back(ReadHeader(structure).running);
  }
  // Only a lower bound, because numbers may have been taken before this test; from here on they
  // must be consecutive.
  EXPECT_GE(numbers[0], kFirstRunningNumber);
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);

  // Structures too small for the header get what fits, and a number not written is not taken.
  for (const size_t size : {2u, 6u, 10u}) {
    SCOPED_TRACE(size);
    std::vector<BYTE> small(size, 0);  // exactly the room: anything beyond is caught
    // Sizes 2, 6 and 10 end exactly where a header member ends. The running number needs bytes 10
    // to 13, so none of the three has room for it, yet the fill still succeeds with the revision.
    ASSERT_TRUE(oa_FillStandardClassAttributes(small.data(), small.size(), 100));
    EXPECT_EQ(LoadU16(small.data()), as_GetClassRevision(100));
  }
  std::vector<BYTE> structure(14, 0);
  ASSERT_TRUE(oa_FillStandardClassAttributes(structure.data(), structure.size(), 100));
  // If the four fills took n to n + 3, this one must get n + 4, which shows that the three short
  // fills used up nothing.
  EXPECT_EQ(ReadHeader(structure).running, numbers.back() + 1);
}

TEST_F(SampleData, FillersWriteTheirFixedValues) {
  // Registration has to come before the Row lookups, which supply the sizes and fillers used
  // below.
  ASSERT_EQ(Register(178), 0);
  ASSERT_EQ(Register(794), 0);
  oa_RegisterIdentityObject("Controller-2");
  UseProjectTemplates();

  // Class 178: the leading members, the time since 1970 (the registered flags of attribute 9 lack 0x80), zero.
  std::vector<BYTE> instance(Row(178).instanceSize, 0xEE);
  ASSERT_EQ(instance.size(), 29u);
  EXPECT_TRUE(Row(178).filler(nullptr, 0, instance.data(), instance.size(), 1));
  // Pairs of byte offset and 16-bit value. The members are packed: the single byte at 6 pushes the
  // next words to the odd offsets 7, 9 and 11.
  const std::vector<std::pair<size_t, DWORD>> members = {
      {0, 10000}, {2, 112}, {4, 22358}, {7, 12801}, {9, 255}, {11, 8}};
  for (const auto& [at, value] : members) EXPECT_EQ(LoadU16(instance.data() + at), value) << at;
  EXPECT_EQ(instance[6], 3);
  EXPECT_EQ(LoadLittleEndian(instance.data() + 13, 4), 256u);
  // Microseconds since 1970, in the eight bytes from offset 17.
  EXPECT_EQ(LoadLittleEndian(instance.data() + 17, 8), 868970096789000ull) << "15-Jul-1997 12:34:56.789 UTC";
  EXPECT_EQ(LoadLittleEndian(instance.data() + 25, 4), 0u);
  oa_ClearAttributeTables();  // the flags are registered once: start them again with 0x80
  oa_AddAttributeProperty(178, 1, 9, 0x80);
  ASSERT_NE(oa_GetAttributeProperties(178, 1, 9) & 0x80, 0);
  EXPECT_TRUE(Row(178).filler(nullptr, 0, instance.data(), instance.size(), 1));
  // The flag moves the starting point by 730 days, the two ordinary years 1970 and 1971, so the
  // same moment gives a smaller number.
  EXPECT_EQ(LoadLittleEndian(instance.data() + 17, 8), 868970096789000ull - 730ull * 86400 * 1000000)
      << "counted from 1972";
  // One byte less than the 29 registered makes the filler refuse.
  std::vector<BYTE> tooSmall(28, 0);
  EXPECT_FALSE(Row(178).filler(nullptr, 0, tooSmall.data(), tooSmall.size(), 1));

  // Class 794.
  std::vector<BYTE> files(Row(794).instanceSize, 0xEE);
  EXPECT_TRUE(Row(794).filler(nullptr, 0, files.data(), files.size(), 1));
  // Six 32-bit values fill bytes 0 to 23, so index 24 is the first byte that must keep the 0xEE
  // pattern.
  const DWORD fileValues[] = {1, 1, 0, 0, 0x7FFFFFFF, 0};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(LoadLittleEndian(files.data() + 4 * i, 4), fileValues[i]) << i;
  EXPECT_EQ(files[24], 0xEE) << "the last byte is not the filler's";

  // The identity of the kept model, vendor 1, and the revision class attribute of the identity template.
  std::vector<BYTE> identity(Row(1).instanceSize, 0xEE);
  std::vector<BYTE> identityClass(Row(1).classSize, 0xEE);
  EXPECT_TRUE(Row(1).filler(identityClass.data(), identityClass.size(), identity.data(), identity.size(), 1));
  EXPECT_EQ(LoadU16(identity.data()), 1);
  EXPECT_EQ(LoadU16(identity.data() + 2), 14);
  EXPECT_EQ(LoadU16(identity.data() + 4), 2);
  EXPECT_EQ(LoadLittleEndian(identity.data() + 10, 4), 0x00BAD002u);
  // The name is stored with an 8-bit length at offset 14 and its characters from 15 on, here 19 of
  // them. It isn't null-terminated for this check; the length alone bounds it.
  EXPECT_EQ(std::string(identity.begin() + 15, identity.begin() + 15 + identity[14]), "Sample Controller 2");
  EXPECT_EQ(LoadU16(identityClass.data()), as_GetEnabledClassRevision(1, TRUE));
}

TEST_F(SampleData, LocatorsFindTextsThroughTheTemplateLayout) {
  // Offsets follow from adding up the members: ALength at 0, AText at 2 to 11, Number at 12 to 15,
  // CLength at 16 and CText at 18. The cases for attributes 1 and 3 expect these places.
  WriteTemplate("CIP100r01v01.ADF", TemplateHeader() +
                                        "ALength BITS16 1 NEXT 1\nAText STRING 10 ENDSTRUCT\n"
                                        "Number BITS32 1 END 2\n"
                                        "CLength BITS16 1 NEXT 3\nCText STRING 4 ENDSTRUCT\n"
                                        ".ENDIA\n.ENDCA\n");
  // Big takes 120 * 4 = 480 bytes, which puts Length at 480. That lies past the size registered
  // for class 874, so the locator must not give an address there.
  WriteTemplate("CIP874r01v01.ADF", TemplateHeader() +
                                        "Big BITS32 120 END 1\n"
                                        "Length BITS16 1 NEXT 2\nText STRING 8 ENDSTRUCT\n"
                                        ".ENDIA\n.ENDCA\n");
  ASSERT_EQ(Register(100), 0);
  ASSERT_EQ(Register(874), 0);
  ASSERT_EQ(Register(824), 0);
  oa_RegisterIdentityObject("Controller-1");
  InstallProjectTemplates("Templates");
  struct Case {
    const char* what;
    WORD classId;
    WORD attribute;
    bool withStructure;
    long lengthAt;  // -1: no addresses
    long textAt;
    std::vector<WORD> served;
  };
  const Case cases[] = {
      {"class 100, first text", 100, 1, true, 0, 2, {1, 2, 3, 6}},
      {"class 100, a text after others", 100, 3, true, 16, 18, {1, 2, 3, 6}},
      {"class 100, served but not in the template", 100, 6, true, -1, -1, {1, 2, 3, 6}},
      {"class 100, not served", 100, 4, true, -1, -1, {1, 2, 3, 6}},
      {"class 100, no structure", 100, 1, false, -1, -1, {1, 2, 3, 6}},
      {"identity name, 8-bit length", 1, 7, true, 14, 15, {7}},
      {"identity, answered but not listed", 1, 100, true, -1, -1, {7}},
      {"identity, not served", 1, 3, true, -1, -1, {7}},
      {"a place beyond the registered size", 874, 2, true, -1, -1, {2}},
      {"a class without template", 824, 19, true, -1, -1, {19, 21, 28}},
  };
  // One buffer serves all cases and is larger than the 490 bytes the class 874 template spans, so
  // the expected addresses lie within it.
  std::vector<BYTE> structure(4000, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OaClassRegistration row = Row(c.classId);
    ASSERT_NE(row.locator, nullptr);
    // Both pointers start at an address that no case expects. A locator that doesn't set them,
    // even to null, therefore fails.
    BYTE* lengthField = structure.data() + 1;
    BYTE* text = structure.data() + 1;
    const WORD* served = nullptr;
    size_t bytes = 0;
    row.locator(c.attribute, c.withStructure ? structure.data() : nullptr, &lengthField, &text, &served, &bytes);
    EXPECT_EQ(lengthField, c.lengthAt < 0 ? nullptr : structure.data() + c.lengthAt);
    EXPECT_EQ(text, c.textAt < 0 ? nullptr : structure.data() + c.textAt);
    // The list of served attributes is returned even when no address is, including for a null
    // structure.
    ASSERT_NE(served, nullptr);
    // The locator reports the list's size in bytes, not entries: the four attributes of class 100
    // come back as 8.
    EXPECT_EQ(std::vector<WORD>(served, served + bytes / sizeof(WORD)), c.served);
  }
}

// Walks the registrar table itself, so a class added there is covered without a change here.
TEST_F(SampleData, EveryRegisteredClassHasAFillerThatKeepsToItsStructures) {
  size_t rows = 0;
  const OaRegistrarEntry* table = oa_GetRegistrarTable(&rows);
  UseProjectTemplates();
  for (size_t i = 0; i < rows; ++i) {
    const WORD classId = table[i].classId;
    // Class 193 is passed over before its registrar runs, so this loop says nothing about it.
    if (classId == 193) continue;
    SCOPED_TRACE(classId);
    ASSERT_EQ(table[i].registrar(), 0);
    const OaClassRegistration row = Row(classId);
    ASSERT_NE(row.filler, nullptr);
    // Exactly the registered room: a write beyond it is caught.
    std::vector<BYTE> classStructure(row.classSize), instance(row.instanceSize);
    // A class registered with size 0 gets a null pointer, which its filler must accept. The result
    // isn't checked, since the loop is about staying within bounds.
    row.filler(classStructure.empty() ? nullptr : classStructure.data(), classStructure.size(),
               instance.empty() ? nullptr : instance.data(), instance.size(), 1);
  }
  // Classes with class attributes in the project's templates write them.
  std::vector<BYTE> portClass(Row(244).classSize, 0);
  // A null instance structure asks for the class part alone, and the filler still reports that it
  // wrote something.
  EXPECT_TRUE(Row(244).filler(portClass.data(), portClass.size(), nullptr, 0, 1));
  EXPECT_NE(LoadU16(portClass.data()), 0);
}

}  // namespace
