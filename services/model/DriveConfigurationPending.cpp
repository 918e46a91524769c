// Drive configuration operations that the model core already calls; their work comes with later versions, and
// until then each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::SetPortCcvInfo(int, const CcvInfo&, int) { return DRIVE_MODEL_NOT_AVAILABLE(SetPortCcvInfo); }
int CDriveInterface::GetPortConfigObject(int, int, CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(GetPortConfigObject);
}
int CDriveInterface::SetPortConfigObject(int, int, const CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(SetPortConfigObject);
}
int CDriveInterface::GetDefaultRevision(int, int*, int*, int, int, int, int, const CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(GetDefaultRevision);
}
int CDriveInterface::UpdateADCCapabilities() { return DRIVE_MODEL_NOT_AVAILABLE(UpdateADCCapabilities); }
int CDriveInterface::UpdateSIPeripheralsForHostChange(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateSIPeripheralsForHostChange);
}
int CDriveInterface::GetDeviceFamilyCode(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetDeviceFamilyCode); }
int CDriveInterface::GetDeviceConfigCode(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetDeviceConfigCode); }
int CDriveInterface::GetMajorRevision(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetMajorRevision); }
int CDriveInterface::GetMinorRevision(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetMinorRevision); }
int CDriveInterface::GetDefaultDriveConfigAndRatingForNewRevision(int, int, int, int, int, int*, int*) {
  return DRIVE_MODEL_NOT_AVAILABLE(GetDefaultDriveConfigAndRatingForNewRevision);
}
int CDriveInterface::GetPortDefinition(int, int, CString&) { return DRIVE_MODEL_NOT_AVAILABLE(GetPortDefinition); }
int CDriveInterface::GetPortDeviceName(int, CString&) { return DRIVE_MODEL_NOT_AVAILABLE(GetPortDeviceName); }
int CDriveInterface::ValidatePortsAndRefresh(int) { return DRIVE_MODEL_NOT_AVAILABLE(ValidatePortsAndRefresh); }
int CDriveInterface::UpdateEnglishModelDefFromModel(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateEnglishModelDefFromModel);
}
int CDriveInterface::AddPeripheral(int, int, int, int, const CString&, const CcvInfo&) {
  return DRIVE_MODEL_NOT_AVAILABLE(AddPeripheral);
}
int CDriveInterface::GetModulePort(IModule**, int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetModulePort); }
int CDriveInterface::GetModule5Port(IModule5**, int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetModule5Port); }
int CDriveInterface::CompositeModuleCommit() { return DRIVE_MODEL_NOT_AVAILABLE(CompositeModuleCommit); }
void CDriveInterface::ReportMessage(int, const CString&) { DRIVE_MODEL_NOT_AVAILABLE(ReportMessage); }
HRESULT CDriveInterface::UpdateSafetyInterface() {
  DRIVE_MODEL_NOT_AVAILABLE(UpdateSafetyInterface);
  return E_FAIL;
}
