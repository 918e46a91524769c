// The data loader on the shipped data files and on malformed files: every malformed file fails as a whole with a
// message that names what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "InputScaling.h"
#include "core/DataLoader.h"
#include "kpl/com.h"

namespace drivedb {
namespace {

// Turns drive data in XML into a Catalogue and checks what comes out: lookups by key, the lists
// made for display, the parameter tables, and the error text when a document is refused. A test
// loads text into a fresh Catalogue with LoadDataText, and where two documents are needed joins
// them with Merge before asking anything of the result. The text comes from the data directory
// through ReadShipped or stands inline in the test. The fixture keeps COM initialised around each
// test body, because the loader parses through the platform's XML document object. The
// parameterised class below inherits this setup, so every malformed document gets it too.
class DataLoaderTest : public ::testing::Test {
 protected:
  // SUCCEEDED also lets S_FALSE through, which CoInitialize returns on a thread that is already
  // initialised; that call has to be paired with CoUninitialize as well. The assertion is fatal,
  // so the test body is skipped when COM cannot start.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  // Runs after the test body has returned, so the body's local catalogues are already destroyed
  // when COM is closed.
  void TearDown() override { CoUninitialize(); }

  // Binary mode hands over the bytes as they are on disk, with no line-end translation, and leaves
  // the encoding to the XML parser. A file that cannot be opened yields an empty string, which the
  // loader refuses (the case "Empty" below), so a wrong path shows up in the caller's assertion on
  // LoadDataText.
  static std::string ReadShipped(const char* name) {
    std::ifstream in(std::filesystem::path(KPL_DRIVEDB_DATA_DIR) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The keys given to Find read brand, language, family, config, a value that is 0 throughout this
// test, then major and minor revision: {1, 4, 20, 1, 0, 3, 1} is family 20, config 1, in German at
// 3.1. The holes matter as much as the hits, so a database added to the data files can break this
// test.
TEST_F(DataLoaderTest, ShippedFilesLoadWithTheirDeliberateHoles) {
  Catalogue all;
  for (const char* name : {"10-drives.xml", "20-adapters.xml"}) {
    // A new catalogue for each file, because Merge takes it by move and its content must not be
    // relied on afterwards.
    Catalogue one;
    std::string error;
    ASSERT_TRUE(LoadDataText(ReadShipped(name), one, error)) << name << ": " << error;
    ASSERT_TRUE(all.Merge(std::move(one), error)) << error;
  }
  // `all` was never loaded from text itself, so this number can only have reached it through
  // Merge.
  EXPECT_EQ(all.firstSI, 1001);
  // The standard drive in English at three revisions, in German at 3.1 only, never in French.
  EXPECT_NE(all.Find({1, 0, 20, 1, 0, 2, 3}), nullptr);
  EXPECT_NE(all.Find({1, 4, 20, 1, 0, 3, 1}), nullptr);
  // Revision 2.3 was found in English just above with the same family and config, so null here
  // shows that a lookup does not fall back to another language.
  EXPECT_EQ(all.Find({1, 4, 20, 1, 0, 2, 3}), nullptr);
  EXPECT_EQ(all.Find({1, 1, 20, 1, 0, 3, 1}), nullptr);
  // The rating-coded drive has configs 4 and 8 but no database for config 12.
  EXPECT_NE(all.Find({1, 0, 144, 8, 0, 3, 1}), nullptr);
  // Config 12 of family 144 makes the product code 12 * 256 + 144 = 3216, one of the three codes
  // the catalogue cross test expects to be without a database. Filling this hole means changing
  // both tests.
  EXPECT_EQ(all.Find({1, 0, 144, 12, 0, 3, 1}), nullptr);
  // The embedded-controller drive carries help data and its SA number.
  const DatabaseEntry* fnk = all.Find({1, 0, 60, 0, 0, 2, 1});
  // Fatal, because the next lines dereference the pointer.
  ASSERT_NE(fnk, nullptr);
  EXPECT_EQ(fnk->templ->fnkSize, 256);
  EXPECT_EQ(fnk->templ->saNumber, 17);
  // Adapter 0/3 at 2.2 exists in English only; the safety card suits hosts of families 144 and 20, not 60.
  EXPECT_NE(all.Find({1, 0, 0, 3, 0, 2, 2}), nullptr);
  EXPECT_EQ(all.Find({1, 4, 0, 3, 0, 2, 2}), nullptr);
  // Both lookups use the same key and differ only in the host passed along, so a hit for 144 and
  // null for 60 can come only from the check of the host.
  EXPECT_NE(all.Find({1, 0, 160, 66, 0, 1, 2}, HostCodes{144, 3, 1}), nullptr);
  EXPECT_EQ(all.Find({1, 0, 160, 66, 0, 1, 2}, HostCodes{60, 2, 1}), nullptr);
  // The communication adapters of the product types, among them the multi-drive ones.
  for (LONG config : {3, 9, 26, 28, 32, 43, 132, 133, 139, 140})
    EXPECT_NE(all.Find({1, 0, 0, config, 0, 1, 1}), nullptr) << "adapter 0/" << config;
  for (LONG config : {128, 225, 228}) EXPECT_NE(all.Find({1, 0, 160, config, 0, 1, 1}), nullptr);
  EXPECT_NE(all.FirstConverter(), nullptr);
  // The built-in Ethernet adapters report their BOOTP, address-selection and IP parameters as type 21, each
  // config its own; the node parameters of 160/228 and every other parameter as 1, virtual ones as 21.
  const Template& builtIn = *all.Find({1, 0, 160, 225, 0, 1, 1})->templ;
  // The arguments are config, whether the parameter is in the virtual table, and parameter number.
  // The config is needed although the template is already known, because one template answers for
  // several: parameter 5 gives 21 under 225 but 1 under 228, and parameter 36 gives 21 under 128
  // but 1 under 225.
  EXPECT_EQ(builtIn.NotificationType(225, false, 5), 21);
  EXPECT_EQ(builtIn.NotificationType(228, false, 5), 1);
  EXPECT_EQ(builtIn.NotificationType(128, false, 36), 21);
  EXPECT_EQ(builtIn.NotificationType(225, false, 36), 1);
  // The virtual table is a separate numbering, so the flag has to be part of the question and not
  // be derived from the number.
  EXPECT_EQ(builtIn.NotificationType(225, true, 1), 21);
  EXPECT_EQ(all.Find({1, 0, 0, 43, 0, 1, 1})->templ->NotificationType(43, false, 3), 21);
  // Parameter 6 of the built-in adapter is the node in use of the node adapter (228), a state it reports, but
  // the address source of the Ethernet/IP adapter (225), configuration; its definition's state flags hold for
  // every config (parameter 3 of the node adapters 0/139 and 0/140).
  struct StateCase {
    // A reference, not a copy: the templates are reached through `all`, which outlives the table
    // of cases.
    const Template& templ;
    LONG config;
    bool virtualTable;
    LONG parameter;
    bool state;
  };
  // Found under config 140 but also asked about 139 below, which checks that the answer follows
  // the config passed in and not the one used for the lookup.
  const Template& nodeAdapters = *all.Find({1, 0, 0, 140, 0, 1, 1})->templ;
  // The rows vary one thing at a time around the hit {228, false, 6}: another config (225, 128),
  // another parameter (5), and the virtual table, each of which must turn the answer to false.
  const StateCase states[] = {
      {builtIn, 228, false, 6, true},  {builtIn, 225, false, 6, false}, {builtIn, 128, false, 6, false},
      {builtIn, 228, false, 5, false}, {builtIn, 228, true, 6, false},  {nodeAdapters, 139, false, 3, true},
      {nodeAdapters, 140, false, 3, true}, {nodeAdapters, 140, false, 2, false},
  };
  for (const StateCase& c : states)
    EXPECT_EQ(c.templ.IsStateParameter(c.config, c.virtualTable, c.parameter), c.state)
        << "config " << c.config << (c.virtualTable ? " virtual" : "") << " parameter " << c.parameter;
}

TEST_F(DataLoaderTest, ListsFollowTheCatalogue) {
  Catalogue catalogue;
  std::string error;
  ASSERT_TRUE(LoadDataText(ReadShipped("10-drives.xml"), catalogue, error)) << error;
  // The list is made of pairs, a running number and a revision, each followed by a semicolon: 1 is
  // 1.1, 2 is 2.3, 3 is 3.1. The number is the position in the list and not the major revision, as
  // the German list shows, where 3.1 is number 1.
  EXPECT_EQ(catalogue.RevisionList(1, 0, 20, {}), u"1;1.1;2;2.3;3;3.1;");
  EXPECT_EQ(catalogue.RevisionList(1, 4, 20, {}), u"1;3.1;");
  // With no match the list is an empty string, without a lone semicolon.
  EXPECT_EQ(catalogue.RevisionList(1, 1, 20, {}), u"");
  EXPECT_EQ(catalogue.RevisionList(1, 0, 144, 8), u"1;2.1;2;3.1;");
  // Here the pairs are config code and text, and the code is the real one, not a position: family
  // 144 gives 4 and 8. Its config 12 has no database and so must not be offered.
  EXPECT_EQ(catalogue.ConfigCodeList(1, 0, 20, 0, 2, 3), u"0;Base;1;Extended;");
  EXPECT_EQ(catalogue.ConfigCodeList(1, 0, 144, 0, 3, 1), u"4;Frame A;8;Frame B;");
  // Rating codes come singly, with no text between them, unlike the two lists above.
  EXPECT_EQ(catalogue.RatingCodeList({1, 0, 144, 4, 0, 3, 1}), u"11;12;13;21;22;23;");
  EXPECT_EQ(catalogue.RatingCodeList({1, 0, 20, 1, 0, 3, 1}), u"");
}

// Plain pointers are enough because the cases are built from string literals, which live as long
// as the program, while gtest keeps the parameters until the tests run.
struct MalformedCase {
  // Becomes the last part of the gtest name, so it has to be unique among the cases and use only
  // letters, digits and underscores.
  const char* name;
  const char* xml;
  const char* message;  // a part of the error
};

// Joins the COM setup of the fixture with gtest's parameter access, which TEST_P needs; each case
// runs as a test of its own with its own SetUp and TearDown.
class MalformedDataTest : public DataLoaderTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedDataTest, FailsAsAWholeAndSaysWhy) {
  Catalogue catalogue;
  catalogue.firstSI = 7;
  std::string error;
  EXPECT_FALSE(LoadDataText(GetParam().xml, catalogue, error));
  // Searches for a part of the message, so the wording around it may change while the detail that
  // identifies the fault must stay.
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  // This has force where valid content precedes the fault. In "RatingNotInTemplate" a good
  // template T is read before the bad Database element, and a loader that filled the caller's
  // catalogue as it went would leave T behind.
  EXPECT_TRUE(catalogue.templates.empty());
  EXPECT_TRUE(catalogue.databases.empty());
}

// A small valid template with id T, family 20 and config 0, for cases whose fault lies elsewhere.
// It is a macro because adjacent literals are joined at compile time, which a constant could not
// offer to the const char* fields.
#define T_OK "<Template id=\"T\" family=\"20\"><Config code=\"0\" text=\"A\"/></Template>"
// The messages show the limits at work. A ConfigObject of 64 bytes is not a multiple of the
// 66-byte record; a range to 65535 holds more than 20000 parameters; a range from 9 to 3 reports
// "outside 9..65535" because `to` is checked with `from` as its lower bound. Order counts as well:
// a Database ahead of its Template is refused though the template follows. The lambda at the end
// names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDataTest,
    ::testing::Values(
        MalformedCase{"NotXml", "<DriveDBStandIn version=\"1\"><Template", "line "},
        MalformedCase{"Empty", "", "line "},
        MalformedCase{"WrongRoot", "<Other version=\"1\"/>", "not <DriveDBStandIn>"},
        MalformedCase{"WrongVersion", "<DriveDBStandIn version=\"2\"/>", "only version 1"},
        MalformedCase{"UnknownElement", "<DriveDBStandIn version=\"1\"><Device/></DriveDBStandIn>",
                      "unknown element <Device>"},
        MalformedCase{"UnknownAttribute",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"1\" colour=\"red\"/></DriveDBStandIn>",
                      "unknown attribute \"colour\""},
        MalformedCase{"FamilyOutOfRange", "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"300\"/></DriveDBStandIn>",
                      "outside 0..255"},
        MalformedCase{"FamilyNotANumber",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2x\"/></DriveDBStandIn>",
                      "is not a number"},
        MalformedCase{"MissingId", "<DriveDBStandIn version=\"1\"><Template family=\"2\"/></DriveDBStandIn>",
                      "\"id\" is missing"},
        MalformedCase{"DatabaseBeforeTemplate",
                      "<DriveDBStandIn version=\"1\"><Database template=\"T\" config=\"0\" languages=\"0\" "
                      "revisions=\"1.1\"/>" T_OK "</DriveDBStandIn>",
                      "no template \"T\""},
        MalformedCase{"BadRevision",
                      "<DriveDBStandIn version=\"1\">" T_OK
                      "<Database template=\"T\" config=\"0\" languages=\"0\" revisions=\"1.x\"/></DriveDBStandIn>",
                      "not a revision"},
        MalformedCase{"RevisionWithTwoDots",
                      "<DriveDBStandIn version=\"1\">" T_OK
                      "<Database template=\"T\" config=\"0\" languages=\"0\" revisions=\"1.1.1\"/></DriveDBStandIn>",
                      "not a revision"},
        MalformedCase{"NoLanguage",
                      "<DriveDBStandIn version=\"1\">" T_OK
                      "<Database template=\"T\" config=\"0\" languages=\"\" revisions=\"1.1\"/></DriveDBStandIn>",
                      "lists no language"},
        MalformedCase{"ConfigObjectNotWholeRecords",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><ConfigObject channel=\"1\" "
                      "bytes=\"64\"/></Template></DriveDBStandIn>",
                      "66-byte"},
        MalformedCase{"OddHelpData",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Fnk size=\"3\"/></Template>"
                      "</DriveDBStandIn>",
                      "odd byte count"},
        MalformedCase{"NameOfUnknownParameter",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><Name lang=\"4\" n=\"9\" "
                      "text=\"x\"/></Params></Template></DriveDBStandIn>",
                      "not defined above"},
        MalformedCase{"HugeRange",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><Range from=\"1\" "
                      "to=\"65535\"/></Params></Template></DriveDBStandIn>",
                      "more than 20000"},
        MalformedCase{"RangeBackwards",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><Range from=\"9\" "
                      "to=\"3\"/></Params></Template></DriveDBStandIn>",
                      "outside 9..65535"},
        MalformedCase{"TextContent", "<DriveDBStandIn version=\"1\">hello</DriveDBStandIn>", "holds text"},
        MalformedCase{"RatingNotInTemplate",
                      "<DriveDBStandIn version=\"1\">" T_OK
                      "<Database template=\"T\" config=\"0\" languages=\"0\" revisions=\"1.1\" ratings=\"5\"/>"
                      "</DriveDBStandIn>",
                      "not a rating of the template"},
        MalformedCase{"TemplateTwice", "<DriveDBStandIn version=\"1\">" T_OK T_OK "</DriveDBStandIn>",
                      "defined twice"},
        MalformedCase{"ChildOfLeaf",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Attr id=\"1\" value=\"2\">"
                      "<Attr id=\"3\"/></Attr></Template></DriveDBStandIn>",
                      "unexpected child element"},
        MalformedCase{"DatalinkOfUnknownParameter",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><P n=\"1\"/></Params>"
                      "<Datalinks><List id=\"10\" params=\"1,2\"/></Datalinks></Template></DriveDBStandIn>",
                      "parameter 2 is not defined above"},
        MalformedCase{"DatalinkListTooShort",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><P n=\"1\"/></Params>"
                      "<Datalinks><List id=\"10\" params=\"1\"/></Datalinks></Template></DriveDBStandIn>",
                      "holds 2 parameters"},
        MalformedCase{"StaticAssemblyWithoutInputs",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><Range from=\"1\" "
                      "to=\"30\"/></Params><StaticAssembly number=\"17\"><Out params=\"1-21\"/></StaticAssembly>"
                      "</Template></DriveDBStandIn>",
                      "needs <Out> and <In>"},
        MalformedCase{"BadParameterRange",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><Range from=\"1\" "
                      "to=\"30\"/></Params><Datalinks><List id=\"10\" params=\"5-,6\"/></Datalinks></Template>"
                      "</DriveDBStandIn>",
                      "is not a parameter or range"},
        MalformedCase{"NotificationTypeOtherThanOneOr21",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><P n=\"1\"/></Params>"
                      "<Notify type=\"2\" params=\"1\"/></Template></DriveDBStandIn>",
                      "reported as 1 or 21"},
        MalformedCase{"NotificationOfUnknownParameter",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params><P n=\"1\"/></Params>"
                      "<Notify type=\"21\" params=\"4\"/></Template></DriveDBStandIn>",
                      "parameter 4 is not defined above"},
        MalformedCase{"StateOfAConfigTheTemplateHasNot",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Config code=\"1\" text=\"A\"/>"
                      "<Params><P n=\"1\"/></Params><State config=\"2\" params=\"1\"/></Template></DriveDBStandIn>",
                      "2 is not a config of the template"},
        MalformedCase{"StateOfUnknownParameter",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Config code=\"1\" text=\"A\"/>"
                      "<Params><P n=\"1\"/></Params><State config=\"1\" params=\"4\"/></Template></DriveDBStandIn>",
                      "parameter 4 is not defined above"},
        MalformedCase{"StateWithoutConfig",
                      "<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Config code=\"1\" text=\"A\"/>"
                      "<Params><P n=\"1\"/></Params><State params=\"1\"/></Template></DriveDBStandIn>",
                      "config"},
        MalformedCase{"RelativeDatabaseRoot", "<DriveDBStandIn version=\"1\"><Server dbRoot=\"..\\up\"/></DriveDBStandIn>",
                      "not an absolute path"},
        MalformedCase{"DeepNesting",
                      "<DriveDBStandIn version=\"1\"><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
                      "</a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></DriveDBStandIn>",
                      "nest deeper"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(DataLoaderTest, ExternalEntitiesAreNeverRead) {
  Catalogue catalogue;
  std::string error;
  // The template's id is the entity itself, so if the parser did fetch the file, its text would
  // turn up as a key of the catalogue, where the test can see it.
  const std::string xml =
      "<!DOCTYPE DriveDBStandIn [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
      "<DriveDBStandIn version=\"1\"><Template id=\"&secret;\" family=\"2\"/></DriveDBStandIn>";
  // Either outcome is accepted, since parsers differ in whether they refuse such a document or
  // drop the entity. What must hold is that no file content arrives, or that the refusal comes
  // with a message.
  if (LoadDataText(xml, catalogue, error)) {
    // Fatal, because begin() of an empty map must not be dereferenced in the next line.
    ASSERT_EQ(catalogue.templates.size(), 1u);
    EXPECT_EQ(catalogue.templates.begin()->first, "");
  } else {
    EXPECT_FALSE(error.empty());
  }
}

// Every parameter of a range carries the range's fields under its own number and name; one named later in
// its own language keeps that name to itself.
// Reading a data file is linear in its size, however its attributes stand.
TEST_F(DataLoaderTest, ReadingGrowsLinearlyWithTheAttributes) {
  // Two shapes, because a cost that grows with the square of the attributes on one element shows
  // only when they stand together. For 1600 attributes, comparing each with all on its element
  // takes 1600 * 1600 = 2,560,000 steps on the root, but 16 * 100 * 100 = 160,000 when spread 100
  // to an element.
  for (size_t perElement : {size_t{0}, size_t{100}}) {
    // The catalogue and the error are created inside the callback, so no run starts with anything
    // left by an earlier one.
    const double ratio = testsupport::SixteenfoldInputRatio([&](size_t count) {
      Catalogue catalogue;
      std::string error;
      // The generated documents are expected to be refused, so what is compared is the work of
      // loads that end in an error.
      EXPECT_FALSE(
          LoadDataText(testsupport::AttributeDocument("DriveDBStandIn", "Template", count, perElement), catalogue, error));
      EXPECT_FALSE(error.empty());
    });
    EXPECT_LT(ratio, testsupport::kLinearGrowthLimit) << (perElement == 0 ? "all on the root" : "100 to an element");
  }
}

TEST_F(DataLoaderTest, EachParameterOfARangeIsItsOwn) {
  Catalogue catalogue;
  std::string error;
  // Number 6 belongs to neither range and must stay undefined. The Name element comes after the
  // range that defines 4, since a name for a parameter not defined above is refused.
  ASSERT_TRUE(LoadDataText("<DriveDBStandIn version=\"1\"><Template id=\"T\" family=\"2\"><Params>"
                           "<Range from=\"3\" to=\"5\" name=\"Link %d\" units=\"Hz\" max=\"99\" flags=\"2 14\"/>"
                           "<Range from=\"7\" to=\"8\" type=\"4\"/><P n=\"9\"/>"
                           "<Name n=\"4\" lang=\"4\" text=\"Verbindung\"/></Params></Template></DriveDBStandIn>",
                           catalogue, error))
      << error;
  const std::map<LONG, ParameterDef>& table = catalogue.templates.at("T")->parameters;
  // Three from the first range, two from the second and the single P make six; the Name element
  // adds no entry.
  ASSERT_EQ(table.size(), 6u);
  // The %d of a range's name is replaced by each parameter's own number, giving "Link 3" to "Link
  // 5". Without a name the default is "Parameter" and the number, and without a type the data type
  // is 1.
  struct Expected {
    LONG number;
    const char16_t* name;
    LONG dataType;
  } expected[] = {{3, u"Link 3", 1}, {4, u"Link 4", 1}, {5, u"Link 5", 1},
                  {7, u"Parameter 7", 4}, {8, u"Parameter 8", 4}, {9, u"Parameter 9", 1}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.number);
    const ParameterDef& p = table.at(e.number);
    EXPECT_EQ(p.number, e.number);
    EXPECT_EQ(p.name, e.name);
    EXPECT_EQ(p.dataType, e.dataType);
    // Numbers up to 5 come from the range that sets units, maximum and flags; the rest show the
    // defaults: no units, a maximum of 65535 and no flags.
    EXPECT_EQ(p.units, e.number <= 5 ? u"Hz" : u"");
    EXPECT_EQ(p.maximum, e.number <= 5 ? 99u : 65535u);
    EXPECT_EQ(p.flags, e.number <= 5 ? (std::vector<LONG>{2, 14}) : std::vector<LONG>{});
    // `names` holds only the names given per language, so parameter 4 has one there while its
    // `name` remains "Link 4".
    EXPECT_EQ(p.names.size(), e.number == 4 ? 1u : 0u);
  }
  EXPECT_EQ(table.at(4).NameIn(4), u"Verbindung");
}

// Each document is valid alone, so the clash can be noticed only in Merge; "TemplateTwice" above
// covers the same clash within one document. Template ids therefore have to be unique across all
// the data files that are merged, not just within each.
TEST_F(DataLoaderTest, MergeRefusesATemplateIdTwice) {
  Catalogue first, second;
  std::string error;
  ASSERT_TRUE(LoadDataText("<DriveDBStandIn version=\"1\">" T_OK "</DriveDBStandIn>", first, error));
  ASSERT_TRUE(LoadDataText("<DriveDBStandIn version=\"1\">" T_OK "</DriveDBStandIn>", second, error));
  EXPECT_FALSE(first.Merge(std::move(second), error));
  EXPECT_NE(error.find("defined twice"), std::string::npos);
}

}  // namespace
}  // namespace drivedb
