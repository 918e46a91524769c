#include "FileText.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>

#include "kpl/base/lockholder.h"
#include "kpl/base/writertemporary.h"

namespace host {

namespace {

// How long a process waits for another holder of a file's lock before it gives up.
constexpr auto kLockWait = std::chrono::seconds(30);
constexpr auto kLockPoll = std::chrono::milliseconds(10);

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

bool FailErrno(std::string* error, const std::string& what, const std::string& path, int err) {
  return Fail(error, what + " " + path + ": " + std::strerror(err));
}

// A descriptor closed on scope exit.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int get() const { return m_fd; }
  void Reset(int fd) {
    Close();
    m_fd = fd;
  }
  // Gives the descriptor up to the caller.
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  int Close() {
    const int result = m_fd >= 0 ? close(m_fd) : 0;
    m_fd = -1;
    return result;
  }

 private:
  int m_fd;
};

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new temporary file beside `path`, exclusively and without following a link at its name.
int CreateTemporary(const std::string& path, std::string& name) { return kpl::CreateWriterTemporary(path, 0666, name); }

}  // namespace

// Temporary files of `path` whose writer has ended (the process in the name is gone) are debris of a killed
// write; they are removed without a lock, since a live writer's files are left alone.
void RemoveTemporariesOfEndedWriters(const std::string& path) {
  kpl::RemoveTemporariesOfEndedWriters(FolderOf(path), NameOf(path));
}

void RemoveTemporariesOfEndedWritersIn(const std::string& folder) { kpl::RemoveTemporariesOfEndedWriters(folder, {}); }

std::string ResolvedFilePath(const std::string& path) {
  // Absolute first: a relative name of a file not there yet would stay relative.
  std::error_code code;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), code);
  if (code) return path;
  // A link whose file is not there yet names the file it would create: a save makes that file, and the
  // link stays a link. (A loop of links is left as it is: opening it fails with the reason.)
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(absolute, code); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(absolute, code);
    if (code) break;
    absolute = target.is_absolute() ? target : absolute.parent_path() / target;
    if (std::filesystem::exists(absolute, code)) break;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, code);
  return code || resolved.empty() ? absolute.lexically_normal().string() : resolved.string();
}

namespace {

// What a file of the mode `mode` that is neither a folder nor a regular file is ("a named pipe (FIFO)"), or "".
const char* SpecialFileKind(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFIFO: return "a named pipe (FIFO)";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    default: return "";
  }
}

std::string KindOfFileNotTaken(unsigned mode, const char* nothingDone) {
  if ((mode & S_IFMT) == S_IFDIR) return "is a folder, not a file";
  const std::string kind = SpecialFileKind(mode);
  return kind.empty() ? "is not a regular file" : "is " + kind + ", not a regular file; " + nothingDone;
}

}  // namespace

std::string KindOfNonRegularFile(unsigned mode) { return KindOfFileNotTaken(mode, "nothing was read from it"); }

int OpenRegularFile(const std::string& path, std::string* error) {
  // Without blocking: opening a named pipe waits for a writer, and a device may wait for anything.
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    const int err = errno;
    struct stat st;
    // A socket cannot be opened at all (ENXIO): it is told as what it is, as a named pipe is.
    if (err == ENXIO && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      Fail(error, path + ": " + KindOfNonRegularFile(st.st_mode));
      errno = EINVAL;
      return -1;
    }
    Fail(error, path + ": cannot be read: " + std::strerror(err) + (err == ELOOP ? " (a loop of symbolic links)" : ""));
    errno = err;
    return -1;
  }
  struct stat st;
  if (fstat(file.get(), &st) != 0) {
    Fail(error, path + ": cannot be read: " + std::strerror(errno));
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(error, path + ": " + KindOfNonRegularFile(st.st_mode));
    errno = EINVAL;
    return -1;
  }
  // Reads of a regular file never wait anyway; cleared so that the descriptor reads as any other.
  const int flags = fcntl(file.get(), F_GETFL);
  if (flags >= 0) fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file.Release();
}

