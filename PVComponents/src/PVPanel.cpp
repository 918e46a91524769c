// CPVPanel: reference count, the interface table, the life cycle and the window operations.
#include "PVComponents/PVPanel.h"

#include "PVComponents/KplWinApp.h"
#include "PVComponents/PropPageRegistration.h"
#include "kpl/kpllog.h"

namespace {

constexpr WCHAR kSource[] = u"PVPanel";

void Log(const WCHAR* message, const WCHAR* function, int line) { LogPanelFailure(kSource, message, function, line); }

}  // namespace

// The panel sources share this entry point and differ only in the source name they pass.
void LogPanelFailure(const WCHAR* source, const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, source, function, line);
}

IMPLEMENT_DYNAMIC(CPVPanel, CDialog)

BEGIN_MESSAGE_MAP(CPVPanel, CDialog)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPVPanel::CPVPanel(UINT templateId) : CDialog(templateId), m_nTemplateID(templateId) {}

CPVPanel::~CPVPanel() = default;

// ---- IUnknown ---------------------------------------------------------------------------------------------------

STDMETHODIMP CPVPanel::QueryInterface(REFIID iid, void** object) {
  // The host calls in from outside, so the interface methods first switch to this module's MFC
  // state; otherwise resources and window maps would be looked up in the caller's state.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IUnknown* found = nullptr;
  // COM compares IUnknown pointers to decide whether two interfaces belong to one object, so this
  // id must give the same base pointer each time, here the IPVChild part.
  if (iid == IID_IUnknown || iid == IID_IPVChild) {
    found = static_cast<IPVChild*>(this);
  } else if (iid == IID_IPVPanel || iid == IID_IPVPanel2 || iid == IID_IPVPanel3) {
    // One pointer serves all three ids, which works only as long as IPVPanel3 extends the two
    // older interfaces.
    found = static_cast<IPVPanel3*>(this);
  } else if (iid == IID_IPVExtendedInfoXml || iid == IID_IPVExtendedInfoXml2) {
    found = static_cast<IPVExtendedInfoXml2*>(this);
  } else if (iid == IID_IPVProvideHelp && m_bProvideHelp) {
    // Offered only while m_bProvideHelp is set. COM expects the same answer to a query for the
    // whole life of an object, so the flag should be settled before the host first asks.
    found = static_cast<IPVProvideHelp*>(this);
  } else if (iid == IID_IPVEventHandler2) {
    found = static_cast<IPVEventHandler2*>(this);
  } else if (iid == IID_IPVDocumentation) {
    found = static_cast<IPVDocumentation*>(this);
  } else if (iid == IID_IPVWndMsg) {
    found = static_cast<IPVWndMsg*>(this);
  }
  if (found == nullptr) return E_NOINTERFACE;
  // The pointer handed out carries its own reference, which the caller has to release.
  found->AddRef();
  *object = found;
  return S_OK;
}

STDMETHODIMP_(ULONG) CPVPanel::AddRef() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The decision uses the value returned by the interlocked call, not a second read of
  // m_lRefCount, so just one caller sees the step from 0 to 1.
  const LONG count = InterlockedIncrement(&m_lRefCount);
  if (count == 1) LockModule();  // the first reference takes the module lock
  return static_cast<ULONG>(count);
}

STDMETHODIMP_(ULONG) CPVPanel::Release() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const LONG count = InterlockedDecrement(&m_lRefCount);
  if (count == 0) {
    // From here on only the local count may be used, since the members are gone. The module lock
    // is given back after the destructor has run, so the module stays locked while its code is
    // still at work.
    delete this;
    UnlockModule();
  }
  return static_cast<ULONG>(count);
}

// ---- IPVChild -----------------------------------------------------------------------------------------------------

STDMETHODIMP CPVPanel::Init(IPVParent* parent) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (parent == nullptr) {
    Log(u"Bad parent interface pointer.", u"CPVPanel::Init", __LINE__);
    return E_INVALIDARG;
  }
  // GetIPVParent, and with it every call to the host, starts from this pointer, so Init has to
  // come before them.
  m_pParent = parent;
  return S_OK;
}

STDMETHODIMP CPVPanel::Save() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::Refresh() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::ClearDirty() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::HandleValidationError(LONG, LONG, LONG) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // A failure here means "not handled": CPVPanelEnum goes on to ask its controls only after this
  // answer.
  return E_FAIL;
}

STDMETHODIMP CPVPanel::CanApply() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::PostModDefChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // S_FALSE says that nothing was done; CPVPanelEnum counts only S_OK as work done.
  return S_FALSE;
}

