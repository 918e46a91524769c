// The class registry of activation: built-in classes, and the libraries loaded to serve classes. Other
// platform modules register their built-in classes here (e.g. the XML classes served by "msxml4.dll").
#pragma once
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::com {

// Serves `clsid` from the module `moduleFileName` (a pseudo-module or a library) when the registry has no
// InprocServer32 entry for it. A second registration of the class replaces the first.
KPL_API void RegisterBuiltInClass(REFCLSID clsid, std::u16string_view moduleFileName);
KPL_API void UnregisterBuiltInClass(REFCLSID clsid);

// Forgets every library loaded to serve classes and hands over their references, for the caller to free
// with FreeLibrary once it holds no lock (the last apartment of the process has ended).
std::vector<HMODULE> TakeAllLibraries();

}  // namespace kpl::com
