// Test control of the COM runtime. For tests and drivehost only.
#pragma once
#include "kpl/base/types.h"

namespace kpl::test {

// The next CoCreateInstance of `clsid` fails with `hr` (after the call-wide "CoCreateInstance" failures of
// faults().failNext; faults().clear() forgets it too). The failure is journaled.
KPL_API void failNextCreate(REFCLSID clsid, HRESULT hr);

}  // namespace kpl::test
