// The plain reader against the document object: every text reads to the same elements, attributes, texts and
// entity references, or fails with the same reason at the same line and column.
#include <cstdlib>
#include <fstream>
#include <random>

#include "kpl/xml/plain.h"
#include "xmltest.h"

namespace xmltest {
namespace {

using PlainTest = XmlTest;

std::string NameOf(IXMLDOMNode* node) {
  _bstr_t name;
  node->get_nodeName(name.GetAddress());
  return Narrow(name);
}
std::string TextOf(IXMLDOMNode* node) {
  _bstr_t text;
  node->get_text(text.GetAddress());
  return Narrow(text);
}

// One line per element, attribute and text, indented by depth.
void Describe(const kpl::xml::PlainNode& node, int depth, std::string& out) {
  // Two blanks for each level show the nesting, so no line for an end tag is needed.
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  if (node.kind == kpl::xml::PlainNode::Kind::kText) {
    out += indent + "text [" + node.text + "]\n";
    return;
  }
  if (node.kind == kpl::xml::PlainNode::Kind::kEntityReference) {
    out += indent + "entity [" + node.name + "]\n";
    return;
  }
  out += indent + "<" + node.name + ">\n";
  // Attributes are written in the order in which they are held, so a difference in order makes the
  // descriptions differ too.
  for (const auto& [name, value] : node.attributes) out += indent + " @" + name + "=[" + value + "]\n";
  for (const kpl::xml::PlainNode& child : node.children) Describe(child, depth + 1, out);
}

// Writes the same format as `Describe`, so that the two results can be compared as strings. Any
// change to the lines of one has to be made in the other.
void DescribeDom(IXMLDOMNode* node, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out += indent + "<" + NameOf(node) + ">\n";
  IXMLDOMNamedNodeMapPtr attributes;
  node->get_attributes(&attributes);
  LONG count = 0;
  attributes->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr attribute;
    attributes->get_item(i, &attribute);
    out += indent + " @" + NameOf(attribute) + "=[" + TextOf(attribute) + "]\n";
  }
  IXMLDOMNodePtr child;
  node->get_firstChild(&child);
  // Goes through the children in order. Comments and instructions match none of the branches and
  // leave no line, just as the plain reader is expected to leave them out.
  while (child) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    if (type == NODE_ELEMENT) DescribeDom(child, depth + 1, out);
    // A CDATA section counts as text but keeps its own line: `<![CDATA[x]]>t` gives `[x]` and
    // `[t]`, so the plain reader must not join the two. The two extra blanks equal the indent of
    // the next level.
    if (type == NODE_TEXT || type == NODE_CDATA_SECTION)
      out += indent + "  text [" + TextOf(child) + "]\n";
    if (type == NODE_ENTITY_REFERENCE) out += indent + "  entity [" + NameOf(child) + "]\n";
    IXMLDOMNodePtr next;
    child->get_nextSibling(&next);
    child = next;
  }
}

// Text given as UTF-8 or as UTF-16 (read as loadXML reads a string).
template <typename Text>
std::string ThroughPlainReader(const Text& text) {
  kpl::xml::PlainNode root;
  kpl::xml::PlainParseFailure failure;
  // The failure is turned into the same sentence that `ThroughDocumentObject` builds, so comparing
  // the strings checks line, column and reason together.
  if (!kpl::xml::ReadPlainDocument(text, root, failure))
    return "fails at line " + std::to_string(failure.line) + ", column " + std::to_string(failure.column) + ": " +
           failure.reason;
  std::string out;
  Describe(root, 0, out);
  return out;
}

std::string ThroughDocumentObject(const std::u16string& wide) {
  IXMLDOMDocument2Ptr document;
  EXPECT_EQ(document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER), S_OK);
  // The length is passed along, so a zero character inside the text does not cut it short.
  BSTR xml = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  VARIANT_BOOL parsed = VARIANT_FALSE;
  document->loadXML(xml, &parsed);
  SysFreeString(xml);
  // The flag decides and not the returned HRESULT, since a failed parse may come back as
  // `S_FALSE`.
  if (parsed != VARIANT_TRUE) {
    IXMLDOMParseErrorPtr error;
    document->get_parseError(&error);
    LONG line = 0;
    LONG column = 0;
    _bstr_t reason;
    error->get_line(&line);
    error->get_linepos(&column);
    error->get_reason(reason.GetAddress());
    return "fails at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + Narrow(reason);
  }
  IXMLDOMElementPtr root;
  document->get_documentElement(&root);
  std::string out;
  DescribeDom(root, 0, out);
  return out;
}

