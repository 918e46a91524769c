/*
 * Gives the spin edit its 32-bit integer behaviour by converting between the shown text and a
 * number. Typed and pasted input is checked by the shared integer mask, text is read through the
 * integer converter, and numbers go back to text through FormatValue, which SetValue,
 * FormatValue64 and the focus handler share. Changing the format there changes it in all three.
 */
#include "controls/IntegerSpin.h"

#include <climits>

#include "controls/TextConverters.h"

BEGIN_MESSAGE_MAP(CIntegerSpin, CSpinEdit)
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CIntegerSpin::CIntegerSpin(UINT buddyId) : CSpinEdit(buddyId, &CEditIntegerMask::GetInstance()) {}

void CIntegerSpin::PreSubclassWindow() {
  CSpinEdit::PreSubclassWindow();
  // Gives the edit a text that reads as a number before the first SetValue.
  SetWindowText(u"0");
}

void CIntegerSpin::SetRange(int minimum, int maximum) {
  // Kept exactly as given, even when minimum is above maximum, because GetRange hands the pair
  // back.
  m_nRangeMinimum = minimum;
  m_nRangeMaximum = maximum;
  SetInternalRange(minimum, maximum);
}

void CIntegerSpin::GetRange(int* minimum, int* maximum) const {
  if (minimum != nullptr) *minimum = m_nRangeMinimum;
  if (maximum != nullptr) *maximum = m_nRangeMaximum;
}

HRESULT CIntegerSpin::SetValue(int value) {
  if (m_bClampOnSet) value = static_cast<int>(ClampToRange(value));
  CString text;
  // Formatting comes first, so a failure leaves both the text and the current value as they were.
  const HRESULT hr = FormatValue(value, text);
  if (FAILED(hr)) return hr;
  SetWindowText(text);
  m_llCurrentValue = value;
  return S_OK;
}

HRESULT CIntegerSpin::GetValue(int* value, CPromptInfo* prompt) {
  CString text;
  GetWindowText(text);
  int converted = 0;
  const HRESULT hr = CCnvTextToInteger::GetInstance().ConvertTextToInteger(text, &converted, prompt);
  if (SUCCEEDED(hr) && value != nullptr) *value = converted;
  return hr;
}

HRESULT CIntegerSpin::NormaliseText(CString& text) {
  BOOL changed = FALSE;
  return m_pMask->NormaliseText(text, &changed, nullptr);
}

HRESULT CIntegerSpin::FormatValue(int value, CString& text) {
  if (!m_bZeroPad) {
    text.Format("%d", value);
    return S_OK;
  }
  CString format;
  // Builds the format in two steps: a text limit of 5 gives "%05d", which shows 7 as 00007 and -7
  // as -0007.
  format.Format("%%0%ud", GetLimitText());
  text.Format(format, value);
  return S_OK;
}

HRESULT CIntegerSpin::FormatValue64(LONGLONG value, CString& text) {
  // Limits the value to the int range before narrowing, so 3000000000 becomes 2147483647 instead
  // of wrapping.
  return FormatValue(static_cast<int>(std::min<LONGLONG>(std::max<LONGLONG>(value, INT_MIN), INT_MAX)), text);
}

HRESULT CIntegerSpin::ParseValue(const CString& text, LONGLONG* value, CPromptInfo* prompt) {
  return CCnvTextToInteger::GetInstance().ConvertTextToValue(text, value, prompt);
}

HRESULT CIntegerSpin::ValidateText(const CString& newText, CString& inserted) {
  return m_pMask->ValidateText(newText, inserted, m_nSignMode);
}

HRESULT CIntegerSpin::ValidateChar(WCHAR character) { return m_pMask->ValidateChar(this, character, m_nSignMode); }

// What was typed is shown in its plain form when the edit is left (not clamped into the range).
void CIntegerSpin::OnKillFocus(CWnd* newWnd) {
  CSpinEdit::OnKillFocus(newWnd);
  int value = 0;
  CString text;
  // Text that does not convert stays as typed. With padding off, 007 becomes 7; with padding on,
  // the zeros are filled up to the limit.
  if (SUCCEEDED(GetValue(&value, nullptr)) && SUCCEEDED(FormatValue(value, text))) SetWindowText(text);
}
