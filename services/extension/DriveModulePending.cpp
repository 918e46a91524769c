// Work of the embedded-controller drives (product type 125) and of the drives with a built-in network adapter
// (140, 142, 143) that comes with a later version of the plug-in: each answers a traced failure, never a
// success that did nothing.
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"

namespace {
int NotAvailable(const char* operation) {
  if (g_bDumpDebugData) {
    CString tag;
    tag.Format(u"  --CDriveModuleMdlExt::%hs 01", operation);
    TRACE_DUMP(1, tag, "ERROR: %hs is not available in this version", operation);
  }
  return 0;
}
}  // namespace

int CDriveModuleMdlExt::SaveFennickPredefinedTags(int) { return NotAvailable("SaveFennickPredefinedTags"); }
int CDriveModuleMdlExt::OnUpdateFennickDatatype(int, int) { return NotAvailable("OnUpdateFennickDatatype"); }
int CDriveModuleMdlExt::ForceTypeRedefinition(int) { return NotAvailable("ForceTypeRedefinition"); }
int CDriveModuleMdlExt::UpdateConfigForEmbeddedEthernet() { return NotAvailable("UpdateConfigForEmbeddedEthernet"); }
int CDriveModuleMdlExt::GetSAAttribute(int, int, int*) { return NotAvailable("GetSAAttribute"); }
int CDriveModuleMdlExt::IsUsingClassicStaticAssembly(int*) { return NotAvailable("IsUsingClassicStaticAssembly"); }
