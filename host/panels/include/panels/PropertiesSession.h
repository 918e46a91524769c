// A properties session of the host (the panel framework's "profile"): one per open view of a module's pages or
// panels, its module definition or its diagnostics panel. It is the parent the pages are given (IPVParent), answers
// the controller's state (IPVTessarProperties, with a controller mode that the host sets) and is the parent
// component of the module definition dialog (IPVModDefParent, with the host's dialog manager). It outlives every
// page it was given to: pages keep IPVParent and the module without references.
//
// Its methods, and the host's calls into its pages (events, focus), are records of the host's call log; the
// host's fault table can make them fail, answer them with scripted values or refuse the session's interfaces.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "host/PanelFramework.h"
#include "panels/DialogManager.h"
#include "panels/HostObject.h"

namespace host::panels {

// The host's events to pages, by their IPVEventHandler2 method.
enum class PanelEvent {
  TessarStateChanged,
  ModuleStatusChanged,
  Flush,
  DataChanged,
  ModuleDefinitionChanged,
  Reverted,
  DirtyStateChanged,
  ModuleDeleted
};
// Delivers the event to a page or control (the argument only for TessarStateChanged), logged as the host's
// call into `page`.
HRESULT DeliverEvent(const std::string& page, IPVEventHandler2* handler, PanelEvent event, LONG argument);
const char* PanelEventName(PanelEvent event);

class CPropertiesSession final : public IPVParent, public IPVTessarProperties, public IPVModDefParent,
                                 public HostErrorInfo<CPropertiesSession>, private CHostObject {
 public:
  // A session with one reference for the caller. `name` is the module's name, by which the log and the fault
  // rules know the session ("session Drive1"); `module` (may be null) is kept with a reference for the
  // session's life and lent to the pages; `hostWindow` is the window the pages are children of; the dialog
  // manager is kept with a reference (a new one is made when null).
  static CPropertiesSession* Create(const std::string& name, IUnknown* module, HWND hostWindow, LCID locale,
                                    CDialogManager* dialogManager = nullptr);

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }

  // ---- IPVParent ---------------------------------------------------------------------------------------------
  STDMETHODIMP GetHostWindow(LONG* hwnd) override;
  STDMETHODIMP GetLocale(LONG* locale) override;
  // No profile services here: E_NOTIMPL.
  STDMETHODIMP GetProfileServices(IUnknown** services) override;
  // Records the child; it gets FocusPanel once the request has returned (a message posted to the session).
  STDMETHODIMP RequestInputFocus(IPVChild* child) override;
  STDMETHODIMP SetStatusText(BSTR text) override;
  // Capabilities the host set with SetCapability; FALSE for the others.
  STDMETHODIMP QueryCapability(BOOL* supported, LONG capability) override;
  STDMETHODIMP GetExtendedInfo(BSTR* xml) override;
  // The module, lent (no reference); E_FAIL without one.
  STDMETHODIMP GetIModule(IUnknown** module) override;
  STDMETHODIMP ActivatePanel(IPVPanel* panel) override;
  STDMETHODIMP ShowHelpTopic(LONG helpId) override;
  STDMETHODIMP Notify(LONG code, LONG value) override;
  // Marks the session dirty, then delivers DirtyStateChanged to its pages before returning.
  STDMETHODIMP SetProfileDirty(IPVPanel* panel) override;

  // ---- IPVTessarProperties -----------------------------------------------------------------------------------
  STDMETHODIMP GetTessarMode(LONG* mode) override;
  STDMETHODIMP GetRedundancyState(LONG* state) override;

  // ---- IPVModDefParent ---------------------------------------------------------------------------------------
  STDMETHODIMP GetDialogManager(IPVDlgManager** manager) override;
  STDMETHODIMP GetProfileDirtyState(LONG* dirty, LONG* hint) override;
  // A message box owned by `ownerHwnd` through the UI driver; *button is the button pressed.
  STDMETHODIMP MessageBox(LONG ownerHwnd, BSTR text, LONG style, LONG helpId, BSTR helpFile, LONG* button) override;
  STDMETHODIMP GetDefinitionLockState(LONG* a, LONG* b) override;

  // ---- the host's side ---------------------------------------------------------------------------------------
  void SetTessarMode(LONG mode) { m_mode = mode; }
  LONG TessarMode() const { return m_mode; }
  void SetRedundancyState(LONG state) { m_redundancy = state; }
  void SetDirtyHint(LONG hint) { m_dirtyHint = hint; }
  void SetDefinitionLockState(LONG a, LONG b) { m_lockA = a; m_lockB = b; }
  void SetCapability(LONG capability, bool supported) { m_capabilities[capability] = supported; }
  void SetExtendedInfoText(std::u16string xml) { m_extendedInfo = std::move(xml); }
  bool IsProfileDirty() const { return m_dirty; }
  // A commit or revert of the module's properties leaves the profile clean.
  void ClearProfileDirty() { m_dirty = false; }
  const std::u16string& StatusText() const { return m_statusText; }
  HWND HostWindow() const { return m_hostWindow; }
  LCID Locale() const { return m_locale; }
  IUnknown* Module() const { return m_module; }
  CDialogManager* DialogManager() const { return m_dialogManager; }

  // The object in the host's call log and fault rules.
  std::string Describe() const { return "session " + m_name; }
  InterfaceTable Interfaces();
  // A name for the next page opened in the session, for the log: "page 2 of session Drive1".
  std::string NamePage();

  // The pages of the session, in the order they were opened (kept with a reference until removed); `name`
  // describes the page in the log.
  void AddPage(IPVChild* page, const std::string& name);
  void RemovePage(IPVChild* page);
  // Delivers an event to every page of the session (each that answers IPVEventHandler2); the last failure.
  HRESULT DeliverToPages(PanelEvent event, LONG argument = 0);
  // Serves the focus requests recorded so far (FocusPanel on each); the posted message does the same.
  void ServeFocusRequests();

 private:
  struct Page {
    IPVChild* child;
    std::string name;
  };

  CPropertiesSession(const std::string& name, IUnknown* module, HWND hostWindow, LCID locale,
                     CDialogManager* dialogManager);
  ~CPropertiesSession() override;

  // The log's name of a page of the session, or of another child that asked for the focus.
  std::string PageName(IPVChild* child) const;
  static LRESULT CALLBACK RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  std::string m_name;
  int m_pagesNamed = 0;
  IUnknown* m_module;
  HWND m_hostWindow;
  LCID m_locale;
  CDialogManager* m_dialogManager;
  HWND m_relay = nullptr;  // hidden window that receives the posted focus requests
  LONG m_mode = 0;
  LONG m_redundancy = 0;
  bool m_dirty = false;
  LONG m_dirtyHint = 0;
  LONG m_lockA = 0, m_lockB = 0;
  std::map<LONG, bool> m_capabilities;
  std::u16string m_extendedInfo;
  std::u16string m_statusText;
  std::vector<Page> m_pages;
  std::vector<IPVChild*> m_focusRequests;
};

}  // namespace host::panels
