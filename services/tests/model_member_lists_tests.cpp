// The member lists of the connection's data types against the checked-in texts, byte for byte: the standard
// datalink words, the indirect references of the drive and of its communication module, and the static
// assembly of the drive with the embedded controller. The checked-in texts are also checked against outside
// references: each is well-formed XML for libxml2, and its CRC-32 over the UTF-16LE bytes is zlib's.
#include <functional>
#include <string>

#include "ccv_test_support.h"
#include "member_list_fixture.h"
#include "model/CrcEngine.h"

#ifdef KPL_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef KPL_HAVE_LIBXML2
#include <libxml/parser.h>
#endif

namespace {

using model_test::kAdapterPort;
using model_test::kDirectDrive;
using model_test::kEmbeddedControllerDrive;
using model_test::kIndirectDrive;
using model_test::Tree;
using model_test::TreeDrive;
using model_test::Utf8;

// Adds nothing to the fixture. It gives the tests here their own suite name, and the table below
// reaches the fixture's Enable, SetList and SetValue through it.
class MemberListTest : public model_test::MemberListFixture {};

// One row of the builder table. The test builds the tree for drive, runs prepare on it, then
// build. A build result of 1 goes with a golden file name, 0 with a null golden.
struct BuilderCase {
  const char* name;
  TreeDrive drive;
  std::function<void(CDriveInterface&, const Tree&)> prepare;
  std::function<int(CDriveInterface&, CString&)> build;
  const char* golden;  // null: the builder fails
};

// Fixes the first argument of GetGraftXML at 1, so the rows that use it differ only in their drive
// data and word type.
int Standard(CDriveInterface& model, CString& xml, const char16_t* type) { return model.GetGraftXML(1, type, xml); }

// The lambdas capture nothing: model and tree are set up anew for each row and handed in. Three
// rows share empty_list.xml, because having nothing to list is a success with a text of its own,
// not a failure.
const BuilderCase kBuilderCases[] = {
    {"no datalink enabled", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) { MemberListTest::Enable(m, t, 0, 0, 0, 0); },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"INT"); }, "empty_list.xml"},
    {"datalink B without parameters", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) { MemberListTest::Enable(m, t, 0, 1, 0, 0); },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"INT"); }, "undefined_datalink_b.xml"},
    {"INT words, A1 of 32 bits", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // The four flags enable the datalinks in order, and the first three go with lists 20, 21
       // and 22. A row must set the flag and its list together to get words from that datalink.
       MemberListTest::Enable(m, t, 1, 0, 0, 0);
       MemberListTest::SetList(m, t.host, 20, u"394,1,");
     },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"INT"); }, "int_word_with_32bit_parameter.xml"},
    {"DINT words, A1 real", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       MemberListTest::Enable(m, t, 1, 0, 0, 0);
       MemberListTest::SetList(m, t.host, 20, u"395,1,");
     },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"DINT"); }, "dint_word_with_real_parameter.xml"},
    {"one parameter in two words", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // Both places of the list name parameter 1, which is how one parameter comes to fill two
       // INT words.
       MemberListTest::Enable(m, t, 1, 0, 0, 0);
       MemberListTest::SetList(m, t.host, 20, u"1,1,");
     },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"INT"); }, "one_parameter_in_two_words.xml"},
    {"a parameter named like the status tag", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // The clash needs both halves: parameter 400 in the list and the status tag name set on the
       // model.
       MemberListTest::Enable(m, t, 1, 0, 0, 0);
       MemberListTest::SetList(m, t.host, 20, u"400,0,");
       m.m_csStatusTagName = u"LogicStatus";
     },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"INT"); }, "predefined_tag_name_standard.xml"},
    {"bit fields", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       MemberListTest::Enable(m, t, 1, 1, 0, 0);
       MemberListTest::SetList(m, t.host, 20, u"393,398,");
       MemberListTest::SetList(m, t.host, 21, u"397,0,");
     },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"INT"); }, "bit_fields.xml"},
    {"a bit field of 32-bit integers", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // The only row that must fail. Parameter 399 makes GetGraftXML return 0 without writing the
       // text, and the trace count at the end of the test requires that no error line comes with
       // it.
       MemberListTest::Enable(m, t, 1, 0, 0, 0);
       MemberListTest::SetList(m, t.host, 20, u"399,0,");
     },
     [](CDriveInterface& m, CString& x) { return Standard(m, x, u"DINT"); }, nullptr},
    {"indirect, module words up to word 5", kIndirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // Word i is parameter 66 + i of the adapter, not of the host: i = 1 puts 50002 in parameter
       // 67. The 0 at i = 3 goes to parameter 69 and leaves a gap between words in use.
       const LONG values[] = {12, 50002, 30000, 0, 1, 2};
       for (int i = 0; i < 6; ++i) MemberListTest::SetValue(m, t.adapter, 66 + i, values[i]);
     },
     [](CDriveInterface& m, CString& x) { return m.GetIndirectGraftXML(2, 1, u"DINT", x); },
     "indirect_module_words.xml"},
    {"indirect, module words all 0", kIndirectDrive, [](CDriveInterface&, const Tree&) {},
     [](CDriveInterface& m, CString& x) { return m.GetIndirectGraftXML(2, 1, u"DINT", x); }, "empty_list.xml"},
    {"indirect, another mode", kIndirectDrive, [](CDriveInterface&, const Tree&) {},
     [](CDriveInterface& m, CString& x) { return m.GetIndirectGraftXML(3, 1, u"DINT", x); }, "empty_list.xml"},
    {"indirect, the drive's words", kIndirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // With 1 as its first argument the indirect builder reads the host's datalink lists. With 2
       // it reads the adapter's parameters, as in the rows above.
       MemberListTest::Enable(m, t, 1, 0, 1, 0);
       MemberListTest::SetList(m, t.host, 20, u"50002,0,");
       MemberListTest::SetList(m, t.host, 22, u"12,0,");
     },
     [](CDriveInterface& m, CString& x) { return m.GetIndirectGraftXML(1, 1, u"DINT", x); },
     "indirect_drive_words.xml"},
    {"indirect builder on the direct drive", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // The third datalink is enabled but gets no list, so only parameters 1 and 2 of the first
       // one are assigned here.
       MemberListTest::Enable(m, t, 1, 0, 1, 0);
       MemberListTest::SetList(m, t.host, 20, u"1,2,");
     },
     [](CDriveInterface& m, CString& x) { return m.GetIndirectGraftXML(1, 1, u"DINT", x); },
     "direct_drive_words.xml"},
    {"indirect builder keeps a predefined tag's name", kDirectDrive,
     [](CDriveInterface& m, const Tree& t) {
       // The same preparation as the standard builder's row for parameter 400, but with a golden
       // of its own, since the two builders treat the clash differently.
       MemberListTest::Enable(m, t, 1, 0, 0, 0);
       MemberListTest::SetList(m, t.host, 20, u"400,0,");
       m.m_csStatusTagName = u"LogicStatus";
     },
     [](CDriveInterface& m, CString& x) { return m.GetIndirectGraftXML(1, 1, u"DINT", x); },
     "predefined_tag_name_indirect.xml"},
    {"static assembly, three unassigned words", kEmbeddedControllerDrive, [](CDriveInterface&, const Tree&) {},
     [](CDriveInterface& m, CString& x) { return m.GetFennickGraftXML(1, 18, 1, 2, x); },
     "static_assembly_unassigned.xml"},
    {"static assembly, the controller's own names", kEmbeddedControllerDrive,
     [](CDriveInterface& m, const Tree& t) {
       // Seventeen zeros come first, so 151, 155 and 156 stand at places 17 to 19 counted from 0,
       // and build passes 17. An ASSERT here returns from the lambda only; the test has to check
       // for the fatal failure itself.
       ASSERT_EQ(m.m_pIQXDrivePeerCommunication->SetSALinkList(
                     t.host, 6, 21, CComBSTR(u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,151,155,156,0,")),
                 S_OK);
     },
     [](CDriveInterface& m, CString& x) { return m.GetFennickGraftXML(1, 17, 1, 3, x); },
     "static_assembly_reserved_names.xml"},
};

TEST_F(MemberListTest, BuildersGiveTheCheckedInTexts) {
  // Opened once, before the loop, so that the count after the loop covers every row.
  ccv_test::TraceCapture trace(root_.path());
  for (const BuilderCase& c : kBuilderCases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    CDriveInterface& model = BoundModel();
    // The last argument is false only for the embedded controller's drive, recognised by its
    // family. The rows for that drive use the host alone.
    const Tree tree = BuildTree(model, c.drive, c.drive.family != kEmbeddedControllerDrive.family);
    // Stops the test when an ASSERT inside prepare failed. Without it the builder would run on a
    // half-prepared tree and report a misleading difference.
    ASSERT_NO_FATAL_FAILURE(c.prepare(model, tree));
    // A marker value: a failing builder that cleared or partly filled the text would be noticed.
    CString xml = u"untouched";
    const int result = c.build(model, xml);
    if (c.golden == nullptr) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(xml, u"untouched");
      // Golden must not be reached with the null name.
      continue;
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Utf8(xml), Golden(c.golden));
  }
  // A bit field of a type without bits fails quietly; the other builders' failures are traced.
  EXPECT_EQ(trace.Count(u"GraftXML 01 - ERROR"), 0);
}

