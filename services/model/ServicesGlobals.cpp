#include "model/ServicesGlobals.h"

#include "PVComponents/TraceLog.h"

int g_bEnableDA = 1;

// The trace files of this plug-in (the drive model writes the time log).
const WCHAR* const g_pszDumpFileName = u"Dump_Olbrecht.txt";
const WCHAR* const g_pszTimeLogFileName = u"TimeLog_Olbrecht.txt";

CString LoadServicesString(UINT nId, const char16_t* pszEnglish) {
  LPCWSTR resource = nullptr;
  const int length = LoadStringW(AfxGetResourceHandle(), nId, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length > 0 && resource != nullptr) return CString(resource, length);
  return CString(pszEnglish);
}
