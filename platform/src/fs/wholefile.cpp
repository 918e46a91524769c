#include "kpl/fs/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fs/posix.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/base/writertemporary.h"
#include "kpl/fs/pathmap.h"

namespace kpl::fs {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// What stands in the file's place that is no regular file, in the user's words.
const char* KindOfNonFile(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return "is a folder, not a file";
    case S_IFIFO: return "is a named pipe (FIFO), not a regular file";
    case S_IFSOCK: return "is a socket, not a regular file";
    case S_IFBLK: return "is a block device, not a regular file";
    default: return "is not a regular file";
  }
}

// Why mapping `windowsPath` failed with `error`, in the user's words.
std::string MappingFailure(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return "it leads out of the file root (through a symbolic link or \"..\"), or cannot be reached";
    case ERROR_INVALID_NAME: return "it is no valid file name";
    case ERROR_FILENAME_EXCED_RANGE: return "the name or the path is too long";
    case ERROR_BAD_NETPATH: return "a network path cannot be written";
    default: break;
  }
  return "it cannot be reached (error " + std::to_string(error) + ")";
}

// Writes `bytes` to the character device at `posix` (NUL's /dev/null): a device is written to, never replaced.
int WriteToDevice(const std::string& posix, const std::string& bytes) {
  const int fd = ::open(posix.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : !S_ISCHR(st.st_mode) ? EINVAL : 0;
  if (err == 0 && (fcntl(fd, F_SETFL, O_WRONLY) != 0 || !WriteAll(fd, bytes))) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// The file's place, as ReplaceWholeFile and ReplaceWholePosixFile found it.
struct Place {
  std::string shown;        // the path as the caller gave it, for messages
  std::string posix;        // the file (a final symbolic link followed)
  bool parentExists = false;
  std::string folderShown;  // its folder, for messages
};

// 0, or the Win32 code of a failure told in `why` and the journal.
DWORD Fail(const std::string& shown, std::string* why, DWORD error, const std::string& reason) {
  const std::string text = shown + ": not written: " + reason;
  if (why != nullptr) *why = text;
  Journal("file", "not written", Utf16FromUtf8(text));
  SetLastError(error);
  return error;
}

DWORD WriteWholeAt(const Place& place, const std::string& bytes, unsigned newMode, std::string* why) {
  const auto fail = [&](DWORD error, const std::string& reason) { return Fail(place.shown, why, error, reason); };
  const auto failErrno = [&](int err, const std::string& what) {
    return fail(Win32ErrorFromErrno(err), what + std::strerror(err));
  };
  struct stat there;
  const bool present = lstat(place.posix.c_str(), &there) == 0;
  if (present && S_ISLNK(there.st_mode))
    return fail(ERROR_PATH_NOT_FOUND, "it is a symbolic link to a file that is not there, or a loop of links");
  if (!present && !place.parentExists)
    return fail(ERROR_PATH_NOT_FOUND, "its folder " + place.folderShown + " does not exist");
  if (present && S_ISCHR(there.st_mode)) {
    const int err = WriteToDevice(place.posix, bytes);
    return err == 0 ? 0 : failErrno(err, "the device cannot be written: ");
  }
  if (present && !S_ISREG(there.st_mode)) return fail(ERROR_ACCESS_DENIED, KindOfNonFile(there.st_mode));
  const std::string folder = DirName(place.posix);
  RemoveTemporariesOfEndedWriters(folder, BaseName(place.posix));
  std::string temporary;
  const int fd = CreateWriterTemporary(place.posix, newMode, temporary);
  if (fd < 0) return failErrno(errno, "no file can be made in its folder: ");
  int err = 0;
  if (present) {
    // The file keeps its mode, and its owner and group where this process may give them (another user's file
    // becomes this user's otherwise, as any editor's save makes it where the folder allows).
    if (fchmod(fd, there.st_mode & 07777) != 0) err = errno;
    if (err == 0 && (there.st_uid != geteuid() || there.st_gid != getegid()) &&
        fchown(fd, there.st_uid, there.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), there.st_gid) != 0)
      errno = 0;
  }
  if (err == 0 && (!WriteAll(fd, bytes) || fsync(fd) != 0)) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temporary.c_str(), place.posix.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temporary.c_str());
    return failErrno(err, "");
  }
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    ::close(folderFd);
  }
  return 0;
}

}  // namespace

DWORD ReplaceWholeFile(std::u16string_view windowsPath, const std::string& bytes, unsigned newMode, std::string* why) {
  Place place;
  place.shown = Utf8FromUtf16(windowsPath);
  const MappedPath mapped = MapPath(windowsPath);
  if (!mapped) return Fail(place.shown, why, mapped.error, MappingFailure(mapped.error));
  place.posix = mapped.posix;
  place.parentExists = mapped.parentExists;
  const size_t cut = mapped.windows.find_last_of(u'\\');
  place.folderShown = Utf8FromUtf16(cut == std::u16string::npos ? mapped.windows : mapped.windows.substr(0, cut));
  return WriteWholeAt(place, bytes, newMode, why);
}

DWORD ReplaceWholePosixFile(const std::string& posixPath, const std::string& bytes, unsigned newMode, std::string* why) {
  Place place;
  place.shown = posixPath;
  place.posix = posixPath;
  // A final symbolic link is written through, the link kept, as ReplaceWholeFile does.
  struct stat link;
  if (lstat(posixPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    if (char* real = realpath(posixPath.c_str(), nullptr)) {
      place.posix = real;
      free(real);
    }
  place.folderShown = DirName(place.posix);
  struct stat folder;
  place.parentExists = stat(place.folderShown.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
  return WriteWholeAt(place, bytes, newMode, why);
}

}  // namespace kpl::fs
