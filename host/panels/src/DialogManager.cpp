/*
 * Keeps a count of open modal dialogs and a list of registered dialog windows for the panels that
 * report them, logging each such call with its result. Started and Ended must pair up, as must
 * RegisterDialog and UnregisterDialog.
 */
#include "panels/DialogManager.h"

#include <algorithm>

#include "kpl/win32.h"

namespace host::panels {

CDialogManager* CDialogManager::Create() {
  auto* manager = new CDialogManager();
  manager->AddRef();
  return manager;
}

InterfaceTable CDialogManager::Interfaces() {
  // IUnknown is reached through one fixed base, so that queries for it give the same pointer, as
  // COM identity requires.
  IPVDlgManager* main = this;
  return {{&IID_IUnknown, main},
          {&IID_IPVDlgManager, main},
          {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
}

STDMETHODIMP CDialogManager::QueryInterface(REFIID iid, void** object) {
  return QueryHostObject(Describe(), iid, object, Interfaces());
}

STDMETHODIMP CDialogManager::ModalDialogStarted() {
  PANEL_CALL("IPVDlgManager", "ModalDialogStarted", {});
  ++m_modalCount;
  return call.Return(S_OK, Num(m_modalCount));
}

STDMETHODIMP CDialogManager::ModalDialogEnded() {
  PANEL_CALL("IPVDlgManager", "ModalDialogEnded", {});
  // An end without a start leaves the count at 0.
  if (m_modalCount == 0) return call.Return(E_UNEXPECTED);
  --m_modalCount;
  return call.Return(S_OK, Num(m_modalCount));
}

STDMETHODIMP CDialogManager::RegisterDialog(LONG hwnd) {
  PANEL_CALL("IPVDlgManager", "RegisterDialog", Num(hwnd));
  if (!IsWindow(WindowFromLong(hwnd))) return call.Return(E_INVALIDARG);
  // Registering 500 twice keeps one entry, so one UnregisterDialog removes it.
  if (std::find(m_dialogs.begin(), m_dialogs.end(), hwnd) == m_dialogs.end()) m_dialogs.push_back(hwnd);
  return call.Return(S_OK);
}

STDMETHODIMP CDialogManager::UnregisterDialog(LONG hwnd) {
  PANEL_CALL("IPVDlgManager", "UnregisterDialog", Num(hwnd));
  // No IsWindow check here: a window already destroyed can still be taken off the list.
  auto at = std::find(m_dialogs.begin(), m_dialogs.end(), hwnd);
  if (at == m_dialogs.end()) return call.Return(S_FALSE);
  m_dialogs.erase(at);
  return call.Return(S_OK);
}

}  // namespace host::panels
