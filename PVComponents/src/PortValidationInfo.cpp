/*
 * Reads port validation XML into port moves and device identities by walking the child nodes and
 * comparing their names. LoadPortValidationXml turns a text into a root node, and
 * ReadPortValidationNode takes the primary move and the further moves from it, or from each
 * DisplacedPort child when a list is read. Each info keeps the XML of its own node, which
 * ReadPortValidationXml parses again when the identity at one end of a move is wanted. Parse
 * failures are not reported as errors: they show as null nodes, port -1, an empty info or a result
 * of 0.
 */
#include "PVComponents/PortValidationInfo.h"

#include <functional>

namespace {

// The comparison ignores case, and a node whose name cannot be read matches nothing.
bool NameIs(const IXMLDOMNodePtr& node, const WCHAR* name) {
  _bstr_t nodeName;
  if (node->get_nodeName(nodeName.GetAddress()) != S_OK) return false;
  const WCHAR* text = nodeName;
  return _wcsicmp(text != nullptr ? text : u"", name) == 0;
}

// Calls `visit` for each child of `node` in order until it answers false.
void ForEachChild(const IXMLDOMNodePtr& node, const std::function<bool(const IXMLDOMNodePtr&)>& visit) {
  IXMLDOMNodePtr child;
  if (node == nullptr || node->get_firstChild(&child) != S_OK) return;
  while (child) {
    if (!visit(child)) return;
    // A fresh pointer on each turn stays null when there is no next sibling or the call fails, and
    // that ends the loop.
    IXMLDOMNodePtr next;
    child->get_nextSibling(&next);
    child = next;
  }
}

IXMLDOMNodePtr FirstChildNamed(const IXMLDOMNodePtr& node, const WCHAR* name) {
  IXMLDOMNodePtr found;
  ForEachChild(node, [&](const IXMLDOMNodePtr& child) {
    if (NameIs(child, name)) found = child;
    return !found;
  });
  return found;
}

CString TextOf(const IXMLDOMNodePtr& node) {
  _bstr_t text;
  node->get_text(text.GetAddress());
  const WCHAR* chars = text;
  return CString(chars != nullptr ? chars : u"");
}

// Null counts as having no children, so callers can pass the result of a search without checking
// it first.
bool HasChildren(const IXMLDOMNodePtr& node) {
  VARIANT_BOOL has = VARIANT_FALSE;
  return node != nullptr && node->hasChildNodes(&has) == S_OK && has == VARIANT_TRUE;
}

struct IdentityField {
  const WCHAR* name;
  int PortDeviceIdentity::*field;
};

// Each row ties an element name to the member that receives its number, so a further field needs
// only a row here.
constexpr IdentityField kIdentityFields[] = {
    {u"VendorID", &PortDeviceIdentity::nVendorID},
    {u"Language", &PortDeviceIdentity::nLanguage},
    {u"FamilyCode", &PortDeviceIdentity::nFamilyCode},
    {u"ConfigCode", &PortDeviceIdentity::nConfigCode},
    {u"MajorRev", &PortDeviceIdentity::nMajorRev},
    {u"MinorRev", &PortDeviceIdentity::nMinorRev},
    {u"CustomCode", &PortDeviceIdentity::nCustomCode},
    {u"CustomMajorRev", &PortDeviceIdentity::nCustomMajorRev},
    {u"CustomMinorRev", &PortDeviceIdentity::nCustomMinorRev},
};

}  // namespace

// Both outputs are cleared first and set only after every step has succeeded, so a caller sees
// either both or neither. Malformed XML is caught by the comparison with S_OK, since loadXML then
// answers S_FALSE, which FAILED would let through.
void LoadPortValidationXml(const CString& xml, IXMLDOMNodePtr& root, IXMLDOMDocumentPtr& document) {
  root = nullptr;
  document = nullptr;
  if (xml.IsEmpty()) return;
  IXMLDOMDocumentPtr loaded;
  if (FAILED(loaded.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER)) || !loaded) return;
  VARIANT_BOOL parsed = VARIANT_FALSE;
  if (loaded->loadXML(_bstr_t(xml.GetString()), &parsed) != S_OK || parsed != VARIANT_TRUE) return;
  IXMLDOMElementPtr element;
  if (loaded->get_documentElement(&element) != S_OK) return;
  root = element;
  document = loaded;
}

