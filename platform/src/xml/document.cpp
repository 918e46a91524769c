// The document object: its properties, the factory methods of new nodes, and the parse error object.
#include "xml/document.h"

#include <libxml/parser.h>

#include "xml/serialize.h"

namespace kpl::xml {
namespace {

// Holds its own copy of the result, so an error object already handed out keeps its values when
// the document is loaded again.
class ParseErrorObject final : public SimpleObject<IXMLDOMParseError> {
 public:
  explicit ParseErrorObject(ParseResult result) : m_result(std::move(result)) {}

  STDMETHODIMP get_errorCode(LONG* code) override { return Copy(m_result.errorCode, code); }
  STDMETHODIMP get_url(BSTR* url) override { return ToBstr(m_result.url, url); }
  STDMETHODIMP get_reason(BSTR* reason) override { return ToBstr(m_result.reason, reason); }
  STDMETHODIMP get_srcText(BSTR* text) override { return ToBstr(m_result.sourceText, text); }
  STDMETHODIMP get_line(LONG* line) override { return Copy(m_result.line, line); }
  STDMETHODIMP get_linepos(LONG* position) override { return Copy(m_result.linePosition, position); }
  STDMETHODIMP get_filepos(LONG* position) override { return Copy(m_result.filePosition, position); }

 private:
  static HRESULT Copy(LONG value, LONG* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  ParseResult m_result;
};

// VARIANT_TRUE is -1, not 1, so a bool cannot simply be cast.
VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

HRESULT GetFlag(bool value, VARIANT_BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = AsVariantBool(value);
  return S_OK;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// libxml2 gives xmlDoc the same leading fields as xmlNode, which allows the cast. The pointer
// stored in data is not counted; the destructor clears it.
DocumentObject::DocumentObject(std::shared_ptr<DocumentData> data)
    : NodeObject(reinterpret_cast<xmlNodePtr>(data->tree()), data) {
  data->object = this;
}

// Without this WrapDocument would hand out a destroyed object if the data outlives it.
DocumentObject::~DocumentObject() { data().object = nullptr; }

void* DocumentObject::FindInterface(REFIID iid) {
  if (iid == IID_IXMLDOMDocument) return static_cast<IXMLDOMDocument*>(this);
  if (iid == IID_IXMLDOMDocument2) return static_cast<IXMLDOMDocument2*>(this);
  return nullptr;
}

// Keeps one object per document data, so the same document has the same identity for its callers.
// The caller must release the result whether it was found or new. data has to be owned by a
// shared_ptr, or shared_from_this fails.
IXMLDOMNode* WrapDocument(DocumentData& data) {
  if (data.object != nullptr) {
    data.object->AddRef();
    return data.object;
  }
  return new DocumentObject(data.shared_from_this());
}

HRESULT CreateDocument(REFIID iid, void** object) {
  auto* document = new DocumentObject(std::make_shared<DocumentData>());
  HRESULT hr = document->QueryInterface(iid, object);
  // Drops the creation reference. If QueryInterface succeeded, the caller's reference keeps the
  // object; if it failed, this destroys it.
  document->Release();
  return hr;
}

STDMETHODIMP DocumentObject::get_documentElement(IXMLDOMElement** element) {
  Enter();
  return HandOut(xmlDocGetRootElement(data().tree()), element);
}

// Replaces the document element. The new one goes in before the old one comes out, so a failed
// insertion returns without unlinking the old element.
STDMETHODIMP DocumentObject::putref_documentElement(IXMLDOMElement* element) {
  Enter();
  NodeCore* fresh = CoreOf(element);
  if (fresh == nullptr) return E_INVALIDARG;
  xmlNodePtr old = xmlDocGetRootElement(data().tree());
  // Without this test the element would be inserted next to itself and then unlinked as the old
  // one.
  if (old == fresh->node()) return S_OK;
  HRESULT hr = node_ops::Insert(*this, *fresh, old, old);
  // A document without a root element has nothing to take out, so it is done after the insertion.
  if (FAILED(hr) || old == nullptr) return hr;
  Unlink(old);
  // An unlinked node is no longer reached when the tree is freed, so the document data has to keep
  // track of it.
  data().AddDetached(old);
  return S_OK;
}

STDMETHODIMP DocumentObject::createElement(BSTR tagName, IXMLDOMElement** element) {
  Enter();
  if (element == nullptr) return E_POINTER;
  *element = nullptr;
  const std::string name = Utf8(tagName);
  // Zero means valid. "a:b" passes, while "1a", "a:b:c" and an empty name fail. The second
  // argument refuses blanks around the name.
  if (xmlValidateQName(XmlChars(name), 0) != 0) return E_FAIL;
  // The name goes in whole and no namespace is attached, so a prefix is part of the name here.
  xmlNodePtr fresh = xmlNewDocNode(data().tree(), nullptr, XmlChars(name), nullptr);
  if (fresh == nullptr) return E_OUTOFMEMORY;
  return HandOutNew(fresh, element);
}

STDMETHODIMP DocumentObject::createTextNode(BSTR text, IXMLDOMText** node) {
  Enter();
  if (node == nullptr) return E_POINTER;
  *node = nullptr;
  // The text is taken literally: "&" and "<" need no escaping, and "&amp;" stays five characters.
  xmlNodePtr fresh = xmlNewDocText(data().tree(), XmlChars(Utf8(text)));
  if (fresh == nullptr) return E_OUTOFMEMORY;
  return HandOutNew(fresh, node);
}

STDMETHODIMP DocumentObject::createAttribute(BSTR name, IXMLDOMAttribute** attribute) {
  Enter();
  if (attribute == nullptr) return E_POINTER;
  *attribute = nullptr;
  const std::string text = Utf8(name);
  if (xmlValidateQName(XmlChars(text), 0) != 0) return E_FAIL;
  // The attribute starts without a value and belongs to no element yet.
  xmlAttrPtr fresh = xmlNewDocProp(data().tree(), XmlChars(text), nullptr);
  if (fresh == nullptr) return E_OUTOFMEMORY;
  // xmlAttr shares its leading fields with xmlNode, so it can travel as a node.
  return HandOutNew(reinterpret_cast<xmlNodePtr>(fresh), attribute);
}

STDMETHODIMP DocumentObject::get_parseError(IXMLDOMParseError** error) {
  Enter();
  if (error == nullptr) return E_POINTER;
  *error = new ParseErrorObject(data().parseResult);
  return S_OK;
}

STDMETHODIMP DocumentObject::get_async(VARIANT_BOOL* async) { return Enter(), GetFlag(data().async, async); }
STDMETHODIMP DocumentObject::put_async(VARIANT_BOOL async) {
  Enter();
  // Anything but VARIANT_FALSE counts as true, so a caller's 1 is read back as VARIANT_TRUE.
  data().async = async != VARIANT_FALSE;
  return S_OK;
}

// Text that does not parse gives S_FALSE, which SUCCEEDED accepts, so callers must look at success
// or at the exact result; get_parseError has the details. success may be null, and a null xml has
// length 0.
STDMETHODIMP DocumentObject::loadXML(BSTR xml, VARIANT_BOOL* success) {
  Enter();
  // Too large before it is even converted.
  const bool parsed = TooLarge(SysStringLen(xml)) ? (FailTooLarge(data(), u""), false)
                                                  : LoadTree(data(), Utf8(xml), true, u"");
  if (success != nullptr) *success = AsVariantBool(parsed);
  return parsed ? S_OK : S_FALSE;
}

STDMETHODIMP DocumentObject::get_validateOnParse(VARIANT_BOOL* validate) {
  return Enter(), GetFlag(data().validateOnParse, validate);
}
STDMETHODIMP DocumentObject::put_validateOnParse(VARIANT_BOOL validate) {
  Enter();
  data().validateOnParse = validate != VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP DocumentObject::get_preserveWhiteSpace(VARIANT_BOOL* preserve) {
  return Enter(), GetFlag(data().preserveWhiteSpace, preserve);
}
STDMETHODIMP DocumentObject::put_preserveWhiteSpace(VARIANT_BOOL preserve) {
  Enter();
  data().preserveWhiteSpace = preserve != VARIANT_FALSE;
  return S_OK;
}

// The value is first converted to text, so other variant types work if they convert.
// SelectionLanguage accepts just "XPath" and stores nothing; other property names fail.
STDMETHODIMP DocumentObject::setProperty(BSTR name, VARIANT value) {
  Enter();
  CComVariant text;
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return E_FAIL;
  const std::u16string_view property = kpl::com::BstrView(name);
  const std::u16string_view setting = kpl::com::BstrView(text.bstrVal);
  if (property == u"SelectionLanguage") return setting == u"XPath" ? S_OK : E_FAIL;
  if (property == u"SelectionNamespaces") {
    // Parsed into a local list, so a malformed text leaves both the earlier namespaces and their
    // text in place.
    std::vector<std::pair<std::string, std::string>> namespaces;
    if (!ParseSelectionNamespaces(setting, namespaces)) return E_FAIL;
    data().selectionNamespaces = std::move(namespaces);
    // Kept as written, because getProperty returns this text and does not rebuild it from the
    // list.
    data().selectionNamespacesText = setting;
    return S_OK;
  }
  return E_FAIL;
}

STDMETHODIMP DocumentObject::getProperty(BSTR name, VARIANT* value) {
  Enter();
  if (value == nullptr) return E_POINTER;
  // Done before the name is looked at, so an unknown property leaves an empty variant.
  VariantInit(value);
  const std::u16string_view property = kpl::com::BstrView(name);
  std::u16string_view setting;
  if (property == u"SelectionLanguage")
    setting = u"XPath";
  else if (property == u"SelectionNamespaces")
    setting = data().selectionNamespacesText;
  else
    return E_FAIL;
  HRESULT hr = ToBstr(setting, &value->bstrVal);
  // The type is set after the string exists; otherwise a failed call would leave a variant
  // claiming a string it does not have.
  if (SUCCEEDED(hr)) value->vt = VT_BSTR;
  return hr;
}

// Reads declarations as they stand in a start tag. xmlns:a="u" is 11 characters: the prefix is at
// index 6, '=' at 7, the value at 9, and reading ends at 11. Empty or blank text succeeds with no
// pairs. On failure, out may already hold the pairs read before the error.
bool ParseSelectionNamespaces(std::u16string_view text, std::vector<std::pair<std::string, std::string>>& out) {
  size_t at = 0;
  auto skipBlanks = [&] {
    const size_t start = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Tells whether there were blanks, which the end of the loop uses to demand a separator
    // between declarations.
    return at > start;
  };
  skipBlanks();
  while (at < text.size()) {
    if (text.substr(at, 5) != u"xmlns") return false;
    at += 5;
    std::string prefix;
    if (at < text.size() && text[at] == u':') {
      const size_t start = ++at;
      while (at < text.size() && text[at] != u'=' && !IsBlank(text[at])) ++at;
      prefix = Utf8(text.substr(start, at - start));
      // Also refuses an empty prefix, as in xmlns:="u".
      if (xmlValidateNCName(XmlChars(prefix), 0) != 0) return false;
    }
    skipBlanks();
    // Catches names that merely begin with xmlns, such as xmlnsfoo, since no '=' follows.
    if (at >= text.size() || text[at] != u'=') return false;
    ++at;
    skipBlanks();
    if (at >= text.size() || (text[at] != u'\'' && text[at] != u'"')) return false;
    const char16_t quote = text[at++];
    // The closing quote must be the same character as the opening one, so the other kind may occur
    // in the value.
    const size_t end = text.find(quote, at);
    if (end == std::u16string_view::npos) return false;
    const std::string uri = Utf8(text.substr(at, end - at));
    at = end + 1;
    if (!prefix.empty()) {
      if (uri.empty()) return false;  // a prefix cannot be bound to no namespace
      out.emplace_back(prefix, uri);
    }
    // XPath 1.0 has no default namespace: a declaration without prefix binds nothing.
    if (!skipBlanks() && at < text.size()) return false;
  }
  return true;
}

}  // namespace kpl::xml
