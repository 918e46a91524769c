// Network and I/O operations that the model core already calls; their work comes with later versions, and
// until then each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::AddUnsolicitedRequests(int) { return DRIVE_MODEL_NOT_AVAILABLE(AddUnsolicitedRequests); }
int CDriveInterface::RestartNotifications() { return DRIVE_MODEL_NOT_AVAILABLE(RestartNotifications); }
int CDriveInterface::StopNotifications() { return DRIVE_MODEL_NOT_AVAILABLE(StopNotifications); }
int CDriveInterface::RemoveUnsolicitedRequests(int) { return DRIVE_MODEL_NOT_AVAILABLE(RemoveUnsolicitedRequests); }
int CDriveInterface::RemoveUnsolicitedRequestsForPorts(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(RemoveUnsolicitedRequestsForPorts);
}
int CDriveInterface::StopDeviceStatusUpdates() { return DRIVE_MODEL_NOT_AVAILABLE(StopDeviceStatusUpdates); }
int CDriveInterface::StartNotifications() { return DRIVE_MODEL_NOT_AVAILABLE(StartNotifications); }
