// Making the two ends of a named pipe: the server's socket in the user's object namespace, held by a lock
// so that one process alone serves a name, and the client's connection to it; each checks that the other
// runs as the same user.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/pipe_paths.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/sys/pipe.h"
#include "sys/object_namespace.h"
#include "sys/pipe_object.h"

namespace kpl::named {
namespace {

template <class T>
T PipeEndsFail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

struct PipePaths {
  std::string socket;
  std::string lock;
};

// The socket and lock paths of a local pipe name. 0 or a Win32 code.
DWORD PathsOf(const std::u16string& name, PipePaths& paths) {
  if (DWORD err = ObjectPath("pipe", name, paths.socket)) return err;
  if (DWORD err = ObjectPath("pipelock", name, paths.lock)) return err;
  if (paths.socket.size() >= sizeof(sockaddr_un{}.sun_path)) return ERROR_INVALID_NAME;
  return 0;
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool StillNamed(int fd, const std::string& path) {
  struct stat mine;
  struct stat named;
  return fstat(fd, &mine) == 0 && stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

// Takes the server lock of the name: the descriptor, or -1 with ERROR_PIPE_BUSY while another server
// holds it (another code when the lock file cannot be used).
int TakeServerLock(const std::string& path, DWORD& error) {
  for (int attempt = 0; attempt < 8; ++attempt) {  // the lock file may go between our open and our lock
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = errno == ELOOP ? ERROR_ACCESS_DENIED : SetLastErrorFromErrno(errno);
      return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      close(fd);
      error = ERROR_ACCESS_DENIED;
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      error = ERROR_PIPE_BUSY;
      return -1;
    }
    if (StillNamed(fd, path)) return fd;
    close(fd);
  }
  error = ERROR_PIPE_BUSY;
  return -1;
}

// Whether a server holds the name's lock now.
bool ServerRunning(const std::string& lockPath) {
  int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

HANDLE OpenClient(const fs::PipePath& path, DWORD) {
  if (path.machine != u".") return PipeEndsFail(ERROR_BAD_NETPATH, INVALID_HANDLE_VALUE);
  PipePaths paths;
  if (DWORD err = PathsOf(path.name, paths)) return PipeEndsFail(err, INVALID_HANDLE_VALUE);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  sockaddr_un address = AddressOf(paths.socket);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int err = errno;
    close(fd);
    // A server that has its client (or a full queue) refuses more: busy; no server at all: not found.
    const bool busy = (err == ECONNREFUSED || err == EAGAIN) && ServerRunning(paths.lock);
    return PipeEndsFail(busy ? ERROR_PIPE_BUSY : ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  if (PeerUser(fd) != static_cast<long>(geteuid())) {
    close(fd);
    Journal("pipe", "CreateFileW", u"refused: the pipe's server runs as another user");
    return PipeEndsFail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  HANDLE h = handles::Insert(std::make_shared<PipeObject>(fd));
  SetLastError(ERROR_SUCCESS);
  return h;
}

// CreateFileW finds pipe paths through this opener once the library is loaded.
[[maybe_unused]] const bool g_openerRegistered = (fs::SetPipeClientOpener(&OpenClient), true);

}  // namespace

bool PipeObject::Connect() {
  int listening;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (lock_ < 0) return PipeEndsFail(ERROR_INVALID_FUNCTION, false);  // a client end
    if (connected_ >= 0) return PipeEndsFail(ERROR_PIPE_CONNECTED, false);
    listening = listening_;
  }
  if (listening < 0) return PipeEndsFail(ERROR_NO_DATA, false);  // its one client came and went
  for (;;) {
    int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (PeerUser(fd) != static_cast<long>(geteuid())) {
      close(fd);
      Journal("pipe", "ConnectNamedPipe", u"refused: the client runs as another user");
      return PipeEndsFail(ERROR_ACCESS_DENIED, false);
    }
    std::lock_guard<std::mutex> guard(lock);
    connected_ = fd;
    // One instance: later clients are refused (busy) while this one is served.
    close(listening_);
    listening_ = -1;
    return true;
  }
}

}  // namespace kpl::named

using namespace kpl::named;

extern "C" HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD, DWORD maxInstances, DWORD, DWORD, DWORD,
                                   LPSECURITY_ATTRIBUTES) {
  if (kpl::TakeFault("CreateNamedPipeW")) return INVALID_HANDLE_VALUE;
  if (name == nullptr) return PipeEndsFail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::optional<kpl::fs::PipePath> path = kpl::fs::ParsePipePath(name);
  if (!path || path->machine != u"." || path->name.empty()) return PipeEndsFail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  const DWORD access = openMode & PIPE_ACCESS_DUPLEX;
  if (access == 0 || maxInstances == 0 || maxInstances > PIPE_UNLIMITED_INSTANCES)
    return PipeEndsFail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (maxInstances != 1) return PipeEndsFail(ERROR_NOT_SUPPORTED, INVALID_HANDLE_VALUE);
  PipePaths paths;
  if (DWORD err = PathsOf(path->name, paths)) return PipeEndsFail(err, INVALID_HANDLE_VALUE);
  DWORD error = 0;
  int lock = TakeServerLock(paths.lock, error);
  if (lock < 0) return PipeEndsFail(error, INVALID_HANDLE_VALUE);
  unlink(paths.socket.c_str());  // left by a server that died
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address = AddressOf(paths.socket);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    kpl::SetLastErrorFromErrno(errno);
    if (fd >= 0) close(fd);
    unlink(paths.lock.c_str());
    close(lock);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = kpl::handles::Insert(std::make_shared<PipeObject>(fd, paths.socket, lock, paths.lock));
  SetLastError(ERROR_SUCCESS);
  return h;
}

extern "C" BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
  if (kpl::TakeFault("ConnectNamedPipe")) return FALSE;
  if (overlapped != nullptr) return PipeEndsFail(ERROR_INVALID_PARAMETER, FALSE);
  std::shared_ptr<PipeObject> object = kpl::handles::Get<PipeObject>(pipe);
  if (object == nullptr) return PipeEndsFail(ERROR_INVALID_HANDLE, FALSE);
  return object->Connect() ? TRUE : FALSE;
}

extern "C" BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount,
                                        LPDWORD collectDataTimeout) {
  std::shared_ptr<PipeObject> object = kpl::handles::Get<PipeObject>(pipe);
  if (object == nullptr) return PipeEndsFail(ERROR_INVALID_HANDLE, FALSE);
  if (maxCollectionCount != nullptr || collectDataTimeout != nullptr) return PipeEndsFail(ERROR_INVALID_PARAMETER, FALSE);
  if (mode == nullptr) return TRUE;
  constexpr DWORD kKnown = PIPE_NOWAIT | PIPE_READMODE_MESSAGE;
  if ((*mode & ~kKnown) != 0) return PipeEndsFail(ERROR_INVALID_PARAMETER, FALSE);
  object->SetNoWait((*mode & PIPE_NOWAIT) != 0);
  return TRUE;
}

extern "C" BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalBytesAvail,
                              LPDWORD bytesLeftThisMessage) {
  if (kpl::TakeFault("PeekNamedPipe")) return FALSE;
  std::shared_ptr<PipeObject> object = kpl::handles::Get<PipeObject>(pipe);
  if (object == nullptr) return PipeEndsFail(ERROR_INVALID_HANDLE, FALSE);
  if (buffer == nullptr) bufferSize = 0;
  DWORD copied = 0, available = 0, left = 0;
  bool ok = object->Peek(buffer, bufferSize, copied, available, left);
  if (bytesRead != nullptr) *bytesRead = copied;
  if (totalBytesAvail != nullptr) *totalBytesAvail = available;
  if (bytesLeftThisMessage != nullptr) *bytesLeftThisMessage = left;
  return ok ? TRUE : FALSE;
}
