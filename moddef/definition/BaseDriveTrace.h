// What the drive dialog base's files share: the trace tag and the error-code form they write into their trace
// entries.
#pragma once

#include "kpl/afx.h"

namespace basedrive_trace {

// "  --CBaseDriveModDefDlg::<method> <step>", the tag of one step of a method.
inline CString Tag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CBaseDriveModDefDlg::%s %02d", method, step);
  return tag;
}

// A result code as the unsigned number the trace prints in hex.
inline unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

}  // namespace basedrive_trace
