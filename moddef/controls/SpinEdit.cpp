/*
 * Steps the number shown in an edit when its up-down buddy reports a click. PreSubclassWindow
 * attaches the buddy, CSpinButton passes its notifications to OnSpinDelta, and that parses the
 * text, steps and limits the value, writes it back and calls OnSpinStep. The buddy must be
 * attached before SetInternalRange is called for its accelerators to count in the page size.
 */
#include "controls/SpinEdit.h"

#include <climits>
#include <cstdlib>

#include "controls/TextConverters.h"

BEGIN_MESSAGE_MAP(CSpinButton, CSpinButtonCtrl)
  ON_NOTIFY_REFLECT(UDN_DELTAPOS, &CSpinButton::OnDeltaPos)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CSpinEdit, CValidateEdit)
  ON_WM_ENABLE()
  ON_WM_SHOWWINDOW()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

namespace {

// The buddy's accelerators: after 0 to 5 seconds held, 1, 2, 5, 10, 20 and 50 units a notification.
UDACCEL kAccelerators[] = {{0, 1}, {1, 2}, {2, 5}, {3, 10}, {4, 20}, {5, 50}};
constexpr int kMaxAccelerators = 10;

LONGLONG SaturatedAdd(LONGLONG a, LONGLONG b) {
  LONGLONG sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? LLONG_MAX : LLONG_MIN;
}
LONGLONG SaturatedMultiply(LONGLONG a, LONGLONG b) {
  LONGLONG product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? LLONG_MIN : LLONG_MAX;
}

}  // namespace

void CSpinButton::OnDeltaPos(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (m_pSpinEdit == nullptr || header == nullptr) return;
  m_pSpinEdit->OnSpinDelta(reinterpret_cast<NMUPDOWN*>(header)->iDelta, result);
}

CSpinEdit::CSpinEdit(UINT buddyId, IEditMask* mask) : m_nBuddyId(buddyId), m_pMask(mask) {}

void CSpinEdit::OnSpinStep() {}

// Without an override a step cannot use the typed text: it shows the stored value again, or the
// minimum when no value is set.
HRESULT CSpinEdit::ParseValue(const CString&, LONGLONG*, CPromptInfo*) { return E_NOTIMPL; }

HRESULT CSpinEdit::FormatValue64(LONGLONG value, CString& text) {
  text.Format("%lld", value);
  return S_OK;
}

void CSpinEdit::PreSubclassWindow() {
  CValidateEdit::PreSubclassWindow();
  CWnd* dialog = GetParent();
  if (dialog == nullptr || m_SpinButton.m_hWnd != nullptr || !m_SpinButton.SubclassDlgItem(m_nBuddyId, dialog)) return;
  m_SpinButton.SetOwner(this);
  m_SpinButton.SetSpinEdit(this);
  m_SpinButton.SetAccel(static_cast<int>(std::size(kAccelerators)), kAccelerators);
  // The position rests at 0 with room on both sides, so the buddy can go on reporting steps in
  // both directions.
  m_SpinButton.SetRange32(-10, 10);
  m_SpinButton.SetPos32(0);
}

void CSpinEdit::SetInternalRange(LONGLONG first, LONGLONG second) {
  m_llDirection = second < first ? -1 : 1;
  m_llMinimum = std::min(first, second);
  m_llMaximum = std::max(first, second);
  m_nSignMode = m_llMinimum < 0 || m_llMaximum < 0 ? kSignModePlusMinus : kSignModePlus;

  UDACCEL accelerators[kMaxAccelerators] = {};
  const UINT count = m_SpinButton.m_hWnd != nullptr ? m_SpinButton.GetAccel(kMaxAccelerators, accelerators) : 0;
  const LONGLONG divisor = count > 0 && accelerators[std::min<UINT>(count, kMaxAccelerators) - 1].nInc > 0
                               ? accelerators[std::min<UINT>(count, kMaxAccelerators) - 1].nInc
                               : 1;
  const LONGLONG span = SaturatedAdd(SaturatedAdd(m_llMaximum, -m_llMinimum), 1);
  // The last accelerator's increment divides the span: 0 to 999 with an increment of 50 gives a
  // page of 1000 / 50 = 20. A range of 0 to 32 gives 0, which is raised to 1.
  m_llPage = std::max<LONGLONG>(1, (span < 0 ? -span : span) / divisor);
  if (m_hWnd != nullptr) EnableWindow(m_llMinimum != m_llMaximum ? TRUE : FALSE);
}

