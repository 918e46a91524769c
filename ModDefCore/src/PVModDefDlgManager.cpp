/*
 * A dialog manager that keeps its own list and modal count and also passes registered dialogs on
 * to the manager of its host. Initialize gets that manager from the parent component; until it
 * succeeds, dialogs go into the own list and a log entry notes the missing host. The message-box
 * methods hand this object to the box as its manager, so the box is counted and listed here while
 * it runs.
 */
#include "ModDefCore/PVModDefDlgManager.h"

#include "ModDefCore/PVMessageBox.h"
#include "ModDefCore/WindowHandleValue.h"
#include "kpl/afx.h"
#include "kpl/kpllog.h"

namespace {
void PVModDefDlgManagerLog(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"PVModDefDlgManager", function, line);
}
constexpr const WCHAR* kNoHostManager =
    u"The host's dialog manager is not available; the dialog is kept in the own list only.";
}  // namespace

CPVModDefDlgManager::~CPVModDefDlgManager() = default;

HRESULT CPVModDefDlgManager::Initialize(IUnknown* parentComponent) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  constexpr const WCHAR* kFunction = u"CPVModDefDlgManager::Initialize";
  if (parentComponent == nullptr) {
    PVModDefDlgManagerLog(u"NULL parent component pointer.", kFunction, __LINE__);
    return E_INVALIDARG;
  }
  CComQIPtr<IPVModDefParent> parent(parentComponent);
  CComPtr<IPVDlgManager> manager;
  HRESULT hr = parent != nullptr ? parent->GetDialogManager(&manager) : E_NOINTERFACE;
  // A parent that reports success without giving a manager is treated as a failure. The member is
  // assigned after all checks, so a failed call leaves the earlier manager in place.
  if (SUCCEEDED(hr) && manager == nullptr) hr = E_FAIL;
  if (FAILED(hr)) {
    PVModDefDlgManagerLog(u"Unable to get IPVDialogManager from parent.", kFunction, __LINE__);
    return hr;
  }
  m_spHostDialogManager = manager;
  return S_OK;
}

STDMETHODIMP CPVModDefDlgManager::ModalDialogEnded() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HRESULT hr = EndModalDialog(u"PVModDefDlgManager", u"CPVModDefDlgManager::ModalDialogEnded");
  // The revert flag lasts until the outermost modal dialog ends: with two running, the first end
  // leaves the count at 1 and the flag set, and the second clears it.
  if (m_nModalCount == 0) m_bClosedByRevert = 0;
  return hr;
}

STDMETHODIMP CPVModDefDlgManager::RegisterDialog(LONG hwnd) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  constexpr const WCHAR* kFunction = u"CPVModDefDlgManager::RegisterDialog";
  const HWND window = WindowFromHandleValue(hwnd);
  HRESULT hr = S_OK;
  if (IsWindow(window)) {
    hr = AddToList(window);
  } else {
    PVModDefDlgManagerLog(u"Specified dialog is not a window.", kFunction, __LINE__);
  }
  // The host is told even when the handle is not a window or the own list could not grow. Its
  // answer is not passed on; hr speaks for the own list alone.
  if (m_spHostDialogManager != nullptr) {
    m_spHostDialogManager->RegisterDialog(hwnd);
  } else {
    PVModDefDlgManagerLog(kNoHostManager, kFunction, __LINE__);
  }
  return hr;
}

STDMETHODIMP CPVModDefDlgManager::UnregisterDialog(LONG hwnd) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  RemoveFromList(WindowFromHandleValue(hwnd));
  if (m_spHostDialogManager != nullptr) {
    m_spHostDialogManager->UnregisterDialog(hwnd);
  } else {
    PVModDefDlgManagerLog(kNoHostManager, u"CPVModDefDlgManager::UnregisterDialog", __LINE__);
  }
  return S_OK;
}

// Closes no window itself: it sets the flag while a modal dialog is running and reports that with
// TRUE. With none running the flag is left alone.
BOOL CPVModDefDlgManager::CloseDialogsOnRevert() {
  if (!HasModalDialogs()) return FALSE;
  m_bClosedByRevert = 1;
  return TRUE;
}

int CPVModDefDlgManager::ShowMessageBox(HWND owner, LPCWSTR text, UINT style, UINT helpId, LPCWSTR helpFile) {
  return PVMessageBoxWithManager(this, owner, text, kModDefMessageBoxCaption, style, helpId, helpFile);
}

HRESULT CPVModDefDlgManager::ShowErrorBox(HWND owner, LPCWSTR text, LPCWSTR helpFile, UINT helpId) {
  PVMessageBoxWithManager(this, owner, text, kModDefMessageBoxCaption, MB_ICONINFORMATION | MB_OK, helpId, helpFile);
  return S_OK;
}
