#include "sys/clock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "kpl/test/clock.h"

namespace kpl::clock {
namespace {

struct TimedWaiter {
  std::condition_variable* cv;
  int64_t deadline;
};

struct State {
  std::mutex dispatcher;
  // Written under `dispatcher`, read without it (time sources are called everywhere, also under the lock).
  std::atomic<Mode> mode{Mode::Real};
  std::atomic<int64_t> virtualWall{0};
  std::atomic<int64_t> virtualTick{0};
  std::atomic<int64_t> realTickOffset{0};  // keeps ticks monotonic when leaving a virtual mode
  std::vector<TimedWaiter*> timedWaiters;  // under `dispatcher`
  int64_t lastActivity = 0;  // steady ms of the last wait begun or woken, or clock move; under `dispatcher`
  // The quiet spell a runnable thread holds time back in (its `lastActivity`), and the process's processor
  // time when an auto-mode step first saw it; under `dispatcher`.
  int64_t busySpell = -1;
  int64_t busySpellCpuMs = 0;

  std::mutex listenerLock;
  std::vector<std::pair<int, std::shared_ptr<const AdvanceListener>>> listeners;
  int nextListenerId = 1;
};

State& TheState() {
  static State* state = new State;  // never destroyed: threads may still wait during static destruction
  return *state;
}

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Whether a thread of this process other than the caller is running or waiting for a processor ("R" in its
// stat), or held in the kernel by a page fault or a disk write ("D"). A thread starved of processor time
// or of the disk makes no waits and so looks quiet, yet it is not idle: time must not jump past it. A
// thread blocked anywhere else (a platform wait, a mutex, a pipe) is not runnable.
bool OtherThreadRunnable() {
  const long self = syscall(SYS_gettid);
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool runnable = false;
  while (!runnable) {
    const dirent* entry = readdir(tasks);
    if (entry == nullptr) break;
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || std::atol(entry->d_name) == self) continue;
    char path[sizeof "/proc/self/task//stat" + sizeof entry->d_name];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", entry->d_name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the thread has ended
    char stat[512];
    const ssize_t length = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (length <= 0) continue;
    stat[length] = '\0';
    // "tid (name) state ...": the name may hold blanks and parentheses, the state follows the last ')'.
    const char* nameEnd = std::strrchr(stat, ')');
    runnable = nameEnd != nullptr && nameEnd[1] == ' ' && (nameEnd[2] == 'R' || nameEnd[2] == 'D');
  }
  closedir(tasks);
  return runnable;
}

// Processor time the whole process has used, in milliseconds.
int64_t ProcessCpuMs() {
  timespec used{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0;
  return static_cast<int64_t>(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

// The following run under the dispatcher lock.

// Whether the runnable threads of this quiet spell have used kAutoBusyLimitMs of processor time since an
// auto-mode step first saw them: counted in processor time, not real time, so that a thread starved by a
// loaded machine holds time back as long as it needs, while one spinning on a condition only a jump can make
// true lets it go after the limit.
bool BusyPastTheLimit(State& s) {
  const int64_t used = ProcessCpuMs();
  if (s.busySpell != s.lastActivity) {
    s.busySpell = s.lastActivity;
    s.busySpellCpuMs = used;
  }
  return used - s.busySpellCpuMs >= kAutoBusyLimitMs;
}

// Whether another thread is blocked waiting for the dispatcher lock the caller holds. Such a thread looks idle
// (it sleeps in the kernel), yet once in it may signal the wait that is about to jump. glibc marks a mutex a
// thread blocked on as contended (2) until its holder lets it go; a holder that took it after waiting itself
// leaves the mark too, which costs one more step. Elsewhere nothing tells, and the release before the jump
// must do.
bool DispatcherContended(State& s) {
#if defined(__GLIBC__)
  return __atomic_load_n(&s.dispatcher.native_handle()->__data.__lock, __ATOMIC_RELAXED) > 1;
#else
  (void)s;
  return false;
#endif
}

void WakeDue(State& s, int64_t tick) {
  for (TimedWaiter* w : s.timedWaiters)
    if (w->deadline <= tick) w->cv->notify_all();
}

void WakeAllTimed(State& s) {
  for (TimedWaiter* w : s.timedWaiters) w->cv->notify_all();
}

int64_t AdvanceLocked(State& s, int64_t ms) {
  s.lastActivity = SteadyMs();
  s.virtualWall.fetch_add(ms);
  int64_t tick = s.virtualTick.fetch_add(ms) + ms;
  WakeDue(s, tick);
  return tick;
}

// The deadline an auto-mode jump goes to: the earliest pending one, or kNever while some wait is already
// due (its thread has been woken and may yet satisfy the others, so time waits for it).
int64_t NextJumpTarget(const State& s, int64_t tick) {
  int64_t earliest = kNever;
  for (const TimedWaiter* w : s.timedWaiters) {
    if (w->deadline <= tick) return kNever;
    earliest = std::min(earliest, w->deadline);
  }
  return earliest;
}

void SwitchToVirtual(Mode mode, int64_t epochMs) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.dispatcher);
  s.virtualTick.store(TickMs());  // the tick line continues where it stands
  s.virtualWall.store(epochMs);
  s.mode.store(mode);
  WakeAllTimed(s);
}

// Without any lock held.
void TellListeners(int64_t tick) {
  State& s = TheState();
  std::vector<std::shared_ptr<const AdvanceListener>> copy;
  {
    std::lock_guard<std::mutex> guard(s.listenerLock);
    for (const auto& entry : s.listeners) copy.push_back(entry.second);
  }
  for (const auto& listener : copy) (*listener)(tick);
}

}  // namespace

Mode CurrentMode() { return TheState().mode.load(); }

int64_t WallMs() {
  State& s = TheState();
  return s.mode.load() == Mode::Real ? SystemMs() : s.virtualWall.load();
}

int64_t TickMs() {
  State& s = TheState();
  return s.mode.load() == Mode::Real ? SteadyMs() + s.realTickOffset.load() : s.virtualTick.load();
}

int64_t DeadlineAfter(DWORD ms) { return ms == INFINITE ? kNever : TickMs() + static_cast<int64_t>(ms); }

std::mutex& DispatcherLock() { return TheState().dispatcher; }

bool WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadline) {
  // What this thread's last step left for its next step of the same wait (the same condition variable and
  // deadline; a step of another wait starts afresh). `continuing`: the step ended only because the others
  // were not yet quiet, so the next one is no activity of its own (two such waiters must not keep each other
  // from ever jumping). `armed`: the step found everything quiet and let the dispatcher lock go once; the
  // next one jumps at once unless something happened since (`armedActivity`, the stamp it saw then).
  struct LastStep {
    const std::condition_variable* cv = nullptr;
    int64_t deadline = 0;
    bool continuing = false;
    bool armed = false;
    int64_t armedActivity = 0;
  };
  thread_local LastStep t_last;
  const LastStep last = t_last.cv == &cv && t_last.deadline == deadline ? t_last : LastStep{};
  t_last = LastStep{&cv, deadline};
  State& s = TheState();
  int64_t now = TickMs();
  if (now >= deadline) return false;
  if (!last.continuing) s.lastActivity = SteadyMs();
  if (deadline == kNever) {
    cv.wait(lock);
    s.lastActivity = SteadyMs();
    return true;
  }
  TimedWaiter self{&cv, deadline};
  s.timedWaiters.push_back(&self);
  bool woken = true;
  int64_t jumpedTo = -1;
  switch (s.mode.load()) {
    case Mode::Real:
      cv.wait_for(lock, std::chrono::milliseconds(deadline - now));
      break;
    case Mode::Manual:
      cv.wait(lock);
      break;
    case Mode::Auto: {
      // Time jumps only when every thread has been quiet (no wait begun or woken, no clock move) for the
      // grace period and no other thread is runnable. A thread blocked on the dispatcher lock looks idle
      // too, yet it may be about to signal this wait: once quiet, the step first lets such threads in and
      // ends, so that the caller tests its condition again, and only the next step, still quiet, jumps.
      const bool armed = last.armed && s.lastActivity == last.armedActivity;
      if (armed || cv.wait_for(lock, std::chrono::milliseconds(kAutoGraceMs)) == std::cv_status::timeout) {
        woken = false;
        t_last.continuing = true;
        const int64_t tick = TickMs();
        const int64_t target = NextJumpTarget(s, tick);
        const int64_t quietMs = SteadyMs() - s.lastActivity;
        if (s.mode.load() != Mode::Auto || quietMs < kAutoGraceMs || target == kNever) break;
        if (OtherThreadRunnable() && !BusyPastTheLimit(s)) break;
        // A thread woken when the lock was let go may not have run before it was taken back (a loaded
        // machine): it waits again, so it is let in again before time jumps past it.
        if (armed && !DispatcherContended(s)) {
          t_last.continuing = false;
          jumpedTo = AdvanceLocked(s, target - tick);
          break;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
        t_last.armed = true;
        t_last.armedActivity = s.lastActivity;
      }
      break;
    }
  }
  s.timedWaiters.erase(std::find(s.timedWaiters.begin(), s.timedWaiters.end(), &self));
  if (woken) s.lastActivity = SteadyMs();
  if (jumpedTo >= 0) {
    lock.unlock();
    TellListeners(jumpedTo);
    lock.lock();
  }
  return true;
}

size_t PendingTimedWaits() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.dispatcher);
  return s.timedWaiters.size();
}

