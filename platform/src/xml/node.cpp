// Node objects: identity, creation by node type, and the reading members of IXMLDOMNode.
#include "xml/document.h"
#include "xml/objects.h"
#include "xml/serialize.h"

namespace kpl::xml {

NodeCore::NodeCore(xmlNodePtr node, std::shared_ptr<DocumentData> data) : m_node(node), m_data(std::move(data)) {
  if (node->type != XML_DOCUMENT_NODE) node->_private = this;
}

NodeCore::~NodeCore() {
  if (m_node->type == XML_DOCUMENT_NODE) return;
  m_node->_private = nullptr;
  m_data->CollectAround(m_node);
}

HRESULT NodeCore::QueryCore(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  void* found = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IXMLDOMNode)
    found = NodeInterface();
  else if (iid == kNodeCoreIid)
    found = this;
  else
    found = FindInterface(iid);
  *object = found;
  if (found == nullptr) return E_NOINTERFACE;
  AddRefCore();
  return S_OK;
}

NodeCore* CoreOf(IUnknown* node) {
  if (node == nullptr) return nullptr;
  void* core = nullptr;
  if (FAILED(node->QueryInterface(kNodeCoreIid, &core)) || core == nullptr) return nullptr;
  auto* found = static_cast<NodeCore*>(core);
  found->ReleaseCore();  // the caller's own reference keeps it
  return found;
}

IXMLDOMNode* Wrap(xmlNodePtr node) {
  if (node == nullptr || !IsVisible(node)) return nullptr;
  DocumentData* data = DataOf(node);
  if (node->type == XML_DOCUMENT_NODE) {
    if (node != reinterpret_cast<xmlNodePtr>(data->tree())) return nullptr;  // a replaced tree
    return WrapDocument(*data);
  }
  if (node->_private != nullptr) {
    auto* core = static_cast<NodeCore*>(node->_private);
    core->AddRefCore();
    return core->NodeInterface();
  }
  std::shared_ptr<DocumentData> shared = data->shared_from_this();
  NodeCore* made = nullptr;
  switch (node->type) {
    case XML_ELEMENT_NODE:
      made = new ElementObject(node, shared);
      break;
    case XML_ATTRIBUTE_NODE:
      made = new AttributeObject(node, shared);
      break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      made = new CharacterDataObject<IXMLDOMText>(node, shared);
      break;
    case XML_COMMENT_NODE:
      made = new CharacterDataObject<IXMLDOMCharacterData>(node, shared);
      break;
    default:
      made = new PlainNodeObject(node, shared);
      break;
  }
  return made->NodeInterface();
}

template <class I>
STDMETHODIMP CharacterDataObject<I>::get_length(LONG* length) {
  this->Enter();
  if (length == nullptr) return E_POINTER;
  *length = static_cast<LONG>(kpl::Utf16FromUtf8(NodeText(this->node())).size());
  return S_OK;
}
template class CharacterDataObject<IXMLDOMText>;
template class CharacterDataObject<IXMLDOMCharacterData>;

namespace {

bool IsElementOrAttribute(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
}

// Elements made by name with a prefix carry it in their name, without a namespace.
std::string_view LocalPart(const xmlNode* node) {
  std::string_view name = View(node->name);
  if (node->ns == nullptr) {
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) return name.substr(colon + 1);
  }
  return name;
}

std::string_view PrefixPart(const xmlNode* node) {
  if (node->ns != nullptr) return View(node->ns->prefix);
  std::string_view name = View(node->name);
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

bool HasValue(const xmlNode* node) {
  switch (node->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return true;
    default:
      return false;
  }
}

xmlNodePtr FirstVisibleChild(const xmlNode* node) {
  if (node->type == XML_ENTITY_REF_NODE) return nullptr;  // its children pointer names the entity
  return VisibleFrom(node->children, true);
}

}  // namespace

