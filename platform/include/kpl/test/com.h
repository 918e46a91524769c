// Test control of the COM runtime. For tests and drivehost only.
#pragma once
#include "kpl/base/types.h"

struct IClassFactory;

namespace kpl::test {

// The next CoCreateInstance of `clsid` fails with `hr` (after the call-wide "CoCreateInstance" failures of
// faults().failNext; faults().clear() forgets it too). The failure is journaled.
KPL_API void failNextCreate(REFCLSID clsid, HRESULT hr);

// Serves `clsid` from a class factory of the test (kept with a reference until unregistered): CoCreateInstance
// and CoGetClassObject find it as they find a registered class, whenever the registry names no server for it.
KPL_API void registerTestClass(REFCLSID clsid, IClassFactory* factory);
KPL_API void unregisterTestClass(REFCLSID clsid);

}  // namespace kpl::test

namespace kpl::test {

// The next `count` proxied calls of interface `iid` are refused as if the owner's message filter answered
// SERVERCALL_RETRYLATER (the caller's filter then decides on a retry); 0 forgets the count.
KPL_API void rejectNextCalls(REFIID iid, int count);

}  // namespace kpl::test

namespace kpl::test {

// Loads the library for the call only and calls its export `name` of type HRESULT () (DllRegisterServer,
// DllUnregisterServer, DllCanUnloadNow, ...), the way a registration tool does. E_NOTIMPL when the library has no
// such export; HRESULT_FROM_WIN32 of the loader's error when it does not load.
KPL_API HRESULT callLibraryExport(LPCWSTR library, const char* name);

}  // namespace kpl::test
