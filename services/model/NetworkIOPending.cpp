// Network and I/O operations that the model core already calls; their work comes with later versions, and
// until then each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::AssignDefaultPortName(int, int) { return DRIVE_MODEL_NOT_AVAILABLE(AssignDefaultPortName); }
