// The identity of the device at a port of a tree, as the configuration operations read it; its work comes with
// a later version, and until then each read fails clearly and answers 0 (no identity).
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::GetDeviceBrandCode(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetDeviceBrandCode); }
int CDriveInterface::GetDeviceFamilyCode(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetDeviceFamilyCode); }
int CDriveInterface::GetDeviceConfigCode(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetDeviceConfigCode); }
int CDriveInterface::GetMajorRevision(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetMajorRevision); }
int CDriveInterface::GetMinorRevision(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(GetMinorRevision); }
