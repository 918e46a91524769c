// What the sync button's files share: the trace tag and the drives whose datalinks are parameter values.
#pragma once

#include "kpl/afx.h"

namespace sync_trace {

// "  --CSyncToDriveButton::<method> <step>", the tag of one step of a method.
inline CString Tag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CSyncToDriveButton::%s %02d", method, step);
  return tag;
}

inline unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

// A text the drive database answered (null reads as empty).
inline CString BstrText(BSTR text) { return text != nullptr ? CString(text) : CString(); }

// The drives synchronised as a whole only; with product types 140, 142 and 143 their datalinks are the values of
// their communication module's parameters.
inline bool IsWholeSyncProductCode(int productCode) {
  for (int code : {2192, 1168, 3216, 6288, 6544})
    if (productCode == code) return true;
  return false;
}
inline bool IsParameterValuesProductType(int productType) {
  return productType == 140 || productType == 142 || productType == 143;
}

}  // namespace sync_trace
