// The port validation record read from the drive database server's XML answers.
#include <gtest/gtest.h>

#include "PVComponents/PortValidationInfo.h"
#include "kpl/kpllog.h"
#include "kpl/kpltest.h"

namespace {

// Gives each test a fresh registry, an empty log and COM, which the XML documents need.
// CoInitialize must answer S_OK; S_FALSE would mean that COM was still initialized on this thread.
class PortValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::clearKplLog();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    EXPECT_TRUE(kpl::test::kplLogEntries().empty());  // nothing is ever logged
    CoUninitialize();
  }
};

// A primary move from 3 to 5 and three further ones: 4 to 6, 6 with no replacement, and 8 with no
// original. The Other element must be skipped without shifting the index of the move after it. The
// line breaks and indents are there to be dropped from the stored text, and the last port names
// its vendor twice.
constexpr char16_t kAction[] =
    u"<Action>\n"
    u"  <PrimaryAction>\n"
    u"    <OriginalPort><Port>3</Port><VendorID>1</VendorID><FamilyCode>160</FamilyCode>"
    u"<ConfigCode>66</ConfigCode></OriginalPort>\n"
    u"    <ReplacementPort><Port>5</Port><MajorRev>2</MajorRev><MinorRev>7</MinorRev></ReplacementPort>\n"
    u"  </PrimaryAction>\n"
    u"  <MovePort><OriginalPort><Port>4</Port></OriginalPort><ReplacementPort><Port>6</Port>"
    u"<CustomCode>9</CustomCode></ReplacementPort></MovePort>\n"
    u"  <MovePort><OriginalPort><Port>6</Port></OriginalPort></MovePort>\n"
    u"  <Other/>\n"
    u"  <MovePort><ReplacementPort><Port>8</Port><VendorID>1</VendorID><VendorID>5</VendorID></ReplacementPort>"
    u"</MovePort>\n"
    u"</Action>";

TEST_F(PortValidationTest, AnActionReadsItsPrimaryAndFurtherMoves) {
  const QXPortValidationInfo info = ParsePortValidationInfo(kAction);
  EXPECT_EQ(info.m_PrimaryMove, PortMove(3, 5));
  ASSERT_EQ(info.m_FurtherMoves.size(), 3u);
  EXPECT_EQ(info.m_FurtherMoves[0], PortMove(4, 6));
  // An end that is absent from the XML reads as -1, on either side of the pair.
  EXPECT_EQ(info.m_FurtherMoves[1], PortMove(6, -1));
  EXPECT_EQ(info.m_FurtherMoves[2], PortMove(-1, 8));
  // The kept text has no white space between its elements, although the input had.
  EXPECT_TRUE(info.m_strXml.View().starts_with(u"<Action><PrimaryAction><OriginalPort><Port>3</Port>"));
  // A copy carries all of it.
  QXPortValidationInfo copy;
  copy = info;
  EXPECT_EQ(copy.m_strXml, info.m_strXml);
  EXPECT_EQ(copy.m_FurtherMoves, info.m_FurtherMoves);
}

TEST_F(PortValidationTest, DeviceIdentitiesAreReadFromEitherEnd) {
  const QXPortValidationInfo info = ParsePortValidationInfo(kAction);
  PortDeviceIdentity identity;
  // The first argument picks the move: -1 is the primary one, and 0 upwards index the further
  // moves. The second picks the end: 1 for the original port, 0 for the replacement. The answer is
  // 1 when that end was found and 0 when it was not.
  ASSERT_EQ(info.ReadPortValidationXml(-1, 1, identity), 1);
  EXPECT_EQ(identity.nVendorID, 1);
  EXPECT_EQ(identity.nFamilyCode, 160);
  EXPECT_EQ(identity.nConfigCode, 66);
  // The six fields that this port does not name are checked through their sum, which is 0 when all
  // are cleared.
  EXPECT_EQ(identity.nLanguage + identity.nMajorRev + identity.nMinorRev + identity.nCustomCode +
                identity.nCustomMajorRev + identity.nCustomMinorRev,
            0);
  ASSERT_EQ(info.ReadPortValidationXml(-1, 0, identity), 1);
  EXPECT_EQ(identity.nMajorRev, 2);
  EXPECT_EQ(identity.nMinorRev, 7);
  EXPECT_EQ(identity.nVendorID, 0);  // cleared before each read
  ASSERT_EQ(info.ReadPortValidationXml(0, 0, identity), 1);
  EXPECT_EQ(identity.nCustomCode, 9);
  // The third further move: a later value overrides an earlier one.
  ASSERT_EQ(info.ReadPortValidationXml(2, 0, identity), 1);
  EXPECT_EQ(identity.nVendorID, 5);
  // Moves that do not exist, ends that are missing, other action numbers.
  EXPECT_EQ(info.ReadPortValidationXml(3, 0, identity), 0);
  EXPECT_EQ(info.ReadPortValidationXml(1, 0, identity), 0);  // no replacement end
  EXPECT_EQ(info.ReadPortValidationXml(-2, 1, identity), 0);
  EXPECT_EQ(QXPortValidationInfo().ReadPortValidationXml(-1, 1, identity), 0);
}

