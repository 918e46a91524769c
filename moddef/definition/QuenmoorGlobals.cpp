// The trace file of the module definition plug-in.
#include "PVComponents/TraceLog.h"

const WCHAR* const g_pszDumpFileName = u"Dump_Quenmoor.txt";
const WCHAR* const g_pszTimeLogFileName = nullptr;
