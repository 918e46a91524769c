// The lock manager of a module definition dialog: its own dialog manager, which also passes every registration
// on to the host's dialog manager, and which can close the message boxes the director has open when the
// module's definition is reverted under them. Embedded in the director; no other owner.
#pragma once
#include "ModDefCore/PVDlgManager.h"
#include "kpl/atl.h"

// The caption of the module definition plug-in's message boxes.
inline constexpr const WCHAR* kModDefMessageBoxCaption = u"Marrowgate Tessar Designer";

class CPVModDefDlgManager : public CPVDlgManager {
 public:
  CPVModDefDlgManager() = default;
  // Lets go of the host's dialog manager; the windows listed are not touched.
  ~CPVModDefDlgManager() override;

  // Takes the host's dialog manager from the parent component (IPVModDefParent). E_INVALIDARG for null, else
  // the parent's failure.
  HRESULT Initialize(IUnknown* parentComponent);

  // One modal dialog less; the last one to end clears the closed-by-revert flag.
  STDMETHODIMP ModalDialogEnded() override;
  // Lists a window (a handle that is no window is logged and not listed) and passes it on to the host's manager.
  STDMETHODIMP RegisterDialog(LONG hwnd) override;
  STDMETHODIMP UnregisterDialog(LONG hwnd) override;

  // With modal dialogs running: sets the closed-by-revert flag and answers TRUE (the caller then closes them
  // with CloseAllDialogs); otherwise FALSE and nothing changes.
  BOOL CloseDialogsOnRevert();
  BOOL IsClosedByRevert() const { return m_bClosedByRevert ? TRUE : FALSE; }

  // A message box of the plug-in counted and registered with this manager: the button pressed, or -1.
  int ShowMessageBox(HWND owner, LPCWSTR text, UINT style, UINT helpId, LPCWSTR helpFile);
  // An information box with an OK button (and Help for a help id above 0x30000); S_OK.
  HRESULT ShowErrorBox(HWND owner, LPCWSTR text, LPCWSTR helpFile, UINT helpId);

  IPVDlgManager* HostDialogManager() const { return m_spHostDialogManager; }

 private:
  CComPtr<IPVDlgManager> m_spHostDialogManager;
  int m_bClosedByRevert = 0;
};
