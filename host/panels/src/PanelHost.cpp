#include "panels/PanelHost.h"

#include <algorithm>
#include <cstdio>

#include "kpl/win32.h"

namespace host::panels {
namespace {

// The controller mode in which the host lets nothing be edited.
constexpr LONG kReadOnlyMode = 4;

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

std::u16string TakeText(BSTR text) {
  std::u16string value = text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return value;
}

}  // namespace

CPanelHost::CPanelHost(CPropertiesSession* session) : m_session(session) { m_session->AddRef(); }

CPanelHost::~CPanelHost() {
  Close();
  m_session->Release();
}

HRESULT CPanelHost::Step(const std::string& name, HRESULT hr) {
  char result[32];
  std::snprintf(result, sizeof result, " -> 0x%08X", static_cast<unsigned>(hr));
  m_steps.push_back(name + result);
  return hr;
}

template <class Interface>
Interface* CPanelHost::Query() {
  Interface* found = nullptr;
  if (m_child == nullptr || FAILED(m_child->QueryInterface(KPL_UUIDOF(Interface), reinterpret_cast<void**>(&found))))
    return nullptr;
  return found;
}

HRESULT CPanelHost::Open(REFCLSID clsid, const std::u16string& extendedInfo) {
  if (m_child != nullptr) return E_UNEXPECTED;
  HRESULT hr = Step("CoCreateInstance", CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPVChild,
                                                         reinterpret_cast<void**>(&m_child)));
  if (FAILED(hr) || m_child == nullptr) {
    m_child = nullptr;
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  hr = Step("Init", m_child->Init(static_cast<IPVParent*>(m_session)));
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  if (!extendedInfo.empty()) {
    if (IPVExtendedInfoXml2* info = Query<IPVExtendedInfoXml2>()) {
      BSTR xml = SysAllocStringLen(extendedInfo.data(), static_cast<UINT>(extendedInfo.size()));
      Step("SetExtendedInfo2", info->SetExtendedInfo2(xml, 0));
      SysFreeString(xml);
      info->Release();
    }
  }
  Step("SetLocale(" + std::to_string(m_session->Locale()) + ")", m_child->SetLocale(m_session->Locale()));

  m_panel = Query<IPVPanel3>();
  if (m_panel == nullptr) {
    Step("QueryInterface(IPVPanel3)", E_NOINTERFACE);
    Close();
    return E_NOINTERFACE;
  }
  const HWND host = m_session->HostWindow();
  const std::vector<HWND> before = Children(host);
  hr = Step("Create", m_panel->Create(host));
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  for (HWND child : Children(host))
    if (std::find(before.begin(), before.end(), child) == before.end()) m_window = child;

  ReadPanelFacts(m_panel);
  const LONG readOnly = m_session->TessarMode() == kReadOnlyMode ? TRUE : FALSE;
  Step("SetReadOnly(" + std::to_string(readOnly) + ")", m_child->SetReadOnly(readOnly));
  const RECT rect{0, 0, m_size.cx, m_size.cy};
  Step("Move", m_panel->Move(&rect));
  Step("Show(SW_SHOW)", m_panel->Show(SW_SHOW));
  if (IPVDocumentation* documentation = Query<IPVDocumentation>()) {
    VARIANT_BOOL has = VARIANT_FALSE;
    Step("HasDocumentation", documentation->HasDocumentation(&has));
    documentation->Release();
  }
  m_session->AddPage(m_child);
  return S_OK;
}

void CPanelHost::ReadPanelFacts(IPVPanel3* panel) {
  SIZE size{};
  if (SUCCEEDED(Step("GetSize", panel->GetSize(&size)))) m_size = size;
  BSTR text = nullptr;
  if (SUCCEEDED(Step("GetTitle", panel->GetTitle(&text)))) m_title = TakeText(text);
  text = nullptr;
  if (SUCCEEDED(Step("GetBannerTitle", panel->GetBannerTitle(&text)))) m_bannerTitle = TakeText(text);
  VARIANT_BOOL expanded = VARIANT_TRUE;
  if (SUCCEEDED(Step("GetPanelDefaultExpandedState", panel->GetPanelDefaultExpandedState(&expanded))))
    m_expanded = expanded != VARIANT_FALSE;
}

HRESULT CPanelHost::Activate() {
  if (m_child == nullptr) return E_UNEXPECTED;
  const HRESULT hr = Step("OnActivate", m_child->OnActivate());
  if (SUCCEEDED(hr)) m_active = true;
  return hr;
}

HRESULT CPanelHost::Deactivate() {
  if (m_child == nullptr) return E_UNEXPECTED;
  const HRESULT hr = Step("OnDeactivate", m_child->OnDeactivate());
  if (FAILED(hr)) return hr;  // the page stays active
  m_active = false;
  Step("Show(SW_HIDE)", m_panel->Show(SW_HIDE));
  return hr;
}

HRESULT CPanelHost::Refresh() {
  if (m_child == nullptr) return E_UNEXPECTED;
  return Step("Refresh", m_child->Refresh());
}

HRESULT CPanelHost::Save() {
  if (m_child == nullptr) return E_UNEXPECTED;
  return Step("Save", m_child->Save());
}

HRESULT CPanelHost::Fire(PanelEvent event, LONG argument) {
  IPVEventHandler2* handler = Query<IPVEventHandler2>();
  if (handler == nullptr) return E_NOINTERFACE;
  std::string name = PanelEventName(event);
  if (event == PanelEvent::TessarStateChanged) name += "(" + std::to_string(argument) + ")";
  const HRESULT hr = Step(name, DeliverEvent(handler, event, argument));
  handler->Release();
  return hr;
}

HRESULT CPanelHost::DisplayHelp() {
  IPVProvideHelp* help = Query<IPVProvideHelp>();
  if (help == nullptr) return Step("QueryInterface(IPVProvideHelp)", E_NOINTERFACE);
  const HRESULT hr = Step("DisplayHelp", help->DisplayHelp());
  help->Release();
  return hr;
}

HRESULT CPanelHost::PreTranslate(MSG* msg) {
  IPVWndMsg* messages = Query<IPVWndMsg>();
  if (messages == nullptr) return E_NOINTERFACE;
  const HRESULT hr = Step("PreTranslateMessage", messages->PreTranslateMessage(msg));
  messages->Release();
  return hr;
}

HRESULT CPanelHost::Close() {
  if (m_child == nullptr) return S_FALSE;
  if (m_active) {
    Step("OnDeactivate", m_child->OnDeactivate());
    m_active = false;
  }
  if (m_panel != nullptr) {
    Step("Destroy", m_panel->Destroy());
    m_panel->Release();
    m_panel = nullptr;
  }
  m_session->RemovePage(m_child);
  IPVChild* child = m_child;
  m_child = nullptr;
  m_window = nullptr;
  child->Release();
  m_steps.push_back("Release");
  return S_OK;
}

}  // namespace host::panels
