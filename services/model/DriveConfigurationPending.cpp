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
int CDriveInterface::GetPortDefinition(int, int, CString&) { return DRIVE_MODEL_NOT_AVAILABLE(GetPortDefinition); }
int CDriveInterface::UpdateADCCapabilities() { return DRIVE_MODEL_NOT_AVAILABLE(UpdateADCCapabilities); }
int CDriveInterface::UpdateSIPeripheralsForHostChange(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateSIPeripheralsForHostChange);
}
