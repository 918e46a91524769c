/*
 * Splits an encoded wizard list into entries and turns a parse fault into its message.
 * ParseWizardList moves one position through the text with TakeWizardField, stops at the first
 * fault and returns it with what was read until then. WizardListFaultText works from that result
 * alone.
 */
#include "WizardListText.h"

#include "PVComponents/TextUtilities.h"

namespace drivepage {
namespace {

// Takes the text from `position` up to the next separator into `field` and moves past the separator.
bool TakeWizardField(const CString& text, int& position, CString& field) {
  // Two separators in a row give an empty field, which counts as found. On failure neither
  // `position` nor `field` changes.
  const int end = text.Find(kWizardFieldSeparator, position);
  if (end < 0) return false;
  field = text.Mid(position, end - position);
  position = end + 1;
  return true;
}

}  // namespace

WizardListParse ParseWizardList(const CString& text, int maxWizards) {
  WizardListParse parse;
  int position = 0;
  CString field;
  if (!TakeWizardField(text, position, field)) {
    parse.fault = WizardListFault::NoSeparator;
    return parse;
  }
  unsigned int version = 0;
  if (!StringToUInt(field, version)) {
    parse.fault = WizardListFault::BadVersion;
    return parse;
  }
  if (!TakeWizardField(text, position, field)) {
    parse.fault = WizardListFault::NoCountSeparator;
    return parse;
  }
  // A negative count would lower the caller's running total and shift items between devices: refused.
  int count = 0;
  if (!StringToInt(field, count) || count < 0) {
    parse.fault = WizardListFault::BadCount;
    return parse;
  }
  // Stored before the version is judged, so a list of an unknown version still reports its count.
  parse.count = count;
  if (version != 1) {
    parse.fault = WizardListFault::UnknownVersion;
    return parse;
  }
  // With 5 announced and a limit of 3, three are read and count stays 5. A limit of zero or less
  // reads none, without a fault.
  const int wanted = maxWizards < parse.count ? maxWizards : parse.count;
  for (int index = 0; index < wanted; ++index) {
    WizardListEntry entry;
    // The order of these pointers is the order of the fields in the text.
    CString* fields[] = {&entry.assyFile, &entry.className, &entry.description, &entry.operation};
    for (int n = 0; n < 4; ++n) {
      if (!TakeWizardField(text, position, *fields[n])) {
        parse.fault = WizardListFault::MissingField;
        // Counted from 1: a missing description gives 3.
        parse.missingField = n + 1;
        return parse;
      }
    }
    // Added only once all four fields are read, so a fault in the second wizard leaves just the
    // first in the list.
    parse.wizards.push_back(entry);
  }
  return parse;
}

CString WizardListFaultText(const WizardListParse& parse) {
  switch (parse.fault) {
    case WizardListFault::None: return CString();
    case WizardListFault::NoSeparator: return CString(u"ERROR: delimiter not found");
    case WizardListFault::BadVersion: return CString(u"ERROR: bad string format - can not get encoding version");
    case WizardListFault::NoCountSeparator:
      return CString(u"ERROR: Failed to find second deliminator in csEncodedListOfWizards");
    case WizardListFault::BadCount: return CString(u"ERROR: Failed to decode number of wizards");
    case WizardListFault::UnknownVersion:
      return CString(u"ERROR: Only know how to interpret Encoded List of Wizards V1.");
    case WizardListFault::MissingField: {
      static const WCHAR* const kOrdinals[] = {u"1st", u"2nd", u"3rd", u"4th"};
      // Keeps the index within kOrdinals even when missingField is still its default 0.
      const int n = parse.missingField >= 1 && parse.missingField <= 4 ? parse.missingField : 1;
      CString message;
      message.Format(u"ERROR: Failed to get %s item describing a wizard from Encoded List Of Wizards!", kOrdinals[n - 1]);
      return message;
    }
  }
  return CString();
}

}  // namespace drivepage
