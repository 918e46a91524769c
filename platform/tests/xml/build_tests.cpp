// The document builder against loadXML: what the builder makes is the document a load of the same calls'
// escaped text makes, node for node; what it leaves to a parse it refuses whole, and never half-builds.
#include <cstdlib>
#include <random>
#include <variant>

#include "kpl/xml/build.h"
#include "xmltest.h"

namespace xmltest {
namespace {

using BuildTest = XmlTest;

// One call of a writer.
struct OpenCall {
  std::u16string name;
};
struct AttributeCall {
  std::u16string name, value;
};
struct TextCall {
  std::u16string text;
};
struct CloseCall {
  std::u16string name;
};
using Call = std::variant<OpenCall, AttributeCall, TextCall, CloseCall>;

// The text a writer makes of the calls: every character a parse would change escaped.
std::u16string Escaped(std::u16string_view text, bool attribute) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else if (c == u'"' && attribute) out += u"&quot;";
    else if (c == u'\r') out += u"&#13;";
    else if (c == u'\t' && attribute) out += u"&#9;";
    else if (c == u'\n' && attribute) out += u"&#10;";
    else out += c;
  }
  return out;
}
std::u16string TextOfCalls(const std::vector<Call>& calls) {
  std::u16string out;
  bool tagOpen = false;
  auto endTag = [&] {
    if (tagOpen) out += u">";
    tagOpen = false;
  };
  for (const Call& call : calls) {
    if (const auto* open = std::get_if<OpenCall>(&call)) {
      endTag();
      out += u"<" + open->name;
      tagOpen = true;
    } else if (const auto* attribute = std::get_if<AttributeCall>(&call)) {
      out += u" " + attribute->name + u"=\"" + Escaped(attribute->value, true) + u"\"";
    } else if (const auto* text = std::get_if<TextCall>(&call)) {
      endTag();
      out += Escaped(text->text, false);
    } else {
      endTag();
      out += u"</" + std::get<CloseCall>(call).name + u">";
    }
  }
  return out;
}

IXMLDOMDocumentPtr Built(const std::vector<Call>& calls, HRESULT* result) {
  kpl::xml::DocumentBuilder builder;
  for (const Call& call : calls) {
    if (const auto* open = std::get_if<OpenCall>(&call)) builder.Open(open->name);
    else if (const auto* attribute = std::get_if<AttributeCall>(&call)) builder.Attribute(attribute->name, attribute->value);
    else if (const auto* text = std::get_if<TextCall>(&call)) builder.Text(text->text);
    else builder.Close();
  }
  IXMLDOMDocument* document = nullptr;
  *result = builder.Finish(&document);
  return IXMLDOMDocumentPtr(document, false);
}

// Every node as the object model shows it: type, name, value; an attribute's value nodes counted; each text node
// alone (two texts side by side are not one).
void Describe(IXMLDOMNode* node, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  DOMNodeType type = NODE_INVALID;
  node->get_nodeType(&type);
  _bstr_t name;
  node->get_nodeName(name.GetAddress());
  out += indent + std::to_string(type) + " " + Narrow(name);
  if (type == NODE_TEXT) {
    _bstr_t text;
    node->get_text(text.GetAddress());
    out += " [" + Narrow(text) + "]";
  }
  out += "\n";
  IXMLDOMNamedNodeMapPtr attributes;
  if (node->get_attributes(&attributes) == S_OK && attributes) {
    LONG count = 0;
    attributes->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      IXMLDOMNodePtr attribute;
      attributes->get_item(i, &attribute);
      _bstr_t attributeName, value;
      attribute->get_nodeName(attributeName.GetAddress());
      attribute->get_text(value.GetAddress());
      IXMLDOMNodeListPtr valueNodes;
      attribute->get_childNodes(&valueNodes);
      LONG valueCount = -1;
      valueNodes->get_length(&valueCount);
      out += indent + " @" + Narrow(attributeName) + "=[" + Narrow(value) + "] in " + std::to_string(valueCount) + "\n";
    }
  }
  IXMLDOMNodePtr child;
  node->get_firstChild(&child);
  while (child) {
    Describe(child, depth + 1, out);
    IXMLDOMNodePtr next;
    child->get_nextSibling(&next);
    child = next;
  }
}

std::string DescribeDocument(IXMLDOMDocument* document) {
  std::string out;
  Describe(document, 0, out);
  _bstr_t xml;
  document->get_xml(xml.GetAddress());
  return out + "xml: " + Narrow(xml);
}

