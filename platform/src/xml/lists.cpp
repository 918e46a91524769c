// Node lists (the live children of a node, fixed selections) and the live attribute map of an element.
#include <vector>

#include "xml/objects.h"

namespace kpl::xml {
namespace {

// Holds one reference to a node object.
class NodeRef {
 public:
  NodeRef() = default;
  explicit NodeRef(xmlNodePtr node) : m_object(Wrap(node)) {}
  NodeRef(const NodeRef&) = delete;
  // Swaps, so the reference held before is released when the temporary on the right is destroyed.
  NodeRef& operator=(NodeRef&& other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~NodeRef() {
    if (m_object != nullptr) m_object->Release();
  }
  xmlNodePtr node() const { return m_object == nullptr ? nullptr : CoreOf(m_object)->node(); }

 private:
  IXMLDOMNode* m_object = nullptr;
};

// The children shown for a node (an entity reference's children pointer names its declaration).
xmlNodePtr FirstChildOf(const xmlNode* node) {
  return node->type == XML_ENTITY_REF_NODE ? nullptr : VisibleFrom(node->children, true);
}

// Counts from 0 at the first child: with children a, b, c, index 2 takes two steps to c, and index
// 3 runs off the end to null.
xmlNodePtr ChildAt(const xmlNode* parent, LONG index) {
  if (index < 0) return nullptr;
  xmlNodePtr child = FirstChildOf(parent);
  for (; child != nullptr && index > 0; --index) child = VisibleFrom(child->next, true);
  return child;
}

LONG CountChildren(const xmlNode* parent) {
  LONG count = 0;
  for (xmlNodePtr child = FirstChildOf(parent); child != nullptr; child = VisibleFrom(child->next, true)) ++count;
  return count;
}

// Keeps no copy of the children: each call reads them from the parent, so edits show at once. The
// list holds a reference on the parent's core for as long as it lives.
class ChildList final : public SimpleObject<IXMLDOMNodeList> {
 public:
  explicit ChildList(NodeCore& parent) : m_parent(parent) { m_parent.AddRefCore(); }
  ~ChildList() override { m_parent.ReleaseCore(); }

  // Each call walks from the first child, so going through many children is cheaper with nextNode.
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    m_parent.Enter();
    return HandOut(ChildAt(m_parent.node(), index), item);
  }
  STDMETHODIMP get_length(LONG* length) override {
    m_parent.Enter();
    if (length == nullptr) return E_POINTER;
    *length = CountChildren(m_parent.node());
    return S_OK;
  }
  // The node after the one handed out is held already, so the caller may move what it was given.
  STDMETHODIMP nextNode(IXMLDOMNode** next) override {
    m_parent.Enter();
    xmlNodePtr current = nullptr;
    if (!m_started) {
      m_started = true;
      current = FirstChildOf(m_parent.node());
    } else {
      current = m_next.node();
      // A held node that now has another parent, or none, ends the iteration; later calls find
      // nothing either until reset.
      if (current != nullptr && current->parent != m_parent.node()) current = nullptr;  // moved away meanwhile
    }
    m_next = NodeRef(current == nullptr ? nullptr : VisibleFrom(current->next, true));
    return HandOut(current, next);
  }
  STDMETHODIMP reset() override {
    m_started = false;
    m_next = NodeRef();
    return S_OK;
  }

 private:
  NodeCore& m_parent;
  bool m_started = false;
  NodeRef m_next;
};

// A snapshot: the objects of the nodes are made and referenced at construction, so later edits of
// the tree neither add nor remove entries.
class FixedList final : public SimpleObject<IXMLDOMNodeList> {
 public:
  FixedList(std::vector<xmlNodePtr> nodes, std::shared_ptr<DocumentData> data) : m_data(std::move(data)) {
    m_nodes.reserve(nodes.size());
    for (xmlNodePtr node : nodes)
      if (IXMLDOMNode* object = Wrap(node)) m_nodes.push_back(object);
  }
  ~FixedList() override {
    // Runs before the members are destroyed, so `m_data` still holds the document while the node
    // objects are released.
    for (IXMLDOMNode* node : m_nodes) node->Release();
  }

  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    m_data->CheckThread();
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    // The negative test comes first, as the cast would turn -1 into a huge index. An index out of
    // range is S_FALSE with a null item, not an error.
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return S_FALSE;
    *item = m_nodes[index];
    (*item)->AddRef();
    return S_OK;
  }
  STDMETHODIMP get_length(LONG* length) override {
    m_data->CheckThread();
    if (length == nullptr) return E_POINTER;
    *length = static_cast<LONG>(m_nodes.size());
    return S_OK;
  }
  STDMETHODIMP nextNode(IXMLDOMNode** next) override {
    HRESULT hr = get_item(m_position, next);
    // The position stays put at the end, so further calls keep returning S_FALSE.
    if (hr == S_OK) ++m_position;
    return hr;
  }
  STDMETHODIMP reset() override {
    m_position = 0;
    return S_OK;
  }

