#include "panels/HostPropPageEnum.h"

#include "kpl/afx.h"

namespace host::panels {

CHostPropPageEnum* CHostPropPageEnum::Create(CPropertiesSession* session) {
  auto* pageEnum = new CHostPropPageEnum(session);
  pageEnum->AddRef();
  return pageEnum;
}

CHostPropPageEnum::CHostPropPageEnum(CPropertiesSession* session) : m_session(session) { m_session->AddRef(); }

CHostPropPageEnum::~CHostPropPageEnum() { m_session->Release(); }

STDMETHODIMP CHostPropPageEnum::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (iid != IID_IUnknown && iid != IID_IPVPropPageEnum) return E_NOINTERFACE;
  *object = static_cast<IPVPropPageEnum*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CHostPropPageEnum::GetHostWindow(LONG* hwnd) { return m_session->GetHostWindow(hwnd); }

STDMETHODIMP CHostPropPageEnum::CtrlModified(LONG, LONG, VARIANT_BOOL) {
  return OnOwnThread() ? S_OK : RPC_E_WRONG_THREAD;
}

STDMETHODIMP CHostPropPageEnum::SetDefaultFocusControl(CWnd*) { return OnOwnThread() ? S_OK : RPC_E_WRONG_THREAD; }

STDMETHODIMP CHostPropPageEnum::RequestInputFocus(CWnd*) { return OnOwnThread() ? S_OK : RPC_E_WRONG_THREAD; }

STDMETHODIMP CHostPropPageEnum::GetPropPageEnumCWnd(CWnd** page) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (page == nullptr) return E_POINTER;
  *page = CWnd::FromHandle(m_session->HostWindow());
  return S_OK;
}

STDMETHODIMP CHostPropPageEnum::SetStatusText(BSTR text) { return m_session->SetStatusText(text); }

STDMETHODIMP CHostPropPageEnum::QueryCapability(VARIANT_BOOL* supported, LONG capability) {
  if (supported == nullptr) return E_POINTER;
  BOOL answer = FALSE;
  const HRESULT hr = m_session->QueryCapability(&answer, capability);
  if (SUCCEEDED(hr)) *supported = answer ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

STDMETHODIMP CHostPropPageEnum::GetTessarMode(LONG* mode) { return m_session->GetTessarMode(mode); }

STDMETHODIMP CHostPropPageEnum::GetRedundancyState(LONG* state) { return m_session->GetRedundancyState(state); }

STDMETHODIMP CHostPropPageEnum::ActivatePanel(IPVPanel* panel) { return m_session->ActivatePanel(panel); }

STDMETHODIMP CHostPropPageEnum::ShowHelpTopic(LONG helpId) { return m_session->ShowHelpTopic(helpId); }

STDMETHODIMP CHostPropPageEnum::Notify(LONG code, LONG value) { return m_session->Notify(code, value); }

}  // namespace host::panels
