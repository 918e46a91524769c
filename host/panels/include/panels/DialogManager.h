// The host's dialog manager: counts the modal dialogs running and keeps the dialog windows registered with
// it, so that the host can tell, when a call that opened dialogs returns, which are still registered.
#pragma once
#include <string>
#include <vector>

#include "host/PanelFramework.h"
#include "panels/HostObject.h"

namespace host::panels {

class CDialogManager final : public IPVDlgManager, public HostErrorInfo<CDialogManager>, private CHostObject {
 public:
  // A new manager with one reference for the caller.
  static CDialogManager* Create();

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }

  STDMETHODIMP ModalDialogStarted() override;
  // E_UNEXPECTED when no modal dialog was started.
  STDMETHODIMP ModalDialogEnded() override;
  // A handle registered twice is kept once; E_INVALIDARG for a handle that is no window.
  STDMETHODIMP RegisterDialog(LONG hwnd) override;
  // S_FALSE for a handle that is not registered.
  STDMETHODIMP UnregisterDialog(LONG hwnd) override;

  int ModalCount() const { return m_modalCount; }
  // The registered handles, in registration order.
  const std::vector<LONG>& RegisteredDialogs() const { return m_dialogs; }

  // The object in the host's call log and fault rules.
  std::string Describe() const { return "dialog manager"; }
  InterfaceTable Interfaces();

 private:
  CDialogManager() = default;
  ~CDialogManager() override = default;

  int m_modalCount = 0;
  std::vector<LONG> m_dialogs;
};

}  // namespace host::panels
