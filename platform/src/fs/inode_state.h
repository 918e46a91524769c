// What the process knows about files beyond the file system: the opens of CreateFileW handles with their
// share modes, and attributes set by SetFileAttributesW that POSIX cannot hold. Keyed by device and inode.
#pragma once
#include <sys/stat.h>

#include <compare>
#include <memory>
#include <optional>

#include "kpl/base/types.h"

namespace kpl::fs {

struct FileId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileId&) const = default;
};
inline FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

// Access held or asked for, in the sense of the share checks.
enum : DWORD { kAccessRead = 1, kAccessWrite = 2 };

// One open of a file by a handle; registered while it lives.
class OpenRecord {
 public:
  // Registers an open, or returns null when it conflicts with an open already registered (sharing
  // violation): either side needs an access the other does not share.
  static std::unique_ptr<OpenRecord> Register(FileId id, DWORD access, DWORD shareMode);
  ~OpenRecord();
  OpenRecord(const OpenRecord&) = delete;
  OpenRecord& operator=(const OpenRecord&) = delete;
  DWORD access() const { return access_; }
  DWORD shareMode() const { return share_; }

 private:
  OpenRecord(FileId id, DWORD access, DWORD shareMode) : id_(id), access_(access), share_(shareMode) {}
  FileId id_;
  DWORD access_;
  DWORD share_;
};

// An open with `access` and `shareMode` would not conflict with any registered open (for openers that
// do not register themselves, such as C runtime streams and copies).
bool SharingAllows(FileId id, DWORD access, DWORD shareMode);
// Every registered open shares deletion (FILE_SHARE_DELETE).
bool SharingAllowsDelete(FileId id);

// Attributes recorded by SetFileAttributesW beyond read-only and directory; none when never set.
std::optional<DWORD> RecordedAttributes(FileId id);
void RecordAttributes(FileId id, DWORD attributes);
// Forgets the recorded attributes (the file is gone, or a new file took its inode).
void ForgetAttributes(FileId id);

}  // namespace kpl::fs
