/*
 * Reads and rewrites data type XML through the MSXML DOM. The small helpers pass null nodes
 * through and turn failed calls into null, empty or false, so the two larger operations can chain
 * them and test once at the end. One operation looks up the predefined member names and remembers
 * its last four texts in a static list shared by all threads under a mutex. The other parses an
 * exported text, cuts and extends each data type in that private document through the caller's
 * callbacks, and serialises the result only when every type succeeded.
 */
#include "extension/DataTypeXml.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "model/CrcEngine.h"

namespace data_types {

IXMLDOMDocumentPtr LoadText(const CString& csText) {
  IXMLDOMDocumentPtr document;
  if (FAILED(document.CreateInstance(CLSID_DOMDocument40, nullptr, CLSCTX_SERVER)) || document == nullptr)
    return nullptr;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const HRESULT hr = document->loadXML(_bstr_t(csText.GetString()), &loaded);
  // For malformed text loadXML returns S_FALSE, which FAILED would let pass, hence the exact
  // comparison with S_OK.
  return hr == S_OK && loaded == VARIANT_TRUE ? document : nullptr;
}

IXMLDOMNodePtr SelectNode(const IXMLDOMNodePtr& node, const char16_t* pszPath) {
  IXMLDOMNodePtr found;
  // A path without a match gives S_FALSE and a bad path an error code; both differ from S_OK.
  if (node == nullptr || node->selectSingleNode(_bstr_t(pszPath), &found) != S_OK) return nullptr;
  return found;
}

CString TextOf(const IXMLDOMNodePtr& node) {
  _bstr_t text;
  if (node == nullptr || node->get_text(text.GetAddress()) != S_OK) return CString();
  // A _bstr_t that holds no string converts to a null pointer, which must not reach the CString as
  // text.
  const WCHAR* chars = text;
  return CString(chars != nullptr ? chars : u"");
}

CString XmlOf(const IXMLDOMNodePtr& node) {
  _bstr_t text;
  if (node == nullptr || node->get_xml(text.GetAddress()) != S_OK) return CString();
  const WCHAR* chars = text;
  return CString(chars != nullptr ? chars : u"");
}

// When the attribute is missing csValue keeps its old content. GraftOne relies on this to hold on
// to the last status type found.
bool AttributeOf(const IXMLDOMNodePtr& node, const char16_t* pszName, CString& csValue) {
  // The assignment queries for the element interface, so comments and text nodes give null here
  // and have no attributes.
  IXMLDOMElementPtr element = node;
  if (element == nullptr) return false;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = element->getAttribute(_bstr_t(pszName), &value);
  const bool found = hr == S_OK && value.vt == VT_BSTR;
  if (found) csValue = CString(value.bstrVal != nullptr ? value.bstrVal : u"");
  // The variant owns the string that getAttribute returned, so it is freed only after the text has
  // been copied out.
  VariantClear(&value);
  return found;
}

bool IsElementNamed(const IXMLDOMNodePtr& node, const char16_t* pszName) {
  DOMNodeType type = NODE_INVALID;
  if (node == nullptr || node->get_nodeType(&type) != S_OK || type != NODE_ELEMENT) return false;
  _bstr_t name;
  if (node->get_nodeName(name.GetAddress()) != S_OK) return false;
  const WCHAR* chars = name;
  return chars != nullptr && CString(chars) == pszName;
}

// The child can be of any node kind, a comment included; callers that need elements check for that
// themselves.
IXMLDOMNodePtr FirstChild(const IXMLDOMNodePtr& node) {
  IXMLDOMNodePtr child;
  if (node == nullptr || node->get_firstChild(&child) != S_OK) return nullptr;
  return child;
}

IXMLDOMNodePtr LastChild(const IXMLDOMNodePtr& node) {
  IXMLDOMNodePtr child;
  if (node == nullptr || node->get_lastChild(&child) != S_OK) return nullptr;
  return child;
}

IXMLDOMNodePtr NextSibling(const IXMLDOMNodePtr& node) {
  IXMLDOMNodePtr next;
  if (node == nullptr || node->get_nextSibling(&next) != S_OK) return nullptr;
  return next;
}

IXMLDOMNodePtr DocumentElement(const IXMLDOMDocumentPtr& document) {
  IXMLDOMElementPtr element;
  if (document == nullptr || document->get_documentElement(&element) != S_OK) return nullptr;
  return element;
}

CString WithoutTabsAndLineEnds(const CString& csText) {
  CString result;
  for (int i = 0; i < csText.GetLength(); ++i) {
    const WCHAR c = csText[i];
    if (c != u'\t' && c != u'\n' && c != u'\r') result += c;
  }
  return result;
}

uint32_t ChecksumOfText(const CString& csText) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(csText.GetLength()) * 2);
  for (int i = 0; i < csText.GetLength(); ++i) {
    // Splitting the unit by mask and shift keeps the checksum independent of the machine's byte
    // order: "A" (0x0041) gives the bytes 0x41 and 0x00. Type names are built from this value, so
    // it must come out the same everywhere.
    const auto unit = static_cast<uint16_t>(csText[i]);
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  CCrcEngine crc;
  uint32_t checksum = 0;
  crc.Compute(bytes.data(), static_cast<int64_t>(bytes.size()), &checksum);
  return checksum;
}

