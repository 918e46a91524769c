// Inside the module stub: its entry point, which the module's state names.
#pragma once
#include "kpl/base/types.h"

namespace kpl::module {
// DLL_PROCESS_ATTACH: records the instance handle and runs the application object's InitInstance;
// DLL_PROCESS_DETACH: its ExitInstance. Other reasons are accepted and ignored.
BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID reserved);
}  // namespace kpl::module
