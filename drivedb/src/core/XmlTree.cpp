#include "core/XmlTree.h"

#include "kpl/com.h"
#include "kpl/msxml.h"

namespace drivedb {
namespace {

constexpr int kMaxDepth = 16;

std::string Utf8(BSTR text) {
  std::string result = kpl::Utf8FromUtf16(kpl::com::BstrView(text));
  SysFreeString(text);
  return result;
}

bool CopyElement(IXMLDOMNode* node, XmlElement& element, int depth, bool keepText, std::string& error) {
  if (depth > kMaxDepth) {
    error = "elements nest deeper than " + std::to_string(kMaxDepth);
    return false;
  }
  BSTR name = nullptr;
  if (FAILED(node->get_nodeName(&name))) return false;
  element.name = Utf8(name);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (SUCCEEDED(node->get_attributes(&attributes)) && attributes != nullptr) {
    LONG count = 0;
    attributes->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      IXMLDOMNode* attribute = nullptr;
      if (FAILED(attributes->get_item(i, &attribute)) || attribute == nullptr) continue;
      BSTR attributeName = nullptr, value = nullptr;
      attribute->get_nodeName(&attributeName);
      attribute->get_text(&value);
      element.attributes.emplace_back(Utf8(attributeName), Utf8(value));
      attribute->Release();
    }
    attributes->Release();
  }
  IXMLDOMNodeList* children = nullptr;
  if (FAILED(node->get_childNodes(&children)) || children == nullptr) return true;
  bool ok = true;
  // One child after the other: a child found by its index is counted out from the first child each time.
  IXMLDOMNode* child = nullptr;
  while (ok && children->nextNode(&child) == S_OK && child != nullptr) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    if (type == NODE_ELEMENT) {
      element.children.emplace_back();
      ok = CopyElement(child, element.children.back(), depth + 1, keepText, error);
    } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
      BSTR text = nullptr;
      child->get_text(&text);
      const std::u16string_view content = kpl::com::BstrView(text);
      if (keepText) {
        element.text += kpl::Utf8FromUtf16(content);
      } else if (content.find_first_not_of(u" \t\r\n") != std::u16string_view::npos) {
        error = "element <" + element.name + "> holds text; the data is carried in attributes";
        ok = false;
      }
      SysFreeString(text);
    }
    child->Release();
    child = nullptr;
  }
  if (child != nullptr) child->Release();
  children->Release();
  return ok;
}

}  // namespace

bool ParseXmlTree(std::string_view text, XmlElement& root, std::string& error, bool keepText) {
  root = XmlElement{};
  error.clear();
  IXMLDOMDocument2* document = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2,
                                reinterpret_cast<void**>(&document));
  if (FAILED(hr) || document == nullptr) {
    error = "no XML document object";
    return false;
  }
  document->put_async(VARIANT_FALSE);
  document->put_validateOnParse(VARIANT_FALSE);
  const std::u16string wide = kpl::Utf16FromUtf8(text);
  BSTR xml = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  hr = document->loadXML(xml, &loaded);
  SysFreeString(xml);
  bool ok = false;
  if (FAILED(hr) || loaded != VARIANT_TRUE) {
    IXMLDOMParseError* parseError = nullptr;
    LONG line = 0;
    std::string reason = "not well-formed XML";
    if (SUCCEEDED(document->get_parseError(&parseError)) && parseError != nullptr) {
      BSTR text16 = nullptr;
      parseError->get_line(&line);
      if (SUCCEEDED(parseError->get_reason(&text16)) && text16 != nullptr) reason = Utf8(text16);
      parseError->Release();
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    error = "line " + std::to_string(line) + ": " + reason;
  } else {
    IXMLDOMElement* element = nullptr;
    if (SUCCEEDED(document->get_documentElement(&element)) && element != nullptr) {
      ok = CopyElement(element, root, 0, keepText, error);
      element->Release();
    } else {
      error = "no document element";
    }
  }
  document->Release();
  return ok;
}

}  // namespace drivedb
