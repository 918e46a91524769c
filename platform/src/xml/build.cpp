// Building a document from a writer's calls: libxml2 nodes made directly, with the checks that keep the result
// the tree a parse of the same text makes, and everything else left to that parse.
#include "kpl/xml/build.h"

#include <string>

#include "kpl/base/utf.h"
#include "xml/attribute_count.h"
#include "xml/document.h"

namespace kpl::xml {
namespace {

// Well inside what libxml2 parses without its large-input option (a name of 50,000 bytes, a text or attribute
// value of 10,000,000, a depth of 256); larger ones are left to the parse, which judges them.
constexpr size_t kLongestName = 1000;
constexpr size_t kLongestText = 1000000;
constexpr size_t kDeepest = 100;
// The most characters one character of a value or text takes escaped ("&quot;"); the text a load would be given
// is at most this many times what was handed over, plus the markup.
constexpr size_t kEscapedWidth = 6;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsPlainName(std::u16string_view name) {
  if (name.empty() || name.size() > kLongestName || !(IsAsciiLetter(name[0]) || name[0] == u'_')) return false;
  if (name.size() >= 3 && (name[0] | 0x20) == u'x' && (name[1] | 0x20) == u'm' && (name[2] | 0x20) == u'l')
    return false;
  for (char16_t c : name)
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'-' && c != u'.') return false;
  return true;
}

// Whether every character is one XML carries, read as a load reads the caller's text: a surrogate without its
// pair becomes U+FFFD on the way to UTF-8, which XML carries.
bool IsCarriable(std::u16string_view text) {
  for (char16_t c : text) {
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

bool IsBlank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace

struct DocumentBuilder::State {
  xmlDocPtr doc = nullptr;
  xmlNodePtr open = nullptr;     // the element open, null before the document element and after it
  bool rootClosed = false;
  bool takesAttributes = false;  // the element open has no content yet
  size_t attributes = 0;         // of the element open
  size_t depth = 0;
  size_t textBound = 0;          // the most characters the text of all calls so far would take
  std::string text;              // text handed over and not yet put in the tree (consecutive texts are one)
  bool refused = false;

  bool Refuse() {
    refused = true;
    return false;
  }
  // The text gathered becomes a node of the element open, unless it is white space only.
  bool FlushText() {
    if (text.empty()) return true;
    if (text.size() > kLongestText) return Refuse();
    if (!IsBlank(text)) {
      if (open == nullptr) return Refuse();
      xmlNodePtr node = xmlNewDocText(doc, XmlChars(text));
      if (node == nullptr) return Refuse();
      xmlAddChild(open, node);
    }
    text.clear();
    return true;
  }
};

DocumentBuilder::DocumentBuilder() : m_state(std::make_unique<State>()) {
  EnsureLibxml();
  m_state->doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (m_state->doc == nullptr) m_state->refused = true;
}

DocumentBuilder::~DocumentBuilder() {
  if (m_state->doc != nullptr) xmlFreeDoc(m_state->doc);
}

void DocumentBuilder::Open(std::u16string_view name) {
  State& s = *m_state;
  if (s.refused || !s.FlushText()) return;
  if (!IsPlainName(name) || (s.open == nullptr && s.rootClosed) || ++s.depth > kDeepest) return void(s.Refuse());
  xmlNodePtr node = xmlNewDocNode(s.doc, nullptr, XmlChars(kpl::Utf8FromUtf16(name)), nullptr);
  if (node == nullptr) return void(s.Refuse());
  if (s.open == nullptr) xmlDocSetRootElement(s.doc, node);
  else xmlAddChild(s.open, node);
  s.open = node;
  s.takesAttributes = true;
  s.attributes = 0;
  s.textBound += 2 * name.size() + 5;  // "<name>" and "</name>"
}

void DocumentBuilder::Attribute(std::u16string_view name, std::u16string_view value) {
  State& s = *m_state;
  if (s.refused) return;
  if (s.open == nullptr || !s.takesAttributes || !IsPlainName(name) || !IsCarriable(value) ||
      ++s.attributes > kMaxAttributesPerElement)
    return void(s.Refuse());
  const std::string name8 = kpl::Utf8FromUtf16(name);
  const std::string value8 = kpl::Utf8FromUtf16(value);
  if (value8.size() > kLongestText || xmlHasProp(s.open, XmlChars(name8)) != nullptr) return void(s.Refuse());
  // xmlNewProp takes the value as it is, one text node, as a parse leaves an attribute's value.
  if (xmlNewProp(s.open, XmlChars(name8), XmlChars(value8)) == nullptr) return void(s.Refuse());
  s.textBound += name.size() + 4 + kEscapedWidth * value.size();
}

void DocumentBuilder::Text(std::u16string_view text) {
  State& s = *m_state;
  if (s.refused || text.empty()) return;
  if (!IsCarriable(text)) return void(s.Refuse());
  s.takesAttributes = false;
  s.text += kpl::Utf8FromUtf16(text);
  s.textBound += kEscapedWidth * text.size();
}

void DocumentBuilder::Close() {
  State& s = *m_state;
  if (s.refused || !s.FlushText()) return;
  if (s.open == nullptr) return void(s.Refuse());
  --s.depth;
  xmlNodePtr parent = s.open->parent;
  s.open = parent != nullptr && parent->type == XML_ELEMENT_NODE ? parent : nullptr;
  if (s.open == nullptr) s.rootClosed = true;
  s.takesAttributes = false;  // the parent has content now
}

HRESULT DocumentBuilder::Finish(IXMLDOMDocument** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  State& s = *m_state;
  if (!s.refused) s.FlushText();
  if (s.refused || s.open != nullptr || !s.rootClosed || TooLarge(s.textBound)) {
    s.refused = true;
    return S_FALSE;
  }
  s.refused = true;  // spent
  const auto data = std::make_shared<DocumentData>();
  data->ReplaceTree(s.doc);
  s.doc = nullptr;
  IXMLDOMNode* node = WrapDocument(*data);
  const HRESULT hr = node->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(document));
  node->Release();
  return hr;
}

}  // namespace kpl::xml
