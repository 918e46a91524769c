// The services plug-in as an in-process COM server: its application object, which reads the plug-in's
// switches from its registry profile when the library is loaded, its one creatable class, and the four COM
// exports.
#include "PVComponents/ResourceDllManager.h"
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "model/ServicesGlobals.h"
#include "kpl/afx.h"
#include "kpl/ui/dll_exports.h"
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

// An installation of the drive database server may leave a value named "LocalServer32" inside its own
// LocalServer32 key, where the server's path belongs in the key's default value. Whatever the load's status,
// that stray value goes; the key, its default value and every other value stay, and a key that is not there or
// cannot be opened for writing is left alone.
void RemoveStrayDriveDbServerValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{60BA09BC-B8AF-11D3-9495-0060B0F8E92E}\\LocalServer32", 0,
                    KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, u"LocalServer32");
  RegCloseKey(key);
}

class COlbrechtApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    BOOL status = SUCCEEDED(_AtlModule.Init(ObjectMap, m_hInstance, &LIBID_OlbrechtLib));
    if (status) status = SUCCEEDED(CheckResourceDllLoaded());
    if (status) status = CWinApp::InitInstance();
    RemoveStrayDriveDbServerValue();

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

KPL_IMPLEMENT_ATL_DLL_EXPORTS();
