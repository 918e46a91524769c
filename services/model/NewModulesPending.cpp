// An operation that the embedded-controller data calls and whose work comes with a later version: it fails
// clearly until then.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

int CDriveInterface::HasModuleInternalState() { return DRIVE_MODEL_NOT_AVAILABLE(HasModuleInternalState); }
