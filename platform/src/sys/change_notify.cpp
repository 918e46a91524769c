// Change notifications of a folder over inotify. The kernel queues a folder's events as the calls that make
// them return, so a wait that tests the object reads the queue itself and sees every change made before it;
// a watcher thread per watch hears the queue meanwhile and wakes the threads that wait for longer.
#include "kpl/sys/change_notify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "kpl/base/errors.h"
#include "kpl/fs/pathmap.h"
#include "base/handles.h"
#include "sys/clock.h"
#include "sys/waitable.h"

namespace kpl::sync {
namespace {

constexpr DWORD kKnownFilters = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION |
                                FILE_NOTIFY_CHANGE_SECURITY;
// The folder itself removed, renamed or no longer watched: whatever was read from it is stale.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW;

// The inotify events that stand for the filter's changes.
uint32_t EventMask(DWORD filter) {
  uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF;
  if ((filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME)) != 0)
    mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if ((filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) != 0) mask |= IN_ATTRIB;
  if ((filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) != 0) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  if ((filter & FILE_NOTIFY_CHANGE_CREATION) != 0) mask |= IN_CREATE | IN_MOVED_TO;
  return mask;
}

// Whether one event is a change the filter asks for: a name event counts for a file or a folder as the filter
// names them.
bool Counts(const inotify_event& event, DWORD filter) {
  if ((event.mask & kFolderGone) != 0) return true;
  constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if ((event.mask & kNameEvents) != 0) {
    const bool folder = (event.mask & IN_ISDIR) != 0;
    if ((filter & (folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) != 0) return true;
    if ((filter & FILE_NOTIFY_CHANGE_CREATION) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) return true;
  }
  return (event.mask & ~kNameEvents & ~IN_ISDIR) != 0;
}

class ChangeNotificationObject final : public Waitable {
 public:
  ChangeNotificationObject(int queue, int stop, DWORD filter) : queue_(queue), stop_(stop), filter_(filter) {
    watcher_ = std::thread([this] { Watch(); });
  }
  ~ChangeNotificationObject() override {
    stopping_.store(true);
    const uint64_t one = 1;
    // Wakes the watcher (an eventfd write fails only when its counter would overflow, which one write cannot).
    while (write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    watcher_.join();
    close(queue_);
    close(stop_);
  }
  const char* Kind() const override { return "change notification"; }

  bool IsSignalledFor(const ThreadObject&) const override {
    Drain();
    return signalled_;
  }
  // A satisfied wait leaves the watch signalled: only FindNextChangeNotification re-arms it.
  bool Acquire(ThreadObject&) override { return false; }

  // Under the dispatcher lock: the changes heard so far are taken, and the next one signals again.
  void Rearm() {
    Drain();
    signalled_ = false;
  }

 private:
  // Under the dispatcher lock: reads every queued event; a counted one signals the watch.
  void Drain() const {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t length = read(queue_, buffer, sizeof buffer);
      if (length <= 0) return;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (Counts(*event, filter_)) signalled_ = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  // Hears the queue until the watch ends; each event that arrives wakes the waiters, who test again.
  void Watch() {
    pollfd watched[2] = {{queue_, POLLIN, 0}, {stop_, POLLIN, 0}};
    while (!stopping_.load()) {
      watched[0].revents = watched[1].revents = 0;
      const int ready = poll(watched, 2, -1);
      if (ready < 0 && errno != EINTR) return;
      if ((watched[1].revents & POLLIN) != 0) return;
      if ((watched[0].revents & POLLIN) == 0) continue;
      std::lock_guard<std::mutex> guard(clock::DispatcherLock());
      Drain();
      if (signalled_) WakeWaiters();
    }
  }

  const int queue_;  // the inotify instance, non-blocking
  const int stop_;   // an eventfd the destructor writes to end the watcher
  const DWORD filter_;
  mutable bool signalled_ = false;
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace
}  // namespace kpl::sync

using kpl::sync::ChangeNotificationObject;

extern "C" HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter) {
  using kpl::sync::Fail;
  if (pathName == nullptr || notifyFilter == 0 || (notifyFilter & ~kpl::sync::kKnownFilters) != 0)
    return Fail(ERROR_INVALID_PARAMETER);
  if (watchSubtree) return Fail(ERROR_NOT_SUPPORTED);
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(pathName);
  if (!mapped) return Fail(mapped.error);
  struct stat st;
  if (!mapped.exists || stat(mapped.posix.c_str(), &st) != 0) return Fail(ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  const int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (queue < 0) return Fail(ERROR_TOO_MANY_OPEN_FILES);
  if (inotify_add_watch(queue, mapped.posix.c_str(), kpl::sync::EventMask(notifyFilter) | IN_ONLYDIR) < 0) {
    close(queue);
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  const int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    close(queue);
    return Fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  std::shared_ptr<ChangeNotificationObject> watch;
  try {
    watch = std::make_shared<ChangeNotificationObject>(queue, stop, notifyFilter);
  } catch (const std::exception&) {
    close(queue);
    close(stop);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  SetLastError(ERROR_SUCCESS);
  return kpl::handles::Insert(watch);
}

extern "C" BOOL FindNextChangeNotification(HANDLE changeHandle) {
  auto watch = kpl::handles::Get<ChangeNotificationObject>(changeHandle);
  if (!watch) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  watch->Rearm();
  return TRUE;
}

extern "C" BOOL FindCloseChangeNotification(HANDLE changeHandle) {
  if (!kpl::handles::Get<ChangeNotificationObject>(changeHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return kpl::handles::Remove(changeHandle) ? TRUE : FALSE;
}
