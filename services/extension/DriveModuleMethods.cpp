// The method of IDriveModule that is not built yet: the module commands answer E_NOTIMPL and change nothing.
#include "extension/DriveModuleMdlExt.h"

STDMETHODIMP CDriveModuleMdlExt::DoCommand(int, int, int, int, int*) {
  return ModelNotBuilt();
}

