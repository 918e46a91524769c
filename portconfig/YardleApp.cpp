// Yardle, the port configuration plug-in: its application object with its profile settings, the registration
// of the port configuration page and the COM exports.
#include "PVComponents/KplWinApp.h"
#include "PVComponents/PropPageClassFactory.h"
#include "PVComponents/PropPageComExports.h"
#include "PVComponents/TraceLog.h"
#include "PVPageDrivePortConfig.h"

const WCHAR* const g_pszDumpFileName = u"Dump_Yardle.txt";
const WCHAR* const g_pszTimeLogFileName = nullptr;

namespace {

constexpr WCHAR kPageClassText[] = u"{60ba0a58-b8af-11d3-9495-0060b0f8e92e}";

class CYardleApp : public CKplWinApp {
 public:
  BOOL InitInstance() override {
    InitInstanceResources(TRUE);
    SetRegistryKey(u"Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives");
    // Each value is written back at once, so that every entry is there after the first run.
    const LCID localeOverride = GetProfileInt(u"Settings", u"LocaleOverride", 0);
    WriteProfileInt(u"Settings", u"LocaleOverride", static_cast<int>(localeOverride));
    SetLocale(localeOverride != 0 ? localeOverride : GetThreadLocale());
    g_bDumpDebugData = static_cast<int>(GetProfileInt(u"Settings", u"DumpDebugData", 0));
    WriteProfileInt(u"Settings", u"DumpDebugData", g_bDumpDebugData);
    g_nDebugLogLevel = static_cast<int>(GetProfileInt(u"Settings", u"DebugLogLevel", 1));
    WriteProfileInt(u"Settings", u"DebugLogLevel", g_nDebugLogLevel);
    TRACE_DUMP(1, u"  CYardleApp::InitInstance 01", u"%s", u"Opening Yardle");
    return TRUE;
  }
  int ExitInstance() override {
    TRACE_DUMP(1, u"  CYardleApp::ExitInstance 01", u"%s", u"Closing Yardle");
    return CKplWinApp::ExitInstance();
  }
};

CYardleApp theApp;

BOOL MatchPage(REFCLSID clsid) { return ClsidMatchesText(clsid, kPageClassText); }

CPVPropPageRegistration g_pageRegistration(MatchPage, CreatePVPropPageClassFactory<CPVPageDrivePortConfig, IPVChild>,
                                           u"PVPageDrivePortConfig Page", kPageClassText);

}  // namespace

PV_IMPLEMENT_COM_EXPORTS();
