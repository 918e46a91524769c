// The COM objects of the XML module: one object per wrapped node (found again through the node's
// `_private`), lists, attribute maps and parse errors. Every interface method of a node object checks the
// calling thread, then runs the shared implementation in node.cpp, edit.cpp, element.cpp or document.cpp.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "com/own_object.h"
#include "kpl/xml/dom.h"
#include "xml/tree.h"

namespace kpl::xml {

// Answers QueryInterface with the NodeCore behind a node object of this module (no other object has it).
inline constexpr IID kNodeCoreIid = kpl::com::GuidLiteral("{6B0F3C1E-2D4A-4E8B-9C77-1F0A5D3E8B21}");

class NodeCore {
 public:
  NodeCore(xmlNodePtr node, std::shared_ptr<DocumentData> data);
  virtual ~NodeCore();
  NodeCore(const NodeCore&) = delete;
  NodeCore& operator=(const NodeCore&) = delete;

  // The object's IXMLDOMNode (also its identity IUnknown).
  virtual IXMLDOMNode* NodeInterface() = 0;
  // Another interface of the object, or null (IUnknown, IDispatch, IXMLDOMNode are answered by the caller).
  virtual void* FindInterface(REFIID iid) = 0;

  xmlNodePtr node() const { return m_node; }
  DocumentData& data() const { return *m_data; }
  // The document object moves to a new tree after a load.
  void Rebind(xmlNodePtr node) { m_node = node; }
  // The node moved into another document.
  void MoveTo(std::shared_ptr<DocumentData> data) { m_data = std::move(data); }

  ULONG AddRefCore() { return ++m_references; }
  ULONG ReleaseCore() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryCore(REFIID iid, void** object);
  void Enter() const { m_data->CheckThread(); }

 private:
  xmlNodePtr m_node;
  std::shared_ptr<DocumentData> m_data;
  std::atomic<ULONG> m_references{1};
};

// A node object of this module behind an interface pointer, or null for a foreign or null pointer. The
// pointer stays valid as long as the caller's reference to `node` does.
NodeCore* CoreOf(IUnknown* node);

// The object of a node (one reference for the caller); null for hidden nodes and replaced trees.
IXMLDOMNode* Wrap(xmlNodePtr node);
// Hands a node to an [out] argument: S_OK with the node, S_FALSE with null. E_POINTER for a null `out`.
template <class I>
HRESULT HandOut(xmlNodePtr node, I** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (node == nullptr) return S_FALSE;
  IXMLDOMNode* object = Wrap(node);
  if (object == nullptr) return S_FALSE;
  HRESULT hr = object->QueryInterface(KPL_UUIDOF(I), reinterpret_cast<void**>(out));
  object->Release();
  return hr;
}
// Wraps a freshly made node that is in no tree and keeps it detached with its document.
template <class I>
HRESULT HandOutNew(xmlNodePtr fresh, I** out) {
  IXMLDOMNode* object = Wrap(fresh);
  DataOf(fresh)->AddDetached(fresh);  // after Wrap: the object keeps it
  HRESULT hr = object->QueryInterface(KPL_UUIDOF(I), reinterpret_cast<void**>(out));
  object->Release();
  return hr;
}

// The IXMLDOMNode members, shared by every node object.
namespace node_ops {
HRESULT NodeName(const NodeCore& self, BSTR* name);
HRESULT NodeValue(const NodeCore& self, VARIANT* value);
HRESULT PutNodeValue(NodeCore& self, const VARIANT& value);
HRESULT NodeType(const NodeCore& self, DOMNodeType* type);
HRESULT ParentNode(const NodeCore& self, IXMLDOMNode** parent);
HRESULT ChildNodes(NodeCore& self, IXMLDOMNodeList** children);
HRESULT FirstChild(const NodeCore& self, IXMLDOMNode** child);
HRESULT LastChild(const NodeCore& self, IXMLDOMNode** child);
HRESULT PreviousSibling(const NodeCore& self, IXMLDOMNode** sibling);
HRESULT NextSibling(const NodeCore& self, IXMLDOMNode** sibling);
HRESULT Attributes(NodeCore& self, IXMLDOMNamedNodeMap** attributes);
HRESULT InsertBefore(NodeCore& self, IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** out);
HRESULT ReplaceChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out);
HRESULT RemoveChild(NodeCore& self, IXMLDOMNode* child, IXMLDOMNode** out);
HRESULT AppendChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode** out);
HRESULT HasChildNodes(const NodeCore& self, VARIANT_BOOL* has);
HRESULT OwnerDocument(const NodeCore& self, IXMLDOMDocument** document);
HRESULT CloneNode(const NodeCore& self, VARIANT_BOOL deep, IXMLDOMNode** clone);
HRESULT Text(const NodeCore& self, BSTR* text);
HRESULT PutText(NodeCore& self, BSTR text);
HRESULT Xml(const NodeCore& self, BSTR* xml);
HRESULT SelectNodes(const NodeCore& self, BSTR xpath, IXMLDOMNodeList** nodes);
HRESULT SelectSingleNode(const NodeCore& self, BSTR xpath, IXMLDOMNode** node);
HRESULT NamespaceUri(const NodeCore& self, BSTR* uri);
HRESULT Prefix(const NodeCore& self, BSTR* prefix);
HRESULT BaseName(const NodeCore& self, BSTR* name);
// Puts `child` (any node object, of any document) under `parent` before `before` (null: last).
// `replacing` is the child that the insertion will replace (it may be the document element).
HRESULT Insert(NodeCore& parent, NodeCore& child, xmlNodePtr before, xmlNodePtr replacing);
}  // namespace node_ops

