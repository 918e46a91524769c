// Operations of the model's trees and persistence whose work comes with later versions: each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::OpenModuleModel() { return DRIVE_MODEL_NOT_AVAILABLE(OpenModuleModel); }
int CDriveInterface::OpenModuleModelV20() { return DRIVE_MODEL_NOT_AVAILABLE(OpenModuleModelV20); }
int CDriveInterface::SaveDeviceDataToConfigScript(int*, int, int) {
  return DRIVE_MODEL_NOT_AVAILABLE(SaveDeviceDataToConfigScript);
}
int CDriveInterface::SaveDeviceDataToExtendedProperties(int*, int, int) {
  return DRIVE_MODEL_NOT_AVAILABLE(SaveDeviceDataToExtendedProperties);
}
int CDriveInterface::LoadDeviceDataFromConfigScript(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(LoadDeviceDataFromConfigScript);
}
int CDriveInterface::IsEmbeddedConfigId() { return DRIVE_MODEL_NOT_AVAILABLE(IsEmbeddedConfigId); }
int CDriveInterface::GetStoredTxqVersion(int*) { return DRIVE_MODEL_NOT_AVAILABLE(GetStoredTxqVersion); }
int CDriveInterface::UpdateWorkingDataFromOnlineData(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateWorkingDataFromOnlineData);
}
int CDriveInterface::SaveAllDataToExtendedProperties(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(SaveAllDataToExtendedProperties);
}
int CDriveInterface::CreateObjectTreeFromExtendedProperties(int*) {
  return DRIVE_MODEL_NOT_AVAILABLE(CreateObjectTreeFromExtendedProperties);
}
int CDriveInterface::CreateObjectTreeFromExtendedPropertiesV20(int*) {
  return DRIVE_MODEL_NOT_AVAILABLE(CreateObjectTreeFromExtendedPropertiesV20);
}
int CDriveInterface::CreateDefaultObjectTree() { return DRIVE_MODEL_NOT_AVAILABLE(CreateDefaultObjectTree); }
int CDriveInterface::MoveFNKData(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(MoveFNKData); }
int CDriveInterface::DoesDBExistV2(int, int, int, int, int, int, int, int, int, int, int, int, int, int*) {
  return DRIVE_MODEL_NOT_AVAILABLE(DoesDBExistV2);
}
