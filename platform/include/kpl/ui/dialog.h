// CDialog and dialog data exchange.
//
// A CDialog is built from a dialog template: an RT_DIALOG resource found through the current module's resource
// chain (its current resource handle, then its instance), or a template in memory. DoModal runs it modally (see
// kpl/ui/dialog_api.h: the owner is disabled, the UI driver answers, WM_QUIT ends it with -1); Create makes it a
// modeless dialog (a child dialog when the template or the caller makes it WS_CHILD). The object takes the
// dialog window over before WM_INITDIALOG, which runs OnInitDialog; OnInitDialog exchanges the data
// (UpdateData(FALSE), which subclasses the DDX_Control members), and OnOK exchanges it back before ending with
// IDOK. Commands with ids from 0x8000 to 0xEFFF that the dialog does not handle go on to the application
// object's map (ID_HELP to CWinApp::OnHelp); the Help button IDHELP and F1 (WM_HELP) send ID_HELP, and the
// dialog answers WM_COMMANDHELP with its help id, the template id + HID_BASE_RESOURCE.
#pragma once
#include <string>

#include "kpl/ui/dialog_api.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/wnd.h"

class CDataExchange;

// Thrown by CDataExchange::Fail; UpdateData catches it.
class KPL_API CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

class KPL_API CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCWSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless creation; FALSE when the template is missing or unreadable, or creation fails.
  using CWnd::Create;
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  virtual BOOL Create(LPCWSTR templateName, CWnd* parent = nullptr);
  virtual BOOL CreateIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent = nullptr, void* reserved = nullptr);
  virtual BOOL CreateIndirect(HGLOBAL dialogTemplate, CWnd* parent = nullptr);
  // Makes DoModal use a template in memory.
  BOOL InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent = nullptr, void* reserved = nullptr);
  BOOL InitModalIndirect(HGLOBAL dialogTemplate, CWnd* parent = nullptr);
  // The EndDialog result, or -1 when the dialog could not be made or WM_QUIT ended it.
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Runs DoDataExchange; FALSE when a conversion failed (the focus is then on the control that failed).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  void MapDialogRect(LPRECT rect) const;

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

  afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnHelpRequest(WPARAM wParam, LPARAM lParam);
  afx_msg void OnHelpButton();

  UINT m_nIDHelp = 0;                      // the template id of a dialog made from one
  LPCWSTR m_lpszTemplateName = nullptr;    // a template id (MAKEINTRESOURCE) or name
  LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
  HGLOBAL m_hDialogTemplate = nullptr;
  CWnd* m_pParentWnd = nullptr;
  INT_PTR m_nModalResult = -1;

 protected:
  virtual void DoDataExchange(CDataExchange* dx);

  DECLARE_MESSAGE_MAP()

 private:
  void SetTemplateName(LPCWSTR templateName);
  HWND OwnerWindow() const;
  std::u16string m_templateNameText;  // the storage of a template named by text
};

class KPL_API CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate);
  // The control with that id (the last control for Fail); fails the exchange when the dialog has none.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange: the focus goes to the last control (its text selected) and UpdateData answers FALSE.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  UINT m_idLastControl = 0;
  BOOL m_bEditLastControl = FALSE;
};

// Subclasses the control onto `control` (once).
KPL_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Texts; numbers as decimal text. A text that is no number shows "Please enter an integer." (or "Please enter
// a positive integer." for unsigned ones) and fails the exchange.
KPL_API void DDX_Text(CDataExchange* dx, int id, CString& value);
KPL_API void DDX_Text(CDataExchange* dx, int id, int& value);
KPL_API void DDX_Text(CDataExchange* dx, int id, UINT& value);  // also DWORD
KPL_API void DDX_Text(CDataExchange* dx, int id, long& value);
// The check state (BST_*) of a button.
KPL_API void DDX_Check(CDataExchange* dx, int id, int& value);
// The selected index of a combo box (-1 for none).
KPL_API void DDX_CBIndex(CDataExchange* dx, int id, int& index);
