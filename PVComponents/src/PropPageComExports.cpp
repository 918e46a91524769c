// The COM exports of a page or panel deliverable. Each runs in the deliverable's module state and keeps the
// registration list alive for the length of the call.
#include "PVComponents/PropPageComExports.h"

#include "PVComponents/PropPageClassFactory.h"
#include "kpl/ui/module_state.h"

HRESULT PVDllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (object == nullptr) return E_POINTER;
  try {
    CPVPropPageRegistration registration;
    if (!registration.IsClassRegistered(clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = nullptr;
    HRESULT hr = registration.GetClassObject(clsid, &factory);
    if (FAILED(hr)) return hr;
    if (factory == nullptr) return E_OUTOFMEMORY;
    // The caller gets the interface it asked for; a factory that nobody holds ends again.
    factory->AddRef();
    hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
  } catch (...) {
    return HResultFromCaughtException();
  }
}

HRESULT PVDllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CPVPropPageRegistration registration;
  return CPVPropPageRegistration::CanUnloadNow();
}

HRESULT PVDllRegisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  try {
    CPVPropPageRegistration registration;
    return registration.RegisterServer();
  } catch (...) {
    return HResultFromCaughtException();
  }
}

HRESULT PVDllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  try {
    CPVPropPageRegistration registration;
    return registration.UnregisterServer();
  } catch (...) {
    return HResultFromCaughtException();
  }
}