void AdvanceBy(int64_t ms) {
  State& s = TheState();
  if (ms <= 0) return;
  int64_t tick;
  {
    std::lock_guard<std::mutex> guard(s.dispatcher);
    if (s.mode.load() == Mode::Real) return;
    tick = AdvanceLocked(s, ms);
  }
  TellListeners(tick);
}

void AdvanceTo(int64_t tickMs) {
  State& s = TheState();
  int64_t tick;
  {
    std::lock_guard<std::mutex> guard(s.dispatcher);
    if (s.mode.load() == Mode::Real || tickMs <= s.virtualTick.load()) return;
    tick = AdvanceLocked(s, tickMs - s.virtualTick.load());
  }
  TellListeners(tick);
}

int AddAdvanceListener(AdvanceListener listener) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.listenerLock);
  int id = s.nextListenerId++;
  s.listeners.emplace_back(id, std::make_shared<const AdvanceListener>(std::move(listener)));
  return id;
}

void RemoveAdvanceListener(int id) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.listenerLock);
  std::erase_if(s.listeners, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace kpl::clock

namespace kpl::test {

void Clock::useReal() {
  using namespace kpl::clock;
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.dispatcher);
  if (s.mode.load() == Mode::Real) return;
  // Ticks never run backwards: real ticks continue from the virtual tick when that is ahead.
  int64_t behind = s.virtualTick.load() - SteadyMs();
  if (behind > s.realTickOffset.load()) s.realTickOffset.store(behind);
  s.mode.store(Mode::Real);
  WakeAllTimed(s);
}

void Clock::useManual(int64_t epochMs) { kpl::clock::SwitchToVirtual(kpl::clock::Mode::Manual, epochMs); }
void Clock::useAuto(int64_t epochMs) { kpl::clock::SwitchToVirtual(kpl::clock::Mode::Auto, epochMs); }
void Clock::advance(int64_t ms) { kpl::clock::AdvanceBy(ms); }
int64_t Clock::now() { return kpl::clock::WallMs(); }

}  // namespace kpl::test