namespace {

// The Member element children of a node, in document order.
std::vector<IXMLDOMNodePtr> MembersOf(const IXMLDOMNodePtr& node) {
  // The nodes are collected before anyone acts on them, because GraftOne removes or moves members
  // while it loops, and a removed node no longer leads to its next sibling.
  std::vector<IXMLDOMNodePtr> members;
  for (IXMLDOMNodePtr child = FirstChild(node); child != nullptr; child = NextSibling(child))
    if (IsElementNamed(child, u"Member")) members.push_back(child);
  return members;
}

// Only the presence of the attribute counts; an empty Target still marks a bit member.
bool HasTarget(const IXMLDOMNodePtr& member) {
  CString target;
  return AttributeOf(member, u"Target", target);
}

// One data type cut back to its leading members and grafted; false on failure.
bool GraftOne(const IXMLDOMNodePtr& dataType, const IXMLDOMNodePtr& documentElement, const GraftRequest& request,
              CString& csNewName, bool& bNothingToChange) {
  CString oldName;
  AttributeOf(dataType, u"Name", oldName);
  IXMLDOMNodePtr parent;
  bool bitsSeen = false;
  bool cutting = false;
  CString statusType;
  // With the members Status, Bit0, Bit1, Speed, Ref and Actual, where only the bits have a Target,
  // Bit0 sets bitsSeen and Speed sets cutting. Speed itself stays, since the removal test stands
  // before the flag is set, and Ref and Actual are removed.
  for (const IXMLDOMNodePtr& member : MembersOf(FirstChild(dataType))) {
    IXMLDOMNodePtr memberParent;
    if (member->get_parentNode(&memberParent) != S_OK || memberParent == nullptr) return false;
    parent = memberParent;
    if (cutting) {
      IXMLDOMNodePtr removed;
      if (parent->removeChild(member, &removed) != S_OK) return false;
      continue;
    }
    const bool target = HasTarget(member);
    if (!bitsSeen && target)
      bitsSeen = true;
    else if (bitsSeen && !target)
      cutting = true;
    // Each plain member before the first bit overwrites the value, so the one directly in front of
    // the bits decides. A bit member has set the flag by now and is not read.
    if (!bitsSeen) AttributeOf(member, u"DataType", statusType);
  }
  if (parent == nullptr) parent = FirstChild(FirstChild(documentElement));
  if (parent == nullptr) return false;

  CString graft;
  // Calling an empty std::function would throw, so both callbacks are tested before use.
  if (!request.graftText || !request.graftText(statusType, graft, bNothingToChange)) return false;
  // Members may already have been cut at this point. That has no effect, because GraftDataTypes
  // then answers "1" and drops the document.
  if (bNothingToChange) return true;
  if (!request.newName || !request.newName(oldName, ChecksumOfText(graft), csNewName)) return false;
  IXMLDOMElementPtr element = dataType;
  if (element == nullptr) return false;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(csNewName.GetString());
  const HRESULT hr = element->setAttribute(_bstr_t(u"Name"), name);
  // Frees the allocated name before the result is examined, so the failure path does not leak it.
  VariantClear(&name);
  if (hr != S_OK) return false;

  IXMLDOMDocumentPtr graftDocument = LoadText(graft);
  IXMLDOMNodePtr graftElement = DocumentElement(graftDocument);
  if (graftElement == nullptr) return false;
  for (const IXMLDOMNodePtr& member : MembersOf(graftElement)) {
    IXMLDOMNodePtr appended;
    // appendChild moves the node out of the graft document. If it fails halfway, the caller
    // returns an empty text and the partly grafted type is discarded.
    if (parent->appendChild(member, &appended) != S_OK) return false;
  }
  return true;
}

// ReadPredefinedNames of a text: the two names and whether the text parsed.
struct PredefinedNames {
  CString csText, csFirst, csSecond;
  // Failures are remembered too, so a text that did not parse is not tried again while it is in
  // the list.
  bool bRead = false;
};

bool ReadPredefinedNamesOfText(const CString& csExportedXml, CString& csFirst, CString& csSecond);

}  // namespace

