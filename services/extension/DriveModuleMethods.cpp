// The methods of IDriveModule that are not built yet: the attribute readers and writers and the module
// commands answer E_NOTIMPL and change nothing, and so do the member names of the embedded-controller layouts.
#include "extension/DriveModuleMdlExt.h"

STDMETHODIMP CDriveModuleMdlExt::GetModuleAttribute(int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetModuleAttributeFlag(int, int, int, int, LONG*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetModuleTextAttribute(int, int, int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::DoCommand(int, int, int, int, int*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetModuleTextAttribute(int, int, BSTR) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetPredefinedFennickTag(int, int, int, BSTR*) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::SetPortTextAttribute(int, int, int, BSTR) {
  return ModelNotBuilt();
}

STDMETHODIMP CDriveModuleMdlExt::GetPortTextAttribute(int, int, int, BSTR*) {
  return ModelNotBuilt();
}
