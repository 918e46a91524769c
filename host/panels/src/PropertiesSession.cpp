/*
 * Acts as the parent that hosted pages call back into, and passes events on to the pages
 * registered with it. Its interface methods answer from members the host has set, and each call is
 * logged through the PANEL_CALL macros and call.Return. Dirty notifications reach the pages
 * synchronously, inside SetProfileDirty, while focus requests are queued and served later by way
 * of a hidden relay window. The session holds references on its module, its dialog manager, the
 * registered pages and the children waiting for focus, and gives them back in the destructor.
 */
#include "panels/PropertiesSession.h"

#include <algorithm>
#include <string>

#include "kpl/win32.h"

namespace host::panels {
namespace {

constexpr WCHAR kRelayClass[] = u"KplPanelSessionRelay";
// Lies in the range from WM_APP (0x8000) that Windows leaves to applications, here 0x8101, so it
// cannot collide with a system message.
constexpr UINT kServeFocusMessage = WM_APP + 0x101;
constexpr WCHAR kDefinitionCaption[] = u"Module Definition";

// The caption of a box the module definition asks the host to show: the title of the dialog it belongs to,
// without the mark of unsaved changes, so the box says what it is about rather than the system's "Error".
std::u16string BoxCaption(HWND owner) {
  std::u16string title;
  if (owner != nullptr && ::IsWindow(owner)) {
    const int length = ::GetWindowTextLengthW(owner);
    if (length > 0) {
      // One extra element makes room for the terminator GetWindowTextW writes. For a title of 5
      // characters the buffer is 6 long and is then cut to the 5 reported as copied.
      title.resize(static_cast<size_t>(length) + 1);
      title.resize(static_cast<size_t>(::GetWindowTextW(owner, title.data(), length + 1)));
    }
  }
  while (!title.empty() && (title.back() == u'*' || title.back() == u' ')) title.pop_back();
  // Trimming turns "Drive1 *" into "Drive1". A title made up of nothing but stars and blanks ends
  // up empty and gets the fallback caption, as does a missing owner.
  return title.empty() ? std::u16string(kDefinitionCaption) : title;
}

}  // namespace

// The names match the method names of IPVEventHandler2, because DeliverEvent uses them as the
// method in the log.
const char* PanelEventName(PanelEvent event) {
  switch (event) {
    case PanelEvent::TessarStateChanged: return "TessarStateChanged";
    case PanelEvent::ModuleStatusChanged: return "ModuleStatusChanged";
    case PanelEvent::Flush: return "Flush";
    case PanelEvent::DataChanged: return "DataChanged";
    case PanelEvent::ModuleDefinitionChanged: return "ModuleDefinitionChanged";
    case PanelEvent::Reverted: return "Reverted";
    case PanelEvent::DirtyStateChanged: return "DirtyStateChanged";
    case PanelEvent::ModuleDeleted: return "ModuleDeleted";
  }
  return "?";
}

HRESULT DeliverEvent(const std::string& page, IPVEventHandler2* handler, PanelEvent event, LONG argument) {
  // Only this event has a parameter. For the others the argument is dropped and the log shows the
  // bare name.
  const bool withArgument = event == PanelEvent::TessarStateChanged;
  return CallPage(page, "IPVEventHandler2", PanelEventName(event), withArgument ? Num(argument) : std::string(), [&] {
    switch (event) {
      case PanelEvent::TessarStateChanged: return handler->TessarStateChanged(argument);
      case PanelEvent::ModuleStatusChanged: return handler->ModuleStatusChanged();
      case PanelEvent::Flush: return handler->Flush();
      case PanelEvent::DataChanged: return handler->DataChanged();
      case PanelEvent::ModuleDefinitionChanged: return handler->ModuleDefinitionChanged();
      case PanelEvent::Reverted: return handler->Reverted();
      case PanelEvent::DirtyStateChanged: return handler->DirtyStateChanged();
      case PanelEvent::ModuleDeleted: return handler->ModuleDeleted();
    }
    // Reached only when the value is none of the listed events.
    return E_INVALIDARG;
  });
}

CPropertiesSession* CPropertiesSession::Create(const std::string& name, IUnknown* module, HWND hostWindow,
                                               LCID locale, CDialogManager* dialogManager) {
  auto* session = new CPropertiesSession(name, module, hostWindow, locale, dialogManager);
  // This reference belongs to the caller, who gives it back with Release.
  session->AddRef();
  return session;
}

CPropertiesSession::CPropertiesSession(const std::string& name, IUnknown* module, HWND hostWindow, LCID locale,
                                       CDialogManager* dialogManager)
    : m_name(name), m_module(module), m_hostWindow(hostWindow), m_locale(locale), m_dialogManager(dialogManager) {
  if (m_module != nullptr) m_module->AddRef();
  // Whether the manager was passed in or created here, the session ends up with one reference to
  // release, and m_dialogManager can be used without a null check.
  if (m_dialogManager != nullptr)
    m_dialogManager->AddRef();
  else
    m_dialogManager = CDialogManager::Create();
  WNDCLASSW relayClass{};
  relayClass.lpfnWndProc = &RelayProc;
  relayClass.lpszClassName = kRelayClass;
  RegisterClassW(&relayClass);  // a second registration fails harmlessly: the class exists
  // Created without WS_VISIBLE and with no size: the window exists only to receive posted
  // messages.
  m_relay = CreateWindowExW(0, kRelayClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // RelayProc is static and finds its session through this pointer.
  if (m_relay != nullptr) SetWindowLongPtrW(m_relay, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CPropertiesSession::~CPropertiesSession() {
  // The relay goes first, so a focus message still in the queue cannot arrive at a session that is
  // being torn down.
  if (m_relay != nullptr) DestroyWindow(m_relay);
  // Requests that were queued but not served still hold the reference taken in RequestInputFocus.
  for (IPVChild* child : m_focusRequests) child->Release();
  for (const Page& page : m_pages) page.child->Release();
  m_dialogManager->Release();
  if (m_module != nullptr) m_module->Release();
}

LRESULT CALLBACK CPropertiesSession::RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kServeFocusMessage) {
    // Null until the constructor has stored the pointer.
    if (auto* session = reinterpret_cast<CPropertiesSession*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      session->ServeFocusRequests();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The casts matter because each base interface has its own pointer value. IUnknown is answered
// with the IPVParent pointer, so that asking for it through any of the interfaces yields the same
// identity, as COM requires.
InterfaceTable CPropertiesSession::Interfaces() {
  IPVParent* parent = this;
  return {{&IID_IUnknown, parent},
          {&IID_IPVParent, parent},
          {&IID_IPVTessarProperties, static_cast<IPVTessarProperties*>(this)},
          {&IID_IPVModDefParent, static_cast<IPVModDefParent*>(this)},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP CPropertiesSession::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

// Counts names handed out, not open pages: the first host gets "page 1 of session Drive1", and the
// number is not reused after that page closes.
std::string CPropertiesSession::NamePage() { return "page " + Num(++m_pagesNamed) + " of " + Describe(); }

// Compares pointers without touching the child, so null is allowed. The fallback name also covers
// a page that calls back while Open is still running, before AddPage has listed it.
std::string CPropertiesSession::PageName(IPVChild* child) const {
  for (const Page& page : m_pages)
    if (page.child == child) return page.name;
  return "child of " + Describe();
}

// ---- IPVParent ----------------------------------------------------------------------------------------------------

STDMETHODIMP CPropertiesSession::GetHostWindow(LONG* hwnd) {
  // The macro receives the out pointer because it can answer in place of the body: a scripted
  // answer or injected failure returns from here, and so does a call from the wrong thread.
  PANEL_CALL_OUT("IPVParent", "GetHostWindow", {}, hwnd);
  if (hwnd == nullptr) return call.Return(E_POINTER);
  *hwnd = LongFromWindow(m_hostWindow);
  return call.Return(S_OK, Num(*hwnd));
}

STDMETHODIMP CPropertiesSession::GetLocale(LONG* locale) {
  PANEL_CALL_OUT("IPVParent", "GetLocale", {}, locale);
  if (locale == nullptr) return call.Return(E_POINTER);
  *locale = static_cast<LONG>(m_locale);
  return call.Return(S_OK, Num(*locale));
}

STDMETHODIMP CPropertiesSession::GetProfileServices(IUnknown** services) {
  // Cleared ahead of the macro, so the caller sees null even when the macro answers the call
  // itself.
  if (services != nullptr) *services = nullptr;
  PANEL_CALL("IPVParent", "GetProfileServices", {});
  return call.Return(E_NOTIMPL);
}

STDMETHODIMP CPropertiesSession::RequestInputFocus(IPVChild* child) {
  PANEL_CALL("IPVParent", "RequestInputFocus", PageName(child));
  if (child == nullptr) return call.Return(E_POINTER);
  // The page may be closed before the message is served; this reference keeps the child alive
  // until then.
  child->AddRef();
  m_focusRequests.push_back(child);
  // Posted rather than sent, so that the page gets its answer before FocusPanel is called on it.
  if (m_relay != nullptr) PostMessageW(m_relay, kServeFocusMessage, 0, 0);
  return call.Return(S_OK);
}

void CPropertiesSession::ServeFocusRequests() {
  std::vector<IPVChild*> requests;
  // Swapping empties the queue before any page runs. A request made from inside FocusPanel then
  // goes into the fresh list and is served by its own message, without disturbing this loop. With
  // two requests queued, the first message serves both and the second finds nothing.
  requests.swap(m_focusRequests);
  for (IPVChild* child : requests) {
    CallPage(PageName(child), "IPVChild", "FocusPanel", {}, [&] { return child->FocusPanel(); });
    child->Release();
  }
}

STDMETHODIMP CPropertiesSession::SetStatusText(BSTR text) {
  PANEL_CALL("IPVParent", "SetStatusText", Quoted(text));
  m_statusText = Text(text);
  return call.Return(S_OK);
}

STDMETHODIMP CPropertiesSession::QueryCapability(BOOL* supported, LONG capability) {
  PANEL_CALL_OUT("IPVParent", "QueryCapability", Num(capability), supported);
  if (supported == nullptr) return call.Return(E_POINTER);
  // A capability that was never set is answered as FALSE with S_OK, not as an error.
  auto found = m_capabilities.find(capability);
  *supported = found != m_capabilities.end() && found->second ? TRUE : FALSE;
  return call.Return(S_OK, *supported ? "TRUE" : "FALSE");
}

STDMETHODIMP CPropertiesSession::GetExtendedInfo(BSTR* xml) {
  PANEL_CALL_OUT("IPVParent", "GetExtendedInfo", {}, xml);
  if (xml == nullptr) return call.Return(E_POINTER);
  return call.Return(PutBstr(m_extendedInfo, xml), Quoted(m_extendedInfo));
}

STDMETHODIMP CPropertiesSession::GetIModule(IUnknown** module) {
  if (module != nullptr) *module = nullptr;
  PANEL_CALL("IPVParent", "GetIModule", {});
  if (module == nullptr) return call.Return(E_POINTER);
  if (m_module == nullptr) return call.Return(E_FAIL);
  *module = m_module;  // lent: no reference
  return call.Return(S_OK);
}

// Accepted and logged; the session's state does not change.
STDMETHODIMP CPropertiesSession::ActivatePanel(IPVPanel*) {
  PANEL_CALL("IPVParent", "ActivatePanel", {});
  return call.Return(S_OK);
}

STDMETHODIMP CPropertiesSession::ShowHelpTopic(LONG helpId) {
  PANEL_CALL("IPVParent", "ShowHelpTopic", Num(helpId));
  return call.Return(S_OK);
}

STDMETHODIMP CPropertiesSession::Notify(LONG code, LONG value) {
  PANEL_CALL("IPVParent", "Notify", Num(code) + ", " + Num(value));
  return call.Return(S_OK);
}

STDMETHODIMP CPropertiesSession::SetProfileDirty(IPVPanel*) {
  PANEL_CALL("IPVParent", "SetProfileDirty", {});
  // Set before the pages are told, so one that asks for the dirty state from within the event
  // already reads -1.
  m_dirty = true;
  // The pages hear of it inside the call, before it returns.
  DeliverToPages(PanelEvent::DirtyStateChanged);
  return call.Return(S_OK);
}

// ---- IPVTessarProperties ----------------------------------------------------------------------------------------

STDMETHODIMP CPropertiesSession::GetTessarMode(LONG* mode) {
  PANEL_CALL_OUT("IPVTessarProperties", "GetTessarMode", {}, mode);
  if (mode == nullptr) return call.Return(E_POINTER);
  *mode = m_mode;
  return call.Return(S_OK, Num(m_mode));
}

STDMETHODIMP CPropertiesSession::GetRedundancyState(LONG* state) {
  PANEL_CALL_OUT("IPVTessarProperties", "GetRedundancyState", {}, state);
  if (state == nullptr) return call.Return(E_POINTER);
  *state = m_redundancy;
  return call.Return(S_OK, Num(m_redundancy));
}

// ---- IPVModDefParent --------------------------------------------------------------------------------------------

STDMETHODIMP CPropertiesSession::GetDialogManager(IPVDlgManager** manager) {
  if (manager != nullptr) *manager = nullptr;
  PANEL_CALL("IPVModDefParent", "GetDialogManager", {});
  if (manager == nullptr) return call.Return(E_POINTER);
  // Unlike the module from GetIModule, the manager comes with a reference that the caller must
  // release.
  m_dialogManager->AddRef();
  *manager = m_dialogManager;
  return call.Return(S_OK);
}

// Reports dirty in the VARIANT_BOOL manner, -1 for yes and 0 for no. Both pointers are required:
// if either is null, neither is written.
STDMETHODIMP CPropertiesSession::GetProfileDirtyState(LONG* dirty, LONG* hint) {
  PANEL_CALL_OUT("IPVModDefParent", "GetProfileDirtyState", {}, dirty, hint);
  if (dirty == nullptr || hint == nullptr) return call.Return(E_POINTER);
  *dirty = m_dirty ? -1 : 0;
  *hint = m_dirtyHint;
  return call.Return(S_OK, Num(*dirty) + ", " + Num(*hint));
}

STDMETHODIMP CPropertiesSession::MessageBox(LONG ownerHwnd, BSTR text, LONG style, LONG helpId, BSTR, LONG* button) {
  // The log keeps the box's text, style and help id, and the button pressed as its out value.
  PANEL_CALL_OUT("IPVModDefParent", "MessageBox", Quoted(text) + ", " + Num(style) + ", " + Num(helpId), button);
  if (button == nullptr) return call.Return(E_POINTER);
  // The window serves twice, as the owner of the box and as the source of its caption. The call
  // returns once the user has pressed a button.
  const HWND owner = WindowFromLong(ownerHwnd);
  *button = ::MessageBoxW(owner, text != nullptr ? text : u"", BoxCaption(owner).c_str(), static_cast<UINT>(style));
  return call.Return(S_OK, Num(*button));
}

STDMETHODIMP CPropertiesSession::GetDefinitionLockState(LONG* a, LONG* b) {
  PANEL_CALL_OUT("IPVModDefParent", "GetDefinitionLockState", {}, a, b);
  if (a == nullptr || b == nullptr) return call.Return(E_POINTER);
  *a = m_lockA;
  *b = m_lockB;
  return call.Return(S_OK, Num(m_lockA) + ", " + Num(m_lockB));
}

// ---- pages ------------------------------------------------------------------------------------------------------

void CPropertiesSession::AddPage(IPVChild* page, const std::string& name) {
  if (page == nullptr) return;
  // The session's own reference, separate from the one the panel host holds.
  page->AddRef();
  m_pages.push_back({page, name});
}

void CPropertiesSession::RemovePage(IPVChild* page) {
  auto at = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page& p) { return p.child == page; });
  // An unlisted page is ignored; CPanelHost::Close relies on this when Open failed before AddPage.
  if (at == m_pages.end()) return;
  // The entry goes before the reference, so nothing called during Release can find the page in the
  // list.
  m_pages.erase(at);
  page->Release();
}

HRESULT CPropertiesSession::DeliverToPages(PanelEvent event, LONG argument) {
  // A snapshot with references: a page may be closed by what the event does.
  std::vector<Page> pages = m_pages;
  // Copying the list copies bare pointers, so all references are taken before the first event goes
  // out. A page added during the loop is not in the copy and does not get this event.
  for (const Page& page : pages) page.child->AddRef();
  HRESULT result = S_OK;
  for (const Page& page : pages) {
    // Pages without the event interface are passed over and do not count as failures.
    if (IPVEventHandler2* handler = QueryPage<IPVEventHandler2>(page.name, page.child)) {
      const HRESULT hr = DeliverEvent(page.name, handler, event, argument);
      // One failure does not stop the others, and the last one is returned: S_OK, E_FAIL, S_OK
      // gives E_FAIL.
      if (FAILED(hr)) result = hr;
      handler->Release();
    }
    page.child->Release();
  }
  return result;
}

}  // namespace host::panels
