// Whole files of the host (project files, the module catalogue): read with a size limit, and replaced
// atomically so that a reader or a crash sees the old file or the new one, never a mix.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

// The file `path` names, absolute, with every link followed (for a file not there yet, the link-free folder
// and the name): every name a file has through symbolic links gives the same text.
std::string ResolvedFilePath(const std::string& path);

// What a process read of a file, to tell when it saves whether another program has changed the file since.
struct FileStamp {
  std::string file;  // ResolvedFilePath
  bool exists = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  // The change time: no program can set it, so a rewrite that puts the modification time back still shows.
  int64_t changedSeconds = 0, changedNanoseconds = 0;
  size_t contentHash = 0;
};
// The stamp of a file that holds `text` now, or of a missing one.
FileStamp StampOf(const std::string& path, const std::string& text);
// Whether `a` and `b` name the same file, through links of either kind (for files not there yet: the same
// resolved name).
bool SameFile(const std::string& a, const std::string& b);
// Whether the file of `stamp` is no longer what was read: gone, come, or other bytes (a file written again
// with the same bytes has not changed). With `at`, the file is looked for there (a save's exchange has moved it).
bool ChangedSince(const FileStamp& stamp, size_t maxSize, const std::string& at = {});

// What a file of the mode `mode` is, as a refusal to read it says ("is a named pipe (FIFO), not a regular file...").
std::string KindOfNonRegularFile(unsigned mode);
// Opens the regular file at `path` for reading without waiting on it (a named pipe or a device is refused, not
// waited for): the descriptor, or -1 with the path and the reason in `error` (errno EINVAL: not a regular file).
int OpenRegularFile(const std::string& path, std::string* error);

// Reads a regular file of at most `maxSize` bytes. False with the path and the reason (a folder, a named pipe
// or another kind of file, too large, cannot be opened or read) in `error`. With `stamp`, what was read is stamped there.
bool ReadFileText(const std::string& path, size_t maxSize, std::string& text, std::string* error,
                  FileStamp* stamp = nullptr);

// Replaces the file at `path` with `text`: written to a temporary file of a unique name beside it (created
// exclusively, without following links, with the mode of the file it replaces), synced, renamed over
// `path`, and the folder synced. A kill leaves the old file or the new one, and at worst a temporary file. The
// temporary's name fits the longest file name whatever the length of `path`'s. A symbolic link is written
// through (the file it names is replaced in its own folder, the link stays), a character device (such as
// /dev/null) is written to; a folder, a named pipe, a socket or a block device is refused with its kind.
bool ReplaceFile(const std::string& path, const std::string& text, std::string* error);
// Why ReplaceFile would refuse `path` (a named pipe, a socket, a loop of links, a folder that is not there or
// takes no new file, ...), or "": for a command to refuse its output before it runs anything.
std::string WhyFileCannotBeWritten(const std::string& path);
// ReplaceFile with a copy of the file at `source`, copied without being held in memory, with its mode.
bool ReplaceFileWithCopy(const std::string& path, const std::string& source, std::string* error);
// Removes the temporary files of `path` that a writer left which has ended (a killed install or save): those
// whose process is gone. Another process's live temporary files stay.
void RemoveTemporariesOfEndedWriters(const std::string& path);
// The same for every file of `folder`: one pass for a folder whose files are all written at once.
void RemoveTemporariesOfEndedWritersIn(const std::string& folder);

// The writers' lock of a file that several processes may change: a lock held on the file itself (while the file
// is not there yet, on a lock of its folder and name, which no other name of the folder waits on), so that every
// name of the file, a hard link's as a symbolic link's, takes the same lock, and no lock file is left behind. A
// holder may keep it from reading the file to saving it, so that no other writer comes between; a save under it
// locks the new file before it takes the name. One holder per descriptor: a second FileLock of the same file
// waits even in the same process.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Takes the lock of the file `path` names, waiting a bounded time for another holder; false with the reason.
  bool Take(const std::string& path, std::string* error);
  void Release();
  bool Held() const { return m_fd >= 0; }
  // Whether this holds the lock of the file `path` names.
  bool Holds(const std::string& path) const;
  // The resolved file the lock is for.
  const std::string& File() const { return m_file; }
  // The lock goes on with `lockedDescriptor`, the locked new file a save put in the place of the old one.
  void MoveTo(int lockedDescriptor);
  // Whether the file at `at` is the one this lock is held on (not the stand-in lock of a file not there yet).
  bool IsLockedFileAt(const std::string& at) const;

 private:
  int m_fd = -1;
  std::string m_file;
};

// Writes `text` as the file of `lock` (held by the caller) the way ReplaceFile does, after removing temporary
// files killed writers left; the lock then holds the new file. A file without any write permission is the
// user's "do not change", and a file of several names (hard links) would be parted from its other names: both
// are refused and left as they are. `path` is the name the messages give. `unchanged`, when given, says why the
// file, found at the name it is given, may no longer be replaced ("" when it may: another program's change, say).
// Each check is made before the write and again at the last moment, the new file written and synced, just before
// it takes the name; the new file then takes the name in one exchange with the old one, and what came out is
// checked once more: the file the lock holds, unchanged. What changed in between is refused as it would have
// been before, the other program's file put back in its place and the temporary file removed.
bool WriteLockedFile(FileLock& lock, const std::string& path, const std::string& text, std::string* error,
                     const std::function<std::string(const std::string& file)>& unchanged = {});
// WriteLockedFile under a lock taken for this write only.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace host
