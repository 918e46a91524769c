// What the standard drive dialog's files share: the trace tag of one step of a method and the string ids of the
// texts they show.
#pragma once

#include "kpl/afx.h"

namespace std_drive {

// "  --CStdDriveModDefDlg::<method> <step>".
inline CString Tag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CStdDriveModDefDlg::%s %02d", method, step);
  return tag;
}

inline unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

// Grid layout: the datalink words occupy rows 4 to 11, the enable boxes column 1, the words columns 2 and 3.
inline constexpr long kFirstWordRow = 4, kLastWordRow = 11, kEnableColumn = 1, kInputColumn = 2, kOutputColumn = 3;
inline constexpr long kReferenceRow = 3;

// Texts of the plug-in's string table.
inline constexpr UINT kUndefinedFirst = 11;  // 11 + w: "Undefined_A1" ... "Undefined_D2"
inline constexpr UINT kFixedExplanation = 111, kSelectableExplanation = 112, kInputDuplicate = 128,
                      kOutputDuplicate = 129, kEnableColumnHeading = 131, kFixedWordText = 136,
                      kThirtyTwoBitQuestion = 137, kInvalidParameter = 144, kInvalidSecondWord = 145,
                      kDuplicateCaption = 151, kThirtyTwoBitCaption = 155,
                      kEnableLabelFirst = 8051;

}  // namespace std_drive
