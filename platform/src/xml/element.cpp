// Attributes of elements: reading, setting, removing, and attribute nodes.
#include "xml/objects.h"

namespace kpl::xml {
namespace {

// "xmlns" and "xmlns:p" are declarations; "xmlnsp" is an ordinary attribute name.
bool IsNamespaceDeclarationName(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// The element's own declaration of the prefix in "xmlns" / "xmlns:p", or null.
xmlNsPtr FindDeclaration(xmlNodePtr element, std::string_view name) {
  // Six characters are "xmlns:", so "xmlns:p" gives "p"; the empty prefix stands for the default
  // namespace.
  std::string_view prefix = name == "xmlns" ? std::string_view() : name.substr(6);
  for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next)
    if (View(ns->prefix) == prefix && (ns->prefix != nullptr) == !prefix.empty()) return ns;
  return nullptr;
}

// Declarations are set through their attribute names too; a declaration already made cannot change, as
// nodes may be bound to it.
HRESULT SetDeclaration(xmlNodePtr element, const std::string& name, const std::string& value) {
  // Setting the value it already has is a harmless repeat and succeeds; any other value is
  // refused.
  if (xmlNsPtr existing = FindDeclaration(element, name)) return View(existing->href) == value ? S_OK : E_FAIL;
  const bool prefixed = name != "xmlns";
  // Namespaces in XML 1.0 lets only the default namespace be undeclared: xmlns="" passes,
  // xmlns:p="" fails.
  if (prefixed && (value.empty() || xmlValidateNCName(XmlChars(name.substr(6)), 0) != 0)) return E_FAIL;
  const std::string prefix = prefixed ? name.substr(6) : std::string();
  return xmlNewNs(element, XmlChars(value), prefixed ? XmlChars(prefix) : nullptr) != nullptr ? S_OK : E_FAIL;
}

// Null when the element has no attributes.
xmlAttrPtr LastAttribute(xmlNodePtr element) {
  xmlAttrPtr last = element->properties;
  while (last != nullptr && last->next != nullptr) last = last->next;
  return last;
}

}  // namespace

// Compares the whole name with its prefix, such as "p:a", not the namespace behind it. Namespace
// declarations are not found here, since libxml2 keeps them in `nsDef` and not in `properties`.
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& name) {
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next)
    if (QualifiedName(reinterpret_cast<xmlNodePtr>(attribute)) == name) return attribute;
  return nullptr;
}

HRESULT SetAttributeByName(xmlNodePtr element, const std::string& name, const std::string& value) {
  if (xmlValidateQName(XmlChars(name), 0) != 0) return E_FAIL;
  if (IsNamespaceDeclarationName(name)) return SetDeclaration(element, name, value);
  xmlAttrPtr attribute = FindAttribute(element, name);
  if (attribute == nullptr) {
    attribute = xmlNewDocProp(element->doc, XmlChars(name), nullptr);
    if (attribute == nullptr) return E_OUTOFMEMORY;
    // Linked behind the last attribute, so attributes keep the order in which they were first set;
    // setting an existing one again does not move it.
    LinkAttribute(element, attribute, LastAttribute(element));
  }
  SetAttributeValue(attribute, value);
  return S_OK;
}

// The attribute is not freed, as a node object may still point to it; it joins the detached nodes
// of its document.
void RemoveAttributeNode(xmlAttrPtr attribute) {
  xmlNodePtr node = reinterpret_cast<xmlNodePtr>(attribute);
  Unlink(node);
  DataOf(node)->AddDetached(node);
}