STDMETHODIMP CPVPanel::SetLocale(LCID locale) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CKplWinApp* app = GetKplApp();
  if (app == nullptr) {
    Log(u"Bad application pointer.", u"CPVPanel::SetLocale", __LINE__);
    return E_UNEXPECTED;
  }
  if (app->GetLocale() == locale) return S_OK;
  // Availability covers the help file too when the application uses one, so a missing file is
  // found before the resources have been switched.
  return app->IsLocaleAvailable(locale) && app->SetLocale(locale) ? S_OK : E_FAIL;
}

STDMETHODIMP CPVPanel::PreInitialActivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::OnActivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The default focus is set before CPVPanelEnum passes the activation on to its controls, so a
  // control can still move it.
  if (m_pDefaultFocusCtrl != nullptr) m_pDefaultFocusCtrl->SetFocus();
  return S_OK;
}

STDMETHODIMP CPVPanel::OnDeactivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::SetReadOnly(LONG) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::FocusPanel() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Without a window the request is dropped and still answered with S_OK, whereas Show and Move
  // report E_UNEXPECTED.
  if (HasWindow()) SetFocus();
  return S_OK;
}

// ---- IPVPanel3 ------------------------------------------------------------------------------------------------------

STDMETHODIMP CPVPanel::Create(HWND parent) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The host's window may have no object of this module: a temporary one stands for it during creation.
  CWnd temporary;
  // The permanent map is searched first because MFC asserts when a second object is attached to a
  // handle that already has a permanent one.
  CWnd* parentWnd = CWnd::FromHandlePermanent(parent);
  if (parentWnd == nullptr && temporary.Attach(parent)) parentWnd = &temporary;
  const BOOL created = CDialog::Create(m_nTemplateID, parentWnd);
  // A CWnd that goes out of scope with a handle attached destroys that window, which here would be
  // the host's own.
  if (temporary.m_hWnd != nullptr) temporary.Detach();
  m_pParentWnd = nullptr;  // the parent object may not outlive this call
  if (!created) {
    Log(u"Failed to create panel.", u"CPVPanel::Create", __LINE__);
    return E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP CPVPanel::Destroy() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Having no window counts as success with nothing to do, so Destroy may be called twice.
  if (!HasWindow()) return S_FALSE;
  return DestroyWindow() ? S_OK : E_FAIL;
}

STDMETHODIMP CPVPanel::Show(int showCommand) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!HasWindow()) return E_UNEXPECTED;
  // Only SW_SHOW enables the panel; any other command, SW_HIDE included, disables it before being
  // applied.
  EnableWindow(showCommand == SW_SHOW);
  ShowWindow(showCommand);
  return S_OK;
}

STDMETHODIMP CPVPanel::Move(LPCRECT rect) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!HasWindow()) return E_UNEXPECTED;
  if (rect == nullptr) return E_POINTER;
  // MoveWindow takes a size, not a second corner: left 10, top 20, right 110, bottom 70 become
  // position 10, 20 with width 100 and height 50.
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CPVPanel::GetTitle(BSTR* title) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!HasWindow()) return E_UNEXPECTED;
  if (title == nullptr) return E_POINTER;
  CString text = m_strPanelTitle;
  // A panel without a title of its own answers with its window text, which stays readable although
  // OnInitDialog removes the caption style. The caller frees the returned BSTR.
  if (text.IsEmpty()) GetWindowText(text);
  *title = text.AllocSysString();
  return S_OK;
}

STDMETHODIMP CPVPanel::GetBannerTitle(BSTR* title) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (title == nullptr) return E_POINTER;
  if (!m_strBannerTitle.IsEmpty()) {
    *title = m_strBannerTitle.AllocSysString();
    return S_OK;
  }
  // A stored banner title is available at any time, but this fallback needs a window and otherwise
  // returns E_UNEXPECTED from GetTitle.
  return static_cast<IPVPanel3*>(this)->GetTitle(title);
}

// Only the value 1 in m_nExpanded gives VARIANT_TRUE, which is -1 and not 1; any other value, such
// as 0 or 2, gives VARIANT_FALSE.
STDMETHODIMP CPVPanel::GetPanelDefaultExpandedState(VARIANT_BOOL* expanded) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (expanded == nullptr) {
    Log(u"pExpanded is null pointer", u"CPVPanel::GetPanelDefaultExpandedState", __LINE__);
    return E_POINTER;
  }
  *expanded = m_nExpanded == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- IPVProvideHelp -------------------------------------------------------------------------------------------------

