// The readers of the list texts the synchronisation gets from the drive database: the parameter lists of a
// communication module (lists 50 and 51, "p1,p2,...") and a host's adapter port list ("port,si,port,si,...").
#pragma once

#include <vector>

#include "kpl/afx.h"

namespace sync_lists {

// The most entries a parameter list or an adapter port list gives.
inline constexpr int kMaxSyncListEntries = 16;

// The parameter numbers of a parameter list text, in order, at most 16 (`numbers` is cleared first); the count
// of the entries past the sixteenth, which are not kept, goes to `dropped`.
void ReadParameterListText(const CString& text, std::vector<int>& numbers, int* dropped);

// The schema instances of an adapter port list (the second number of each pair), at most 16 (`instances` is
// cleared first). FALSE when the text does not hold whole pairs.
BOOL ReadAdapterPortInstances(const CString& text, std::vector<int>& instances);

}  // namespace sync_lists
