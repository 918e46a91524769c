/*
 * Couples a spin edit to the minor revision in the director's property cache. Binding a director
 * or updating the control reads the cache through UpdateFromCache; Commit goes the other way
 * through Validate, the one method here that writes it. The cache is asked for anew each time, so
 * without a director or cache reading ends in E_FAIL and UpdateEnabledState disables the control.
 */
#include "controls/MinorRevEdit.h"

#include "ModDefCore/ModDefWinApp.h"
#include "PVComponents/TextUtilities.h"
#include "controls/TextConverters.h"

namespace {
constexpr int kMinorRevEditLowestMinorRevision = 1;
constexpr int kMinorRevEditHighestMinorRevision = 255;
// One character more than 255 needs, so an entry such as 1000 fits and it is up to Validate to
// refuse it.
constexpr int kTextLimit = 4;
constexpr UINT kOutOfRangeText = 301;  // value, minimum, maximum
constexpr UINT kNotANumberText = 302;  // minimum, maximum
constexpr HRESULT kFirstHostCode = static_cast<HRESULT>(0x80040200);
constexpr HRESULT kLastHostCode = static_cast<HRESULT>(0x8004022B);

// HRESULT is signed, so both bounds are negative, yet 0x80040200 still sorts below 0x8004022B.
// Success codes are zero or more and fall above the range.
bool IsConversionRefusal(HRESULT hr) { return hr >= kFirstHostCode && hr <= kLastHostCode; }

void FillPrompt(CPromptInfo* prompt, const CString& text, UINT textId) {
  if (prompt == nullptr) return;
  CWinApp* app = AfxGetApp();
  *prompt = CPromptInfo(text, app != nullptr && app->m_pszHelpFilePath != nullptr ? app->m_pszHelpFilePath : u"",
                        static_cast<int>(GetResourceHelpId(textId)));
}
}  // namespace

void CMinorRevEdit::PreSubclassWindow() {
  CIntegerSpin::PreSubclassWindow();
  // Validate reads these limits back through GetRange, so a change here also changes its check and
  // its messages.
  SetRange(kMinorRevEditLowestMinorRevision, kMinorRevEditHighestMinorRevision);
  LimitText(kTextLimit);
  m_bWrap = TRUE;
  m_llStep = 1;
}

HRESULT CMinorRevEdit::SetDirector(IModDefDirector* director) {
  const HRESULT hr = CModDefDirectedCtrlBase::SetDirector(director);
  if (FAILED(hr)) return hr;
  return UpdateFromCache();
}

HRESULT CMinorRevEdit::UpdateFromCache() {
  IModDefDirector* director = GetDirector();
  IModulePropertyCache* cache = director != nullptr ? director->GetIModulePropertyCache() : nullptr;
  if (cache == nullptr) return E_FAIL;
  LONG revision = 0;
  if (const HRESULT hr = cache->get_MinorRevision(&revision); FAILED(hr)) return hr;
  return SUCCEEDED(SetValue(static_cast<int>(revision))) ? S_OK : E_FAIL;
}

HRESULT CMinorRevEdit::UpdateControl() {
  const HRESULT hr = UpdateFromCache();
  if (SUCCEEDED(hr)) UpdateEnabledState();
  return hr;
}

void CMinorRevEdit::UpdateEnabledState() {
  IModDefDirector* director = GetDirector();
  IModulePropertyCache* cache = director != nullptr ? director->GetIModulePropertyCache() : nullptr;
  LONG keying = kKeyingDisabled;
  // A non-null cache implies a non-null director, so the cache test must stay ahead of the call on
  // `director`.
  const bool enabled = cache != nullptr && SUCCEEDED(cache->get_KeyingID(&keying)) && keying != kKeyingDisabled &&
                       director->CanChangeModuleProperties();
  EnableWindow(enabled ? TRUE : FALSE);
}

HRESULT CMinorRevEdit::Validate(CPromptInfo* prompt) {
  int minimum = 0, maximum = 0;
  GetRange(&minimum, &maximum);
  int value = 0;
  const HRESULT read = GetValue(&value, nullptr);
  // `value` counts only after a successful read. With the range 1 to 255, 0 gives kCnvBelowMinimum
  // and 300 gives kCnvAboveMaximum, both before the cache is touched.
  if (SUCCEEDED(read) && (value < minimum || value > maximum)) {
    const CString format = LoadResourceText(kOutOfRangeText);
    if (format.IsEmpty()) return E_FAIL;
    CString message;
    message.FormatMessage(format, value, minimum, maximum);
    FillPrompt(prompt, message, kOutOfRangeText);
    return value < minimum ? kCnvBelowMinimum : kCnvAboveMaximum;
  }
  if (FAILED(read)) {
    // Failures other than conversion refusals go back as they are, with `prompt` left unfilled.
    if (!IsConversionRefusal(read)) return read;
    const CString format = LoadResourceText(kNotANumberText);
    if (format.IsEmpty()) return E_FAIL;
    CString message;
    message.FormatMessage(format, minimum, maximum);
    FillPrompt(prompt, message, kNotANumberText);
    return read;
  }
  IModDefDirector* director = GetDirector();
  IModulePropertyCache* cache = director != nullptr ? director->GetIModulePropertyCache() : nullptr;
  if (cache == nullptr) return E_FAIL;
  return cache->put_MinorRevision(value);
}

// A refused entry is not written back over the cache: that would mark an unchanged revision as changed.
HRESULT CMinorRevEdit::Commit() { return Validate(nullptr); }

void CMinorRevEdit::OnTextChanged() {
  IModDefDirector* director = GetDirector();
  if (director == nullptr) return;
  director->OnMinorRevChange();
  director->MarkChanged(TRUE, FALSE);
}
