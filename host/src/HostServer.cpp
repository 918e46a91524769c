// The host stand-in's library: its creatable classes (the prompt server so far) behind the four COM exports,
// registered by its own registry scripts and type library.
#include "PromptServer.h"
#include "kpl/afx.h"

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_PromptServer, host::CPromptServer)
END_OBJECT_MAP()

class CHostApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    if (FAILED(_AtlModule.Init(ObjectMap, m_hInstance, &LIBID_PSINTERFACESLib))) return FALSE;
    return CWinApp::InitInstance();
  }
  int ExitInstance() override {
    _AtlModule.Term();
    return CWinApp::ExitInstance();
  }
};

CHostApp theApp;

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
