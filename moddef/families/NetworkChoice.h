// The two network choices of a drive behind the adapter (single-drive and multi-drive dialogs): their choice
// lists, whose entry 0 keeps the drive's own setting and entry 1 takes the setting from the network, and the
// entry a grid cell holds.
#pragma once
#include "kpl/grid/grid.h"

namespace network_choice {

inline constexpr UINT kStartChoices = 176, kReferenceChoices = 172;

// The entry a choice cell holds: its value as an index ("0", "1") or as the text of an entry of its choice
// list (a drop-down list keeps the chosen text); -1 when it holds neither (an empty cell).
int ChosenEntry(const CGXStyle& style);

}  // namespace network_choice
