/*
 * Gives a panel its view of the host as an IPVPropPageEnum. Most methods log the call and pass it
 * to the CPropertiesSession behind it; the modification and focus calls are only logged and
 * accepted. The object holds a reference on the session from constructor to destructor, so the
 * session can't go away while a panel still keeps the enumerator.
 */
#include "panels/HostPropPageEnum.h"

#include "kpl/afx.h"

namespace host::panels {

CHostPropPageEnum* CHostPropPageEnum::Create(CPropertiesSession* session) {
  auto* pageEnum = new CHostPropPageEnum(session);
  // The caller receives this reference and must release it, as CDiagnosticsPanelHost::Show does
  // after the panel returns.
  pageEnum->AddRef();
  return pageEnum;
}

CHostPropPageEnum::CHostPropPageEnum(CPropertiesSession* session) : m_session(session) { m_session->AddRef(); }

CHostPropPageEnum::~CHostPropPageEnum() { m_session->Release(); }

InterfaceTable CHostPropPageEnum::Interfaces() {
  // Both bases bring their own IUnknown, so a direct conversion would be ambiguous; going through
  // IPVPropPageEnum settles on one.
  IPVPropPageEnum* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IPVPropPageEnum, main},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP CHostPropPageEnum::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

// The relays answer what the session answers; its call is logged inside this one.

STDMETHODIMP CHostPropPageEnum::GetHostWindow(LONG* hwnd) {
  PANEL_CALL_OUT("IPVPropPageEnum", "GetHostWindow", {}, hwnd);
  return call.Return(m_session->GetHostWindow(hwnd));
}

// The session isn't told, so setDirty has no effect beyond the log, where a nonzero value reads
// TRUE.
STDMETHODIMP CHostPropPageEnum::CtrlModified(LONG a, LONG b, VARIANT_BOOL setDirty) {
  PANEL_CALL("IPVPropPageEnum", "CtrlModified", Num(a) + ", " + Num(b) + ", " + (setDirty ? "TRUE" : "FALSE"));
  return call.Return(S_OK);
}

// The control is ignored and not logged; S_OK means only that the call was accepted, not that
// focus will move.
STDMETHODIMP CHostPropPageEnum::SetDefaultFocusControl(CWnd*) {
  PANEL_CALL("IPVPropPageEnum", "SetDefaultFocusControl", {});
  return call.Return(S_OK);
}

STDMETHODIMP CHostPropPageEnum::RequestInputFocus(CWnd*) {
  PANEL_CALL("IPVPropPageEnum", "RequestInputFocus", {});
  return call.Return(S_OK);
}

STDMETHODIMP CHostPropPageEnum::GetPropPageEnumCWnd(CWnd** page) {
  // Cleared before anything else, so the caller never reads a stale pointer. The null check comes
  // after the log entry is opened, so a call with a null argument is recorded as E_POINTER.
  if (page != nullptr) *page = nullptr;
  PANEL_CALL("IPVPropPageEnum", "GetPropPageEnumCWnd", {});
  if (page == nullptr) return call.Return(E_POINTER);
  *page = CWnd::FromHandle(m_session->HostWindow());
  return call.Return(S_OK);
}

STDMETHODIMP CHostPropPageEnum::SetStatusText(BSTR text) {
  PANEL_CALL("IPVPropPageEnum", "SetStatusText", Quoted(text));
  return call.Return(m_session->SetStatusText(text));
}

STDMETHODIMP CHostPropPageEnum::QueryCapability(VARIANT_BOOL* supported, LONG capability) {
  PANEL_CALL_OUT("IPVPropPageEnum", "QueryCapability", Num(capability), supported);
  if (supported == nullptr) return call.Return(E_POINTER);
  BOOL answer = FALSE;
  const HRESULT hr = m_session->QueryCapability(&answer, capability);
  // The session answers with a BOOL, where true is commonly 1, while VARIANT_TRUE is -1; passing
  // the value straight on would fail a comparison with VARIANT_TRUE. After a failure no answer is
  // converted.
  if (SUCCEEDED(hr)) *supported = answer ? VARIANT_TRUE : VARIANT_FALSE;
  return call.Return(hr);
}

STDMETHODIMP CHostPropPageEnum::GetTessarMode(LONG* mode) {
  PANEL_CALL_OUT("IPVPropPageEnum", "GetTessarMode", {}, mode);
  return call.Return(m_session->GetTessarMode(mode));
}

STDMETHODIMP CHostPropPageEnum::GetRedundancyState(LONG* state) {
  PANEL_CALL_OUT("IPVPropPageEnum", "GetRedundancyState", {}, state);
  return call.Return(m_session->GetRedundancyState(state));
}

STDMETHODIMP CHostPropPageEnum::ActivatePanel(IPVPanel* panel) {
  PANEL_CALL("IPVPropPageEnum", "ActivatePanel", {});
  return call.Return(m_session->ActivatePanel(panel));
}

STDMETHODIMP CHostPropPageEnum::ShowHelpTopic(LONG helpId) {
  PANEL_CALL("IPVPropPageEnum", "ShowHelpTopic", Num(helpId));
  return call.Return(m_session->ShowHelpTopic(helpId));
}

STDMETHODIMP CHostPropPageEnum::Notify(LONG code, LONG value) {
  PANEL_CALL("IPVPropPageEnum", "Notify", Num(code) + ", " + Num(value));
  return call.Return(m_session->Notify(code, value));
}

}  // namespace host::panels
