#include "cip/Locks.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>

#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "kpl/base/ids.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"

namespace {

// Each lock lives in user space: taking one nobody holds, taking it again on the thread that holds it, and
// leaving it are atomic steps without a kernel object (the library takes these locks for every trace line and
// every configuration read). Only a thread that finds the lock held waits, on the lock's auto-reset event, with
// the platform's timed wait (whose clock tests control). A waiter takes the lock itself once woken, so a wake
// meant for a waiter that has given up is only a needless round of the next waiter.
struct LibraryLock {
  const char* name;
  HANDLE wakeEvent = nullptr;  // null: not created, enter and leave do nothing
  // 0 free, 1 held, 2 held while a thread may be waiting (its leave sets the event).
  std::atomic<LONG> state{0};
  std::atomic<DWORD> holder{0};  // the thread that holds the lock, 0 for none
  DWORD depth = 0;               // the holder's enters not yet left
  // The holder ended without leaving: the next thread to take the lock is told.
  std::atomic<bool> abandoned{false};
  DWORD enterCount = 0;
  DWORD leaveCount = 0;
  WORD level = 0;
  DWORD ownerThread = 0;
  DWORD previousThread = 0;
};

std::atomic<bool> g_lockTracing{false};

LibraryLock g_asCs{"AS CS"};
LibraryLock g_lfCs{"LF CS"};

WORD Create(LibraryLock& lock) {
  if (lock.wakeEvent != nullptr) return 0;
  lock.wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (lock.wakeEvent == nullptr) {
    as_DebugStop(kStepShowCalls);
    return 0xFFFF;
  }
  lock.state = 0;
  lock.holder = 0;
  lock.depth = 0;
  lock.abandoned = false;
  return 0;
}

void TraceLockStep(const LibraryLock& lock, const char* step, DWORD count) {
  // Formatted only when it will be written: every lock step of the library passes here.
  if (!g_lockTracing.load(std::memory_order_relaxed) || !as_IsOutputEnabled()) return;
  char line[160];
  std::snprintf(line, sizeof line, "\r\n%s %s - Cnt 0x%08x Lvl 0x%02x Curr ThrID 0x%08x Prev ThID 0x%08x", step,
                lock.name, static_cast<unsigned>(count), static_cast<unsigned>(lock.level),
                static_cast<unsigned>(lock.ownerThread), static_cast<unsigned>(lock.previousThread));
  as_WriteLockTrace(line);
}

DWORD Taken(LibraryLock& lock) { return lock.abandoned.exchange(false) ? WAIT_ABANDONED : WAIT_OBJECT_0; }

// Takes the lock for a thread that does not hold it: WAIT_OBJECT_0 or WAIT_ABANDONED when taken, the wait's
// result (time-out or failure) when not.
DWORD Acquire(LibraryLock& lock) {
  LONG free = 0;
  if (lock.state.compare_exchange_strong(free, 1, std::memory_order_acquire)) return Taken(lock);
  const ULONGLONG deadline = GetTickCount64() + kLibraryLockWaitMs;
  for (;;) {
    if (lock.state.exchange(2, std::memory_order_acquire) == 0) return Taken(lock);
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = WaitForSingleObject(lock.wakeEvent, now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
    if (wait == WAIT_OBJECT_0) continue;
    if (wait == WAIT_TIMEOUT && lock.state.exchange(2, std::memory_order_acquire) == 0) return Taken(lock);
    return wait;
  }
}

void Release(LibraryLock& lock) {
  if (lock.state.exchange(0, std::memory_order_release) == 2) SetEvent(lock.wakeEvent);
}

// A thread that took a lock leaves it at its end when it still holds it, the lock marked abandoned (as a
// kernel mutex would be): the thread's own id is kept, since the platform's may be gone by then.
class ThreadHoldings {
 public:
  ThreadHoldings() : self_(GetCurrentThreadId()) {}
  ~ThreadHoldings() {
    for (LibraryLock* lock : {&g_asCs, &g_lfCs}) {
      if (lock->wakeEvent == nullptr || lock->holder.load(std::memory_order_relaxed) != self_) continue;
      lock->abandoned = true;
      lock->depth = 0;
      lock->holder.store(0, std::memory_order_relaxed);
      Release(*lock);
    }
  }
  ThreadHoldings(const ThreadHoldings&) = delete;
  ThreadHoldings& operator=(const ThreadHoldings&) = delete;

 private:
  DWORD self_;
};

BOOL Enter(LibraryLock& lock) {
  if (lock.wakeEvent == nullptr) return TRUE;
  const DWORD self = GetCurrentThreadId();
  if (lock.holder.load(std::memory_order_relaxed) == self) {
    ++lock.depth;
  } else {
    const DWORD wait = Acquire(lock);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
      // Reported and counted; the caller skips its guarded work and does not leave the lock.
      char line[160];
      std::snprintf(line, sizeof line,
                    "\r\nERROR: %s not entered within %u ms (wait result 0x%08x) - Owner ThrID 0x%08x "
                    "Waiting ThrID 0x%08x",
                    lock.name, static_cast<unsigned>(kLibraryLockWaitMs), static_cast<unsigned>(wait),
                    static_cast<unsigned>(lock.ownerThread), static_cast<unsigned>(self));
      as_Output(line);
      as_DebugStop(kStepShowCalls);
      return FALSE;
    }
    thread_local ThreadHoldings holdings;
    lock.holder.store(self, std::memory_order_relaxed);
    lock.depth = 1;
    // An abandoned lock is ours now, but its previous owner ended inside the guarded work.
    if (wait == WAIT_ABANDONED) as_DebugStop(kStepShowCalls);
  }
  ++lock.enterCount;
  ++lock.level;
  lock.previousThread = lock.ownerThread;
  lock.ownerThread = self;
  TraceLockStep(lock, "Enter", lock.enterCount);
  return TRUE;
}

void Leave(LibraryLock& lock) {
  if (lock.wakeEvent == nullptr) return;
  const DWORD self = GetCurrentThreadId();
  ++lock.leaveCount;
  --lock.level;
  lock.previousThread = lock.ownerThread;
  lock.ownerThread = self;
  TraceLockStep(lock, "Leave", lock.leaveCount);
  if (lock.level == 0xFFFF) as_DebugStop(kStepShowCalls);
  // A thread that does not hold the lock cannot release it: counted, nothing else happens.
  if (lock.holder.load(std::memory_order_relaxed) != self) {
    as_DebugStop(kStepShowCalls);
    return;
  }
  if (--lock.depth != 0) return;
  lock.holder.store(0, std::memory_order_relaxed);
  Release(lock);
}

void Close(LibraryLock& lock) {
  if (lock.wakeEvent == nullptr) return;
  if (!CloseHandle(lock.wakeEvent)) as_DebugStop(kStepShowCalls);
  if (lock.enterCount != lock.leaveCount) as_DebugStop(kStepShowCalls);
  if (lock.level != 0) as_DebugStop(kStepShowCalls);
  lock.wakeEvent = nullptr;
  lock.enterCount = 0;
  lock.leaveCount = 0;
  lock.level = 0;
}

AsLockState StateOf(const LibraryLock& lock) {
  return {lock.wakeEvent != nullptr, lock.enterCount, lock.leaveCount, lock.level, lock.ownerThread,
          lock.previousThread};
}

}  // namespace

