/*
 * Keeps libxml2 nodes alive while a node object refers into them, and walks, links and unlinks
 * them without libxml2's own merging and freeing. A node taken out by Unlink belongs to nobody
 * until AddDetached records it in m_detached or frees it at once; CollectAround frees a recorded
 * subtree later, when InUse finds no object left in it. `_private` carries the whole scheme: on a
 * document it points to the DocumentData, on other nodes to the node object. InUse and NodeText
 * both rest on ForEachInSubtree, so the order and the limits of that walk matter to ownership as
 * well as to text.
 */
#include "xml/tree.h"

#include <libxml/valid.h>

#include <algorithm>
#include <atomic>

#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "xml/document.h"

namespace kpl::xml {

// EnsureLibxml comes before the first libxml2 call. NewEmptyTree sets the back pointer, so DataOf
// works for nodes of the tree from the start.
DocumentData::DocumentData() : m_ownerThread(GetCurrentThreadId()) {
  EnsureLibxml();
  m_tree = NewEmptyTree(*this);
}

DocumentData::~DocumentData() {
  // Detached nodes before the trees they came from: freeing a node may look at its document.
  std::stable_partition(m_detached.begin(), m_detached.end(),
                        [](xmlNodePtr root) { return root->type != XML_DOCUMENT_NODE; });
  // A list of {replaced document, element of it} has become {element, replaced document}, so the
  // element goes while its document still exists. m_tree goes last for the same reason.
  for (xmlNodePtr root : m_detached) FreeDetached(root);
  if (m_tree != nullptr) xmlFreeDoc(m_tree);
}

// The document object is bound to the fresh tree first, because AddDetached may free the old one
// at once. The old document keeps its `_private`, so DataOf still answers for nodes that objects
// hold in it.
void DocumentData::ReplaceTree(xmlDocPtr fresh) {
  xmlDocPtr old = m_tree;
  fresh->_private = this;
  m_tree = fresh;
  if (object != nullptr) object->Rebind(reinterpret_cast<xmlNodePtr>(fresh));
  AddDetached(reinterpret_cast<xmlNodePtr>(old));
}

// The root must already be unlinked: freeing does not repair a parent's or sibling's pointers.
// After the call a caller may use `root` only if an object refers into it.
void DocumentData::AddDetached(xmlNodePtr root) {
  if (InUse(root))
    m_detached.push_back(root);
  else
    FreeDetached(root);
}

// Frees nothing, and does nothing for a root that is not recorded here.
void DocumentData::ForgetDetached(xmlNodePtr root) {
  auto it = std::find(m_detached.begin(), m_detached.end(), root);
  if (it != m_detached.end()) m_detached.erase(it);
}

// The departing object must have cleared the node's `_private` before this call, or InUse still
// counts it. A top that is not in m_detached is left alone. `node` may be freed on return.
void DocumentData::CollectAround(xmlNodePtr node) {
  xmlNodePtr top = TopOf(node);
  if (top == reinterpret_cast<xmlNodePtr>(m_tree)) return;
  auto it = std::find(m_detached.begin(), m_detached.end(), top);
  if (it == m_detached.end() || InUse(top)) return;
  m_detached.erase(it);
  const bool wasTree = top->type == XML_DOCUMENT_NODE;
  // Read now, because `top` is gone after FreeDetached. The call below then ends after one more
  // level, since a document is its own top.
  xmlDocPtr from = top->doc;
  FreeDetached(top);
  // The subtree may have been the last thing keeping a replaced tree.
  if (!wasTree && from != m_tree) CollectAround(reinterpret_cast<xmlNodePtr>(from));
}

// A call on the wrong thread is only recorded; it is neither refused nor locked.
void DocumentData::CheckThread() const {
  const DWORD current = GetCurrentThreadId();
  if (current == m_ownerThread) return;
  kpl::Journal("xml", "thread",
               kpl::Utf16FromUtf8("document of thread " + std::to_string(m_ownerThread) + " used on thread " +
                                  std::to_string(current)));
}

// Documents and attributes are structs of their own that share just the leading fields with
// xmlNode, hence a separate release call for each. Everything below the root goes with it.
void DocumentData::FreeDetached(xmlNodePtr root) {
  switch (root->type) {
    case XML_DOCUMENT_NODE:
      xmlFreeDoc(reinterpret_cast<xmlDocPtr>(root));
      break;
    case XML_ATTRIBUTE_NODE:
      xmlFreeProp(reinterpret_cast<xmlAttrPtr>(root));
      break;
    default:
      xmlFreeNode(root);
      break;
  }
}

bool DocumentData::InUse(xmlNodePtr root) const {
  // The walk stops at the first node that has an object, so a false result means "in use".
  // Document nodes are passed over because their `_private` holds the DocumentData, not a node
  // object.
  const bool objectInside = !ForEachInSubtree(root, [](xmlNodePtr node) {
    return node->type == XML_DOCUMENT_NODE || node->_private == nullptr;
  });
  if (objectInside || root->type != XML_DOCUMENT_NODE) return objectInside;
  // A replaced tree also stays while detached nodes of it live: they belong to its libxml2 document.
  return std::any_of(m_detached.begin(), m_detached.end(), [root](xmlNodePtr other) {
    // A libxml2 document's `doc` points to itself; without the first test a replaced tree would
    // keep itself alive.
    return other != root && reinterpret_cast<xmlNodePtr>(other->doc) == root;
  });
}

// Unlinking leaves `doc` in place, so this also works for detached nodes.
DocumentData* DataOf(const xmlNode* node) {
  xmlDocPtr doc = node->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(const_cast<xmlNode*>(node))
                                                  : node->doc;
  return static_cast<DocumentData*>(doc->_private);
}

xmlDocPtr NewEmptyTree(DocumentData& data) {
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  doc->_private = &data;
  return doc;
}

bool IsVisible(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
      return true;
    default:
      return false;
  }
}