namespace {

void StampStatus(FileStamp& stamp, const struct stat& st) {
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  stamp.changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
}

size_t ContentHash(const std::string& text) { return std::hash<std::string>{}(text); }

}  // namespace

FileStamp StampOf(const std::string& path, const std::string& text) {
  FileStamp stamp;
  stamp.file = ResolvedFilePath(path);
  struct stat st;
  if (stat(stamp.file.c_str(), &st) == 0) StampStatus(stamp, st);
  stamp.contentHash = ContentHash(text);
  return stamp;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  const bool firstThere = stat(a.c_str(), &first) == 0, secondThere = stat(b.c_str(), &second) == 0;
  if (firstThere && secondThere) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return !firstThere && !secondThere && ResolvedFilePath(a) == ResolvedFilePath(b);
}

bool ChangedSince(const FileStamp& stamp, size_t maxSize, const std::string& at) {
  const std::string& file = at.empty() ? stamp.file : at;
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return stamp.exists || errno != ENOENT;
  if (!stamp.exists) return true;
  FileStamp now;
  StampStatus(now, st);
  if (now.device == stamp.device && now.inode == stamp.inode && now.size == stamp.size &&
      now.modifiedSeconds == stamp.modifiedSeconds && now.modifiedNanoseconds == stamp.modifiedNanoseconds &&
      now.changedSeconds == stamp.changedSeconds && now.changedNanoseconds == stamp.changedNanoseconds)
    return false;
  // Touched, moved or written again: changed only if the bytes are other than those read.
  std::string text;
  return !ReadFileText(file, maxSize, text, nullptr) || ContentHash(text) != stamp.contentHash;
}

bool ReadFileText(const std::string& path, size_t maxSize, std::string& text, std::string* error, FileStamp* stamp) {
  Descriptor file(OpenRegularFile(path, error));
  if (file.get() < 0) return false;
  struct stat st;
  if (fstat(file.get(), &st) != 0) return Fail(error, path + ": cannot be read: " + std::strerror(errno));
  const std::string tooLarge = path + ": larger than " + std::to_string(maxSize) + " bytes, more than this file may hold";
  if (static_cast<unsigned long long>(st.st_size) > maxSize) return Fail(error, tooLarge);
  text.clear();
  text.reserve(static_cast<size_t>(st.st_size));  // libraries of tens of megabytes are read whole
  char buffer[65536];
  while (true) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(error, path + ": cannot be read: " + std::strerror(errno));
    if (got == 0) break;
    if (text.size() + static_cast<size_t>(got) > maxSize) return Fail(error, tooLarge);  // it grew while read
    text.append(buffer, static_cast<size_t>(got));
  }
  if (stamp != nullptr) {
    *stamp = FileStamp();
    stamp->file = ResolvedFilePath(path);
    StampStatus(*stamp, st);
    stamp->contentHash = ContentHash(text);
  }
  return true;
}

namespace {

// Copies the rest of `from` to `to`, in the kernel where it can.
bool CopyAll(int from, int to) {
  while (true) {
    const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;  // not between these files: copied through a buffer
  }
  char buffer[65536];
  while (true) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    if (!WriteAll(to, std::string(buffer, static_cast<size_t>(got)))) return false;
  }
}

// Gives the new file `fd` the owner and group of the file it replaces, where this process may (its own files, a
// group it belongs to, everything for the superuser): a save by another user leaves the file its owner's.
void KeepOwner(int fd, const struct stat& replaced) {
  if (replaced.st_uid == geteuid() && replaced.st_gid == getegid()) return;
  if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0)
    errno = 0;  // the file becomes this user's, as any editor's save makes it where the folder allows
}

