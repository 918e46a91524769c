// Wildcard patterns of directory searches.
#pragma once
#include <string_view>

namespace kpl::fs {

// "*" matches any run of characters, "?" exactly one; "*.*" matches every name; case is ignored.
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace kpl::fs
