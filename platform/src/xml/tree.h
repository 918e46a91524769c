// The trees behind the document objects: the state a document keeps (its libxml2 tree, properties, last
// parse result, detached nodes) and the tree operations shared by the node objects.
//
// Ownership: every libxml2 node is owned by one DocumentData. A node in the document's tree lives with the
// tree; a node outside it (created, removed, cloned, or left in a tree that a later load replaced) is the
// root of a detached subtree that the DocumentData keeps in `detached` until no node object refers to
// anything in it. A node object is found from its node through `_private` (at most one object per node);
// the document tree's `_private` points to its DocumentData. Node objects hold their DocumentData alive.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kpl/base/types.h"
#include "xml/libxml.h"

namespace kpl::xml {

class DocumentObject;

struct ParseResult {
  LONG errorCode = 0;  // 0 after a successful load
  std::u16string reason;
  std::u16string url;
  std::u16string sourceText;
  LONG line = 0;
  LONG linePosition = 0;
  LONG filePosition = 0;
};

class DocumentData : public std::enable_shared_from_this<DocumentData> {
 public:
  // A document with an empty tree, owned by the calling thread.
  DocumentData();
  ~DocumentData();
  DocumentData(const DocumentData&) = delete;
  DocumentData& operator=(const DocumentData&) = delete;

  xmlDocPtr tree() const { return m_tree; }
  // Makes `fresh` the document's tree; the old tree is freed, or kept detached while node objects refer
  // into it.
  void ReplaceTree(xmlDocPtr fresh);

  // Keeps a subtree that is in no tree (or a replaced tree) until no node object refers into it; frees it
  // at once when none does.
  void AddDetached(xmlNodePtr root);
  // The subtree is in a tree again (or moves to another document): no longer kept here.
  void ForgetDetached(xmlNodePtr root);
  // A node object of `node` went away: frees the detached subtree around it when nothing else refers to it.
  void CollectAround(xmlNodePtr node);

  // Journals a call made on a thread that does not own the document.
  void CheckThread() const;

  bool preserveWhiteSpace = false;
  bool validateOnParse = true;
  bool async = true;
  std::u16string selectionNamespacesText;
  std::vector<std::pair<std::string, std::string>> selectionNamespaces;  // prefix, namespace name
  ParseResult parseResult;
  DocumentObject* object = nullptr;  // the living document object, if any (it holds this alive)

 private:
  void FreeDetached(xmlNodePtr root);
  bool InUse(xmlNodePtr root) const;

  xmlDocPtr m_tree = nullptr;
  DWORD m_ownerThread;
  std::vector<xmlNodePtr> m_detached;
};

// The DocumentData of a node's document.
DocumentData* DataOf(const xmlNode* node);
xmlDocPtr NewEmptyTree(DocumentData& data);

// Node types the object model shows (a document type declaration and entity declarations are hidden).
bool IsVisible(const xmlNode* node);
// The first visible node from `node` on along the sibling chain (forward or backward), or null.
xmlNodePtr VisibleFrom(xmlNodePtr node, bool forward);

// Calls `visit` for `root` and every node below it: attributes (with their values' nodes) and children,
// in document order; not into entity references or hidden nodes. Stops early when `visit` returns false.
// Iterative: depth costs no stack.
bool ForEachInSubtree(xmlNodePtr root, const std::function<bool(xmlNodePtr)>& visit);

// The top of the tree that holds `node` (a document, or the root of a detached subtree).
xmlNodePtr TopOf(xmlNodePtr node);
bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node);

// Links a detached `child` (of the same libxml2 document) under `parent`, before `before` (null: last). No
// merging of texts, nothing freed: libxml2's own linking calls do both.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
// Links a detached attribute into an element's attributes after `after` (null: first).
void LinkAttribute(xmlNodePtr element, xmlAttrPtr attribute, xmlAttrPtr after);
// Counts every link and unlink of an attribute anywhere, so that a position remembered in an element's
// attribute list can tell whether it still holds.
uint64_t AttributeEdits();
// Takes a node out of its tree, keeping its namespace references valid; the caller decides where it goes.
void Unlink(xmlNodePtr node);
// Moves every child of `node` out of the tree into the detached set of its document.
void DetachChildren(xmlNodePtr node);

// The qualified name as written ("p:name" or "name").
std::string QualifiedName(const xmlNode* node);
// The text of a node: descendant text and CDATA of elements and documents; the value of the others.
std::string NodeText(const xmlNode* node);
// Libxml2 records ID attributes in a table of the document with pointers to them; nothing here looks IDs
// up, and the table would outlive attributes that the object model frees, so it is dropped.
void ForgetIds(xmlDocPtr doc);
// Replaces the value of an attribute with one text node.
void SetAttributeValue(xmlAttrPtr attribute, const std::string& value);

}  // namespace kpl::xml
