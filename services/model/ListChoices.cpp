/*
 * Picks defaults from lists of codes and builds semicolon-ended choice texts and ranges from lists
 * of revisions. The functions share no state and work only on what is passed in. The code lookups
 * write a default only when the code isn't listed. The functions that report an invalid major stop
 * at the first one they meet.
 */
#include "model/ListChoices.h"

namespace drive_model {
namespace {

// Where the lowest minor of a range starts, before any entry lowers it.
constexpr int kRangeLowestStart = 255;

bool IsValidMajor(int nMajor) { return nMajor >= 0 && nMajor <= kHighestMajorRevision; }

void AppendNumber(CString& csText, int nNumber) {
  CString item;
  item.Format(u"%d;", nNumber);
  csText += item;
}

}  // namespace

bool FindListedCode(const std::vector<int>& codes, int nCode, int* pnDefault) {
  for (int code : codes)
    if (code == nCode) return true;
  *pnDefault = codes.empty() ? -1 : codes.front();
  return false;
}

bool FindListedCodeOrFirstReal(const std::vector<int>& codes, int nCode, int* pnDefault) {
  for (int code : codes)
    if (code == nCode) return true;
  *pnDefault = -1;
  // Entries of -1 are passed over: for the list -1, 7 and code 3 the default is 7.
  for (int code : codes)
    if (code != -1) {
      *pnDefault = code;
      break;
    }
  return false;
}

ListedRevision HighestRevisionBelow(const std::vector<ListedRevision>& revisions, int nCeiling) {
  ListedRevision best;
  for (const ListedRevision& revision : revisions) {
    // With ceiling 5 and best at 3.2, the entries 4.1, 3.9, 5.7, 4.6 give 4.1, then no change
    // twice, then 4.6.
    if (revision.nMajor > best.nMajor && revision.nMajor < nCeiling)
      best = revision;
    else if (revision.nMajor == best.nMajor && revision.nMinor > best.nMinor)
      best.nMinor = revision.nMinor;
  }
  return best;
}

bool MajorRevisionsText(const std::vector<ListedRevision>& revisions, CString& csText, int* pnInvalidMajor) {
  // Indexed by major, which sorts the text and drops duplicates; the validity check must therefore
  // come before the write.
  bool listed[kHighestMajorRevision + 1] = {};
  for (const ListedRevision& revision : revisions) {
    if (!IsValidMajor(revision.nMajor)) {
      *pnInvalidMajor = revision.nMajor;
      return false;
    }
    // A major revision whose only entries have minor 0 is not offered.
    if (revision.nMinor > 0) listed[revision.nMajor] = true;
  }
  CString text;
  for (int major = 1; major <= kHighestMajorRevision; ++major)
    if (listed[major]) AppendNumber(text, major);
  csText = text;
  return true;
}

bool AppendMinorRevisionsText(const std::vector<ListedRevision>& revisions, int nMajor, CString& csText,
                              int* pnInvalidMajor) {
  for (const ListedRevision& revision : revisions) {
    if (!IsValidMajor(revision.nMajor)) {
      *pnInvalidMajor = revision.nMajor;
      return false;
    }
    // Minors keep list order and duplicates, and those added before an invalid major stay in the
    // text.
    if (revision.nMajor == nMajor) AppendNumber(csText, revision.nMinor);
  }
  return true;
}

MinorRangeResult FindMinorRevisionRange(const std::vector<ListedRevision>& revisions, int nMajor, int* pnLowest,
                                        int* pnHighest, int* pnInvalidMajor) {
  int lowest = kRangeLowestStart;
  int highest = 0;
  for (const ListedRevision& revision : revisions) {
    if (!IsValidMajor(revision.nMajor)) {
      *pnInvalidMajor = revision.nMajor;
      return MinorRangeResult::kInvalidMajor;
    }
    if (revision.nMajor != nMajor) continue;
    if (revision.nMinor < lowest) lowest = revision.nMinor;
    if (revision.nMinor > highest) highest = revision.nMinor;
  }
  *pnLowest = lowest;
  *pnHighest = highest;
  // Without a matching entry the values stay 255 and 0, so highest < lowest means not listed.
  return highest < lowest ? MinorRangeResult::kNotListed : MinorRangeResult::kFound;
}

}  // namespace drive_model
