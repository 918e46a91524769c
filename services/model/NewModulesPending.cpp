// Operations that new modules, caches and online trees call and whose work comes with later versions: each
// fails clearly until then.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::GetModuleLevelDataFromExtendedProperties() {
  return DRIVE_MODEL_NOT_AVAILABLE(GetModuleLevelDataFromExtendedProperties);
}
int CDriveInterface::SaveNonDeviceDataToExtendedProperties(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(SaveNonDeviceDataToExtendedProperties);
}
int CDriveInterface::HasModuleInternalState() { return DRIVE_MODEL_NOT_AVAILABLE(HasModuleInternalState); }
