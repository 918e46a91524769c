// The trace tag of one step of a method of the rating-coded dialogs.
#pragma once

#include "kpl/afx.h"

namespace rating_drive {

// "  --<className>::<method> <step>".
inline CString Tag(const WCHAR* className, const WCHAR* method, int step) {
  CString tag;
  tag.Format(u"  --%s::%s %02d", className, method, step);
  return tag;
}
inline CString RatingTag(const WCHAR* method, int step) { return Tag(u"CRatingDriveModDefDlg", method, step); }

inline unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

// Texts of the plug-in's string table: the formats of the rating and catalog statics.
inline constexpr UINT kRatingTextFormat = 174, kCatalogTextFormat = 175;
// The box that refuses a datalink value naming no parameter of the drive, and its caption.
inline constexpr UINT kUnknownLinkRefused = 320, kUnknownLinkNotRestored = 321, kDatalinksCaption = 151;

}  // namespace rating_drive
