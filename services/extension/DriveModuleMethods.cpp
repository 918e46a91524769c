// The methods of IDriveModule that are not built yet: the module commands answer E_NOTIMPL and change nothing,
// and so do the member names of the embedded-controller layouts.
#include "extension/DriveModuleMdlExt.h"

STDMETHODIMP CDriveModuleMdlExt::DoCommand(int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetPredefinedFennickTag(int, int, int, BSTR*) {
  return ModelNotBuilt();
}

