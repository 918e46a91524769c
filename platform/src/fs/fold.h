// Comparing names without regard to case, the way the drives of the system compare them.
#pragma once
#include <string_view>

namespace kpl::fs {

// The upper-case form of one UTF-16 unit (the wide C runtime's towupper).
char16_t FoldCase(char16_t c);
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);
// Order of the upper-case forms; 0 for names equal ignoring case.
int CompareFolded(std::u16string_view a, std::u16string_view b);
// Order of names ignoring case (upper-case forms compared unit by unit); names equal ignoring case are
// ordered by their units, so that the order is total. <0, 0, >0.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace kpl::fs