// Only an attribute without a parent can be put in; one already on this element succeeds with no
// change. `replaced` may be null and stays null unless an attribute of the same name had to give
// way.
HRESULT PutAttributeNode(NodeCore& elementCore, NodeCore& attributeCore, IXMLDOMAttribute** replaced) {
  if (replaced != nullptr) *replaced = nullptr;
  xmlNodePtr element = elementCore.node();
  xmlNodePtr node = attributeCore.node();
  if (node->type != XML_ATTRIBUTE_NODE) return E_INVALIDARG;
  if (node->parent != nullptr) return node->parent == element ? S_OK : E_FAIL;  // in use elsewhere
  auto attribute = reinterpret_cast<xmlAttrPtr>(node);
  std::shared_ptr<DocumentData> source = attributeCore.data().shared_from_this();
  // A detached attribute leaves its document's detached nodes before it gets an element; if the
  // adoption below fails, it goes back there.
  source->ForgetDetached(node);
  if (node->doc != element->doc) {
    if (xmlDOMWrapAdoptNode(nullptr, node->doc, node, element->doc, nullptr, 0) != 0) {
      source->AddDetached(node);
      return E_FAIL;
    }
    ForgetIds(element->doc);
    attributeCore.MoveTo(DataOf(element)->shared_from_this());
  }
  // Looked up after the adoption and before the link, so the search cannot find the new attribute
  // itself.
  xmlAttrPtr existing = FindAttribute(element, QualifiedName(node));
  if (existing == nullptr) {
    LinkAttribute(element, attribute, LastAttribute(element));
    return S_OK;
  }
  // The new attribute takes the place of the old one, which goes to the caller.
  LinkAttribute(element, attribute, existing);
  if (replaced != nullptr) HandOut(reinterpret_cast<xmlNodePtr>(existing), replaced);
  // Until here both attributes of that name are linked: with b replaced in a, b, c the list is a,
  // b, new b, c for a moment, then a, new b, c.
  RemoveAttributeNode(existing);
  return S_OK;
}

// A missing attribute gives VT_NULL and S_FALSE, which tells it apart from an empty one, a VT_BSTR
// of length zero.
STDMETHODIMP ElementObject::getAttribute(BSTR name, VARIANT* value) {
  Enter();
  if (value == nullptr) return E_POINTER;
  VariantInit(value);
  value->vt = VT_NULL;
  const std::string wanted = Utf8(name);
  std::string text;
  if (IsNamespaceDeclarationName(wanted)) {
    xmlNsPtr ns = FindDeclaration(node(), wanted);
    if (ns == nullptr) return S_FALSE;
    text = View(ns->href);
  } else {
    xmlAttrPtr attribute = FindAttribute(node(), wanted);
    if (attribute == nullptr) return S_FALSE;
    text = NodeText(reinterpret_cast<xmlNodePtr>(attribute));
  }
  HRESULT hr = ToBstr(text, &value->bstrVal);
  // The type changes only once the string exists, so a failed allocation leaves a valid VT_NULL
  // for the caller to clear.
  if (SUCCEEDED(hr)) value->vt = VT_BSTR;
  return hr;
}

STDMETHODIMP ElementObject::setAttribute(BSTR name, VARIANT value) {
  Enter();
  CComVariant text;
  // Values of other types are turned into text first, so the number 5 is stored as "5"; what
  // cannot be converted fails before the element is touched.
  HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  return SetAttributeByName(node(), Utf8(name), Utf8(text.bstrVal));
}

STDMETHODIMP ElementObject::removeAttribute(BSTR name) {
  Enter();
  const std::string wanted = Utf8(name);
  if (IsNamespaceDeclarationName(wanted)) return E_FAIL;  // nodes may be bound to it
  xmlAttrPtr attribute = FindAttribute(node(), wanted);
  if (attribute == nullptr) return S_FALSE;
  RemoveAttributeNode(attribute);
  return S_OK;
}

STDMETHODIMP ElementObject::getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) {
  Enter();
  return HandOut(reinterpret_cast<xmlNodePtr>(FindAttribute(node(), Utf8(name))), attribute);
}

STDMETHODIMP ElementObject::setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) {
  Enter();
  NodeCore* core = CoreOf(attribute);
  if (core == nullptr) return E_INVALIDARG;
  return PutAttributeNode(*this, *core, replaced);
}

}  // namespace kpl::xml
