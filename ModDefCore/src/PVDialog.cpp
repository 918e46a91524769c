/*
 * A dialog base that reports its window to a dialog manager when the window is initialised and
 * again when it is destroyed. The manager has to be set before the window is created; without one
 * the dialog still opens and closes, but both steps are logged instead of reported.
 */
#include "ModDefCore/PVDialog.h"

#include "ModDefCore/WindowHandleValue.h"
#include "kpl/kpllog.h"

IMPLEMENT_DYNAMIC(CPVDialog, CDialog)

BEGIN_MESSAGE_MAP(CPVDialog, CDialog)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPVDialog::CPVDialog() = default;
CPVDialog::CPVDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
CPVDialog::CPVDialog(LPCWSTR templateName, CWnd* parent) : CDialog(templateName, parent) {}

// The manager can be set once: a second call gets E_UNEXPECTED and the first pointer stays.
HRESULT CPVDialog::SetDialogManager(IPVDlgManager* manager) {
  if (manager == nullptr) return E_INVALIDARG;
  if (m_pDialogManager != nullptr) return E_UNEXPECTED;
  m_pDialogManager = manager;
  return S_OK;
}

BOOL CPVDialog::IsInitialized() {
  if (m_pDialogManager != nullptr) return TRUE;
  KplLog(0, u"CPVDialog has not been initialized.", u"PVDialog", u"CPVDialog::IsInitialized", __LINE__);
  return FALSE;
}

void CPVDialog::DoDataExchange(CDataExchange*) {}

BOOL CPVDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (IsInitialized()) m_pDialogManager->RegisterDialog(WindowHandleValue(m_hWnd));
  return TRUE;
}

void CPVDialog::OnDestroy() {
  if (IsInitialized()) m_pDialogManager->UnregisterDialog(WindowHandleValue(m_hWnd));
  CDialog::OnDestroy();
}
