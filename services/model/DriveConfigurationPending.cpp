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
int CDriveInterface::GetDefaultRevision(int, int*, int*, int, int, int, int, const CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(GetDefaultRevision);
}
int CDriveInterface::UpdateADCCapabilities() { return DRIVE_MODEL_NOT_AVAILABLE(UpdateADCCapabilities); }
int CDriveInterface::UpdateSIPeripheralsForHostChange(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateSIPeripheralsForHostChange);
}