// Decodes the UTF-8 first, because `loadXML` takes UTF-16. Bytes that are not valid UTF-8
// therefore reach the document object as this conversion leaves them.
std::string ThroughDocumentObject(const std::string& text) { return ThroughDocumentObject(kpl::Utf16FromUtf8(text)); }

// No expected results are listed, because the document object supplies them. That allows texts
// that fail to stand beside texts that load, such as those with malformed UTF-8, a duplicate
// attribute or no content at all.
const char* const kTexts[] = {
    "<a/>",
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r v=\"1\">\n  <b x=\"&lt;&amp;&#65;\" y=''/>\n  <c>t<d/>u</c>\n</r>",
    "<r xmlns=\"urn:x\" xmlns:p=\"urn:p\" p:q=\"1\"><p:s p:t=\"2\"/></r>",
    "<r><![CDATA[<raw> & ]]><!-- note --><?pi data?>\n \t</r>",
    "<r xml:space=\"preserve\">  <b/>  </r>",
    "<!DOCTYPE r [<!ENTITY e \"text\"><!ATTLIST r d CDATA \"given\">]><r a=\"&e;\">&e;<b/></r>",
    "<r a=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC3\xA9</r>",
    "<r a=\"\xFF\xFE bad\">\xC0\xAF</r>",
    "<r a=\"1\" a=\"2\"/>",
    "<r>\n<b>\n</r>",
    "<r/><s/>",
    "",
    "   ",
    "<r><b c=\"1></b></r>",
    "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>&x;</r>",
    "<r>&undefined;</r>",
};

TEST_F(PlainTest, EveryTextReadsAsTheDocumentObjectReadsIt) {
  for (const char* text : kTexts) EXPECT_EQ(ThroughPlainReader(text), ThroughDocumentObject(text)) << text;
  // The length is needed because of the zero in the middle: nine characters of start tag, the zero
  // and four of end tag make 14. In the list above the text would end at the zero.
  const std::string withNul("<r a=\"x\">\0</r>", 14);
  EXPECT_EQ(ThroughPlainReader(withNul), ThroughDocumentObject(withNul));
}

// UTF-16 text as loadXML reads it, unpaired surrogates and all.
TEST_F(PlainTest, WideTextsReadAsTheDocumentObjectReadsThem) {
  // The first text has half of a surrogate pair in the attribute and the other half in the
  // content. Valid UTF-8 cannot express these, so they are given as UTF-16.
  const std::u16string texts[] = {
      u"<r a=\"\xD800\">\xDC00</r>",
      u"<r a=\"\U0001F600\"><b/></r>",
      u"<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>",
      u"<r>\n  <b",
  };
  for (const std::u16string& text : texts) EXPECT_EQ(ThroughPlainReader(text), ThroughDocumentObject(text));
}

