// The standard streams as handles.
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "fs/file_object.h"
#include "kpl/base/errors.h"
#include "kpl/sys/console.h"

namespace {

class StandardStream final : public kpl::fs::IoObject {
 public:
  explicit StandardStream(int fd) : fd_(fd) {}
  const char* Kind() const override { return "standard stream"; }
  // End of input is a success with `done` at 0. A read interrupted by a signal is repeated, not
  // reported.
  bool Read(void* buffer, DWORD count, DWORD& done) override {
    done = 0;
    ssize_t n;
    do n = read(fd_, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return kpl::SetLastErrorFromErrno(errno), false;
    done = static_cast<DWORD>(n);
    return true;
  }
  // Loops because a single write may take only part of the data. After a failure `done` still
  // tells how many bytes went out before it.
  bool Write(const void* buffer, DWORD count, DWORD& done) override {
    done = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    while (done < count) {
      ssize_t n = write(fd_, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      // A write that takes nothing sets no errno, so it is reported as EIO instead of being
      // retried forever.
      if (n <= 0) return kpl::SetLastErrorFromErrno(n < 0 ? errno : EIO), false;
      done += static_cast<DWORD>(n);
    }
    return true;
  }
  // Write hands its bytes straight to the descriptor, so this object holds nothing back to flush.
  bool Flush() override { return true; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The three handles, made at first use and never closed by the platform.
HANDLE StreamHandle(int fd) {
  // The lock keeps two threads asking for the same stream first from inserting two handles for it.
  // `fd` indexes the array and must be 0 to 2.
  static std::mutex lock;
  static HANDLE handles[3] = {};
  std::lock_guard<std::mutex> guard(lock);
  if (handles[fd] == nullptr) handles[fd] = kpl::handles::Insert(std::make_shared<StandardStream>(fd));
  return handles[fd];
}

}  // namespace

extern "C" HANDLE GetStdHandle(DWORD stdHandle) {
  switch (stdHandle) {
    case STD_INPUT_HANDLE: return StreamHandle(0);
    case STD_OUTPUT_HANDLE: return StreamHandle(1);
    case STD_ERROR_HANDLE: return StreamHandle(2);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return INVALID_HANDLE_VALUE;
}

extern "C" BOOL FlushConsoleInputBuffer(HANDLE consoleInput) {
  auto stream = kpl::handles::Get<StandardStream>(consoleInput);
  // A handle to another kind of object or to an output stream is refused.
  if (stream == nullptr || stream->fd() != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
