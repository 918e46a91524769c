// DeleteFileW, CreateDirectoryW, RemoveDirectoryW, MoveFileW, CopyFileW and the folder-tree helpers.
#include "fs/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "fs/inode_state.h"
#include "fs/posix.h"
#include "fs/results.h"
#include "kpl/base/journal.h"
#include "kpl/base/writertemporary.h"
#include "kpl/base/utf.h"
#include "kpl/fs/files.h"

namespace kpl::fs {
namespace {

// Carries out Win32 deletions, folder creation, moves and copies as POSIX calls on mapped paths,
// and offers two helpers that create or delete a whole folder tree. The Win32 calls map their
// names, check existence, type and sharing as each needs, and only then act, returning FALSE with
// the last error set if something fails. The helpers return a Win32 code instead, 0 for success.
// Share state and recorded attributes are keyed by a file's identity, so that identity is read
// before a removal and the attributes are forgotten after it; otherwise a new file reusing the
// inode could inherit them.
constexpr size_t kMaxDirectoryPath = MAX_PATH - 12;  // room for an 8.3 name below a new folder

DWORD ErrnoCode(int err) { return Win32ErrorFromErrno(err); }

// Removes `name` in the folder `dirFd`, recursively for folders; symbolic links are never followed.
DWORD RemoveAt(int dirFd, const char* name) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoCode(errno);
  if (S_ISDIR(st.st_mode)) {
    // O_NOFOLLOW makes this fail if the folder was swapped for a symbolic link after the check
    // above, so the removal cannot wander into the link's target.
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ErrnoCode(errno);
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      int err = errno;
      // fdopendir takes over the descriptor only when it succeeds; after that, closedir closes it.
      close(fd);
      return ErrnoCode(err);
    }
    // The names are collected before anything is removed, because what readdir returns for a
    // folder changing under it is not fully specified.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      std::string_view entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.emplace_back(entryName);
    }
    DWORD err = 0;
    // Stops at the first failure; children removed before it stay removed. The directory stream
    // must stay open until the loop ends, since each child is reached through its descriptor.
    for (const std::string& child : names)
      if ((err = RemoveAt(dirfd(dir), child.c_str())) != 0) break;
    closedir(dir);
    if (err != 0) return err;
    if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0) return ErrnoCode(errno);
  } else {
    // Only sharing can refuse a regular file here. The read-only mode is not looked at, unlike in
    // DeleteFileW.
    if (S_ISREG(st.st_mode) && !SharingAllowsDelete(IdOf(st))) return ERROR_SHARING_VIOLATION;
    if (unlinkat(dirFd, name, 0) != 0) return ErrnoCode(errno);
  }
  ForgetAttributes(IdOf(st));
  return 0;
}

// The last name of a Windows-form path as the caller spelled it.
std::u16string_view LastName(std::u16string_view windows) {
  while (!windows.empty() && windows.back() == u'\\') windows.remove_suffix(1);
  // For "C:\Dir\New\" the trailing backslash is already gone, so this finds the one before "New"
  // and returns "New".
  size_t slash = windows.rfind(u'\\');
  return slash == std::u16string_view::npos ? windows : windows.substr(slash + 1);
}

// Refuses to replace an existing target, which plain rename would do silently. On failure errno
// holds the reason, and MoveFileW turns it into the last error.
bool Renamed(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without no-replace renames: check, then rename.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) {
    // lstat succeeded and so left no error of its own; the caller needs one.
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

// Copies the bytes of one descriptor to another. 0 or an errno value.
int CopyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // A write may take only part of the block: if 4096 of 65536 bytes go out, the next round sends
    // the remaining 61440 from offset 4096.
    for (ssize_t written = 0; written < n;) {
      ssize_t w = write(to, buffer + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      written += w;
    }
  }
}

}  // namespace

