// What the model makes of the drive database's lists: the code in question or a default code, the default
// revision below a ceiling, and the major revisions, the minor revisions of one major and their range that the
// definition dialogs offer. Each keeps the list's order where it matters.
#pragma once
#include <vector>

#include "kpl/afx.h"
#include "PVComponents/DriveDbLists.h"

namespace drive_model {

// True when the code is listed. Otherwise *pnDefault becomes the very first listed code, whatever it is (-1
// for an empty list): the default of the validity checks.
bool FindListedCode(const std::vector<int>& codes, int nCode, int* pnDefault);
// True when the code is listed. Otherwise *pnDefault becomes the first listed code other than -1 (-1 when
// there is none): the default the valid-code operations hand out.
bool FindListedCodeOrFirstReal(const std::vector<int>& codes, int nCode, int* pnDefault);

// Major revisions outside 0 to this make a list unusable for the revision choices.
inline constexpr int kHighestMajorRevision = 255;

// Taken in list order: a major above the best one and below the ceiling takes the best place with its minor, a
// major equal to the best one raises its minor; 0.0 for a list without such an entry.
ListedRevision HighestRevisionBelow(const std::vector<ListedRevision>& revisions, int nCeiling);

// "%d;" of every major revision 1-255 that some entry lists with a minor above 0, ascending, each once. False,
// with the text untouched and *pnInvalidMajor set, when an entry's major lies outside 0-255.
bool MajorRevisionsText(const std::vector<ListedRevision>& revisions, CString& csText, int* pnInvalidMajor);

// Appends "%d;" of the minor of every entry of that major, in list order. False at the first entry whose major
// lies outside 0-255, keeping what was appended before it.
bool AppendMinorRevisionsText(const std::vector<ListedRevision>& revisions, int nMajor, CString& csText,
                              int* pnInvalidMajor);

enum class MinorRangeResult { kFound, kInvalidMajor, kNotListed };
// The lowest and highest minor of the entries of that major. The lowest starts at 255 and the highest at 0, and
// both are reported as they ended (also for kNotListed, where the highest stays below the lowest).
MinorRangeResult FindMinorRevisionRange(const std::vector<ListedRevision>& revisions, int nMajor, int* pnLowest,
                                        int* pnHighest, int* pnInvalidMajor);

}  // namespace drive_model
