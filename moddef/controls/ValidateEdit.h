// An edit that lets through only what its checks accept: each typed character (rejected ones vanish without
// a sound) and each pasted text (a rejected paste beeps). Derived edits give the checks; the edit reports
// every change of its text once.
#pragma once
#include "kpl/afx.h"

class CValidateEdit : public CEdit {
 public:
  CValidateEdit() = default;
  CValidateEdit(const CValidateEdit&) = delete;
  CValidateEdit& operator=(const CValidateEdit&) = delete;

  // The text the edit would hold after a paste, and the pasted text (which the check may trim).
  virtual HRESULT ValidateText(const CString& newText, CString& inserted);
  virtual HRESULT ValidateChar(WCHAR character);
  // Lets the edit insert an accepted character.
  virtual void AcceptChar(UINT character, UINT repeat, UINT flags);
  // The text changed (once per change).
  virtual void OnTextChanged();

 protected:
  afx_msg void OnChar(UINT character, UINT repeat, UINT flags);
  afx_msg LRESULT OnPaste(WPARAM, LPARAM);
  afx_msg void OnSetFocus(CWnd* oldWnd);
  afx_msg void OnUpdate();
  DECLARE_MESSAGE_MAP()

  CString m_csLastText;
};
