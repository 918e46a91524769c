// The reading of module-type files: XML files that describe the members a device adds to the module's
// connection. A file has a top-level "KPLModuleTypes" element holding "ModuleType" elements (each with a
// "ProductCode" child, a decimal product code), "DataType" elements (a "Name" attribute and a "Members" child
// of "Member" elements) and "Connection" elements whose "InputTag" and "OutputTag" children hold "DataType"
// elements naming the data type of each direction. A "Member" has the attributes "Name", optionally "Target"
// (the member it is a bit of) and "Hidden", and may hold nested "Member" elements. Element and attribute
// names are compared without regard to case; attribute values are compared exactly.
//
// The files come from outside the plug-in: anything that is not such a file reads as "nothing found".
#pragma once
#include <vector>

#include "kpl/afx.h"
#include "kpl/msxml.h"

namespace module_types {

// A module-type document from a file or a text; null when it cannot be loaded or parsed.
IXMLDOMDocumentPtr LoadFile(const CString& csPath);
IXMLDOMDocumentPtr LoadText(const CString& csText);
// The top-level "KPLModuleTypes" element; null when there is none.
IXMLDOMNodePtr TopElement(const IXMLDOMDocumentPtr& document);

// The product codes the document declares, in element order, each once, without the codes of the multi-drive
// adapters (35840, 34048) and of the two devices never described by such files (11, 1822). False when the
// document has no top-level element.
bool ReadProductCodes(const IXMLDOMDocumentPtr& document, std::vector<int>& codes);

// The name of the connection's data type for one direction. With a tag prefix the first data type whose name
// holds the prefix after its first character is taken, else the first one; without a prefix the first one.
// Empty when there is none or it has no name.
CString ConnectionDataTypeName(const IXMLDOMNodePtr& top, bool bInput, const CString* pTagPrefix);
// The members of the named data type (the first "DataType" of that exact name), each prefixed by the port
// name, concatenated; empty when the data type or its members are missing.
CString PortMembersText(const IXMLDOMNodePtr& top, const CString& csDataTypeName, const CString& csPortName);
// The member's XML text with its names and targets, and those of its nested members, prefixed by "prefix_";
// empty for a hidden member (a hidden nested member keeps its names and stays in the text).
CString PrefixMemberNames(const IXMLDOMNodePtr& member, const CString& csPrefix);

// The binary and the other member name of a data type's member list, and the length of its longest name.
// `pszFailure` names why it failed (null when the list read but lacks one of the two names).
bool ReadIOPieces(const IXMLDOMNodePtr& element, CString& csBinaryName, CString& csOtherName, int* pnLongest,
                  const char** pszFailure);

}  // namespace module_types