// Makes one server call fail per case and checks three things: the builder returns 0, the caller's
// text is unchanged, and the failure is traced once.
TEST_F(MemberListTest, FailedServerCallsLeaveTheTextAndSayWhy) {
  ccv_test::TraceCapture trace(root_.path());
  enum Builder { kStandardWords, kDriveReferences, kModuleReferences, kStaticAssemblyWords };
  struct Case {
    Builder builder;
    const char* operation;
    // Written out for each row because it can't be derived from operation: the builders word the
    // same call differently, and a failed GetDataLinksParameterList is traced as GetDataLinksList.
    const char16_t* logged;
  } cases[] = {
      {kStandardWords, "GetDataLinkEnables", u"ERROR: calling GetDataLinkEnables("},
      {kStandardWords, "GetDataLinksList", u"ERROR: calling GetDataLinksList("},
      {kStandardWords, "GetParameterAttributesFull", u"ERROR: Failed call to GetParameterAttributesFull: "},
      {kStandardWords, "GetParameterAttributeFlag", u"ERROR: Failed call to GetParameterAttributeFlag: "},
      {kStandardWords, "GetParameterEnumText", u"ERROR: Failed call to GetParameterEnumText: "},
      {kDriveReferences, "GetDataLinkEnables", u"ERROR: calling GetDataLinkEnables: "},
      {kDriveReferences, "GetDataLinksParameterList", u"ERROR: calling GetDataLinksList: "},
      {kDriveReferences, "GetDeviceAttribute", u"ERROR: calling GetDeviceAttribute: "},
      {kModuleReferences, "GetDataLinksList", u"ERROR: calling GetDataLinksList: "},
      {kModuleReferences, "GetParameterAttributesFull", u"ERROR: Failed call to GetParameterAttributesFull: "},
      {kStaticAssemblyWords, "GetSALinkList", u"ERROR: calling GetSALinkList("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " builder " + std::to_string(c.builder));
    control().Reset();
    CDriveInterface& model = BoundModel();
    const bool embedded = c.builder == kStaticAssemblyWords;
    const Tree tree = BuildTree(model, embedded ? kEmbeddedControllerDrive
                                       : c.builder == kStandardWords ? kDirectDrive : kIndirectDrive, !embedded);
    // The builder must have a parameter to work on, or it would finish before the later calls that
    // are made to fail. The standard builder gets 393, which the bit field row also uses; the
    // adapter's parameter 66 serves the module references.
    if (!embedded) {
      Enable(model, tree, 1, 0, 0, 0);
      SetList(model, tree.host, 20, c.builder == kStandardWords ? u"393,0," : u"12,0,");
      SetValue(model, tree.adapter, 66, 12);
    }
    // Added only once the tree is ready, so that the preparation can't run into the fault.
    control().AddFault({.operation = c.operation, .hr = E_FAIL, .times = -1});
    // The capture spans all cases and some share a text. "ERROR: calling GetDataLinksList: " is
    // expected by two rows, so only the increase tells whether this case traced it.
    const int before = trace.Count(c.logged);
    CString xml = u"untouched";
    // Starts at the value expected of a failure, so the result alone doesn't prove that a builder
    // ran. The trace count below does.
    int result = 0;
    switch (c.builder) {
      case kStandardWords: result = model.GetGraftXML(1, u"INT", xml); break;
      case kDriveReferences: result = model.GetIndirectGraftXML(1, 1, u"DINT", xml); break;
      case kModuleReferences: result = model.GetIndirectGraftXML(2, 1, u"DINT", xml); break;
      case kStaticAssemblyWords: result = model.GetFennickGraftXML(1, 18, 1, 2, xml); break;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(xml, u"untouched");
    EXPECT_EQ(trace.Count(c.logged), before + 1);
  }
}

// ---- outside references of the checked-in texts

std::vector<std::filesystem::path> GoldenFiles() {
  // Looks at the folder itself, not at subfolders, and in no fixed order. A missing folder throws.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(model_test::MemberListFixture::GoldenFolder()))
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  return files;
}

// A plain TEST, as it needs no model: the fixture's folder and file reader are static. Each
// outside check is compiled in only with its library; without zlib only the engine's return value
// is checked.
TEST(MemberListGoldens, AreWellFormedXmlAndNamedByZlibsCrc) {
  const auto files = GoldenFiles();
  // Keeps the test from passing on an empty or wrong folder, where the loop would check nothing.
  ASSERT_GE(files.size(), 10u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = model_test::MemberListFixture::Golden(file.filename().string());
    std::string utf16le;
    // Widens each character to two bytes, low byte first: "<a" becomes 3C 00 61 00. This is
    // UTF-16LE for ASCII only; any other character in a golden would need a real conversion.
    for (char c : text) {
      utf16le += c;  // the member lists are ASCII
      utf16le += '\0';
    }
    CCrcEngine engine;
    uint32_t crc = 0;
    ASSERT_EQ(engine.Compute(utf16le.data(), static_cast<int64_t>(utf16le.size()), &crc), 1);
#ifdef KPL_HAVE_ZLIB
    // zlib's checksum starts from 0. The cast is needed because its result type can be wider than
    // 32 bits.
    EXPECT_EQ(crc, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(utf16le.data()),
                                               static_cast<uInt>(utf16le.size()))));
#endif
#ifdef KPL_HAVE_LIBXML2
    // Parses the text as read, not the widened copy. The options keep the parser off the network
    // and silent, so a null document is the only sign of malformed XML.
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "golden.xml", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(document, nullptr);
    // The caller owns the parsed document. The check above is an EXPECT, so a malformed file
    // doesn't keep the remaining ones from being tested.
    if (document != nullptr) xmlFreeDoc(document);
#endif
  }
}

}  // namespace