// Replaces the file at `path` with what `write` puts into a temporary file beside it (see ReplaceFile).
// With `locked`, the new file is locked before it takes the name, and that locked descriptor is handed back: a
// holder of the file's lock keeps it across its save, with no moment when another writer could take it.
// Writes what `write` puts into the character device at `path` (such as /dev/null): a device is written to,
// never replaced.
bool WriteToDevice(const std::string& path, const std::string& name, const std::function<bool(int)>& write,
                   std::string* error) {
  Descriptor device(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (device.get() < 0 || fstat(device.get(), &st) != 0) return FailErrno(error, "cannot write", name, errno);
  if (!S_ISCHR(st.st_mode)) return Fail(error, name + ": " + KindOfFileNotTaken(st.st_mode, "nothing was written to it"));
  const int flags = fcntl(device.get(), F_GETFL);
  if (flags >= 0) fcntl(device.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (!write(device.get())) return FailErrno(error, "cannot write", name, errno);
  if (device.Close() != 0) return FailErrno(error, "cannot write", name, errno);
  return true;
}

// What a write of the file `name` reaches: the file a symbolic link names (replaced in its own folder, the link
// kept), `name` itself otherwise, in `path`; whether it is a character device (written to, not replaced) in
// `device`. False, with the reason in `error`, for what is never replaced by a regular file.
bool WriteTarget(const std::string& name, std::string& path, bool& device, std::string* error) {
  path = name;
  device = false;
  struct stat existing;
  if (lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
    path = ResolvedFilePath(name);
    if (lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
      return Fail(error, name + ": cannot be written: a loop of symbolic links");
  }
  if (lstat(path.c_str(), &existing) != 0 || S_ISREG(existing.st_mode)) return true;
  device = S_ISCHR(existing.st_mode);
  return device || Fail(error, name + ": " + KindOfFileNotTaken(existing.st_mode, "nothing was written to it"));
}

// Puts the written temporary file `temporary` in the place of `path` as the last step of a checked save:
// exchanged with the file there in one step, and what came out (now at the temporary name) asked of `check`; a
// reason it gives exchanges the two back and refuses. With no file there, the new one takes the name only while
// none is there. A file system that cannot exchange gets a plain rename after the last check.
bool PutCheckedFileInPlace(const std::string& temporary, const std::string& path,
                           const std::function<std::string(const std::string&)>& check, std::string* error) {
  const auto refuse = [&](const std::string& why) {
    unlink(temporary.c_str());
    return Fail(error, why);
  };
  // Whether a file is there as the last check looks: one that goes or comes after it makes the step below fail.
  struct stat there;
  const bool present = lstat(path.c_str(), &there) == 0;
  if (const std::string why = check(path); !why.empty()) return refuse(why);
  const unsigned how = present ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), how) != 0) {
    const int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
      if (rename(temporary.c_str(), path.c_str()) == 0) return true;
      return refuse(std::string("cannot replace ") + path + ": " + std::strerror(errno));
    }
    // Gone, or come, since the last check: a change of another program, which the check names.
    if (err == ENOENT || err == EEXIST) {
      const std::string why = check(path);
      return refuse(!why.empty() ? why
                                 : path + ": another program " + (err == ENOENT ? "removed" : "made") +
                                       " the file while it was being saved; nothing was saved");
    }
    return refuse(std::string("cannot replace ") + path + ": " + std::strerror(err));
  }
  if (!present) return true;
  const std::string why = check(temporary);
  if (why.empty()) {
    unlink(temporary.c_str());  // the old file, which the project no longer names
    return true;
  }
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
    return Fail(error, why + "; the other program's file could not be put back (" + std::strerror(errno) +
                           "): it is kept as " + temporary);
  return refuse(why);
}

