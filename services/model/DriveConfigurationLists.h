// How the configuration operations ask the drive database manager for its lists: the one step that fetches a
// code or revision list (inside a long COM operation bracket where the call may take long), reads it and traces
// why it could not be had. Each operation keeps its own call, bracket, English retry and trace texts
// as arguments; what it picks from the list is its own (ListChoices.h).
#pragma once
#include <string_view>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "PVComponents/DriveDbListFetch.h"
#include "PVComponents/DriveDbLists.h"
#include "model/DriveInterface.h"

namespace drive_model {


// Where one operation traces a list it could not have, each failure under its own tag: no database manager to
// ask, a failed call (the operation's text, one %08X) and a refused list (the operation's text for a list over
// the limit, one %d; an over-long field is named by the reader).
struct ListTrace {
  const char16_t* pszNoManagerTag;
  const char16_t* pszCallTag;
  const char* pszCallText;
  const char16_t* pszRefusalTag;
  const char* pszLengthText;
};

enum class CodeListKind {
  kConfigCodes,  // GetConfigCodeList, asked with custom code 0
  kRatingCodes,  // GetRatingCodeList, asked with the configuration code
};

// One code list as an operation asks for it.
struct CodeListQuery {
  CodeListKind kind = CodeListKind::kConfigCodes;
  int nBrand = 0;
  int nLanguage = 0;
  int nFamily = 0;
  int nConfig = 0;  // the rating list's configuration code
  int nMajor = 0;
  int nMinor = 0;
  bool bBracketed = false;         // inside a long COM operation bracket
  bool bEnglishWhenEmpty = false;  // an empty list in a language other than 0 is asked again in language 0
  bool bLeadingCodeOnly = false;   // only the list's first code is read, whatever the length of the rest
};

// The listed codes in list order. False, traced, when there is no database manager, the call fails or the
// reader refuses the list; the codes are empty then.
bool FetchCodeList(CDriveInterface& model, const CodeListQuery& query, const ListTrace& trace,
                   std::vector<int>& codes);

enum class RevisionListKind {
  kFamily,             // GetRevisionList
  kRatingCoded,        // GetRevisionListRating
  kBehindCommModule,   // GetPeripheralRevisionList: the device behind a connected communication module
  kPeripheralForHost,  // GetPeripheralRevisionListForHost, with the host drive's definition key
};

// One revision list as an operation asks for it.
struct RevisionListQuery {
  RevisionListKind kind = RevisionListKind::kFamily;
  int nBrand = 0;
  int nLanguage = 0;
  int nFamily = 0;
  int nConfig = 0;
  CString csHostDefinition;  // kPeripheralForHost
  bool bBracketed = false;
};

// The listed revisions in list order; false, traced, as FetchCodeList.
bool FetchRevisionList(CDriveInterface& model, const RevisionListQuery& query, const ListTrace& trace,
                       std::vector<ListedRevision>& revisions);

// The device whose revisions a tree's revision checks and choices are about: the connected communication
// module's port for a module that reaches its network through one, else the drive at port 0, with its codes
// read through the identity operations.
struct RevisionDevice {
  int nPort = 0;
  int nBrand = 0;
  int nLanguage = 0;
  int nFamily = -1;
  int nConfig = 0;
};
RevisionDevice ReadRevisionDevice(CDriveInterface& model, int nModuleType);

// The device's revision list: the peripheral list for a module with a connected communication module (not
// bracketed), the rating list (bracketed) for a rating-coded device, else the family's list (bracketed).
RevisionListQuery RevisionListOf(const CDriveInterface& model, const RevisionDevice& device);

}  // namespace drive_model