// IDispatch is declared by every interface, but nobody calls through it.
template <class I>
class DispatchStubs : public I {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

// The node object over interface I (IXMLDOMNode or one derived from it).
template <class I>
class NodeObject : public DispatchStubs<I>, public NodeCore {
 public:
  NodeObject(xmlNodePtr node, std::shared_ptr<DocumentData> data) : NodeCore(node, std::move(data)) {}

  IXMLDOMNode* NodeInterface() override { return static_cast<I*>(this); }
  void* FindInterface(REFIID) override { return nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return QueryCore(iid, object); }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefCore(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseCore(); }

  STDMETHODIMP get_nodeName(BSTR* name) override { return Enter(), node_ops::NodeName(*this, name); }
  STDMETHODIMP get_nodeValue(VARIANT* value) override { return Enter(), node_ops::NodeValue(*this, value); }
  STDMETHODIMP put_nodeValue(VARIANT value) override { return Enter(), node_ops::PutNodeValue(*this, value); }
  STDMETHODIMP get_nodeType(DOMNodeType* type) override { return Enter(), node_ops::NodeType(*this, type); }
  STDMETHODIMP get_parentNode(IXMLDOMNode** parent) override {
    return Enter(), node_ops::ParentNode(*this, parent);
  }
  STDMETHODIMP get_childNodes(IXMLDOMNodeList** children) override {
    return Enter(), node_ops::ChildNodes(*this, children);
  }
  STDMETHODIMP get_firstChild(IXMLDOMNode** child) override { return Enter(), node_ops::FirstChild(*this, child); }
  STDMETHODIMP get_lastChild(IXMLDOMNode** child) override { return Enter(), node_ops::LastChild(*this, child); }
  STDMETHODIMP get_previousSibling(IXMLDOMNode** sibling) override {
    return Enter(), node_ops::PreviousSibling(*this, sibling);
  }
  STDMETHODIMP get_nextSibling(IXMLDOMNode** sibling) override {
    return Enter(), node_ops::NextSibling(*this, sibling);
  }
  STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** attributes) override {
    return Enter(), node_ops::Attributes(*this, attributes);
  }
  STDMETHODIMP insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** out) override {
    return Enter(), node_ops::InsertBefore(*this, newChild, refChild, out);
  }
  STDMETHODIMP replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) override {
    return Enter(), node_ops::ReplaceChild(*this, newChild, oldChild, out);
  }
  STDMETHODIMP removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override {
    return Enter(), node_ops::RemoveChild(*this, child, out);
  }
  STDMETHODIMP appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) override {
    return Enter(), node_ops::AppendChild(*this, newChild, out);
  }
  STDMETHODIMP hasChildNodes(VARIANT_BOOL* has) override { return Enter(), node_ops::HasChildNodes(*this, has); }
  STDMETHODIMP get_ownerDocument(IXMLDOMDocument** document) override {
    return Enter(), node_ops::OwnerDocument(*this, document);
  }
  STDMETHODIMP cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override {
    return Enter(), node_ops::CloneNode(*this, deep, clone);
  }
  STDMETHODIMP get_text(BSTR* text) override { return Enter(), node_ops::Text(*this, text); }
  STDMETHODIMP put_text(BSTR text) override { return Enter(), node_ops::PutText(*this, text); }
  STDMETHODIMP get_xml(BSTR* xml) override { return Enter(), node_ops::Xml(*this, xml); }
  STDMETHODIMP selectNodes(BSTR xpath, IXMLDOMNodeList** nodes) override {
    return Enter(), node_ops::SelectNodes(*this, xpath, nodes);
  }
  STDMETHODIMP selectSingleNode(BSTR xpath, IXMLDOMNode** node) override {
    return Enter(), node_ops::SelectSingleNode(*this, xpath, node);
  }
  STDMETHODIMP get_namespaceURI(BSTR* uri) override { return Enter(), node_ops::NamespaceUri(*this, uri); }
  STDMETHODIMP get_prefix(BSTR* prefix) override { return Enter(), node_ops::Prefix(*this, prefix); }
  STDMETHODIMP get_baseName(BSTR* name) override { return Enter(), node_ops::BaseName(*this, name); }
};

