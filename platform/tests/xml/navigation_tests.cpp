// Reading a tree: node lists, relatives, names and types, values and texts, attributes, identity.
#include <thread>

#include "xmltest.h"

// The work of the attribute maps on this thread (declared with the map's internals, which need libxml2's
// headers).
namespace kpl::xml {
// The count is read before and after a piece of work, and the difference is what that work cost.
// Both readings have to be taken on the thread that does the work.
KPL_API size_t AttributeLinksWalked();
}

namespace xmltest {
namespace {

using NavigationTest = XmlTest;

// The root has five children with no blanks between them: a text, a comment, an element, a CDATA
// section and an instruction. The tests below rely on this order and on the three attributes
// besides the namespace declaration.
constexpr char kSample[] =
    "<pv:Root xmlns:pv='xsdPV' A='1' pv:B='2' Empty=''>"
    "x<!--note--><Child>one<Leaf>two</Leaf></Child><![CDATA[three]]><?target data?>"
    "</pv:Root>";

TEST_F(NavigationTest, EachKindOfNodeHasItsNameTypeValueAndText) {
  IXMLDOMDocument2Ptr document = Load(kSample);
  document->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:pv='xsdPV'"));
  struct Case {
    const char* xpath;
    DOMNodeType type;
    const char* name;
    const char* baseName;
    const char* prefix;
    const char* uri;
    const char* value;  // null: VT_NULL
    const char* text;
  };
  // The text of an element joins the texts below it and leaves out comments and instructions: `x`,
  // `one`, `two` and `three` give `xonetwothree`. A comment or an instruction asked directly still
  // gives its own content.
  const Case kCases[] = {
      {"/", NODE_DOCUMENT, "#document", "", "", "", nullptr, "xonetwothree"},
      {"/*", NODE_ELEMENT, "pv:Root", "Root", "pv", "xsdPV", nullptr, "xonetwothree"},
      {"/*/@pv:B", NODE_ATTRIBUTE, "pv:B", "B", "pv", "xsdPV", "2", "2"},
      {"/*/@A", NODE_ATTRIBUTE, "A", "A", "", "", "1", "1"},
      {"/*/text()", NODE_TEXT, "#text", "", "", "", "x", "x"},
      {"/*/comment()", NODE_COMMENT, "#comment", "", "", "", "note", "note"},
      {"/*/processing-instruction()", NODE_PROCESSING_INSTRUCTION, "target", "target", "", "", "data", "data"},
      {"//Child", NODE_ELEMENT, "Child", "Child", "", "", nullptr, "onetwo"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.xpath);
    IXMLDOMNodePtr node = SelectOne(document, c.xpath);
    ASSERT_TRUE(node);
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(NameOf(node), c.name);
    _bstr_t baseName, prefix, uri;
    // The three strings start empty, so a node that has no such part compares equal to the empty
    // string in its case.
    node->get_baseName(baseName.GetAddress());
    node->get_prefix(prefix.GetAddress());
    node->get_namespaceURI(uri.GetAddress());
    EXPECT_EQ(Narrow(baseName), c.baseName);
    EXPECT_EQ(Narrow(prefix), c.prefix);
    EXPECT_EQ(Narrow(uri), c.uri);
    _variant_t value;
    node->get_nodeValue(&value);
    if (c.value == nullptr) {
      EXPECT_EQ(value.vt, VT_NULL);
    } else {
      // `bstrVal` is meaningful only in a variant of type `VT_BSTR`, so a wrong type ends the test
      // before the value is read.
      ASSERT_EQ(value.vt, VT_BSTR);
      EXPECT_EQ(Narrow(value.bstrVal), c.value);
    }
    EXPECT_EQ(TextOf(node), c.text);
  }
  // The section is picked by its position because `text()` in XPath matches CDATA sections as well
  // as plain texts. It is the fourth child, after the text, the comment and `Child`.
  IXMLDOMNodePtr cdata = SelectOne(document, "/*/node()[4]");
  ASSERT_TRUE(cdata);
  EXPECT_EQ(NameOf(cdata), "#cdata-section");
  // The assignment asks for the text interface, which a CDATA section has to offer too.
  IXMLDOMTextPtr asText = cdata;
  EXPECT_TRUE(asText);
}

TEST_F(NavigationTest, RelativesLeadThroughTheTree) {
  IXMLDOMDocument2Ptr document = Load(kSample);
  IXMLDOMElementPtr root = Root(document);
  IXMLDOMNodePtr first, last, next, previous, parent, none;
  root->get_firstChild(&first);
  root->get_lastChild(&last);
  EXPECT_EQ(NameOf(first), "#text");
  EXPECT_EQ(NameOf(last), "target");
  first->get_nextSibling(&next);
  EXPECT_EQ(NameOf(next), "#comment");
  last->get_previousSibling(&previous);
  EXPECT_EQ(NameOf(previous), "#cdata-section");
  // Both ends of the sibling chain answer `S_FALSE` with a null pointer, so a loop over siblings
  // can stop on either.
  EXPECT_EQ(first->get_previousSibling(&none), S_FALSE);
  EXPECT_FALSE(none);
  EXPECT_EQ(last->get_nextSibling(&none), S_FALSE);
  next->get_parentNode(&parent);
  // Both sides are brought to the `IXMLDOMNode` interface before the addresses are compared. Going
  // down to a child and back up has to lead to the same object, not merely to an equal one.
  EXPECT_EQ(static_cast<IXMLDOMNode*>(parent), static_cast<IXMLDOMNode*>(IXMLDOMNodePtr(root)));
  root->get_parentNode(&parent);
  // Above the root element stands the document node, so a walk upwards has one more step after the
  // root.
  EXPECT_EQ(NameOf(parent), "#document");
  // Attributes have neither parent nor siblings.
  IXMLDOMNodePtr attribute = SelectOne(document, "/*/@A");
  EXPECT_EQ(attribute->get_parentNode(&none), S_FALSE);
  EXPECT_EQ(attribute->get_nextSibling(&none), S_FALSE);
  // Every node knows its document, which is the same object the caller holds.
  IXMLDOMDocumentPtr owner;
  ASSERT_EQ(last->get_ownerDocument(&owner), S_OK);
  EXPECT_EQ(static_cast<IXMLDOMDocument*>(owner), static_cast<IXMLDOMDocument*>(IXMLDOMDocumentPtr(document)));
  VARIANT_BOOL has = VARIANT_FALSE;
  root->hasChildNodes(&has);
  EXPECT_EQ(has, VARIANT_TRUE);
  // The last child is the processing instruction, which has data but no children.
  last->hasChildNodes(&has);
  EXPECT_EQ(has, VARIANT_FALSE);
}

TEST_F(NavigationTest, ChildListsAreLiveAndIterate) {
  IXMLDOMDocument2Ptr document = Load("<a><b/><c/><d/></a>");
  IXMLDOMElementPtr root = Root(document);
  IXMLDOMNodeListPtr children;
  root->get_childNodes(&children);
  LONG length = 0;
  children->get_length(&length);
  EXPECT_EQ(length, 3);
  IXMLDOMNodePtr item;
  // Positions count from zero, so 1 is the second child. Positions past the end and below zero
  // give `S_FALSE` and a null item, not an error.
  EXPECT_EQ(children->get_item(1, &item), S_OK);
  EXPECT_EQ(NameOf(item), "c");
  EXPECT_EQ(children->get_item(3, &item), S_FALSE);
  EXPECT_FALSE(item);
  EXPECT_EQ(children->get_item(-1, &item), S_FALSE);
  // The first `nextNode` must give `b` although items were read by position before, so `get_item`
  // does not move the place of the iteration.
  std::string order;
  IXMLDOMNodePtr next;
  while (children->nextNode(&next) == S_OK) order += NameOf(next);
  EXPECT_EQ(order, "bcd");
  EXPECT_FALSE(next);
  // The iteration has run to its end here, and `reset` puts it back before the first child.
  children->reset();
  children->nextNode(&next);
  EXPECT_EQ(NameOf(next), "b");
  // The list follows changes of the tree.
  IXMLDOMElementPtr added;
  // A created element belongs to the document but is not yet in the tree; `appendChild` puts it
  // there. The same list object then counts four children without being fetched again.
  document->createElement(_bstr_t("e"), &added);
  root->appendChild(added, nullptr);
  children->get_length(&length);
  EXPECT_EQ(length, 4);
}

TEST_F(NavigationTest, GetAttributeGivesNullForAMissingAttribute) {
  IXMLDOMDocument2Ptr document = Load(kSample);
  IXMLDOMElementPtr root = Root(document);
  // The value of an attribute as a variant ([out]: each read starts from a cleared one).
  auto read = [&](const char* name, HRESULT expected) {
    _variant_t value;
    // The name is added to the message because this check serves several calls.
    EXPECT_EQ(root->getAttribute(_bstr_t(name), &value), expected) << name;
    return value;
  };
  _variant_t missing = read("Missing", S_FALSE);
  EXPECT_EQ(missing.vt, VT_NULL);
  // The null value converts to nothing: callers see the attribute as absent.
  _variant_t text;
  // A conversion of `VT_NULL` to a string fails instead of giving an empty one, which lets callers
  // tell a missing attribute from an empty one.
  EXPECT_NE(VariantChangeType(&text, &missing, 0, VT_BSTR), S_OK);
  // `Empty=''` is present, so it answers `S_OK` with a string of length zero, in contrast to the
  // missing attribute above.
  _variant_t empty = read("Empty", S_OK);
  ASSERT_EQ(empty.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(empty.bstrVal), 0u);
  // The variant returned by `read` lives until the end of the whole expression, so its string is
  // still valid while `Narrow` reads it.
  EXPECT_EQ(Narrow(read("pv:B", S_OK).bstrVal), "2");
  EXPECT_EQ(read("B", S_FALSE).vt, VT_NULL);  // names are matched as written
  // A namespace declaration can be read by its name here, although the attribute map does not list
  // it.
  EXPECT_EQ(Narrow(read("xmlns:pv", S_OK).bstrVal), "xsdPV");
  IXMLDOMAttributePtr node;
  EXPECT_EQ(root->getAttributeNode(_bstr_t("Missing"), &node), S_FALSE);
  EXPECT_FALSE(node);
}

TEST_F(NavigationTest, AttributeMapListsAttributesInDocumentOrder) {
  IXMLDOMDocument2Ptr document = Load(kSample);
  IXMLDOMNamedNodeMapPtr attributes;
  ASSERT_EQ(Root(document)->get_attributes(&attributes), S_OK);
  LONG length = 0;
  attributes->get_length(&length);
  EXPECT_EQ(length, 3);  // namespace declarations are not attributes here
  std::string names;
  IXMLDOMNodePtr next;
  while (attributes->nextNode(&next) == S_OK) names += NameOf(next) + ";";
  EXPECT_EQ(names, "A;pv:B;Empty;");
  IXMLDOMNodePtr named;
  EXPECT_EQ(attributes->getNamedItem(_bstr_t("pv:B"), &named), S_OK);
  EXPECT_EQ(TextOf(named), "2");
  EXPECT_EQ(attributes->getNamedItem(_bstr_t("none"), &named), S_FALSE);
  IXMLDOMNodePtr text = SelectOne(document, "/*/text()");
  // A text node has no attribute map. `attributes` still held the map of the root, so the null
  // pointer checked next shows that the failed call cleared it.
  EXPECT_EQ(text->get_attributes(&attributes), S_FALSE);
  EXPECT_FALSE(attributes);
}

// Measures the work of an attribute map by counting the links it follows instead of taking the
// time, so the result does not depend on the speed of the machine.
class AttributeMapTest : public XmlTest {
 protected:
  // Reads every attribute of the root by index; answers the links the map followed and checks the names.
  static size_t WalkAllAttributes(IXMLDOMElementPtr root, LONG expected) {
    IXMLDOMNamedNodeMapPtr attributes;
    EXPECT_EQ(root->get_attributes(&attributes), S_OK);
    LONG length = 0;
    attributes->get_length(&length);
    EXPECT_EQ(length, expected);
    // The reading is taken after `get_length`, so the work of counting the attributes is not
    // included.
    const size_t before = kpl::xml::AttributeLinksWalked();
    for (LONG i = 0; i < length; ++i) {
      IXMLDOMNodePtr item;
      EXPECT_EQ(attributes->get_item(i, &item), S_OK);
      // The pointer is tested before its name is read. The loop expects the names `a0`, `a1` and
      // so on in order, and stops at the first that differs to avoid a failure for each one after
      // it.
      if (!item || NameOf(item) != "a" + std::to_string(i)) {
        ADD_FAILURE() << "attribute " << i;
        break;
      }
    }
    return kpl::xml::AttributeLinksWalked() - before;
  }
};

TEST_F(AttributeMapTest, ReadsManyAttributesInLinearWork) {
  size_t walked[2] = {};
  const LONG counts[2] = {100, 1000};  // within the attributes an element may hold
  for (int round = 0; round < 2; ++round) {
    std::string text = "<R";
    for (LONG i = 0; i < counts[round]; ++i) text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    IXMLDOMDocument2Ptr document = Load(text + "/>");
    walked[round] = WalkAllAttributes(Root(document), counts[round]);
  }
  // Ten times the attributes is about ten times the work; a walk from the start each time would be a hundred.
  EXPECT_GE(walked[0], static_cast<size_t>(counts[0] - 1));
  // The limit of 12 leaves some room above ten. A walk from the start for each index would follow
  // 4,950 links for 100 attributes and 499,500 for 1000, about 101 times as many.
  EXPECT_LE(walked[1], walked[0] * 12);
}

TEST_F(AttributeMapTest, FollowsEditsBetweenReads) {
  IXMLDOMDocument2Ptr document = Load("<R a='0' b='1' c='2' d='3'/>");
  IXMLDOMElementPtr root = Root(document);
  IXMLDOMNamedNodeMapPtr attributes;
  ASSERT_EQ(root->get_attributes(&attributes), S_OK);
  auto nameAt = [&](LONG index) {
    IXMLDOMNodePtr item;
    // An index without an attribute is shown as `-`, which none of the names used here can be.
    return attributes->get_item(index, &item) == S_OK && item ? NameOf(item) : std::string("-");
  };
  auto length = [&] {
    LONG count = 0;
    attributes->get_length(&count);
    return count;
  };
  EXPECT_EQ(nameAt(2), "c");
  ASSERT_EQ(root->removeAttribute(_bstr_t("a")), S_OK);
  // With `a` gone the order is `b`, `c`, `d`, so index 2 must now give `d`. A map that held on to
  // the place of its last read would still answer `c`.
  EXPECT_EQ(nameAt(2), "d");
  EXPECT_EQ(length(), 3);
  ASSERT_EQ(root->setAttribute(_bstr_t("e"), _variant_t("4")), S_OK);
  EXPECT_EQ(length(), 4);
  EXPECT_EQ(nameAt(3), "e");
  // Index 0 comes after index 3 on purpose: going back has to work as well as going forward.
  EXPECT_EQ(nameAt(0), "b");
  EXPECT_EQ(nameAt(4), "-");
  EXPECT_EQ(nameAt(-1), "-");
}

TEST_F(NavigationTest, NodesOutliveTheDocumentPointer) {
  // Declared outside the block so that it outlives the document pointer, which is released at the
  // closing brace.
  IXMLDOMNodePtr leaf;
  {
    IXMLDOMDocument2Ptr document = Load(kSample);
    leaf = SelectOne(document, "//Leaf");
  }
  EXPECT_EQ(TextOf(leaf), "two");
  IXMLDOMDocumentPtr owner;
  // The document is reached again through the leaf alone, so a held node keeps the whole tree
  // alive and not just itself.
  ASSERT_EQ(leaf->get_ownerDocument(&owner), S_OK);
  EXPECT_EQ(XmlOf(Root(owner)).find("<Leaf>two</Leaf>") != std::string::npos, true);
}

TEST_F(NavigationTest, NodesOfAReplacedTreeStayUsableButDetached) {
  IXMLDOMDocument2Ptr document = Load("<old><kept>x</kept></old>");
  IXMLDOMNodePtr kept = SelectOne(document, "//kept");
  VARIANT_BOOL parsed;
  // The load replaces the tree while `kept` still points into the former one.
  document->loadXML(_bstr_t("<new/>"), &parsed);
  EXPECT_EQ(TextOf(kept), "x");
  IXMLDOMNodePtr parent;
  // The former tree stays whole around the held node, so its parent is still `old`.
  kept->get_parentNode(&parent);
  EXPECT_EQ(NameOf(parent), "old");
  // It can move into the new tree.
  EXPECT_EQ(Root(document)->appendChild(kept, nullptr), S_OK);
  EXPECT_EQ(XmlOf(document), "<new><kept>x</kept></new>\r\n");
}

TEST_F(NavigationTest, UseFromAnotherThreadIsJournaled) {
  IXMLDOMDocument2Ptr document = Load(kSample);
  IXMLDOMElementPtr root = Root(document);
  // Earlier entries are removed, so that what is found below comes from the read on the other
  // thread.
  kpl::test::clearJournal();
  std::string text;
  // The thread is joined before `text` is looked at, so the two threads do not use it at the same
  // time. The read itself must give the right answer; the journal merely records it.
  std::thread([&] { text = TextOf(root); }).join();
  EXPECT_EQ(text, "xonetwothree");
  bool journaled = false;
  for (const auto& entry : kpl::test::journal()) journaled |= entry.category == "xml" && entry.api == "thread";
  EXPECT_TRUE(journaled);
}

}  // namespace
}  // namespace xmltest
