// One line of the ccv.dat override file: a range of device identities and firmware revisions, and the reading
// of the file's lines. The reading is kept apart from the process-wide override so that it can be exercised on
// any bytes.
#pragma once
#include <cstdio>
#include <functional>

#include "kpl/afx.h"

struct CcvOverrideRange {
  int nMinBrandCode = 0;
  int nMaxBrandCode = 0;
  int nMinFamilyCode = 0;
  int nMaxFamilyCode = 0;
  int nMinConfigCode = 0;
  int nMaxConfigCode = 255;
  int nMinMajorRev = 0;
  int nMaxMajorRev = 255;
  int nMinMinorRev = 0;
  int nMaxMinorRev = 255;

  bool operator==(const CcvOverrideRange&) const = default;
};

enum class CcvLineKind {
  kComment,   // nothing before the comment: skipped without a word
  kRejected,  // fewer than the six required fields
  kAccepted,
};

// The longest piece of a line the file reader takes at once; a longer line arrives in several pieces, each
// read as a line of its own.
inline constexpr int kCcvLinePieceLength = 4094;

// Reads one line (its line end included): everything from the first "'" is a comment; the rest is split at
// ";" (runs of ";" count as one, no field is empty) into the ten members in order, each read as a decimal
// number in the manner of _wtoi. The first six are required; a missing optional one keeps its default. The
// range holds what was read also for a rejected line.
CcvLineKind ReadCcvOverrideLine(const CString& csLine, CcvOverrideRange& range);

// The warnings a line that got as far as its fields can carry: a maximum below its minimum, and a bound
// outside 0 to 255.
bool HasMaximumBelowMinimum(const CcvOverrideRange& range);
bool HasBoundOutside0To255(const CcvOverrideRange& range);

// Calls `line` with every line of the stream, in pieces of at most kCcvLinePieceLength characters (8-bit text,
// line ends kept), until the end of the stream.
void ForEachCcvFileLine(FILE* stream, const std::function<void(const CString&)>& line);
