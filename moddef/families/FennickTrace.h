// What the embedded-controller drive dialog's files share: the trace tag of one step of a method and the string
// ids of the texts they show.
#pragma once

#include "kpl/afx.h"

namespace fennick {

// "  --CFennickModDefDlg::<method> <step>".
inline CString Tag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CFennickModDefDlg::%s %02d", method, step);
  return tag;
}

// The choice builder's inner steps keep the tags of the property page the builder came from.
inline CString ChoicesTag(const WCHAR* step) {
  CString tag;
  tag.Format(u"  --CPVPageDrive::UpdateSAlinksCacheAndChoicesCacheFromDBMgr %s", step);
  return tag;
}

inline unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

// Texts of the plug-in's string table.
inline constexpr UINT kUndefinedReal = 19, kUndefinedInteger = 20, kStaticRealWord = 140, kStaticIntegerWord = 141,
                      kUnassignedExplanation = 142, kAssignedExplanation = 143, kInvalidLink = 144,
                      kDuplicateCaption = 152, kInputDuplicate = 153, kOutputDuplicate = 154, kEmptyInputList = 157;

}  // namespace fennick