xmlNodePtr VisibleFrom(xmlNodePtr node, bool forward) {
  while (node != nullptr && !IsVisible(node)) node = forward ? node->next : node->prev;
  return node;
}

namespace {

// An entity reference's `children` leads to the entity declaration, which lies outside the
// subtree, so the walk must not go down there.
bool HasWalkableChildren(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
}

bool VisitWithAttributes(xmlNodePtr node, const std::function<bool(xmlNodePtr)>& visit) {
  if (!visit(node)) return false;
  // `properties` may be read on elements only; a document has other fields at that place.
  if (node->type != XML_ELEMENT_NODE) return true;
  for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    if (!visit(reinterpret_cast<xmlNodePtr>(attribute))) return false;
    for (xmlNodePtr value = attribute->children; value != nullptr; value = value->next)
      if (!visit(value)) return false;
  }
  return true;
}

}  // namespace

// `visit` must not unlink or free nodes, since the walk reads their links afterwards. For
// <r><a><b/></a><c/></r> it sees r, a, b, climbs from b to a, takes c, climbs to r and ends.
bool ForEachInSubtree(xmlNodePtr root, const std::function<bool(xmlNodePtr)>& visit) {
  if (root->type == XML_ATTRIBUTE_NODE) {
    if (!visit(root)) return false;
    for (xmlNodePtr value = root->children; value != nullptr; value = value->next)
      if (!visit(value)) return false;
    return true;
  }
  if (!VisitWithAttributes(root, visit)) return false;
  if (!HasWalkableChildren(root)) return true;
  xmlNodePtr node = root->children;
  while (node != nullptr) {
    const bool visible = IsVisible(node);
    if (visible && !VisitWithAttributes(node, visit)) return false;
    if (visible && HasWalkableChildren(node) && node->children != nullptr) {
      node = node->children;
      continue;
    }
    // The climb stops at `root` before looking at its `next`, so siblings of the root stay out.
    while (node->next == nullptr) {
      node = node->parent;
      if (node == root || node == nullptr) return true;
    }
    node = node->next;
  }
  return true;
}

xmlNodePtr TopOf(xmlNodePtr node) {
  while (node->parent != nullptr) node = node->parent;
  return node;
}

bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node) {
  for (; node != nullptr; node = node->parent)
    if (node == candidate) return true;
  return false;
}