TEST_F(PortValidationTest, PortNumbersThatAreNotNumbersNameNoPort) {
  struct Case {
    const char16_t* xml;
    PortMove expected;
  };
  // The port number is read from the start of the text: " 12abc" skips the blank, stops at the
  // letter and gives 12, while "x" and an empty element give -1. Zero is a port of its own and
  // must not be taken for "none". The last row shows that element names match in any case.
  const Case kCases[] = {
      {u"<A><PrimaryAction><OriginalPort><VendorID>1</VendorID></OriginalPort>"
       u"<ReplacementPort><Port>2</Port></ReplacementPort></PrimaryAction></A>",
       {-1, 2}},
      {u"<A><PrimaryAction><OriginalPort><Port>x</Port></OriginalPort></PrimaryAction></A>", {-1, -1}},
      {u"<A><PrimaryAction><OriginalPort><Port></Port></OriginalPort></PrimaryAction></A>", {-1, -1}},
      {u"<A><PrimaryAction><OriginalPort><Port>0</Port></OriginalPort></PrimaryAction></A>", {0, -1}},
      {u"<A><PrimaryAction><OriginalPort><Port> 12abc</Port></OriginalPort></PrimaryAction></A>", {12, -1}},
      {u"<A><PrimaryAction><OriginalPort><Port>1</Port></OriginalPort>"
       u"<OriginalPort><Port>4</Port></OriginalPort></PrimaryAction></A>",
       {4, -1}},  // a later end overrides
      {u"<a><primaryaction><originalport><port>7</port></originalport></primaryaction></a>", {7, -1}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ParsePortValidationInfo(c.xml).m_PrimaryMove, c.expected) << kpl::Utf8FromUtf16(c.xml);
}

TEST_F(PortValidationTest, DisplacementListsKeepActionsThatNameAPort) {
  // The list starts with one record so that the final size of 2 also proves that old contents are
  // dropped.
  std::vector<QXPortValidationInfo> list(1);
  ParsePortValidationInfoList(
      u"<List>"
      u"<DisplacedPort><PrimaryAction><OriginalPort><Port>2</Port></OriginalPort>"
      u"<ReplacementPort><Port>-1</Port></ReplacementPort></PrimaryAction></DisplacedPort>"
      u"<DisplacedPort><PrimaryAction/></DisplacedPort>"
      u"<Other><PrimaryAction><OriginalPort><Port>9</Port></OriginalPort></PrimaryAction></Other>"
      u"<displacedport><PrimaryAction><ReplacementPort><Port>4</Port></ReplacementPort></PrimaryAction>"
      u"</displacedport>"
      u"</List>",
      list);
  // Of the four children, the first and last are kept. The second names no port at either end, and
  // Other is not a displaced port. The first one's replacement text "-1" gives the same value as
  // an absent end.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].m_PrimaryMove, PortMove(2, -1));
  EXPECT_EQ(list[1].m_PrimaryMove, PortMove(-1, 4));
  // Each record's text parses again on its own.
  EXPECT_EQ(ParsePortValidationInfo(list[1].m_strXml).m_PrimaryMove, PortMove(-1, 4));
}

TEST_F(PortValidationTest, EmptyOrBrokenTextsGiveFreshResults) {
  // Four ways to get nothing: no text, an unclosed element, text that is not XML, and a
  // well-formed root without content. All must give the same result as a default record.
  for (const char16_t* xml : {u"", u"<A>", u"not xml", u"<A/>"}) {
    const QXPortValidationInfo info = ParsePortValidationInfo(xml);
    EXPECT_TRUE(info.m_strXml.IsEmpty());
    EXPECT_EQ(info.m_PrimaryMove, PortMove(-1, -1));
    EXPECT_TRUE(info.m_FurtherMoves.empty());
    // Filled beforehand, because the list must be emptied even if the text cannot be loaded.
    std::vector<QXPortValidationInfo> list(2);
    ParsePortValidationInfoList(xml, list);
    EXPECT_TRUE(list.empty());
  }
  IXMLDOMNodePtr root;
  IXMLDOMDocumentPtr document;
  // A successful load comes first so that both pointers are set. The broken text after it must
  // reset them, or a caller would go on working with the earlier document.
  LoadPortValidationXml(u"<A><B/></A>", root, document);
  EXPECT_TRUE(root);
  EXPECT_TRUE(document);
  LoadPortValidationXml(u"<A>", root, document);
  EXPECT_FALSE(root);
  EXPECT_FALSE(document);
  kpl::test::failNextCreate(CLSID_DOMDocument40, E_OUTOFMEMORY);
  LoadPortValidationXml(u"<A/>", root, document);
  EXPECT_FALSE(document);
  // The node readers accept a null node and answer as for missing data, so callers need no check
  // before passing on a node that was not found.
  EXPECT_EQ(GetPortNumber(nullptr), -1);
  EXPECT_EQ(ReadPortPair(nullptr), PortMove(-1, -1));
  EXPECT_TRUE(ReadPortValidationNode(nullptr).m_strXml.IsEmpty());
}

}  // namespace
