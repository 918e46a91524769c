// CPVPanel: the base of the pages and panels that the host shows for a module. A modeless dialog made from a
// template of the deliverable's locale resources, turned into a child of a host window, that answers the
// host's panel interfaces on one reference count. Every method is a default that does nothing or little;
// derived pages override what they need. A living panel holds one module lock.
//
// Every interface method switches to the deliverable's module state first. Failures are logged through
// KplLog at level 0 with the source "PVPanel".
#pragma once
#include <memory>

#include "host/PanelFramework.h"
#include "kpl/afx.h"
#include "kpl/msxml.h"
#include "kpl/win32.h"

// IPVWndMsg::PreTranslateMessage answers an HRESULT, the window's PreTranslateMessage a BOOL of the opposite
// sense, with the same arguments; this step gives the interface's method a name of its own in the panel.
struct CPVWndMsgSlot : IPVWndMsg {
  STDMETHODIMP PreTranslateMessage(MSG* msg) final { return PreTranslateWndMsg(msg); }
  virtual HRESULT PreTranslateWndMsg(MSG* msg) = 0;
};

class CPVPanel : public CDialog,
                 public IPVChild,
                 public IPVPanel3,
                 public IPVProvideHelp,
                 public IPVEventHandler2,
                 public IPVDocumentation,
                 public IPVExtendedInfoXml2,
                 public CPVWndMsgSlot {
  DECLARE_DYNAMIC(CPVPanel)

 public:
  explicit CPVPanel(UINT templateId);
  // Only derived panels are made.
  ~CPVPanel() override = 0;
  CPVPanel(const CPVPanel&) = delete;
  CPVPanel& operator=(const CPVPanel&) = delete;

  // ---- IUnknown: one count for all interfaces --------------------------------------------------------------
  // IUnknown and IPVChild, the three panel ids, the two extended-info ids, IPVProvideHelp (only once enabled),
  // IPVEventHandler2, IPVDocumentation, IPVWndMsg, in this order.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  // The last release deletes the panel and gives the module lock back.
  STDMETHODIMP_(ULONG) Release() override;

  // ---- IPVChild ---------------------------------------------------------------------------------------------
  // Keeps the parent without a reference; E_INVALIDARG for null.
  STDMETHODIMP Init(IPVParent* parent) override;
  STDMETHODIMP Save() override;
  STDMETHODIMP Refresh() override;
  STDMETHODIMP ClearDirty() override;
  // E_FAIL: the panel accepts no validation error.
  STDMETHODIMP HandleValidationError(LONG a, LONG b, LONG c) override;
  STDMETHODIMP CanApply() override;
  // S_FALSE.
  STDMETHODIMP PostModDefChange() override;
  // Switches the deliverable's resources (and help file) to the locale: S_OK when it is already current or
  // was switched, E_FAIL when it is not available, E_UNEXPECTED without an application base.
  STDMETHODIMP SetLocale(LCID locale) override;
  STDMETHODIMP PreInitialActivate() override;
  // Gives the focus to the default focus control, when one is set.
  STDMETHODIMP OnActivate() override;
  STDMETHODIMP OnDeactivate() override;
  STDMETHODIMP SetReadOnly(LONG readOnly) override;
  // Gives the focus to the panel window.
  STDMETHODIMP FocusPanel() override;

  // ---- IPVPanel3 --------------------------------------------------------------------------------------------
  using CDialog::Create;  // the dialog's own creation stays reachable beside the interface's
  // Creates the panel from its template as a child of `parent`; E_FAIL when that fails.
  STDMETHODIMP Create(HWND parent) override;
  // S_FALSE without a window, else S_OK (E_FAIL when it cannot be destroyed).
  STDMETHODIMP Destroy() override;
  // Enabled only for SW_SHOW. E_UNEXPECTED without a window.
  STDMETHODIMP Show(int showCommand) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  // The title from the extended info, else the window text. E_UNEXPECTED without a window.
  STDMETHODIMP GetTitle(BSTR* title) override;
  // The template's size in pixels, measured with its font (see PVPanelSize.cpp).
  STDMETHODIMP GetSize(SIZE* size) override;
  // The banner title from the extended info (no window needed), else GetTitle.
  STDMETHODIMP GetBannerTitle(BSTR* title) override;
  STDMETHODIMP GetPanelDefaultExpandedState(VARIANT_BOOL* expanded) override;

  // ---- IPVProvideHelp ---------------------------------------------------------------------------------------
  // CustomHelp when the extended info had a help element, else WM_COMMANDHELP to the panel window.
  STDMETHODIMP DisplayHelp() override;

  // ---- IPVEventHandler2: all S_OK; ModuleDeleted is logged as unexpected ------------------------------------
  STDMETHODIMP TessarStateChanged(LONG mode) override;
  STDMETHODIMP ModuleStatusChanged() override;
  STDMETHODIMP Flush() override;
  STDMETHODIMP DataChanged() override;
  STDMETHODIMP ModuleDefinitionChanged() override;
  STDMETHODIMP Reverted() override;
  STDMETHODIMP DirtyStateChanged() override;
  STDMETHODIMP ModuleDeleted() override;

  // ---- IPVDocumentation: none -------------------------------------------------------------------------------
  STDMETHODIMP HasDocumentation(VARIANT_BOOL* hasDocumentation) override;

  // ---- IPVExtendedInfoXml2 ----------------------------------------------------------------------------------
  // Reads titles for the resources' locale, the expanded state and the help topic (see PVPanelExtendedInfo.cpp).
  // S_OK unless the XML document cannot be made; a text that does not load changes nothing.
  STDMETHODIMP SetExtendedInfo(BSTR xml) override;
  // SetExtendedInfo through the interface (an override applies); the second value is not read.
  STDMETHODIMP SetExtendedInfo2(BSTR xml, LONG reserved) override;

  // ---- IPVWndMsg --------------------------------------------------------------------------------------------
  // Pre-translates through the windows from the message's up to the panel: S_OK when one translated it.
  HRESULT PreTranslateWndMsg(MSG* msg) override;

  // ---- for derived classes ----------------------------------------------------------------------------------
  BOOL OnInitDialog() override;
  void EnableProvideHelp(BOOL enable = TRUE) { m_bProvideHelp = enable; }
  void SetDefaultFocusControl(CWnd* control) { m_pDefaultFocusCtrl = control; }
  CWnd* GetDefaultFocusControl() const { return m_pDefaultFocusCtrl; }
  // The parent's IPVParent, lent (the parent keeps it alive), or null (logged).
  IPVParent* GetIPVParent();
  // The parent's IPVTessarProperties, lent, or null.
  IPVTessarProperties* GetIPVTessarProperties();
  // Tells the parent that this panel changed the module's profile.
  void SetDirty();
  // Shows the help topic of the extended info (see PVPanelHelp.cpp).
  HRESULT CustomHelp();

 protected:
  UINT m_nTemplateID;
  LONG m_lRefCount = 0;
  IPVParent* m_pParent = nullptr;  // no reference of its own
  BOOL m_bProvideHelp = FALSE;
  CWnd* m_pDefaultFocusCtrl = nullptr;  // not owned
  CString m_strPanelTitle;
  CString m_strBannerTitle;
  int m_nExpanded = 1;
  bool m_bHasHelpInfo = false;
  std::unique_ptr<CString> m_pHelpFile;
  std::unique_ptr<LONG> m_pHelpID;

  DECLARE_MESSAGE_MAP()

 private:
  bool HasWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }
  // The help element of the extended info: its id and file (helper of SetExtendedInfo).
  void ReadHelpElement(IXMLDOMNode* help, LCID locale);
};

// The help file path that a "HelpFile" value of the extended info names for a locale: below the program files
// folder, "<folder>\<value without leading backslashes><language abbreviation>.chm". Empty when the folder
// cannot be found, and for a value that would leave the folder (a ".." component, a drive or device colon).
CString PanelHelpFilePath(const CString& helpFileValue, LCID locale);

// Writes a KplLog entry of level 0 with the source `source` (helper of the panel sources).
void LogPanelFailure(const WCHAR* source, const WCHAR* message, const WCHAR* function, int line);
