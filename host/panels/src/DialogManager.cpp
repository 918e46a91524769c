#include "panels/DialogManager.h"

#include <algorithm>

#include "kpl/win32.h"

namespace host::panels {

CDialogManager* CDialogManager::Create() {
  auto* manager = new CDialogManager();
  manager->AddRef();
  return manager;
}

STDMETHODIMP CDialogManager::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (iid != IID_IUnknown && iid != IID_IPVDlgManager) return E_NOINTERFACE;
  *object = static_cast<IPVDlgManager*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CDialogManager::ModalDialogStarted() {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  ++m_modalCount;
  return S_OK;
}

STDMETHODIMP CDialogManager::ModalDialogEnded() {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (m_modalCount == 0) return E_UNEXPECTED;
  --m_modalCount;
  return S_OK;
}

STDMETHODIMP CDialogManager::RegisterDialog(LONG hwnd) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  if (!IsWindow(WindowFromLong(hwnd))) return E_INVALIDARG;
  if (std::find(m_dialogs.begin(), m_dialogs.end(), hwnd) == m_dialogs.end()) m_dialogs.push_back(hwnd);
  return S_OK;
}

STDMETHODIMP CDialogManager::UnregisterDialog(LONG hwnd) {
  if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
  auto at = std::find(m_dialogs.begin(), m_dialogs.end(), hwnd);
  if (at == m_dialogs.end()) return S_FALSE;
  m_dialogs.erase(at);
  return S_OK;
}

}  // namespace host::panels
