// The host's side of one page or panel: it drives the page through its life the way the host does. Opening
// creates the page by class id, gives it its parent (the session), its extended info and locale, creates its
// window as a child of the session's host window, asks for its size, titles and expanded state, tells it
// whether it is read-only, moves and shows it. Activation, events, refresh, help and keyboard messages follow;
// closing deactivates, destroys and releases it.
//
// Every call the host makes on the page is an "entry" record of the host's call log on the page's name (the
// session's calls the page makes nest inside them); Steps() shows them in order.
#pragma once
#include <string>
#include <vector>

#include "panels/PropertiesSession.h"

namespace host::panels {

class CPanelHost {
 public:
  // The session is kept with a reference while the host lives.
  explicit CPanelHost(CPropertiesSession* session);
  // Closes the page when it is still open.
  ~CPanelHost();
  CPanelHost(const CPanelHost&) = delete;
  CPanelHost& operator=(const CPanelHost&) = delete;

  // Opens the page of class `clsid` (see above). `extendedInfo` is given with SetExtendedInfo2 when the page
  // answers IPVExtendedInfoXml2 and the text is not empty. The page is placed at the session window's origin
  // with its own size. The first failure of creation, Init or Create is answered (the page is then released);
  // the other steps are recorded and do not stop the opening.
  HRESULT Open(REFCLSID clsid, const std::u16string& extendedInfo);
  // OnActivate; the page is active when it succeeds.
  HRESULT Activate();
  // OnDeactivate; on success the page is hidden and inactive, on failure it stays active.
  HRESULT Deactivate();
  HRESULT Refresh();
  HRESULT Save();
  // One of the host's events, to this page.
  HRESULT Fire(PanelEvent event, LONG argument = 0);
  // F1: IPVProvideHelp::DisplayHelp; E_NOINTERFACE when the page offers no help.
  HRESULT DisplayHelp();
  // Keyboard input: IPVWndMsg::PreTranslateMessage.
  HRESULT PreTranslate(MSG* msg);
  // OnDeactivate when active, Destroy, Release; then the session forgets the page. S_FALSE when not open.
  HRESULT Close();

  bool IsOpen() const { return m_child != nullptr; }
  bool IsActive() const { return m_active; }
  IPVChild* Page() const { return m_child; }
  // The page's window (the child the page created in the host window), or null.
  HWND Window() const { return m_window; }
  // What the page answered while it was opened.
  SIZE Size() const { return m_size; }
  const std::u16string& Title() const { return m_title; }
  const std::u16string& BannerTitle() const { return m_bannerTitle; }
  bool Expanded() const { return m_expanded; }
  // The page in the host's call log: "page 1 of session Drive1".
  const std::string& Describe() const { return m_name; }
  // The host's calls on the page from the call log, in order: "IPVChild.SetLocale(1033) -> S_OK".
  std::vector<std::string> Steps() const;

 private:
  template <class Call>
  HRESULT Step(const char* iface, const char* method, std::string args, Call&& call) {
    return CallPage(m_name, iface, method, std::move(args), std::forward<Call>(call));
  }
  template <class Interface>
  Interface* Query();
  void ReadPanelFacts(IPVPanel3* panel);

  CPropertiesSession* m_session;
  std::string m_name;
  IPVChild* m_child = nullptr;
  IPVPanel3* m_panel = nullptr;
  HWND m_window = nullptr;
  bool m_active = false;
  SIZE m_size{};
  std::u16string m_title;
  std::u16string m_bannerTitle;
  bool m_expanded = true;
};

}  // namespace host::panels
