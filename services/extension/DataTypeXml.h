// The connection's data types as XML texts, free of host and drive model: small DOM helpers, the walk that
// finds the predefined member names, and the cut-and-graft that replaces a data type's trailing members by
// the members the drive produces now. Exported texts come from the host; every function here answers a clean
// failure for a text it cannot use.
#pragma once
#include <cstdint>
#include <functional>

#include "kpl/afx.h"
#include "kpl/msxml.h"

namespace data_types {

// The parsed document, or null when the text is not well-formed XML.
IXMLDOMDocumentPtr LoadText(const CString& csText);
// The first node the path selects, or null (also for a path that does not parse).
IXMLDOMNodePtr SelectNode(const IXMLDOMNodePtr& node, const char16_t* pszPath);
CString TextOf(const IXMLDOMNodePtr& node);
CString XmlOf(const IXMLDOMNodePtr& node);
bool AttributeOf(const IXMLDOMNodePtr& node, const char16_t* pszName, CString& csValue);
bool IsElementNamed(const IXMLDOMNodePtr& node, const char16_t* pszName);
IXMLDOMNodePtr FirstChild(const IXMLDOMNodePtr& node);
IXMLDOMNodePtr LastChild(const IXMLDOMNodePtr& node);
IXMLDOMNodePtr NextSibling(const IXMLDOMNodePtr& node);
IXMLDOMNodePtr DocumentElement(const IXMLDOMDocumentPtr& document);

// The text without tabs, line feeds and carriage returns (the form the stored copies are kept and compared in).
CString WithoutTabsAndLineEnds(const CString& csText);
// CRC-32 of the text's UTF-16 code units written low byte first, without a terminator.
uint32_t ChecksumOfText(const CString& csText);

// The first and second predefined member names of an exported data type: the Member elements of the last
// child of the document element's first child, "pad" passed over; the first counted name, then the first
// member without Target after the first run of bit members. False when the text does not parse.
bool ReadPredefinedNames(const CString& csExportedXml, CString& csFirst, CString& csSecond);

// What the cut-and-graft asks of its caller for each data type.
struct GraftRequest {
  // The member text to graft (a document element holding Member elements) for the type whose status member
  // has this data type. 1 with the text; 1 with bNothingToChange set when the types are to stay as they are;
  // 0 on failure.
  std::function<int(const CString& csStatusType, CString& csGraft, bool& bNothingToChange)> graftText;
  // The type's new name from its old name and the checksum of its graft text; 0 when it cannot be formed.
  std::function<int(const CString& csOldName, uint32_t lChecksum, CString& csNewName)> newName;
};

// Keeps each DataType's members up to its first run of bit members and the one member after that run, and
// appends the grafted members, renaming the type by the checksum of the graft text. The new XML of the
// document element; "1" when nothing is to change; empty on any failure (a text that does not parse, a type
// without members to graft onto, a graft text that does not parse, a name that cannot be formed).
// `csLastNewName` gets the last type's new name.
CString GraftDataTypes(const CString& csExportedXml, const GraftRequest& request, CString& csLastNewName);

}  // namespace data_types

namespace data_types {

// The embedded-controller drive's data type: the first `nPredefined` plain members (those without "Target";
// bit members with "Target" that follow a plain member belong to it) are kept, together with the one plain
// member after them, the rest are removed, and the graft text's Member elements are appended after the kept
// ones. With `nPredefined` 0 every member goes. Each DataType under the document element is renamed through
// `newName` with the checksum of the graft text. `csFirstTypeXml` gets the XML of the document element's first
// child. False on any failure, among them a type with fewer plain members than `nPredefined` (nothing to
// graft onto).
bool GraftAfterPredefinedMembers(const CString& csExportedXml, int nPredefined, const CString& csGraft,
                                 const std::function<int(const CString& csOldName, uint32_t lChecksum,
                                                         CString& csNewName)>& newName,
                                 CString& csFirstTypeXml);

}  // namespace data_types
