#include "cip/Locks.h"

#include <atomic>
#include <cstdio>

#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "kpl/base/ids.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"

namespace {

struct LibraryLock {
  const char* name;
  HANDLE mutex = nullptr;  // null: not created, enter and leave do nothing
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
  if (lock.mutex != nullptr) return 0;
  lock.mutex = CreateMutexW(nullptr, FALSE, nullptr);
  if (lock.mutex == nullptr) {
    as_DebugStop(kStepShowCalls);
    return 0xFFFF;
  }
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

BOOL Enter(LibraryLock& lock) {
  if (lock.mutex == nullptr) return TRUE;
  const DWORD wait = WaitForSingleObject(lock.mutex, kLibraryLockWaitMs);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    // Reported and counted; the caller skips its guarded work and does not leave the lock.
    char line[160];
    std::snprintf(line, sizeof line,
                  "\r\nERROR: %s not entered within %u ms (wait result 0x%08x) - Owner ThrID 0x%08x "
                  "Waiting ThrID 0x%08x",
                  lock.name, static_cast<unsigned>(kLibraryLockWaitMs), static_cast<unsigned>(wait),
                  static_cast<unsigned>(lock.ownerThread), static_cast<unsigned>(GetCurrentThreadId()));
    as_Output(line);
    as_DebugStop(kStepShowCalls);
    return FALSE;
  }
  // An abandoned lock is ours now, but its previous owner ended inside the guarded work.
  if (wait == WAIT_ABANDONED) as_DebugStop(kStepShowCalls);
  ++lock.enterCount;
  ++lock.level;
  lock.previousThread = lock.ownerThread;
  lock.ownerThread = GetCurrentThreadId();
  TraceLockStep(lock, "Enter", lock.enterCount);
  return TRUE;
}

void Leave(LibraryLock& lock) {
  if (lock.mutex == nullptr) return;
  ++lock.leaveCount;
  --lock.level;
  lock.previousThread = lock.ownerThread;
  lock.ownerThread = GetCurrentThreadId();
  TraceLockStep(lock, "Leave", lock.leaveCount);
  if (lock.level == 0xFFFF) as_DebugStop(kStepShowCalls);
  // A thread that does not hold the mutex cannot release it: counted, nothing else happens.
  if (!ReleaseMutex(lock.mutex)) as_DebugStop(kStepShowCalls);
}

void Close(LibraryLock& lock) {
  if (lock.mutex == nullptr) return;
  if (!CloseHandle(lock.mutex)) as_DebugStop(kStepShowCalls);
  if (lock.enterCount != lock.leaveCount) as_DebugStop(kStepShowCalls);
  if (lock.level != 0) as_DebugStop(kStepShowCalls);
  lock.mutex = nullptr;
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
