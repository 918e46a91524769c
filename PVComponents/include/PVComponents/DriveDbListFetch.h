// One list asked of the drive database manager and read with the one reader (DriveDbLists.h). What the
// callers do differently is said in the request: which list, whether each call runs inside a long COM operation
// bracket, and whether an empty list in another language is asked again in language 0. What a failed call or a
// refused list means, and how it is traced, stays with the caller: the answer says which of the two it was.
#pragma once
#include <string>
#include <vector>

#include "PVComponents/DriveDbLists.h"
#include "PVComponents/LongCOMOperation.h"
#include "drivedb/DriveDbCore.h"

namespace drive_model {

enum class DriveDbList {
  kRevisions,                   // GetRevisionList(brand, language, family, 0)
  kRatingRevisions,             // GetRevisionListRating(brand, language, family, config, 0)
  kPeripheralRevisions,         // GetPeripheralRevisionList(brand, language, family, config)
  kPeripheralRevisionsForHost,  // GetPeripheralRevisionListForHost(brand, language, family, config, host key)
  kConfigCodes,                 // GetConfigCodeList(brand, language, family, 0, major, minor)
  kRatingCodes,                 // GetRatingCodeList(brand, language, family, config, 0, major, minor)
};

// The manager's method that answers `list`, for traces.
const char* DriveDbListCallName(DriveDbList list);

struct DriveDbListRequest {
  DriveDbList list = DriveDbList::kRevisions;
  LONG nBrand = 0;
  LONG nLanguage = 0;
  LONG nFamily = 0;
  LONG nConfig = 0;
  LONG nMajor = 0;  // the code lists' revision
  LONG nMinor = 0;
  std::u16string hostDefinition;          // kPeripheralRevisionsForHost: the host drive's definition key
  CLongCOMOperation* pBracket = nullptr;  // each call runs inside this bracket; none when null
  bool bEnglishWhenEmpty = false;         // an empty list in a language other than 0 is asked again in language 0
};

struct DriveDbListAnswer {
  HRESULT hr = E_POINTER;        // the last call's result; E_POINTER without a manager
  bool bAskedInEnglish = false;  // the list came from the second call, in language 0
  std::u16string text;           // the list as the manager answered it
  ListRefusal refusal;           // why the reader refused the text (kind kNone when it was read or never asked)
};

// Asks for the list; its text, unread.
DriveDbListAnswer FetchDriveDbList(IQXDriveDBManager* manager, const DriveDbListRequest& request);

// Ask and read. False when the call failed (answer.hr) or the reader refused the list (answer.refusal); the
// entries are empty then.
bool FetchRevisionEntries(IQXDriveDBManager* manager, const DriveDbListRequest& request,
                          std::vector<ListedRevisionEntry>& entries, DriveDbListAnswer& answer);
bool FetchConfigCodeEntries(IQXDriveDBManager* manager, const DriveDbListRequest& request,
                            std::vector<ListedConfigCode>& entries, DriveDbListAnswer& answer);
bool FetchRatingCodes(IQXDriveDBManager* manager, const DriveDbListRequest& request, std::vector<int>& codes,
                      DriveDbListAnswer& answer);

}  // namespace drive_model
