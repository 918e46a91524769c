// The server library: its classes behind the four COM exports, registered by its own class script, and the
// test control entry point.
#include "kpl/afx.h"
#include "server/ObjectBase.h"

namespace {

class CDriveDbApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    if (FAILED(_AtlModule.Init(drivedb::ObjectMap(), m_hInstance))) return FALSE;
    return CWinApp::InitInstance();
  }
  int ExitInstance() override {
    _AtlModule.Term();
    return CWinApp::ExitInstance();
  }
};

CDriveDbApp theApp;

}  // namespace

extern "C" {

KPL_EXPORT HRESULT DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllCanUnloadNow() == S_OK && _AtlModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}

KPL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  return _AtlModule.GetClassObject(clsid, iid, object);
}

KPL_EXPORT HRESULT DllRegisterServer() { return _AtlModule.RegisterServer(FALSE); }

KPL_EXPORT HRESULT DllUnregisterServer() { return _AtlModule.UnregisterServer(FALSE); }

KPL_EXPORT drivedb::test::Control* DriveDbTestControl() { return &drivedb::Server::Instance(); }

}  // extern "C"
