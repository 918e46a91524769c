// The temporary files a writer puts beside a file it replaces whole are named "<base><pid>.<count>": the base its
// file gives them, the writer's process and its own count. What is removed as a killed writer's debris must
// have that form exactly, so that a user's file whose name merely begins alike ("p.dno.saving.notes.txt") stays.
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl {

// What the names of the temporary files of the file `name` begin with: "<name>.saving.". A name too long to take
// that and the numbers within the longest file name (255 bytes) is cut short, told apart from other names that
// begin alike by a hash of the whole name.
KPL_API std::string TemporaryPrefix(std::string_view name);

// The writer's process of `name` when it is `base` followed by exactly "<pid>.<count>" (decimal digits, a pid
// a process can have), else 0.
KPL_API long WriterOfTemporary(std::string_view name, std::string_view base);

// Creates a new temporary file for replacing the file at the POSIX path `path`, beside it: exclusively, without
// following a link at its name, with `mode` (before the umask). The descriptor with its name in `name`, or -1
// with errno set.
KPL_API int CreateWriterTemporary(const std::string& path, unsigned mode, std::string& name);

// Removes the temporary files in the POSIX folder `folder` whose writer has ended (the process in the name is
// gone): the debris of killed writes. Of the file named `name`, or of any file when `name` is empty. A live
// writer's files, and any other file, stay.
KPL_API void RemoveTemporariesOfEndedWriters(const std::string& folder, std::string_view name);

}  // namespace kpl