// `lastCheck`, when given, is asked of the file at `path` once the new file is written and synced, just before it
// takes the name, and of the old one once the new one has taken it (PutCheckedFileInPlace): a reason it gives
// refuses the replacement, the temporary file removed.
bool ReplaceFileWith(const std::string& name, const std::function<bool(int)>& write, std::string* error,
                     int* locked = nullptr, const std::function<std::string(const std::string&)>& lastCheck = {}) {
  std::string path;
  bool device = false;
  if (!WriteTarget(name, path, device, error)) return false;
  // A device is written to, never replaced; a project (written under its lock) is never one.
  if (device) {
    if (locked != nullptr) return Fail(error, name + ": is a character device, not a regular file; nothing was written to it");
    return WriteToDevice(path, name, write, error);
  }
  // What a killed earlier write of this file left (its writer gone) goes first: nothing else ever removes it.
  RemoveTemporariesOfEndedWriters(path);
  struct stat existing;
  std::string temporary;
  Descriptor file(CreateTemporary(path, temporary));
  // A failure names the file the user asked for; the temporary beside it is this function's own business.
  if (file.get() < 0) return FailErrno(error, "cannot write", name, errno);
  const bool keepMode = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (keepMode) KeepOwner(file.get(), existing);
  bool written = (!keepMode || fchmod(file.get(), existing.st_mode & 07777) == 0) && write(file.get()) &&
                 fsync(file.get()) == 0;
  int err = errno;
  Descriptor lockedCopy;
  if (written && locked != nullptr) {
    lockedCopy.Reset(flock(file.get(), LOCK_EX | LOCK_NB) == 0 ? fcntl(file.get(), F_DUPFD_CLOEXEC, 0) : -1);
    written = lockedCopy.get() >= 0;
    err = errno;
  }
  if (file.Close() != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    return FailErrno(error, "cannot write", name, err);
  }
  if (lastCheck) {
    if (!PutCheckedFileInPlace(temporary, path, lastCheck, error)) return false;
  } else if (rename(temporary.c_str(), path.c_str()) != 0) {
    err = errno;
    unlink(temporary.c_str());
    return FailErrno(error, "cannot replace", path, err);
  }
  Descriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) fsync(folder.get());
  if (locked != nullptr) *locked = lockedCopy.Release();
  return true;
}

}  // namespace

std::string WhyFileCannotBeWritten(const std::string& path) {
  std::string target, error;
  bool device = false;
  if (!WriteTarget(path, target, device, &error)) return error;
  if (device) return {};
  // The file is replaced in its folder: a folder that is not there, or takes no new file, would fail the write
  // only after the command ran.
  const std::string folder = FolderOf(target);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0)
    return path + ": cannot be written: its folder " + folder +
           (errno == ENOENT ? " does not exist" : std::string(" cannot be used: ") + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return path + ": cannot be written: " + folder + " is not a folder";
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return path + ": cannot be written: its folder " + folder + " takes no new file: " + std::strerror(errno);
  return {};
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string* error) {
  return ReplaceFileWith(path, [&text](int fd) { return WriteAll(fd, text); }, error);
}

bool ReplaceFileWithCopy(const std::string& path, const std::string& source, std::string* error) {
  Descriptor from(OpenRegularFile(source, error));
  if (from.get() < 0) return false;
  // A copy has the mode of what it copies (an installed library its built file's), not that of the file it
  // replaces, which may be what made that file unusable.
  return ReplaceFileWith(
      path,
      [&from](int fd) {
        struct stat st;
        return fstat(from.get(), &st) == 0 && fchmod(fd, st.st_mode & 07777) == 0 && CopyAll(from.get(), fd);
      },
      error);
}

