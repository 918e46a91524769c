// CPVPanelEnum: the control list and the walks that pass the life cycle and the host's events on to it.
#include "PVComponents/PVPanelEnum.h"

#include <algorithm>
#include <functional>

#include "PVComponents/PromptTexts.h"

namespace {

constexpr WCHAR kPVPanelEnumSource[] = u"PVPanelEnum";

void PVPanelEnumLog(const WCHAR* message, const WCHAR* function, int line) { LogPanelFailure(kPVPanelEnumSource, message, function, line); }

// Each control in list order (a copy: a control may change the list while it is called); every failure is
// logged with `message` and the walk goes on. The last failure, else S_OK.
HRESULT WalkAll(const std::list<IPVCtrl*>& controls, const std::function<HRESULT(IPVCtrl*)>& call,
                const WCHAR* message, const WCHAR* function, int line) {
  HRESULT result = S_OK;
  // The copy holds plain pointers without references, so a control removed during the walk is
  // still called and has to stay alive until the walk ends.
  const std::list<IPVCtrl*> snapshot = controls;
  for (IPVCtrl* control : snapshot) {
    const HRESULT hr = call(control);
    if (FAILED(hr)) {
      PVPanelEnumLog(message, function, line);
      // A later failure replaces an earlier one: E_FAIL, S_OK, E_POINTER end as E_POINTER. Success
      // codes such as S_FALSE do not reach the result.
      result = hr;
    }
  }
  return result;
}

}  // namespace

IMPLEMENT_DYNAMIC(CPVPanelEnum, CPVPanel)

BEGIN_MESSAGE_MAP(CPVPanelEnum, CPVPanel)
END_MESSAGE_MAP()

CPVPanelEnum::CPVPanelEnum(UINT templateId) : CPVPanel(templateId) {}

CPVPanelEnum::~CPVPanelEnum() {
  m_pToolTip.reset();
  // This drops only the pointers; the controls themselves are neither released nor deleted.
  m_listControls.clear();
}

STDMETHODIMP CPVPanelEnum::QueryInterface(REFIID iid, void** object) {
  const HRESULT hr = CPVPanel::QueryInterface(iid, object);
  // The base table is asked first, and the page adds its own interface only where the base
  // refused. A null `object` leaves here with the base's E_POINTER, before it is written to below.
  if (SUCCEEDED(hr) || object == nullptr || iid != IID_IPVPropPageEnum) return hr;
  PageEnum()->AddRef();
  *object = PageEnum();
  return S_OK;
}

// ---- IPVChild -------------------------------------------------------------------------------------------------------

STDMETHODIMP CPVPanelEnum::Init(IPVParent* parent) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (parent == nullptr) {
    PVPanelEnumLog(u"Invalid parameter.", u"CPVPanelEnum::Init", __LINE__);
    return E_INVALIDARG;
  }
  if (FAILED(CPVPanel::Init(parent))) return E_FAIL;
  IUnknown* module = nullptr;  // lent by the parent: no reference is taken or given back
  // The module is fetched before any control is called, so a failure here leaves the controls as
  // they were, though the base has already stored the parent.
  if (FAILED(parent->GetIModule(&module))) {
    PVPanelEnumLog(u"Unable to get IModule interface.", u"CPVPanelEnum::Init", __LINE__);
    return E_UNEXPECTED;
  }
  // Only controls already in the list receive the module. AddControlToList does not pass it on, so
  // a control added after Init gets none from this walk.
  return WalkAll(m_listControls, [module](IPVCtrl* c) { return c->SetIModule(module); },
                 u"IPVCtrl::SetIModule() failed.", u"CPVPanelEnum::Init", __LINE__);
}

STDMETHODIMP CPVPanelEnum::Save() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::Save())) return E_FAIL;
  HRESULT result = S_OK;
  const std::list<IPVCtrl*> snapshot = m_listControls;
  for (IPVCtrl* control : snapshot) {
    const HRESULT hr = control->Save();
    // A host code is returned without a log entry and replaces any earlier failure; controls
    // further down the list are not saved. With an ordinary failure the walk continues: if the
    // second of three controls fails, the third is still saved and the failure is returned at the
    // end.
    if (IsHostErrorCode(hr)) return hr;  // the host's own answer ends the save at once
    if (FAILED(hr)) {
      PVPanelEnumLog(u"A control failed to handle save event.", u"CPVPanelEnum::Save", __LINE__);
      result = hr;
    }
  }
  return result;
}

STDMETHODIMP CPVPanelEnum::Refresh() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::Refresh())) return E_FAIL;
  return WalkAll(m_listControls, [](IPVCtrl* c) { return c->Refresh(); },
                 u"A control failed to handle the refresh event.", u"CPVPanelEnum::Refresh", __LINE__);
}

