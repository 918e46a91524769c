// The two library-wide locks: the library data lock ("AS CS": default configuration block, output state,
// memory counters, last conversion status) and the log file lock ("LF CS": packet log file, settings dump).
// Both are re-entrant on one thread; when both are needed the log file lock is taken first.
#pragma once
#include "kpl/base/types.h"

// The longest wait for either lock. A wait that ends without the lock is reported (trace and internal error)
// and the caller does not go on as if it held the lock.
inline constexpr DWORD kLibraryLockWaitMs = 40000;

// 0 or 0xFFFF (the mutex could not be created; an internal error is counted).
WORD as_CreateAsCs();
WORD as_CreateLfCs();

// TRUE when the caller may go on: it holds the lock, or the lock does not exist (the library is not started).
// FALSE after a time-out or a failed wait: the caller must skip the guarded work and must not leave the lock.
BOOL as_EnterAsCs();
BOOL as_EnterLfCs();
void as_LeaveAsCs();
void as_LeaveLfCs();

// Library stop: closes the mutex and checks that every enter was left.
void as_CloseAsCs();
void as_CloseLfCs();

struct AsLockState {
  bool created;
  DWORD enterCount;
  DWORD leaveCount;
  WORD level;
  DWORD ownerThread;
  DWORD previousThread;
};
AsLockState as_GetAsCsState();
AsLockState as_GetLfCsState();

// Writes one enter/leave line of a lock (only when lock tracing is switched on for the process).
void as_WriteLockTrace(const char* text);
// Lock tracing, switched by the registry value "Txq00028596Verbose" at each first library start.
void as_SetLockTracing(bool on);
bool as_IsLockTracing();

// Holds the library data lock (or the log file lock) for a scope.
class AsLockGuard {
 public:
  enum class Which { LibraryData, LogFile };
  explicit AsLockGuard(Which which = Which::LibraryData);
  ~AsLockGuard();
  AsLockGuard(const AsLockGuard&) = delete;
  AsLockGuard& operator=(const AsLockGuard&) = delete;
  // False when the wait failed: the guarded work must be skipped.
  bool Held() const { return held_; }

 private:
  Which which_;
  bool held_;
};
