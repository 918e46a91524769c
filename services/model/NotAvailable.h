// The answer of a model operation whose work is not built into this version of the plug-in: a failure, traced
// as an error, never a success that did nothing.
#pragma once
#include "PVComponents/TraceLog.h"

namespace drive_model {

inline int NotAvailable(const char* operation) {
  if (g_bDumpDebugData) {
    CString tag;
    tag.Format(u"  --CDriveInterface::%hs 01", operation);
    TRACE_DUMP(1, tag, "ERROR: %hs is not available in this version", operation);
  }
  return 0;
}

}  // namespace drive_model

#define DRIVE_MODEL_NOT_AVAILABLE(Name) drive_model::NotAvailable(#Name)