// What a load of the calls' text gives: the description, or "" when the text does not load.
std::string Loaded(const std::vector<Call>& calls) {
  IXMLDOMDocumentPtr document;
  EXPECT_EQ(document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER), S_OK);
  const std::u16string text = TextOfCalls(calls);
  BSTR xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  VARIANT_BOOL parsed = VARIANT_FALSE;
  document->loadXML(xml, &parsed);
  SysFreeString(xml);
  return parsed == VARIANT_TRUE ? DescribeDocument(document) : std::string();
}

std::vector<Call> Element(std::u16string name, std::vector<Call> inside) {
  std::vector<Call> calls = {OpenCall{name}};
  calls.insert(calls.end(), inside.begin(), inside.end());
  calls.push_back(CloseCall{name});
  return calls;
}

TEST_F(BuildTest, WhatItBuildsIsTheDocumentALoadOfTheEscapedTextGives) {
  const std::vector<std::vector<Call>> cases = {
      Element(u"r", {}),
      Element(u"r", {AttributeCall{u"a", u"&<>\"'\t\n\r x"}, AttributeCall{u"b", u""}, TextCall{u"a&b<c>d\r\n\te"}}),
      // Texts side by side are one; white space alone is dropped; mixed content keeps its order.
      Element(u"r", {TextCall{u"one "}, TextCall{u"two"}, OpenCall{u"b"}, TextCall{u"  \n\t"}, CloseCall{u"b"},
                     TextCall{u" \r\n "}, OpenCall{u"c"}, CloseCall{u"c"}, TextCall{u"tail"}}),
      Element(u"Brantel5000Content",
              {AttributeCall{u"ProjectMajorVersion", u"21"}, OpenCall{u"Modules"}, OpenCall{u"Module"},
               AttributeCall{u"Name", u"Drive1"}, OpenCall{u"Connections"}, CloseCall{u"Connections"},
               OpenCall{u"public"}, OpenCall{u"Port0Type"}, TextCall{u"Drive 20"}, CloseCall{u"Port0Type"},
               CloseCall{u"public"}, CloseCall{u"Module"}, CloseCall{u"Modules"}}),
      // Letters beyond ASCII in values and texts, a pair of surrogates and one without its pair (U+FFFD either way).
      Element(u"r", {AttributeCall{u"v", u"\u00e9\u20ac\U0001F600"}, TextCall{u"\u00e9 \xD800 end"}}),
      Element(u"a.b-c_9", {OpenCall{u"_x"}, TextCall{u"]]>"}, CloseCall{u"_x"}}),
  };
  for (const std::vector<Call>& calls : cases) {
    HRESULT result = E_FAIL;
    IXMLDOMDocumentPtr document = Built(calls, &result);
    const std::u16string text = TextOfCalls(calls);
    ASSERT_EQ(result, S_OK) << kpl::Utf8FromUtf16(text);
    ASSERT_TRUE(document);
    EXPECT_EQ(DescribeDocument(document), Loaded(calls)) << kpl::Utf8FromUtf16(text);
  }
}

TEST_F(BuildTest, WhatOnlyAParseCanJudgeIsRefusedWhole) {
  std::vector<Call> crowded = {OpenCall{u"r"}};
  for (int i = 0; i <= 1024; ++i) crowded.push_back(AttributeCall{u"a" + kpl::Utf16FromUtf8(std::to_string(i)), u"1"});
  crowded.push_back(CloseCall{u"r"});
  const std::vector<std::vector<Call>> cases = {
      Element(u"p:r", {}),                                          // a prefix: namespaces are the parse's
      Element(u"r", {AttributeCall{u"xmlns", u"urn:x"}}),          // a namespace declaration
      Element(u"r", {AttributeCall{u"xml:space", u"preserve"}}),   // white space kept by an attribute
      Element(u"XMLthing", {}),                                     // a name beginning with "xml"
      Element(u"9r", {}),                                           // no name
      Element(u"r\u00e9", {}),                                      // a letter beyond ASCII (left to the parse)
      Element(u"r", {AttributeCall{u"a", u"1"}, AttributeCall{u"a", u"2"}}),
      Element(u"r", {TextCall{u"t"}, AttributeCall{u"a", u"1"}}),  // an attribute after content
      Element(u"r", {AttributeCall{u"a", u"bell \x07"}}),
      Element(u"r", {TextCall{u"\xFFFF"}}),
      crowded,
      {OpenCall{u"r"}, CloseCall{u"r"}, OpenCall{u"s"}, CloseCall{u"s"}},  // two document elements
      {OpenCall{u"r"}},                                                    // left open
      {TextCall{u"out"}, OpenCall{u"r"}, CloseCall{u"r"}},                 // text outside the document element
      {},
      {CloseCall{u"r"}},
  };
  for (const std::vector<Call>& calls : cases) {
    HRESULT result = E_FAIL;
    IXMLDOMDocumentPtr document = Built(calls, &result);
    EXPECT_EQ(result, S_FALSE) << kpl::Utf8FromUtf16(TextOfCalls(calls));
    EXPECT_FALSE(document);
  }
}

