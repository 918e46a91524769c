// The serialisation is frozen by golden files: stored texts and the checksums named after them depend on
// every byte, so any change of its rules must fail here.
#include <fstream>
#include <iterator>

#include "xmltest.h"

namespace xmltest {
namespace {

std::string ReadGolden(const std::string& name) {
  std::ifstream file(std::string(KPL_XML_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct GoldenCase {
  const char* input;
  bool preserveWhiteSpace;
  const char* expected;
  // Reading turns line breaks and tabs in attribute values into blanks, so such a text reads back changed.
  bool readsBackUnchanged;
};

using SerializeTest = XmlTest;

TEST_F(SerializeTest, LoadedDocumentsSerialiseExactlyAsTheGoldenFiles) {
  const GoldenCase kCases[] = {
      {"panel.xml", false, "panel.default.out", false},
      {"panel.xml", true, "panel.preserve.out", false},
      {"ports.xml", false, "ports.default.out", true},
      {"ports.xml", true, "ports.preserve.out", true},
  };
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(c.expected);
    const std::string expected = ReadGolden(c.expected);
    IXMLDOMDocument2Ptr document = Load(ReadGolden(c.input), c.preserveWhiteSpace);
    EXPECT_EQ(XmlOf(document), expected);
    // The text of the document element is the same bytes without the document's framing.
    const std::string element = XmlOf(Root(document));
    EXPECT_NE(expected.find(element + "\r\n"), std::string::npos);
    // Loading the serialisation again gives it back unchanged (after one round for attribute blanks).
    const std::string again = XmlOf(Load(expected, c.preserveWhiteSpace));
    if (c.readsBackUnchanged) {
      EXPECT_EQ(again, expected);
    }
    EXPECT_EQ(XmlOf(Load(again, c.preserveWhiteSpace)), again);
  }
}

TEST_F(SerializeTest, DocumentsBuiltThroughTheApiSerialiseAsTheGoldenFile) {
  IXMLDOMDocument2Ptr document = NewDocument();
  auto element = [&](const char* name) {
    IXMLDOMElementPtr made;
    EXPECT_EQ(document->createElement(_bstr_t(name), &made), S_OK);
    return made;
  };
  IXMLDOMElementPtr root = element("DataTypes");
  IXMLDOMElementPtr type = element("DataType");
  IXMLDOMElementPtr members = element("Members");
  IXMLDOMElementPtr member = element("Member");
  IXMLDOMElementPtr empty = element("Member");
  ASSERT_EQ(document->appendChild(root, nullptr), S_OK);
  root->appendChild(type, nullptr);
  type->setAttribute(_bstr_t("Name"), _variant_t("T_1"));
  type->setAttribute(_bstr_t("Family"), _variant_t("NoFamily"));
  type->setAttribute(_bstr_t("Class"), _variant_t("User"));
  type->appendChild(members, nullptr);
  members->appendChild(member, nullptr);
  member->setAttribute(_bstr_t("Name"), _variant_t("a&b"));
  member->setAttribute(_bstr_t("Hidden"), _variant_t("false"));
  member->setAttribute(_bstr_t("Description"), _variant_t("say \"x\" <y> 'z'"));
  IXMLDOMTextPtr text;
  document->createTextNode(_bstr_t("1 < 2 && 3 > 2 ]]> \"q\" 'a'"), &text);
  member->appendChild(text, nullptr);
  members->appendChild(empty, nullptr);
  empty->setAttribute(_bstr_t("Name"), _variant_t("Empty"));
  EXPECT_EQ(XmlOf(document), ReadGolden("built.out"));
}

TEST_F(SerializeTest, NodesOtherThanElementsHaveTheirOwnForms) {
  IXMLDOMDocument2Ptr document =
      Load("<a x='1 &amp; &quot;2&quot;'>t&lt;<!--c--><?p d?><![CDATA[<&>]]><?q?></a>");
  IXMLDOMElementPtr root = Root(document);
  const std::pair<const char*, const char*> kCases[] = {
      {"/a/@x", "x=\"1 &amp; &quot;2&quot;\""},
      {"/a/text()", "t&lt;"},
      {"/a/comment()", "<!--c-->"},
      {"/a/processing-instruction('p')", "<?p d?>"},
      {"/a/processing-instruction('q')", "<?q?>"},
  };
  for (const auto& [xpath, xml] : kCases) {
    IXMLDOMNodePtr node = SelectOne(document, xpath);
    ASSERT_TRUE(node) << xpath;
    EXPECT_EQ(XmlOf(node), xml) << xpath;
  }
  IXMLDOMNodePtr last, cdata;
  root->get_lastChild(&last);
  last->get_previousSibling(&cdata);
  EXPECT_EQ(XmlOf(cdata), "<![CDATA[<&>]]>");
}

TEST_F(SerializeTest, NamespaceDeclarationsAreWrittenOnlyWhereTheyArePresent) {
  IXMLDOMDocument2Ptr document = Load("<r xmlns='urn:d' xmlns:pv='xsdPV'><pv:a pv:k='v'><b/></pv:a></r>");
  EXPECT_EQ(XmlOf(document), "<r xmlns=\"urn:d\" xmlns:pv=\"xsdPV\"><pv:a pv:k=\"v\"><b/></pv:a></r>\r\n");
  // A sub-element does not repeat its ancestors' declarations.
  EXPECT_EQ(XmlOf(SelectOne(document, "/*/*")), "<pv:a pv:k=\"v\"><b/></pv:a>");
}

}  // namespace
}  // namespace xmltest
