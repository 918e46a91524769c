// The data text of a generic CIP message: decimal byte values, each followed by a comma ("%d,"), the last
// comma optional, empty items skipped. The text comes from the pages (and through them from the user).
#pragma once
#include <vector>

#include "kpl/afx.h"

namespace drive_model {

// The most bytes one request carries, and one reply gives back.
inline constexpr int kMaxGenericBytes = 128;

// The bytes of a request text: each item read as a decimal integer the way _wtoi reads it, its low eight bits
// kept ("300" is 44). False, nothing given back, for more than kMaxGenericBytes values.
bool ParseGenericDataText(const CString& csText, std::vector<BYTE>* pBytes);

// "%d," for every byte.
CString FormatGenericDataText(const BYTE* pBytes, size_t nCount);

}  // namespace drive_model