STDMETHODIMP CPVPanelEnum::ClearDirty() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::ClearDirty())) return E_FAIL;
  return WalkAll(m_listControls, [](IPVCtrl* c) { return c->ClearDirty(); },
                 u"A control failed to handle the clear dirty event.", u"CPVPanelEnum::ClearDirty", __LINE__);
}

// CPVPanel::OnInitDialog makes this call, so the windows from the dialog template already exist
// when the controls hear of it.
STDMETHODIMP CPVPanelEnum::PreInitialActivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::PreInitialActivate())) return E_FAIL;
  return WalkAll(m_listControls, [](IPVCtrl* c) { return c->PreInitialActivate(); },
                 u"A control failed to handle the pre-initial activate event.", u"CPVPanelEnum::PreInitialActivate",
                 __LINE__);
}

STDMETHODIMP CPVPanelEnum::OnActivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::OnActivate())) return E_FAIL;
  return WalkAll(m_listControls, [](IPVCtrl* c) { return c->OnActivate(); },
                 u"A control failed to handle the on activate event.", u"CPVPanelEnum::OnActivate", __LINE__);
}

STDMETHODIMP CPVPanelEnum::OnDeactivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::OnDeactivate())) return E_FAIL;
  const std::list<IPVCtrl*> snapshot = m_listControls;
  for (IPVCtrl* control : snapshot) {
    const HRESULT hr = control->OnDeactivate();
    if (FAILED(hr)) {
      if (!IsHostErrorCode(hr)) PVPanelEnumLog(u"Unknown error returned from OnDeactivate.", u"CPVPanelEnum::OnDeactivate", __LINE__);
      // The first failure ends the walk: controls earlier in the list have already handled the
      // event, later ones do not hear of it. Host codes are passed up without being logged.
      return hr;
    }
  }
  return S_OK;
}

STDMETHODIMP CPVPanelEnum::HandleValidationError(LONG a, LONG b, LONG c) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  HRESULT result = CPVPanel::HandleValidationError(a, b, c);
  // Success means that someone has taken charge of the error, so the search stops there. The base
  // answers E_FAIL, which sends the question to the controls in list order. If none accepts, the
  // last control's failure is returned, or the base's own when the list is empty. Refusals are
  // expected and are not logged.
  if (SUCCEEDED(result)) return result;
  const std::list<IPVCtrl*> snapshot = m_listControls;
  for (IPVCtrl* control : snapshot) {
    result = control->HandleValidationError(a, b, c);
    if (SUCCEEDED(result)) return result;
  }
  return result;
}

STDMETHODIMP CPVPanelEnum::PostModDefChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HRESULT own = CPVPanel::PostModDefChange();
  if (FAILED(own)) PVPanelEnumLog(u"CPVPanel failed PostModDefChange().", u"CPVPanelEnum::PostModDefChange", __LINE__);
  // A single S_OK from the base or a control makes the whole page answer S_OK. The answers
  // S_FALSE, E_FAIL, S_OK give S_OK, while S_FALSE, E_FAIL give S_FALSE; failures show only in the
  // log.
  bool anyDone = own == S_OK;
  const std::list<IPVCtrl*> snapshot = m_listControls;
  for (IPVCtrl* control : snapshot) {
    const HRESULT hr = control->PostModDefChange();
    if (FAILED(hr)) PVPanelEnumLog(u"Control failed PostModDefChange().", u"CPVPanelEnum::PostModDefChange", __LINE__);
    if (hr == S_OK) anyDone = true;
  }
  return anyDone ? S_OK : S_FALSE;
}

// ---- IPVEventHandler2 ---------------------------------------------------------------------------------------------

namespace {

// The event to every control that answers IPVEventHandler2 (a page's helper hands out each with a reference).
HRESULT WalkEvent(CPVPanelEnum& page, const std::list<IPVCtrl*>& controls,
                  const std::function<HRESULT(IPVEventHandler2*)>& event, const WCHAR* message,
                  const WCHAR* function, int line) {
  // WalkAll does the work, so its copy of the list, its logging and its last-failure rule hold for
  // events too.
  return WalkAll(controls,
                 [&](IPVCtrl* control) {
                   IPVEventHandler2* handler = page.GetIPVEventHandler2(control);
                   // A control without the interface counts as a success for the walk, although
                   // GetIPVEventHandler2 has already logged it.
                   if (handler == nullptr) return S_OK;  // skipped
                   // The result is kept so that the reference is given back after a failed event
                   // as well.
                   const HRESULT hr = event(handler);
                   handler->Release();
                   return hr;
                 },
                 message, function, line);
}

}  // namespace

STDMETHODIMP CPVPanelEnum::TessarStateChanged(LONG mode) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The base goes first, and its failure keeps the event from the controls. The other event
  // methods below use the same order.
  if (FAILED(CPVPanel::TessarStateChanged(mode))) return E_FAIL;
  return WalkEvent(*this, m_listControls, [mode](IPVEventHandler2* h) { return h->TessarStateChanged(mode); },
                   u"A control failed to handle the tessar state change event.", u"CPVPanelEnum::TessarStateChanged",
                   __LINE__);
}

