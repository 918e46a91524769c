/*
 * Turns the Mode field of a module-type document into one run of text entries. Each child element
 * of the field gives a string id, which is looked up among the document's String elements and then
 * among that element's Text children for the wanted locale. The document is only read, and entries
 * go onto the end of the caller's text, which is not cleared first.
 */
#include "model/TypeDefinitionChoices.h"

#include <vector>

namespace module_types {
namespace {

constexpr WCHAR kModeFieldPath[] = u"KPLModuleTypes/ModuleDefinition/Selections/Field[@ID='Mode']";
constexpr WCHAR kStringsPath[] = u"KPLModuleTypes/Strings/String";

bool TypeDefinitionChoicesIsElement(const IXMLDOMNodePtr& node) {
  DOMNodeType type = NODE_INVALID;
  return node != nullptr && node->get_nodeType(&type) == S_OK && type == NODE_ELEMENT;
}

// Comments and white-space text nodes are skipped, so positions in the result count elements only.
// A null node gives an empty list, and a failed step to the next sibling ends the list with what
// was gathered.
std::vector<IXMLDOMNodePtr> ChildElements(const IXMLDOMNodePtr& node) {
  std::vector<IXMLDOMNodePtr> children;
  IXMLDOMNodePtr child;
  if (node == nullptr || node->get_firstChild(&child) != S_OK) return children;
  while (child != nullptr) {
    if (TypeDefinitionChoicesIsElement(child)) children.push_back(child);
    IXMLDOMNodePtr next;
    if (child->get_nextSibling(&next) != S_OK) break;
    child = next;
  }
  return children;
}

// The attribute's value (exact name); false when the element has none.
bool TypeDefinitionChoicesReadAttribute(const IXMLDOMNodePtr& node, const WCHAR* name, CString& value) {
  IXMLDOMNamedNodeMapPtr attributes;
  if (!TypeDefinitionChoicesIsElement(node) || node->get_attributes(&attributes) != S_OK || attributes == nullptr) return false;
  IXMLDOMNodePtr attribute;
  if (attributes->getNamedItem(_bstr_t(name), &attribute) != S_OK || attribute == nullptr) return false;
  _bstr_t text;
  if (attribute->get_text(text.GetAddress()) != S_OK) return false;
  const WCHAR* chars = text;
  // A null pointer here stands for empty text, so an attribute that is present but empty still
  // counts as found.
  value = chars != nullptr ? chars : u"";
  return true;
}

// The text of the string id in the locale; false when the file has none.
bool FindStringText(const IXMLDOMDocumentPtr& document, const CString& csStringId, int nLocale, CString& csText) {
  IXMLDOMNodeListPtr strings;
  if (document->selectNodes(_bstr_t(kStringsPath), &strings) != S_OK || strings == nullptr) return false;
  CString locale;
  // The locale is compared as decimal text: 1033 becomes "1033", which an LCID of "01033" or
  // "0x409" does not match.
  locale.Format(u"%d", nLocale);
  LONG count = 0;
  if (strings->get_length(&count) != S_OK) return false;
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr string;
    CString id;
    if (strings->get_item(i, &string) != S_OK || !TypeDefinitionChoicesReadAttribute(string, u"ID", id) || id != csStringId) continue;
    // A matching id without a text in this locale does not end the search; a later String with the
    // same id is still tried.
    for (const IXMLDOMNodePtr& text : ChildElements(string)) {
      _bstr_t name;
      CString lcid;
      if (text->get_nodeName(name.GetAddress()) != S_OK || CString(static_cast<const WCHAR*>(name)) != u"Text" ||
          !TypeDefinitionChoicesReadAttribute(text, u"LCID", lcid) || lcid != locale)
        continue;
      _bstr_t value;
      if (text->get_text(value.GetAddress()) != S_OK) return false;
      const WCHAR* chars = value;
      csText = chars != nullptr ? chars : u"";
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadTypeDefinitionChoices(const IXMLDOMDocumentPtr& document, int nLocale, CString& csChoices) {
  if (document == nullptr) return false;
  IXMLDOMNodePtr field;
  if (FAILED(document->selectSingleNode(_bstr_t(kModeFieldPath), &field))) return false;
  if (field == nullptr) return true;
  const std::vector<IXMLDOMNodePtr> choices = ChildElements(field);
  if (choices.empty()) return false;
  for (size_t i = 0; i < choices.size(); ++i) {
    CString id;
    CString stringId;
    // The ID must be present, but its value is not used.
    if (!TypeDefinitionChoicesReadAttribute(choices[i], u"ID", id) || !TypeDefinitionChoicesReadAttribute(choices[i], u"StringID", stringId)) return false;
    CString text;
    if (!FindStringText(document, stringId, nLocale, text)) return false;
    CString entry;
    // The number is the position among the child elements: texts "A" and "B" give
    // "A;0;FALSE#B;1;FALSE#".
    entry.Format(u"%s;%i;FALSE#", text.GetString(), static_cast<int>(i));
    csChoices += entry;
  }
  return true;
}

}  // namespace module_types
