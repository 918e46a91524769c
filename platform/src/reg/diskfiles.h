// The files of a registry folder: the lock shared between processes, reading the store file with the stamp
// that tells whether it changed, and replacing it atomically.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace kpl::reg {

struct StorePaths {
  explicit StorePaths(const std::string& folder);
  std::string folder, store, temp, lock, corrupt;
};

// Creates the folder and any missing parents (0700). With `privateToUser`, the folder must also be a real
// directory owned by this user that nobody else may enter (a shared temp folder is open to everyone).
bool PrepareFolder(const std::string& folder, bool privateToUser, std::string& error);

// How long a process waits for another holder of the folder's lock before it gives up (30 seconds, as long as a
// writer of a project file waits; tests shorten it).
std::chrono::milliseconds LockWait();
void SetLockWait(std::chrono::milliseconds wait);

// flock on the lock file, held until destruction. A read lock is taken from a read-only lock file too. Taking
// it waits at most LockWait() for another holder, then fails naming the lock and the process that holds it; a
// holder this process already gave up waiting for is not waited for again, until the lock is next taken.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  bool Acquire(const std::string& path, bool exclusive, std::string& error);

 private:
  int fd_ = -1;
};

// The count of commits to the folder's store, kept in the first bytes of the lock file and mapped by every
// process that uses the folder, so that a process sees whether another has committed without a system call.
// A writer makes it odd before it replaces the store file and even again after, under the exclusive lock; an
// odd count (a writer killed in between) tells readers to check the file at every call.
class CommitCounter {
 public:
  CommitCounter() = default;
  CommitCounter(const CommitCounter&) = delete;
  CommitCounter& operator=(const CommitCounter&) = delete;
  ~CommitCounter() { Close(); }
  // Maps the counter of the lock file at `path`; best effort: without it every call checks the file.
  void Open(const std::string& path);
  void Close();
  bool Mapped() const { return word_ != nullptr; }
  uint64_t Load() const;
  // Under the exclusive folder lock; does nothing when the counter is mapped read-only or not at all.
  void Store(uint64_t value);

 private:
  uint64_t* word_ = nullptr;
  bool writable_ = false;
};

// What identifies one version of the store file: it is only ever replaced by a rename, never changed in
// place, and each write changes the generation in its leading bytes.
struct FileStamp {
  bool known = false;  // false until the file was looked at
  bool present = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtimeNs = 0;
  std::string head;  // the leading bytes of the file

  bool operator==(const FileStamp&) const = default;
};

enum class ReadOutcome { Unchanged, Absent, Read, Failed };

// Looks at the store file; unless it is unchanged since `last` (or `force` is set), reads it whole (at
// most `maxSize` + 1 bytes). `stamp` describes the file seen, with its first `stampSize` bytes.
ReadOutcome ReadStoreFile(const std::string& path, const FileStamp& last, bool force, size_t stampSize,
                          size_t maxSize, FileStamp& stamp, std::string& image, std::string& error);

// Writes the image to a temporary file of its own (`temp` and a unique suffix; leftovers of killed writers
// are removed first), syncs it and renames it over the store file; with `skipRename` it stops before the
// rename, as a writer killed at that point would. With `keepOldAsCorrupt`, the file being replaced is first
// kept under the next "corrupt" name (`corrupt`, then `corrupt.1`, ...; the newest five are kept), answered in `keptAs`.
// Called under the exclusive folder lock.
bool WriteStoreFile(const StorePaths& paths, const std::string& image, size_t stampSize, bool skipRename,
                    bool keepOldAsCorrupt, FileStamp& stamp, std::string& keptAs, std::string& error);

}  // namespace kpl::reg
