// The trace files of the module definition plug-in, under the names its dialogs have always written, which
// whoever collects the logs looks for. It writes no time-log entry, so its time log is never created.
#include "PVComponents/TraceLog.h"

const WCHAR* const g_pszDumpFileName = u"Dump_TarnwickModeDefDlg.txt";
const WCHAR* const g_pszTimeLogFileName = u"TimeLog_QuenmoorDlg.txt";