STDMETHODIMP CPVPanel::DisplayHelp() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (m_bHasHelpInfo) return CustomHelp();
  // The answer to the message is not looked at, so S_OK does not tell the host that a help topic
  // was shown.
  if (HasWindow()) SendMessage(WM_COMMANDHELP, 0, 0);
  return S_OK;
}

// ---- IPVEventHandler2 -----------------------------------------------------------------------------------------------

STDMETHODIMP CPVPanel::TessarStateChanged(LONG) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::ModuleStatusChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::Flush() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::DataChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::ModuleDefinitionChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::Reverted() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::DirtyStateChanged() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return S_OK;
}

STDMETHODIMP CPVPanel::ModuleDeleted() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  Log(u"Unexpected module deleted event received by panel.", u"CPVPanel::ModuleDeleted", __LINE__);
  return S_OK;
}

// ---- IPVDocumentation, IPVExtendedInfoXml2, IPVWndMsg -------------------------------------------------------------

STDMETHODIMP CPVPanel::HasDocumentation(VARIANT_BOOL* hasDocumentation) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (hasDocumentation == nullptr) return E_POINTER;
  *hasDocumentation = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CPVPanel::SetExtendedInfo2(BSTR xml, LONG) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The LONG argument is dropped. The call goes through the interface, so a derived
  // SetExtendedInfo receives the data of both forms.
  return static_cast<IPVExtendedInfoXml2*>(this)->SetExtendedInfo(xml);
}

HRESULT CPVPanel::PreTranslateWndMsg(MSG* msg) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (msg == nullptr) return E_POINTER;
  if (!HasWindow()) return S_FALSE;
  // The walk starts at the window the message is for and climbs its parents up to the panel,
  // giving each permanent CWnd its PreTranslateMessage; it stops at the panel and does not reach
  // the host's windows. S_OK means the message was consumed, S_FALSE that it still needs normal
  // handling.
  return CWnd::WalkPreTranslateTree(m_hWnd, msg) ? S_OK : S_FALSE;
}

// ---- for derived classes --------------------------------------------------------------------------------------------

BOOL CPVPanel::OnInitDialog() {
  // A child of the host's window, without frame or caption, whatever the template says.
  ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME, WS_CHILD | DS_CONTROL);
  // WS_EX_CONTROLPARENT lets dialog navigation enter the panel, so that Tab reaches the controls
  // inside it.
  ModifyStyleEx(WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME, WS_EX_CONTROLPARENT);
  const BOOL result = CDialog::OnInitDialog();
  // This follows the base call, whose data exchange has by then connected the control members. It
  // is a virtual call, so CPVPanelEnum can tell its controls; the result is dropped, and a failing
  // control does not stop the creation.
  static_cast<IPVChild*>(this)->PreInitialActivate();
  return result;
}

// Queries the stored pointer anew on each call and returns null, with a log entry, when there is
// none or it refuses. Callers must not release the result.
IPVParent* CPVPanel::GetIPVParent() {
  if (m_pParent == nullptr) {
    Log(u"Panel has invalid parent pointer.", u"CPVPanel::GetIPVParent", __LINE__);
    return nullptr;
  }
  IPVParent* parent = nullptr;
  if (FAILED(m_pParent->QueryInterface(IID_IPVParent, reinterpret_cast<void**>(&parent))) || parent == nullptr) {
    Log(u"Panel has invalid parent pointer.", u"CPVPanel::GetIPVParent", __LINE__);
    return nullptr;
  }
  parent->Release();  // lent: the parent keeps it alive
  return parent;
}

// Takes a second query on the host object, so null can mean either no usable parent or a parent
// without this interface; the log tells which.
IPVTessarProperties* CPVPanel::GetIPVTessarProperties() {
  IPVParent* parent = GetIPVParent();
  if (parent == nullptr) return nullptr;
  IPVTessarProperties* properties = nullptr;
  if (FAILED(parent->QueryInterface(IID_IPVTessarProperties, reinterpret_cast<void**>(&properties))) ||
      properties == nullptr) {
    Log(u"Panel's parent does not support IPVTessarProperties.", u"CPVPanel::GetIPVTessarProperties", __LINE__);
    return nullptr;
  }
  properties->Release();  // lent
  return properties;
}

// Callers get no result: a missing parent or a refusal by the host shows only in the log.
void CPVPanel::SetDirty() {
  IPVParent* parent = GetIPVParent();
  if (parent == nullptr) return;
  if (FAILED(parent->SetProfileDirty(static_cast<IPVPanel3*>(this))))
    Log(u"Panel's call to SetProfileDirty() failed.", u"CPVPanel::SetDirty", __LINE__);
}
