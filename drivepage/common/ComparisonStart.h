// What both comparison engines do as a run starts: tell the drive database server that a comparison is running
// (and that it ended), and whether the module's product code is one of those whose port devices the run may
// bring in line with the drive and whose I/O differences have dialogs of their own.
#pragma once
#include "drivedb/DriveDbCore.h"

namespace correlation_records {

inline constexpr int kListedProductCodes[] = {2192, 1168, 3216, 6288, 6544};

constexpr bool IsListedProductCode(int productCode) {
  for (const int listed : kListedProductCodes)
    if (productCode == listed) return true;
  return false;
}

// The server's mark of a running comparison: 1 as a run starts, 0 as it ends. Its answer is not needed.
void MarkComparisonRunning(IQXDriveSchemaManager* server, LONG running);

}  // namespace correlation_records
