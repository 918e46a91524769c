// Switches of the services plug-in, read from its registry profile when it is loaded (the trace switches
// g_bDumpDebugData, g_nDebugLogLevel and g_bLogTiming are the trace log's, PVComponents/TraceLog.h).
#pragma once

// While 0, the drive model starts no device notifications and adds or removes no unsolicited parameter
// requests, and reports success for both. Profile value "EnableDA", default 1.
extern int g_bEnableDA;

#include "kpl/afx.h"

// A string of the plug-in's locale resource library, or the English text when the library lacks it.
CString LoadServicesString(UINT nId, const char16_t* pszEnglish);
