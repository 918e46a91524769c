// What the sync button's files share: the object trees of the drive model they work on and the trace tag.
#pragma once

#include "kpl/afx.h"

namespace sync_trace {

// The drive model's trees: the working copy, the online tree, the cache, the cache's English copy.
inline constexpr int kTreeWorking = 1, kTreeOnline = 2, kTreeCache = 3, kTreeEnglishCache = 5;

// "  --CSyncToDriveButton::<method> <step>", the tag of one step of a method.
inline CString Tag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CSyncToDriveButton::%s %02d", method, step);
  return tag;
}

inline unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

}  // namespace sync_trace
