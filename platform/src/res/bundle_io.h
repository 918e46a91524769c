// File reading shared by the bundle and version code.
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::res {
// The whole regular file, refused above `limit` bytes; a Win32 error code or ERROR_SUCCESS.
DWORD ReadWholeFile(const std::string& posixPath, size_t limit, std::vector<uint8_t>* bytes);
}  // namespace kpl::res
