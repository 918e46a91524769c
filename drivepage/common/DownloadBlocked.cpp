// The check every download and every write to an online drive makes at the write itself.
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "drivedb/DriveDbCodes.h"

BOOL CUtilities::DownloadBlocked(IQXDriveSchemaManager* server, LONG onlineDriveSchemaInstance) {
  constexpr const WCHAR* kTag = u"  --CUtilities::DownloadBlocked 01";
  if (server == nullptr || onlineDriveSchemaInstance <= 0) {
    TRACE_DUMP(1, kTag, "ERROR: no online drive (instance %d): writes refused", static_cast<int>(onlineDriveSchemaInstance));
    return TRUE;
  }
  LONG status = 0;
  HRESULT hr = server->GetDeviceAttribute(onlineDriveSchemaInstance, drivedb_codes::kDevAttrStatusWord, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttribute(%d, %d): %08X", static_cast<int>(onlineDriveSchemaInstance),
               static_cast<int>(drivedb_codes::kDevAttrStatusWord), static_cast<unsigned>(hr));
    return TRUE;
  }
  if ((status & drivedb_codes::kStatusDriveRunning) != 0) return TRUE;
  LONG nvsBlocked = 0;
  hr = server->GetDeviceAttributeFlag(onlineDriveSchemaInstance, drivedb_codes::kDevFlagNvsBlocked, &nvsBlocked);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttributeFlag(%d, %d): %08X",
               static_cast<int>(onlineDriveSchemaInstance), static_cast<int>(drivedb_codes::kDevFlagNvsBlocked),
               static_cast<unsigned>(hr));
    return TRUE;
  }
  return nvsBlocked != 0 ? TRUE : FALSE;
}
