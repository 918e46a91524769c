// The texts the peripheral selection and automatic device configuration dialogs read: the drive database's
// configuration code and peripheral revision lists, the offered port lists, the file name of the registered
// XML library and the safety password typed into the settings dialog. Pure functions: nothing is traced here;
// the dialogs trace what these report.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "PVComponents/DriveDbLists.h"
#include "kpl/afx.h"

namespace peripheral_selection {

// One listed item: its text (a configuration description, or a revision "major.minor") and its number (the
// configuration code, or the revision's entry number).
struct ListedItem {
  int nNumber = 0;
  std::u16string text;
};

// A revision read from a "major.minor" text.
struct RevisionNumbers {
  int nMajor = 0;
  int nMinor = 0;
};

// What a list read found.
struct ListReadResult {
  bool bAccepted = false;           // false: the list was refused whole (see refusal)
  drive_model::ListRefusal refusal;  // why, when refused
  int nSkipped = 0;                 // items left out because their code or revision could not be read
};

// "code;text;code;text;..." (codes of at most six characters, texts of at most 32, at most 2048 characters in
// all). An item whose code is not a plain decimal number is skipped; so is a code whose text never closes.
ListReadResult ReadConfigCodeItems(std::u16string_view list, std::vector<ListedItem>& items);

// "number;major.minor;..." (same limits). An item whose revision is not two decimal numbers around one "." is
// skipped, so that every item handed out splits cleanly.
ListReadResult ReadRevisionItems(std::u16string_view list, std::vector<ListedItem>& items);

// Whether the port device dialog offers a device type of family 0 (or 255) with that configuration code under
// the drive's option bits (0x100000: family-0 codes up to 15; 0x200000: family-0 codes 16 to 127 but 33, and
// converters up to 127; 0x400000: codes from 128 of both families; none: every family-0 code).
bool OffersDeviceType(int options, bool family255, int code);

// A revision text of two decimal numbers (one to six digits each) around one ".". False for anything else.
bool SplitRevisionText(std::u16string_view text, RevisionNumbers& revision);

// The version in an XML library's file name read with the pattern "msxml%lf" (the literal prefix, then a
// floating-point number as the C library reads one). False when the prefix or the number is missing.
bool ReadXmlLibraryVersion(const CString& fileName, double& version);

// The file name after the last "\" of a path (the whole text when it has none).
CString FileNameOfPath(const CString& path);

// The safety password as typed: an empty text is 0, else a whole unsigned decimal of 32 bits (blanks around
// it allowed, no sign). False for anything else; `password` is then untouched.
bool ReadSafetyPassword(const CString& text, ULONG& password);

}  // namespace peripheral_selection
