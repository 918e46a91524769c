// The base of the host's diagnostics panels: a modal dialog registered with the host's dialog manager while it
// is open, that hears the module's events through an event sink while its window exists and keeps the child
// controls it is given.
#pragma once
#include <list>

#include "ModDefCore/PSEventSink.h"
#include "ModDefCore/PVDialog.h"
#include "host/Module.h"
#include "host/PanelInterfaces.h"

class CPVSafetyModuleDiagnosticsPanelBase : public CPVDialog {
 public:
  explicit CPVSafetyModuleDiagnosticsPanelBase(UINT templateId);
  ~CPVSafetyModuleDiagnosticsPanelBase() override;
  CPVSafetyModuleDiagnosticsPanelBase(const CPVSafetyModuleDiagnosticsPanelBase&) = delete;
  CPVSafetyModuleDiagnosticsPanelBase& operator=(const CPVSafetyModuleDiagnosticsPanelBase&) = delete;

  // Keeps the module (counted) and the enumerator (lent); the dialog manager's result: E_INVALIDARG without
  // one, E_UNEXPECTED when one is already set. The text is not used.
  virtual HRESULT Init(IPVDlgManager* dialogManager, IModule* module, IPVPropPageEnum* pageEnum, BSTR text);
  // Hands the control the enumerator and keeps it (lent). E_INVALIDARG for null; the control's refusal.
  HRESULT AddControlToList(IPVCtrl* control);
  HRESULT AdviseForEvents();
  HRESULT UnadviseForEvents();
  // Asks the enumerator for the controller mode; E_FAIL without one.
  virtual HRESULT TessarStateChanged(LONG mode);
  IPVEventHandler2* EventHandler() { return &m_eventHandler; }

  // Registers with the dialog manager, makes the event sink and advises it; always TRUE.
  BOOL OnInitDialog() override;

 protected:
  // The module's events as the sink delivers them. Its life is the panel's: the counts are constants.
  class CEventHandler final : public IPVEventHandler2 {
   public:
    explicit CEventHandler(CPVSafetyModuleDiagnosticsPanelBase& owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP TessarStateChanged(LONG mode) override { return m_owner.TessarStateChanged(mode); }
    STDMETHODIMP ModuleStatusChanged() override { return S_OK; }
    STDMETHODIMP Flush() override { return S_OK; }
    STDMETHODIMP DataChanged() override { return S_OK; }
    STDMETHODIMP ModuleDefinitionChanged() override { return S_OK; }
    STDMETHODIMP Reverted() override { return S_OK; }
    STDMETHODIMP DirtyStateChanged() override { return S_OK; }
    STDMETHODIMP ModuleDeleted() override { return S_OK; }

   private:
    CPVSafetyModuleDiagnosticsPanelBase& m_owner;
  };

  CEventHandler m_eventHandler{*this};
  CComPtr<IModule> m_pModule;
  CPSEventSink* m_pEventSink = nullptr;  // made in OnInitDialog
  IPVPropPageEnum* m_IPVPropPageEnum = nullptr;  // no reference
  std::list<IPVCtrl*> m_listControls;            // no references
};
