// The label of a module definition dialog: shown while any control it labels is visible, and enabled while any
// of them is enabled.
#pragma once
#include <vector>

#include "kpl/afx.h"

class CModDefLabel : public CStatic {
 public:
  // Replaces the labelled controls (ids of the label's dialog); E_OUTOFMEMORY when the list cannot be made.
  HRESULT SetLinkedControls(const std::vector<int>& controlIds);
  // Shows or hides, enables or disables the label after its controls; ids without a window are skipped.
  void UpdateFromLinkedControls();
  // The window of a control of the label's dialog: E_INVALIDARG for a null out pointer, E_FAIL (null) when
  // the dialog or the control is missing.
  HRESULT GetLinkedControl(int controlId, HWND* control) const;
  BOOL IsLabelVisible() const;

 private:
  std::vector<int> m_LinkedControls;
};
