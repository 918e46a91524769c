// The plug-in's own dialog manager: the windows registered with it, newest last, and a count of the modal
// dialogs running. Its owner frees it: it does not count references.
#pragma once
#include <list>

#include "host/PanelFramework.h"

class CPVDlgManager : public IPVDlgManager {
 public:
  CPVDlgManager() = default;
  CPVDlgManager(const CPVDlgManager&) = delete;
  CPVDlgManager& operator=(const CPVDlgManager&) = delete;

  // IUnknown and IPVDlgManager answer this object; AddRef and Release only log (answering 2 and 1).
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP ModalDialogStarted() override;
  // E_UNEXPECTED, the count staying at 0, when no modal dialog was started.
  STDMETHODIMP ModalDialogEnded() override;
  // Lists a window (a handle that is no window is ignored); E_OUTOFMEMORY when the list cannot grow.
  STDMETHODIMP RegisterDialog(LONG hwnd) override;
  // Removes every entry of the handle.
  STDMETHODIMP UnregisterDialog(LONG hwnd) override;

  virtual ~CPVDlgManager();
  virtual BOOL HasModalDialogs();
  // Sends WM_CLOSE to each listed window still alive, newest first, then empties the list.
  virtual void CloseAllDialogs();

  int ModalCount() const { return m_nModalCount; }
  const std::list<HWND>& RegisteredDialogs() const { return m_Dialogs; }

 protected:
  // Appends the window; E_OUTOFMEMORY when the list cannot grow.
  HRESULT AddToList(HWND hwnd);
  void RemoveFromList(HWND hwnd);
  // One modal dialog less; E_UNEXPECTED (traced under `source`) when none was running.
  HRESULT EndModalDialog(const WCHAR* source, const WCHAR* function);

  std::list<HWND> m_Dialogs;
  int m_nModalCount = 0;
};
