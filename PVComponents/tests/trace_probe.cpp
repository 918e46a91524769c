// A stand-in deliverable for the trace log tests: two copies of it (TraceProbeA.dll, TraceProbeB.dll) are
// loaded into one process to show that each keeps its own switches, message buffer and files.
#include "PVComponents/TraceLog.h"

#ifdef KPL_PROBE_B
const WCHAR* const g_pszDumpFileName = u"Dump_ProbeB.txt";
#else
const WCHAR* const g_pszDumpFileName = u"Dump_ProbeA.txt";
#endif
const WCHAR* const g_pszTimeLogFileName = nullptr;

extern "C" {
KPL_EXPORT void ProbeSetSwitches(int dumpDebugData, int debugLogLevel, int logTiming) {
  g_bDumpDebugData = dumpDebugData;
  g_nDebugLogLevel = debugLogLevel;
  g_bLogTiming = logTiming;
}

KPL_EXPORT void ProbeTrace(int level, const WCHAR* tag, const WCHAR* message) {
  CTraceLogLock lock;
  g_strDumpMessage = message;
  WriteDumpEntry(tag, level);
}

KPL_EXPORT int ProbeDumpSwitch() { return g_bDumpDebugData; }

KPL_EXPORT void ProbeClose() { CloseTraceLogFiles(); }
}
