// CreateFileW and the calls on file handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/file_object.h"
#include "fs/pipe_paths.h"
#include "fs/results.h"
#include "kpl/base/journal.h"
#include "kpl/fs/files.h"

namespace kpl::fs {

// Opens host files behind Win32 handles and carries out reading, writing, flushing, seeking,
// resizing and size queries on them. CreateFileW maps the name, opens a descriptor, checks what
// was really opened, registers it in the share table, and only then truncates and hands descriptor
// and record to a FileObject, whose destructor closes the descriptor. Later calls find the object
// by its handle: ReadFile, WriteFile and FlushFileBuffers take any IoObject, the others need a
// FileObject. The position lives in the descriptor, so reads, writes and seeks on one handle all
// move the same one.
FileObject::~FileObject() { close(fd_); }

// Repeats short reads until count bytes have arrived or the file ends. On an error, done still
// holds the bytes read before it.
bool FileObject::Read(void* buffer, DWORD count, DWORD& done) {
  done = 0;
  if (!(access_ & kAccessRead)) return Fail(ERROR_ACCESS_DENIED, false);
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = read(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  return true;
}

bool FileObject::Write(const void* buffer, DWORD count, DWORD& done) {
  done = 0;
  if (!CanWrite()) return Fail(ERROR_ACCESS_DENIED, false);
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk; carrying on
      // instead could loop forever.
      SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<DWORD>(n);
  }
  return true;
}

bool FileObject::Flush() {
  // A handle without write access is refused before fsync, which would itself accept a read-only
  // descriptor.
  if (!CanWrite()) return Fail(ERROR_ACCESS_DENIED, false);
  if (fsync(fd_) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

namespace {

// Only the two generic bits count. A request with neither gives 0: OpenFlags then opens read-only,
// but FileObject refuses both Read and Write, leaving a handle for queries such as the size.
DWORD AccessFrom(DWORD desiredAccess) {
  DWORD access = 0;
  if (desiredAccess & GENERIC_READ) access |= kAccessRead;
  if (desiredAccess & GENERIC_WRITE) access |= kAccessWrite;
  return access;
}

int OpenFlags(DWORD access) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused once its type is known. It changes
  // nothing for regular files.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if ((access & kAccessRead) && (access & kAccessWrite)) return flags | O_RDWR;
  if (access & kAccessWrite) return flags | O_WRONLY;
  return flags | O_RDONLY;
}

// Opens the mapped file the way the disposition asks. `existed` tells whether it was there before.
// -1 with the last error set.
int OpenForDisposition(const MappedPath& mapped, DWORD access, DWORD disposition, DWORD attributes,
                       bool& existed) {
  const int flags = OpenFlags(access);
  // The read-only attribute is kept as a missing owner write bit. The mode applies to later opens
  // only, so the call that creates a read-only file can still write through its own descriptor.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600;
  const bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  existed = mapped.exists;
  // Example: OPEN_ALWAYS for a file that was absent when mapped. The exclusive create fails with
  // EEXIST if another process made it meanwhile, so the next round opens it plainly; if it has
  // vanished again, that gives ENOENT and the round after creates. The bound keeps two processes
  // from holding each other here forever.
  for (int attempt = 0; attempt < 8; ++attempt) {  // the file may come or go between the two opens
    if (mayCreate && !existed) {
      // O_EXCL makes `existed` reliable: success here proves that this call made the file, which
      // later decides on truncation and the reported error.
      int fd = open(mapped.posix.c_str(), flags | O_CREAT | O_EXCL, mode);
      if (fd >= 0) return fd;
      if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, -1);  // the folder went away
      if (errno != EEXIST) break;
      if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, -1);
      existed = true;
      continue;
    }
    // OPEN_EXISTING and TRUNCATE_EXISTING come here even when the mapping found nothing, so a file
    // that has appeared since is still opened.
    if (existed || !mayCreate) {
      if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, -1);
      int fd = open(mapped.posix.c_str(), flags);
      if (fd >= 0) {
        existed = true;
        return fd;
      }
      if (errno != ENOENT || !mayCreate) break;
      existed = false;
    }
  }
  if (errno == ENOENT) return Fail(MissingError(mapped), -1);
  SetLastErrorFromErrno(errno);
  return -1;
}

}  // namespace
}  // namespace kpl::fs