WORD as_CreateAsCs() { return Create(g_asCs); }
WORD as_CreateLfCs() { return Create(g_lfCs); }
BOOL as_EnterAsCs() { return Enter(g_asCs); }
BOOL as_EnterLfCs() { return Enter(g_lfCs); }
void as_LeaveAsCs() { Leave(g_asCs); }
void as_LeaveLfCs() { Leave(g_lfCs); }
void as_CloseAsCs() { Close(g_asCs); }
void as_CloseLfCs() { Close(g_lfCs); }
AsLockState as_GetAsCsState() { return StateOf(g_asCs); }
AsLockState as_GetLfCsState() { return StateOf(g_lfCs); }

void as_SetLockTracing(bool on) { g_lockTracing.store(on); }
bool as_IsLockTracing() { return g_lockTracing.load(); }

void as_WriteLockTrace(const char* text) {
  // Written as it is, without taking a lock (the writer is inside a lock step); the lock steps of the
  // writing itself are not traced again.
  thread_local bool writing = false;
  if (!g_lockTracing.load() || text == nullptr || writing) return;
  writing = true;
  as_Output(text);
  writing = false;
}

AsLockGuard::AsLockGuard(Which which)
    : which_(which), held_(which == Which::LibraryData ? as_EnterAsCs() != FALSE : as_EnterLfCs() != FALSE) {}

AsLockGuard::~AsLockGuard() {
  if (!held_) return;
  if (which_ == Which::LibraryData)
    as_LeaveAsCs();
  else
    as_LeaveLfCs();
}