 private:
  std::shared_ptr<DocumentData> m_data;
  std::vector<IXMLDOMNode*> m_nodes;
  LONG m_position = 0;
};

// Counts the links followed by the attribute maps of this thread; AttributeLinksWalked reports it.
thread_local size_t t_attributeLinksWalked = 0;

// Steps `steps` attributes on from `from`.
xmlAttrPtr WalkAttributes(xmlAttrPtr from, LONG steps) {
  for (; from != nullptr && steps > 0; --steps) {
    from = from->next;
    ++t_attributeLinksWalked;
  }
  return from;
}

// A live view of the element's attributes. To spare walking the linked list from its start, it
// remembers the last attribute found, its index and the count, and trusts them only while
// PositionHolds; after an edit the remembered pointer may name an attribute that has left the
// element.
class AttributeMap final : public SimpleObject<IXMLDOMNamedNodeMap> {
 public:
  explicit AttributeMap(NodeCore& element) : m_element(element) { m_element.AddRefCore(); }
  ~AttributeMap() override { m_element.ReleaseCore(); }

  STDMETHODIMP getNamedItem(BSTR name, IXMLDOMNode** item) override {
    m_element.Enter();
    return HandOut(reinterpret_cast<xmlNodePtr>(FindAttribute(m_element.node(), Utf8(name))), item);
  }
  STDMETHODIMP setNamedItem(IXMLDOMNode* item, IXMLDOMNode** replaced) override {
    m_element.Enter();
    if (replaced != nullptr) *replaced = nullptr;
    NodeCore* core = CoreOf(item);
    if (core == nullptr) return E_INVALIDARG;
    IXMLDOMAttribute* old = nullptr;
    // The old attribute is asked for only when the caller wants it, so no reference is left over
    // to release.
    HRESULT hr = PutAttributeNode(m_element, *core, replaced != nullptr ? &old : nullptr);
    if (old != nullptr) *replaced = old;  // IXMLDOMAttribute is an IXMLDOMNode
    return hr;
  }
  STDMETHODIMP removeNamedItem(BSTR name, IXMLDOMNode** removed) override {
    m_element.Enter();
    if (removed != nullptr) *removed = nullptr;
    xmlAttrPtr attribute = FindAttribute(m_element.node(), Utf8(name));
    if (attribute == nullptr) return S_FALSE;
    // The caller's reference is taken while the attribute is still linked; the removal below does
    // not free it.
    if (removed != nullptr) HandOut(reinterpret_cast<xmlNodePtr>(attribute), removed);
    RemoveAttributeNode(attribute);
    return S_OK;
  }
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
    m_element.Enter();
    return HandOut(reinterpret_cast<xmlNodePtr>(AttributeAt(index)), item);
  }
  STDMETHODIMP get_length(LONG* length) override {
    m_element.Enter();
    if (length == nullptr) return E_POINTER;
    if (!PositionHolds() || m_count < 0) {
      LONG count = 0;
      for (xmlAttrPtr a = m_element.node()->properties; a != nullptr; a = a->next) ++count;
      t_attributeLinksWalked += static_cast<size_t>(count);
      // Must come before `m_count` is set: after an edit, Remember resets the count to -1.
      Remember(m_element.node()->properties, 0);
      m_count = count;
    }
    *length = m_count;
    return S_OK;
  }
  // The position is an index, not a held node: after an edit it means whichever attribute now
  // stands there.
  STDMETHODIMP nextNode(IXMLDOMNode** next) override {
    HRESULT hr = get_item(m_position, next);
    if (hr == S_OK) ++m_position;
    return hr;
  }
  STDMETHODIMP reset() override {
    m_position = 0;
    return S_OK;
  }

 private:
  // The remembered position (and count) hold while no attribute anywhere was linked or unlinked since.
  bool PositionHolds() const { return m_editsSeen == AttributeEdits(); }
  void Remember(xmlAttrPtr attribute, LONG index) {
    // Tested before `m_editsSeen` is renewed; afterwards the test would always hold and an
    // outdated count would pass as current.
    if (!PositionHolds()) m_count = -1;
    m_editsSeen = AttributeEdits();
    m_remembered = attribute;
    m_rememberedIndex = index;
  }
  // Reading the attributes in order, or one after another, walks each link once.
  xmlAttrPtr AttributeAt(LONG index) {
    if (index < 0) return nullptr;
    // With index 3 remembered, asking for 4 follows one link; asking for 2 starts again at the
    // first attribute and follows two, since the walk only goes forward.
    const bool ahead = PositionHolds() && m_remembered != nullptr && index >= m_rememberedIndex;
    xmlAttrPtr from = ahead ? m_remembered : m_element.node()->properties;
    xmlAttrPtr found = WalkAttributes(from, ahead ? index - m_rememberedIndex : index);
    // An index past the end leaves the remembered position alone, so a loop that runs off the end
    // does not lose it.
    if (found != nullptr) Remember(found, index);
    return found;
  }

  NodeCore& m_element;
  LONG m_position = 0;
  uint64_t m_editsSeen = ~uint64_t{0};
  xmlAttrPtr m_remembered = nullptr;
  LONG m_rememberedIndex = 0;
  // -1 means not counted since the last edit seen.
  LONG m_count = -1;
};

}  // namespace

IXMLDOMNodeList* NewChildList(NodeCore& parent) { return new ChildList(parent); }

IXMLDOMNodeList* NewFixedList(std::vector<xmlNodePtr> nodes, std::shared_ptr<DocumentData> data) {
  return new FixedList(std::move(nodes), std::move(data));
}

IXMLDOMNamedNodeMap* NewAttributeMap(NodeCore& element) { return new AttributeMap(element); }

size_t AttributeLinksWalked() { return t_attributeLinksWalked; }

}  // namespace kpl::xml
