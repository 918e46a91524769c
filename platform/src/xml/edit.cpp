// Changing the tree: inserting, moving and importing nodes, removing, replacing, cloning, and setting values.
#include "xml/document.h"
#include "xml/objects.h"

namespace kpl::xml {
namespace {

// Decides by node types alone whether `parent` may take `child`; `replacing` is the node about to
// leave in the same operation, or null. Types not listed, such as attributes, are refused, and so
// is text directly under a document.
bool MayHoldChild(const xmlNode* parent, const xmlNode* child, const xmlNode* replacing) {
  switch (parent->type) {
    case XML_ELEMENT_NODE:
      switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE:
          return true;
        default:
          return false;
      }
    case XML_DOCUMENT_NODE: {
      if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE) return true;
      if (child->type != XML_ELEMENT_NODE) return false;
      // One document element: a second one only in the place of the first.
      const xmlNode* root = xmlDocGetRootElement(reinterpret_cast<const xmlDoc*>(parent));
      // `root == child` lets the document element move among the comments and processing
      // instructions beside it; `root == replacing` lets ReplaceChild put in the new element while
      // the old one is still linked.
      return root == nullptr || root == child || root == replacing;
    }
    default:
      return false;
  }
}

// The node objects inside a subtree that moved to another document follow it.
void MoveObjects(xmlNodePtr root, DocumentData& to) {
  std::shared_ptr<DocumentData> shared = to.shared_from_this();
  ForEachInSubtree(root, [&shared](xmlNodePtr node) {
    // Nodes without an object have a null `_private` and need nothing.
    if (node->type != XML_DOCUMENT_NODE && node->_private != nullptr)
      static_cast<NodeCore*>(node->_private)->MoveTo(shared);
    return true;
  });
}

// A copy carries no object links and no IDs.
void ClearCopy(xmlNodePtr copy) {
  ForEachInSubtree(copy, [](xmlNodePtr node) {
    if (node->type != XML_DOCUMENT_NODE) node->_private = nullptr;
    if (node->type == XML_ATTRIBUTE_NODE) reinterpret_cast<xmlAttrPtr>(node)->atype = XML_ATTRIBUTE_CDATA;
    return true;
  });
}

// Callers may pass null when they do not want the node back; otherwise they get a reference of
// their own.
HRESULT HandBack(IXMLDOMNode* node, IXMLDOMNode** out) {
  if (out != nullptr) {
    node->AddRef();
    *out = node;
  }
  return S_OK;
}

// Copies the tree together with the parsing and selection settings; the parse result is not
// carried over. A shallow clone is an empty document with the same settings, since xmlCopyDoc then
// leaves the children out.
HRESULT CloneDocument(const NodeCore& self, bool deep, IXMLDOMNode** clone) {
  const DocumentData& source = self.data();
  auto data = std::make_shared<DocumentData>();
  xmlDocPtr copy = xmlCopyDoc(source.tree(), deep ? 1 : 0);
  if (copy == nullptr) return E_OUTOFMEMORY;
  ClearCopy(reinterpret_cast<xmlNodePtr>(copy));
  ForgetIds(copy);
  data->ReplaceTree(copy);
  data->preserveWhiteSpace = source.preserveWhiteSpace;
  data->validateOnParse = source.validateOnParse;
  data->async = source.async;
  data->selectionNamespacesText = source.selectionNamespacesText;
  data->selectionNamespaces = source.selectionNamespaces;
  *clone = WrapDocument(*data);
  return S_OK;
}

}  // namespace

namespace node_ops {

// The common path of InsertBefore, AppendChild and ReplaceChild. Nothing changes until the checks
// have passed; then the child leaves its old place, is adopted if it comes from another document,
// and is linked in front of `before`, or at the end when that is null. `before` must be a child of
// the parent, which the callers ensure.
HRESULT Insert(NodeCore& parentCore, NodeCore& childCore, xmlNodePtr before, xmlNodePtr replacing) {
  xmlNodePtr parent = parentCore.node();
  xmlNodePtr child = childCore.node();
  // A node put inside itself or its own descendant would make the tree a cycle.
  if (!MayHoldChild(parent, child, replacing) || IsAncestorOrSelf(child, parent)) return E_FAIL;
  // Already in place; unlinking the child here would take away the very position it is to be
  // linked at.
  if (child == before) return S_OK;
  // The source document stays alive until the node has left it.
  std::shared_ptr<DocumentData> source = childCore.data().shared_from_this();
  if (child->parent != nullptr)
    Unlink(child);
  else
    source->ForgetDetached(child);
  if (child->doc != parent->doc) {
    if (xmlDOMWrapAdoptNode(nullptr, child->doc, child, parent->doc, nullptr, 0) != 0) {
      // The child has already left its old place, so its old document takes it back as a detached
      // node.
      source->AddDetached(child);
      return E_FAIL;
    }
    ForgetIds(parent->doc);
    MoveObjects(child, *DataOf(parent));
  }
  LinkChild(parent, child, before);
  return S_OK;
}

// An empty or null `refChild`, or a null pointer in it, means appending.
HRESULT InsertBefore(NodeCore& self, IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** out) {
  if (out != nullptr) *out = nullptr;
  NodeCore* child = CoreOf(newChild);
  if (child == nullptr) return E_INVALIDARG;
  xmlNodePtr before = nullptr;
  switch (refChild.vt) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      if (refChild.punkVal == nullptr) break;
      NodeCore* reference = CoreOf(refChild.punkVal);
      // An attribute's parent is its element too, yet it is not among the children, so the parent
      // check alone would let it through.
      if (reference == nullptr || reference->node()->parent != self.node() ||
          reference->node()->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
      before = reference->node();
      break;
    }
    default:
      return E_INVALIDARG;
  }
  HRESULT hr = Insert(self, *child, before, nullptr);
  return FAILED(hr) ? hr : HandBack(newChild, out);
}

