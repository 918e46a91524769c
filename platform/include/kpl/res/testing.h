// Test control of the resource module: resources given to a module, and the optional built-in module
// "COMCTL32.DLL" with its dialog 1006 (the property-sheet dialog whose font code reads).
#pragma once
#include <memory>
#include <string>

#include "kpl/base/types.h"
#include "kpl/res/bundle.h"

namespace kpl::test {

// Makes `module` answer with these resources (before anything the module loader knows of it), until detached.
KPL_API void attachBundle(HMODULE module, std::shared_ptr<kpl::res::Bundle> bundle);
// The same with the bundle file at a POSIX path; false when it is not a valid bundle.
KPL_API bool attachBundle(HMODULE module, const std::string& posixPath);
KPL_API void detachBundle(HMODULE module);

// Installs or removes the built-in "COMCTL32.DLL": a module without exports whose resources hold dialog 1006
// (font "MS Shell Dlg", 8 points).
KPL_API void installCommonControls();
KPL_API void removeCommonControls();

}  // namespace kpl::test
