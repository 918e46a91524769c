// The services plug-in as an in-process COM server: its application object, which reads the plug-in's
// switches from its registry profile when the library is loaded, its one creatable class, and the four COM
// exports.
#include "PVComponents/ResourceDllManager.h"
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "model/ServicesGlobals.h"
#include "kpl/afx.h"
#include "services/DriveModuleProxy.h"

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_DriveModuleMdlExt, CDriveModuleMdlExt)
END_OBJECT_MAP()

// Reads a number of the profile's "Settings" section and writes it back, so that every switch shows in the
// registry after the first load.
int ReadSetting(CWinApp& app, LPCWSTR entry, int defaultValue) {
  const int value = static_cast<int>(app.GetProfileInt(u"Settings", entry, defaultValue));
  app.WriteProfileInt(u"Settings", entry, value);
  return value;
}

class COlbrechtApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    BOOL status = SUCCEEDED(_AtlModule.Init(ObjectMap, m_hInstance, &LIBID_OlbrechtLib));
    if (status) status = SUCCEEDED(CheckResourceDllLoaded());
    if (status) status = CWinApp::InitInstance();
    // The drive database server's own registration is that server's business: nothing of it is changed here.

    SetRegistryKey(u"Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives");
    LCID locale = static_cast<LCID>(ReadSetting(*this, u"LocaleOverride", 0));
    if (locale == 0) locale = GetThreadLocale();
    if (CResourceDllManager* resources = CResourceDllManager::GetInstance()) resources->SetLocale(locale);

    g_bEnableDA = ReadSetting(*this, u"EnableDA", 1);
    g_bDumpDebugData = ReadSetting(*this, u"DumpDebugData", 0);
    g_nDebugLogLevel = ReadSetting(*this, u"DebugLogLevel", 1);
    TRACE_DUMP(1, u"  COlbrechtApp::InitInstance 01", "Opening Olbrecht.  Status: %d", status);
    g_bLogTiming = ReadSetting(*this, u"LogTiming", 0);

    // Threads that take an IDriveModule of this plug-in from the Global Interface Table get its proxy.
    if (status) RegisterDriveModuleProxy();
    return status;
  }

  int ExitInstance() override {
    TRACE_DUMP(1, u"  COlbrechtApp::ExitInstance 01", "Closing Olbrecht");
    UnregisterDriveModuleProxy();
    _AtlModule.Term();
    return CWinApp::ExitInstance();
  }
};

COlbrechtApp theApp;

}  // namespace

extern "C" {

KPL_EXPORT HRESULT DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllCanUnloadNow() == S_OK && _AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}

KPL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  return _AtlModule.GetClassObject(clsid, iid, object);
}

KPL_EXPORT HRESULT DllRegisterServer() { return _AtlModule.RegisterServer(TRUE); }

KPL_EXPORT HRESULT DllUnregisterServer() { return _AtlModule.UnregisterServer(TRUE); }

}  // extern "C"
