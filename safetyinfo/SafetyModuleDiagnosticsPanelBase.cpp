/*
 * Holds what a diagnostics panel needs to hear its module's events and to set up its child
 * controls. Init stores the module and the enumerator and has to come before the dialog opens,
 * because OnInitDialog creates the sink and advises it with that module. Events then travel from
 * the sink through m_eventHandler to the panel, until the destructor unadvises and lets go of the
 * sink. Trouble with the subscription is logged but does not keep the dialog from opening.
 */
#include "SafetyModuleDiagnosticsPanelBase.h"

#include <new>

#include "kpl/kpllog.h"

namespace {

void SafetyModuleDiagnosticsPanelBaseLog(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"SafetyModuleDiagnosticsPanelBase", function, line);
}

}  // namespace

STDMETHODIMP CPVSafetyModuleDiagnosticsPanelBase::CEventHandler::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IPVEventHandler2) return E_NOINTERFACE;
  *object = static_cast<IPVEventHandler2*>(this);
  // No AddRef is needed before handing the pointer out: the handler is a member of the panel and
  // its counts are constants, so a caller's reference does not prolong its life.
  return S_OK;
}

CPVSafetyModuleDiagnosticsPanelBase::CPVSafetyModuleDiagnosticsPanelBase(UINT templateId) : CPVDialog(templateId) {}

CPVSafetyModuleDiagnosticsPanelBase::~CPVSafetyModuleDiagnosticsPanelBase() {
  // The sink is still null when OnInitDialog never ran, for instance after a failed Init, and then
  // there is nothing to unadvise.
  if (m_pEventSink != nullptr) {
    if (FAILED(UnadviseForEvents()))
      SafetyModuleDiagnosticsPanelBaseLog(u"Error occured unadvising for events",
          u"CPVSafetyModuleDiagnosticsPanelBase::~CPVSafetyModuleDiagnosticsPanelBase", __LINE__);
    // A module that refused the unadvise still holds the sink; it lives on with no handler, so no event can
    // reach this panel after it is gone.
    m_pEventSink->ExternalRelease();
    m_pEventSink = nullptr;
  }
  m_listControls.clear();
}

HRESULT CPVSafetyModuleDiagnosticsPanelBase::Init(IPVDlgManager* dialogManager, IModule* module,
                                                  IPVPropPageEnum* pageEnum, BSTR) {
  // Both pointers are stored before the dialog manager is tried, so they stay set even when this
  // method returns a failure.
  m_pModule = module;
  m_IPVPropPageEnum = pageEnum;
  return SetDialogManager(dialogManager);
}

HRESULT CPVSafetyModuleDiagnosticsPanelBase::AddControlToList(IPVCtrl* control) {
  constexpr const WCHAR* kFunction = u"CPVSafetyModuleDiagnosticsPanelBase::AddControlToList";
  if (control == nullptr) {
    SafetyModuleDiagnosticsPanelBaseLog(u"Bad input parameter.", kFunction, __LINE__);
    return E_INVALIDARG;
  }
  // A control is listed only after it has accepted the enumerator, so a refusal leaves the list as
  // it was. Init has to run first, or the control is handed a null enumerator. Adding the same
  // control twice lists it twice.
  const HRESULT hr = control->SetIPVPropPageEnum(m_IPVPropPageEnum);
  if (FAILED(hr)) {
    SafetyModuleDiagnosticsPanelBaseLog(u"Unable to set control's IPVPropPageEnum.", kFunction, __LINE__);
    return hr;
  }
  m_listControls.push_back(control);
  return S_OK;
}

HRESULT CPVSafetyModuleDiagnosticsPanelBase::AdviseForEvents() {
  constexpr const WCHAR* kFunction = u"CPVSafetyModuleDiagnosticsPanelBase::AdviseForEvents";
  if (m_pEventSink == nullptr) {
    SafetyModuleDiagnosticsPanelBaseLog(u"Error: Invalid pointer to the Event Sink object", kFunction, __LINE__);
    return E_FAIL;
  }
  // The sink is given the address of a member of this panel, so it must let go of the handler
  // before the panel is destroyed; the destructor sees to that.
  const HRESULT hr = m_pEventSink->Advise(m_pModule, &m_eventHandler);
  if (FAILED(hr)) SafetyModuleDiagnosticsPanelBaseLog(u"Error advising for events", kFunction, __LINE__);
  return hr;
}

HRESULT CPVSafetyModuleDiagnosticsPanelBase::UnadviseForEvents() {
  constexpr const WCHAR* kFunction = u"CPVSafetyModuleDiagnosticsPanelBase::UnadviseForEvents";
  if (m_pEventSink == nullptr) {
    SafetyModuleDiagnosticsPanelBaseLog(u"Error: Invalid pointer to the Event Sink object", kFunction, __LINE__);
    return E_FAIL;
  }
  const HRESULT hr = m_pEventSink->Unadvise();
  if (FAILED(hr)) SafetyModuleDiagnosticsPanelBaseLog(u"Error unadvising for events", kFunction, __LINE__);
  return hr;
}

HRESULT CPVSafetyModuleDiagnosticsPanelBase::TessarStateChanged(LONG) {
  constexpr const WCHAR* kFunction = u"CPVSafetyModuleDiagnosticsPanelBase::TessarStateChanged";
  if (m_IPVPropPageEnum == nullptr) {
    SafetyModuleDiagnosticsPanelBaseLog(u"Invalid 'm_IPVPropPageEnum' pointer\n", kFunction, __LINE__);
    return E_FAIL;
  }
  LONG mode = 0;
  const HRESULT hr = m_IPVPropPageEnum->GetTessarMode(&mode);
  if (FAILED(hr)) SafetyModuleDiagnosticsPanelBaseLog(u"Failed to get tessar mode\n", kFunction, __LINE__);
  return hr;
}

BOOL CPVSafetyModuleDiagnosticsPanelBase::OnInitDialog() {
  CPVDialog::OnInitDialog();
  if (m_pEventSink == nullptr) {
    // With nothrow a failed allocation gives null instead of an exception. AdviseForEvents then
    // finds the null, logs it and answers E_FAIL, and the dialog still opens, only without events.
    m_pEventSink = new (std::nothrow) CPSEventSink;
    if (m_pEventSink == nullptr)
      SafetyModuleDiagnosticsPanelBaseLog(u"Error creating event sink object", u"CPVSafetyModuleDiagnosticsPanelBase::OnInitDialog", __LINE__);
  }
  if (FAILED(AdviseForEvents()))
    SafetyModuleDiagnosticsPanelBaseLog(u"Error occured advising for events", u"CPVSafetyModuleDiagnosticsPanelBase::OnInitDialog", __LINE__);
  return TRUE;
}
