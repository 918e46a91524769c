// Windows-form path texts: parsing into drive and components, "." and ".." resolved, and checks of the
// names Windows would refuse. Text only; the file system is not asked.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::fs {

// Both slashes separate the parts of a path.
inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

struct PathParts {
  char16_t drive = u'C';                   // upper case
  std::vector<std::u16string> components;  // no ".", "..", or empty names
  bool trailingSeparator = false;          // the text ended with a separator after a name
};

// "C:\a\b" (with a final backslash when trailingSeparator and there are components).
std::u16string RenderPath(const PathParts& parts);

// Parses `text` against the current directory. With `lastMayHoldWildcards`, "*" and "?" are allowed in
// the last component, which is then kept as written. 0 or a Win32 error code (see MapPath).
DWORD ParsePathText(std::u16string_view text, const PathParts& currentDirectory, bool lastMayHoldWildcards,
                    PathParts& out);

bool HasWildcards(std::u16string_view name);

}  // namespace kpl::fs
