// What the multi-drive dialog's and the slot settings' files share: their trace tags and the ids of the texts
// they show.
#pragma once

#include "kpl/afx.h"

namespace multi_drive_trace {

// "  --CVK4MultiDriveModDefDlg::<method> <step>" and "  --CMultiDriveSettings::<method> <step>".
inline CString MultiTag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CVK4MultiDriveModDefDlg::%s %02d", method, step);
  return tag;
}
inline CString SettingsTag(const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --CMultiDriveSettings::%s %02d", method, step);
  return tag;
}

inline unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

// The multi-drive dialog's texts.
inline constexpr UINT kOkCaption = 121, kNameMissingText = 122, kNameColumnHeading = 132, kValueColumnHeading = 133,
                      kEmptySlotText = 178, kDuplicateText = 179, kTypeColumnHeading = 180, kDuplicateCaption = 181,
                      kMemberCaption = 184, kMemberTooLongText = 185, kExistingDriveText = 186, kImproperText = 194,
                      kImproperCaption = 195, kGapCaption = 196, kGapQuestion = 197;
// The slot settings' texts.
inline constexpr UINT kSettingsNameMissingText = 123, kConfigInvalidHint = 182, kRevisionListHint = 183,
                      kNewDriveTitle = 189, kUnsupportedHint = 193;

}  // namespace multi_drive_trace
