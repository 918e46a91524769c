/*
 * Loads module-type XML through MSXML and turns it into product codes, data type names and
 * prefixed member text. LoadFile or LoadText yields a document, TopElement finds the root that the
 * queries start from, and the name ConnectionDataTypeName picks can be handed to PortMembersText,
 * which looks up that data type and passes its members through PrefixMemberNames. The small
 * helpers accept null nodes and answer with nothing found, so the queries can chain lookups
 * without testing each step. The only shared state is the document itself: prefixing rewrites its
 * attributes, so a later query on it sees the changed names.
 */
#include "model/ModuleTypeFiles.h"

#include <algorithm>
#include <functional>

namespace module_types {
namespace {

// Codes that ReadProductCodes drops even when a file declares them.
constexpr int kExcludedProductCodes[] = {35840, 34048, 11, 1822};

CString NodeName(const IXMLDOMNodePtr& node) {
  _bstr_t name;
  // MSXML answers S_FALSE, which is a success code, when there is nothing to return, so the test
  // is for S_OK and not SUCCEEDED.
  if (node == nullptr || node->get_nodeName(name.GetAddress()) != S_OK) return CString();
  const WCHAR* text = name;
  return CString(text != nullptr ? text : u"");
}

bool IsElement(const IXMLDOMNodePtr& node) {
  DOMNodeType type = NODE_INVALID;
  return node != nullptr && node->get_nodeType(&type) == S_OK && type == NODE_ELEMENT;
}

bool IsElementNamed(const IXMLDOMNodePtr& node, const WCHAR* name) {
  return IsElement(node) && NodeName(node).CompareNoCase(name) == 0;
}

// Calls `visit` for each child in order until it answers false.
void ForEachChild(const IXMLDOMNodePtr& node, const std::function<bool(const IXMLDOMNodePtr&)>& visit) {
  IXMLDOMNodePtr child;
  // A null or childless node ends here without a visit, which is what lets callers pass the result
  // of a failed lookup straight on.
  if (node == nullptr || node->get_firstChild(&child) != S_OK) return;
  while (child != nullptr) {
    if (!visit(child)) return;
    IXMLDOMNodePtr next;
    // The sibling is fetched after the visit, so a visitor must not take the child out of its
    // parent. After the last child the call answers S_FALSE and the walk ends.
    if (child->get_nextSibling(&next) != S_OK) return;
    child = next;
  }
}

std::vector<IXMLDOMNodePtr> ChildrenNamed(const IXMLDOMNodePtr& node, const WCHAR* name) {
  std::vector<IXMLDOMNodePtr> found;
  ForEachChild(node, [&](const IXMLDOMNodePtr& child) {
    if (IsElementNamed(child, name)) found.push_back(child);
    return true;
  });
  return found;
}

IXMLDOMNodePtr FirstChildNamed(const IXMLDOMNodePtr& node, const WCHAR* name) {
  IXMLDOMNodePtr found;
  ForEachChild(node, [&](const IXMLDOMNodePtr& child) {
    if (IsElementNamed(child, name)) found = child;
    // A null result keeps the walk going; the first match ends it.
    return found == nullptr;
  });
  return found;
}

CString TextOf(const IXMLDOMNodePtr& node) {
  _bstr_t text;
  if (node == nullptr || node->get_text(text.GetAddress()) != S_OK) return CString();
  const WCHAR* chars = text;
  return CString(chars != nullptr ? chars : u"");
}

// The attribute node of that name (without regard to case); null when the node has none.
IXMLDOMNodePtr AttributeNamed(const IXMLDOMNodePtr& node, const WCHAR* name) {
  IXMLDOMNamedNodeMapPtr attributes;
  // Text and comment nodes carry no attributes, so anything but an element is turned away first.
  if (!IsElement(node) || node->get_attributes(&attributes) != S_OK || attributes == nullptr) return nullptr;
  LONG count = 0;
  if (attributes->get_length(&count) != S_OK) return nullptr;
  // The map is walked by index because MSXML's own lookup by name is case-sensitive.
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNodePtr attribute;
    if (attributes->get_item(i, &attribute) == S_OK && NodeName(attribute).CompareNoCase(name) == 0)
      return attribute;
  }
  return nullptr;
}

bool ReadAttribute(const IXMLDOMNodePtr& node, const WCHAR* name, CString& value) {
  IXMLDOMNodePtr attribute = AttributeNamed(node, name);
  // A missing attribute leaves `value` untouched and answers false, while one that is present but
  // empty answers true with an empty text.
  if (attribute == nullptr) return false;
  value = TextOf(attribute);
  return true;
}

void PrefixAttribute(const IXMLDOMNodePtr& member, const WCHAR* name, const CString& csPrefix) {
  IXMLDOMNodePtr attribute = AttributeNamed(member, name);
  if (attribute == nullptr) return;
  // Prefix "P1" turns "Speed" into "P1_Speed". A member without the attribute is left without it.
  const CString prefixed = csPrefix + u"_" + TextOf(attribute);
  attribute->put_text(_bstr_t(prefixed.GetString()));
}

bool IsHidden(const IXMLDOMNodePtr& member) {
  CString hidden;
  // The value is compared exactly, so any text other than "0" and "false" hides the member.
  return ReadAttribute(member, u"Hidden", hidden) && hidden != u"0" && hidden != u"false";
}

// Prefixes the member and its nested members in place; a hidden one is left as it is.
void PrefixInPlace(const IXMLDOMNodePtr& member, const CString& csPrefix) {
  if (IsHidden(member)) return;
  PrefixAttribute(member, u"Name", csPrefix);
  PrefixAttribute(member, u"Target", csPrefix);
  // The recursion covers every depth, but stops at a hidden member, so whatever is nested below
  // that one keeps its names too.
  for (const IXMLDOMNodePtr& nested : ChildrenNamed(member, u"Member")) PrefixInPlace(nested, csPrefix);
}

// The decimal number at the start of a text, as the C library reads it; 0 when there is none.
int DecimalValue(const CString& csText) { return static_cast<int>(wcstol(csText.GetString(), nullptr, 10)); }

}  // namespace

