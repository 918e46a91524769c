// The host's own IPVPropPageEnum, given to the diagnostics panel: the controller properties and the parent's
// methods come from the properties session; the page-only methods answer S_OK (the window is the host window).
#pragma once
#include "panels/PropertiesSession.h"

namespace host::panels {

class CHostPropPageEnum final : public IPVPropPageEnum, public HostErrorInfo<CHostPropPageEnum>,
                                private CHostObject {
 public:
  // One reference for the caller; the session is kept with a reference.
  static CHostPropPageEnum* Create(CPropertiesSession* session);

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }

  STDMETHODIMP GetHostWindow(LONG* hwnd) override;
  STDMETHODIMP CtrlModified(LONG a, LONG b, VARIANT_BOOL setDirty) override;
  STDMETHODIMP SetDefaultFocusControl(CWnd* control) override;
  STDMETHODIMP RequestInputFocus(CWnd* control) override;
  STDMETHODIMP GetPropPageEnumCWnd(CWnd** page) override;
  STDMETHODIMP SetStatusText(BSTR text) override;
  STDMETHODIMP QueryCapability(VARIANT_BOOL* supported, LONG capability) override;
  STDMETHODIMP GetTessarMode(LONG* mode) override;
  STDMETHODIMP GetRedundancyState(LONG* state) override;
  STDMETHODIMP ActivatePanel(IPVPanel* panel) override;
  STDMETHODIMP ShowHelpTopic(LONG helpId) override;
  STDMETHODIMP Notify(LONG code, LONG value) override;

  // The object in the host's call log and fault rules: "page enum of session Drive1".
  std::string Describe() const { return "page enum of " + m_session->Describe(); }
  InterfaceTable Interfaces();

 private:
  explicit CHostPropPageEnum(CPropertiesSession* session);
  ~CHostPropPageEnum() override;

  CPropertiesSession* m_session;
};

}  // namespace host::panels
