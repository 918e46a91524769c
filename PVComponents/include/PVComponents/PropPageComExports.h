// The COM exports of a page or panel deliverable, served from its registration list.
//
// A deliverable exports only symbols of its own code (those of the libraries it links stay hidden), so each
// page or panel deliverable expands PV_IMPLEMENT_COM_EXPORTS() once, at namespace scope, in one of its
// source files; the exports it defines forward to the functions below.
#pragma once
#include "PVComponents/PropPageRegistration.h"

// The factory of the class through its interface `iid` (IClassFactory or IUnknown; E_NOINTERFACE for any
// other, with *object null). CLASS_E_CLASSNOTAVAILABLE when no record accepts the class id; E_POINTER for a
// null out pointer.
HRESULT PVDllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object);
// S_OK when the module lock count is 0, else S_FALSE.
HRESULT PVDllCanUnloadNow();
HRESULT PVDllRegisterServer();
HRESULT PVDllUnregisterServer();

#define PV_IMPLEMENT_COM_EXPORTS()                                                                   \
  extern "C" KPL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {      \
    return PVDllGetClassObject(clsid, iid, object);                                                  \
  }                                                                                                  \
  extern "C" KPL_EXPORT HRESULT DllCanUnloadNow() { return PVDllCanUnloadNow(); }                    \
  extern "C" KPL_EXPORT HRESULT DllRegisterServer() { return PVDllRegisterServer(); }                \
  extern "C" KPL_EXPORT HRESULT DllUnregisterServer() { return PVDllUnregisterServer(); }            \
  static_assert(true, "PV_IMPLEMENT_COM_EXPORTS() is followed by a semicolon")
