/*
 * Creates a diagnostics panel from its CLSID, asks whether it is available, shows it with the
 * session's dialog manager, module and a page enumerator, and releases it. The calls into the
 * panel go through CallPage under one name, by which Steps later picks them out of the log.
 */
#include "panels/DiagnosticsPanelHost.h"

#include "host/PanelInterfaces.h"
#include "kpl/text/guid.h"
#include "panels/HostPropPageEnum.h"

namespace host::panels {

CDiagnosticsPanelHost::CDiagnosticsPanelHost(CPropertiesSession* session)
    : m_session(session), m_name("diagnostics panel of " + session->Describe()) {
  m_session->AddRef();
}

CDiagnosticsPanelHost::~CDiagnosticsPanelHost() { m_session->Release(); }

std::vector<std::string> CDiagnosticsPanelHost::Steps() const { return LoggedSteps("entry", m_name); }

HRESULT CDiagnosticsPanelHost::Show(REFCLSID clsid) {
  m_leftRegistered.clear();
  IPVDiagnosticsPanel2* panel = nullptr;
  HRESULT hr = CallPage(m_name, "IClassFactory", "CreateInstance", Utf8(kpl::text::GuidToText(clsid)), [&] {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPVDiagnosticsPanel2,
                            reinterpret_cast<void**>(&panel));
  });
  // A success code with a null pointer is turned into E_NOINTERFACE, so the code below can use the
  // panel unchecked.
  if (FAILED(hr) || panel == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
  VARIANT_BOOL available = VARIANT_FALSE;
  hr = CallPage(m_name, "IPVDiagnosticsPanel2", "IsPanelAvailable", "0, 0",
                [&] { return panel->IsPanelAvailable(0, 0, &available); });
  // S_FALSE tells the caller that the panel was created but not shown.
  if (SUCCEEDED(hr) && available == VARIANT_FALSE) hr = S_FALSE;
  if (hr == S_OK) {
    CHostPropPageEnum* pageEnum = CHostPropPageEnum::Create(m_session);
    const LCID locale = m_session->Locale();
    BSTR text = SysAllocString(u"");
    hr = CallPage(m_name, "IPVDiagnosticsPanel", "ShowDiagnosticsPanel", Num(static_cast<long>(locale)), [&] {
      return panel->ShowDiagnosticsPanel(m_session->DialogManager(), m_session->Module(), pageEnum, locale, text);
    });
    SysFreeString(text);
    pageEnum->Release();
    // Read once the panel has returned, so what is still listed are dialogs that were not
    // unregistered.
    m_leftRegistered = m_session->DialogManager()->RegisteredDialogs();
  }
  // Also reached when the panel was unavailable or failed. The lambda returns S_OK because Release
  // gives a count, not an HRESULT.
  CallPage(m_name, "IUnknown", "Release", {}, [&] {
    panel->Release();
    return S_OK;
  });
  return hr;
}

}  // namespace host::panels
