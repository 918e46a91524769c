// Selections: XPath with the prefixes of "SelectionNamespaces", predicates, descendants, and failures.
#include "xmltest.h"

namespace xmltest {
namespace {

// The document uses its own prefix for the namespace; selections bind "pv" to the same name.
constexpr char kPanel[] =
    "<ExtendedInfo xmlns:p='xsdPV'>"
    "<p:PVPanelTitle><p:Text LCID='1033'>Title</p:Text><p:Text LCID='1036'>Titre</p:Text></p:PVPanelTitle>"
    "<p:PVPanelState Expand='true'/>"
    "<Section><Item Name='a'><Item Name='b'>deep</Item></Item><Item Name='c'/></Section>"
    "</ExtendedInfo>";

// Every test starts with a freshly loaded kPanel and with "pv" bound for selections. The document
// itself spells the prefix "p", so a match proves that names are compared by namespace and not by
// prefix.
class XPathTest : public XmlTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it initialises COM, which Load needs to create the
    // document.
    XmlTest::SetUp();
    document = Load(kPanel);
    ASSERT_EQ(document->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:pv='xsdPV'")), S_OK);
  }
  // The length starts at -1, so a selection that hands out no list cannot pass for one that found
  // 0 nodes.
  LONG Count(IXMLDOMNode* context, const char* xpath) {
    IXMLDOMNodeListPtr nodes;
    EXPECT_EQ(context->selectNodes(_bstr_t(xpath), &nodes), S_OK) << xpath;
    LONG length = -1;
    if (nodes) nodes->get_length(&length);
    return length;
  }
  IXMLDOMDocument2Ptr document;
};

// Each expression runs through both selection calls: selectNodes gives the count, selectSingleNode
// the first match in document order.
TEST_F(XPathTest, SelectionsFindWhatTheCallersAskFor) {
  struct Case {
    const char* xpath;
    LONG count;
    // Null means that nothing matches, while "" means that a node is found whose text is empty, as
    // with Item 'c'.
    const char* firstText;
  };
  // "descendant::Item" finds a, b and c. The first is a, whose text "deep" comes from the nested
  // b. "//Section/Item[2]" is c, because the position counts only the Item children of Section and
  // b is a child of a.
  const Case kCases[] = {
      {"ExtendedInfo/pv:PVPanelTitle/pv:Text[@LCID='1036']", 1, "Titre"},
      {"/ExtendedInfo/pv:PVPanelTitle/pv:Text[@LCID='1033']", 1, "Title"},
      {"//pv:Text", 2, "Title"},
      {"//pv:PVPanelState/@Expand", 1, "true"},
      {"//Item[@Name='b']", 1, "deep"},
      {"descendant::Item", 3, "deep"},
      {"//Section/Item[2]", 1, ""},
      {"//pv:Text[@LCID='2052']", 0, nullptr},
      {"//Text", 0, nullptr},  // no prefix: no namespace, so the pv elements do not match
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Count(document, c.xpath), c.count) << c.xpath;
    IXMLDOMNodePtr first;
    const HRESULT hr = document->selectSingleNode(_bstr_t(c.xpath), &first);
    // No match is a success code of its own, S_FALSE with a null node, unlike the E_FAIL of a
    // selection that cannot be evaluated.
    if (c.firstText == nullptr) {
      EXPECT_EQ(hr, S_FALSE) << c.xpath;
      EXPECT_FALSE(first) << c.xpath;
    } else {
      EXPECT_EQ(hr, S_OK) << c.xpath;
      // This has to stop the test, since TextOf calls through the pointer.
      ASSERT_TRUE(first) << c.xpath;
      EXPECT_EQ(TextOf(first), c.firstText) << c.xpath;
    }
  }
}