using namespace kpl::fs;

extern "C" HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                              DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
  if (kpl::TakeFault("CreateFileW")) return INVALID_HANDLE_VALUE;
  // The range test works because the five dispositions are consecutive numbers, from CREATE_NEW as
  // 1 to TRUNCATE_EXISTING as 5.
  if (fileName == nullptr || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const DWORD access = AccessFrom(desiredAccess);
  if (disposition == TRUNCATE_EXISTING && !(access & kAccessWrite))
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  // Pipe names are split off before the path mapping, which is for files. They need an opener to
  // be registered; without one the name counts as invalid.
  if (std::optional<PipePath> pipe = ParsePipePath(fileName)) {
    PipeClientOpener opener = CurrentPipeClientOpener();
    if (opener == nullptr) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    return opener(*pipe, desiredAccess);
  }
  const bool linkItself = (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  MappedPath mapped = MapPath(fileName, linkItself ? MapIntent::LinkItself : MapIntent::Follow);
  if (!mapped) return Fail(mapped.error, INVALID_HANDLE_VALUE);
  struct stat link;
  // OpenFlags includes O_NOFOLLOW, so a link could not be opened anyway; testing for it first
  // gives a definite error code.
  if (linkItself && lstat(mapped.posix.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (mapped.isDriveRoot) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (!mapped.exists && !mapped.parentExists) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);

  bool existed = false;
  int fd = OpenForDisposition(mapped, access, disposition, flagsAndAttributes, existed);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved first, because close may change errno.
    int err = errno;
    close(fd);
    kpl::SetLastErrorFromErrno(err);
    return INVALID_HANDLE_VALUE;
  }
  // Windows refuses folders (without backup semantics) and writing to a read-only file whoever asks;
  // the mode bits are checked here so that the rule holds for a privileged process too.
  if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode) || (existed && (access & kAccessWrite) && !(st.st_mode & S_IWUSR))) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  // The share table is keyed by the file's identity, so this has to wait for fstat. A null record
  // means that the access or share mode conflicts with a handle already open.
  std::unique_ptr<OpenRecord> record = OpenRecord::Register(IdOf(st), access, shareMode);
  if (!record) {
    close(fd);
    return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  }
  if (!existed) ForgetAttributes(IdOf(st));  // a new file may reuse the inode of a deleted one
  // Truncation is done here and not with O_TRUNC in the open, so that an open refused for its
  // type, its read-only mode or a sharing conflict leaves the old contents untouched.
  const bool truncate = existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  if (truncate && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    kpl::SetLastErrorFromErrno(err);
    return INVALID_HANDLE_VALUE;
  }
  // From here the FileObject owns the descriptor and the record; fd must not be closed separately
  // any more.
  HANDLE h = kpl::handles::Insert(std::make_shared<FileObject>(fd, access, std::move(record)));
  // Not a failure: OPEN_ALWAYS on a present file returns a usable handle together with
  // ERROR_ALREADY_EXISTS, which is how a caller tells opened from created.
  const bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

