// Whole files of the host (project files, the module catalogue): read with a size limit, and replaced
// atomically so that a reader or a crash sees the old file or the new one, never a mix.
#pragma once
#include <cstddef>
#include <string>

namespace host {

// Reads a regular file of at most `maxSize` bytes. False with the path and the reason (a folder, too large,
// cannot be opened or read) in `error`.
bool ReadFileText(const std::string& path, size_t maxSize, std::string& text, std::string* error);

// Replaces the file at `path` with `text`: written to a temporary file of a unique name beside it (created
// exclusively, without following links, with the mode of the file it replaces), synced, renamed over
// `path`, and the folder synced. A kill leaves the old file or the new one, and at worst a temporary file.
bool ReplaceFile(const std::string& path, const std::string& text, std::string* error);
// ReplaceFile with a copy of the file at `source`, copied without being held in memory.
bool ReplaceFileWithCopy(const std::string& path, const std::string& source, std::string* error);
// Removes the temporary files of `path` that a writer left which has ended (a killed install or save): those
// whose process is gone. Another process's live temporary files stay.
void RemoveTemporariesOfEndedWriters(const std::string& path);

// ReplaceFile for files that several processes may save: writers of one file take turns through the lock file
// "<path>.lock" beside it (a writer waits a bounded time for another), and temporary files left by killed
// writers are removed.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace host
