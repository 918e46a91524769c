// Drive configuration operations that the model core already calls; their work comes with later versions, and
// until then each fails clearly.
#include "model/DriveInterface.h"
#include "model/NotAvailable.h"

HRESULT CDriveInterface::UpdateSafetyInterface() {
  DRIVE_MODEL_NOT_AVAILABLE(UpdateSafetyInterface);
  return E_FAIL;
}