HRESULT AppendChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode** out) {
  if (out != nullptr) *out = nullptr;
  NodeCore* child = CoreOf(newChild);
  if (child == nullptr) return E_INVALIDARG;
  HRESULT hr = Insert(self, *child, nullptr, nullptr);
  return FAILED(hr) ? hr : HandBack(newChild, out);
}

HRESULT RemoveChild(NodeCore& self, IXMLDOMNode* childNode, IXMLDOMNode** out) {
  if (out != nullptr) *out = nullptr;
  NodeCore* child = CoreOf(childNode);
  if (child == nullptr || child->node()->parent != self.node() || child->node()->type == XML_ATTRIBUTE_NODE)
    return E_INVALIDARG;
  xmlNodePtr node = child->node();
  Unlink(node);
  // Unlinking leaves the node's document as it was, so DataOf still finds the right one to keep
  // the detached node.
  DataOf(node)->AddDetached(node);
  return HandBack(childNode, out);
}

HRESULT ReplaceChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) {
  if (out != nullptr) *out = nullptr;
  NodeCore* fresh = CoreOf(newChild);
  NodeCore* old = CoreOf(oldChild);
  if (fresh == nullptr || old == nullptr || old->node()->parent != self.node() ||
      old->node()->type == XML_ATTRIBUTE_NODE)
    return E_INVALIDARG;
  // Replacing a node by itself changes nothing and succeeds.
  if (fresh != old) {
    // The new node goes in before the old one leaves, so a refused insertion keeps the old child.
    // Replacing b by x in a, b, c gives a, x, b, c and then a, x, c.
    HRESULT hr = Insert(self, *fresh, old->node(), old->node());
    if (FAILED(hr)) return hr;
    xmlNodePtr node = old->node();
    Unlink(node);
    DataOf(node)->AddDetached(node);
  }
  return HandBack(oldChild, out);
}

HRESULT CloneNode(const NodeCore& self, VARIANT_BOOL deep, IXMLDOMNode** clone) {
  if (clone == nullptr) return E_POINTER;
  *clone = nullptr;
  xmlNodePtr node = self.node();
  if (node->type == XML_DOCUMENT_NODE) return CloneDocument(self, deep != VARIANT_FALSE, clone);
  xmlNodePtr copy = nullptr;
  if (xmlDOMWrapCloneNode(nullptr, node->doc, node, &copy, node->doc, nullptr, deep != VARIANT_FALSE ? 1 : 0,
                          0) != 0 ||
      copy == nullptr)
    return E_FAIL;
  ClearCopy(copy);
  ForgetIds(node->doc);
  return HandOutNew(copy, clone);
}

HRESULT PutNodeValue(NodeCore& self, const VARIANT& value) {
  CComVariant text;
  HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  xmlNodePtr node = self.node();
  switch (node->type) {
    case XML_ATTRIBUTE_NODE:
      SetAttributeValue(reinterpret_cast<xmlAttrPtr>(node), Utf8(text.bstrVal));
      return S_OK;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      // For these types libxml2 stores the string as it is: an "&" in it does not begin an entity
      // reference.
      xmlNodeSetContent(node, XmlChars(Utf8(text.bstrVal)));
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT PutText(NodeCore& self, BSTR text) {
  xmlNodePtr node = self.node();
  if (node->type != XML_ELEMENT_NODE) {
    // A plain VARIANT only borrows the caller's BSTR; a CComVariant would free it on leaving.
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return PutNodeValue(self, value);
  }
  DetachChildren(node);
  const std::string content = Utf8(text);
  // An empty text leaves the element with no children rather than with an empty text node.
  if (!content.empty()) LinkChild(node, xmlNewDocText(node->doc, XmlChars(content)), nullptr);
  return S_OK;
}

}  // namespace node_ops
}  // namespace kpl::xml