bool ReadPredefinedNames(const CString& csExportedXml, CString& csFirst, CString& csSecond) {
  // The modules of a project export the same few data types over and over (every drive of a type and
  // configuration the same input and output types): the names of the texts read last are kept, newest first,
  // so that each such text is parsed once rather than once for each module.
  static std::mutex lock;
  static std::array<PredefinedNames, 4> recent;
  // The lock is held during parsing as well, so a second thread asking for the same new text waits
  // and then finds it in the list.
  const std::lock_guard<std::mutex> hold(lock);
  for (size_t at = 0; at < recent.size(); ++at) {
    // An empty text marks an unused slot, which is why empty input is not stored further down.
    if (recent[at].csText.IsEmpty() || recent[at].csText != csExportedXml) continue;
    // Moves the hit to the front and shifts the entries before it back by one: A B C D with a hit
    // on C becomes C A B D.
    std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(at),
                recent.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    csFirst = recent.front().csFirst;
    csSecond = recent.front().csSecond;
    return recent.front().bRead;
  }
  const bool bRead = ReadPredefinedNamesOfText(csExportedXml, csFirst, csSecond);
  if (!csExportedXml.IsEmpty()) {
    // Rotating through reverse iterators shifts the list back by one, A B C D to D A B C, and the
    // new entry then overwrites D, the one unused for longest.
    std::rotate(recent.rbegin(), recent.rbegin() + 1, recent.rend());
    recent.front() = PredefinedNames{csExportedXml, csFirst, csSecond, bRead};
  }
  return bRead;
}

namespace {

bool ReadPredefinedNamesOfText(const CString& csExportedXml, CString& csFirst, CString& csSecond) {
  // Cleared first, so a text that does not parse leaves no names from an earlier call behind.
  csFirst.Empty();
  csSecond.Empty();
  IXMLDOMDocumentPtr document = LoadText(csExportedXml);
  if (document == nullptr) return false;
  const IXMLDOMNodePtr members = LastChild(FirstChild(DocumentElement(document)));
  bool counted = false;
  bool bitsSeen = false;
  for (const IXMLDOMNodePtr& member : MembersOf(members)) {
    CString name;
    AttributeOf(member, u"Name", name);
    // Skipped before both tests, so a pad neither becomes the first name nor ends the run of bits:
    // pad, Status, Bit0, pad, Speed gives Status and Speed.
    if (name == u"pad") continue;
    if (!counted) {
      csFirst = name;
      counted = true;
    }
    const bool target = HasTarget(member);
    if (!bitsSeen && target) {
      bitsSeen = true;
    } else if (bitsSeen && !target) {
      csSecond = name;
      break;
    }
  }
  // A parsed text counts as read even if it has no members; the names are then empty.
  return true;
}

}  // namespace

CString GraftDataTypes(const CString& csExportedXml, const GraftRequest& request, CString& csLastNewName) {
  IXMLDOMDocumentPtr document = LoadText(csExportedXml);
  const IXMLDOMNodePtr documentElement = DocumentElement(document);
  if (documentElement == nullptr) return CString();
  std::vector<IXMLDOMNodePtr> dataTypes;
  for (IXMLDOMNodePtr child = FirstChild(documentElement); child != nullptr; child = NextSibling(child)) {
    DOMNodeType type = NODE_INVALID;
    // Comments and other non-element nodes are left out here, so they are not grafted, yet they
    // remain in the document.
    if (child->get_nodeType(&type) == S_OK && type == NODE_ELEMENT) dataTypes.push_back(child);
  }
  for (const IXMLDOMNodePtr& dataType : dataTypes) {
    bool nothingToChange = false;
    CString newName;
    if (!GraftOne(dataType, documentElement, request, newName, nothingToChange)) return CString();
    // One type with nothing to change settles the answer for the whole text, and grafts made on
    // earlier types are dropped with the document.
    if (nothingToChange) return CString(u"1");
    csLastNewName = newName;
  }
  return XmlOf(documentElement);
}

}  // namespace data_types