namespace {

// The lock of a file not there yet: an abstract socket address named after its folder (device and inode) and its
// name, which one socket at a time can take. It holds that name only (a writer of another file of the folder
// never waits on it), the kernel frees it when its socket closes, with its process, and it leaves nothing on
// disk. Two names whose hashes meet share a lock, which only makes one wait for the other.
struct NameLock {
  sockaddr_un address{};
  socklen_t length = 0;
};

NameLock NameLockOf(int folderFd, const struct stat& folder, const std::string& file) {
  uint64_t hash = 1469598103934665603ull;
  for (const unsigned char c : file.substr(file.find_last_of('/') + 1)) hash = (hash ^ c) * 1099511628211ull;
  // A folder removed while a process still holds a name lock in it frees its inode number for the next folder
  // made; its birth time, where the file system keeps one, tells the two apart, so that the new folder's files
  // are never held by a lock of the old one's.
  struct statx born {};
  unsigned long long birth = 0;
  if (statx(folderFd, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME) != 0)
    birth = static_cast<unsigned long long>(born.stx_btime.tv_sec) * 1000000000ull + born.stx_btime.tv_nsec;
  char name[112];
  const int size = std::snprintf(name, sizeof name, "kpl-file-lock/%llx/%llx/%llx/%016llx",
                                 static_cast<unsigned long long>(folder.st_dev),
                                 static_cast<unsigned long long>(folder.st_ino), birth,
                                 static_cast<unsigned long long>(hash));
  NameLock lock;
  lock.address.sun_family = AF_UNIX;
  std::memcpy(lock.address.sun_path + 1, name, static_cast<size_t>(size));  // sun_path[0] stays 0: abstract
  lock.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(size));
  return lock;
}

// The descriptor holding `lock`, or -1 with errno (EADDRINUSE: another holds it).
int TakeNameLock(const NameLock& lock) {
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return -1;
  // Listening, so that a waiter that gives up can ask who holds it.
  if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&lock.address), lock.length) != 0 ||
      listen(socket.get(), 8) != 0)
    return -1;
  return socket.Release();
}

// Who holds `lock`: the process whose socket a connection reaches.
std::string NameLockHolder(const NameLock& lock) {
  Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  ucred peer{};
  socklen_t size = sizeof peer;
  if (probe.get() < 0 || connect(probe.get(), reinterpret_cast<const sockaddr*>(&lock.address), lock.length) != 0 ||
      getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
    return "another process";
  return kpl::ProcessDescription(peer.pid);
}

}  // namespace

bool FileLock::Take(const std::string& path, std::string* error) {
  Release();
  const std::string file = ResolvedFilePath(path);
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  // A wait for another holder: bounded, then failed naming the holder.
  const auto waitFor = [&](const std::function<std::string()>& holder) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Fail(error, holder() + " still has " + path + " open for changes after " + std::to_string(kLockWait.count()) +
                      " seconds; nothing was done: let that process end (or resume it if it is stopped), then run "
                      "the command again");
      return false;
    }
    std::this_thread::sleep_for(kLockPoll);
    return true;
  };
  while (true) {
    // The lock is held on the file itself, so that every name of it (links of either kind) takes the same
    // one and nothing is left beside it; a file not there yet is locked by its folder and name until it is made.
    bool absent = false;
    Descriptor lock(OpenRegularFile(file, nullptr));
    if (lock.get() < 0) {
      const int err = errno;
      struct stat st;
      if (err == ENOENT) {
        absent = true;
        Descriptor folder(open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0 || fstat(folder.get(), &st) != 0)
          return FailErrno(error, "cannot open the folder of", path, errno);
        const NameLock name = NameLockOf(folder.get(), st, file);
        lock.Reset(TakeNameLock(name));
        if (lock.get() < 0) {
          if (errno != EADDRINUSE) return FailErrno(error, "cannot lock", path, errno);
          if (!waitFor([&name] { return NameLockHolder(name); })) return false;
          continue;
        }
      } else if (err == EINVAL && stat(file.c_str(), &st) == 0) {
        return Fail(error, path + ": " + KindOfNonRegularFile(st.st_mode));
      } else {
        return Fail(error, path + ": cannot be opened for changes: " + std::strerror(err) +
                               (err == ELOOP ? " (a loop of symbolic links)" : ""));
      }
    } else if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return FailErrno(error, "cannot lock", path, errno);
      const int fd = lock.get();
      if (!waitFor([fd] { return kpl::FlockHolder(fd); })) return false;
      continue;
    }
    // Still the file the name gives? A save of the holder we waited for put a new file there (or made it).
    struct stat held, now;
    const bool present = stat(file.c_str(), &now) == 0;
    const bool same = absent ? !present : present && fstat(lock.get(), &held) == 0 && held.st_dev == now.st_dev &&
                                              held.st_ino == now.st_ino;
    if (!same) continue;
    m_fd = lock.Release();
    m_file = file;
    return true;
  }
}

