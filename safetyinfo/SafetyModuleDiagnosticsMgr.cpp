/*
 * Serves the host's request for a diagnostics panel: it checks the arguments, switches the locale,
 * gets the module's IModule, then creates, initialises and runs the panel modally, ending with a
 * logged message at the first step that fails for good. The interface methods first switch to this
 * DLL's own module state, so that resources are looked up here and not in the host. The reference
 * count also drives the module lock, which is held from the first reference until the object is
 * deleted.
 */
#include "SafetyModuleDiagnosticsMgr.h"

#include <new>

#include "PVComponents/KplWinApp.h"
#include "PVComponents/PropPageRegistration.h"
#include "SafetyModuleDiagnosticsPanel.h"
#include "kpl/kpllog.h"
#include "kpl/ui/module_state.h"

namespace {

constexpr LCID kFallbackLocale = 1033;

void Log(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"SafetyModuleDiagnosticsMgr", function, line);
}

}  // namespace

STDMETHODIMP CPVSafetyModuleDiagnosticsMgr::QueryInterface(REFIID iid, void** object) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IPVDiagnosticsPanel2 && iid != IID_IPVDiagnosticsPanel) return E_NOINTERFACE;
  *object = static_cast<IPVDiagnosticsPanel2*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CPVSafetyModuleDiagnosticsMgr::AddRef() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const LONG count = InterlockedIncrement(&m_lRefCount);
  // The count starts at 0, so it is the first AddRef and not construction that takes the lock.
  if (count == 1) LockModule();
  return static_cast<ULONG>(count);
}

STDMETHODIMP_(ULONG) CPVSafetyModuleDiagnosticsMgr::Release() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const LONG count = InterlockedDecrement(&m_lRefCount);
  if (count == 0) {
    delete this;
    // Comes after the delete so that the module stays locked while the destructor runs. From here
    // on no member may be touched; count is a local copy.
    UnlockModule();
  }
  return static_cast<ULONG>(count);
}

HRESULT CPVSafetyModuleDiagnosticsMgr::SetLocale(LCID locale) {
  constexpr const WCHAR* kFunction = u"CPVSafetyModuleDiagnosticsMgr::SetLocale";
  CKplWinApp* app = GetKplApp();
  if (app == nullptr) {
    Log(u"Failed to get a pointer to the application object\n", kFunction, __LINE__);
    return E_FAIL;
  }
  if (!app->SetLocale(locale)) {
    Log(u"Failed to set the application's locale ID\n", kFunction, __LINE__);
    return E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP CPVSafetyModuleDiagnosticsMgr::IsPanelAvailable(LONG, LONG, VARIANT_BOOL* available) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (available == nullptr) return E_POINTER;
  *available = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP CPVSafetyModuleDiagnosticsMgr::ShowDiagnosticsPanel(IPVDlgManager* dialogManager, IUnknown* module,
                                                                 IPVPropPageEnum* pageEnum, LCID locale, BSTR text) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  constexpr const WCHAR* kFunction = u"CPVSafetyModuleDiagnosticsMgr::ShowDiagnosticsPanel";
  if (dialogManager == nullptr) {
    Log(u"pIPVDialogManager is null pointer ", kFunction, __LINE__);
    return E_INVALIDARG;
  }
  if (module == nullptr) {
    Log(u"pIUnkModule is null pointer ", kFunction, __LINE__);
    return E_INVALIDARG;
  }
  if (pageEnum == nullptr) {
    Log(u"pIPVPropPageEnum is null pointer ", kFunction, __LINE__);
    return E_INVALIDARG;
  }
  HRESULT hr = SetLocale(locale);
  // A refused locale is not fatal: if 1031 fails, 1033 is tried, and only a second failure ends
  // the call with that second result.
  if (FAILED(hr)) hr = SetLocale(kFallbackLocale);
  if (FAILED(hr)) {
    Log(u"Failed to set the locale", kFunction, __LINE__);
    return hr;
  }
  CComPtr<IModule> hostModule;
  hr = module->QueryInterface(IID_IModule, reinterpret_cast<void**>(&hostModule));
  if (FAILED(hr)) {
    Log(u"Failed to query IModule interface\n", kFunction, __LINE__);
    return hr;
  }
  // This local reference keeps the panel alive through Init and the whole modal loop.
  std::shared_ptr<CPVSafetyModuleDiagnosticsPanelBase> panel = CreatePanel();
  if (panel == nullptr) {
    Log(u"Failed to get diagnostics panel\n", kFunction, __LINE__);
    return E_FAIL;
  }
  // CPVSafetyModuleDiagnosticsPanel::Init answers the result of its IDriveModule query, so a
  // module without that interface ends here and no dialog opens.
  hr = panel->Init(dialogManager, hostModule, pageEnum, text);
  if (FAILED(hr)) {
    Log(u"Failed to init diagnostics panel\n", kFunction, __LINE__);
    return hr;
  }
  // The dialog's own result is dropped: the host gets S_OK however the panel was closed.
  panel->DoModal();
  return S_OK;
}

std::shared_ptr<CPVSafetyModuleDiagnosticsPanelBase> CPVSafetyModuleDiagnosticsPanelManager::CreatePanel() {
  // Turns a failed allocation into null, which ShowDiagnosticsPanel answers with E_FAIL, so that
  // bad_alloc does not cross the COM boundary.
  try {
    return std::make_shared<CPVSafetyModuleDiagnosticsPanel>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
