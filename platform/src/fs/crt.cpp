// C runtime files with wide names: _wfopen and its kin, fgetws / fputws over UTF-16.
#include "kpl/fs/crt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kpl/text/codepage.h"
#include "fs/inode_state.h"
#include "fs/results.h"
#include "kpl/fs/files.h"

namespace kpl::fs {
namespace {

// The errno value the C runtime gives for a Win32 code.
int ErrnoFromWin32(DWORD code) {
  // Several Win32 codes share one errno value, and a code not listed becomes EINVAL.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EINVAL;
  }
}

template <class T>
T FailErrno(int err, T result) {
  errno = err;
  return result;
}

// 0 on success, else -1 with errno from the last error.
int CrtResult(BOOL ok) { return ok ? 0 : FailErrno(ErrnoFromWin32(GetLastError()), -1); }

// One mode string in the forms its users need: flags for open, a mode for fdopen, access bits for
// the sharing check. They have to agree, since fdopen can refuse a mode that the descriptor does
// not allow.
struct StreamMode {
  int flags = 0;
  const char* fdopenMode = nullptr;
  DWORD access = 0;
  bool create = false;
  bool truncate = false;
};

// r, w, a with optional "+" and "b" / "t".
bool ParseMode(std::u16string_view text, StreamMode& mode) {
  if (text.empty()) return false;
  bool update = false;
  // "+" may come once, before or after "b" or "t", so "rb+" and "r+b" mean the same; "r++" is
  // refused. "b" and "t" are accepted but change nothing.
  for (char16_t c : text.substr(1)) {
    if (c == u'+' && !update) update = true;
    else if (c != u'b' && c != u't') return false;
  }
  switch (text[0]) {
    case u'r':
      mode.flags = update ? O_RDWR : O_RDONLY;
      mode.fdopenMode = update ? "r+" : "r";
      break;
    case u'w':
      mode.flags = update ? O_RDWR : O_WRONLY;
      mode.fdopenMode = update ? "w+" : "w";
      // Truncation is kept as a separate wish and not put into the flags as O_TRUNC, because
      // OpenStream must first check that the file may be written.
      mode.create = mode.truncate = true;
      break;
    case u'a':
      mode.flags = (update ? O_RDWR : O_WRONLY) | O_APPEND;
      mode.fdopenMode = update ? "a+" : "a";
      mode.create = true;
      break;
    default:
      return false;
  }
  mode.access = (mode.flags & O_ACCMODE) == O_RDONLY ? kAccessRead
                : (mode.flags & O_ACCMODE) == O_WRONLY ? kAccessWrite
                                                       : (kAccessRead | kAccessWrite);
  return true;
}

// The flag names what others are denied, the share mode what they are allowed, so denying writing
// leaves FILE_SHARE_READ.
bool ShareModeFromFlag(int shareFlag, DWORD& shareMode) {
  switch (shareFlag) {
    case _SH_DENYRW: shareMode = 0; return true;
    case _SH_DENYWR: shareMode = FILE_SHARE_READ; return true;
    case _SH_DENYRD: shareMode = FILE_SHARE_WRITE; return true;
    case _SH_DENYNO: shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE; return true;
    default: return false;
  }
}

// Opens the file without changing existing contents, checks the open descriptor, and only then
// truncates and wraps it in a stream. Each failure returns null with errno set.
FILE* OpenStream(const WCHAR* fileName, std::u16string_view modeText, DWORD shareMode) {
  StreamMode mode;
  if (fileName == nullptr || !ParseMode(modeText, mode)) return FailErrno(EINVAL, nullptr);
  MappedPath mapped = MapPath(fileName);
  if (!mapped) return FailErrno(ErrnoFromWin32(mapped.error), nullptr);
  if (mapped.isDriveRoot) return FailErrno(EACCES, nullptr);
  if (!mapped.exists && (!mode.create || !mapped.parentExists)) return FailErrno(ENOENT, nullptr);
  // O_NONBLOCK keeps open from waiting on a pipe that has no partner; it is taken off again once
  // the file proves to be a regular one. O_NOFOLLOW makes open fail when the last part of the path
  // is a symbolic link.
  int flags = mode.flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (mode.create ? O_CREAT : 0);
  int fd = open(mapped.posix.c_str(), flags, 0600);
  if (fd < 0) return FailErrno(errno, nullptr);
  struct stat st;
  int err = 0;
  // The first failing test ends the chain, and truncation comes after the sharing check, so a
  // refused "w" leaves the contents intact. The owner's write bit is tested as well because open
  // alone would let a privileged user write to a read-only file.
  if (fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EACCES;
  else if ((mode.access & kAccessWrite) && !(st.st_mode & S_IWUSR)) err = EACCES;  // read-only file
  else if (!SharingAllows(IdOf(st), mode.access, shareMode)) err = EACCES;
  else if (mode.truncate && ftruncate(fd, 0) != 0) err = errno;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  FILE* stream = err == 0 ? fdopen(fd, mode.fdopenMode) : nullptr;
  if (stream == nullptr) {
    // errno is saved before close, which may overwrite it. The descriptor is closed here because
    // only a successful fdopen hands it to the stream.
    if (err == 0) err = errno;
    close(fd);
    return FailErrno(err, nullptr);
  }
  return stream;
}

}  // namespace
}  // namespace kpl::fs

