#include "extension/DriveModuleMdlExt.h"

#include "PVComponents/TraceLog.h"

CDriveModuleMdlExt::CDriveModuleMdlExt() {
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::CDriveModuleMdlExt 01", "Record constructor for timing purposes.");
}

CDriveModuleMdlExt::~CDriveModuleMdlExt() = default;
