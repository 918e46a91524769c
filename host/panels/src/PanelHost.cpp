/*
 * Takes one COM page object from creation to release on behalf of a session. Open creates the
 * page, hands it the session as parent, has it build its panel under the session's host window,
 * and registers it with the session as the last step. Once the page exists, a failing Open falls
 * back on Close, as does the destructor, so Close has to cope with a page at any stage. m_child
 * and m_panel hold references until Close; other interfaces are queried for one call and released.
 * Calls are logged under m_name, which is how Steps can list them even after closing.
 */
#include "panels/PanelHost.h"

#include <algorithm>

#include "kpl/text/guid.h"
#include "kpl/win32.h"

namespace host::panels {
namespace {

// The controller mode in which the host lets nothing be edited.
constexpr LONG kReadOnlyMode = 4;

// Lists direct children only. Open compares two such lists to find the window that Create added.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// Takes over the BSTR and frees it. A null string gives an empty value, and SysFreeString accepts
// null.
std::u16string TakeText(BSTR text) {
  std::u16string value = text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return value;
}

}  // namespace

CPanelHost::CPanelHost(CPropertiesSession* session) : m_session(session), m_name(session->NamePage()) {
  m_session->AddRef();
}

// Close must run first, because it still calls RemovePage on the session.
CPanelHost::~CPanelHost() {
  Close();
  m_session->Release();
}

std::vector<std::string> CPanelHost::Steps() const { return LoggedSteps("entry", m_name); }

template <class Interface>
Interface* CPanelHost::Query() {
  return m_child != nullptr ? QueryPage<Interface>(m_name, m_child) : nullptr;
}

HRESULT CPanelHost::Open(REFCLSID clsid, const std::u16string& extendedInfo) {
  // One host holds one page at a time; after Close it can be opened again.
  if (m_child != nullptr) return E_UNEXPECTED;
  HRESULT hr = Step("IClassFactory", "CreateInstance", Utf8(kpl::text::GuidToText(clsid)), [&] {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPVChild, reinterpret_cast<void**>(&m_child));
  });
  // A success code with a null pointer also counts as failure and is reported as E_NOINTERFACE.
  if (FAILED(hr) || m_child == nullptr) {
    m_child = nullptr;
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  hr = Step("IPVChild", "Init", {}, [&] { return m_child->Init(static_cast<IPVParent*>(m_session)); });
  if (FAILED(hr)) {
    // No panel exists yet and the session does not list the page, so Close skips Destroy,
    // RemovePage finds nothing, and the page is released.
    Close();
    return hr;
  }
  // Extended info is optional: a page without the interface, or one that refuses the text, is
  // still opened.
  if (!extendedInfo.empty()) {
    if (IPVExtendedInfoXml2* info = Query<IPVExtendedInfoXml2>()) {
      BSTR xml = SysAllocStringLen(extendedInfo.data(), static_cast<UINT>(extendedInfo.size()));
      Step("IPVExtendedInfoXml2", "SetExtendedInfo2", Quoted(extendedInfo) + ", 0",
           [&] { return info->SetExtendedInfo2(xml, 0); });
      SysFreeString(xml);
      info->Release();
    }
  }
  const LCID locale = m_session->Locale();
  // The result is ignored on purpose of the flow: a page that refuses the locale is opened in the
  // language it has.
  Step("IPVChild", "SetLocale", Num(static_cast<long>(locale)), [&] { return m_child->SetLocale(locale); });

  m_panel = Query<IPVPanel3>();
  if (m_panel == nullptr) {
    Close();
    return E_NOINTERFACE;
  }
  const HWND host = m_session->HostWindow();
  // Create does not return the window it makes, so the children are listed before and after; the
  // one that is new is the panel.
  const std::vector<HWND> before = Children(host);
  hr = Step("IPVPanel3", "Create", Num(LongFromWindow(host)), [&] { return m_panel->Create(host); });
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  for (HWND child : Children(host))
    if (std::find(before.begin(), before.end(), child) == before.end()) m_window = child;

  // Must come before Move, whose rectangle is built from the size read here.
  ReadPanelFacts(m_panel);
  const LONG readOnly = m_session->TessarMode() == kReadOnlyMode ? TRUE : FALSE;
  Step("IPVChild", "SetReadOnly", Num(readOnly), [&] { return m_child->SetReadOnly(readOnly); });
  const RECT rect{0, 0, m_size.cx, m_size.cy};
  Step("IPVPanel3", "Move", Num(rect.left) + ", " + Num(rect.top) + ", " + Num(rect.right) + ", " + Num(rect.bottom),
       [&] { return m_panel->Move(&rect); });
  Step("IPVPanel3", "Show", "SW_SHOW", [&] { return m_panel->Show(SW_SHOW); });
  if (IPVDocumentation* documentation = Query<IPVDocumentation>()) {
    VARIANT_BOOL has = VARIANT_FALSE;
    Step("IPVDocumentation", "HasDocumentation", {}, [&] { return documentation->HasDocumentation(&has); });
    documentation->Release();
  }
  // Registered last, so events sent through the session do not reach a page that is only half
  // open.
  m_session->AddPage(m_child, m_name);
  return S_OK;
}

// Each fact is stored only when its call succeeds; otherwise the member keeps its value.
void CPanelHost::ReadPanelFacts(IPVPanel3* panel) {
  SIZE size{};
  if (SUCCEEDED(Step("IPVPanel3", "GetSize", {}, [&] { return panel->GetSize(&size); }))) m_size = size;
  BSTR text = nullptr;
  if (SUCCEEDED(Step("IPVPanel3", "GetTitle", {}, [&] { return panel->GetTitle(&text); }))) m_title = TakeText(text);
  // Cleared because TakeText has freed the title; a getter that succeeds without setting text
  // would otherwise have it freed twice.
  text = nullptr;
  if (SUCCEEDED(Step("IPVPanel3", "GetBannerTitle", {}, [&] { return panel->GetBannerTitle(&text); })))
    m_bannerTitle = TakeText(text);
  VARIANT_BOOL expanded = VARIANT_TRUE;
  if (SUCCEEDED(Step("IPVPanel3", "GetPanelDefaultExpandedState", {},
                     [&] { return panel->GetPanelDefaultExpandedState(&expanded); })))
    m_expanded = expanded != VARIANT_FALSE;
}

HRESULT CPanelHost::Activate() {
  if (m_child == nullptr) return E_UNEXPECTED;
  const HRESULT hr = Step("IPVChild", "OnActivate", {}, [&] { return m_child->OnActivate(); });
  // Close reads this flag to decide whether OnDeactivate is still owed.
  if (SUCCEEDED(hr)) m_active = true;
  return hr;
}

HRESULT CPanelHost::Deactivate() {
  if (m_child == nullptr) return E_UNEXPECTED;
  const HRESULT hr = Step("IPVChild", "OnDeactivate", {}, [&] { return m_child->OnDeactivate(); });
  if (FAILED(hr)) return hr;  // the page stays active
  m_active = false;
  Step("IPVPanel3", "Show", "SW_HIDE", [&] { return m_panel->Show(SW_HIDE); });
  return hr;
}

HRESULT CPanelHost::Refresh() {
  if (m_child == nullptr) return E_UNEXPECTED;
  return Step("IPVChild", "Refresh", {}, [&] { return m_child->Refresh(); });
}

HRESULT CPanelHost::Save() {
  if (m_child == nullptr) return E_UNEXPECTED;
  return Step("IPVChild", "Save", {}, [&] { return m_child->Save(); });
}

HRESULT CPanelHost::Fire(PanelEvent event, LONG argument) {
  IPVEventHandler2* handler = Query<IPVEventHandler2>();
  // Covers both a closed host and a page without event support, since Query returns null for
  // either.
  if (handler == nullptr) return E_NOINTERFACE;
  const HRESULT hr = DeliverEvent(m_name, handler, event, argument);
  handler->Release();
  return hr;
}

HRESULT CPanelHost::DisplayHelp() {
  IPVProvideHelp* help = Query<IPVProvideHelp>();
  if (help == nullptr) return E_NOINTERFACE;
  const HRESULT hr = Step("IPVProvideHelp", "DisplayHelp", {}, [&] { return help->DisplayHelp(); });
  help->Release();
  return hr;
}

HRESULT CPanelHost::PreTranslate(MSG* msg) {
  IPVWndMsg* messages = Query<IPVWndMsg>();
  if (messages == nullptr) return E_NOINTERFACE;
  const HRESULT hr = Step("IPVWndMsg", "PreTranslateMessage", msg != nullptr ? Num(static_cast<long>(msg->message)) : "null",
                          [&] { return messages->PreTranslateMessage(msg); });
  messages->Release();
  return hr;
}

HRESULT CPanelHost::Close() {
  // Lets the destructor call Close after an explicit Close without repeating any step.
  if (m_child == nullptr) return S_FALSE;
  if (m_active) {
    // Unlike Deactivate, a refusal does not stop the closing.
    Step("IPVChild", "OnDeactivate", {}, [&] { return m_child->OnDeactivate(); });
    m_active = false;
  }
  if (m_panel != nullptr) {
    Step("IPVPanel3", "Destroy", {}, [&] { return m_panel->Destroy(); });
    m_panel->Release();
    m_panel = nullptr;
  }
  m_session->RemovePage(m_child);
  // The members are cleared before the last release, so a call arriving during it finds the host
  // closed.
  IPVChild* child = m_child;
  m_child = nullptr;
  m_window = nullptr;
  Step("IUnknown", "Release", {}, [&] {
    child->Release();
    return S_OK;
  });
  return S_OK;
}

}  // namespace host::panels
