// The module catalogue comes from its data file: the shipped file loads with the product codes the drive model
// can read, and a malformed file is refused with a reason instead of giving odd modules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Catalogue.h"

namespace host::test {
namespace {

// A valid one-type catalogue; the cases below break one thing in it.
const std::string kValid =
    R"(<?xml version="1.0"?><ModuleTypes FormatVersion="1">)"
    R"(<ModuleType ProductType="150" ProductCode="276" Kind="Drive" Address="ENET" CatalogNumber="C" )"
    R"(Description="D" VendorName="V" VendorID="1" Series="A" ConfigTag="0" HelpFile="\Drives\H.chm" HelpID="7">)"
    R"(<TypeDefinition DefaultConfigID="2"><Field Name="Configuration" Key="Config">)"
    R"(<Choice Text="One"/><Choice Text="Two"/></Field><Field Name="Safety" Key="Safety"><Choice Text="None"/>)"
    R"(<Choice Text="Safe"/></Field><Row Choices="0 0" ConfigID="1"/><Row Choices="1 0" ConfigID="2"/>)"
    R"(<Row Choices="0 1" ConfigID="16777332"/></TypeDefinition>)"
    R"(<Revisions DefaultMajor="3" DefaultMinor="1"><Revision Major="1" HighestMinor="1"/>)"
    R"(<Revision Major="3" HighestMinor="2"/></Revisions></ModuleType></ModuleTypes>)";

// Every call starts again from kValid, so edits don't accumulate over calls. Only the first
// occurrence of the fragment is changed, so a fragment must be long enough to hit the intended
// place: " ConfigID=\"2\"/>" with its leading space and closing slash skips DefaultConfigID and
// lands on the second row.
std::string Replaced(const std::string& from, const std::string& to) {
  std::string text = kValid;
  const size_t at = text.find(from);
  // A fragment that kValid no longer contains fails the test here and is printed. Without this
  // check the case would go on with the unchanged, valid text and fail later for a misleading
  // reason.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Pins values of the shipped data, so an edit there to product types 123, 125, 127 or 136, or a
// new drive type whose code has a zero low byte, has to be matched here.
TEST(ModuleCatalogue, TheShippedFileLoadsWithTheDriveCodesTheModelReads) {
  // An empty string means the shipped file loaded. ASSERT ends the test at once, so the lookups
  // below don't run on a catalogue that failed to load.
  ASSERT_EQ(Catalogue::BuiltinError(), "");
  const Catalogue& catalogue = Catalogue::Builtin();
  // The default drive matches the simulated default network: family 20, config 1.
  const ModuleType* standard = catalogue.Find(123);
  // Find gives a pointer that is null for an unlisted type, hence ASSERT before each first
  // dereference; EXPECT would carry on into the null pointer.
  ASSERT_NE(standard, nullptr);
  // 276 is 0x114: low byte 0x14 is family 20, and the next byte is configuration 1.
  EXPECT_EQ(standard->defaultProductCode, 276);
  EXPECT_EQ(standard->revisions.defaultMajor, 3);
  EXPECT_EQ(standard->revisions.defaultMinor, 1);
  ASSERT_EQ(standard->revisions.majors.size(), 3u);
  // Multi-drive types carry the connected-communication-module codes.
  ASSERT_NE(catalogue.Find(127), nullptr);
  ASSERT_NE(catalogue.Find(136), nullptr);
  EXPECT_EQ(catalogue.Find(127)->defaultProductCode, 0x8500);
  EXPECT_EQ(catalogue.Find(136)->defaultProductCode, 0x8C00);
  // No drive type's code reads as an adapter's config with family 0 any more (the drive model takes the low
  // byte as the drive family); 113 has no product code of its own yet. The embedded-controller drive is family 60.
  ASSERT_NE(catalogue.Find(125), nullptr);
  EXPECT_EQ(catalogue.Find(125)->defaultProductCode, 60);
  for (const ModuleType& type : catalogue.Types()) {
    if (!type.drive || type.productType == 113) continue;
    // Both codes have a zero low byte (0x8500 & 0xFF is 0), so they would fail the family check
    // and are let through by value.
    const bool multiDrive = type.defaultProductCode == 0x8500 || type.defaultProductCode == 0x8C00;
    EXPECT_TRUE(multiDrive || (type.defaultProductCode & 0xFF) != 0) << "product type " << type.productType;
  }
  // Every drive type offers the safety format and a non-zero default config id.
  for (const ModuleType& type : catalogue.Types()) {
    if (!type.drive) continue;
    EXPECT_NE(type.defaultConfigId, 0) << type.productType;
    // {0, 1} takes the first choice of the first field and the second choice of the second. The
    // lookup gives an empty optional when no row has that combination, which is expected of
    // product type 125 alone among the drive types.
    EXPECT_EQ(Catalogue::ConfigIdOfChoices(type, {0, 1}).has_value(), type.productType != 125) << type.productType;
  }
}

TEST(ModuleCatalogue, AValidFileGivesItsTypeDefinitionAndRevisions) {
  std::string error;
  const std::optional<Catalogue> catalogue = Catalogue::Parse(kValid, &error);
  ASSERT_TRUE(catalogue) << error;
  const ModuleType* type = catalogue->Find(150);
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->drive);
  EXPECT_EQ(type->address, AddressKind::Enet);
  // The XML in kValid is a raw string, so its single backslashes are the same text as the escaped
  // ones here.
  EXPECT_EQ(type->helpFile, u"\\Drives\\H.chm");
  EXPECT_EQ(type->helpId, 7);
  ASSERT_EQ(type->fields.size(), 2u);
  // The extra parentheses are needed: braces don't shield commas from the preprocessor, which
  // would split the initializer into several macro arguments.
  EXPECT_EQ(type->fields[0].choices, (std::vector<std::u16string>{u"One", u"Two"}));
  // Choices {1, 0} are "Two" and "None", the row "1 0" with ConfigID 2. The next check goes the
  // other way, from a config id back to the choice indices of the row "0 1".
  EXPECT_EQ(Catalogue::ConfigIdOfChoices(*type, {1, 0}), 2);
  EXPECT_EQ(Catalogue::ChoicesOfConfigId(*type, kSafetyConfigId), (std::vector<LONG>{0, 1}));
  EXPECT_EQ(type->defaultConfigId, 2);
  EXPECT_EQ(catalogue->Find(151), nullptr);
}

// Another product of a type has the revisions its list names; the catalogued code and every code without a list
// of its own have the type's. The type's products are the catalogued one, those that share its revisions and
// those of the lists; any other code is refused naming them.
TEST(ModuleCatalogue, AnotherProductOfATypeHasTheRevisionsOfItsOwnList) {
  std::string text = Replaced("</Revisions>", "</Revisions><Revisions ProductCodes=\"20 21\" DefaultMajor=\"2\" "
                                              "DefaultMinor=\"4\"><Revision Major=\"2\" HighestMinor=\"5\"/></Revisions>");
  // Edits the text directly because a second Replaced would start from kValid and lose the list
  // just added. 17 is the length of ProductCode="276", quotes included.
  text.replace(text.find("ProductCode=\"276\""), 17, "ProductCode=\"276\" ProductCodes=\"22\"");
  std::string error;
  const std::optional<Catalogue> catalogue = Catalogue::Parse(text, &error);
  ASSERT_TRUE(catalogue) << error;
  const ModuleType* type = catalogue->Find(150);
  ASSERT_NE(type, nullptr);
  struct Case {
    LONG productCode;
    LONG defaultMajor, defaultMinor;
    std::vector<LONG> majors;
  };
  // 276 and 22 expect the type's own list (default 3.1, majors 1 and 3), while 20 and 21 share the
  // added one (default 2.4, major 2).
  for (const Case& c : {Case{276, 3, 1, {1, 3}}, Case{20, 2, 4, {2}}, Case{21, 2, 4, {2}}, Case{22, 3, 1, {1, 3}}}) {
    SCOPED_TRACE(c.productCode);
    const RevisionList& list = type->RevisionsOf(c.productCode);
    EXPECT_EQ(list.defaultMajor, c.defaultMajor);
    EXPECT_EQ(list.defaultMinor, c.defaultMinor);
    std::vector<LONG> majors;
    for (const Revision& revision : list.majors) majors.push_back(revision.major);
    EXPECT_EQ(majors, c.majors);
    EXPECT_EQ(Catalogue::ProductCodeProblem(*type, c.productCode), "");
  }
  // The order is part of the expectation: catalogued code, then the sharing code 22, then the
  // codes of the lists. It isn't numeric, and the refusal message below repeats it.
  EXPECT_EQ(type->ProductCodes(), (std::vector<LONG>{276, 22, 20, 21}));
  EXPECT_EQ(Catalogue::ProductCodeProblem(*type, 23), "is not a product code of product type 150 (it has 276, 22, 20, 21)");
}

TEST(ModuleCatalogue, AMalformedFileIsRefusedWithItsReason) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const size_t typeBegin = kValid.find("<ModuleType ");
  // Copies the whole ModuleType element, so that adding it again lists product type 150 twice. The
  // space in the search text above keeps it from matching the root element ModuleTypes.
  const std::string secondType = kValid.substr(typeBegin, kValid.find("</ModuleTypes>") - typeBegin);
  // Some edits break a second rule too: turning ConfigID 2 into 1 makes two rows share an id and
  // also leaves DefaultConfigID 2 without a row, yet the message must mention the two rows. The
  // revision case asks for default 3.3 where major 3 ends at minor 2.
  const Case cases[] = {
      {"", "not well-formed"},
      {kValid.substr(0, kValid.size() / 2), "not well-formed"},
      {"<Types FormatVersion=\"1\"/>", "root element"},
      {Replaced("FormatVersion=\"1\"", "FormatVersion=\"2\""), "FormatVersion"},
      {"<ModuleTypes FormatVersion=\"1\"/>", "no module types"},
      {Replaced("</ModuleTypes>", secondType + "</ModuleTypes>"), "listed twice"},
      {Replaced(" ProductCode=\"276\"", ""), "needs ProductType"},
      {Replaced("ProductCode=\"276\"", "ProductCode=\"12x\""), "needs ProductType"},
      {Replaced("ProductCode=\"276\"", "ProductCode=\"70000\""), "out of range"},
      {Replaced("Kind=\"Drive\"", "Kind=\"Bus\""), "Kind"},
      {Replaced("Address=\"ENET\"", "Address=\"USB\""), "Address"},
      {Replaced("\\Drives\\H.chm", "..\\..\\H.chm"), "HelpFile"},
      {Replaced("Row Choices=\"1 0\"", "Row Choices=\"1\""), "one choice per field"},
      {Replaced("Row Choices=\"1 0\"", "Row Choices=\"2 0\""), "does not have"},
      {Replaced("Row Choices=\"1 0\"", "Row Choices=\"1  0\""), "Choices (numbers)"},
      {Replaced("Row Choices=\"1 0\"", "Row Choices=\"0 0\""), "same choices"},
      {Replaced(" ConfigID=\"2\"/>", " ConfigID=\"1\"/>"), "two rows"},
      {Replaced("DefaultConfigID=\"2\"", "DefaultConfigID=\"9\""), "DefaultConfigID has no row"},
      {Replaced("<Choice Text=\"None\"/><Choice Text=\"Safe\"/>", ""), "at least one choice"},
      {Replaced("Key=\"Safety\"", "Key=\"Config\""), "used twice"},
      {Replaced("DefaultMinor=\"1\"", "DefaultMinor=\"3\""), "default revision"},
      {Replaced("Major=\"1\" HighestMinor=\"1\"", "Major=\"3\" HighestMinor=\"1\""), "listed twice"},
      {Replaced("Major=\"1\" HighestMinor=\"1\"", "Major=\"0\" HighestMinor=\"1\""), "Major (1-255)"},
      {Replaced("<Revisions DefaultMajor", "<Revisions ProductCodes=\"20\" DefaultMajor"), "without ProductCodes"},
      {Replaced("</Revisions>", "</Revisions><Revisions ProductCodes=\"276\" DefaultMajor=\"1\" DefaultMinor=\"1\">"
                                "<Revision Major=\"1\" HighestMinor=\"1\"/></Revisions>"),
       "the type's own"},
      {Replaced("</Revisions>", "</Revisions><Revisions ProductCodes=\"20 x\" DefaultMajor=\"1\" DefaultMinor=\"1\">"
                                "<Revision Major=\"1\" HighestMinor=\"1\"/></Revisions>"),
       "ProductCodes are numbers"},
      {Replaced("</Revisions>", "</Revisions><Revisions ProductCodes=\"20\" DefaultMajor=\"1\" DefaultMinor=\"1\">"
                                "<Revision Major=\"1\" HighestMinor=\"1\"/></Revisions><Revisions ProductCodes=\"20\" "
                                "DefaultMajor=\"1\" DefaultMinor=\"1\"><Revision Major=\"1\" HighestMinor=\"1\"/></Revisions>"),
       "two revision lists"},
      {Replaced("</Revisions>", "</Revisions><Revisions ProductCodes=\"20\" DefaultMajor=\"2\" DefaultMinor=\"1\">"
                                "<Revision Major=\"1\" HighestMinor=\"1\"/></Revisions>"),
       "default revision"},
      {Replaced("</Revisions>", "</Revisions><Revisions DefaultMajor=\"1\" DefaultMinor=\"1\">"
                                "<Revision Major=\"1\" HighestMinor=\"1\"/></Revisions>"),
       "one Revisions without ProductCodes"},
      {Replaced("ProductCode=\"276\"", "ProductCode=\"276\" ProductCodes=\"20 y\""), "ProductCodes are numbers"},
      {Replaced("ProductCode=\"276\"", "ProductCode=\"276\" ProductCodes=\"276\""), "product code 276 is out of range or named twice"},
      {Replaced("ProductCode=\"276\"", "ProductCode=\"276\" ProductCodes=\"70000\""), "product code 70000 is out of range"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a message left by one case can't satisfy the next.
    std::string error;
    const std::optional<Catalogue> catalogue = Catalogue::Parse(c.text, &error);
    EXPECT_FALSE(catalogue) << c.reason;
    // The reason need only occur somewhere in the message, so the wording around it may change
    // freely.
    EXPECT_NE(error.find(c.reason), std::string::npos) << "expected '" << c.reason << "' in: " << error;
  }
}

TEST(ModuleCatalogue, AFileThatCannotBeReadIsNamedInTheError) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kpl-catalogue-" + std::to_string(getpid()));
  // Makes moduletypes.xml itself a directory, which gives the second case a path that exists but
  // isn't a file. The first case fails on a missing parent folder instead.
  std::filesystem::create_directories(folder / "moduletypes.xml");
  struct Case {
    std::filesystem::path file;
    const char* reason;
  } cases[] = {{folder / "no-such-folder" / "moduletypes.xml", "No such file"},
               {folder / "moduletypes.xml", "is a folder"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Catalogue::Load(c.file, &error));
    EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The checks above are EXPECTs, which don't return early, so a failed one still reaches this
  // cleanup.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace host::test
