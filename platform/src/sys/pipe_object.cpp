// Reading, writing and peeking whole messages on either end of a named pipe.
#include "sys/pipe_object.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kpl/base/errors.h"

namespace kpl::named {
namespace {

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The Win32 code of a failed socket call: a gone peer is a broken pipe, as on Windows.
bool FailFromErrno(int err) {
  if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) return Fail(ERROR_BROKEN_PIPE);
  SetLastErrorFromErrno(err);
  return false;
}

// Copies what fits of `message` and keeps the rest in `rest`; false with ERROR_MORE_DATA when some is left.
bool Deliver(const uint8_t* message, size_t length, void* buffer, DWORD count, DWORD& done,
             std::vector<uint8_t>& rest, bool& hasRest) {
  // With a 10-byte message and a count of 4, done becomes 4, the last 6 bytes go to `rest` and the
  // call reports ERROR_MORE_DATA. An empty message succeeds with done 0.
  const size_t taken = length < count ? length : count;
  if (taken > 0) std::memcpy(buffer, message, taken);
  done = static_cast<DWORD>(taken);
  hasRest = taken < length;
  rest.assign(message + taken, message + length);
  return hasRest ? Fail(ERROR_MORE_DATA) : true;
}

}  // namespace

long PeerUser(int fd) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return -1;
  return static_cast<long>(credentials.uid);
}

PipeObject::~PipeObject() {
  if (connected_ >= 0) close(connected_);
  if (listening_ >= 0) close(listening_);
  // A client end keeps lock_ at -1 and so removes no files.
  if (lock_ >= 0) {
    // Still the only server of the name: its socket and lock go while the lock is held.
    unlink(socketPath_.c_str());
    // Removed before the lock is released: a server that had opened this file and locks it
    // afterwards finds in StillNamed that the path has moved on, and tries again.
    unlink(lockPath_.c_str());
    close(lock_);
  }
}

// The copy lets a caller block in a socket call without holding the lock. The descriptor stays
// open until the destructor, so it is good for as long as the caller keeps the object.
int PipeObject::Connected() {
  std::lock_guard<std::mutex> guard(lock);
  return connected_;
}

// A read already waiting took its own copy of the flag and goes on waiting; writes do not consult
// it.
void PipeObject::SetNoWait(bool noWait) {
  std::lock_guard<std::mutex> guard(lock);
  noWait_ = noWait;
}

bool PipeObject::ReceiveMessage(int fd, bool noWait, std::vector<uint8_t>& message) {
  for (;;) {
    uint8_t mark = 0;
    // MSG_TRUNC makes the peek return the message's full length although one byte is copied. The
    // buffer can then be sized exactly; a SOCK_SEQPACKET receive into a shorter one would lose the
    // tail.
    ssize_t length = recv(fd, &mark, 1, MSG_PEEK | MSG_TRUNC | (noWait ? MSG_DONTWAIT : 0));
    if (length < 0 && errno == EINTR) continue;
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fail(ERROR_NO_DATA);
    if (length < 0) return FailFromErrno(errno);
    if (length == 0) return Fail(ERROR_BROKEN_PIPE);  // the other end has gone
    std::vector<uint8_t> whole(static_cast<size_t>(length));
    ssize_t got = recv(fd, whole.data(), whole.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailFromErrno(errno);
    if (got == 0) return Fail(ERROR_BROKEN_PIPE);
    // The message has left the socket by now, so a refused one is dropped and the next read goes
    // on to the one after it.
    if (whole[0] != kMessageMark) return Fail(ERROR_INVALID_DATA);  // not one of ours: refused, not read
    message.assign(whole.begin() + 1, whole.begin() + got);
    return true;
  }
}

bool PipeObject::Read(void* buffer, DWORD count, DWORD& done) {
  done = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (hasRest_) {
      // Moved out first because Deliver assigns to rest_, and its source must not lie inside the
      // vector it is filling.
      std::vector<uint8_t> held = std::move(rest_);
      return Deliver(held.data(), held.size(), buffer, count, done, rest_, hasRest_);
    }
  }
  int fd;
  bool noWait;
  {
    // The lock is let go before ReceiveMessage, which may wait without limit; holding it would
    // block Write, Peek and SetNoWait for that time.
    std::lock_guard<std::mutex> guard(lock);
    fd = connected_;
    noWait = noWait_;
  }
  if (fd < 0) return Fail(ERROR_PIPE_LISTENING);
  std::vector<uint8_t> message;
  if (!ReceiveMessage(fd, noWait, message)) return false;
  std::lock_guard<std::mutex> guard(lock);
  return Deliver(message.data(), message.size(), buffer, count, done, rest_, hasRest_);
}

bool PipeObject::Write(const void* buffer, DWORD count, DWORD& done) {
  done = 0;
  int fd = Connected();
  if (fd < 0) return Fail(ERROR_PIPE_LISTENING);
  uint8_t mark = kMessageMark;
  // Both parts leave in one sendmsg and so form one message, with no need to copy the caller's
  // bytes behind the mark.
  struct iovec parts[2] = {{&mark, 1}, {const_cast<void*>(buffer), count}};
  struct msghdr header {};
  header.msg_iov = parts;
  header.msg_iovlen = count > 0 ? 2 : 1;
  for (;;) {
    // Without MSG_NOSIGNAL a gone peer would raise SIGPIPE, which by default ends the process,
    // instead of giving EPIPE.
    ssize_t sent = sendmsg(fd, &header, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return errno == EMSGSIZE ? Fail(ERROR_INVALID_PARAMETER) : FailFromErrno(errno);
    // A SOCK_SEQPACKET message is sent whole or not at all, so there is no partial count to
    // report.
    done = count;
    return true;
  }
}

bool PipeObject::Peek(void* buffer, DWORD size, DWORD& copied, DWORD& available, DWORD& left) {
  copied = available = left = 0;
  std::lock_guard<std::mutex> guard(lock);
  if (hasRest_) {
    available = static_cast<DWORD>(rest_.size());
    copied = available < size ? available : size;
    if (copied > 0) std::memcpy(buffer, rest_.data(), copied);
    left = available - copied;
    return true;
  }
  if (connected_ < 0) return Fail(ERROR_PIPE_LISTENING);
  // One byte more than asked for, to hold the mark.
  std::vector<uint8_t> head(static_cast<size_t>(size) + 1);
  ssize_t length;
  do {
    // MSG_PEEK leaves the message for the next read, and MSG_DONTWAIT matters because the lock is
    // held here.
    length = recv(connected_, head.data(), head.size(), MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  } while (length < 0 && errno == EINTR);
  // No message waiting counts as success with the three counts at 0.
  if (length < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? true : FailFromErrno(errno);
  if (length == 0) return Fail(ERROR_BROKEN_PIPE);
  if (head[0] != kMessageMark) return Fail(ERROR_INVALID_DATA);
  // For a 10-byte message and a size of 4, length is 11 with the mark: available 10, copied 4,
  // left 6.
  available = static_cast<DWORD>(length - 1);
  copied = available < size ? available : size;
  if (copied > 0) std::memcpy(buffer, head.data() + 1, copied);
  left = available - copied;
  return true;
}

}  // namespace kpl::named
