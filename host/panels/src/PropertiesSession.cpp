#include "panels/PropertiesSession.h"

#include <algorithm>
#include <cstdio>

#include "kpl/base/utf.h"
#include "kpl/win32.h"

namespace host::panels {
namespace {

constexpr WCHAR kRelayClass[] = u"KplPanelSessionRelay";
constexpr UINT kServeFocusMessage = WM_APP + 0x101;

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

std::string Number(long long value) { return std::to_string(value); }

std::string Quoted(const WCHAR* text) {
  return "\"" + (text == nullptr ? std::string() : kpl::Utf8FromUtf16(std::u16string(text))) + "\"";
}


}  // namespace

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

HRESULT DeliverEvent(IPVEventHandler2* handler, PanelEvent event, LONG argument) {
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
  return E_INVALIDARG;
}

CPropertiesSession* CPropertiesSession::Create(IUnknown* module, HWND hostWindow, LCID locale,
                                               CDialogManager* dialogManager) {
  auto* session = new CPropertiesSession(module, hostWindow, locale, dialogManager);
  session->AddRef();
  return session;
}

CPropertiesSession::CPropertiesSession(IUnknown* module, HWND hostWindow, LCID locale, CDialogManager* dialogManager)
    : m_module(module), m_hostWindow(hostWindow), m_locale(locale), m_dialogManager(dialogManager) {
  if (m_module != nullptr) m_module->AddRef();
  if (m_dialogManager != nullptr)
    m_dialogManager->AddRef();
  else
    m_dialogManager = CDialogManager::Create();
  WNDCLASSW relayClass{};
  relayClass.lpfnWndProc = &RelayProc;
  relayClass.lpszClassName = kRelayClass;
  RegisterClassW(&relayClass);  // a second registration fails harmlessly: the class exists
  m_relay = CreateWindowExW(0, kRelayClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (m_relay != nullptr) SetWindowLongPtrW(m_relay, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CPropertiesSession::~CPropertiesSession() {
  if (m_relay != nullptr) DestroyWindow(m_relay);
  for (IPVChild* child : m_focusRequests) child->Release();
  for (IPVChild* page : m_pages) page->Release();
  m_dialogManager->Release();
  if (m_module != nullptr) m_module->Release();
}

LRESULT CALLBACK CPropertiesSession::RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kServeFocusMessage) {
    if (auto* session = reinterpret_cast<CPropertiesSession*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      session->ServeFocusRequests();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HRESULT CPropertiesSession::Enter(const std::string& method, const std::string& arguments) {
  m_calls.push_back(method + "(" + arguments + ")");
  auto failure = m_failures.find(method);
  if (failure == m_failures.end()) return S_OK;
  const HRESULT hr = failure->second.first;
  if (--failure->second.second == 0) m_failures.erase(failure);
  return hr;
}

HRESULT CPropertiesSession::Leave(HRESULT hr) {
  m_calls.back() += " -> " + Hex(hr);
  return hr;
}

void CPropertiesSession::FailNext(const std::string& method, HRESULT hr, int count) {
  m_failures[method] = {hr, count};
}

STDMETHODIMP CPropertiesSession::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (std::find(m_refused.begin(), m_refused.end(), iid) != m_refused.end()) return E_NOINTERFACE;
  IUnknown* found = nullptr;
  if (iid == IID_IUnknown || iid == IID_IPVParent)
    found = static_cast<IPVParent*>(this);
  else if (iid == IID_IPVTessarProperties)
    found = static_cast<IPVTessarProperties*>(this);
  else if (iid == IID_IPVModDefParent)
    found = static_cast<IPVModDefParent*>(this);
  if (found == nullptr) return E_NOINTERFACE;
  found->AddRef();
  *object = found;
  return S_OK;
}

// ---- IPVParent ----------------------------------------------------------------------------------------------------

STDMETHODIMP CPropertiesSession::GetHostWindow(LONG* hwnd) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("GetHostWindow"); FAILED(hr)) return Leave(hr);
  if (hwnd == nullptr) return Leave(E_POINTER);
  *hwnd = LongFromWindow(m_hostWindow);
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::GetLocale(LONG* locale) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("GetLocale"); FAILED(hr)) return Leave(hr);
  if (locale == nullptr) return Leave(E_POINTER);
  *locale = static_cast<LONG>(m_locale);
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::GetProfileServices(IUnknown** services) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (services != nullptr) *services = nullptr;
  if (HRESULT hr = Enter("GetProfileServices"); FAILED(hr)) return Leave(hr);
  return Leave(E_NOTIMPL);
}

STDMETHODIMP CPropertiesSession::RequestInputFocus(IPVChild* child) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("RequestInputFocus"); FAILED(hr)) return Leave(hr);
  if (child == nullptr) return Leave(E_POINTER);
  child->AddRef();
  m_focusRequests.push_back(child);
  if (m_relay != nullptr) PostMessageW(m_relay, kServeFocusMessage, 0, 0);
  return Leave(S_OK);
}

void CPropertiesSession::ServeFocusRequests() {
  std::vector<IPVChild*> requests;
  requests.swap(m_focusRequests);
  for (IPVChild* child : requests) {
    child->FocusPanel();
    child->Release();
  }
}

