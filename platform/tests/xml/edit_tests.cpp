// Changing trees: moving and importing nodes, inserting, replacing, removing, cloning, attributes, texts.
#include "xmltest.h"

namespace xmltest {
namespace {

using EditTest = XmlTest;

TEST_F(EditTest, AppendChildAcrossDocumentsImportsTheNode) {
  IXMLDOMDocument2Ptr target = Load("<pv:Types xmlns:pv='xsdPV'><pv:Type N='1'/></pv:Types>");
  IXMLDOMDocument2Ptr source = Load("<pv:Graft xmlns:pv='xsdPV'><pv:Member N='a'>x</pv:Member></pv:Graft>");
  source->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:pv='xsdPV'"));
  IXMLDOMNodePtr member = SelectOne(source, "//pv:Member");
  ASSERT_TRUE(member);
  IXMLDOMNodePtr appended;
  ASSERT_EQ(Root(target)->appendChild(member, &appended), S_OK);
  EXPECT_EQ(static_cast<IXMLDOMNode*>(appended), static_cast<IXMLDOMNode*>(member));
  // The node left its old document and belongs to the new one; no namespace declaration was added.
  EXPECT_EQ(XmlOf(target),
            "<pv:Types xmlns:pv=\"xsdPV\"><pv:Type N=\"1\"/><pv:Member N=\"a\">x</pv:Member></pv:Types>\r\n");
  EXPECT_EQ(XmlOf(source), "<pv:Graft xmlns:pv=\"xsdPV\"/>\r\n");
  IXMLDOMDocumentPtr owner;
  member->get_ownerDocument(&owner);
  EXPECT_EQ(static_cast<IXMLDOMDocument*>(owner), static_cast<IXMLDOMDocument*>(IXMLDOMDocumentPtr(target)));
  // Still the same live node: changes through the old pointer show in the new document, also after the
  // old document is gone.
  source = nullptr;
  IXMLDOMElementPtr(member)->setAttribute(_bstr_t("N"), _variant_t("b"));
  EXPECT_NE(XmlOf(target).find("<pv:Member N=\"b\">x</pv:Member>"), std::string::npos);
  _bstr_t uri;
  member->get_namespaceURI(uri.GetAddress());
  EXPECT_EQ(Narrow(uri), "xsdPV");
}

TEST_F(EditTest, ImportedDocumentElementCanBeAppendedWhileTheListIsIterated) {
  // The way a graft is applied: each child of one document's element, in order, to another element.
  IXMLDOMDocument2Ptr target = Load("<Members><Member N='0'/></Members>");
  IXMLDOMDocument2Ptr graft = Load("<Members><Member N='1'/><Member N='2'/><Member N='3'/></Members>");
  IXMLDOMNodeListPtr children;
  Root(graft)->get_childNodes(&children);
  IXMLDOMNodePtr next;
  while (children->nextNode(&next) == S_OK) ASSERT_EQ(Root(target)->appendChild(next, nullptr), S_OK);
  EXPECT_EQ(XmlOf(Root(target)),
            "<Members><Member N=\"0\"/><Member N=\"1\"/><Member N=\"2\"/><Member N=\"3\"/></Members>");
  EXPECT_EQ(XmlOf(Root(graft)), "<Members/>");
}

TEST_F(EditTest, InsertReplaceAndRemoveKeepOrderAndHandBackTheNodes) {
  IXMLDOMDocument2Ptr document = Load("<a><b/><c/><d/></a>");
  IXMLDOMElementPtr root = Root(document);
  IXMLDOMNodePtr b = SelectOne(document, "//b"), c = SelectOne(document, "//c"), d = SelectOne(document, "//d");
  // Moving within the document: d before b.
  ASSERT_EQ(root->insertBefore(d, _variant_t(static_cast<IUnknown*>(b)), nullptr), S_OK);
  EXPECT_EQ(XmlOf(root), "<a><d/><b/><c/></a>");
  // An empty reference appends.
  ASSERT_EQ(root->insertBefore(d, _variant_t(), nullptr), S_OK);
  EXPECT_EQ(XmlOf(root), "<a><b/><c/><d/></a>");
  IXMLDOMElementPtr e;
  document->createElement(_bstr_t("e"), &e);
  IXMLDOMNodePtr old;
  ASSERT_EQ(root->replaceChild(e, c, &old), S_OK);
  EXPECT_EQ(static_cast<IXMLDOMNode*>(old), static_cast<IXMLDOMNode*>(c));
  EXPECT_EQ(XmlOf(root), "<a><b/><e/><d/></a>");
  IXMLDOMNodePtr removed;
  ASSERT_EQ(root->removeChild(b, &removed), S_OK);
  EXPECT_EQ(XmlOf(root), "<a><e/><d/></a>");
  // Removed and replaced nodes are detached but alive, and can go back.
  IXMLDOMNodePtr parent;
  EXPECT_EQ(c->get_parentNode(&parent), S_FALSE);
  ASSERT_EQ(root->appendChild(c, nullptr), S_OK);
  ASSERT_EQ(root->appendChild(b, nullptr), S_OK);
  EXPECT_EQ(XmlOf(root), "<a><e/><d/><c/><b/></a>");
}

TEST_F(EditTest, ChangesTheTreeCannotHoldAreRefused) {
  IXMLDOMDocument2Ptr document = Load("<a><b><c/></b></a>");
  IXMLDOMDocument2Ptr other = Load("<x/>");
  IXMLDOMElementPtr root = Root(document);
  IXMLDOMNodePtr b = SelectOne(document, "//b"), c = SelectOne(document, "//c");
  IXMLDOMNodePtr attribute = SelectOne(Load("<y k='v'/>"), "//@k");
  IXMLDOMElementPtr second;
  document->createElement(_bstr_t("second"), &second);
  IXMLDOMTextPtr text;
  document->createTextNode(_bstr_t("t"), &text);
  struct Case {
    IXMLDOMNode* parent;
    IXMLDOMNode* child;
    HRESULT expected;
  };
  const Case kCases[] = {
      {c, b, E_FAIL},              // a node into its own subtree
      {b, b, E_FAIL},              // a node into itself
      {document, second, E_FAIL},  // a second document element
      {document, text, E_FAIL},    // text beside the document element
      {root, attribute, E_FAIL},   // an attribute as a child
      {root, other, E_FAIL},       // a document as a child
      {text, second, E_FAIL},      // a child of a text
      {root, nullptr, E_INVALIDARG},
  };
  for (const Case& k : kCases) EXPECT_EQ(k.parent->appendChild(k.child, nullptr), k.expected);
  EXPECT_EQ(XmlOf(document), "<a><b><c/></b></a>\r\n");
  // References that are not children, and children that are not there.
  EXPECT_EQ(root->insertBefore(second, _variant_t(static_cast<IUnknown*>(c)), nullptr), E_INVALIDARG);
  EXPECT_EQ(root->insertBefore(second, _variant_t(3), nullptr), E_INVALIDARG);
  EXPECT_EQ(root->removeChild(c, nullptr), E_INVALIDARG);
  EXPECT_EQ(root->replaceChild(second, c, nullptr), E_INVALIDARG);
  // The document element may be replaced by another one.
  EXPECT_EQ(document->replaceChild(second, root, nullptr), S_OK);
  EXPECT_EQ(XmlOf(document), "<second/>\r\n");
  EXPECT_EQ(document->putref_documentElement(IXMLDOMElementPtr(root)), S_OK);
  EXPECT_EQ(XmlOf(document), "<a><b><c/></b></a>\r\n");
}

TEST_F(EditTest, ClonesAreDetachedCopiesWithOrWithoutChildren) {
  IXMLDOMDocument2Ptr document = Load("<a xmlns:pv='xsdPV'><pv:b k='1'><c>t</c></pv:b></a>");
  IXMLDOMNodePtr b = SelectOne(document, "/a/*");
  IXMLDOMNodePtr deep, shallow;
  ASSERT_EQ(b->cloneNode(VARIANT_TRUE, &deep), S_OK);
  ASSERT_EQ(b->cloneNode(VARIANT_FALSE, &shallow), S_OK);
  EXPECT_EQ(XmlOf(deep), "<pv:b k=\"1\"><c>t</c></pv:b>");
  EXPECT_EQ(XmlOf(shallow), "<pv:b k=\"1\"/>");
  IXMLDOMNodePtr parent;
  EXPECT_EQ(deep->get_parentNode(&parent), S_FALSE);
  EXPECT_NE(static_cast<IXMLDOMNode*>(deep), static_cast<IXMLDOMNode*>(b));
  IXMLDOMElementPtr(deep)->setAttribute(_bstr_t("k"), _variant_t("2"));
  ASSERT_EQ(Root(document)->appendChild(deep, nullptr), S_OK);
  EXPECT_EQ(XmlOf(document),
            "<a xmlns:pv=\"xsdPV\"><pv:b k=\"1\"><c>t</c></pv:b><pv:b k=\"2\"><c>t</c></pv:b></a>\r\n");
  // A whole document copies with its properties.
  document->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:pv='xsdPV'"));
  IXMLDOMNodePtr copy;
  ASSERT_EQ(document->cloneNode(VARIANT_TRUE, &copy), S_OK);
  IXMLDOMDocument2Ptr copied = copy;
  ASSERT_TRUE(copied);
  EXPECT_EQ(XmlOf(copied), XmlOf(document));
  IXMLDOMNodeListPtr found;
  ASSERT_EQ(copied->selectNodes(_bstr_t("//pv:b"), &found), S_OK);
  LONG length = 0;
  found->get_length(&length);
  EXPECT_EQ(length, 2);
}

TEST_F(EditTest, AttributesAreSetInPlaceAddedAtTheEndAndRemoved) {
  IXMLDOMDocument2Ptr document = Load("<a x='1' y='2'/>");
  IXMLDOMElementPtr root = Root(document);
  ASSERT_EQ(root->setAttribute(_bstr_t("x"), _variant_t("one")), S_OK);
  ASSERT_EQ(root->setAttribute(_bstr_t("z"), _variant_t(42)), S_OK);  // numbers become text
  EXPECT_EQ(XmlOf(root), "<a x=\"one\" y=\"2\" z=\"42\"/>");
  EXPECT_EQ(root->removeAttribute(_bstr_t("y")), S_OK);
  EXPECT_EQ(root->removeAttribute(_bstr_t("y")), S_FALSE);
  EXPECT_EQ(XmlOf(root), "<a x=\"one\" z=\"42\"/>");
  // Names that XML does not allow and values that do not become text are refused.
  for (const char* name : {"", "1x", "a b", "a:b:c", "<"})
    EXPECT_EQ(root->setAttribute(_bstr_t(name), _variant_t("v")), E_FAIL) << name;
  _variant_t null;
  null.vt = VT_NULL;
  EXPECT_NE(root->setAttribute(_bstr_t("n"), null), S_OK);
  // A null text is an empty value.
  VARIANT nullText;
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  ASSERT_EQ(root->setAttribute(_bstr_t("e"), nullText), S_OK);
  EXPECT_EQ(XmlOf(root), "<a x=\"one\" z=\"42\" e=\"\"/>");
  // Attribute nodes: made, set in the place of one of the same name, and handed back.
  IXMLDOMAttributePtr made;
  ASSERT_EQ(document->createAttribute(_bstr_t("x"), &made), S_OK);
  made->put_value(_variant_t("new"));
  IXMLDOMAttributePtr replaced;
  ASSERT_EQ(root->setAttributeNode(made, &replaced), S_OK);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(TextOf(replaced), "one");
  EXPECT_EQ(XmlOf(root), "<a x=\"new\" z=\"42\" e=\"\"/>");
  // An attribute in use elsewhere cannot be set on another element.
  IXMLDOMElementPtr other;
  document->createElement(_bstr_t("o"), &other);
  EXPECT_EQ(other->setAttributeNode(made, nullptr), E_FAIL);
}

TEST_F(EditTest, NamespaceDeclarationsAreSetThroughTheirAttributeNames) {
  IXMLDOMDocument2Ptr document = Load("<a xmlns:pv='xsdPV'/>");
  IXMLDOMElementPtr root = Root(document);
  EXPECT_EQ(root->setAttribute(_bstr_t("xmlns:pv"), _variant_t("xsdPV")), S_OK);
  EXPECT_EQ(root->setAttribute(_bstr_t("xmlns:pv"), _variant_t("other")), E_FAIL);
  EXPECT_EQ(root->setAttribute(_bstr_t("xmlns:q"), _variant_t("urn:q")), S_OK);
  EXPECT_EQ(root->removeAttribute(_bstr_t("xmlns:pv")), E_FAIL);
  EXPECT_EQ(XmlOf(root), "<a xmlns:pv=\"xsdPV\" xmlns:q=\"urn:q\"/>");
}

TEST_F(EditTest, TextsReplaceChildrenAndValues) {
  IXMLDOMDocument2Ptr document = Load("<a k='v'>x<b>y</b><!--c--></a>");
  IXMLDOMElementPtr root = Root(document);
  IXMLDOMNodePtr b = SelectOne(document, "//b");
  ASSERT_EQ(root->put_text(_bstr_t("1 < 2")), S_OK);
  EXPECT_EQ(XmlOf(root), "<a k=\"v\">1 &lt; 2</a>");
  EXPECT_EQ(TextOf(b), "y");  // a child that was replaced stays usable
  ASSERT_EQ(root->put_text(_bstr_t("")), S_OK);
  EXPECT_EQ(XmlOf(root), "<a k=\"v\"/>");
  IXMLDOMNodePtr attribute = SelectOne(document, "//@k");
  ASSERT_EQ(attribute->put_text(_bstr_t("w\"")), S_OK);
  EXPECT_EQ(XmlOf(root), "<a k=\"w&quot;\"/>");
  EXPECT_EQ(document->put_text(_bstr_t("x")), E_FAIL);
  EXPECT_EQ(root->put_nodeValue(_variant_t("x")), E_FAIL);
  IXMLDOMTextPtr text;
  document->createTextNode(_bstr_t("abc"), &text);
  LONG length = 0;
  text->get_length(&length);
  EXPECT_EQ(length, 3);
  text->put_data(_bstr_t("d&e"));
  root->appendChild(text, nullptr);
  EXPECT_EQ(XmlOf(root), "<a k=\"w&quot;\">d&amp;e</a>");
}

TEST_F(EditTest, DetachedNodesAreFreedWhenTheLastReferenceGoes) {
  // Many nodes made, moved and dropped: the sanitizer's leak check at exit finds anything kept.
  IXMLDOMDocument2Ptr document = Load("<a/>");
  IXMLDOMElementPtr root = Root(document);
  for (int i = 0; i < 200; ++i) {
    IXMLDOMElementPtr made;
    document->createElement(_bstr_t("n"), &made);
    made->setAttribute(_bstr_t("i"), _variant_t(i));
    if (i % 2 == 0) root->appendChild(made, nullptr);
  }
  IXMLDOMNodeListPtr all;
  root->get_childNodes(&all);
  IXMLDOMNodePtr next;
  while (all->nextNode(&next) == S_OK) root->removeChild(next, nullptr);
  EXPECT_EQ(XmlOf(root), "<a/>");
}

}  // namespace
}  // namespace xmltest
