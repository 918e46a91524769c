/*
 * Makes a label follow the controls it belongs to. SetLinkedControls stores control ids, and
 * UpdateFromLinkedControls looks them up among the children of the label's parent and shows and
 * enables the label to match. The update does not run by itself, so it has to be called after the
 * linked controls change.
 */
#include "ModDefCore/ModDefLabel.h"

#include <new>

namespace {
// The control's own visible state: a label updated while its dialog is still hidden (during its
// initialisation) follows its controls all the same.
bool HasVisibleStyle(HWND window) { return (::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
}  // namespace

HRESULT CModDefLabel::SetLinkedControls(const std::vector<int>& controlIds) {
  try {
    m_LinkedControls = controlIds;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CModDefLabel::GetLinkedControl(int controlId, HWND* control) const {
  if (control == nullptr) return E_INVALIDARG;
  *control = nullptr;
  HWND dialog = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
  if (dialog == nullptr || !::IsWindow(dialog)) return E_FAIL;
  HWND child = ::GetDlgItem(dialog, controlId);
  if (child == nullptr || !::IsWindow(child)) return E_FAIL;
  *control = child;
  return S_OK;
}

void CModDefLabel::UpdateFromLinkedControls() {
  // The two answers are gathered separately: a visible but disabled control and a hidden but
  // enabled one together give a visible, enabled label. If no linked control is found, the label
  // ends up hidden and disabled.
  bool anyVisible = false, anyEnabled = false;
  for (int id : m_LinkedControls) {
    HWND control = nullptr;
    if (FAILED(GetLinkedControl(id, &control))) continue;
    if (HasVisibleStyle(control)) anyVisible = true;
    if (::IsWindowEnabled(control)) anyEnabled = true;
    if (anyVisible && anyEnabled) break;
  }
  if (m_hWnd == nullptr) return;
  ShowWindow(anyVisible ? SW_SHOW : SW_HIDE);
  EnableWindow(anyEnabled ? TRUE : FALSE);
}

BOOL CModDefLabel::IsLabelVisible() const { return m_hWnd != nullptr && HasVisibleStyle(m_hWnd) ? TRUE : FALSE; }
