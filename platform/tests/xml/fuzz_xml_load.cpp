// Arbitrary bytes loaded as a document text (as port validation answers, data types and panel information
// arrive) and then used the way callers use documents. Loading must fail cleanly or give a tree that
// selections, edits and the serialisation handle; a serialisation of a document without a document type
// declaration must load again and serialise to the same text after one round (attribute blanks settle).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kpl/msxml.h"
#include "kpl/test/registry.h"

namespace {

IXMLDOMDocument2Ptr NewDocument() {
  IXMLDOMDocument2Ptr document;
  if (document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER) != S_OK) std::abort();
  document->setProperty(_bstr_t("SelectionNamespaces"), _variant_t("xmlns:pv='xsdPV'"));
  return document;
}

std::u16string XmlOf(IXMLDOMNode* node) {
  _bstr_t xml;
  if (node->get_xml(xml.GetAddress()) != S_OK) std::abort();
  return std::u16string(kpl::com::BstrView(xml));
}

bool Loads(IXMLDOMDocument2Ptr& document, const std::u16string& text) {
  BSTR bstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  VARIANT_BOOL parsed = VARIANT_FALSE;
  const HRESULT hr = document->loadXML(bstr, &parsed);
  SysFreeString(bstr);
  if ((hr == S_OK) != (parsed == VARIANT_TRUE)) std::abort();
  return parsed == VARIANT_TRUE;
}

void Exercise(IXMLDOMDocument2Ptr& document) {
  IXMLDOMNodeListPtr nodes;
  if (document->selectNodes(_bstr_t("//* | //@* | //text() | //pv:*[@Name='x']"), &nodes) != S_OK) std::abort();
  IXMLDOMNodePtr node;
  while (nodes->nextNode(&node) == S_OK) {
    _bstr_t text;
    node->get_text(text.GetAddress());
    XmlOf(node);
    IXMLDOMNodePtr clone;
    node->cloneNode(VARIANT_TRUE, &clone);
    IXMLDOMElementPtr element = node;
    if (element) {
      _variant_t value;
      element->getAttribute(_bstr_t("Name"), &value);
      element->setAttribute(_bstr_t("Fuzz"), _variant_t("<&\">"));
    }
  }
  IXMLDOMElementPtr root;
  document->get_documentElement(&root);
  if (!root) std::abort();
  IXMLDOMNodePtr first;
  if (root->get_firstChild(&first) == S_OK) root->removeChild(first, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kpl::test::useInMemoryRegistry();
    return CoInitialize(nullptr) == S_OK;
  }();
  if (!ready || size > 65536) return 0;
  const std::u16string text = kpl::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  IXMLDOMDocument2Ptr document = NewDocument();
  if (!Loads(document, text)) {
    if (!XmlOf(document).empty()) std::abort();  // a failed load leaves an empty document
    return 0;
  }
  const std::u16string first = XmlOf(document);
  const bool hasDocumentType = text.find(u"<!DOCTYPE") != std::u16string::npos;
  if (!hasDocumentType) {
    IXMLDOMDocument2Ptr again = NewDocument();
    if (!Loads(again, first)) std::abort();
    const std::u16string second = XmlOf(again);
    IXMLDOMDocument2Ptr third = NewDocument();
    if (!Loads(third, second) || XmlOf(third) != second) std::abort();
  }
  Exercise(document);
  XmlOf(document);
  return 0;
}
