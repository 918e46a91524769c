#include "controls/EditMasks.h"

#include "controls/TextConverters.h"

namespace {
bool IsSign(WCHAR c) { return c == u'+' || c == u'-'; }
constexpr WCHAR kBackspace = u'\b';

// Whether the sign mode allows the sign: kCnvPlusNotAllowed or kCnvMinusNotAllowed when it does not.
HRESULT SignAllowed(WCHAR sign, int signMode) {
  if (sign == u'+') return (signMode & kSignModePlus) != 0 ? S_OK : kCnvPlusNotAllowed;
  return (signMode & 2) != 0 ? S_OK : kCnvMinusNotAllowed;
}
}  // namespace

HRESULT CEditValueMask::ValidateText(const CString& newText, CString& inserted, int signMode) {
  CString compact = newText;
  compact.Remove(u' ');
  if (const HRESULT hr = ValidateChars(compact); FAILED(hr)) return hr;
  if (!compact.IsEmpty() && IsSign(compact[0]))
    if (const HRESULT hr = SignAllowed(compact[0], signMode); FAILED(hr)) return hr;
  CString trimmed = inserted;
  trimmed.Trim(u" \t\n\v\f\r");
  if (const HRESULT hr = ValidateChars(trimmed); FAILED(hr)) return hr;
  inserted = trimmed;
  return S_OK;
}

HRESULT CEditValueMask::ValidateChar(CEdit* edit, WCHAR character, int signMode) {
  if (edit == nullptr || edit->m_hWnd == nullptr) return E_POINTER;
  CString text;
  edit->GetWindowText(text);
  int start = 0, end = 0;
  edit->GetSel(start, end);
  return ValidateChar(text, start, end, character, signMode);
}

HRESULT CEditValueMask::ValidateChar(const CString& text, int selectionStart, int selectionEnd, WCHAR character,
                                     int signMode) {
  if (character == kBackspace) return S_OK;
  if (const HRESULT hr = IsValidChar(character); FAILED(hr)) return hr;
  const bool coversText = selectionEnd > selectionStart;
  const int minus = text.Find(u'-'), plus = text.Find(u'+');
  const bool hasSign = minus >= 0 || plus >= 0;
  if (IsSign(character)) {
    if (selectionStart != 0 || (hasSign && !coversText)) return kCnvSignNotAtStart;
    return SignAllowed(character, signMode);
  }
  if (!hasSign) return S_OK;
  if (!IsSign(text[0])) return kCnvCharNotAllowed;  // a sign after the start: no digit fits
  // A sign at the start: a digit goes after it, or replaces a selection.
  return selectionStart != 0 || coversText ? S_OK : kCnvCharNotAllowed;
}

CEditIntegerMask& CEditIntegerMask::GetInstance() {
  // A static object, not a heap one: the library is unloaded before the process ends, and its heap copy
  // would outlive every reference to it.
  static CEditIntegerMask mask;
  return mask;
}

HRESULT CEditIntegerMask::NormaliseText(CString& text, BOOL* changed, CPromptInfo* prompt) {
  if (changed != nullptr) *changed = FALSE;
  int value = 0;
  CCnvTextToInteger& converter = CCnvTextToInteger::GetInstance();
  const HRESULT hr = converter.ConvertTextToInteger(text, &value, prompt);
  if (FAILED(hr)) return hr;
  const BOOL stripped = converter.StripLeadingZeros(text);
  if (changed != nullptr) *changed = stripped;
  return hr;
}

HRESULT CEditIntegerMask::IsValidChar(WCHAR character) {
  return CCnvTextToInteger::GetInstance().IsValidChar(character);
}

HRESULT CEditIntegerMask::ValidateChars(const CString& text) {
  return CCnvTextToInteger::GetInstance().ValidateText(text);
}
