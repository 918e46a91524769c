// The built-in rows of the service table, in the order the table is built: the common services, the codes
// 0x32 to 0x3A, the codes from 0x4B up, then the place holders 0x65 to 0x7F.
#pragma once
#include <vector>

#include "kpl/base/types.h"

struct BuiltInServiceRow {
  WORD code;
  const char* name;
  WORD classId;
  WORD internalCode;
};

const std::vector<BuiltInServiceRow>& BuiltInServiceRows();
