#include "sys/shared_segment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "kpl/base/errors.h"

namespace kpl::named {
namespace {

constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
// A segment may vanish between our open and our lock (its last holder let go); each such race costs one
// more attempt, and no process can cause more than a few in a row.
constexpr int kAttempts = 32;
// OpenExisting's answer for a segment that vanished between our open and our lock.
constexpr DWORD kVanished = 0xFFFFFFFFu;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when `fd` is still the file named `path` (it was not removed between our open and our lock).
bool SharedSegmentStillNamed(int fd, const std::string& path) {
  struct stat mine;
  struct stat named;
  return fstat(fd, &mine) == 0 && stat(path.c_str(), &named) == 0 && SameFile(mine, named);
}

// What a failed open of an existing segment means to the caller.
DWORD OpenError(int err) {
  if (err == ELOOP || err == EACCES || err == EPERM) return ERROR_ACCESS_DENIED;  // a link planted in its place
  return SetLastErrorFromErrno(err);
}

std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Makes the segment under a temporary name and links it into place. Returns the descriptor, locked and
// mapped, or -1 with `error` (ERROR_ALREADY_EXISTS when another process published it first).
int CreateComplete(const std::string& path, size_t size, const std::function<void(void*)>& initialise,
                   void*& bytes, DWORD& error) {
  const std::string temporary = TemporaryName(path);
  int fd = open(temporary.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    error = SetLastErrorFromErrno(errno);
    return -1;
  }
  bytes = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED || flock(fd, LOCK_SH) != 0) {
    error = SetLastErrorFromErrno(errno);
    if (bytes != MAP_FAILED) munmap(bytes, size);
    unlink(temporary.c_str());
    close(fd);
    return -1;
  }
  if (initialise) initialise(bytes);
  const int linked = link(temporary.c_str(), path.c_str());
  const int linkError = errno;
  unlink(temporary.c_str());
  if (linked == 0) return fd;
  munmap(bytes, size);
  close(fd);
  error = linkError == EEXIST ? ERROR_ALREADY_EXISTS : SetLastErrorFromErrno(linkError);
  return -1;
}

// Opens the published segment, locked and mapped. -1 with `error` (ERROR_FILE_NOT_FOUND when there is
// none, kVanished when it vanished under us).
int OpenExisting(const std::string& path, void*& bytes, size_t& size, DWORD& error) {
  int fd = open(path.c_str(), kOpenFlags);
  if (fd < 0) {
    error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : OpenError(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    error = ERROR_ACCESS_DENIED;
    return -1;
  }
  if (flock(fd, LOCK_SH) != 0 || !SharedSegmentStillNamed(fd, path)) {
    close(fd);
    error = kVanished;
    return -1;
  }
  size = static_cast<size_t>(st.st_size);
  bytes = size == 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED) {
    close(fd);
    error = size == 0 ? ERROR_INVALID_HANDLE : SetLastErrorFromErrno(errno);
    return -1;
  }
  return fd;
}

}  // namespace

SharedSegment::Opened SharedSegment::Open(const std::string& path, size_t size,
                                          const std::function<void(void*)>& initialise) {
  Opened result;
  result.error = ERROR_ACCESS_DENIED;  // every attempt lost its race
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    void* bytes = nullptr;
    size_t existingSize = 0;
    DWORD error = 0;
    int fd = OpenExisting(path, bytes, existingSize, error);
    if (fd >= 0) {
      result.segment.reset(new SharedSegment(path, fd, existingSize, bytes));
      result.existed = true;
      result.error = 0;
      return result;
    }
    if (error == kVanished) continue;
    if (error != ERROR_FILE_NOT_FOUND || size == 0) {
      result.error = error;
      return result;
    }
    fd = CreateComplete(path, size, initialise, bytes, error);
    if (fd >= 0) {
      result.segment.reset(new SharedSegment(path, fd, size, bytes));
      result.error = 0;
      return result;
    }
    if (error != ERROR_ALREADY_EXISTS) {
      result.error = error;
      return result;
    }
  }
  return result;
}

SharedSegment::~SharedSegment() {
  munmap(bytes_, size_);
  // Whoever can lock it alone is its last holder; the name goes only while it still names this file.
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && SharedSegmentStillNamed(fd_, path_)) unlink(path_.c_str());
  close(fd_);
}

}  // namespace kpl::named