using namespace kpl::fs;

extern "C" FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode) {
  // Checked before the call because OpenStream takes a string view, which cannot be made from a
  // null pointer.
  if (mode == nullptr) return FailErrno(EINVAL, nullptr);
  return OpenStream(fileName, mode, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

extern "C" FILE* _wfsopen(const WCHAR* fileName, const WCHAR* mode, int shareFlag) {
  DWORD shareMode = 0;
  if (mode == nullptr || !ShareModeFromFlag(shareFlag, shareMode)) return FailErrno(EINVAL, nullptr);
  return OpenStream(fileName, mode, shareMode);
}

extern "C" FILE* _fsopen(const char* fileName, const char* mode, int shareFlag) {
  if (fileName == nullptr || mode == nullptr) return FailErrno(EINVAL, nullptr);
  std::u16string wideName = kpl::text::WideFromAnsi(fileName);
  std::u16string wideMode = kpl::text::WideFromAnsi(mode);
  return _wfsopen(wideName.c_str(), wideMode.c_str(), shareFlag);
}

extern "C" int _wremove(const WCHAR* fileName) { return CrtResult(DeleteFileW(fileName)); }
extern "C" int _wrename(const WCHAR* oldName, const WCHAR* newName) { return CrtResult(MoveFileW(oldName, newName)); }
extern "C" int _wmkdir(const WCHAR* dirName) { return CrtResult(CreateDirectoryW(dirName, nullptr)); }
extern "C" int _wrmdir(const WCHAR* dirName) { return CrtResult(RemoveDirectoryW(dirName)); }

extern "C" int _waccess(const WCHAR* path, int mode) {
  // 0 asks for existence, 2 for writing, 4 for reading and 6 for both. Only the write bit leads to
  // a further test; for 0 and 4 it is enough that the attributes can be read.
  if (mode != 0 && mode != 2 && mode != 4 && mode != 6) return FailErrno(EINVAL, -1);
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailErrno(ErrnoFromWin32(GetLastError()), -1);
  if ((mode & 2) && (attributes & FILE_ATTRIBUTE_READONLY)) return FailErrno(EACCES, -1);
  return 0;
}

char16_t* fgetws(char16_t* buffer, int count, FILE* stream) {
  if (buffer == nullptr || count <= 0 || stream == nullptr) return FailErrno(EINVAL, nullptr);
  int stored = 0;
  bool ended = false;
  // The stream stays locked for the whole line, so reads by other threads cannot take characters
  // out of its middle; this is also what the unlocked calls below require.
  flockfile(stream);
  // Leaves room for the terminator. With count 1 nothing is read and the result is an empty
  // string.
  while (stored < count - 1) {
    int c = getc_unlocked(stream);
    if (c == EOF) {
      ended = true;
      break;
    }
    buffer[stored++] = kpl::text::WideFromAnsiChar(c);
    // The newline is kept in the buffer, which tells a complete line from one cut off by count.
    if (c == '\n') break;
  }
  bool failed = ferror_unlocked(stream) != 0;
  funlockfile(stream);
  buffer[stored] = 0;
  // Text before the end of the file is still returned, and the next call gives null. After a read
  // error the result is null even if characters were stored.
  if (failed || (ended && stored == 0)) return nullptr;
  return buffer;
}

int fputws(const char16_t* text, FILE* stream) {
  if (text == nullptr || stream == nullptr) return FailErrno(EINVAL, EOF);
  int result = 0;
  flockfile(stream);
  // Looking at p[1] stays inside the text: after the last character it is the terminator, which is
  // no low surrogate.
  for (const char16_t* p = text; *p != 0; ++p) {
    // A surrogate pair is one character that 1252 lacks: one '?'.
    if (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ++p;
    int byte = kpl::text::AnsiFromWideChar(*p);
    // A character without a byte in the code page is written as '?' and is not an error; only a
    // failed write gives EOF, and what was written before it stays in the stream.
    if (putc_unlocked(byte < 0 ? '?' : byte, stream) == EOF) {
      result = EOF;
      break;
    }
  }
  funlockfile(stream);
  return result;
}
