// Test control of the process facts (kpl/sys/process.h). For tests and drivehost only.
#pragma once
#include <string>
#include <vector>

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

// One process as the snapshot lists it.
struct ProcessListEntry {
  DWORD processId;
  std::u16string exeFile;  // the executable's file name ("TessarDesigner.exe")
};
// The processes that snapshots list from now on, in this order.
KPL_API void setProcessList(std::vector<ProcessListEntry> processes);
// Back to the processes of the system.
KPL_API void useRealProcessList();

}  // namespace kpl::test