// Random writers' calls: every document built is the one a load of its text gives; calls without anything the
// builder leaves to a parse are built. KPL_XML_BUILD_CASES=N draws N cases (a few seeds otherwise).
TEST_F(BuildTest, GeneratedCallsBuildTheDocumentTheirTextLoadsOrAreLeftToTheParse) {
  const char* wanted = std::getenv("KPL_XML_BUILD_CASES");
  const int cases = wanted != nullptr ? std::atoi(wanted) : 40;
  const std::u16string names[] = {u"a", u"Module", u"_x.y-z", u"B9", u"public"};
  const std::u16string oddNames[] = {u"p:q", u"xmlns", u"1a", u"\u00e9"};
  const std::u16string pieces[] = {u"x", u" ", u"\t", u"\n", u"\r", u"&", u"<", u">", u"\"", u"'", u"]]>",
                                   u"\u00e9", u"\U0001F600", u"\xDC00", u"42"};
  const std::u16string oddPieces[] = {u"\x01", u"\xFFFE"};
  int built = 0;
  for (int seed = 1; seed <= cases; ++seed) {
    std::mt19937 draw(static_cast<unsigned>(seed));
    auto pick = [&draw](auto& from) -> const auto& {
      return from[std::uniform_int_distribution<size_t>(0, std::size(from) - 1)(draw)];
    };
    auto chance = [&draw](int percent) { return std::uniform_int_distribution<int>(1, 100)(draw) <= percent; };
    bool odd = false;
    auto name = [&] {
      if (!chance(3)) return pick(names);
      odd = true;
      return pick(oddNames);
    };
    auto value = [&] {
      std::u16string text;
      for (int n = std::uniform_int_distribution<int>(0, 6)(draw); n > 0; --n) {
        if (chance(1)) {
          odd = true;
          text += pick(oddPieces);
        } else {
          text += pick(pieces);
        }
      }
      return text;
    };
    std::vector<Call> calls;
    std::vector<std::u16string> open;
    int elements = 0;
    auto openElement = [&] {
      const std::u16string n = name();
      calls.push_back(OpenCall{n});
      open.push_back(n);
      ++elements;
      std::vector<std::u16string> given;
      for (int a = std::uniform_int_distribution<int>(0, 3)(draw); a > 0; --a) {
        // Now and then a name given twice.
        std::u16string attribute = !given.empty() && chance(5) ? given.back() : name() + std::u16string(given.size(), u'n');
        if (std::find(given.begin(), given.end(), attribute) != given.end()) odd = true;
        given.push_back(attribute);
        calls.push_back(AttributeCall{attribute, value()});
      }
    };
    openElement();
    while (!open.empty()) {
      const int step = std::uniform_int_distribution<int>(0, 9)(draw);
      if (step < 3 && elements < 30 && open.size() < 6) {
        openElement();
      } else if (step < 6) {
        // White space alone, which a load drops, as often as any other text.
        const std::u16string blanks[] = {u" ", u"\r\n", u"\t \n"};
        calls.push_back(TextCall{chance(30) ? pick(blanks) : value()});
      } else {
        calls.push_back(CloseCall{open.back()});
        open.pop_back();
      }
    }
    HRESULT result = E_FAIL;
    IXMLDOMDocumentPtr document = Built(calls, &result);
    const std::string text = kpl::Utf8FromUtf16(TextOfCalls(calls));
    if (!odd) EXPECT_EQ(result, S_OK) << "seed " << seed << ": " << text;
    if (result != S_OK) continue;
    ++built;
    EXPECT_EQ(DescribeDocument(document), Loaded(calls)) << "seed " << seed << ": " << text;
  }
  EXPECT_GT(built, cases / 2);
}

}  // namespace
}  // namespace xmltest