extern "C" BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  // Cleared before any check, so the caller's count is defined on every failure path.
  if (bytesRead != nullptr) *bytesRead = 0;
  auto object = kpl::handles::Get<IoObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (overlapped != nullptr || (buffer == nullptr && bytesToRead > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  DWORD done = 0;
  bool ok = object->Read(buffer, bytesToRead, done);
  // Stored on failure too, since part of the data may have arrived. At the end of the file the
  // call succeeds with a count of 0.
  if (bytesRead != nullptr) *bytesRead = done;
  return ok ? TRUE : FALSE;
}

extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                          LPOVERLAPPED overlapped) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  auto object = kpl::handles::Get<IoObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (overlapped != nullptr || (buffer == nullptr && bytesToWrite > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  DWORD done = 0;
  bool ok = object->Write(buffer, bytesToWrite, done);
  if (bytesWritten != nullptr) *bytesWritten = done;
  return ok ? TRUE : FALSE;
}

extern "C" BOOL FlushFileBuffers(HANDLE file) {
  auto object = kpl::handles::Get<IoObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  return object->Flush() ? TRUE : FALSE;
}

namespace {
// Moves the position; false with the last error set.
bool Seek(HANDLE file, int64_t distance, DWORD method, int64_t& position) {
  // Asks for a FileObject and not just an IoObject, because the steps below need a descriptor that
  // has a position.
  auto object = kpl::handles::Get<FileObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE, false);
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return Fail(ERROR_INVALID_PARAMETER, false);
  }
  off_t base = whence == SEEK_SET ? 0 : lseek(object->fd(), 0, whence);
  if (base < 0) {
    kpl::SetLastErrorFromErrno(errno);
    return false;
  }
  int64_t target;
  // The target is worked out here, not left to lseek, so that overflow and a negative result get
  // different codes. From position 100 a move of -150 gives -50 and ERROR_NEGATIVE_SEEK.
  if (__builtin_add_overflow(static_cast<int64_t>(base), distance, &target))
    return Fail(ERROR_INVALID_PARAMETER, false);
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK, false);
  if (lseek(object->fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
    kpl::SetLastErrorFromErrno(errno);
    return false;
  }
  position = target;
  return true;
}
}  // namespace

// The high part changes how the low one is read: a distance of -1 alone moves back one byte, but
// with a high part of 0 it means forward 4294967295 bytes. Position 0x100000005 comes back as high
// part 1 and return value 5.
extern "C" DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  // Without a high part the distance is a signed 32-bit value; with one, the two form a signed 64-bit value.
  int64_t move = distanceHigh == nullptr
                     ? static_cast<int64_t>(distance)
                     : static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance));
  int64_t position = 0;
  if (!Seek(file, move, moveMethod, position)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  SetLastError(ERROR_SUCCESS);  // INVALID_SET_FILE_POINTER may be a valid low part
  return static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
}

extern "C" BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
  int64_t position = 0;
  if (!Seek(file, distance.QuadPart, moveMethod, position)) return FALSE;
  if (newPosition != nullptr) newPosition->QuadPart = position;
  return TRUE;
}

// Makes the file end at the handle's current position. With 100 bytes, position 40 cuts it to 40,
// while position 200 extends it with zero bytes.
extern "C" BOOL SetEndOfFile(HANDLE file) {
  auto object = kpl::handles::Get<FileObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED, FALSE);
  // Moving by 0 from the current place only reads the position.
  off_t position = lseek(object->fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(object->fd(), position) != 0) {
    kpl::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

namespace {
// Asks the descriptor each time, so the size includes growth through other handles, and the
// position does not move.
bool SizeOf(HANDLE file, uint64_t& size) {
  auto object = kpl::handles::Get<FileObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE, false);
  struct stat st;
  if (fstat(object->fd(), &st) != 0) {
    kpl::SetLastErrorFromErrno(errno);
    return false;
  }
  size = static_cast<uint64_t>(st.st_size);
  return true;
}
}  // namespace

extern "C" DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  uint64_t size = 0;
  if (!SizeOf(file, size)) return INVALID_FILE_SIZE;
  // A file of 5368709120 bytes gives high part 1 and low part 1073741824.
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);  // INVALID_FILE_SIZE may be a valid low part
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

extern "C" BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  uint64_t value = 0;
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!SizeOf(file, value)) return FALSE;
  size->QuadPart = static_cast<LONGLONG>(value);
  return TRUE;
}
