#include "XmlTree.h"

#include <functional>

#include "kpl/base/utf.h"
#include "kpl/msxml.h"
#include "kpl/xml/plain.h"

namespace devicesim {
namespace {

// The calling thread in an apartment for the duration of a read (the document class needs one); a thread
// already inside one keeps it.
class ApartmentScope {
 public:
  ApartmentScope() : entered_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ApartmentScope() {
    if (entered_) CoUninitialize();
  }
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;

 private:
  bool entered_;
};

std::string Utf8(BSTR text) { return kpl::Utf8FromUtf16(kpl::com::BstrView(text)); }

std::string ParseErrorText(const std::string& reason, LONG line, LONG column) {
  std::string text = "the data is not well-formed XML";
  if (line > 0) text += " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
  if (!reason.empty()) text += ": " + reason;
  return text;
}

std::string ParseErrorText(IXMLDOMDocument* document) {
  IXMLDOMParseErrorPtr parseError;
  if (document->get_parseError(&parseError) != S_OK || !parseError) return ParseErrorText("", 0, 0);
  _bstr_t reason;
  LONG line = 0;
  LONG column = 0;
  parseError->get_reason(reason.GetAddress());
  parseError->get_line(&line);
  parseError->get_linepos(&column);
  return ParseErrorText(Utf8(reason), line, column);
}

constexpr const char* kHoldsText = " holds text or an entity reference; data belongs in attributes";

// Moves a plain reading's element into `element`, stopping at the first element that holds anything but elements.
bool Convert(kpl::xml::PlainNode& node, XmlElement& element, std::string& error) {
  element.name = std::move(node.name);
  element.attributes = std::move(node.attributes);
  for (kpl::xml::PlainNode& child : node.children) {
    if (child.kind != kpl::xml::PlainNode::Kind::kElement) {
      error = "<" + element.name + ">" + kHoldsText;
      return false;
    }
    if (!Convert(child, element.children.emplace_back(), error)) return false;
  }
  return true;
}

bool Convert(IXMLDOMNode* node, XmlElement& element, std::string& error) {
  _bstr_t name;
  node->get_nodeName(name.GetAddress());
  element.name = Utf8(name);
  IXMLDOMNamedNodeMapPtr attributes;
  if (node->get_attributes(&attributes) == S_OK && attributes) {
    LONG count = 0;
    attributes->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      IXMLDOMNodePtr attribute;
      if (attributes->get_item(i, &attribute) != S_OK || !attribute) continue;
      _bstr_t attributeName;
      _bstr_t value;
      attribute->get_nodeName(attributeName.GetAddress());
      attribute->get_text(value.GetAddress());
      element.attributes.emplace_back(Utf8(attributeName), Utf8(value));
    }
  }
  IXMLDOMNodePtr child;
  node->get_firstChild(&child);
  while (child) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    if (type == NODE_ELEMENT) {
      element.children.emplace_back();
      if (!Convert(child, element.children.back(), error)) return false;
    } else if (type != NODE_COMMENT && type != NODE_PROCESSING_INSTRUCTION) {
      error = "<" + element.name + ">" + kHoldsText;
      return false;
    }
    IXMLDOMNodePtr next;
    child->get_nextSibling(&next);
    child = next;
  }
  return true;
}

bool Read(const std::function<HRESULT(IXMLDOMDocument*, VARIANT_BOOL*)>& load, XmlElement& root, std::string& error) {
  ApartmentScope apartment;
  IXMLDOMDocumentPtr document;
  if (FAILED(document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER)) || !document) {
    error = "no XML document could be created";
    return false;
  }
  VARIANT_BOOL parsed = VARIANT_FALSE;
  if (load(document, &parsed) != S_OK || parsed != VARIANT_TRUE) {
    error = ParseErrorText(document);
    return false;
  }
  IXMLDOMElementPtr element;
  if (document->get_documentElement(&element) != S_OK || !element) {
    error = "the data has no document element";
    return false;
  }
  root = XmlElement();
  return Convert(element, root, error);
}

}  // namespace

bool ReadXmlText(std::u16string_view xml, XmlElement& root, std::string& error) {
  // Read once into plain values: the document object's parse without a node object per element and attribute.
  kpl::xml::PlainNode plain;
  kpl::xml::PlainParseFailure failure;
  if (!kpl::xml::ReadPlainDocument(xml, plain, failure)) {
    error = ParseErrorText(failure.reason, failure.line, failure.column);
    return false;
  }
  root = XmlElement();
  return Convert(plain, root, error);
}

bool ReadXmlFile(std::u16string_view path, size_t maxSize, XmlElement& root, std::string& error) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  const std::u16string file(path);
  if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes) &&
      ((uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow) > maxSize) {
    error = kpl::Utf8FromUtf16(path) + ": larger than " + std::to_string(maxSize) + " bytes";
    return false;
  }
  const bool read = Read(
      [path](IXMLDOMDocument* document, VARIANT_BOOL* parsed) {
        _variant_t source(_bstr_t(std::u16string(path).c_str()));
        return document->load(source, parsed);
      },
      root, error);
  if (!read) error = kpl::Utf8FromUtf16(path) + ": " + error;
  return read;
}

}  // namespace devicesim
