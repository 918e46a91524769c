// The COM exports of a deliverable that serves its classes from the ATL module (`_AtlModule`) and has an
// application object of its own. A deliverable exports only symbols of its own code, so it expands
// KPL_IMPLEMENT_ATL_DLL_EXPORTS() once, at namespace scope, in one of its source files. It may be unloaded when
// neither its module state nor the ATL module holds a lock.
#pragma once
#include "kpl/com/atlbase.h"
#include "kpl/ui/module_state.h"

#define KPL_IMPLEMENT_ATL_DLL_EXPORTS()                                                                    \
  extern "C" KPL_EXPORT HRESULT DllCanUnloadNow() {                                                      \
    AFX_MANAGE_STATE(AfxGetStaticModuleState());                                                         \
    return AfxDllCanUnloadNow() == S_OK && _AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;              \
  }                                                                                                      \
  extern "C" KPL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {          \
    return _AtlModule.GetClassObject(clsid, iid, object);                                                \
  }                                                                                                      \
  extern "C" KPL_EXPORT HRESULT DllRegisterServer() { return _AtlModule.RegisterServer(TRUE); }          \
  extern "C" KPL_EXPORT HRESULT DllUnregisterServer() { return _AtlModule.UnregisterServer(TRUE); }      \
  static_assert(true, "KPL_IMPLEMENT_ATL_DLL_EXPORTS() is followed by a semicolon")
