// CPVPanelEnum: the panel base of the system's pages. It keeps the page's child controls (IPVCtrl, in the
// order they were added, without references) and passes every life-cycle call and host event on to them after
// its own default, and it answers IPVPropPageEnum, through which the controls and the page's own code reach the
// page and the host. It also offers derived pages a tool-tip control.
//
// Failures are logged through KplLog at level 0 with the source "PVPanelEnum". The IPVChild and
// IPVEventHandler2 methods switch to the deliverable's module state first; the IPVPropPageEnum methods do not.
#pragma once
#include <list>
#include <memory>

#include "PVComponents/PVPanel.h"

class CPVPanelEnum : public CPVPanel, public IPVPropPageEnum {
  DECLARE_DYNAMIC(CPVPanelEnum)

 public:
  explicit CPVPanelEnum(UINT templateId);
  ~CPVPanelEnum() override;
  CPVPanelEnum(const CPVPanelEnum&) = delete;
  CPVPanelEnum& operator=(const CPVPanelEnum&) = delete;

  // ---- IUnknown: CPVPanel's, and IPVPropPageEnum --------------------------------------------------------------
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return CPVPanel::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CPVPanel::Release(); }

  // ---- IPVChild: the default, then every control ---------------------------------------------------------------
  // Stores the parent and hands the parent's module to every control (the page keeps no reference to it).
  STDMETHODIMP Init(IPVParent* parent) override;
  // A control answering a host error code ends the walk with it; other failures are logged and the last one
  // answered after the walk.
  STDMETHODIMP Save() override;
  STDMETHODIMP Refresh() override;
  STDMETHODIMP ClearDirty() override;
  STDMETHODIMP PreInitialActivate() override;
  STDMETHODIMP OnActivate() override;
  // The first failing control ends the walk and its failure is answered.
  STDMETHODIMP OnDeactivate() override;
  // The controls are asked in turn; the first that accepts ends the walk. E_FAIL without controls.
  STDMETHODIMP HandleValidationError(LONG a, LONG b, LONG c) override;
  // S_OK when the default or some control answered S_OK, else S_FALSE.
  STDMETHODIMP PostModDefChange() override;

  // ---- IPVEventHandler2: the default, then every control that answers IPVEventHandler2 ----------------------
  // ModuleDeleted is not passed on.
  STDMETHODIMP TessarStateChanged(LONG mode) override;
  STDMETHODIMP ModuleStatusChanged() override;
  STDMETHODIMP Flush() override;
  STDMETHODIMP DataChanged() override;
  STDMETHODIMP ModuleDefinitionChanged() override;
  STDMETHODIMP Reverted() override;
  STDMETHODIMP DirtyStateChanged() override;

  // ---- IPVPropPageEnum (PVPanelEnumServices.cpp) ---------------------------------------------------------------
  // Every method that needs the parent answers E_FAIL when the page has none.
  STDMETHODIMP GetHostWindow(LONG* hwnd) override;
  // With setDirty the session is marked dirty; then every control gets OnChangedCtrlData(a, b).
  STDMETHODIMP CtrlModified(LONG a, LONG b, VARIANT_BOOL setDirty) override;
  STDMETHODIMP SetDefaultFocusControl(CWnd* control) override;
  // Asks the parent for the input focus, then gives it to the control.
  STDMETHODIMP RequestInputFocus(CWnd* control) override;
  STDMETHODIMP GetPropPageEnumCWnd(CWnd** page) override;
  STDMETHODIMP SetStatusText(BSTR text) override;
  STDMETHODIMP QueryCapability(VARIANT_BOOL* supported, LONG capability) override;
  STDMETHODIMP GetTessarMode(LONG* mode) override;
  STDMETHODIMP GetRedundancyState(LONG* state) override;
  STDMETHODIMP ActivatePanel(IPVPanel* panel) override;
  STDMETHODIMP ShowHelpTopic(LONG helpId) override;
  STDMETHODIMP Notify(LONG code, LONG value) override;

  // ---- for derived pages ----------------------------------------------------------------------------------------
  // Hands the control the page's IPVPropPageEnum and appends it; a control that refuses is not added.
  HRESULT AddControlToList(IPVCtrl* control);
  // Removes every entry of the control.
  HRESULT RemoveControlFromList(IPVCtrl* control);
  // A copy of the list; E_FAIL when it is empty.
  HRESULT GetControlList(std::list<IPVCtrl*>& controls);
  // The control's IPVEventHandler2 with a reference, or null (logged).
  IPVEventHandler2* GetIPVEventHandler2(IPVCtrl* control);

  // Creates the tool-tip window (once; a second call only changes its activation), fills it and sets its
  // width and delays. FALSE when the window cannot be created.
  BOOL ShowToolTips(BOOL activate);
  // Where derived pages add their tools; called by ShowToolTips once the window exists.
  virtual void FillToolTips() {}
  // A tool over the control's window rectangle; answers id + 1, or -1 without a tool-tip window.
  int AddToolTip(CWnd* control, LPCWSTR text, UINT id);
  void UpdateToolTipText(CWnd* control, UINT id, LPCWSTR text);
  // Relays a mouse message of the page to the tool-tip window (point from lParam's low and high words).
  void RelayToolTipMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Mouse handlers a page routes its messages to when it wants tool tips: relay, then default processing.
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);

 protected:
  std::list<IPVCtrl*> m_listControls;  // no references
  std::unique_ptr<CToolTipCtrl> m_pToolTip;
  BOOL m_bActivateToolTips = FALSE;

  DECLARE_MESSAGE_MAP()

 private:
  bool HasToolTipWindow() const { return m_pToolTip && ::IsWindow(m_pToolTip->m_hWnd); }
  IPVPropPageEnum* PageEnum() { return static_cast<IPVPropPageEnum*>(this); }
};
