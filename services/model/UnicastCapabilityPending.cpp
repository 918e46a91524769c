// Whether the connected communication module's firmware can carry EtherNet unicast: its work comes with the
// device identity operations, and until then it fails clearly and answers 0 (not capable).
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::IsUnicastSupportedByCommModule(int) {
  return DRIVE_MODEL_NOT_AVAILABLE(IsUnicastSupportedByCommModule);
}
