// The plug-in's message boxes: modal dialogs built in memory from the usual message-box style flags, so that the
// button labels come from the host's string server in the user's language, the text uses the system's message
// font and the box can offer a Help button that opens a compiled help topic. CPVMsgBoxDlgTemplate2 also
// registers the open box with a dialog manager, so that the box can be closed from outside.
//
// A template object serves one Init and one DoModal, on its creator's stack.
#pragma once
#include <memory>
#include <vector>

#include "ModDefCore/PVMsgBoxDlgItem.h"
#include "host/PanelFramework.h"
#include "kpl/afx.h"

class CStringServerWrapper;

class CPVMsgBoxDlgTemplate : public CObject {
  DECLARE_DYNAMIC(CPVMsgBoxDlgTemplate)

 public:
  CPVMsgBoxDlgTemplate();
  ~CPVMsgBoxDlgTemplate() override;
  CPVMsgBoxDlgTemplate(const CPVMsgBoxDlgTemplate&) = delete;
  CPVMsgBoxDlgTemplate& operator=(const CPVMsgBoxDlgTemplate&) = delete;

  // Keeps the box's description and makes its font; FALSE (logged) for an empty text or caption, no owner, or a
  // font that cannot be made. A style of 0 is the OK-only box (MB_OK).
  virtual BOOL Init(UINT style, LPCWSTR text, LPCWSTR caption, HWND owner, UINT helpId, LPCWSTR helpFile);
  // Runs the box: the id of the button that closed it, the system box's answer for a system-modal error box,
  // 0 when the box could not be built, -1 when the platform could not run it.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog(HWND dialog);
  virtual BOOL OnDestroy(HWND dialog);

  // Opens the help topic of the box; TRUE without one. A failure is logged and told to the user.
  BOOL OnHelp();
  static INT_PTR CALLBACK MsgBoxDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  // Lays the box out and writes its dialog template; FALSE (logged) when it cannot be built: a button type
  // outside the table, a label that cannot be had, a layout too large for the template's 16-bit fields.
  BOOL BuildTemplate(std::vector<BYTE>& bytes);
  // The box's rectangle in pixels, once laid out.
  const RECT& DialogRect() const { return m_rcDialog; }
  UINT Style() const { return m_nStyle; }

 protected:
  SIZE CalcMessageSize();
  int GetNumButtons();
  BOOL CreateItems(const RECT& textRect, const RECT& iconRect, RECT buttonRect);
  BOOL CreateButton(int commandId, int labelId, const CStringServerWrapper* server, BOOL move, RECT& buttonRect);
  void SetDefaultButton();
  void SetDefaultFocus(HWND dialog);
  size_t GetDialogArraySize();
  BOOL GetDialogArray(std::vector<BYTE>* bytes);
  void DeleteItems();

  HWND m_hWndOwner = nullptr;
  std::vector<std::unique_ptr<CPVMsgBoxDlgItem>> m_Items;  // text, icon, buttons
  UINT m_nStyle = 0;
  RECT m_rcDialog = {0, 0, 0, 0};
  CString m_csText;
  CString m_csCaption;
  HFONT m_hFont = nullptr;
  CString m_csHelpFile;
  UINT m_nHelpID = 0;
};

class CPVMsgBoxDlgTemplate2 : public CPVMsgBoxDlgTemplate {
  DECLARE_DYNAMIC(CPVMsgBoxDlgTemplate2)

 public:
  using CPVMsgBoxDlgTemplate::Init;
  // The base Init, then keeps `manager` (borrowed); FALSE (logged) without one.
  virtual BOOL Init(UINT style, LPCWSTR text, LPCWSTR caption, HWND owner, UINT helpId, LPCWSTR helpFile,
                    IPVDlgManager* manager);
  // Registers the box with the dialog manager, then initialises it as the base does.
  BOOL OnInitDialog(HWND dialog) override;
  // Unregisters the box.
  BOOL OnDestroy(HWND dialog) override;

 protected:
  IPVDlgManager* m_spIPVDlgManager = nullptr;
};
