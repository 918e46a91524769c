#include "cip/Locks.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "kpl/base/ids.h"

namespace {

// A re-entrant mutex with a timed wait that knows its owner, so that a release by a thread that does not hold
// it fails instead of unlocking.
class TimedMutex {
 public:
  bool Wait(DWORD ms) {
    const DWORD self = GetCurrentThreadId();
    if (owner_ == self) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock_for(std::chrono::milliseconds(ms))) return false;
    owner_ = self;
    depth_ = 1;
    return true;
  }
  bool Release() {
    if (owner_ != GetCurrentThreadId() || depth_ == 0) return false;
    if (--depth_ == 0) {
      owner_ = 0;
      mutex_.unlock();
    }
    return true;
  }
  bool Held() const { return depth_ != 0; }

 private:
  std::timed_mutex mutex_;
  std::atomic<DWORD> owner_{0};
  DWORD depth_ = 0;
};

struct LibraryLock {
  const char* name;
  std::unique_ptr<TimedMutex> mutex;
  DWORD enterCount = 0;
  DWORD leaveCount = 0;
  WORD level = 0;
  DWORD ownerThread = 0;
  DWORD previousThread = 0;
};

LibraryLock g_asCs{"AS CS", nullptr};
LibraryLock g_lfCs{"LF CS", nullptr};

WORD Create(LibraryLock& lock) {
  if (lock.mutex) return 0;
  lock.mutex.reset(new (std::nothrow) TimedMutex);
  if (!lock.mutex) {
    as_DebugStop(kStepShowCalls);
    return 0xFFFF;
  }
  return 0;
}

void TraceLockStep(const LibraryLock& lock, const char* step) {
  if (!as_IsOutputEnabled()) return;
  char line[160];
  std::snprintf(line, sizeof line, "\r\n%s %s - Cnt 0x%08x Lvl 0x%02x Curr ThrID 0x%08x Prev ThID 0x%08x", step,
                lock.name, static_cast<unsigned>(step[0] == 'E' ? lock.enterCount : lock.leaveCount),
                static_cast<unsigned>(lock.level), static_cast<unsigned>(lock.ownerThread),
                static_cast<unsigned>(lock.previousThread));
  as_WriteLockTrace(line);
}

BOOL Enter(LibraryLock& lock) {
  if (!lock.mutex) return TRUE;
  if (!lock.mutex->Wait(kLibraryLockWaitMs)) {
    // The caller skips its guarded work; it must not run unprotected, nor leave a lock it does not hold.
    char line[160];
    std::snprintf(line, sizeof line,
                  "\r\nERROR: %s not entered within %u ms - Owner ThrID 0x%08x Waiting ThrID 0x%08x", lock.name,
                  static_cast<unsigned>(kLibraryLockWaitMs), static_cast<unsigned>(lock.ownerThread),
                  static_cast<unsigned>(GetCurrentThreadId()));
    as_Output(line);
    as_DebugStop(kStepShowCalls);
    return FALSE;
  }
  ++lock.enterCount;
  ++lock.level;
  lock.previousThread = lock.ownerThread;
  lock.ownerThread = GetCurrentThreadId();
  TraceLockStep(lock, "Enter");
  return TRUE;
}

void Leave(LibraryLock& lock) {
  if (!lock.mutex) return;
  ++lock.leaveCount;
  --lock.level;
  lock.previousThread = lock.ownerThread;
  lock.ownerThread = GetCurrentThreadId();
  TraceLockStep(lock, "Leave");
  if (lock.level == 0xFFFF) as_DebugStop(kStepShowCalls);
  if (!lock.mutex->Release()) as_DebugStop(kStepShowCalls);
}

void Close(LibraryLock& lock) {
  if (!lock.mutex) return;
  if (lock.enterCount != lock.leaveCount) as_DebugStop(kStepShowCalls);
  if (lock.level != 0) as_DebugStop(kStepShowCalls);
  if (lock.mutex->Held()) {
    // Still held: keep the mutex rather than destroy it under its owner.
    as_DebugStop(kStepShowCalls);
    return;
  }
  lock.mutex.reset();
  lock.enterCount = 0;
  lock.leaveCount = 0;
  lock.level = 0;
}

AsLockState StateOf(const LibraryLock& lock) {
  return {lock.mutex != nullptr, lock.enterCount, lock.leaveCount, lock.level, lock.ownerThread,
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

void as_WriteLockTrace(const char*) {
  // Lock tracing is switched on per process by a registry value and written in the packet log's line form;
  // both arrive with the configuration loader and the packet log file. Until then nothing is written.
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
