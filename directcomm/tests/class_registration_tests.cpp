// Class registrars and object registration: what each OACOF row registers (the built-in sizes, a locator and a
// filler that stay inside the structures); property flags and element counts; revision-dependent sizes; what a
// read-back mismatch does; the registry's limits; the fragmented-write service list; the identity object; the
// classes of a controller model and of an explicit revision list; the size checks against templates and the
// registration hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassRegistryFixture.h"
#include "HexText.h"
#include "attributes/AttributeConversion.h"
#include "attributes/ClassRegistrars.h"
#include "attributes/ClassRegistry.h"
#include "attributes/ControllerModels.h"
#include "attributes/ObjectRegistration.h"
#include "attributes/SampleData.h"
#include "attributes/StructureSizes.h"
#include "cip/CipConstants.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/DebugStop.h"
#include "cip/TextFormat.h"

namespace {

// The helpers look at results through the registry's own lookups, so the tests see what later
// users of a registration would see.
class Registration : public ClassRegistryTest {
 protected:
  // Applies a '#' option of the class revision table ("#112_1").
  static void Revision(const char* option) {
    const char* argv[] = {"program", option};
    // The argument list is shaped like a program's, with the option at index 1 after the program
    // name.
    as_ApplyClassRevisionOptions(2, argv);
  }
  // Attribute 0 with null pointers asks a locator just for the list of attributes it serves. The
  // length comes back in bytes, so 8 bytes are four attributes. An unregistered class and a class
  // without a locator both give an empty list.
  static std::vector<WORD> Served(WORD classId) {
    OaClassRegistration row{};
    if (!oa_FindClassRegistration(classId, &row) || row.locator == nullptr) return {};
    const WORD* served = nullptr;
    size_t bytes = 0;
    row.locator(0, nullptr, nullptr, nullptr, &served, &bytes);
    return std::vector<WORD>(served, served + bytes / sizeof(WORD));
  }
  // Property and Count pass 1 as the second argument, the same value the mismatch test uses for
  // its conflicting rows; the two must agree or the conflict would go unseen.
  static WORD Property(WORD classId, WORD attribute) { return oa_GetAttributeProperties(classId, 1, attribute); }
  static WORD Count(WORD classId, WORD attribute, WORD member = 0) {
    WORD count = 0;
    // 0xFFFF stands for "no entry", which keeps a missing count apart from a registered one in the
    // expected values.
    return oa_FindElementCount(classId, 1, attribute, member, &count) ? count : 0xFFFF;
  }
  size_t Occurrences(const std::string& part) const {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches are counted too:
    // "aa" occurs twice in "aaa".
    for (size_t at = trace_.text().find(part); at != std::string::npos; at = trace_.text().find(part, at + 1)) ++count;
    return count;
  }
};

// Runs the whole registrar table against one registry without a reset, so each row is checked on
// top of the ones before it.
TEST_F(Registration, EveryRegistrarRowRegistersAStructureItsLocatorAndFillerStayInside) {
  size_t count = 0;
  const OaRegistrarEntry* table = oa_GetRegistrarTable(&count);
  ASSERT_EQ(count, 72u);
  for (size_t i = 0; i < count; ++i) {
    const WORD classId = table[i].classId;
    SCOPED_TRACE(classId);
    // The lookup by class number must lead back to this very row; for a duplicate, the later row
    // would find the earlier one's registrar.
    EXPECT_EQ(oa_FindRegistrar(classId, table, count), table[i].registrar) << "no class occurs twice";
    ASSERT_FALSE(oa_IsClassRegistered(classId));
    ASSERT_EQ(table[i].registrar(), 0);
    OaClassRegistration row{};
    ASSERT_TRUE(oa_FindClassRegistration(classId, &row));
    // One more registration per row shows that a registrar adds its own class and no other.
    EXPECT_EQ(oa_CountClassRegistrations(), i + 1);

    // At the built-in revisions a class with built-in sizes registers exactly those. The message class's
    // built-in size follows the revision of its loaded template instead (none here), so it stands apart.
    WORD builtInClass = 0, builtInInstance = 0;
    oa_BuiltInStructureSizes(classId, &builtInClass, &builtInInstance);
    if (classId != 141 && (builtInClass != 0 || builtInInstance != 0)) {
      EXPECT_EQ(row.classSize, builtInClass);
      EXPECT_EQ(row.instanceSize, builtInInstance);
    }

    // Structures of exactly the registered sizes (on the heap, where a stray byte is caught): the locator
    // places every text it serves inside the instance structure, and the filler writes inside both.
    std::vector<BYTE> instance(row.instanceSize + size_t{1});
    std::vector<BYTE> classObject(row.classSize + size_t{1});
    instance.pop_back();
    classObject.pop_back();
    if (row.locator != nullptr) {
      const WORD* served = nullptr;
      size_t bytes = 0;
      row.locator(0, nullptr, nullptr, nullptr, &served, &bytes);
      // The list is copied because the locator calls in the loop write to served and bytes again.
      const std::vector<WORD> attributes(served, served + bytes / sizeof(WORD));
      for (const WORD attribute : attributes) {
        // Both pointers start as null and are checked only when the locator sets them, since a
        // served attribute need not have a text here.
        BYTE* lengthField = nullptr;
        BYTE* text = nullptr;
        row.locator(attribute, instance.data(), &lengthField, &text, &served, &bytes);
        const BYTE* begin = instance.data();
        const BYTE* end = begin + instance.size();
        // A pointer equal to the end fails as well, because no byte of the structure is left
        // there.
        if (lengthField != nullptr) { EXPECT_TRUE(lengthField >= begin && lengthField < end) << attribute; }
        if (text != nullptr) { EXPECT_TRUE(text >= begin && text < end) << attribute; }
      }
    }
    // The result is not checked: a filler may have nothing to write and answer false, as the one
    // of class 824 does below.
    if (row.filler != nullptr)
      row.filler(classObject.data(), classObject.size(), instance.data(), instance.size(), 1);
  }
  EXPECT_EQ(oa_FindRegistrar(1, table, count), nullptr) << "identity is registered outside the table";
  EXPECT_EQ(oa_CountClassRegistrations(), 72u) << "every row of the table";
  // Each call answers 1 for a listed code and 0 otherwise, so the sum is 4 only when all four
  // codes are listed.
  EXPECT_EQ(oa_IsFragmentedWriteService(57) + oa_IsFragmentedWriteService(453) + oa_IsFragmentedWriteService(451) +
                oa_IsFragmentedWriteService(955),
            4)
      << "classes 2, 104 and 841 list their write services";

  // A class without a template: its locator finds no text in a structure but names what it serves, and its
  // filler has no class attributes to write.
  OaClassRegistration row{};
  ASSERT_TRUE(oa_FindClassRegistration(824, &row));
  BYTE structure[273] = {};
  // Both pointers start at a real address, so finding null afterwards proves that the locator
  // cleared them.
  BYTE* lengthField = structure;
  BYTE* text = structure;
  const WORD* served = nullptr;
  size_t bytes = 0;
  row.locator(19, structure, &lengthField, &text, &served, &bytes);
  EXPECT_EQ(lengthField, nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(std::vector<WORD>(served, served + bytes / 2), (std::vector<WORD>{19, 21, 28}));
  BYTE classStructure[2] = {0x5A, 0x5A};
  EXPECT_FALSE(row.filler(classStructure, sizeof classStructure, structure, sizeof structure, 1));
  EXPECT_EQ(classStructure[0], 0x5A) << "the filler writes nothing";
}

TEST_F(Registration, LowerRevisionsRegisterTheirOwnSizes) {
  struct Case {
    const char* option;  // null: the built-in revision
    WORD classId, instanceSize, classSize;
    std::vector<WORD> served;
  };
  // The same class appears at two revisions to show that the sizes follow the revision: class 112
  // has 700 instance bytes at revision 1 and 4372 at the built-in one, while its class structure
  // shrinks from 14 to 10.
  const Case cases[] = {
      {"#112_1", 112, 700, 14, {}},  {nullptr, 112, 4372, 10, {}},
      {"#141_2", 141, 318, 10, {}},  {nullptr, 141, 354, 10, {}},
      {"#176_2", 176, 188, 14, {}},  {"#176_3", 176, 1280, 10, {}},
      {"#177_3", 177, 387, 14, {2}}, {"#177_4", 177, 3666, 10, {80, 251, 1401, 1451}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option != nullptr ? c.option : "built-in");
    Reset();
    // Revision options stay in the table until this reset. Without it the built-in row of class
    // 112 would still run at revision 1 from the row before and register 700 bytes, not 4372.
    as_ResetClassRevisionTable();
    if (c.option != nullptr) Revision(c.option);
    ASSERT_EQ(Register(c.classId), 0);
    WORD classSize = 0, instanceSize = 0;
    oa_GetRegisteredStructureSizes(c.classId, &classSize, &instanceSize);
    EXPECT_EQ(instanceSize, c.instanceSize);
    EXPECT_EQ(classSize, c.classSize);
    EXPECT_EQ(Served(c.classId), c.served);
    if (c.classId == 176) {
      EXPECT_EQ(Count(176, 2), 256);
      // The instance size tells which revision was registered: 1280 is revision 3 and has the
      // count 32, 188 is revision 2 and has no entry.
      EXPECT_EQ(Count(176, 3), instanceSize == 1280 ? 32 : 0xFFFF) << "attribute 3 from revision 3 on";
    }
    if (c.classId == 177) {
      EXPECT_EQ(Count(177, 2310), instanceSize == 3666 ? 8 : 0xFFFF);
    }
  }
}

TEST_F(Registration, PropertiesAndElementCountsOfTheRegistrars) {
  // All the classes are registered together first, so the table also shows that entries of
  // different classes do not disturb each other, such as attribute 7 of classes 100 and 820.
  for (WORD classId : {100, 104, 112, 114, 67, 139, 177, 245, 811, 820, 824}) ASSERT_EQ(Register(classId), 0);
  struct Case {
    WORD classId, attribute, member;
    bool property;
    WORD expected;
  };
  // The member is part of an element count's key: attribute 5 of class 245 has 64 at member 7 and
  // no entry at member 0. For property rows the member is unused.
  const Case cases[] = {
      {100, 7, 0, true, 4},     {104, 20, 0, true, 1024}, {104, 21, 0, true, 1024}, {104, 32, 0, false, 1000},
      {112, 13, 0, true, 1024}, {112, 1, 0, false, 1028}, {114, 19, 0, true, 512},  {67, 3, 0, true, 1024},
      {67, 26, 0, true, 4},     {139, 1, 0, true, 128},   {139, 11, 0, true, 1024}, {177, 25, 0, true, 1029},
      {177, 908, 0, false, 64}, {177, 241, 0, false, 10}, {245, 5, 7, false, 64},   {245, 5, 0, false, 0xFFFF},
      {811, 55, 0, false, 8},   {820, 7, 0, false, 40},   {820, 2, 0, true, 1024},  {824, 14, 0, true, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.classId << " attribute " << c.attribute << " member " << c.member);
    EXPECT_EQ(c.property ? Property(c.classId, c.attribute) : Count(c.classId, c.attribute, c.member), c.expected);
  }
}

// Registrars read back what they registered. How they take a difference is up to each one, so a
// change to a registrar's order of steps can change the row expected here.
TEST_F(Registration, ReadBackMismatchesEndGoOnOrFailLater) {
  // A conflicting row present before the registrar runs makes its read-back differ.
  struct Case {
    WORD classId;
    bool presetProperty;
    WORD presetAttribute;
    int result;
    bool registered;
    WORD probeAttribute;  // an element count registered after the conflicting one (0xFFFF: not registered)
    WORD probeCount;
  };
  // Result and registered are independent: 177 and 811 fail although their structure is
  // registered, 104, 820 and 245 fail without it, and 100 and 168 succeed despite the mismatch. A
  // probe attribute of 0 means that no probe is made.
  const Case cases[] = {
      {104, true, 20, 1, false, 32, 0xFFFF},  // the first mismatch ends the registrar
      {100, true, 7, 0, true, 0, 0xFFFF},     // goes on
      {168, false, 9, 0, true, 0, 0xFFFF},    // goes on
      {177, false, 292, 1, true, 241, 10},    // finishes every registration, then fails
      {811, false, 4, 1, true, 12, 8},        // the OR of its seven checks
      {820, false, 6, 1, false, 7, 40},       // both counts, then 1 before the structure
      {245, false, 5, 1, false, 0, 0xFFFF},   // member 7 of attribute 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classId);
    // The conflict must be planted after the reset and before the registrar runs. Its value 1
    // differs from what the registrar wants, for example 1024 for attribute 20 of class 104.
    Reset();
    if (c.presetProperty)
      oa_AddAttributeProperty(c.classId, 1, c.presetAttribute, 1);
    else
      oa_AddElementCount(c.classId, 1, c.presetAttribute, c.classId == 245 ? 7 : 0, 1);
    // The error counter runs on through the cases, so only the difference belongs to this
    // registrar.
    const WORD errors = as_GetInternalErrorCount();
    EXPECT_EQ(Register(c.classId), c.result);
    EXPECT_GE(as_GetInternalErrorCount() - errors, 1) << "the mismatch is an internal error";
    EXPECT_EQ(oa_IsClassRegistered(c.classId), c.registered);
    if (c.probeAttribute != 0) {
      EXPECT_EQ(Count(c.classId, c.probeAttribute), c.probeCount);
    }
    // The message carries the class number, so one left in the trace by an earlier case cannot
    // satisfy this check.
    EXPECT_EQ(trace_.Contains(FormatText("Class Object Number %u Registration Failed!", c.classId)), c.result != 0);
  }
  Reset();
  // Attribute 13 is the conflict: 12 comes before it and has its property 4, while 14 comes after
  // it and is missing.
  oa_AddAttributeProperty(67, 1, 13, 1);
  EXPECT_EQ(Register(67), 1);
  EXPECT_EQ(Property(67, 12), 4);
  EXPECT_EQ(Property(67, 14), 0) << "class 67 stops at the first mismatch";
}

TEST_F(Registration, RunningARegistrarAgainFailsAtItsStructure) {
  ASSERT_EQ(Register(104), 0);
  // The first run's output is dropped so that the message found below belongs to the second run.
  trace_.Clear();
  EXPECT_EQ(Register(104), 104) << "the class number is the result";
  EXPECT_TRUE(trace_.Contains("Class Object Number 104 Registration Failed!"));
  EXPECT_EQ(Property(104, 20), 1024) << "the registrations before the structure changed nothing";

  EXPECT_EQ(Register(193), 0) << "class 193 registers structures that hold nothing";
  EXPECT_TRUE(oa_IsClassRegistered(193));
  EXPECT_EQ(Register(193), 193);
  EXPECT_EQ(Occurrences("Class Object Number 193 Registration Failed!"), 1u) << "only the second time";
  EXPECT_EQ(Register(119), 0) << "class 119 reports its structure registration";
  // A class without a registrar answers -1, which differs from the class number that a repeated
  // registration gives.
  EXPECT_EQ(Register(999), -1);
  EXPECT_TRUE(trace_.Contains("\r\nClass Object Number 999 not found in OACOF table!"));
}

TEST_F(Registration, RegistryLimitsAndLocators) {
  // Classes 2000 to 2198 fill 199 places, one short of the limit, so that class 2 takes the last
  // one through its real registrar. The sizes are passed instance first: 2198 reads back 4 as its
  // instance size.
  for (WORD i = 0; i < 199; ++i) ASSERT_EQ(oa_RegisterClassStructure(static_cast<WORD>(2000 + i), 4, 2, nullptr), 0);
  EXPECT_EQ(Register(2), 0) << "the 200th registration";
  EXPECT_EQ(oa_RegisterClassStructure(3000, 4, 2, nullptr), kRegistryFull);
  EXPECT_EQ(Register(6), kRegistryFull) << "a registrar passes the full registry on";
  EXPECT_TRUE(trace_.Contains("Class Object Number 6 Registration Failed!"));
  // The search for an existing class comes before the check for room, so even a full registry
  // answers with the class number and not with kRegistryFull.
  EXPECT_EQ(oa_RegisterClassStructure(2, 1, 1, nullptr), 2) << "a registered class is still found";
  WORD classSize = 0, instanceSize = 0;
  EXPECT_EQ(oa_GetRegisteredStructureSizes(2198, &classSize, &instanceSize), 0);
  EXPECT_EQ(instanceSize, 4);
  // An unknown class sets both sizes to zero; they still held 2 and 4 from the lookup before, so
  // the sum of 0 proves the write.
  EXPECT_EQ(oa_GetRegisteredStructureSizes(3000, &classSize, &instanceSize), 1);
  EXPECT_EQ(classSize + instanceSize, 0);

  // The locator is a template instance whose argument is the served attribute; it is used here
  // merely as a valid function to set.
  const OaAttributeLocator locator = &oa_ServedListLocator<1>;
  EXPECT_EQ(oa_SetClassLocator(2000, locator), 0);
  EXPECT_EQ(oa_SetClassLocator(2000, locator), 1) << "set at most once";
  EXPECT_EQ(oa_SetClassLocator(3000, locator), 1) << "not registered";

  // The hook is switched on first so that the clearing can be seen to drop it together with the
  // registrations.
  oa_EnableRegistrationHook();
  oa_ClearClassRegistry();
  EXPECT_EQ(oa_CountClassRegistrations(), 0u);
  EXPECT_FALSE(oa_IsClassRegistered(2));
  EXPECT_FALSE(oa_IsRegistrationHookSet());
}

TEST_F(Registration, FragmentedWriteServiceList) {
  // Code 0 is refused, so it cannot be mistaken for a listed service; the query for 0 below
  // answers 0 as well.
  EXPECT_EQ(oa_AddFragmentedWriteService(0), 0xFFFF);
  for (WORD code = 1; code <= 19; ++code) ASSERT_EQ(oa_AddFragmentedWriteService(code), 0) << code;
  // The list already holds its 19 codes, yet a repeated one is accepted because it needs no new
  // place.
  EXPECT_EQ(oa_AddFragmentedWriteService(7), 0) << "a listed code";
  EXPECT_EQ(oa_AddFragmentedWriteService(20), 0xFFFF) << "the 20th distinct code";
  EXPECT_EQ(oa_IsFragmentedWriteService(19), 1);
  EXPECT_EQ(oa_IsFragmentedWriteService(20), 0);
  EXPECT_EQ(oa_IsFragmentedWriteService(0), 0);
  // The registrar adds its service after its structure, so the failure leaves the class registered
  // and does not undo that step.
  EXPECT_EQ(Register(2), 0xFFFF) << "class 2 fails on the full list";
  EXPECT_TRUE(oa_IsClassRegistered(2)) << "after its structure";
}

TEST_F(Registration, IdentityKeepsTheFirstModelText) {
  // The text is longer than the room for it: of 100 characters 79 are kept.
  const std::string longText(100, 'M');
  oa_RegisterIdentityObject(longText.c_str());
  EXPECT_EQ(oa_GetKeptModelText(), std::string(79, 'M'));
  oa_RegisterIdentityObject("Controller-2");
  EXPECT_EQ(oa_GetKeptModelText(), std::string(79, 'M')) << "kept from the first call";
  WORD classSize = 0, instanceSize = 0;
  EXPECT_EQ(oa_GetRegisteredStructureSizes(1, &classSize, &instanceSize), 0);
  EXPECT_EQ(instanceSize, 90);
  EXPECT_EQ(classSize, 2);
  // The second call also left the identity registration usable: it still serves attribute 7.
  EXPECT_EQ(Served(1), std::vector<WORD>{7});
}

TEST_F(Registration, ControllerModelsChooseTheClasses) {
  struct Case {
    const char* model;
    size_t registrations;  // with the identity object
    WORD present, absent;
  };
  // An unknown or empty name falls back to the default set of 72. Names are compared with case, so
  // "client-network" gets that default while "Client-Network" gets its own 6. "Client-None" leaves
  // the identity object alone.
  const Case cases[] = {
      {"", 72, 193, 1000},      {"No Such Model", 72, 142, 1000}, {"Controller-2", 72, 244, 1000},
      {"Client-None", 1, 1, 2}, {"Client-Network", 6, 246, 193}, {"client-network", 72, 142, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The model text is kept from the first registration, so without this reset each later case
    // would read back the first one's name.
    Reset();
    trace_.Clear();
    as_SetVolCommSetup(nullptr, c.model);
    EXPECT_EQ(oa_RegisterControllerObjects(), 0);
    EXPECT_EQ(oa_CountClassRegistrations(), c.registrations);
    EXPECT_TRUE(oa_IsClassRegistered(1));
    EXPECT_TRUE(oa_IsClassRegistered(c.present));
    EXPECT_FALSE(oa_IsClassRegistered(c.absent));
    EXPECT_FALSE(trace_.Contains("Registration Failed!")) << trace_.text();
    EXPECT_EQ(oa_GetKeptModelText(), c.model);
  }
  // Starting at true proves that the search itself writes false. An unknown name and a null one
  // lead to the same default model.
  bool matched = true;
  EXPECT_STREQ(oa_FindControllerModel("unknown", &matched).modelName, oa_FindControllerModel(nullptr).modelName);
  EXPECT_FALSE(matched);
  // Word 0 of an object list is the number of classes that follow it, without the identity object:
  // 71 plus identity makes the 72 registrations above.
  EXPECT_EQ(oa_GetDefaultObjectList()[0], 71);
}

TEST_F(Registration, ExplicitRevisionListReplacesTheModelClasses) {
  // The input starts with the number of pairs, each a class and its revision: 142 at 14, 106 at 6
  // and 999 at 2. The list made from it keeps the count and the classes and leaves the revisions
  // out.
  const WORD pairs[] = {3, 142, 14, 106, 6, 999, 2};
  EXPECT_EQ(oa_SetObjectRevisionList(pairs), 0);
  EXPECT_TRUE(trace_.Contains("\r\n\r\nExplicitly Loading Revision Table...\r\n\r\nSpecial Class Revision Table"));
  EXPECT_EQ(as_GetClassRevision(142), 14);
  EXPECT_EQ(as_GetClassRevision(106), 6);
  EXPECT_EQ(as_GetClassRevision(999), 0) << "a class the revision table lacks is not added";
  EXPECT_EQ(oa_GetCurrentObjectList(), (std::vector<WORD>{3, 142, 106, 999}));
  // The pass answers 0 although class 999 has no registrar; that class is reported in the trace
  // and passed over.
  EXPECT_EQ(oa_RegisterControllerObjects(), 0);
  EXPECT_EQ(oa_CountClassRegistrations(), 3u) << "identity, 142 and 106";
  EXPECT_TRUE(trace_.Contains("Class Object Number 999 not found in OACOF table!"));

  // One count word and 256 pairs make 513 words. The count is refused as a whole, so neither the
  // list nor its length changes.
  std::vector<WORD> tooMany(1 + 2 * 256, 2);
  tooMany[0] = 256;
  EXPECT_EQ(oa_SetObjectRevisionList(tooMany.data()), 0xFFFF);
  EXPECT_EQ(oa_GetCurrentObjectList(), (std::vector<WORD>{3, 142, 106, 999})) << "nothing changed";

  // A count of zero is still an explicit list. It differs from having no list, which would bring
  // back the model's classes.
  const WORD none[] = {0};
  EXPECT_EQ(oa_SetObjectRevisionList(none), 0);
  Reset();
  EXPECT_FALSE(oa_HasExplicitObjectList()) << "the last stop forgets the list";
  // The list is set again after the reset, so the next registration takes the empty list and not
  // the 71 default classes.
  EXPECT_EQ(oa_SetObjectRevisionList(none), 0);
  EXPECT_EQ(oa_RegisterControllerObjects(), 0);
  EXPECT_EQ(oa_CountClassRegistrations(), 1u) << "only the identity object";
}

// Templates of 12 class bytes and 110 instance bytes.
std::string SizedTemplate() {
  // The instance part adds up to 100 + 2 + 8 = 110 bytes and the class part to 2 + 5 * 2 = 12. The
  // sizes in the expected messages come from these sums, so a changed field here changes them too.
  return TemplateHeader() + "Block BITS8|ARRAY 100 END 1\nWord BITS16 1 END 2\nLong BITS64 1 END 3\n.ENDIA\n" +
         "Revision BITS16 1 END 1\nCounts BITS16|ARRAY 5 END 2\n.ENDCA\n";
}

TEST_F(Registration, SizeCheckFindsSmallStructuresAndMissingTemplates) {
  // Class 142 gets a template larger than its structures and class 116 gets none, which gives one
  // example of each kind of report.
  WriteTemplate("CIP142r01v01.ADF", SizedTemplate());
  ASSERT_EQ(Register(142), 0);
  ASSERT_EQ(Register(116), 0);
  trace_.Clear();
  // The result counts findings: the class structure has 2 bytes for the template's 12, and the
  // instance structure 103 for its 110.
  EXPECT_EQ(oa_VerifyClassTemplate(nullptr, 142), 2);
  for (const char* part : {"Class", "Instance"}) {
    const std::string head = FormatText("Error - Controller %s:", part);
    // The heading is padded on the right to 35 columns, so the message must match to the space.
    const std::string line = part[0] == 'C'
                                 ? FormatText("%-35s OA Structure Template 2 - OALIB Table 12", head.c_str())
                                 : FormatText("%-35s OA Structure Template 103 - OALIB Table 110", head.c_str());
    EXPECT_TRUE(trace_.Contains("\r\n" + line)) << trace_.text();
  }
  EXPECT_FALSE(trace_.Contains("PreProcessing File")) << "output is suspended for the check but its findings";

  trace_.Clear();
  // A missing template is written to the trace but does not count as a finding.
  EXPECT_EQ(oa_VerifyClassTemplate(nullptr, 116), 0);
  EXPECT_EQ(trace_.text(), "\r\nCIP 116 Revision 1 ADF Template is Missing. CA & IA TableSize is 0!");
  trace_.Clear();
  EXPECT_EQ(oa_VerifyClassTemplate(nullptr, 999), 0) << "an unregistered class is not checked";
  EXPECT_EQ(trace_.text(), "");
}

TEST_F(Registration, RegisteredSizesAboveTheBuiltInOnesAreCheckedToo) {
  struct Case {
    const char* option;
    WORD classId;
    const char* safety;
  };
  // Both options register a class structure of 14 bytes where the built-in one has 10. The
  // instance structures, registered or built-in, all hold the template's 110 bytes, so the class
  // side gives the single finding.
  const Case cases[] = {{"#112_1", 112, "        Test Driver is * NOT * Revision Safe!"},
                        {"#176_2", 176, "        Test Driver is Revision Safe!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classId);
    Reset();
    as_ResetClassRevisionTable();
    // The revision must be set before Register, since the registrar chooses its sizes by it.
    Revision(c.option);
    WriteTemplate(FormatText("CIP%03ur01v01.ADF", c.classId), SizedTemplate());
    ASSERT_EQ(Register(c.classId), 0);
    trace_.Clear();
    // The registered class structure (14 bytes) holds the template's 12; the built-in one (10) does not.
    EXPECT_EQ(oa_VerifyClassTemplate(nullptr, c.classId), 1);
    EXPECT_EQ(Occurrences("OA Structure Template 10 - OALIB Table 12"), 1u) << trace_.text();
    EXPECT_TRUE(trace_.Contains(std::string("\r\n") + c.safety));
  }
  WORD classSize = 0, instanceSize = 0;
  oa_BuiltInStructureSizes(141, &classSize, &instanceSize);
  EXPECT_EQ(instanceSize, 318) << "revision 1 of the message class";
  // The variables still hold the sizes of class 141, so a sum of 0 shows that an unknown class
  // clears them.
  oa_BuiltInStructureSizes(999, &classSize, &instanceSize);
  EXPECT_EQ(classSize + instanceSize, 0);
}

// The pass writes, in the object list's order (the identity object first), what each class's own check writes;
// it gathers its findings and writes them together at its end.
TEST_F(Registration, ThePassWritesEveryClassFindingsInTheListOrder) {
  // One class with a template that is too large gives real findings among the many missing
  // templates, so the order of both kinds is compared.
  WriteTemplate("CIP142r01v01.ADF", SizedTemplate());
  ASSERT_EQ(oa_RegisterControllerObjects(), 0);
  const std::vector<WORD> list = oa_GetCurrentObjectList();
  // Guards against a short list, with which the comparison of the two texts would prove little.
  ASSERT_GT(list.size(), 10u);
  std::string expected;
  for (size_t i = 0; i < list.size(); ++i) {
    trace_.Clear();
    // Slot 0 of the list holds the count and the identity object is not in the list, so the loop
    // uses that slot to check identity first.
    oa_VerifyClassTemplate(nullptr, i == 0 ? cip::class_id::kIdentity : list[i]);
    expected += trace_.text();
  }
  trace_.Clear();
  oa_VerifyAllClassTemplates(nullptr);
  // The whole text is compared, so a changed order, a repeated report or an extra line break
  // fails.
  EXPECT_EQ(trace_.text(), expected);
  EXPECT_GT(Occurrences("ADF Template is Missing"), 10u);
}

TEST_F(Registration, StartCheckOfTheProjectTemplates) {
  UseProjectTemplates();
  ASSERT_EQ(oa_RegisterControllerObjects(), 0);
  // The hook is enabled before the pass on purpose: the pass reports that as one internal error,
  // then runs and leaves it enabled.
  oa_EnableRegistrationHook();
  const WORD internalErrors = as_GetInternalErrorCount();
  trace_.Clear();
  // The answer is 0 although some templates are missing, because those are not counted as
  // findings.
  EXPECT_EQ(oa_VerifyAllClassTemplates(nullptr), 0) << trace_.text();
  EXPECT_EQ(as_GetInternalErrorCount() - internalErrors, 1) << "the hook was set before the check";
  EXPECT_TRUE(oa_IsRegistrationHookSet()) << "enabled at the end";
  EXPECT_TRUE(trace_.Contains("CIP 142 Revision 1 ADF Template is Missing."));
  EXPECT_FALSE(trace_.Contains("CIP 006 Revision")) << "the project's templates fit their structures";
  EXPECT_FALSE(trace_.Contains("Error - "));
  EXPECT_FALSE(trace_.Contains("CIP 193 Revision")) << "structures that hold nothing are not checked";

  // The callback is a lambda without captures, so it can only reach a static variable. The list is
  // cleared by hand because a static one would survive a repeated run of the test.
  static std::vector<WORD> checked;
  checked.clear();
  oa_VerifyAllClassTemplates([](WORD classId, WORD* classSize, WORD* instanceSize) {
    checked.push_back(classId);
    *classSize = *instanceSize = 0;
  });
  ASSERT_EQ(checked.size(), 72u) << "identity and the 71 classes of the default list";
  EXPECT_EQ(checked[0], 1);
  // Identity comes first and is followed by the classes in list order, which starts with 142.
  EXPECT_EQ(checked[1], 142);
}

TEST_F(Registration, HookRegistersTemplatesLoadedLater) {
  WriteTemplate("CIP999r01v01.ADF", TemplateHeader() + "A BITS8 1 END 1\n.ENDIA\n.ENDCA\n");
  WriteTemplate("CIP142r01v01.ADF", SizedTemplate());
  // From here a successful template load also registers the class, so the calls below do not
  // register anything themselves.
  oa_EnableRegistrationHook();
  trace_.Clear();
  // Class 999 has a template but no registrar: the load still succeeds and the trace carries the
  // complaint.
  EXPECT_EQ(ap_LoadClassTemplate(999, 0), kLoadDone);
  EXPECT_EQ(Occurrences("Class Object Number 999 not found in OACOF table!"), 1u);
  EXPECT_TRUE(trace_.Contains("\r\nRegistering Object in OA"));
  EXPECT_EQ(ap_LoadClassTemplate(999, 0), kLoadExists);
  EXPECT_EQ(Occurrences("Class Object Number 999 not found in OACOF table!"), 1u) << "nothing loaded, no hook";

  trace_.Clear();
  // The hook registers the class and compares it with the template just loaded: 103 instance bytes
  // against 110.
  EXPECT_EQ(ap_LoadClassTemplate(142, 0), kLoadDone);
  EXPECT_TRUE(oa_IsClassRegistered(142));
  EXPECT_TRUE(trace_.Contains("OA Structure Template 103 - OALIB Table 110")) << trace_.text();
  EXPECT_EQ(oa_RegisterClassObject(142), 142) << "a registered class is not registered again";

  UseProjectTemplates();
  // The model name must be set before the load, because the hook registers the identity object
  // with it and the first text is the one kept.
  as_SetVolCommSetup(nullptr, "Client-Network");
  EXPECT_EQ(ap_LoadClassTemplate(1, 0), kLoadDone);
  EXPECT_TRUE(oa_IsClassRegistered(1));
  EXPECT_EQ(oa_GetKeptModelText(), "Client-Network");
}

TEST_F(Registration, ReplyParsingAsksTheRegistry) {
  UseProjectTemplates();
  oa_SetRegisteredQuery(nullptr);
  // Two attributes of the identity object, the second unknown to its template.
  const std::vector<BYTE> reply = HexBytes("02 00 01 00 00 00 2f 00 37 00 00 00 01 00");
  BYTE values[128], status[128];
  std::vector<WORD> attributes;
  // The unregistered pass must come first, since the registration made in the second one stays.
  // Parsing answers 0 both times; what changes is the trace line for attribute 55, which appears
  // once class 1 is registered.
  for (bool registered : {false, true}) {
    if (registered) oa_RegisterIdentityObject("");
    trace_.Clear();
    EXPECT_EQ(oa_ParseAttributeListReply(1, 1, reply.data(), reply.size(), values, sizeof values, status, sizeof status,
                                         &attributes),
              0u);
    EXPECT_EQ(trace_.Contains("Attribute Number =    55 - Previous =     1"), registered) << trace_.text();
  }
}

TEST_F(Registration, ElementBytesOfTypeWords) {
  struct Case {
    WORD word, bytes, base, dimensions, structure;
    bool internalError;
  };
  // The top bit 0x8000 marks a structure, the next two bits 0x6000 carry the dimensions and the
  // low twelve bits are the base type: 0x20C4 splits into 0x2000 and 0xC4 with 4 bytes, 0x8FCE
  // into 0x8000 and 0xFCE.
  const Case cases[] = {
      {0x00C1, 1, 0xC1, 0, 0, false},      {0x00C2, 1, 0xC2, 0, 0, false},      {0x00D1, 1, 0xD1, 0, 0, false},
      {0x0F80, 1, 0xF80, 0, 0, false},     {0x00C3, 2, 0xC3, 0, 0, false},      {0x00D2, 2, 0xD2, 0, 0, false},
      {0x20C4, 4, 0xC4, 0x2000, 0, false}, {0x00CA, 4, 0xCA, 0, 0, false},      {0x60D3, 4, 0xD3, 0x6000, 0, false},
      {0x00C5, 8, 0xC5, 0, 0, false},      {0x40CB, 8, 0xCB, 0x4000, 0, false}, {0x0F81, 12, 0xF81, 0, 0, false},
      {0x0F83, 12, 0xF83, 0, 0, false},    {0x0F84, 2, 0xF84, 0, 0, true},      {0x8FCE, 2, 0xFCE, 0, 0x8000, true},
      {0x00DA, 2, 0xDA, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    WORD base = 0, dimensions = 0, structure = 0;
    EXPECT_EQ(oa_SplitCipTypeWord(c.word, &base, &dimensions, &structure), c.bytes);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(dimensions, c.dimensions);
    EXPECT_EQ(structure, c.structure);
    // The count is taken after the split, so an error counted below comes from oa_BytesPerCipType
    // alone. Types without a known size still answer 2 bytes there, together with one internal
    // error.
    const WORD errors = as_GetInternalErrorCount();
    EXPECT_EQ(oa_BytesPerCipType(c.word), c.bytes);
    EXPECT_EQ(as_GetInternalErrorCount() - errors, c.internalError ? 1 : 0);
  }
}

TEST_F(Registration, RevisionAboveFive) {
  struct Case {
    BYTE major, minor;
    bool above;
  };
  // The limit lies between 5.0 and 5.1: the minor number matters only when the major one is 5, so
  // 4.9 is below it and 6.0 above.
  const Case cases[] = {{4, 9, false}, {5, 0, false}, {5, 1, true}, {6, 0, true}};
  for (const Case& c : cases) {
    BYTE record[90] = {};
    // The major number is read from byte 6 of the record and the minor from byte 7; the other
    // bytes stay zero.
    record[6] = c.major;
    record[7] = c.minor;
    EXPECT_EQ(oa_IsRevisionAbove5(record), c.above) << int{c.major} << "." << int{c.minor};
  }
  // Without a record the answer is true, so a caller gets the same result as for a newer revision.
  EXPECT_TRUE(oa_IsRevisionAbove5(nullptr));
}

}  // namespace
