// Where the named kernel objects that processes share live: one private folder per user and file root
// (mode 0700, checked to be the user's own), so that the processes of one user under one root meet and
// nobody else's objects, nor another root's, are ever seen.
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::named {

// The POSIX path of the object `name` of kind `kind` ("map", "event", "pipe", ...) in the namespace,
// creating the namespace folder when needed. 0 or a Win32 code: ERROR_INVALID_NAME for an empty name, a
// name too long for a folder entry or one with a NUL; ERROR_ACCESS_DENIED when the folder is not the user's own.
KPL_API DWORD ObjectPath(std::string_view kind, std::u16string_view name, std::string& path);

// The namespace folder itself (for tests and diagnostics); 0 or a Win32 code as above.
KPL_API DWORD NamespaceFolder(std::string& folder);

}  // namespace kpl::named
