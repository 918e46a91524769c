// The host stand-in's library: its creatable classes (the prompt server so far) behind the four COM exports,
// registered by its own registry scripts and type library.
#include "PromptServer.h"
#include "StringServer.h"
#include "host/host_ids.h"
#include "kpl/afx.h"

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_PromptServer, host::CPromptServer)
  OBJECT_ENTRY(CLSID_ModuleDefinitionStrings, host::CDefinitionStrings)
  OBJECT_ENTRY(CLSID_MessageBoxStrings, host::CMessageBoxStrings)
  OBJECT_ENTRY(CLSID_KeyingStrings, host::CKeyingStrings)
  OBJECT_ENTRY(CLSID_ModuleSpecificFileFind, host::CModuleSpecificFileFind)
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

// Registers the classes and both type libraries (the module-services library is the second one of the file).
KPL_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = _AtlModule.RegisterServer(TRUE);
  if (FAILED(hr)) return hr;
  CComPtr<ITypeLib> services;
  hr = kpl::com::LoadTypeLibFromModule(_AtlModule.GetModuleInstance(), 2, &services);
  if (FAILED(hr)) return hr;
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(_AtlModule.GetModuleInstance(), path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return E_FAIL;
  const std::u16string full = std::u16string(path, length) + u"\\2";
  return RegisterTypeLib(services, full.c_str(), nullptr);
}

KPL_EXPORT HRESULT DllUnregisterServer() {
  const HRESULT hr = _AtlModule.UnregisterServer(TRUE);
  const HRESULT services = UnRegisterTypeLib(LIBID_MODULESERVICESLib, 1, 0, 0x409, SYS_WIN32);
  return FAILED(hr) ? hr : (FAILED(services) && services != TYPE_E_REGISTRYACCESS ? services : S_OK);
}

}  // extern "C"