void FileLock::Release() {
  if (m_fd >= 0) close(m_fd);  // closing the last descriptor ends the lock
  m_fd = -1;
  m_file.clear();
}

void FileLock::MoveTo(int lockedDescriptor) {
  if (m_fd >= 0) close(m_fd);
  m_fd = lockedDescriptor;
}

bool FileLock::Holds(const std::string& path) const { return Held() && ResolvedFilePath(path) == m_file; }

bool FileLock::IsLockedFileAt(const std::string& at) const {
  struct stat held, there;
  return Held() && fstat(m_fd, &held) == 0 && S_ISREG(held.st_mode) && lstat(at.c_str(), &there) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

namespace {

// A user's or group's name, or its number when it has none.
std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "user " + std::to_string(uid);
}
std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? std::string(entry->gr_name) : std::to_string(gid);
}

// Why the locked file `file` (named `path` in messages) may not be replaced, or "".
std::string WhyLockedFileIsKept(const std::string& path, const std::string& file) {
  struct stat existing;
  if (stat(file.c_str(), &existing) != 0) return {};
  if (S_ISDIR(existing.st_mode)) return path + ": is a folder, not a file";
  // The save renames a new file over the old one, which a folder the user may write allows whatever the file's
  // own permissions: a file nobody may write is refused here, as an editor would.
  if (S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
    return path + ": the file is read-only; nothing was saved (make it writable to save it)";
  // Writable, but not by this user: whose it is, and who may write it.
  if (S_ISREG(existing.st_mode) && access(file.c_str(), W_OK) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(existing.st_mode & 07777));
    return path + ": this user (" + UserName(geteuid()) + ") may not write the file: it belongs to " +
           UserName(existing.st_uid) + ", group " + GroupName(existing.st_gid) + ", mode " + mode +
           "; nothing was saved (save it under a name of your own, or let this user write it)";
  }
  // The new file would take this name only: the file's other names would keep the old contents.
  if (S_ISREG(existing.st_mode) && existing.st_nlink > 1)
    return path + ": the file has " + std::to_string(existing.st_nlink) +
           " names (hard links), and saving would part this name from the others, which would keep the old "
           "contents; nothing was saved (save it under a name of its own, or remove the other links)";
  return {};
}

}  // namespace

bool WriteLockedFile(FileLock& lock, const std::string& path, const std::string& text, std::string* error,
                     const std::function<std::string(const std::string& file)>& unchanged) {
  if (!lock.Held()) return Fail(error, path + ": written without its lock; nothing was written");
  const std::string& file = lock.File();
  // Made before the write, again at the last moment (a program that takes no lock, an editor or a copy, may change
  // the file while the new one is written and synced), and once more of what the exchange took out of the name.
  const auto whyKept = [&](const std::string& at) -> std::string {
    if (std::string why = unchanged ? unchanged(at) : std::string(); !why.empty()) return why;
    if (at != file && !lock.IsLockedFileAt(at))
      return path + ": another program put another file in its place while it was being saved; nothing was saved, "
                    "that program's file is left as it is";
    return WhyLockedFileIsKept(path, at);
  };
  if (const std::string why = whyKept(file); !why.empty()) return Fail(error, why);
  // Only the debris of writers that have ended: a program that writes this name without the lock keeps its own.
  int locked = -1;
  if (!ReplaceFileWith(file, [&text](int fd) { return WriteAll(fd, text); }, error, &locked, whyKept)) return false;
  lock.MoveTo(locked);
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  FileLock lock;
  return lock.Take(path, error) && WriteLockedFile(lock, path, text, error);
}

}  // namespace host