void CSpinEdit::SetReadOnly(BOOL readOnly) {
  m_bReadOnly = readOnly;
  const BOOL effective = readOnly || IsSingleValueRange() ? TRUE : FALSE;
  CValidateEdit::SetReadOnly(effective);
  // While the edit is disabled the buddy is left as it is, so that clearing read-only does not
  // enable the button alone.
  if (IsWindowEnabled() && m_SpinButton.m_hWnd != nullptr) m_SpinButton.EnableWindow(!effective);
}

void CSpinEdit::OnEnable(BOOL enable) {
  Default();
  if (m_SpinButton.m_hWnd != nullptr) m_SpinButton.EnableWindow(enable);
}

void CSpinEdit::OnShowWindow(BOOL show, UINT) {
  Default();
  if (m_SpinButton.m_hWnd != nullptr) m_SpinButton.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSpinEdit::OnKillFocus(CWnd* newWnd) {
  CValidateEdit::OnKillFocus(newWnd);
  OnSpinStep();
}

void CSpinEdit::OnSpinDelta(int delta, LRESULT* result) {
  const LONGLONG unitSign = delta >= 0 ? 1 : -1;
  const LONGLONG change =
      std::min(std::max(SaturatedMultiply(SaturatedMultiply(m_llStep, m_llDirection), delta), -m_llPage), m_llPage);
  const LONGLONG oldValue = m_bValueSet ? m_llCurrentValue : m_llMinimum;

  CString text;
  GetWindowText(text);
  LONGLONG parsed = 0;
  LONGLONG newValue = oldValue;
  // Unreadable text, or a number outside the range once a value is set, brings back the last value
  // without a step.
  if (SUCCEEDED(ParseValue(text, &parsed, nullptr)) &&
      !((parsed < m_llMinimum || parsed > m_llMaximum) && m_bValueSet)) {
    const LONGLONG unit = SaturatedMultiply(unitSign * m_llStep, m_llDirection);
    if (m_bAlignToStep && (change > 1 || change < -1) && unit != 0) {
      // With step 5, delta 2 and a page of at least 10, 13 goes up to 10 + 10 = 20. Downwards the
      // unit is -5 and 13 is rounded to 10, which already counts as the move; from 10 it goes on
      // to 0.
      const LONGLONG aligned = parsed / unit * unit;
      newValue = unit > 0 || aligned == parsed ? SaturatedAdd(aligned, change) : aligned;
    } else {
      newValue = SaturatedAdd(parsed, change);
    }
    // In a range of 0 to 32, one step up from 32 wraps to 0, or stays at 32 without m_bWrap.
    if (newValue > m_llMaximum) newValue = m_bWrap && change > 0 ? m_llMinimum : m_llMaximum;
    if (newValue < m_llMinimum) newValue = m_bWrap && change < 0 ? m_llMaximum : m_llMinimum;
  }

  CString shown;
  if (SUCCEEDED(FormatValue64(newValue, shown))) {
    SetWindowText(shown);
    SetSel(shown.GetLength(), shown.GetLength());
    SendMessage(EM_SCROLLCARET);
    m_llCurrentValue = newValue;
  }
  // A nonzero result makes the up-down control drop its own position change, so it stays at 0.
  if (result != nullptr) *result = 1;
  OnSpinStep();
}