// Processing instructions and entity references: nothing beyond IXMLDOMNode.
using PlainNodeObject = NodeObject<IXMLDOMNode>;

// Text, CDATA sections (IXMLDOMText) and comments (IXMLDOMCharacterData).
template <class I>
class CharacterDataObject : public NodeObject<I> {
 public:
  using NodeObject<I>::NodeObject;
  void* FindInterface(REFIID iid) override {
    if (iid == IID_IXMLDOMCharacterData) return static_cast<IXMLDOMCharacterData*>(this);
    if (iid == KPL_UUIDOF(I)) return static_cast<I*>(this);
    return nullptr;
  }
  STDMETHODIMP get_data(BSTR* data) override { return this->get_text(data); }
  STDMETHODIMP put_data(BSTR data) override { return this->put_text(data); }
  STDMETHODIMP get_length(LONG* length) override;
};

class ElementObject : public NodeObject<IXMLDOMElement> {
 public:
  using NodeObject::NodeObject;
  void* FindInterface(REFIID iid) override {
    return iid == IID_IXMLDOMElement ? static_cast<IXMLDOMElement*>(this) : nullptr;
  }
  STDMETHODIMP get_tagName(BSTR* name) override { return get_nodeName(name); }
  STDMETHODIMP getAttribute(BSTR name, VARIANT* value) override;
  STDMETHODIMP setAttribute(BSTR name, VARIANT value) override;
  STDMETHODIMP removeAttribute(BSTR name) override;
  STDMETHODIMP getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
  STDMETHODIMP setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override;
};

class AttributeObject : public NodeObject<IXMLDOMAttribute> {
 public:
  using NodeObject::NodeObject;
  void* FindInterface(REFIID iid) override {
    return iid == IID_IXMLDOMAttribute ? static_cast<IXMLDOMAttribute*>(this) : nullptr;
  }
  STDMETHODIMP get_name(BSTR* name) override { return get_nodeName(name); }
  STDMETHODIMP get_value(VARIANT* value) override { return get_nodeValue(value); }
  STDMETHODIMP put_value(VARIANT value) override { return put_nodeValue(value); }
};

// The attribute of `element` named `name` as written ("p:name" or "name"), or null.
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& name);
// Sets (or adds, at the end) an attribute by name; E_FAIL for a name that is not a qualified XML name.
HRESULT SetAttributeByName(xmlNodePtr element, const std::string& name, const std::string& value);
// Makes `attribute` (a node object of any document, in no element) an attribute of `element`, in the place
// of one of the same name, which is returned (or null).
HRESULT PutAttributeNode(NodeCore& element, NodeCore& attribute, IXMLDOMAttribute** replaced);
// Takes an attribute out of its element into the detached set.
void RemoveAttributeNode(xmlAttrPtr attribute);

// A simple reference-counted object answering IUnknown, IDispatch and I.
template <class I>
using SimpleObject = kpl::com::OwnObject<DispatchStubs<I>, I, IDispatch>;

// The live children of a node (`parent` keeps a reference).
IXMLDOMNodeList* NewChildList(NodeCore& parent);
// A fixed list of nodes (each kept by a reference).
IXMLDOMNodeList* NewFixedList(std::vector<xmlNodePtr> nodes, std::shared_ptr<DocumentData> data);
// The live attributes of an element.
IXMLDOMNamedNodeMap* NewAttributeMap(NodeCore& element);
// How many attribute links the maps have followed on this thread: a measure of their work for tests.
KPL_API size_t AttributeLinksWalked();

}  // namespace kpl::xml
