// Registry names: case folding, comparison and the splitting of subkey paths.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::reg {

// The upper-case form used to compare names: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters
// fold; everything else compares as it is.
char16_t FoldChar(char16_t c);
std::u16string FoldName(std::u16string_view name);
bool NamesEqual(std::u16string_view a, std::u16string_view b);

// Splits a subkey path into its components. A null or empty path gives no components; one leading and one
// trailing '\' are tolerated. ERROR_INVALID_PARAMETER for an empty component or a component longer than
// KPL_REG_MAX_KEY_NAME.
LSTATUS SplitKeyPath(const WCHAR* path, std::vector<std::u16string_view>& components);

// A value name (null = the default value, ""); ERROR_INVALID_PARAMETER when longer than the limit.
LSTATUS CheckValueName(const WCHAR* name, std::u16string_view& out);

}  // namespace kpl::reg
