// CPVPanelEnum's IPVPropPageEnum: what the page offers its controls, most of it passed on to the host.
#include "PVComponents/PVPanelEnum.h"

namespace {

constexpr WCHAR kPVPanelEnumServicesSource[] = u"PVPanelEnum";

void PVPanelEnumServicesLog(const WCHAR* message, const WCHAR* function, int line) { LogPanelFailure(kPVPanelEnumServicesSource, message, function, line); }

}  // namespace

STDMETHODIMP CPVPanelEnum::GetHostWindow(LONG* hwnd) {
  IPVParent* parent = GetIPVParent();
  // The host's own result goes back unchanged; the E_FAIL given here stands for a missing parent,
  // which GetIPVParent has already logged.
  return parent == nullptr ? E_FAIL : parent->GetHostWindow(hwnd);
}

STDMETHODIMP CPVPanelEnum::CtrlModified(LONG a, LONG b, VARIANT_BOOL setDirty) {
  // The host is told before the controls are, so the page is marked even if a control then fails.
  if (setDirty != VARIANT_FALSE) SetDirty();
  HRESULT result = S_OK;
  const std::list<IPVCtrl*> snapshot = m_listControls;
  for (IPVCtrl* control : snapshot) {
    // The sender is not known here, so it is called as well. A control that answers by calling
    // CtrlModified starts a nested walk and needs a condition that ends it.
    const HRESULT hr = control->OnChangedCtrlData(a, b);
    if (FAILED(hr)) {
      PVPanelEnumServicesLog(u"A control failed OnChangedCtrlData().", u"CPVPanelEnum::CtrlModified", __LINE__);
      result = hr;
    }
  }
  return result;
}

STDMETHODIMP CPVPanelEnum::SetDefaultFocusControl(CWnd* control) {
  // The base has to be named, because the plain name would call this method again without end.
  CPVPanel::SetDefaultFocusControl(control);
  return S_OK;
}

STDMETHODIMP CPVPanelEnum::RequestInputFocus(CWnd* control) {
  if (control == nullptr) {
    PVPanelEnumServicesLog(u"Invalid parameter.", u"CPVPanelEnum::RequestInputFocus", __LINE__);
    return E_INVALIDARG;
  }
  IPVParent* parent = GetIPVParent();
  if (parent == nullptr) return E_FAIL;
  // The host is asked on behalf of the whole panel, and focus moves to the control only once it
  // agrees; after a refusal it stays where it was.
  const HRESULT hr = parent->RequestInputFocus(static_cast<IPVChild*>(this));
  if (FAILED(hr)) {
    PVPanelEnumServicesLog(u"Panel failed to get input focus from parent.", u"CPVPanelEnum::RequestInputFocus", __LINE__);
    return hr;
  }
  control->SetFocus();
  return S_OK;
}

// The pointer handed out is the page itself, so callers must not delete it.
STDMETHODIMP CPVPanelEnum::GetPropPageEnumCWnd(CWnd** page) {
  if (page == nullptr) {
    PVPanelEnumServicesLog(u"Invalid parameter.", u"CPVPanelEnum::GetPropPageEnumCWnd", __LINE__);
    return E_INVALIDARG;
  }
  *page = this;
  return S_OK;
}

STDMETHODIMP CPVPanelEnum::SetStatusText(BSTR text) {
  IPVParent* parent = GetIPVParent();
  return parent == nullptr ? E_FAIL : parent->SetStatusText(text);
}

STDMETHODIMP CPVPanelEnum::QueryCapability(VARIANT_BOOL* supported, LONG capability) {
  IPVParent* parent = GetIPVParent();
  if (parent == nullptr) return E_FAIL;
  if (supported == nullptr) return E_POINTER;
  BOOL answer = FALSE;
  const HRESULT hr = parent->QueryCapability(&answer, capability);
  // The host answers in BOOL, where TRUE is 1, but controls expect VARIANT_TRUE, which is -1.
  // After a failure the caller's variable is left untouched.
  if (SUCCEEDED(hr)) *supported = answer != FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

STDMETHODIMP CPVPanelEnum::GetTessarMode(LONG* mode) {
  IPVTessarProperties* properties = GetIPVTessarProperties();
  return properties == nullptr ? E_FAIL : properties->GetTessarMode(mode);
}

STDMETHODIMP CPVPanelEnum::GetRedundancyState(LONG* state) {
  IPVTessarProperties* properties = GetIPVTessarProperties();
  // E_FAIL covers both a missing parent and one without IPVTessarProperties.
  return properties == nullptr ? E_FAIL : properties->GetRedundancyState(state);
}

STDMETHODIMP CPVPanelEnum::ActivatePanel(IPVPanel* panel) {
  IPVParent* parent = GetIPVParent();
  return parent == nullptr ? E_FAIL : parent->ActivatePanel(panel);
}

STDMETHODIMP CPVPanelEnum::ShowHelpTopic(LONG helpId) {
  IPVParent* parent = GetIPVParent();
  return parent == nullptr ? E_FAIL : parent->ShowHelpTopic(helpId);
}

STDMETHODIMP CPVPanelEnum::Notify(LONG code, LONG value) {
  // The pointer is lent, so it is used for this one call and not released.
  IPVParent* parent = GetIPVParent();
  return parent == nullptr ? E_FAIL : parent->Notify(code, value);
}
