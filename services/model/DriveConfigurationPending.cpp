// Drive configuration operations that the model core already calls; their work comes with later versions, and
// until then each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

// Port definitions: until they land, no device counts as having two network channels.
int CDriveInterface::IsDeviceDualPort(int) { return DRIVE_MODEL_NOT_AVAILABLE(IsDeviceDualPort); }
int CDriveInterface::GetPortConfigObject(int, int, CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(GetPortConfigObject);
}
int CDriveInterface::SetPortConfigObject(int, int, const CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(SetPortConfigObject);
}
int CDriveInterface::GetPortDefinition(int, int, CString&) { return DRIVE_MODEL_NOT_AVAILABLE(GetPortDefinition); }
int CDriveInterface::UpdateSIPeripheralsForHostChange(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateSIPeripheralsForHostChange);
}
int CDriveInterface::GetPortDeviceName(int, CString&) { return DRIVE_MODEL_NOT_AVAILABLE(GetPortDeviceName); }
int CDriveInterface::ValidatePortsAndRefresh(int) { return DRIVE_MODEL_NOT_AVAILABLE(ValidatePortsAndRefresh); }
int CDriveInterface::UpdateEnglishModelDefFromModel(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateEnglishModelDefFromModel);
}
int CDriveInterface::AddPeripheral(int, int, int, int, const CString&, const CcvInfo&) {
  return DRIVE_MODEL_NOT_AVAILABLE(AddPeripheral);
}
HRESULT CDriveInterface::UpdateSafetyInterface() {
  DRIVE_MODEL_NOT_AVAILABLE(UpdateSafetyInterface);
  return E_FAIL;
}