IXMLDOMDocumentPtr LoadFile(const CString& csPath) {
  IXMLDOMDocumentPtr document;
  if (FAILED(document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER)) || document == nullptr)
    return nullptr;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(csPath.GetString());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const HRESULT hr = document->load(source, &loaded);
  // Clearing the variant also frees the string allocated for the path, so it has to come after the
  // load.
  VariantClear(&source);
  // A file that does not parse gives S_FALSE rather than an error code, so both the result and the
  // flag are checked.
  return hr == S_OK && loaded == VARIANT_TRUE ? document : nullptr;
}

IXMLDOMDocumentPtr LoadText(const CString& csText) {
  IXMLDOMDocumentPtr document;
  if (FAILED(document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER)) || document == nullptr)
    return nullptr;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const HRESULT hr = document->loadXML(_bstr_t(csText.GetString()), &loaded);
  return hr == S_OK && loaded == VARIANT_TRUE ? document : nullptr;
}

IXMLDOMNodePtr TopElement(const IXMLDOMDocumentPtr& document) {
  IXMLDOMNodePtr node = document;
  // Only elements are matched, so an XML declaration or a comment ahead of the root is passed
  // over.
  return FirstChildNamed(node, u"KPLModuleTypes");
}

bool ReadProductCodes(const IXMLDOMDocumentPtr& document, std::vector<int>& codes) {
  codes.clear();
  const IXMLDOMNodePtr top = TopElement(document);
  if (top == nullptr) return false;
  for (const IXMLDOMNodePtr& moduleType : ChildrenNamed(top, u"ModuleType")) {
    const IXMLDOMNodePtr productCode = FirstChildNamed(moduleType, u"ProductCode");
    if (productCode == nullptr) continue;
    // A text that does not start with a number counts as code 0. Texts "150", "11" and "150" give
    // the single code 150: 11 is excluded and the repeat is dropped.
    const int code = DecimalValue(TextOf(productCode));
    if (std::find(std::begin(kExcludedProductCodes), std::end(kExcludedProductCodes), code) !=
        std::end(kExcludedProductCodes))
      continue;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  return true;
}

CString ConnectionDataTypeName(const IXMLDOMNodePtr& top, bool bInput, const CString* pTagPrefix) {
  const WCHAR* tagName = bInput ? u"InputTag" : u"OutputTag";
  std::vector<IXMLDOMNodePtr> dataTypes;
  for (const IXMLDOMNodePtr& connection : ChildrenNamed(top, u"Connection"))
    for (const IXMLDOMNodePtr& tag : ChildrenNamed(connection, tagName))
      for (const IXMLDOMNodePtr& dataType : ChildrenNamed(tag, u"DataType")) dataTypes.push_back(dataType);
  if (dataTypes.empty()) return CString();
  IXMLDOMNodePtr chosen = dataTypes.front();
  if (pTagPrefix != nullptr) {
    for (const IXMLDOMNodePtr& dataType : dataTypes) {
      CString name;
      // The search starts at index 1, so with prefix "AB" the name "_AB:I" matches at 1, while
      // "AB:I" does not because its only match is at 0.
      if (ReadAttribute(dataType, u"Name", name) && name.Find(pTagPrefix->GetString(), 1) >= 1) {
        chosen = dataType;
        break;
      }
    }
  }
  CString name;
  ReadAttribute(chosen, u"Name", name);
  return name;
}

CString PortMembersText(const IXMLDOMNodePtr& top, const CString& csDataTypeName, const CString& csPortName) {
  // Without this test an empty name would match a data type whose Name attribute is empty.
  if (csDataTypeName.IsEmpty()) return CString();
  IXMLDOMNodePtr dataType;
  for (const IXMLDOMNodePtr& candidate : ChildrenNamed(top, u"DataType")) {
    CString name;
    if (ReadAttribute(candidate, u"Name", name) && name == csDataTypeName) {
      dataType = candidate;
      break;
    }
  }
  const IXMLDOMNodePtr members = FirstChildNamed(dataType, u"Members");
  CString text;
  // This changes the document, so a second call on the same document would prefix the names again,
  // as in "P1_P1_Speed".
  for (const IXMLDOMNodePtr& member : ChildrenNamed(members, u"Member")) text += PrefixMemberNames(member, csPortName);
  return text;
}

CString PrefixMemberNames(const IXMLDOMNodePtr& member, const CString& csPrefix) {
  if (member == nullptr || IsHidden(member)) return CString();
  // The prefixes must be in the tree before get_xml, which writes out the tree as it then stands.
  PrefixInPlace(member, csPrefix);
  _bstr_t xml;
  if (member->get_xml(xml.GetAddress()) != S_OK) return CString();
  const WCHAR* text = xml;
  return CString(text != nullptr ? text : u"");
}

bool ReadIOPieces(const IXMLDOMNodePtr& element, CString& csBinaryName, CString& csOtherName, int* pnLongest,
                  const char** pszFailure) {
  csBinaryName.Empty();
  csOtherName.Empty();
  int longest = 0;
  if (pnLongest != nullptr) *pnLongest = 0;
  *pszFailure = nullptr;
  IXMLDOMNodePtr top;
  if (element == nullptr || element->get_firstChild(&top) != S_OK || top == nullptr) {
    *pszFailure = "ERROR: unable to get top child in document";
    return false;
  }
  std::vector<IXMLDOMNodePtr> children;
  ForEachChild(top, [&](const IXMLDOMNodePtr& child) {
    children.push_back(child);
    return true;
  });
  // Two names are needed, one binary and one other, so a shorter list cannot succeed.
  if (children.size() < 2) {
    *pszFailure = "ERROR: unable to get list of members in datatype";
    return false;
  }
  for (const IXMLDOMNodePtr& child : children) {
    // Any node that is not an element, even a comment between members, fails the whole read.
    if (!IsElement(child)) {
      *pszFailure = "ERROR: unable to get attributes";
      return false;
    }
    CString name;
    if (!ReadAttribute(child, u"Name", name) || name.IsEmpty()) {
      *pszFailure = "ERROR: unable to get Name";
      return false;
    }
    longest = std::max(longest, name.GetLength());
    // Stored at each step, so after a later failure it holds the longest name met so far. Members
    // with a Target count as well.
    if (pnLongest != nullptr) *pnLongest = longest;
    CString target;
    // A member that is a bit of another one needs no Radix, so it is skipped before that check.
    if (ReadAttribute(child, u"Target", target) && !target.IsEmpty()) continue;
    CString radix;
    if (!ReadAttribute(child, u"Radix", radix) || radix.IsEmpty()) {
      *pszFailure = "ERROR: unable to get Radix";
      return false;
    }
    (radix.CompareNoCase(u"Binary") == 0 ? csBinaryName : csOtherName) = name;
  }
  // When several members share a kind the last one's name is kept. A list with only one kind gives
  // false with no failure text.
  return !csBinaryName.IsEmpty() && !csOtherName.IsEmpty();
}

}  // namespace module_types
