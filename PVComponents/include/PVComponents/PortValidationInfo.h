// The record of one port action of the drive database server's port validation answer (a device leaving
// one port and occupying another, further devices that must move), read from the answer's XML.
//
// The XML vocabulary (element names without regard to case; the root's name is not checked; decimal texts):
//   action element: "PrimaryAction" (one move) and "MovePort" (further moves), each with "OriginalPort" and
//   "ReplacementPort" ends; an end holds "Port" and the identity values "VendorID", "Language", "FamilyCode",
//   "ConfigCode", "MajorRev", "MinorRev", "CustomCode", "CustomMajorRev", "CustomMinorRev". A displacement
//   list's root holds "DisplacedPort" elements, each an action element.
// Texts that are empty or do not parse give a fresh record, an empty list or 0; nothing is logged.
#pragma once
#include <utility>
#include <vector>

#include "kpl/afx.h"
#include "kpl/msxml.h"

// The identity of the device at one end of an action; 0 where nothing was read.
struct PortDeviceIdentity {
  int nVendorID = 0;
  int nLanguage = 0;
  int nFamilyCode = 0;
  int nConfigCode = 0;
  int nMajorRev = 0;
  int nMinorRev = 0;
  int nCustomCode = 0;
  int nCustomMajorRev = 0;
  int nCustomMinorRev = 0;
};

// (original port, replacement port); -1 where there is none.
using PortMove = std::pair<int, int>;

class QXPortValidationInfo {
 public:
  QXPortValidationInfo() = default;
  QXPortValidationInfo(const QXPortValidationInfo&) = default;
  QXPortValidationInfo& operator=(const QXPortValidationInfo&) = default;
  virtual ~QXPortValidationInfo() = default;

  // Reads the identity of the device at one end of an action from the record's text: action -1 is the
  // primary action, 0 and up the further moves in order; `originalEnd` non-zero reads the original end,
  // else the replacement end. 1 when that end was found and had content, else 0 (identity all 0).
  int ReadPortValidationXml(int action, int originalEnd, PortDeviceIdentity& identity) const;

  CString m_strXml;                    // the XML text of the action element, with its whole content
  PortMove m_PrimaryMove{-1, -1};      // the ports of the primary action
  std::vector<PortMove> m_FurtherMoves;  // one per further move, in document order
};

// The record of an action given as XML text (its root is the action element).
QXPortValidationInfo ParsePortValidationInfo(const CString& xml);
// The records of a displacement list: one per "DisplacedPort" that names at least one port. `list` is
// emptied first.
void ParsePortValidationInfoList(const CString& xml, std::vector<QXPortValidationInfo>& list);
// The record of an action element (a fresh record for a null node or one without children).
QXPortValidationInfo ReadPortValidationNode(const IXMLDOMNodePtr& node);
// The ports of the "OriginalPort" and "ReplacementPort" children of a move element (a later one wins).
PortMove ReadPortPair(const IXMLDOMNodePtr& node);
// The number in the first "Port" child of an end element; -1 when there is none or its text is not a number.
int GetPortNumber(const IXMLDOMNodePtr& node);
// Loads the text into a new document with default settings; both outputs stay null when the text is
// empty, the document cannot be created or the text does not parse.
void LoadPortValidationXml(const CString& xml, IXMLDOMNodePtr& root, IXMLDOMDocumentPtr& document);
