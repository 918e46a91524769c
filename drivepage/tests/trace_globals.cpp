// The trace file names a deliverable defines; the tests and fuzz targets stand in for the plug-in.
#include "PVComponents/TraceLog.h"

const WCHAR* const g_pszDumpFileName = u"Dump_TarnwickTest.txt";
const WCHAR* const g_pszTimeLogFileName = u"TimeLog_TarnwickTest.txt";
