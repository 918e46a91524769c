// The member walk of the embedded-controller drive's data types: counts the predefined members, cuts what
// follows them and grafts the drive model's members in their place.
#include <vector>

#include "extension/DataTypeXml.h"

namespace data_types {
namespace {

// Both callers unlink nodes while they loop: CutAfterPredefinedMembers removes them and
// GraftAfterPredefinedMembers moves them to another document. The list is therefore complete
// before the first edit, since NextSibling on an unlinked node would no longer lead along the
// original siblings.
std::vector<IXMLDOMNodePtr> MemberElementsOf(const IXMLDOMNodePtr& node) {
  std::vector<IXMLDOMNodePtr> members;
  for (IXMLDOMNodePtr child = FirstChild(node); child != nullptr; child = NextSibling(child))
    if (IsElementNamed(child, u"Member")) members.push_back(child);
  return members;
}

bool HasTargetAttribute(const IXMLDOMNodePtr& member) {
  CString target;
  return AttributeOf(member, u"Target", target);
}

// Null also for a node without a parent: get_parentNode then answers S_FALSE, which a FAILED test
// would let through.
IXMLDOMNodePtr ParentOf(const IXMLDOMNodePtr& node) {
  IXMLDOMNodePtr parent;
  if (node == nullptr || node->get_parentNode(&parent) != S_OK) return nullptr;
  return parent;
}

bool RemoveMember(const IXMLDOMNodePtr& member) {
  IXMLDOMNodePtr parent = ParentOf(member);
  IXMLDOMNodePtr removed;
  return parent != nullptr && parent->removeChild(member, &removed) == S_OK;
}

// The parent that the grafted members join: the walk over the first data type's members, removing those past
// the predefined ones. Null when the type has fewer plain members than asked for, or a removal fails.
IXMLDOMNodePtr CutAfterPredefinedMembers(const IXMLDOMNodePtr& members, int nPredefined) {
  int counted = 0;
  bool inBits = false;
  bool reached = false;
  bool cutting = false;
  IXMLDOMNodePtr parent;
  // The equality test takes the parent once, at the member numbered nPredefined; later counts run
  // past it without effect.
  auto count = [&](const IXMLDOMNodePtr& member) {
    if (++counted == nPredefined) {
      parent = ParentOf(member);
      reached = true;
    }
  };
  for (const IXMLDOMNodePtr& member : MemberElementsOf(members)) {
    if (cutting) {
      if (!RemoveMember(member)) return nullptr;
      continue;
    }
    // Members with a Target are not counted; the plain member that ends a run of them is, but does
    // not turn cutting on. With nPredefined 2 and plain members A, B, C, D, B sets the parent, C
    // turns cutting on and stays, and D is removed.
    const bool target = HasTargetAttribute(member);
    if (nPredefined == 0) {
      // Read before the removal, because a removed node has no parent. With nothing predefined
      // every member goes, and a type without members leaves the parent null.
      parent = ParentOf(member);
      cutting = true;
      if (!RemoveMember(member)) return nullptr;
    } else if (inBits) {
      if (target) continue;
      count(member);
      inBits = false;
    } else if (target) {
      inBits = true;
    } else {
      if (reached) cutting = true;  // the member after the predefined ones stays
      count(member);
    }
  }
  return parent;
}

bool RenameDataType(const IXMLDOMNodePtr& dataType, uint32_t checksum,
                    const std::function<int(const CString&, uint32_t, CString&)>& newName) {
  IXMLDOMElementPtr element = dataType;
  if (element == nullptr) return false;
  CString oldName;
  AttributeOf(dataType, u"Name", oldName);
  CString name;
  if (!newName || !newName(oldName, checksum, name)) return false;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // The variant owns this string and setAttribute does not take it over, so VariantClear frees it
  // whether or not the call succeeded.
  value.bstrVal = SysAllocString(name.GetString());
  const HRESULT hr = element->setAttribute(_bstr_t(u"Name"), value);
  VariantClear(&value);
  return hr == S_OK;
}

}  // namespace

bool GraftAfterPredefinedMembers(const CString& csExportedXml, int nPredefined, const CString& csGraft,
                                 const std::function<int(const CString& csOldName, uint32_t lChecksum,
                                                         CString& csNewName)>& newName,
                                 CString& csFirstTypeXml) {
  if (nPredefined < 0) return false;
  IXMLDOMDocumentPtr document = LoadText(csExportedXml);
  const IXMLDOMNodePtr documentElement = DocumentElement(document);
  if (documentElement == nullptr) return false;
  // The type is taken by position, as the document element's first child, and its own first child
  // holds the members. A failure from here on leaves only the local document half edited, as
  // csFirstTypeXml is written last.
  const IXMLDOMNodePtr parent = CutAfterPredefinedMembers(FirstChild(FirstChild(documentElement)), nPredefined);
  if (parent == nullptr) return false;

  // Each DataType in the document is renamed, not just the first, and all get this same checksum
  // of the whole graft text.
  const uint32_t checksum = ChecksumOfText(csGraft);
  for (IXMLDOMNodePtr child = FirstChild(documentElement); child != nullptr; child = NextSibling(child))
    if (IsElementNamed(child, u"DataType") && !RenameDataType(child, checksum, newName)) return false;

  IXMLDOMDocumentPtr graftDocument = LoadText(csGraft);
  const IXMLDOMNodePtr graftElement = DocumentElement(graftDocument);
  if (graftElement == nullptr) return false;
  // appendChild moves each member out of the graft document, in order, behind those the cut left.
  for (const IXMLDOMNodePtr& member : MemberElementsOf(graftElement)) {
    IXMLDOMNodePtr appended;
    if (parent->appendChild(member, &appended) != S_OK) return false;
  }
  csFirstTypeXml = XmlOf(FirstChild(documentElement));
  return !csFirstTypeXml.IsEmpty();
}

}  // namespace data_types
