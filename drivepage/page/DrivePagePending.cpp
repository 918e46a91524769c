// Operations of the drive page whose work is not built yet: each is traced as not available and answers its
// failure (FALSE, 0 or a null result), so that its callers take their own failure paths. Each later piece of
// the page takes its operations out of this file.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TraceLog.h"

namespace {

void TraceNotAvailable(const WCHAR* operation, const WCHAR* what) {
  TRACE_DUMP(1, u"  --CPVBaseDrivePage::NotAvailable 01", u"ERROR: %s is not available: %s not built yet", operation, what);
}

constexpr WCHAR kPeripherals[] = u"peripheral import, export, add and delete are";
constexpr WCHAR kProperties[] = u"the device properties launch is";
constexpr WCHAR kNodeFiles[] = u"the node file dialogs are";
constexpr WCHAR kImport[] = u"the drive file import is";

}  // namespace


// ---- peripherals ------------------------------------------------------------------------------------------------------
BOOL CPVBaseDrivePage::OnImport() { TraceNotAvailable(u"OnImport", kPeripherals); return FALSE; }
BOOL CPVBaseDrivePage::OnExport() { TraceNotAvailable(u"OnExport", kPeripherals); return FALSE; }
BOOL CPVBaseDrivePage::OnAddPeripheral() { TraceNotAvailable(u"OnAddPeripheral", kPeripherals); return FALSE; }
BOOL CPVBaseDrivePage::DeletePeripheral(int, BOOL) { TraceNotAvailable(u"DeletePeripheral", kPeripherals); return FALSE; }
BOOL CPVBaseDrivePage::DeleteSelectedPeripheral() {
  TraceNotAvailable(u"DeleteSelectedPeripheral", kPeripherals);
  return FALSE;
}
BOOL CPVBaseDrivePage::GetPortDeviceDataTexts(int, int*, CString*, CString*) {
  TraceNotAvailable(u"GetPortDeviceDataTexts", kPeripherals);
  return FALSE;
}

// ---- device properties --------------------------------------------------------------------------------------------------
int CPVBaseDrivePage::OnDeviceProperties(int, BOOL, int, int) {
  TraceNotAvailable(u"OnDeviceProperties", kProperties);
  return 0;
}

// ---- node files -----------------------------------------------------------------------------------------------------------
int CPVBaseDrivePage::OnFileOpen(CString*) { TraceNotAvailable(u"OnFileOpen", kNodeFiles); return 0; }
int CPVBaseDrivePage::OnFileSaveAs(CString*, CString*, int) { TraceNotAvailable(u"OnFileSaveAs", kNodeFiles); return 0; }
int CPVBaseDrivePage::IsImportFileCompatible(int, int) {
  TraceNotAvailable(u"IsImportFileCompatible", kNodeFiles);
  return 0;
}

// ---- drive file import ------------------------------------------------------------------------------------------------
int CPVBaseDrivePage::LoadTopologyData() { TraceNotAvailable(u"LoadTopologyData", kImport); return 0; }
int CPVBaseDrivePage::GetLegalPorts(std::vector<int>*) { TraceNotAvailable(u"GetLegalPorts", kImport); return 0; }
int CPVBaseDrivePage::IsPortImportable(int) { TraceNotAvailable(u"IsPortImportable", kImport); return 0; }
