// Tarnwick, the drive page plug-in: its application object with its profile settings, the registration of the
// drive page and the COM exports.
#include "PVComponents/KplWinApp.h"
#include "PVComponents/PropPageClassFactory.h"
#include "PVComponents/PropPageComExports.h"
#include "PVComponents/TraceLog.h"
#include "PVPageDrive.h"
#include "kpl/grid/core.h"
#include "kpl/ui/help.h"

const WCHAR* const g_pszDumpFileName = u"Dump_Tarnwick.txt";
const WCHAR* const g_pszTimeLogFileName = u"TimeLog_Tarnwick.txt";

namespace {

constexpr WCHAR kPageClassText[] = u"{60ba0a4a-b8af-11d3-9495-0060b0f8e92e}";

// Reads a number of the profile's "Settings" section and writes it back at once, so that every switch is in
// the registry after the first load.
int ReadSetting(CWinApp& app, LPCWSTR entry, int defaultValue) {
  const int value = static_cast<int>(app.GetProfileInt(u"Settings", entry, defaultValue));
  app.WriteProfileInt(u"Settings", entry, value);
  return value;
}

class CTarnwickApp : public CKplWinApp {
 public:
  BOOL InitInstance() override {
    AfxEnableControlContainer();
    GXInit();
    // A library without its help file or resources still loads: the page then shows what it can.
    InitInstanceResources(TRUE);
    SetRegistryKey(u"Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives");
    const LCID localeOverride = static_cast<LCID>(ReadSetting(*this, u"LocaleOverride", 0));
    SetLocale(localeOverride != 0 ? localeOverride : GetThreadLocale());
    g_bDumpDebugData = ReadSetting(*this, u"DumpDebugData", 0);
    g_nDebugLogLevel = ReadSetting(*this, u"DebugLogLevel", 1);
    TRACE_DUMP(1, u"  CTarnwickApp::InitInstance 01", u"%s", u"Opening Tarnwick");
    g_bLogTiming = ReadSetting(*this, u"LogTiming", 0);
    return TRUE;
  }
  int ExitInstance() override {
    GXForceTerminate();
    TRACE_DUMP(1, u"  CTarnwickApp::ExitInstance 01", u"%s", u"Closing Tarnwick");
    return CKplWinApp::ExitInstance();
  }

  DECLARE_MESSAGE_MAP()
};

// The Help buttons of the plug-in's dialogs send the help command: the standard help opens the plug-in's help
// file at the topic of the dialog that sent it.
BEGIN_MESSAGE_MAP(CTarnwickApp, CKplWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CTarnwickApp theApp;

BOOL MatchPage(REFCLSID clsid) { return ClsidMatchesText(clsid, kPageClassText); }

CPVPropPageRegistration g_pageRegistration(MatchPage, CreatePVPropPageClassFactory<CPVPageDrive, IPVChild>,
                                           u"PVPageDrive Page", kPageClassText);

}  // namespace

PV_IMPLEMENT_COM_EXPORTS();
