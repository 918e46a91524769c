// The dialog base of the module definition dialogs and of the safety diagnostics panel: while its window exists
// it is registered with a dialog manager, so that the host knows every dialog shown on its behalf.
#pragma once
#include "host/PanelFramework.h"
#include "kpl/afx.h"

class CPVDialog : public CDialog {
  DECLARE_DYNAMIC(CPVDialog)

 public:
  CPVDialog();
  explicit CPVDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CPVDialog(LPCWSTR templateName, CWnd* parent = nullptr);

  // Binds the dialog to `manager` (borrowed: it must outlive the window). E_INVALIDARG for null, E_UNEXPECTED
  // (keeping the first) once a manager is set.
  virtual HRESULT SetDialogManager(IPVDlgManager* manager);
  // Whether a dialog manager is set; logs when not.
  virtual BOOL IsInitialized();

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  IPVDlgManager* m_pDialogManager = nullptr;
};
