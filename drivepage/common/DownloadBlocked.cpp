// The check every download and every write to an online drive makes at the write itself, and the one every
// upload (and every take of the drive's devices) makes of the project; the project's devices no download may
// write.
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

// Nothing is remembered between calls: each call asks the server again, so the answer holds for
// the moment of the call and a write has to ask right before it. The two reads are made in order,
// and the first one that speaks against writing decides.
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
  // The running bit settles the answer without asking for the NVS flag. It leaves no trace, since
  // a running drive is an ordinary state and not an error.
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

// TRUE means that the port has to be skipped, both when the flag is set and when it cannot be
// read. The traces name the cache tree whatever `read` does, so the caller has to pass a reader of
// that tree.
BOOL CUtilities::PortHoldsDefaultsOnly(const std::function<HRESULT(int attribute, int port, LONG* flag)>& read,
                                       int port) {
  constexpr const WCHAR* kTag = u"  --CUtilities::PortHoldsDefaultsOnly 01";
  LONG defaultsOnly = 0;
  const HRESULT hr = read(drive_module::kFlagPortHoldsDefaultsOnly, port, &defaultsOnly);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetModuleAttributeFlag(%d, %d, %d): %08X: port not written",
               static_cast<int>(drive_module::kModuleCache), static_cast<int>(drive_module::kFlagPortHoldsDefaultsOnly),
               port, static_cast<unsigned>(hr));
    return TRUE;
  }
  if (defaultsOnly == 0) return FALSE;
  TRACE_DUMP(1, kTag, "ERROR: the project's device at port %d holds defaults, not its stored data: not written", port);
  return TRUE;
}

// An empty list of ports still gives the message, with nothing in its place for the ports, so the
// caller decides whether there is anything to tell.
CString CUtilities::PortsNotDownloadedText(const std::vector<int>& ports) {
  CString list;
  for (const int port : ports) {
    if (!list.IsEmpty()) list += u", ";
    list.AppendFormat(u"%d", port);
  }
  return FormatCorrelationMessage(kMsgPortsNotDownloaded, list);
}

// The return value tells whether the project answered, `refuses` what it answered. After a failed
// command `refuses` is still FALSE, so a caller has to test the return value before it relies on
// `refuses`.
BOOL CUtilities::ProjectRefusesDriveValues(const std::function<HRESULT(int command, int* answer)>& run,
                                           BOOL& refuses) {
  constexpr const WCHAR* kTag = u"  --CUtilities::ProjectRefusesDriveValues 01";
  refuses = FALSE;
  // The first command with an answer other than 0 ends the loop, so the embedded configuration is
  // asked about only when the safety lock does not already refuse.
  for (const int command : {drive_module::kCmdProjectSafetyLocked, drive_module::kCmdEmbeddedConfiguration}) {
    int answer = 0;
    const HRESULT hr = run(command, &answer);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to DoCommand(%d, %d): %08X", static_cast<int>(drive_module::kModuleWorking),
                 command, static_cast<unsigned>(hr));
      return FALSE;
    }
    if (answer != 0) {
      refuses = TRUE;
      return TRUE;
    }
  }
  return TRUE;
}
