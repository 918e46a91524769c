// Reading the lines of ccv.dat.
#include "model/CcvOverrideRange.h"

namespace {

// Turns the text lines of ccv.dat into ranges and tests their bounds for the warnings. Reading and
// the 0 to 255 test both reach the bounds by index through Member, so the order of its array is
// the order of the fields in the file.
constexpr int kRequiredFields = 6;
constexpr int kAllFields = 10;

int* Member(CcvOverrideRange& range, int index) {
  int* members[kAllFields] = {&range.nMinBrandCode,  &range.nMaxBrandCode,  &range.nMinFamilyCode,
                              &range.nMaxFamilyCode, &range.nMinConfigCode, &range.nMaxConfigCode,
                              &range.nMinMajorRev,   &range.nMaxMajorRev,   &range.nMinMinorRev,
                              &range.nMaxMinorRev};
  return members[index];
}

bool OutsideByte(int value) { return value < 0 || value > 255; }

}  // namespace

CcvLineKind ReadCcvOverrideLine(const CString& csLine, CcvOverrideRange& range) {
  range = CcvOverrideRange();
  CString text = csLine;
  const int comment = text.Find(u'\'');
  if (comment >= 0) text = text.Left(comment);
  // Only a line with nothing at all before the quote ends here; a lone blank or line end is one
  // field of value 0, and the line is rejected.
  if (text.IsEmpty()) return CcvLineKind::kComment;

  int fields = 0;
  int start = 0;
  const int length = text.GetLength();
  while (start < length && fields < kAllFields) {
    int end = start;
    while (end < length && text[end] != u';') ++end;
    // "1;1;;10;20;0;5" gives brand 1 to 1, family 10 to 20 and config 0 to 5; the empty piece uses
    // up no member, and the revisions keep their defaults.
    if (end > start) *Member(range, fields++) = _wtoi(text.Mid(start, end - start));
    start = end + 1;
  }
  return fields < kRequiredFields ? CcvLineKind::kRejected : CcvLineKind::kAccepted;
}

bool HasMaximumBelowMinimum(const CcvOverrideRange& range) {
  return range.nMaxBrandCode < range.nMinBrandCode || range.nMaxFamilyCode < range.nMinFamilyCode ||
         range.nMaxConfigCode < range.nMinConfigCode || range.nMaxMajorRev < range.nMinMajorRev ||
         range.nMaxMinorRev < range.nMinMinorRev;
}

bool HasBoundOutside0To255(const CcvOverrideRange& range) {
  CcvOverrideRange copy = range;
  for (int i = 0; i < kAllFields; ++i)
    if (OutsideByte(*Member(copy, i))) return true;
  return false;
}

void ForEachCcvFileLine(FILE* stream, const std::function<void(const CString&)>& line) {
  if (stream == nullptr) return;
  char16_t buffer[kCcvLinePieceLength + 1];
  while (fgetws(buffer, kCcvLinePieceLength + 1, stream) != nullptr) line(CString(buffer));
}
