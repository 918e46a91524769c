// Folder and file operations shared by several calls of the module.
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::fs {

// Creates every missing folder of a Windows-form path (mode 0700). 0 or a Win32 code.
DWORD CreateFolderTree(std::u16string_view windowsPath);

// Removes the file, symbolic link or folder tree at a POSIX path without following any symbolic link
// (a link is removed itself). Files held by a handle that does not share deletion stop it with
// ERROR_SHARING_VIOLATION. 0 or a Win32 code.
DWORD DeleteTree(const std::string& posixPath);

}  // namespace kpl::fs