// Texts cut, doubled and changed byte by byte from a document that holds every kind of node the reader keeps
// or leaves out: the same answer for each. KPL_XML_PLAIN_SEEDS=N runs N seeds (CI: 3).
TEST_F(PlainTest, EditedTextsReadAsTheDocumentObjectReadsThem) {
  const std::string base =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"v\">]>\n<r xmlns:p=\"urn:p\" a=\"1\" p:b=\"&e;\">\n"
      "  <p:c d=\"&lt;\"><![CDATA[x]]>t&e;u<!-- c --></p:c>\n  <e xml:space=\"preserve\"> <f/> </e>\n"
      "  <g h=\"\xC3\xA9\">\xE2\x82\xAC</g><?pi x?>\n</r>\n";
  // The last letter is two bytes long, and one byte is picked at a time, so an insertion can also
  // leave broken UTF-8. The `- 1` below keeps the closing zero of the array from being picked.
  const char pieces[] = "<>/=\"'&;! ?x\n\xC3\xA9";
  const char* setting = std::getenv("KPL_XML_PLAIN_SEEDS");
  // Three seeds of 60 rounds each make 180 edited texts.
  const int seeds = setting != nullptr ? std::atoi(setting) : 3;
  for (int seed = 1; seed <= seeds; ++seed) {
    // The generator is seeded with the number of the seed, which the failure message names, so a
    // failing run can be repeated.
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int round = 0; round < 60; ++round) {
      std::string text = base;
      const int edits = 1 + static_cast<int>(random() % 3);
      // Erasing can use up the text, and the remainder below needs a size other than zero, so the
      // loop ends then.
      for (int i = 0; i < edits && !text.empty(); ++i) {
        const size_t at = random() % text.size();
        switch (random() % 3) {
          // Removes one to four bytes; near the end `erase` takes what is left.
          case 0: text.erase(at, 1 + random() % 4); break;
          case 1: text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]); break;
          // Copies 1 to 12 bytes from some place in the text to another, which can double tags,
          // attributes or parts of them.
          default: text.insert(at, text.substr(random() % text.size(), 1 + random() % 12)); break;
        }
      }
      ASSERT_EQ(ThroughPlainReader(text), ThroughDocumentObject(text)) << "seed " << seed << ": " << text;
    }
  }
}

// Each element knows the line its start tag ends on, so that a reader can name the place of what it refuses.
TEST_F(PlainTest, ElementsKnowTheirLines) {
  kpl::xml::PlainNode root;
  kpl::xml::PlainParseFailure failure;
  ASSERT_TRUE(kpl::xml::ReadPlainDocument(std::string("<?xml version='1.0'?>\n<r>\n  <!-- a\n  b -->\n  <c/>\n  <d\n   e='1'>"
                                                      "<f/></d>\n</r>"),
                                          root, failure));
  EXPECT_EQ(root.line, 2);
  // The comment and the blanks between the elements are not kept, so just `<c>` and `<d>` count.
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].line, 5);
  EXPECT_EQ(root.children[1].line, 7);
  ASSERT_EQ(root.children[1].children.size(), 1u);
  EXPECT_EQ(root.children[1].children[0].line, 7);
}

// A file reads as the document object's load reads it: its own encoding, its lines, the same refusals.
TEST_F(PlainTest, FilesReadAsTheDocumentObjectLoadsThem) {
  kpl::test::ScopedFileRoot files;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  std::ofstream(files.path() + "/C/Data/latin.xml", std::ios::binary)
      << "<?xml version='1.0' encoding='ISO-8859-1'?>\n<a b='\xe9'>\n<c/></a>";
  kpl::xml::PlainNode root;
  kpl::xml::PlainParseFailure failure;
  ASSERT_TRUE(kpl::xml::ReadPlainDocumentFile(u"C:\\Data\\latin.xml", root, failure)) << failure.reason;
  ASSERT_EQ(root.attributes.size(), 1u);
  EXPECT_EQ(root.attributes[0].second, "\xc3\xa9");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].line, 3);
  // A missing file, a folder and a path that leaves the root give one and the same reason. The
  // line is 0 because no text was read.
  for (const char16_t* missing : {u"C:\\Data\\missing.xml", u"C:\\Data", u"C:\\..\\..\\etc\\passwd"}) {
    EXPECT_FALSE(kpl::xml::ReadPlainDocumentFile(missing, root, failure));
    EXPECT_EQ(failure.reason, "The system cannot locate the object specified.");
    EXPECT_EQ(failure.line, 0);
  }
  std::ofstream(files.path() + "/C/Data/broken.xml", std::ios::binary) << "<a>\n<b></a>";
  EXPECT_FALSE(kpl::xml::ReadPlainDocumentFile(u"C:\\Data\\broken.xml", root, failure));
  // The end tag `</a>` meets the open `<b>` on the second line, and the failure must name that
  // line in place of the 0 left by the refusals above.
  EXPECT_EQ(failure.line, 2);
}

}  // namespace
}  // namespace xmltest
