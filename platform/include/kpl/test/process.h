// Test control of the process facts (kpl/sys/process.h). For tests and drivehost only.
#pragma once
#include <string>

#include "kpl/base/types.h"

namespace kpl::test {

// The text GetCommandLineW answers from now on (GetCommandLineA: the same in the ANSI code page). Texts
// handed out before stay valid.
KPL_API void setCommandLine(std::u16string commandLine);
// Back to the real command line of the process.
KPL_API void useRealCommandLine();
// What IsDebuggerPresent answers.
KPL_API void setDebuggerPresent(bool present);
// What GetPriorityClass(GetCurrentProcess()) answers.
KPL_API void setPriorityClass(DWORD priorityClass);

}  // namespace kpl::test
