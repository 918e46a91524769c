// A stand-in plug-in whose application object derives from CKplWinApp: it reads its switches from its
// profile, traces through its own copy of the trace log, and selects its locale resources. Two copies
// (AppProbeA.dll, AppProbeB.dll) are loaded into one process by the application base tests.
#include "PVComponents/HelpFileManager.h"
#include "PVComponents/KplWinApp.h"
#include "PVComponents/ResourceDllManager.h"
#include "PVComponents/TraceLog.h"

#ifdef KPL_PROBE_B
const WCHAR* const g_pszDumpFileName = u"Dump_AppProbeB.txt";
#else
const WCHAR* const g_pszDumpFileName = u"Dump_AppProbeA.txt";
#endif
const WCHAR* const g_pszTimeLogFileName = nullptr;

namespace {

class CProbeApp : public CKplWinApp {
 public:
  BOOL InitInstance() override {
    SetRegistryKey(u"Kpl Tests");
    const BOOL useHelpFiles = GetProfileInt(u"Settings", u"UseHelpFiles", 0);
    g_bDumpDebugData = static_cast<int>(GetProfileInt(u"Settings", u"DumpDebugData", 0));
    WriteProfileInt(u"Settings", u"DumpDebugData", g_bDumpDebugData);
    return InitInstanceResources(useHelpFiles);
  }
};

CProbeApp theApp;

}  // namespace

extern "C" {

KPL_EXPORT CKplWinApp* ProbeKplApp() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return GetKplApp();
}

KPL_EXPORT BOOL ProbeSetLocale(LCID locale) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return GetKplApp()->SetLocale(locale);
}

KPL_EXPORT LCID ProbeGetLocale() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return GetKplApp()->GetLocale();
}

KPL_EXPORT BOOL ProbeIsLocaleAvailable(LCID locale) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return GetKplApp()->IsLocaleAvailable(locale);
}

KPL_EXPORT BOOL ProbeAreLocalesInSync() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return GetKplApp()->AreLocalesInSync();
}

KPL_EXPORT HINSTANCE ProbeResourceHandle() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetResourceHandle();
}

KPL_EXPORT BOOL ProbeFreeResourceDll() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return CResourceDllManager::GetInstance()->FreeResourceDll();
}

// The name of the locale's resource library, or with `help` its help file.
KPL_EXPORT void ProbeLocaleFileName(LCID locale, BOOL help, WCHAR* name, int size) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CString text = help ? CHelpFileManager::GetInstance()->GetHelpFileName(locale)
                      : CResourceDllManager::GetInstance()->GetResourceDllName(locale);
  wcsncpy_s(name, static_cast<size_t>(size), text, _TRUNCATE);
}

KPL_EXPORT const WCHAR* ProbeHelpFilePath() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetApp()->m_pszHelpFilePath;
}

KPL_EXPORT BOOL ProbeSetAppHelpFilePath(const WCHAR* path) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return SetAppHelpFilePath(path);
}

KPL_EXPORT BOOL ProbeIsHelpFileLoaded() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return CHelpFileManager::GetInstance()->IsHelpFileLoaded();
}

KPL_EXPORT int ProbeDumpSwitch() { return g_bDumpDebugData; }

}  // extern "C"