STDMETHODIMP CPVPanelEnum::ModuleStatusChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::ModuleStatusChanged())) return E_FAIL;
  return WalkEvent(*this, m_listControls, [](IPVEventHandler2* h) { return h->ModuleStatusChanged(); },
                   u"A control failed to handle the module status change event.",
                   u"CPVPanelEnum::ModuleStatusChanged", __LINE__);
}

STDMETHODIMP CPVPanelEnum::Flush() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::Flush())) return E_FAIL;
  // One control that fails does not keep the rest from flushing; the caller sees the last failure.
  return WalkEvent(*this, m_listControls, [](IPVEventHandler2* h) { return h->Flush(); },
                   u"A control failed to handle the flush event.", u"CPVPanelEnum::Flush", __LINE__);
}

STDMETHODIMP CPVPanelEnum::DataChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::DataChanged())) return E_FAIL;
  return WalkEvent(*this, m_listControls, [](IPVEventHandler2* h) { return h->DataChanged(); },
                   u"A control failed to handle the data changed event.", u"CPVPanelEnum::DataChanged", __LINE__);
}

STDMETHODIMP CPVPanelEnum::ModuleDefinitionChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::ModuleDefinitionChanged())) return E_FAIL;
  return WalkEvent(*this, m_listControls, [](IPVEventHandler2* h) { return h->ModuleDefinitionChanged(); },
                   u"A control failed to handle the module definition changed event.",
                   u"CPVPanelEnum::ModuleDefinitionChanged", __LINE__);
}

STDMETHODIMP CPVPanelEnum::Reverted() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::Reverted())) return E_FAIL;
  return WalkEvent(*this, m_listControls, [](IPVEventHandler2* h) { return h->Reverted(); },
                   u"A control failed to handle the reverted event.", u"CPVPanelEnum::Reverted", __LINE__);
}

STDMETHODIMP CPVPanelEnum::DirtyStateChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (FAILED(CPVPanel::DirtyStateChanged())) return E_FAIL;
  return WalkEvent(*this, m_listControls, [](IPVEventHandler2* h) { return h->DirtyStateChanged(); },
                   u"A control failed to handle the dirty state change event.", u"CPVPanelEnum::DirtyStateChanged",
                   __LINE__);
}

// ---- the control list -----------------------------------------------------------------------------------------------

HRESULT CPVPanelEnum::AddControlToList(IPVCtrl* control) {
  if (control == nullptr) {
    PVPanelEnumLog(u"Bad input parameter.", u"CPVPanelEnum::AddControlToList", __LINE__);
    return E_INVALIDARG;
  }
  // The control gets its way back to the page before it is listed. If it refuses, the list stays
  // unchanged and no walk will reach it.
  const HRESULT hr = control->SetIPVPropPageEnum(PageEnum());
  if (FAILED(hr)) {
    PVPanelEnumLog(u"Unable to set control's IPVPropPageEnum.", u"CPVPanelEnum::AddControlToList", __LINE__);
    return hr;
  }
  // Neither duplicates nor lifetime are looked after: a control added twice is called twice in
  // each walk, and since no reference is taken, it has to be removed before it is destroyed.
  m_listControls.push_back(control);
  return S_OK;
}

HRESULT CPVPanelEnum::RemoveControlFromList(IPVCtrl* control) {
  if (control == nullptr) {
    PVPanelEnumLog(u"no control interface specified", u"CPVPanelEnum::RemoveControlFromList", __LINE__);
    return E_FAIL;
  }
  // Removes every entry equal to `control`. One that was not listed is no error, and the control
  // is not told that it has left the page.
  m_listControls.remove(control);
  return S_OK;
}

HRESULT CPVPanelEnum::GetControlList(std::list<IPVCtrl*>& controls) {
  // Clearing first means the caller never keeps old entries, even when an empty list is reported
  // as a failure.
  controls.clear();
  if (m_listControls.empty()) {
    PVPanelEnumLog(u"Control list is empty.", u"CPVPanelEnum::GetControlList", __LINE__);
    return E_FAIL;
  }
  controls = m_listControls;
  return S_OK;
}

// On success the caller owns one reference and must release it, unlike the lent pointers from
// GetIPVParent.
IPVEventHandler2* CPVPanelEnum::GetIPVEventHandler2(IPVCtrl* control) {
  IPVEventHandler2* handler = nullptr;
  if (control == nullptr ||
      FAILED(control->QueryInterface(IID_IPVEventHandler2, reinterpret_cast<void**>(&handler))) ||
      handler == nullptr) {
    PVPanelEnumLog(u"Control does not support IPVEventHandler2.", u"CPVPanelEnum::GetIPVEventHandler2", __LINE__);
    return nullptr;
  }
  return handler;
}
