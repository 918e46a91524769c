/*
 * Sends the running mark to the drive database server as generic data with an empty text, ignoring
 * the status.
 */
#include "common/ComparisonStart.h"

#include "drivedb/DriveDbCodes.h"

namespace correlation_records {

void MarkComparisonRunning(IQXDriveSchemaManager* server, LONG running) {
  BSTR empty = SysAllocString(u"");
  LONG status = 0;
  server->SetGenericData(0, drivedb_codes::kGenericCorrelationRunning, empty, running, &status);
  SysFreeString(empty);
}

}  // namespace correlation_records
