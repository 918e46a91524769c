// The controller model table: which CIP classes the object attribute library registers for the configured
// model, and the sample identity of that model. The rows are neutral sample data, not products; the first row
// is the default row. Object lists are counted: a count followed by that many class numbers.
#pragma once
#include "kpl/base/types.h"

struct OaControllerModel {
  WORD deviceType;
  WORD productCode;
  const char* productName;
  const char* modelName;  // the short name that the configured model text must equal
  BYTE majorRevision;     // sample revision and serial number
  BYTE minorRevision;
  DWORD serialNumber;
  const WORD* objectList;  // null: the default object list
};

inline constexpr WORD kDefaultObjectListCount = 71;
// The classes registered for a controller, counted.
const WORD* oa_GetDefaultObjectList();

// The row whose model name equals the text exactly, else the default row; `matched` tells which.
const OaControllerModel& oa_FindControllerModel(const char* modelName, bool* matched = nullptr);
// The row with the product code; null when none has it.
const OaControllerModel* oa_FindControllerModelByProductCode(DWORD productCode);
// The row's own object list, the default list when it has none.
const WORD* oa_GetModelObjectList(const OaControllerModel& model);

// The revision bytes of the sample identity, read under the library data lock.
BYTE oa_GetSampleMajorRevision();
BYTE oa_GetSampleMinorRevision();
