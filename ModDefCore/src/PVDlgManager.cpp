/*
 * Keeps a list of open dialog windows and a separate count of running modal dialogs, so that a
 * caller can ask whether one is running or close all listed windows. Windows enter and leave the
 * list by their handle value, while the start and end calls for modal dialogs have to come in
 * pairs. Registering a window does not change the count.
 */
#include "ModDefCore/PVDlgManager.h"

#include <new>
#include <stdexcept>

#include "ModDefCore/WindowHandleValue.h"
#include "kpl/afx.h"
#include "kpl/kpllog.h"

namespace {
void PVDlgManagerLog(const WCHAR* message, const WCHAR* function, int line) { KplLog(0, message, u"PVDlgManager", function, line); }

constexpr const WCHAR* kNotCounted =
    u"ERROR! CPVDlgManager and its derived classes should not be reference counted.  See KPL SDK documentation "
    u"for CPVDlgManager for more information.";
}  // namespace

CPVDlgManager::~CPVDlgManager() = default;

STDMETHODIMP CPVDlgManager::QueryInterface(REFIID iid, void** object) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPVDlgManager) {
    *object = static_cast<IPVDlgManager*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// No count is kept: the results 2 and 1 are constants, and Release does not delete the object, so
// its owner decides how long it lives. QueryInterface calls AddRef, so a successful query logs the
// message too.
STDMETHODIMP_(ULONG) CPVDlgManager::AddRef() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  PVDlgManagerLog(kNotCounted, u"CPVDlgManager::AddRef", __LINE__);
  return 2;
}

STDMETHODIMP_(ULONG) CPVDlgManager::Release() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  PVDlgManagerLog(kNotCounted, u"CPVDlgManager::Release", __LINE__);
  return 1;
}

STDMETHODIMP CPVDlgManager::ModalDialogStarted() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ++m_nModalCount;
  return S_OK;
}

STDMETHODIMP CPVDlgManager::ModalDialogEnded() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return EndModalDialog(u"PVDlgManager", u"CPVDlgManager::ModalDialogEnded");
}

// The caller passes its own names so that a derived class logs under them. An end without a start
// puts the count back to 0 and returns E_UNEXPECTED, so this method leaves no negative count.
HRESULT CPVDlgManager::EndModalDialog(const WCHAR* source, const WCHAR* function) {
  if (m_nModalCount <= 0) {
    m_nModalCount = 0;
    KplLog(0, u"A modal dialog ended that was never started.", source, function, __LINE__);
    return E_UNEXPECTED;
  }
  --m_nModalCount;
  return S_OK;
}

STDMETHODIMP CPVDlgManager::RegisterDialog(LONG hwnd) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const HWND window = WindowFromHandleValue(hwnd);
  // A handle that is not a window is skipped, and the caller still gets S_OK.
  if (!IsWindow(window)) return S_OK;
  return AddToList(window);
}

STDMETHODIMP CPVDlgManager::UnregisterDialog(LONG hwnd) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  RemoveFromList(WindowFromHandleValue(hwnd));
  return S_OK;
}

HRESULT CPVDlgManager::AddToList(HWND hwnd) {
  try {
    m_Dialogs.push_back(hwnd);
  } catch (const std::bad_alloc&) {
    PVDlgManagerLog(u"The list of dialogs cannot grow.", u"CPVDlgManager::AddToList", __LINE__);
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    PVDlgManagerLog(u"The list of dialogs cannot grow.", u"CPVDlgManager::AddToList", __LINE__);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CPVDlgManager::RemoveFromList(HWND hwnd) { m_Dialogs.remove(hwnd); }

BOOL CPVDlgManager::HasModalDialogs() { return m_nModalCount != 0 ? TRUE : FALSE; }

void CPVDlgManager::CloseAllDialogs() {
  // Each window leaves the list before it is closed, so one that unregisters itself (or another) while it
  // closes changes only what is still to come.
  while (!m_Dialogs.empty()) {
    const HWND hwnd = m_Dialogs.back();
    m_Dialogs.pop_back();
    // SendMessageW returns after the window has handled WM_CLOSE, so windows close one by one, the
    // last registered first. A window that refuses to close is already off the list and cannot
    // keep the loop running.
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_CLOSE, 0, 0);
  }
}