DWORD CreateFolderTree(std::u16string_view windowsPath) {
  std::u16string full;
  if (DWORD err = FullWindowsPath(windowsPath, full)) return err;
  // Each prefix ending before a backslash (after "C:\"), then the whole path.
  for (size_t end = 3; end <= full.size(); ++end) {
    // For "C:\a\b" the passes that get through are end 4, "C:\a", and end 6, the whole path.
    if (end < full.size() && full[end] != u'\\') continue;
    // Each prefix is mapped only after the one before it has been created, since its parent may
    // not have existed until then.
    MappedPath mapped = MapPath(std::u16string_view(full).substr(0, end));
    if (!mapped) return mapped.error;
    if (mapped.exists) continue;
    // EEXIST is accepted because someone else may have created the folder since the mapping.
    // Folders already made stay if a later one fails.
    if (mkdir(mapped.posix.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoCode(errno);
  }
  return 0;
}

// Takes a host path, not a Windows one. The parent is opened so that RemoveAt can work relative to
// a descriptor; a path that does not exist is an error, not a success.
DWORD DeleteTree(const std::string& posixPath) {
  std::string parent = DirName(posixPath);
  int dirFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return ErrnoCode(errno);
  DWORD err = RemoveAt(dirFd, std::string(BaseName(posixPath)).c_str());
  close(dirFd);
  return err;
}

}  // namespace kpl::fs

using namespace kpl::fs;

extern "C" BOOL DeleteFileW(LPCWSTR fileName) {
  if (kpl::TakeFault("DeleteFileW")) return FALSE;
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  MappedPath mapped = MapPath(fileName, MapIntent::LinkItself);
  if (!mapped) return Fail(mapped.error, FALSE);
  if (!mapped.exists) return Fail(MissingError(mapped), FALSE);
  struct stat st;
  if (lstat(mapped.posix.c_str(), &st) != 0) return Fail(ErrnoCode(errno), FALSE);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // unlink needs write permission on the folder, not on the file, so the read-only rule has to be
  // enforced here. Links are exempt because their own mode bits do not express it.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED, FALSE);  // read-only
  if (!SharingAllowsDelete(IdOf(st))) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  if (unlink(mapped.posix.c_str()) != 0) return Fail(ErrnoCode(errno), FALSE);
  ForgetAttributes(IdOf(st));
  return TRUE;
}

extern "C" BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  if (kpl::TakeFault("CreateDirectoryW")) return FALSE;
  if (pathName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  MappedPath mapped = MapPath(pathName, MapIntent::LinkItself);
  if (!mapped) return Fail(mapped.error, FALSE);
  if (mapped.exists) return Fail(ERROR_ALREADY_EXISTS, FALSE);
  if (!mapped.parentExists) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::u16string_view full = mapped.windows;
  while (full.back() == u'\\') full.remove_suffix(1);
  // MAX_PATH is 260, so the limit is 248 characters, counted without trailing backslashes: 248 is
  // accepted, 249 refused.
  if (full.size() > kMaxDirectoryPath) return Fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
  if (mkdir(mapped.posix.c_str(), 0700) != 0) return Fail(ErrnoCode(errno), FALSE);
  return TRUE;
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR pathName) {
  if (pathName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  MappedPath mapped = MapPath(pathName, MapIntent::LinkItself);
  if (!mapped) return Fail(mapped.error, FALSE);
  if (!mapped.exists) return Fail(MissingError(mapped), FALSE);
  if (mapped.isDriveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
  struct stat st;
  if (lstat(mapped.posix.c_str(), &st) != 0) return Fail(ErrnoCode(errno), FALSE);
  if (S_ISLNK(st.st_mode)) {  // a link to a folder is removed itself
    struct stat target;
    // stat follows the link where lstat did not. A link that leads nowhere, or to something other
    // than a folder, is refused with ERROR_DIRECTORY.
    if (stat(mapped.posix.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return Fail(ERROR_DIRECTORY, FALSE);
    if (unlink(mapped.posix.c_str()) != 0) return Fail(ErrnoCode(errno), FALSE);
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, FALSE);
  // rmdir removes only empty folders, and POSIX lets a system report a full one as either
  // ENOTEMPTY or EEXIST.
  if (rmdir(mapped.posix.c_str()) != 0)
    return Fail((errno == ENOTEMPTY || errno == EEXIST) ? static_cast<DWORD>(ERROR_DIR_NOT_EMPTY) : ErrnoCode(errno),
                FALSE);
  ForgetAttributes(IdOf(st));
  return TRUE;
}

extern "C" BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  MappedPath from = MapPath(existingName, MapIntent::LinkItself);
  if (!from) return Fail(from.error, FALSE);
  MappedPath to = MapPath(newName, MapIntent::LinkItself);
  if (!to) return Fail(to.error, FALSE);
  if (!from.exists) return Fail(MissingError(from), FALSE);
  if (from.isDriveRoot || to.isDriveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (!to.exists && !to.parentExists) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  struct stat source;
  if (lstat(from.posix.c_str(), &source) != 0) return Fail(ErrnoCode(errno), FALSE);
  if (!SharingAllowsDelete(IdOf(source))) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  std::string target = to.posix;
  if (to.exists) {
    // Found ignoring case as the source itself: a change of letter case only, to the new spelling.
    struct stat existing;
    // Any other file at the new name is a real conflict. When "a.txt" is renamed to "A.TXT", the
    // mapping finds a.txt itself, the identities match, and the target is rebuilt with the new
    // spelling.
    if (lstat(to.posix.c_str(), &existing) != 0 || IdOf(existing) != IdOf(source))
      return Fail(ERROR_ALREADY_EXISTS, FALSE);
    std::string newName8;
    if (!kpl::Utf8FromUtf16Strict(LastName(to.windows), newName8)) return Fail(ERROR_INVALID_NAME, FALSE);
    target = DirName(to.posix) + "/" + newName8;
    // The spelling is the same as well, so there is nothing to rename.
    if (target == from.posix) return TRUE;
  }
  if (!Renamed(from.posix, target)) return Fail(ErrnoCode(errno), FALSE);
  return TRUE;
}

extern "C" BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  MappedPath from = MapPath(existingName);
  if (!from) return Fail(from.error, FALSE);
  MappedPath to = MapPath(newName);
  if (!to) return Fail(to.error, FALSE);
  if (!from.exists) return Fail(MissingError(from), FALSE);
  if (!to.exists && !to.parentExists) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (to.exists && failIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);

  // O_NONBLOCK keeps a FIFO from blocking the open; the type check below then refuses it.
  int in = open(from.posix.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return Fail(ErrnoCode(errno), FALSE);
  struct stat source;
  if (fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
    close(in);
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  // The copy is checked as if it opened the source for reading while sharing reading and deletion
  // but not writing.
  if (!SharingAllows(IdOf(source), kAccessRead, FILE_SHARE_READ | FILE_SHARE_DELETE)) {
    close(in);
    return Fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  int out;
  std::string temporary;  // the copy's file until it takes the existing file's name
  if (to.exists) {
    struct stat existing;
    if (stat(to.posix.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) || !(existing.st_mode & S_IWUSR)) {
      close(in);
      return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    // Copying a file onto itself ends here too, whichever names or links led to it.
    if (IdOf(existing) == IdOf(source) || !SharingAllows(IdOf(existing), kAccessWrite, 0)) {
      close(in);
      return Fail(ERROR_SHARING_VIOLATION, FALSE);
    }
    // An existing file is replaced whole: the copy goes to a temporary file beside it, which takes its name
    // once complete, so that a kill or a full disk leaves the old file, never one cut short or emptied. It keeps
    // the old file's mode, and its owner and group where this process may give them.
    kpl::RemoveTemporariesOfEndedWriters(DirName(to.posix), BaseName(to.posix));
    out = kpl::CreateWriterTemporary(to.posix, existing.st_mode & 07777, temporary);
    // If owner and group cannot both be given, the second fchown tries the group alone, as -1
    // leaves the owner unchanged. Failure of either does not stop the copy.
    if (out >= 0 && (fchmod(out, existing.st_mode & 07777) != 0 ||
                     ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
                      fchown(out, existing.st_uid, existing.st_gid) != 0 &&
                      fchown(out, static_cast<uid_t>(-1), existing.st_gid) != 0)))
      errno = 0;  // the mode or owner it could not give stays this process's
  } else {
    // O_EXCL makes the open fail, rather than overwrite, if a file has appeared under this name
    // since the mapping. It also guarantees that a file removed after a failed copy is one this
    // call created.
    out = open(to.posix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (out < 0) {
    int err = errno;
    close(in);
    return Fail(err == EEXIST ? static_cast<DWORD>(ERROR_FILE_EXISTS) : ErrnoCode(err), FALSE);
  }
  int err = CopyBytes(in, out);
  if (err == 0) {
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    // Has to follow the copying, because each write would set the modification time again.
    futimens(out, times);  // the copy keeps the last write time, as on Windows
    if (!(source.st_mode & S_IWUSR)) fchmod(out, 0400);
    struct stat copy;
    if (fstat(out, &copy) == 0) {
      // Recorded under the identity of the open file, which the rename below keeps. With nothing
      // recorded for the source, old entries are cleared in case the inode was used before.
      if (std::optional<DWORD> recorded = RecordedAttributes(IdOf(source))) RecordAttributes(IdOf(copy), *recorded);
      else ForgetAttributes(IdOf(copy));
    }
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the old name
  // pointing at an incomplete copy.
  if (err == 0 && !temporary.empty() && fsync(out) != 0) err = errno;
  close(in);
  close(out);
  // rename swaps the name in one step, so other processes see either the old file or the finished
  // copy.
  if (err == 0 && !temporary.empty() && rename(temporary.c_str(), to.posix.c_str()) != 0) err = errno;
  if (err != 0) {
    // Removes the unfinished file: the temporary one when replacing, which leaves the existing
    // file as it was, or else the new file.
    unlink(temporary.empty() ? to.posix.c_str() : temporary.c_str());
    return Fail(ErrnoCode(err), FALSE);
  }
  return TRUE;
}