// The number is taken from the start of the text: "12" gives 12, "3A" gives 3, an empty text gives
// -1. A null node also gives -1.
int GetPortNumber(const IXMLDOMNodePtr& node) {
  IXMLDOMNodePtr port = FirstChildNamed(node, u"Port");
  if (!port) return -1;
  // A text that does not begin with a number names no port (the C conversion would make it port 0).
  const CString text = TextOf(port);
  WCHAR* end = nullptr;
  const LONG number = wcstol(text.GetString(), &end, 10);
  return end == text.GetString() ? -1 : static_cast<int>(number);
}

// An end that is missing keeps -1. When an element is repeated, the last one counts.
PortMove ReadPortPair(const IXMLDOMNodePtr& node) {
  PortMove move{-1, -1};
  ForEachChild(node, [&](const IXMLDOMNodePtr& child) {
    if (NameIs(child, u"OriginalPort"))
      move.first = GetPortNumber(child);
    else if (NameIs(child, u"ReplacementPort"))
      move.second = GetPortNumber(child);
    return true;
  });
  return move;
}

// A null or childless node gives an info with an empty m_strXml, which callers read as "nothing
// here".
QXPortValidationInfo ReadPortValidationNode(const IXMLDOMNodePtr& node) {
  QXPortValidationInfo info;
  if (!HasChildren(node)) return info;
  _bstr_t xml;
  node->get_xml(xml.GetAddress());
  info.m_strXml = static_cast<const WCHAR*>(xml);
  ForEachChild(node, [&](const IXMLDOMNodePtr& child) {
    if (NameIs(child, u"PrimaryAction"))
      info.m_PrimaryMove = ReadPortPair(child);
    else if (NameIs(child, u"MovePort"))
      info.m_FurtherMoves.push_back(ReadPortPair(child));
    return true;
  });
  return info;
}

QXPortValidationInfo ParsePortValidationInfo(const CString& xml) {
  IXMLDOMNodePtr root;
  IXMLDOMDocumentPtr document;
  LoadPortValidationXml(xml, root, document);
  return ReadPortValidationNode(root);
}

// An entry is kept when at least one end of its primary move has a port: {-1, 4} stays, {-1, -1}
// is dropped even if it has further moves.
void ParsePortValidationInfoList(const CString& xml, std::vector<QXPortValidationInfo>& list) {
  list.clear();
  IXMLDOMNodePtr root;
  IXMLDOMDocumentPtr document;
  LoadPortValidationXml(xml, root, document);
  ForEachChild(root, [&](const IXMLDOMNodePtr& child) {
    if (!NameIs(child, u"DisplacedPort")) return true;
    QXPortValidationInfo info = ReadPortValidationNode(child);
    if (!info.m_strXml.IsEmpty() && (info.m_PrimaryMove.first >= 0 || info.m_PrimaryMove.second >= 0))
      list.push_back(std::move(info));
    return true;
  });
}

// Action -1 chooses the primary action, and 0 or more the MovePort of that index, in the same
// order as m_FurtherMoves; other values give 0. The identity is reset first, so it holds no old
// values when the result is 0.
int QXPortValidationInfo::ReadPortValidationXml(int action, int originalEnd, PortDeviceIdentity& identity) const {
  identity = PortDeviceIdentity{};
  if (m_strXml.IsEmpty()) return 0;
  IXMLDOMNodePtr root;
  IXMLDOMDocumentPtr document;
  LoadPortValidationXml(m_strXml, root, document);
  IXMLDOMNodePtr chosen;
  if (action == -1) {
    chosen = FirstChildNamed(root, u"PrimaryAction");
  } else if (action >= 0) {
    int moves = 0;
    ForEachChild(root, [&](const IXMLDOMNodePtr& child) {
      // The count goes up only at MovePort nodes, because && skips it for other names. With action
      // 1 the first MovePort compares 0 and the second compares 1 and is chosen.
      if (NameIs(child, u"MovePort") && moves++ == action) chosen = child;
      return !chosen;
    });
  }
  if (!chosen) return 0;
  IXMLDOMNodePtr end = FirstChildNamed(chosen, originalEnd != 0 ? u"OriginalPort" : u"ReplacementPort");
  if (!HasChildren(end)) return 0;
  // Fields without an element keep the value of a fresh identity, and text that is not a number is
  // stored as 0.
  ForEachChild(end, [&](const IXMLDOMNodePtr& child) {
    for (const IdentityField& field : kIdentityFields)
      if (NameIs(child, field.name)) identity.*field.field = _wtoi(TextOf(child).GetString());
    return true;
  });
  return 1;
}