// Section has the Item children a and c, so the child step counts 2, and only the descendant axis
// reaches b as the third.
TEST_F(XPathTest, RelativePathsStartAtTheNodeTheyAreAskedOf) {
  IXMLDOMNodePtr section = SelectOne(document, "//Section");
  ASSERT_TRUE(section);
  EXPECT_EQ(Count(section, "Item"), 2);
  EXPECT_EQ(Count(section, "descendant::Item"), 3);
  EXPECT_EQ(Count(section, ".."), 1);
  EXPECT_EQ(NameOf(SelectOne(section, "..")), "ExtendedInfo");
  // An absolute path leaves the context node and yields the document node, not the document
  // element.
  EXPECT_EQ(NameOf(SelectOne(section, "/")), "#document");
  // Selected nodes are the same objects as those reached by navigation.
  IXMLDOMNodePtr navigated;
  Root(document)->get_lastChild(&navigated);
  EXPECT_EQ(static_cast<IXMLDOMNode*>(navigated), static_cast<IXMLDOMNode*>(section));
}

// The texts are a syntax error, an expression giving a number, an unbound prefix, an expression
// giving a string, and an empty text. Each must fail in both calls, whereas a valid path without
// matches gives S_FALSE.
TEST_F(XPathTest, SelectionFailuresAreErrorsNotEmptyResults) {
  IXMLDOMNodeListPtr nodes;
  IXMLDOMNodePtr node;
  for (const char* xpath : {"//[", "count(//Item)", "//q:Text", "concat('a','b')", ""}) {
    EXPECT_EQ(document->selectNodes(_bstr_t(xpath), &nodes), E_FAIL) << xpath;
    EXPECT_EQ(document->selectSingleNode(_bstr_t(xpath), &node), E_FAIL) << xpath;
    EXPECT_FALSE(node);
  }
}

TEST_F(XPathTest, SelectionNamespacesAreParsedStrictly) {
  IXMLDOMDocument2Ptr fresh = Load(kPanel);
  // In order: no quotes, no "xmlns:" before the prefix, an unclosed quote, an empty namespace
  // name, a prefix starting with a digit, and no blank between two declarations.
  const char* const kBad[] = {"xmlns:pv=xsdPV", "pv='xsdPV'", "xmlns:pv='xsdPV", "xmlns:pv=''",
                              "xmlns:1x='a'", "xmlns:pv='a'xmlns:q='b'"};
  for (const char* text : kBad)
    EXPECT_EQ(fresh->setProperty(_bstr_t("SelectionNamespaces"), _variant_t(text)), E_FAIL) << text;
  // A failed setting leaves the earlier one.
  ASSERT_EQ(fresh->setProperty(_bstr_t("SelectionNamespaces"),
                               _variant_t(" xmlns:pv=\"xsdPV\"\txmlns='ignored' xmlns:x='urn:x' ")),
            S_OK);
  EXPECT_EQ(fresh->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("bad")), E_FAIL);
  EXPECT_EQ(Count(fresh, "//pv:Text"), 2);
  // The property reads back exactly as it was set, with outer blanks, tab and quote style, and not
  // as a normalised list.
  _variant_t value;
  fresh->getProperty(_bstr_t("SelectionNamespaces"), &value);
  EXPECT_EQ(std::u16string(value.bstrVal), u" xmlns:pv=\"xsdPV\"\txmlns='ignored' xmlns:x='urn:x' ");
  EXPECT_EQ(fresh->setProperty(_bstr_t("SelectionLanguage"), _variant_t("XSLPattern")), E_FAIL);
  EXPECT_EQ(fresh->setProperty(_bstr_t("NoSuchProperty"), _variant_t("x")), E_FAIL);
}

// The fixture sets the prefixes after loading; here they are set on an empty document and must
// survive loadXML.
TEST_F(XPathTest, SetBeforeOrAfterLoadingThePrefixesApplyToLaterSelections) {
  IXMLDOMDocument2Ptr fresh = NewDocument();
  fresh->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:pv='xsdPV'"));
  VARIANT_BOOL parsed;
  fresh->loadXML(_bstr_t(kPanel), &parsed);
  EXPECT_EQ(Count(fresh, "//pv:Text"), 2);
}

}  // namespace
}  // namespace xmltest
