// The list of wizards the drive tools' wizard browser gives for one device: fields each followed by the unit
// separator 0x1F: the encoding version (only 1 is understood), the number of wizards, then per wizard its
// assembly file, class name, description and operation. Read by one pure function, so that the page, its
// tests and the fuzz target share it.
#pragma once
#include <vector>

#include "kpl/afx.h"

namespace drivepage {

inline constexpr WCHAR kWizardFieldSeparator = u'\x1F';

struct WizardListEntry {
  CString assyFile;
  CString className;
  CString description;
  CString operation;
};

// Why a list was refused; each names the failure text the page traces.
enum class WizardListFault {
  None,
  NoSeparator,       // "ERROR: delimiter not found"
  BadVersion,        // "ERROR: bad string format - can not get encoding version"
  NoCountSeparator,  // "ERROR: Failed to find second deliminator in csEncodedListOfWizards"
  BadCount,          // "ERROR: Failed to decode number of wizards" (also a negative count)
  UnknownVersion,    // "ERROR: Only know how to interpret Encoded List of Wizards V1."
  MissingField,      // "ERROR: Failed to get <n> item describing a wizard ..." (missingField says which, 1-4)
};

struct WizardListParse {
  WizardListFault fault = WizardListFault::None;
  int count = 0;      // the number of wizards the list announces (valid once the count was read)
  int missingField = 0;
  std::vector<WizardListEntry> wizards;  // those read before any fault
};

// Reads the version, the count and then at most `maxWizards` wizards (fewer when the list announces fewer).
// A field is the text up to the next separator: a field without one is missing.
WizardListParse ParseWizardList(const CString& text, int maxWizards);

// The failure text of a fault ("" for None).
CString WizardListFaultText(const WizardListParse& parse);

}  // namespace drivepage