// Overwrites the child's links, so it must be unlinked first; `before` must be a child of
// `parent`. With children a, c and `before` = c, b lands between them; with `before` = a it also
// becomes `children`. An attribute can be the parent of its value nodes too.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  child->parent = parent;
  if (before == nullptr) {
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last != nullptr)
      parent->last->next = child;
    else
      parent->children = child;
    parent->last = child;
    return;
  }
  child->next = before;
  child->prev = before->prev;
  if (before->prev != nullptr)
    before->prev->next = child;
  else
    parent->children = child;
  before->prev = child;
}

namespace {
// One counter for all documents: an edit in one changes the number seen for the others, too.
std::atomic<uint64_t> g_attributeEdits{0};
}  // namespace

uint64_t AttributeEdits() { return g_attributeEdits.load(std::memory_order_acquire); }

void LinkAttribute(xmlNodePtr element, xmlAttrPtr attribute, xmlAttrPtr after) {
  g_attributeEdits.fetch_add(1, std::memory_order_acq_rel);
  attribute->parent = element;
  attribute->prev = after;
  if (after == nullptr) {
    attribute->next = element->properties;
    element->properties = attribute;
  } else {
    attribute->next = after->next;
    after->next = attribute;
  }
  if (attribute->next != nullptr) attribute->next->prev = attribute;
}

// A node without a parent is already out, and is not counted as an attribute edit. Plain
// xmlUnlinkNode steps in when the namespace-keeping removal reports failure or leaves the parent
// set.
void Unlink(xmlNodePtr node) {
  if (node->parent == nullptr) return;
  if (node->type == XML_ATTRIBUTE_NODE) g_attributeEdits.fetch_add(1, std::memory_order_acq_rel);
  // Namespace references that pointed at declarations of the old ancestors move to the document's own list,
  // so that they stay valid wherever the node goes, without adding declarations to it.
  if (xmlDOMWrapRemoveNode(nullptr, node->doc, node, 0) != 0 || node->parent != nullptr) xmlUnlinkNode(node);
}

void DetachChildren(xmlNodePtr node) {
  // The first child is read anew each round, because AddDetached may have freed the previous one.
  while (node->children != nullptr) {
    xmlNodePtr child = node->children;
    Unlink(child);
    DataOf(child)->AddDetached(child);
  }
}

std::string QualifiedName(const xmlNode* node) {
  std::string name(View(node->name));
  // `ns` exists on elements and attributes only, so the type is tested before it is read. A
  // default namespace has no prefix and gives the plain name.
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns != nullptr &&
      node->ns->prefix != nullptr)
    return std::string(View(node->ns->prefix)) + ":" + name;
  return name;
}

std::string NodeText(const xmlNode* node) {
  std::string text;
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
      ForEachInSubtree(const_cast<xmlNodePtr>(node), [&text](xmlNodePtr n) {
        // The walk also passes the text nodes of attribute values; the parent test drops them. <a
        // x="1">b<c>d</c></a> gives "bd".
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->parent != nullptr &&
            n->parent->type != XML_ATTRIBUTE_NODE)
          text += View(n->content);
        return true;
      });
      return text;
    case XML_ATTRIBUTE_NODE:
      for (const xmlNode* value = node->children; value != nullptr; value = value->next)
        if (value->type == XML_TEXT_NODE) text += View(value->content);
      return text;
    case XML_ENTITY_REF_NODE:
      return text;
    default:
      return std::string(View(node->content));
  }
}

void ForgetIds(xmlDocPtr doc) {
  if (doc->ids != nullptr) {
    xmlFreeIDTable(static_cast<xmlIDTablePtr>(doc->ids));
    // Without this, xmlFreeDoc would free the table a second time.
    doc->ids = nullptr;
  }
}

// Old value nodes are detached rather than freed outright, as objects may refer to them. An empty
// value leaves no child at all, which NodeText reads as "". The text is taken literally: "&"
// starts no entity.
void SetAttributeValue(xmlAttrPtr attribute, const std::string& value) {
  xmlNodePtr node = reinterpret_cast<xmlNodePtr>(attribute);
  DetachChildren(node);
  if (!value.empty()) LinkChild(node, xmlNewDocText(attribute->doc, XmlChars(value)), nullptr);
}

}  // namespace kpl::xml
