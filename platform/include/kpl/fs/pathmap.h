// The file-system boundary: Windows-form paths ("C:\Program Files\X\y.dll") inside the system, POSIX paths
// under one root outside it. Drive X: is the folder $KPL_ROOT/X; every component is looked up without
// regard to case; nothing that would leave the root is mapped. Every file call of the platform maps its
// paths here, and other modules that touch files (module paths, pipes, mappings) do the same.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::fs {

// What the caller will do with the mapped path; it decides how the last component is treated.
enum class MapIntent {
  Follow,      // open or query: a final symbolic link is followed, and its target must stay in the root
  LinkItself,  // delete or rename: a final symbolic link is the object itself and is not followed
  Pattern,     // directory search: the last component is a wildcard pattern and is not looked up
};

struct MappedPath {
  DWORD error = 0;             // a Win32 error code; 0 when the path was mapped
  std::string posix;           // the POSIX path (for Pattern: the folder to search)
  std::u16string windows;      // the full Windows form after "." and "..", spelled as the caller gave it
  std::u16string pattern;      // Pattern: the last component, as given
  bool exists = false;         // the object (for Pattern: the folder) exists
  bool parentExists = false;   // the folder that holds the object exists (a missing object is then
                               // "file not found", else "path not found")
  bool isDriveRoot = false;    // the path (for Pattern: the folder) is a drive itself ("C:\")
  explicit operator bool() const { return error == 0; }
};

// Maps a Windows-form path. Relative paths resolve against the current directory; "\x" is on the current
// drive; forward slashes count as separators. Refused, with the Win32 code in `error`:
//   UNC paths "\\server\share" (ERROR_BAD_NETPATH), "\\.\" and "\\?\" prefixes, pipes, device names
//   (CON, NUL, COM1, ...), NUL characters, characters Windows forbids in names, unpaired surrogates
//   (ERROR_INVALID_NAME); ".." above the drive folder and symbolic links leading out of the root
//   (ERROR_ACCESS_DENIED); names longer than 255 or paths of MAX_PATH characters or more
//   (ERROR_FILENAME_EXCED_RANGE).
// Existing components are spelled as found on disk (an exact match first, else the first entry in
// ordinal order that matches ignoring case); missing components keep the caller's spelling. The drive
// folder of C: is created when missing; other drives exist when their folder does.
// The check is made when mapping: the calls that open files use O_NOFOLLOW on top of it.
KPL_API MappedPath MapPath(std::u16string_view windowsPath, MapIntent intent = MapIntent::Follow);

// The full Windows form of a path ("." and ".." resolved, relative paths completed from the current
// directory), without touching the file system; the same refusals as MapPath. 0 or a Win32 code.
KPL_API DWORD FullWindowsPath(std::u16string_view windowsPath, std::u16string& full);

// The Windows form of a POSIX path under the root ($KPL_ROOT/C/a/b -> "C:\a\b"); nothing when the path
// is outside the root, not under a drive folder, or not valid UTF-8.
KPL_API std::optional<std::u16string> WindowsPathFromPosix(std::string_view posixPath);

// The real path of the root folder (created 0700 on first use): $KPL_ROOT, or when that is unset the
// per-user folder "kpl-root-<uid>" in $TMPDIR (else /tmp). Empty when the folder cannot be used.
KPL_API std::string FileRoot();

}  // namespace kpl::fs
