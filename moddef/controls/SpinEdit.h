// Numeric edits with an up-down buddy. The buddy never moves: each of its notifications becomes a step of the
// edit's value over a 64-bit range (wrapping past either end when asked), at most a page at a time, so that
// holding the button speeds up with the buddy's accelerators. The edit's text is checked by its mask.
#pragma once
#include <algorithm>

#include "controls/EditMasks.h"
#include "controls/ValidateEdit.h"

class CSpinEdit;

// The buddy of a spin edit: it hands its notifications to the edit that owns it.
class CSpinButton : public CSpinButtonCtrl {
 public:
  CSpinButton() = default;
  CSpinButton(const CSpinButton&) = delete;
  CSpinButton& operator=(const CSpinButton&) = delete;
  void SetSpinEdit(CSpinEdit* edit) { m_pSpinEdit = edit; }

 protected:
  afx_msg void OnDeltaPos(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  CSpinEdit* m_pSpinEdit = nullptr;
};

class CSpinEdit : public CValidateEdit {
 public:
  // `buddyId`: the dialog control id of the up-down control; `mask`: the checks of the text (kept, not owned).
  CSpinEdit(UINT buddyId, IEditMask* mask);

  // After each spin step and when the edit loses the focus.
  virtual void OnSpinStep();
  virtual HRESULT ParseValue(const CString& text, LONGLONG* value, CPromptInfo* prompt);
  virtual HRESULT FormatValue64(LONGLONG value, CString& text);

  BOOL IsValueSet() const { return m_bValueSet; }
  void SetValueSet(BOOL set) { m_bValueSet = set; }
  BOOL IsSingleValueRange() const { return m_llMinimum == m_llMaximum; }
  void SetCurrentValue(LONGLONG value) { m_llCurrentValue = value; }
  // Read-only when asked or when the range holds one value; the buddy follows while the edit is enabled.
  void SetReadOnly(BOOL readOnly);
  CSpinButton& GetSpinButton() { return m_SpinButton; }
  LONGLONG GetPage() const { return m_llPage; }
  int GetSignMode() const { return m_nSignMode; }

  // One notification of the buddy: `delta` units up (positive) or down.
  void OnSpinDelta(int delta, LRESULT* result);

  BOOL m_bWrap = TRUE;
  BOOL m_bAlignToStep = FALSE;
  BOOL m_bClampOnSet = FALSE;
  LONGLONG m_llStep = 1;

 protected:
  void PreSubclassWindow() override;
  // The range in either order (a reversed one spins downwards), the sign mode and the page; the edit is
  // disabled when the range holds one value.
  void SetInternalRange(LONGLONG first, LONGLONG second);
  LONGLONG ClampToRange(LONGLONG value) const { return std::min(std::max(value, m_llMinimum), m_llMaximum); }

  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnKillFocus(CWnd* newWnd);
  DECLARE_MESSAGE_MAP()

  BOOL m_bValueSet = FALSE;
  BOOL m_bReadOnly = FALSE;
  UINT m_nBuddyId;
  CSpinButton m_SpinButton;
  LONGLONG m_llMaximum = 32;
  LONGLONG m_llMinimum = 0;
  LONGLONG m_llPage = 1;
  LONGLONG m_llDirection = 1;
  LONGLONG m_llCurrentValue = 0;
  int m_nSignMode = kSignModePlus;
  IEditMask* m_pMask;
};