namespace node_ops {

HRESULT NodeName(const NodeCore& self, BSTR* name) {
  const xmlNode* node = self.node();
  switch (node->type) {
    case XML_TEXT_NODE:
      return ToBstr(std::u16string_view(u"#text"), name);
    case XML_CDATA_SECTION_NODE:
      return ToBstr(std::u16string_view(u"#cdata-section"), name);
    case XML_COMMENT_NODE:
      return ToBstr(std::u16string_view(u"#comment"), name);
    case XML_DOCUMENT_NODE:
      return ToBstr(std::u16string_view(u"#document"), name);
    default:
      return ToBstr(QualifiedName(node), name);
  }
}

HRESULT NodeValue(const NodeCore& self, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  VariantInit(value);
  if (!HasValue(self.node())) {
    value->vt = VT_NULL;
    return S_FALSE;
  }
  HRESULT hr = ToBstr(NodeText(self.node()), &value->bstrVal);
  if (SUCCEEDED(hr)) value->vt = VT_BSTR;
  return hr;
}

HRESULT NodeType(const NodeCore& self, DOMNodeType* type) {
  if (type == nullptr) return E_POINTER;
  switch (self.node()->type) {
    case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
    case XML_ATTRIBUTE_NODE: *type = NODE_ATTRIBUTE; break;
    case XML_TEXT_NODE: *type = NODE_TEXT; break;
    case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
    case XML_ENTITY_REF_NODE: *type = NODE_ENTITY_REFERENCE; break;
    case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
    case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
    case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
    default: *type = NODE_INVALID; break;
  }
  return S_OK;
}

HRESULT ParentNode(const NodeCore& self, IXMLDOMNode** parent) {
  const xmlNode* node = self.node();
  return HandOut(node->type == XML_ATTRIBUTE_NODE ? nullptr : node->parent, parent);
}

HRESULT ChildNodes(NodeCore& self, IXMLDOMNodeList** children) {
  if (children == nullptr) return E_POINTER;
  *children = NewChildList(self);
  return S_OK;
}

HRESULT FirstChild(const NodeCore& self, IXMLDOMNode** child) { return HandOut(FirstVisibleChild(self.node()), child); }

HRESULT LastChild(const NodeCore& self, IXMLDOMNode** child) {
  const xmlNode* node = self.node();
  return HandOut(node->type == XML_ENTITY_REF_NODE ? nullptr : VisibleFrom(node->last, false), child);
}

HRESULT PreviousSibling(const NodeCore& self, IXMLDOMNode** sibling) {
  const xmlNode* node = self.node();
  const bool hasSiblings = node->type != XML_ATTRIBUTE_NODE && node->type != XML_DOCUMENT_NODE;
  return HandOut(hasSiblings ? VisibleFrom(node->prev, false) : nullptr, sibling);
}

HRESULT NextSibling(const NodeCore& self, IXMLDOMNode** sibling) {
  const xmlNode* node = self.node();
  const bool hasSiblings = node->type != XML_ATTRIBUTE_NODE && node->type != XML_DOCUMENT_NODE;
  return HandOut(hasSiblings ? VisibleFrom(node->next, true) : nullptr, sibling);
}

HRESULT Attributes(NodeCore& self, IXMLDOMNamedNodeMap** attributes) {
  if (attributes == nullptr) return E_POINTER;
  if (self.node()->type != XML_ELEMENT_NODE) {
    *attributes = nullptr;
    return S_FALSE;
  }
  *attributes = NewAttributeMap(self);
  return S_OK;
}

HRESULT HasChildNodes(const NodeCore& self, VARIANT_BOOL* has) {
  if (has == nullptr) return E_POINTER;
  *has = FirstVisibleChild(self.node()) != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT OwnerDocument(const NodeCore& self, IXMLDOMDocument** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  if (self.node()->type == XML_DOCUMENT_NODE) return S_FALSE;
  IXMLDOMNode* object = WrapDocument(self.data());
  HRESULT hr = object->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(document));
  object->Release();
  return hr;
}

HRESULT Text(const NodeCore& self, BSTR* text) { return ToBstr(NodeText(self.node()), text); }

HRESULT Xml(const NodeCore& self, BSTR* xml) { return ToBstr(SerializeNode(self.node()), xml); }

HRESULT NamespaceUri(const NodeCore& self, BSTR* uri) {
  const xmlNode* node = self.node();
  const bool hasNamespace = IsElementOrAttribute(node) && node->ns != nullptr;
  return ToBstr(hasNamespace ? View(node->ns->href) : std::string_view(), uri);
}

HRESULT Prefix(const NodeCore& self, BSTR* prefix) {
  const xmlNode* node = self.node();
  return ToBstr(IsElementOrAttribute(node) ? PrefixPart(node) : std::string_view(), prefix);
}

HRESULT BaseName(const NodeCore& self, BSTR* name) {
  const xmlNode* node = self.node();
  if (IsElementOrAttribute(node)) return ToBstr(LocalPart(node), name);
  if (node->type == XML_PI_NODE || node->type == XML_ENTITY_REF_NODE) return ToBstr(View(node->name), name);
  return ToBstr(std::string_view(), name);
}

}  // namespace node_ops
}  // namespace kpl::xml
