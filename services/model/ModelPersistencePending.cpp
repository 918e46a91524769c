// Operations of the model's trees and persistence whose work comes with later versions: each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

// The macro receives the bare method name, and its value goes straight back to the caller, so this
// body touches no model state.
int CDriveInterface::OpenModuleModel() { return DRIVE_MODEL_NOT_AVAILABLE(OpenModuleModel); }
int CDriveInterface::OpenModuleModelV20() { return DRIVE_MODEL_NOT_AVAILABLE(OpenModuleModelV20); }
// The parameters are unnamed, so the changed flag behind the first pointer is never written; a
// caller has to set it before the call. ModelSave.cpp defines this same member, and a program can
// link only one of the two definitions.
int CDriveInterface::SaveDeviceDataToExtendedProperties(int*, int, int) {
  return DRIVE_MODEL_NOT_AVAILABLE(SaveDeviceDataToExtendedProperties);
}
int CDriveInterface::GetStoredTxqVersion(int*) { return DRIVE_MODEL_NOT_AVAILABLE(GetStoredTxqVersion); }
int CDriveInterface::SaveAllDataToExtendedProperties(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(SaveAllDataToExtendedProperties);
}
int CDriveInterface::CreateObjectTreeFromExtendedProperties(int*) {
  return DRIVE_MODEL_NOT_AVAILABLE(CreateObjectTreeFromExtendedProperties);
}
int CDriveInterface::CreateObjectTreeFromExtendedPropertiesV20(int*) {
  return DRIVE_MODEL_NOT_AVAILABLE(CreateObjectTreeFromExtendedPropertiesV20);
}
int CDriveInterface::FindFamily160Config66Port(int) { return DRIVE_MODEL_NOT_AVAILABLE(FindFamily160Config66Port); }
// The CString stays as the caller passed it, so the return value has to be tested before the text
// is used.
int CDriveInterface::GetDeviceDefinitionFromDBMgr(int, CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(GetDeviceDefinitionFromDBMgr);
}
int CDriveInterface::GetConfigObjectFromDBMgr(int, CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(GetConfigObjectFromDBMgr);
}
int CDriveInterface::SetConfigObjectIntoDBMgr(int, const CString&) {
  return DRIVE_MODEL_NOT_AVAILABLE(SetConfigObjectIntoDBMgr);
}
