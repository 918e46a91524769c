// The 32-bit integer spin edit: a range as the caller gives it (either order), an optional zero padding to the
// edit's text limit, and the process-wide integer mask.
#pragma once
#include "controls/SpinEdit.h"

class CIntegerSpin : public CSpinEdit {
 public:
  explicit CIntegerSpin(UINT buddyId);

  virtual void SetRange(int minimum, int maximum);
  // The two values SetRange was given.
  virtual void GetRange(int* minimum, int* maximum) const;
  // Shows the value (clamped into the range when clamping is on) and makes it the current value.
  virtual HRESULT SetValue(int value);
  // The text as an integer; `value` is written only on success.
  virtual HRESULT GetValue(int* value, CPromptInfo* prompt);
  virtual void SetZeroPad(BOOL zeroPad) { m_bZeroPad = zeroPad; }
  virtual HRESULT NormaliseText(CString& text);
  // "%d", or padded with zeros to the text limit.
  virtual HRESULT FormatValue(int value, CString& text);

  HRESULT FormatValue64(LONGLONG value, CString& text) override;
  HRESULT ParseValue(const CString& text, LONGLONG* value, CPromptInfo* prompt) override;
  HRESULT ValidateText(const CString& newText, CString& inserted) override;
  HRESULT ValidateChar(WCHAR character) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnKillFocus(CWnd* newWnd);
  DECLARE_MESSAGE_MAP()

  int m_nRangeMaximum = 32;
  int m_nRangeMinimum = 0;
  BOOL m_bZeroPad = FALSE;
};
