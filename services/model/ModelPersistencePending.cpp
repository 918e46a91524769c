// Operations of the model's trees and persistence whose work comes with later versions: each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::DeleteWorkingObjectTree(int) { return DRIVE_MODEL_NOT_AVAILABLE(DeleteWorkingObjectTree); }
int CDriveInterface::DeleteOnlineObjectTree() { return DRIVE_MODEL_NOT_AVAILABLE(DeleteOnlineObjectTree); }
int CDriveInterface::DeleteCacheObjectTree() { return DRIVE_MODEL_NOT_AVAILABLE(DeleteCacheObjectTree); }
int CDriveInterface::DeleteEnglishObjectTree() { return DRIVE_MODEL_NOT_AVAILABLE(DeleteEnglishObjectTree); }
int CDriveInterface::DeleteEnglishCacheObjectTree() {
  return DRIVE_MODEL_NOT_AVAILABLE(DeleteEnglishCacheObjectTree);
}
int CDriveInterface::OpenModuleModel() { return DRIVE_MODEL_NOT_AVAILABLE(OpenModuleModel); }
int CDriveInterface::OpenModuleModelV20() { return DRIVE_MODEL_NOT_AVAILABLE(OpenModuleModelV20); }
int CDriveInterface::GetStoredTxqVersion(int*) { return DRIVE_MODEL_NOT_AVAILABLE(GetStoredTxqVersion); }
int CDriveInterface::UpdateWorkingDataFromOnlineData(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(UpdateWorkingDataFromOnlineData);
}
int CDriveInterface::SaveAllDataToExtendedProperties(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(SaveAllDataToExtendedProperties);
}
int CDriveInterface::DoesDBExistV2(int, int, int, int, int, int, int, int, int, int, int, int, int, int*) {
  return DRIVE_MODEL_NOT_AVAILABLE(DoesDBExistV2);
}