STDMETHODIMP CPropertiesSession::SetStatusText(BSTR text) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("SetStatusText", Quoted(text)); FAILED(hr)) return Leave(hr);
  m_statusText = text != nullptr ? std::u16string(text) : std::u16string();
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::QueryCapability(BOOL* supported, LONG capability) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("QueryCapability", Number(capability)); FAILED(hr)) return Leave(hr);
  if (supported == nullptr) return Leave(E_POINTER);
  auto found = m_capabilities.find(capability);
  *supported = found != m_capabilities.end() && found->second ? TRUE : FALSE;
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::GetExtendedInfo(BSTR* xml) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("GetExtendedInfo"); FAILED(hr)) return Leave(hr);
  if (xml == nullptr) return Leave(E_POINTER);
  *xml = SysAllocStringLen(m_extendedInfo.data(), static_cast<UINT>(m_extendedInfo.size()));
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::GetIModule(IUnknown** module) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (module != nullptr) *module = nullptr;
  if (HRESULT hr = Enter("GetIModule"); FAILED(hr)) return Leave(hr);
  if (module == nullptr) return Leave(E_POINTER);
  if (m_module == nullptr) return Leave(E_FAIL);
  *module = m_module;  // lent: no reference
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::ActivatePanel(IPVPanel*) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("ActivatePanel"); FAILED(hr)) return Leave(hr);
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::ShowHelpTopic(LONG helpId) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("ShowHelpTopic", Number(helpId)); FAILED(hr)) return Leave(hr);
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::Notify(LONG code, LONG value) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("Notify", Number(code) + ", " + Number(value)); FAILED(hr)) return Leave(hr);
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::SetProfileDirty(IPVPanel*) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("SetProfileDirty"); FAILED(hr)) return Leave(hr);
  m_dirty = true;
  Leave(S_OK);
  DeliverToPages(PanelEvent::DirtyStateChanged);
  return S_OK;
}

// ---- IPVTessarProperties ----------------------------------------------------------------------------------------

STDMETHODIMP CPropertiesSession::GetTessarMode(LONG* mode) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("GetTessarMode"); FAILED(hr)) return Leave(hr);
  if (mode == nullptr) return Leave(E_POINTER);
  *mode = m_mode;
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::GetRedundancyState(LONG* state) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("GetRedundancyState"); FAILED(hr)) return Leave(hr);
  if (state == nullptr) return Leave(E_POINTER);
  *state = m_redundancy;
  return Leave(S_OK);
}

// ---- IPVModDefParent --------------------------------------------------------------------------------------------

STDMETHODIMP CPropertiesSession::GetDialogManager(IPVDlgManager** manager) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (manager != nullptr) *manager = nullptr;
  if (HRESULT hr = Enter("GetDialogManager"); FAILED(hr)) return Leave(hr);
  if (manager == nullptr) return Leave(E_POINTER);
  m_dialogManager->AddRef();
  *manager = m_dialogManager;
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::GetProfileDirtyState(LONG* dirty, LONG* hint) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("GetProfileDirtyState"); FAILED(hr)) return Leave(hr);
  if (dirty == nullptr || hint == nullptr) return Leave(E_POINTER);
  *dirty = m_dirty ? -1 : 0;
  *hint = m_dirtyHint;
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::MessageBox(LONG ownerHwnd, BSTR text, LONG style, LONG helpId, BSTR, LONG* button) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("MessageBox", Quoted(text) + ", " + Number(style) + ", " + Number(helpId)); FAILED(hr))
    return Leave(hr);
  if (button == nullptr) return Leave(E_POINTER);
  *button = ::MessageBoxW(WindowFromLong(ownerHwnd), text != nullptr ? text : u"", nullptr, static_cast<UINT>(style));
  return Leave(S_OK);
}

STDMETHODIMP CPropertiesSession::GetDefinitionLockState(LONG* a, LONG* b) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (HRESULT hr = Enter("GetDefinitionLockState"); FAILED(hr)) return Leave(hr);
  if (a == nullptr || b == nullptr) return Leave(E_POINTER);
  *a = m_lockA;
  *b = m_lockB;
  return Leave(S_OK);
}

// ---- pages ------------------------------------------------------------------------------------------------------

void CPropertiesSession::AddPage(IPVChild* page) {
  if (page == nullptr) return;
  page->AddRef();
  m_pages.push_back(page);
}

void CPropertiesSession::RemovePage(IPVChild* page) {
  auto at = std::find(m_pages.begin(), m_pages.end(), page);
  if (at == m_pages.end()) return;
  m_pages.erase(at);
  page->Release();
}

HRESULT CPropertiesSession::DeliverToPages(PanelEvent event, LONG argument) {
  // A snapshot with references: a page may be closed by what the event does.
  std::vector<IPVChild*> pages = m_pages;
  for (IPVChild* page : pages) page->AddRef();
  HRESULT result = S_OK;
  for (IPVChild* page : pages) {
    IPVEventHandler2* handler = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IPVEventHandler2, reinterpret_cast<void**>(&handler))) &&
        handler != nullptr) {
      const HRESULT hr = DeliverEvent(handler, event, argument);
      if (FAILED(hr)) result = hr;
      handler->Release();
    }
    page->Release();
  }
  return result;
}

}  // namespace host::panels
