// Files written whole: an export, a document, a data file. The file is replaced in one step, so that a kill at
// any moment leaves the old file or the new one, never a file cut short or emptied.
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::fs {

// Replaces the file at the Windows path `windowsPath` with `bytes`: written to a temporary file beside it
// ("<name>.saving.<pid>.<count>", those of killed writers removed first), synced, renamed over the file, the
// folder synced. A file replaced keeps its mode, and its owner and group where the system allows; a new one
// gets `newMode`. A symbolic link (its target inside the file root) is written through, the link kept; a
// character device (NUL) is written to. 0, or a Win32 code (also set as the last error) with the path and the
// reason in `why` and in the journal (category "file", api "not written"): a folder that is not there, a
// folder, named pipe or other file that is no regular file in the file's place, a loop or a dangling link, a
// full disk.
KPL_API DWORD ReplaceWholeFile(std::u16string_view windowsPath, const std::string& bytes, unsigned newMode = 0600,
                               std::string* why = nullptr);
// The same for a file named by its POSIX path, outside the file root as inside it (a stand-in's own files).
KPL_API DWORD ReplaceWholePosixFile(const std::string& posixPath, const std::string& bytes, unsigned newMode = 0600,
                                    std::string* why = nullptr);

}  // namespace kpl::fs
