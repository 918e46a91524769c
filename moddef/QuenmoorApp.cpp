// Quenmoor, the module definition plug-in, as an in-process COM server: its application object, which starts
// the grid kit and the COM module, reads the plug-in's switches from its registry profile and selects the
// locale of its resources when the library is loaded; its one creatable class; the four COM exports.
#include "ModDefCore/ModDefWinApp.h"
#include "PVComponents/TraceLog.h"
#include "definition/QuenmoorDlg.h"
#include "kpl/afx.h"
#include "kpl/grid/core.h"
#include "kpl/ui/dll_exports.h"
#include "kpl/ui/help.h"

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_QuenmoorDlg, CQuenmoorDlg)
END_OBJECT_MAP()

// Reads a number of the profile's "Settings" section and writes it back, so that every switch shows in the
// registry after the first load.
int ReadSetting(CWinApp& app, LPCWSTR entry, int defaultValue) {
  const int value = static_cast<int>(app.GetProfileInt(u"Settings", entry, defaultValue));
  app.WriteProfileInt(u"Settings", entry, value);
  return value;
}

class CQuenmoorApp : public CKplModDefWinApp {
 public:
  BOOL InitInstance() override {
    GXInit();
    BOOL status = FALSE;
    if (SUCCEEDED(_AtlModule.Init(ObjectMap, m_hInstance, &LIBID_QuenmoorLib))) status = InitInstanceResources(TRUE);

    SetRegistryKey(u"Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives");
    LCID locale = static_cast<LCID>(ReadSetting(*this, u"LocaleOverride", 0));
    if (locale == 0) locale = GetThreadLocale();
    SetLocale(locale);

    g_bDumpDebugData = ReadSetting(*this, u"DumpDebugData", 0);
    g_nDebugLogLevel = ReadSetting(*this, u"DebugLogLevel", 1);
    TRACE_DUMP(1, u"  CQuenmoorApp::InitInstance 01", "Opening Quenmoor.  Status: %d", status);
    g_bLogTiming = ReadSetting(*this, u"LogTiming", 0);
    return status;
  }

  int ExitInstance() override {
    GXForceTerminate();
    _AtlModule.Term();
    TRACE_DUMP(1, u"  CQuenmoorApp::ExitInstance 01", "Closing Quenmoor");
    return CKplWinApp::ExitInstance();
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CQuenmoorApp, CKplModDefWinApp)
  ON_COMMAND(ID_HELP, &CKplModDefWinApp::OnHelp)
END_MESSAGE_MAP()

CQuenmoorApp theApp;

}  // namespace

KPL_IMPLEMENT_ATL_DLL_EXPORTS();
