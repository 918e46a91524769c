// The trace file names a deliverable defines; the tests and the fuzz target stand in for the plug-in.
#include "PVComponents/TraceLog.h"

const WCHAR* const g_pszDumpFileName = u"Dump_TarnwickSelectionTest.txt";
const WCHAR* const g_pszTimeLogFileName = u"TimeLog_TarnwickSelectionTest.txt";
